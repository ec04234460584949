#include "project/project.h"

#include "engine/numtext.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

CouplingTable Project::table() const
{
    CouplingTable table;
    table.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < kColumns; ++c)
            table.setCell(c, r, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    table.col_selected = colSelected;
    table.row_selected = rowSelected;
    return table;
}

void Project::setTable(const CouplingTable& table)
{
    rows.clear();
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.row(r));
    colSelected = table.col_selected;
    rowSelected = table.row_selected;
}

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonObject controlsJson(const ProjectControls& c)
{
    QJsonObject o;
    o["sigma"] = qs(c.sigma);
    o["broadComponent"] = c.broadComponent;
    o["sigma2"] = qs(c.sigma2);
    o["yFactor"] = qs(c.yFactor);
    o["points"] = c.points;
    o["xScale"] = c.xScale;
    o["yMargin"] = c.yMargin;
    o["gaussMin"] = qs(c.gaussMin);
    o["gaussMax"] = qs(c.gaussMax);
    return o;
}

QJsonObject observedJson(const ProjectObserved& ob)
{
    QJsonObject o;
    o["display"] = ob.display;
    o["center"] = ob.overlay.obsCenter;
    o["fieldFine"] = ob.overlay.fieldFine;
    o["yScale"] = ob.overlay.yScale;
    o["yOffset"] = ob.overlay.yOffset;
    o["source"] = qs(ob.source);
    o["fileDum"] = qs(ob.fileDum);
    QJsonArray points;
    for (const ObservedPoint& p : ob.points)
        points.append(QJsonArray{p.field, p.intensity});
    o["points"] = points;
    return o;
}

// The shape's name in the project file.
constexpr std::array<std::pair<LineShape, const char*>, 3> kShapeNames{
    {{LineShape::Gaussian, "gaussian"}, {LineShape::Lorentzian, "lorentzian"}, {LineShape::Voigt, "voigt"}}};

QJsonObject modelJson(const ProjectModel& m)
{
    QJsonObject o;
    for (const auto& [shape, name] : kShapeNames)
        if (shape == m.lineShape.shape)
            o["lineShape"] = QString::fromLatin1(name);
    o["gamma"] = m.lineShape.gamma;
    o["widthVariation"] = QJsonObject{{"row", m.lineShape.widthVariation.row},
                                      {"B", m.lineShape.widthVariation.B},
                                      {"C", m.lineShape.widthVariation.C}};
    return o;
}

QJsonArray rowsJson(const std::vector<TableRow>& rows)
{
    QJsonArray out;
    for (const TableRow& row : rows) {
        QJsonArray cells;
        for (const std::string& cell : row)
            cells.append(qs(cell));
        out.append(cells);
    }
    return out;
}

QJsonObject sampleJson(const ProjectSample& sample)
{
    QJsonArray species;
    for (const ProjectSpecies& s : sample.species)
        species.append(QJsonObject{{"name", qs(s.name)},
                                   {"weight", qs(s.weight)},
                                   {"shift", qs(s.shift)},
                                   {"g", qs(s.g)},
                                   {"sigma", qs(s.sigma)},
                                   {"rows", rowsJson(s.rows)}});
    return QJsonObject{{"species", species},
                       {"current", sample.current},
                       {"frequency", qs(sample.frequency)},
                       {"positions", sample.exactPositions ? "exact" : "first order"}};
}

// Reads fields of one JSON object, remembering the first thing that is wrong as a message that
// names the field by its path ("controls.points").
class Fields {
public:
    Fields(const QJsonObject& object, QString path, QString& error)
        : object_(object), path_(std::move(path)), error_(error)
    {
    }

    QString name(const char* key) const { return path_.isEmpty() ? QString::fromLatin1(key) : path_ + '.' + key; }

    bool has(const char* key) const { return object_.contains(QLatin1String(key)); }
    QJsonValue value(const char* key) const { return object_.value(QLatin1String(key)); }

    void fail(const QString& message)
    {
        if (error_.isEmpty())
            error_ = message;
    }
    bool failed() const { return !error_.isEmpty(); }

