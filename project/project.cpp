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

CouplingTable tableOf(const std::vector<TableRow>& rows)
{
    CouplingTable table;
    table.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < kColumns; ++c)
            table.setCell(c, r, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    return table;
}

}  // namespace

std::vector<Species> Project::allSpecies() const
{
    std::vector<Species> all;
    for (std::size_t i = 0; i < species.list.size(); ++i) {
        const ProjectSpecies& p = species.list[i];
        Species s;
        s.name = p.name;
        s.table = i == 0 ? table() : tableOf(p.rows);
        s.weight = p.weight;
        s.shift = p.shift;
        s.g = p.g;
        s.sigma = p.sigma;
        all.push_back(std::move(s));
    }
    return all;
}

void Project::setSpecies(const std::vector<Species>& all)
{
    species.list.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Species& s = all[i];
        ProjectSpecies p{s.name, s.weight, s.shift, s.g, s.sigma, {}};
        if (i == 0)
            setTable(s.table);
        else
            for (int r = 0; r < s.table.rowCount(); ++r)
                p.rows.push_back(s.table.row(r));
        species.list.push_back(std::move(p));
    }
    if (species.list.empty())
        species.list.emplace_back();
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

QJsonObject fieldRangeJson(const FieldRangeSetting& range)
{
    QJsonObject o;
    o["mode"] = range.mode == FieldRangeMode::Observed ? QStringLiteral("observed") : QStringLiteral("custom");
    o["from"] = qs(range.from);
    o["to"] = qs(range.to);
    return o;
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

void readTable(const QJsonObject& object, Project& project, QString& error)
{
    Fields f(object, QStringLiteral("table"), error);
    if (!f.has("rows"))
        return f.fail(QStringLiteral("table.rows is missing"));
    const QJsonValue rowsValue = f.value("rows");
    if (!rowsValue.isArray())
        return f.fail(QStringLiteral("table.rows is not a list"));
    const QJsonArray rows = rowsValue.toArray();
    if (rows.isEmpty())
        return f.fail(QStringLiteral("table.rows has no heading row"));
    if (rows.size() - 1 > kProjectMaxRows)
        return f.fail(QStringLiteral("table.rows holds more than %1 rows").arg(kProjectMaxRows));
    std::vector<TableRow> table;
    table.reserve(static_cast<std::size_t>(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString where = QStringLiteral("table.rows[%1]").arg(r);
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
    project.rows = std::move(table);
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

// The species settings: the first species' settings without rows, the others with theirs.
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
        if (i > 0) {
            QJsonArray rows;
            for (const TableRow& row : p.rows) {
                QJsonArray cells;
                for (const std::string& cell : row)
                    cells.append(qs(cell));
                rows.append(cells);
            }
            o["rows"] = rows;
        }
        list.append(o);
    }
    return QJsonObject{{"list", list},
                       {"current", settings.current},
                       {"frequency", qs(settings.frequency)},
                       {"positions", settings.positions == LinePositions::Exact ? "exact" : "first order"}};
}

// A blank text or one that reads as a finite number.
void blankOrNumberText(Fields& f, const char* key, std::string& out)
{
    std::string text = out;
    f.text(key, text);
    if (f.failed())
        return;
    if (!trimmed(text).empty()) {
        const auto v = parseReal(text);
        if (!v || !std::isfinite(*v))
            return f.fail(f.name(key) + " is not a number");
    }
    out = std::move(text);
}

void readSpeciesSettings(const QJsonObject& object, ProjectSpeciesSettings& settings, QString& error)
{
    Fields f(object, QStringLiteral("species"), error);
    blankOrNumberText(f, "frequency", settings.frequency);
    std::string positions = "first order";
    f.text("positions", positions);
    if (f.failed())
        return;
    if (positions == "exact")
        settings.positions = LinePositions::Exact;
    else if (positions != "first order")
        return f.fail(QStringLiteral("species.positions is neither \"first order\" nor \"exact\""));
    if (f.has("list")) {
        const QJsonValue listValue = f.value("list");
        if (!listValue.isArray())
            return f.fail(QStringLiteral("species.list is not a list"));
        const QJsonArray list = listValue.toArray();
        if (list.isEmpty() || list.size() > static_cast<qsizetype>(kMaxSpecies))
            return f.fail(QStringLiteral("species.list holds not 1 to %1 species").arg(kMaxSpecies));
        settings.list.clear();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString where = QStringLiteral("species.list[%1]").arg(i);
            if (!list[i].isObject())
                return f.fail(where + QStringLiteral(" is not an object"));
            ProjectSpecies p;
            Fields s(list[i].toObject(), where, error);
            s.text("name", p.name);
            s.numberText("weight", p.weight);
            s.numberText("shift", p.shift);
            s.numberText("g", p.g);
            blankOrNumberText(s, "sigma", p.sigma);
            if (s.failed())
                return;
            if (i > 0) {
                const QJsonValue rowsValue = s.value("rows");
                if (!rowsValue.isArray() || rowsValue.toArray().isEmpty())
                    return s.fail(where + QStringLiteral(".rows is not a list of rows, heading row first"));
                const QJsonArray rows = rowsValue.toArray();
                if (rows.size() - 1 > kProjectMaxRows)
                    return s.fail(where + QStringLiteral(".rows holds more than %1 rows").arg(kProjectMaxRows));
                for (qsizetype r = 0; r < rows.size(); ++r) {
                    const QString rowWhere = where + QStringLiteral(".rows[%1]").arg(r);
                    if (!rows[r].isArray() || rows[r].toArray().size() != kColumns)
                        return s.fail(QStringLiteral("%1 is not a list of %2 texts").arg(rowWhere).arg(kColumns));
                    const QJsonArray cells = rows[r].toArray();
                    TableRow row;
                    for (int c = 0; c < kColumns; ++c) {
                        if (!cells[c].isString())
                            return s.fail(QStringLiteral("%1[%2] is not a text").arg(rowWhere).arg(c));
                        row[static_cast<std::size_t>(c)] = cells[c].toString().toStdString();
                    }
                    p.rows.push_back(std::move(row));
                }
            }
            settings.list.push_back(std::move(p));
        }
    }
    f.integer("current", settings.current, 0, static_cast<int>(settings.list.size()) - 1);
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

void readFieldRange(const QJsonObject& object, FieldRangeSetting& range, QString& error)
{
    Fields f(object, QStringLiteral("fieldRange"), error);
    std::string mode = "automatic";
    f.text("mode", mode);
    if (f.failed())
        return;
    if (mode == "automatic")
        range.mode = FieldRangeMode::Automatic;
    else if (mode == "observed")
        range.mode = FieldRangeMode::Observed;
    else if (mode == "custom")
        range.mode = FieldRangeMode::Custom;
    else
        return f.fail(QStringLiteral("fieldRange.mode is not automatic, observed or custom"));
    f.numberText("from", range.from);
    f.numberText("to", range.to);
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
    QJsonArray rows;
    for (const TableRow& row : project.rows) {
        QJsonArray cells;
        for (const std::string& cell : row)
            cells.append(qs(cell));
        rows.append(cells);
    }
    root["table"] =
        QJsonObject{{"rows", rows}, {"colSelected", project.colSelected}, {"rowSelected", project.rowSelected}};
    root["controls"] = controlsJson(project.controls);
    root["observed"] = observedJson(project.observed);
    if (!(project.species == ProjectSpeciesSettings{}))
        root["species"] = speciesJson(project.species);
    if (!(project.model == ProjectModel{}))
        root["model"] = modelJson(project.model);
    // Absent when automatic, so that a project of the classic settings is written as before.
    if (project.fieldRange.mode != FieldRangeMode::Automatic)
        root["fieldRange"] = fieldRangeJson(project.fieldRange);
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
    const QJsonObject species = f.object("species");
    if (!f.failed() && error.isEmpty())
        readSpeciesSettings(species, project.species, error);
    const QJsonObject model = f.object("model");
    if (!f.failed() && error.isEmpty())
        readModel(model, project.model, error);
    const QJsonObject fieldRange = f.object("fieldRange");
    if (!f.failed())
        readFieldRange(fieldRange, project.fieldRange, error);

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
