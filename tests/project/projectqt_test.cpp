// Projects are written byte for byte as the program wrote them with Qt's JSON classes: the
// writer of that time, kept here as the reference, against writeProject.
#include "project/project.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Qt decodes the bytes as UTF-8 and puts a replacement character where they are not valid, so
// writeProject has to do the same. The length comes from the string, so a null byte does not cut
// it short.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The heading row goes in like any other; each row becomes a list of texts, even for cells that
// hold numbers.
QJsonArray rowsJson(const std::vector<TableRow>& rows)
{
    QJsonArray list;
    for (const TableRow& row : rows) {
        QJsonArray cells;
        for (const std::string& cell : row)
            cells.append(qs(cell));
        list.append(cells);
    }
    return list;
}

// QJsonObject keeps its members sorted by key, so the order given here has no effect: the text has
// B, C, row. The same holds for every object in this writer.
QJsonObject widthJson(const WidthVariation& w)
{
    return QJsonObject{{"row", w.row}, {"B", w.B}, {"C", w.C}};
}

// The first species is written without its rows and width variation, since those are stored in the
// project's own table and model. Later species carry their rows each time, and a width variation
// only when it differs from the default.
QJsonObject speciesJson(const ProjectSpeciesSettings& settings)
{
    QJsonArray list;
    for (std::size_t i = 0; i < settings.list.size(); ++i) {
        const ProjectSpecies& p = settings.list[i];
        QJsonObject o{{"name", qs(p.name)},
                      {"weight", qs(p.weight)},
                      {"shift", qs(p.shift)},
                      {"g", qs(p.g)},
                      {"sigma", qs(p.sigma)}};
        if (i > 0)
            o["rows"] = rowsJson(p.rows);
        if (i > 0 && !(p.widthVariation == WidthVariation{}))
            o["widthVariation"] = widthJson(p.widthVariation);
        list.append(o);
    }
    return QJsonObject{{"list", list},
                       {"current", settings.current},
                       {"frequency", qs(settings.frequency)},
                       {"positions", settings.positions == LinePositions::Exact ? "exact" : "first order"}};
}