    // Absent keys leave the default; `required` ones are refused when absent.
    void text(const char* key, std::string& out, bool required = false)
    {
        if (!present(key, required))
            return;
        const QJsonValue v = value(key);
        if (!v.isString())
            return wrongType(key, "a text");
        out = v.toString().toStdString();
    }

    // A text that must read as a finite number, as the control's value.
    void numberText(const char* key, std::string& out)
    {
        std::string text = out;
        this->text(key, text);
        if (failed())
            return;
        const std::optional<double> value = parseReal(text);
        if (!value || !std::isfinite(*value))
            return fail(name(key) + " is not a number");
        out = std::move(text);
    }

    void boolean(const char* key, bool& out)
    {
        if (!present(key, false))
            return;
        const QJsonValue v = value(key);
        if (!v.isBool())
            return wrongType(key, "true or false");
        out = v.toBool();
    }

    void integer(const char* key, int& out, int minimum, int maximum, bool required = false)
    {
        if (!present(key, required))
            return;
        const std::optional<int> v = wholeNumber(value(key));
        if (!v)
            return wrongType(key, "a whole number");
        if (*v < minimum || *v > maximum)
            return fail(QStringLiteral("%1 is outside %2 to %3").arg(name(key)).arg(minimum).arg(maximum));
        out = *v;
    }

    // The sub-object, or an empty object when absent or wrong (then the error is set).
    QJsonObject object(const char* key, bool required = false)
    {
        if (!present(key, required))
            return {};
        const QJsonValue v = value(key);
        if (!v.isObject()) {
            wrongType(key, "an object");
            return {};
        }
        return v.toObject();
    }

    static std::optional<int> wholeNumber(const QJsonValue& v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }

    // A finite number from minimum to maximum.
    void real(const char* key, double& out, double minimum, double maximum)
    {
        if (!present(key, false))
            return;
        const QJsonValue v = value(key);
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return wrongType(key, "a number");
        if (v.toDouble() < minimum || v.toDouble() > maximum)
            return fail(QStringLiteral("%1 is outside %2 to %3").arg(name(key)).arg(minimum).arg(maximum));
        out = v.toDouble();
    }

private:
    bool present(const char* key, bool required)
    {
        if (failed())
            return false;
        if (has(key))
            return true;
        if (required)
            fail(name(key) + " is missing");
        return false;
    }
    void wrongType(const char* key, const char* expected)
    {
        fail(QStringLiteral("%1 is not %2").arg(name(key), QString::fromLatin1(expected)));
    }

    QJsonObject object_;
    QString path_;
    QString& error_;
};

// The "rows" list of `f`'s object: every grid row, heading row first; `path` names it in messages.
void readRows(Fields& f, const QString& path, std::vector<TableRow>& out)
{
    if (f.failed())
        return;
    if (!f.has("rows"))
        return f.fail(path + QStringLiteral(" is missing"));
    const QJsonValue rowsValue = f.value("rows");
    if (!rowsValue.isArray())
        return f.fail(path + QStringLiteral(" is not a list"));
    const QJsonArray rows = rowsValue.toArray();
    if (rows.isEmpty())
        return f.fail(path + QStringLiteral(" has no heading row"));
    if (rows.size() - 1 > kProjectMaxRows)
        return f.fail(QStringLiteral("%1 holds more than %2 rows").arg(path).arg(kProjectMaxRows));
    std::vector<TableRow> table;
    table.reserve(static_cast<std::size_t>(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString where = QStringLiteral("%1[%2]").arg(path).arg(r);
        if (!rows[r].isArray() || rows[r].toArray().size() != kColumns)
            return f.fail(QStringLiteral("%1 is not a list of %2 texts").arg(where).arg(kColumns));
        const QJsonArray cells = rows[r].toArray();
        TableRow row;
        for (int c = 0; c < kColumns; ++c) {
            if (!cells[c].isString())
                return f.fail(QStringLiteral("%1[%2] is not a text").arg(where).arg(c));
            row[static_cast<std::size_t>(c)] = cells[c].toString().toStdString();
        }
        table.push_back(std::move(row));
    }
    out = std::move(table);
}

void readTable(const QJsonObject& object, Project& project, QString& error)
{
    Fields f(object, QStringLiteral("table"), error);
    readRows(f, QStringLiteral("table.rows"), project.rows);
    if (f.failed())
        return;
    // The selection indicators follow the table's size.
    const int maxSelection = std::max(10, static_cast<int>(project.rows.size()));
    f.integer("colSelected", project.colSelected, 0, maxSelection);
    f.integer("rowSelected", project.rowSelected, 0, maxSelection);
}

void readControls(const QJsonObject& object, ProjectControls& c, QString& error)
{
    Fields f(object, QStringLiteral("controls"), error);
    f.numberText("sigma", c.sigma);
    f.boolean("broadComponent", c.broadComponent);
    f.numberText("sigma2", c.sigma2);
    f.numberText("yFactor", c.yFactor);
    f.integer("points", c.points, 100, 10000);
    f.integer("xScale", c.xScale, 10, 100);
    f.integer("yMargin", c.yMargin, 0, 200);
    f.numberText("gaussMin", c.gaussMin);
    f.numberText("gaussMax", c.gaussMax);
}

void readObserved(const QJsonObject& object, ProjectObserved& ob, QString& error)
{
    Fields f(object, QStringLiteral("observed"), error);
    f.integer("display", ob.display, 0, 1);
    f.integer("center", ob.overlay.obsCenter, 1, 10000);
    f.integer("fieldFine", ob.overlay.fieldFine, -20, 20);
    f.integer("yScale", ob.overlay.yScale, 1, 10000);
    f.integer("yOffset", ob.overlay.yOffset, -100, 100);
    f.text("source", ob.source);
    f.text("fileDum", ob.fileDum);
    if (f.failed() || !f.has("points"))
        return;
    const QJsonValue pointsValue = f.value("points");
    if (!pointsValue.isArray())
        return f.fail(QStringLiteral("observed.points is not a list"));
    const QJsonArray points = pointsValue.toArray();
    std::vector<ObservedPoint> read;
    read.reserve(static_cast<std::size_t>(points.size()));
    for (qsizetype k = 0; k < points.size(); ++k) {
        const QJsonArray pair = points[k].toArray();
        if (!points[k].isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
            return f.fail(QStringLiteral("observed.points[%1] is not a pair of numbers").arg(k));
        const ObservedPoint p{pair[0].toDouble(), pair[1].toDouble()};
        if (!std::isfinite(p.field) || !std::isfinite(p.intensity))
            return f.fail(QStringLiteral("observed.points[%1] is not finite").arg(k));
        read.push_back(p);
    }
    ob.points = std::move(read);
}

// The ranges are the line-shape panel's.
void readModel(const QJsonObject& object, ProjectModel& m, QString& error)
{
    Fields f(object, QStringLiteral("model"), error);
    std::string shape;
    f.text("lineShape", shape);
    if (!f.failed() && f.has("lineShape")) {
        const auto* named = std::find_if(kShapeNames.begin(), kShapeNames.end(),
                                         [&](const auto& entry) { return shape == entry.second; });
        if (named == kShapeNames.end())
            return f.fail(QStringLiteral("model.lineShape is not gaussian, lorentzian or voigt"));
        m.lineShape.shape = named->first;
    }
    f.real("gamma", m.lineShape.gamma, 0.01, 1000);
    const QJsonObject width = f.object("widthVariation");
    if (f.failed())
        return;
    Fields w(width, QStringLiteral("model.widthVariation"), error);
    w.integer("row", m.lineShape.widthVariation.row, 0, 999);
    w.real("B", m.lineShape.widthVariation.B, -1000, 1000);
    w.real("C", m.lineShape.widthVariation.C, -1000, 1000);
}

// Texts are kept as typed, as the Species panel shows them; Calculate checks them.
void readSample(const QJsonObject& object, ProjectSample& sample, QString& error)
{
    Fields f(object, QStringLiteral("sample"), error);
    f.text("frequency", sample.frequency);
    std::string positions = "first order";
    f.text("positions", positions);
    if (!f.failed() && positions != "first order" && positions != "exact")
        return f.fail(QStringLiteral("sample.positions is not \"first order\" or \"exact\""));
    sample.exactPositions = positions == "exact";
    if (f.failed())
        return;
    if (!f.has("species") || !f.value("species").isArray())
        return f.fail(QStringLiteral("sample.species is not a list"));
    const QJsonArray list = f.value("species").toArray();
    if (list.isEmpty() || list.size() > kProjectMaxSpecies)
        return f.fail(
            QStringLiteral("sample.species holds %1 species, not 1 to %2").arg(list.size()).arg(kProjectMaxSpecies));
    std::vector<ProjectSpecies> species;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QString path = QStringLiteral("sample.species[%1]").arg(k);
        if (!list[k].isObject())
            return f.fail(path + QStringLiteral(" is not an object"));
        Fields one(list[k].toObject(), path, error);
        ProjectSpecies s;
        one.text("name", s.name);
        one.text("weight", s.weight);
        one.text("shift", s.shift);
        one.text("g", s.g);
        one.text("sigma", s.sigma);
        readRows(one, path + QStringLiteral(".rows"), s.rows);
        if (one.failed())
            return;
        species.push_back(std::move(s));
    }
    f.integer("current", sample.current, 0, static_cast<int>(species.size()) - 1);
    sample.species = std::move(species);
}

QJsonObject parseObject(std::string_view bytes, QString& error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error =
            QStringLiteral("The file is not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return {};
    }
    if (!document.isObject()) {
        error = QStringLiteral("The file is not a JSON object");
        return {};
    }
    return document.object();
}

}  // namespace