// Builds the complete document with Qt as the expected text. The four blocks at the end are
// conditional: a default project gets only format, version, table, controls and observed. A key
// that writeProject adds for one of the projects below shows up as a mismatch until it is added
// here too.
std::string writeProjectWithQt(const Project& project)
{
    QJsonObject root;
    root["format"] = "velmora-project";
    root["version"] = kProjectVersion;
    root["table"] = QJsonObject{
        {"rows", rowsJson(project.rows)}, {"colSelected", project.colSelected}, {"rowSelected", project.rowSelected}};
    const ProjectControls& c = project.controls;
    root["controls"] = QJsonObject{{"sigma", qs(c.sigma)},      {"broadComponent", c.broadComponent},
                                   {"sigma2", qs(c.sigma2)},    {"yFactor", qs(c.yFactor)},
                                   {"points", c.points},        {"xScale", c.xScale},
                                   {"yMargin", c.yMargin},      {"gaussMin", qs(c.gaussMin)},
                                   {"gaussMax", qs(c.gaussMax)}};
    const ProjectObserved& ob = project.observed;
    // Each point is a list of two numbers, field first, and no points give an empty list rather
    // than a missing key.
    QJsonArray points;
    for (const ObservedPoint& p : ob.points)
        points.append(QJsonArray{p.field, p.intensity});
    root["observed"] = QJsonObject{{"display", ob.display},
                                   {"center", ob.overlay.obsCenter},
                                   {"fieldFine", ob.overlay.fieldFine},
                                   {"yScale", ob.overlay.yScale},
                                   {"yOffset", ob.overlay.yOffset},
                                   {"source", qs(ob.source)},
                                   {"fileDum", qs(ob.fileDum)},
                                   {"points", points}};
    if (!(project.species == ProjectSpeciesSettings{}))
        root["species"] = speciesJson(project.species);
    if (!(project.model == ProjectModel{})) {
        // Indexed by the value of the enum, so the names must stay in the order in which LineShape
        // numbers its shapes.
        const char* names[] = {"gaussian", "lorentzian", "voigt"};
        root["model"] = QJsonObject{{"lineShape", names[static_cast<int>(project.model.lineShape.shape)]},
                                    {"gamma", project.model.lineShape.gamma},
                                    {"widthVariation", widthJson(project.model.lineShape.widthVariation)}};
    }
    // Only the mode decides here: limits edited while the range is automatic are not written. That
    // also leaves just two modes for the choice of name below.
    if (project.fieldRange.mode != FieldRangeMode::Automatic)
        root["fieldRange"] =
            QJsonObject{{"mode", project.fieldRange.mode == FieldRangeMode::Observed ? "observed" : "custom"},
                        {"from", qs(project.fieldRange.from)},
                        {"to", qs(project.fieldRange.to)}};
    if (!(project.analysisView == ProjectAnalysisView{}))
        root["analysisView"] = QJsonObject{{"fieldUnit", project.analysisView.millitesla ? "mT" : "G"}};
    // The indented form uses four spaces a level and ends with a line break, both of which count
    // in the comparison.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

const TableRow kHeading{"Row",          "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
                        "Abundance (%)"};

// Needs a count of at least 1, because the ends of the list are overwritten. The seed is fixed, so
// a failure comes back on the next run.
Project withPoints(int count, unsigned seed)
{
    Project p;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    // The random part of the field is at most 1e-9, far below the step of about 0.024 for 4096
    // points, so the fields still ascend. It is there to fill the last digits of the numbers.
    for (int k = 0; k < count; ++k)
        p.observed.points.push_back({3300 + 100.0 * k / count + 1e-9 * unit(random), 100 * unit(random)});
    p.observed.points.front().intensity = -100;
    p.observed.points.back().intensity = 100;
    // The centre is the last point, the highest one that count allows.
    p.observed.overlay = Overlay{count, 20, 10000, -100};
    p.observed.display = 1;
    // The quotes here and the backslashes in the next text must be escaped in JSON.
    p.observed.source = "/data/\xC3\xA9t\xC3\xA9/scan \"1\".txt";
    p.observed.fileDum = "C:\\spectra\\scan.txt";
    return p;
}

// Differs from the defaults in species, model, field range and analysis unit, so that each
// conditional block of the reference writer runs.
Project everythingSet()
{
    Project p = withPoints(50, 3);
    p.rows = {kHeading, TableRow{"1", "1H (I=1/2)", "1", "2", "10.25", "100"},
              TableRow{"2", "14N (I=1)", "2", "1", "15.3", "99.6"}, TableRow{"3", "", "", "", "", ""}};
    p.colSelected = 4;
    p.rowSelected = 2;
    p.controls = ProjectControls{"0.35", true, "120", "2500", 10000, 100, 200, "-41.5", "1e3"};
    ProjectSpecies second;
    // A tab has a short escape of its own in JSON, unlike the control character among the odd
    // texts below.
    second.name = "tab\there";
    second.weight = "30.83";
    second.sigma = "1.5";
    second.rows = {kHeading, TableRow{"1", "65Cu (I=3/2)", "3", "1", "96.4", "100"}};
    second.widthVariation = WidthVariation{1, -0.125, 1e-7};
    p.species.list.push_back(second);
    p.species.current = 1;
    p.species.frequency = "9.43";
    p.species.positions = LinePositions::Exact;
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.27, {2, -0.125, 0.03}};
    // The last member of the setting has no key in the written text.
    p.fieldRange = FieldRangeSetting{FieldRangeMode::Custom, "-12.5", "250", std::nullopt};
    p.analysisView.millitesla = true;
    return p;
}

}  // namespace

TEST(ProjectLikeQt, projectsKeepTheBytesQtWrote)
{
    Project observedRange = withPoints(2, 1);
    observedRange.fieldRange.mode = FieldRangeMode::Observed;
    Project lorentzian;
    lorentzian.model.lineShape.shape = LineShape::Lorentzian;
    // The shape is the default, but gamma and the width variation are not, so the model has to be
    // written.
    Project gaussianWithGamma;
    gaussianWithGamma.model.lineShape = LineShapeSettings{LineShape::Gaussian, 1000, {999, -1000, 1000}};
    Project oddTexts;
    // In turn: a control character, a byte that is never valid in UTF-8, an encoded surrogate
    // half, a null byte, the characters around JSON's escaping rules, and a character that takes
    // four bytes. The null needs the explicit length, as a plain literal would end before it.
    oddTexts.rows = {TableRow{"\x01", "\xFF", "\xED\xA0\x80", std::string("\0", 1), "\\\"/", "\xF0\x9F\x98\x80"}};
    oddTexts.controls.sigma = "\x7F";

    const std::vector<std::pair<const char*, Project>> projects = {
        {"start-up", Project{}},
        {"everything set", everythingSet()},
        {"observed range", observedRange},
        {"lorentzian", lorentzian},
        {"gaussian with gamma", gaussianWithGamma},
        {"odd texts", oddTexts},
        {"4096 points", withPoints(4096, 2)},
    };
    // Compares text with text and reads nothing back: invalid bytes become replacement characters,
    // so the odd texts could not return as they were.
    for (const auto& [name, project] : projects)
        EXPECT_EQ(writeProject(project), writeProjectWithQt(project)) << name;
}