std::string writeProject(const Project& project)
{
    QJsonObject root;
    root["format"] = QString::fromLatin1(kProjectFormat.data(), static_cast<qsizetype>(kProjectFormat.size()));
    root["version"] = kProjectVersion;
    root["table"] = QJsonObject{
        {"rows", rowsJson(project.rows)}, {"colSelected", project.colSelected}, {"rowSelected", project.rowSelected}};
    root["controls"] = controlsJson(project.controls);
    root["observed"] = observedJson(project.observed);
    if (!(project.model == ProjectModel{}))
        root["model"] = modelJson(project.model);
    if (!project.sample.species.empty())
        root["sample"] = sampleJson(project.sample);
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

ProjectRead readProject(std::string_view bytes)
{
    QString error;
    const QJsonObject root = parseObject(bytes, error);
    if (!error.isEmpty())
        return {std::nullopt, error.toStdString()};

    Project project;
    Fields f(root, QString(), error);
    std::string format;
    f.text("format", format, true);
    if (!f.failed() && format != kProjectFormat)
        f.fail(QStringLiteral("format is \"%1\", not \"velmora-project\"").arg(qs(format)));
    int version = 0;
    f.integer("version", version, 1, std::numeric_limits<int>::max(), true);
    if (!f.failed() && version > kProjectVersion)
        f.fail(QStringLiteral("version %1 is newer than this program reads (%2)").arg(version).arg(kProjectVersion));
    const QJsonObject table = f.object("table", true);
    if (!f.failed())
        readTable(table, project, error);
    const QJsonObject controls = f.object("controls");
    if (!f.failed())
        readControls(controls, project.controls, error);
    const QJsonObject observed = f.object("observed");
    if (!f.failed())
        readObserved(observed, project.observed, error);
    const QJsonObject model = f.object("model");
    if (!f.failed())
        readModel(model, project.model, error);
    const QJsonObject sample = f.object("sample");
    if (!f.failed() && f.has("sample"))
        readSample(sample, project.sample, error);

    if (!error.isEmpty())
        return {std::nullopt, error.toStdString()};
    return {std::move(project), {}};
}

bool looksLikeProject(std::string_view bytes)
{
    // No spectrum or saved-table file starts with a brace; a damaged project still does, and is
    // then refused with the reason instead of being imported as data.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return looksLikeProject(bytes.substr(3));
    return first != std::string_view::npos && bytes[first] == '{';
}

}  // namespace velmora
