/*
 * Converts a project to and from its JSON text, and its species to and from a plain list.
 * readProject parses the bytes, checks format and version and hands each section to its own
 * reader; they share one error string through Fields, where the first message stays and stops
 * later reads, and a project is returned only if that string is still empty. writeProject goes the
 * other way through JsonWriter, which throws unless the keys of each object come in sorted order.
 * The first species' rows live in Project::rows and not in its list entry, a split that the list
 * conversions, the reader and the writer all have to keep.
 */
#include "project/project.h"

#include "engine/request.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "observed/overlaycheck.h"
#include "project/jsonreader.h"
#include "project/jsonwriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

CouplingTable Project::table() const
{
    CouplingTable table;
    // Has to come before the loop, which runs to the table's own row count.
    table.setRowCount(static_cast<int>(rows.size()));
    // setCell takes the column first, while rows is indexed by row first.
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < kColumns; ++c)
            table.setCell(c, r, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    table.col_selected = colSelected;
    table.row_selected = rowSelected;
    return table;
}

void Project::setTable(const CouplingTable& table)
{
    // The rows are appended one by one, so the old ones have to go first.
    rows.clear();
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.row(r));
    colSelected = table.col_selected;
    rowSelected = table.row_selected;
}

namespace {

// Copies cells as Project::table does but sets no selection, since the project stores one
// selection only, that of its own table.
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
        // The first species takes the project's own table, including its selection; the rows in
        // its list entry are not looked at.
        s.table = i == 0 ? table() : tableOf(p.rows);
        s.weight = p.weight;
        s.shift = p.shift;
        s.g = p.g;
        s.sigma = p.sigma;
        all.push_back(std::move(s));
    }
    return all;
}

// Replaces the species list, and the project's table with that of the first species. The width
// variations are not taken from `all`; the new entries start with default ones.
void Project::setSpecies(const std::vector<Species>& all)
{
    species.list.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Species& s = all[i];
        // The entry of the first species keeps its rows empty, because setTable stores them in the
        // project.
        ProjectSpecies p{s.name, s.weight, s.shift, s.g, s.sigma, {}, {}};
        if (i == 0)
            setTable(s.table);
        else
            for (int r = 0; r < s.table.rowCount(); ++r)
                p.rows.push_back(s.table.row(r));
        species.list.push_back(std::move(p));
    }
    // The list is never left empty, so there is a first species to show even for an empty `all`.
    // In that case the project's table stays as it was.
    if (species.list.empty())
        species.list.emplace_back();
}

namespace {

// Every key of the format. Reading an object keeps the members with these keys only, so that
// a file of a million unknown members costs no memory.
constexpr std::string_view kKeys[] = {
    "format",  "version",     "table",       "controls",  "observed",       "species",        "model",     "fieldRange",
    "rows",    "colSelected", "rowSelected", "sigma",     "broadComponent", "sigma2",         "yFactor",   "points",
    "xScale",  "yMargin",     "gaussMin",    "gaussMax",  "display",        "center",         "fieldFine", "yScale",
    "yOffset", "source",      "fileDum",     "lineShape", "gamma",          "widthVariation", "row",       "B",
    "C",       "list",        "current",     "frequency", "positions",      "name",           "weight",    "shift",
    "g",       "mode",        "from",        "to",        "analysisView",   "fieldUnit",
    "detection", "harmonic",    "modAmp",      "phase"};

// Intensities of the import lie within -100..+100 up to its own rounding.
constexpr double kIntensityLimit = 100.0 * (1 + 1e-12);

// The bounds of the desktop's controls that a project holds.
constexpr int kProjectMinPoints = kMinPoints, kProjectMaxPoints = kMaxPoints;  // no_points
// X_Scale, the factor times 10.
constexpr int kProjectMinXScale = static_cast<int>(kMinXScale * 10), kProjectMaxXScale = static_cast<int>(kMaxXScale * 10);
// The bounds from here on are inclusive, as Fields::real and Fields::integer test them.
constexpr double kProjectMinGamma = 0.01, kProjectMaxGamma = 1000;  // gauss
constexpr int kProjectMaxWidthRow = 999;
constexpr double kProjectMaxWidthTerm = 1000;  // |B| and |C|, gauss

std::string decimal(long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The shape's name in the project file.
constexpr std::array<std::pair<LineShape, const char*>, 3> kShapeNames{
    {{LineShape::Gaussian, "gaussian"}, {LineShape::Lorentzian, "lorentzian"}, {LineShape::Voigt, "voigt"}}};

// Reads the members of one JSON object, remembering the first thing that is wrong as a message
// that names the member by its path ("controls.points"). An absent object reads as empty.
class Fields {
public:
    // Only the reference to `error` is kept, so the string has to outlive this object, and all
    // readers given the same string share one message. A member whose key is not in kKeys is
    // dropped here and then looks absent, so a new key must be added there too.
    Fields(const std::optional<JsonValue>& object, std::string path, std::string& error)
        : members_(object ? JsonMembers(*object, kKeys) : JsonMembers{}), path_(std::move(path)), error_(error)
    {
    }

    // The root has an empty path, so its members appear as "version" and not as ".version".
    std::string name(std::string_view key) const
    {
        return path_.empty() ? std::string(key) : path_ + '.' + std::string(key);
    }
    const std::string& path() const { return path_; }

    bool has(std::string_view key) const { return members_.find(key).has_value(); }
    std::optional<JsonValue> value(std::string_view key) const { return members_.find(key); }

    // Later messages are dropped, so a reader can call several checks in a row and still report
    // the first problem.
    void fail(std::string message)
    {
        if (error_.empty())
            error_ = std::move(message);
    }
    bool failed() const { return !error_.empty(); }

    // Absent keys leave the default; `required` ones are refused when absent.
    void text(std::string_view key, std::string& out, bool required = false)
    {
        if (!present(key, required))
            return;
        // present() has returned true, so the optional holds a value here and in the methods
        // below.
        const JsonValue v = *value(key);
        if (!v.isString())
            return wrongType(key, "a text");
        out = v.string();
    }

    // A text that must read as a finite number, as the control's value.
    void numberText(std::string_view key, std::string& out)
    {
        // Starts from the current value, so with an absent key the default itself goes through the
        // number test. A default that does not read as a finite number would make a file without
        // the key fail.
        std::string text = out;
        this->text(key, text);
        if (failed())
            return;
        const std::optional<double> v = parseReal(text);
        if (!v || !std::isfinite(*v))
            return fail(name(key) + " is not a number");
        // The text is stored as it was written, not the parsed number, so "0.50" stays "0.50" when
        // the project is saved again.
        out = std::move(text);
    }

    // A blank text or one that reads as a finite number.
    void blankOrNumberText(std::string_view key, std::string& out)
    {
        std::string text = out;
        this->text(key, text);
        if (failed())
            return;
        // Blank means that no value is set, and it is kept as it stands.
        if (!trimmed(text).empty()) {
            const auto v = parseReal(text);
            if (!v || !std::isfinite(*v))
                return fail(name(key) + " is not a number");
        }
        // Reached only after the checks, so a refused text leaves `out` unchanged.
        out = std::move(text);
    }

    void boolean(std::string_view key, bool& out)
    {
        if (!present(key, false))
            return;
        const JsonValue v = *value(key);
        if (!v.isBool())
            return wrongType(key, "true or false");
        out = v.boolean();
    }

    // Both bounds are allowed values. After a failure `out` keeps what it held, and an absent
    // optional key leaves it without a range test.
    void integer(std::string_view key, int& out, int minimum, int maximum, bool required = false)
    {
        if (!present(key, required))
            return;
        const std::optional<int> v = wholeNumber(*value(key));
        if (!v)
            return wrongType(key, "a whole number");
        if (*v < minimum || *v > maximum)
            return fail(name(key) + " is outside " + decimal(minimum) + " to " + decimal(maximum));
        out = *v;
    }

    // A finite number from minimum to maximum.
    void real(std::string_view key, double& out, double minimum, double maximum)
    {
        if (!present(key, false))
            return;
        const JsonValue v = *value(key);
        if (!v.isNumber())
            return wrongType(key, "a number");
        // The limits themselves are accepted, and the message prints them, so they should be given
        // in the member's own unit.
        if (v.number() < minimum || v.number() > maximum)
            return fail(name(key) + " is outside " + formatGeneral(minimum) + " to " + formatGeneral(maximum));
        out = v.number();
    }

    // The member when it is an object; absent (and the error set) when it is something else.
    std::optional<JsonValue> object(std::string_view key, bool required = false)
    {
        if (!present(key, required))
            return std::nullopt;
        const JsonValue v = *value(key);
        if (!v.isObject()) {
            wrongType(key, "an object");
            return std::nullopt;
        }
        return v;
    }

    // Gives nothing for a non-number, a fraction or a value beyond int: 3.0 gives 3, while 3.5 and
    // 1e10 are refused, the latter also with the message "not a whole number".
    static std::optional<int> wholeNumber(const JsonValue& v)
    {
        if (!v.isNumber())
            return std::nullopt;
        const double d = v.number();
        // The range has to be tested before the cast, because converting a double that does not
        // fit in an int is undefined. NaN fails the first comparison, as it is unequal to itself.
        if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }

private:
    // The gate for the typed reads: after an earlier failure it answers false at once, so nothing
    // more is read and the first message stands.
    bool present(std::string_view key, bool required)
    {
        if (failed())
            return false;
        if (has(key))
            return true;
        if (required)
            fail(name(key) + " is missing");
        return false;
    }
    void wrongType(std::string_view key, const char* expected) { fail(name(key) + " is not " + expected); }

    JsonMembers members_;
    std::string path_;
    // A reference and not a copy, so that a message set by a nested reader is seen by failed() in
    // the outer one.
    std::string& error_;
};

// Number of elements of an array, counted no further than limit + 1.
std::size_t countElements(const JsonValue& array, std::size_t limit)
{
    // With limit 2 the count stops at 3, enough to tell a pair from anything longer without
    // walking a huge array; with limit 0 it only tells empty from not empty.
    std::size_t n = 0;
    for (auto it = array.elements().begin(); it != array.elements().end() && n <= limit; ++it)
        ++n;
    return n;
}

// Rows of a coupling table, heading row first: at most kProjectMaxRows data rows of kColumns
// texts each. `where` names the list in messages.
bool readRows(const JsonValue& list, const std::string& where, std::vector<TableRow>& out, Fields& f)
{
    // Collected apart and moved to `out` at the end, so a bad row leaves the caller's rows
    // untouched.
    std::vector<TableRow> rows;
    for (const JsonValue row : list.elements()) {
        // The heading row is counted too, so kProjectMaxRows + 1 rows may be held; the test
        // refuses the one after that.
        if (rows.size() > static_cast<std::size_t>(kProjectMaxRows)) {
            f.fail(where + " holds more than " + decimal(kProjectMaxRows) + " rows");
            return false;
        }
        // Built only when a message is needed. Rows are appended after their checks, so the size
        // is the index of the row being read.
        const auto at = [&] { return where + "[" + decimal(static_cast<long long>(rows.size())) + "]"; };
        // The exact count also keeps cells[c++] below within the kColumns entries of a row.
        if (!row.isArray() || countElements(row, kColumns) != kColumns) {
            f.fail(at() + " is not a list of " + decimal(kColumns) + " texts");
            return false;
        }
        TableRow cells;
        std::size_t c = 0;
        for (const JsonValue cell : row.elements()) {
            if (!cell.isString()) {
                f.fail(at() + "[" + decimal(static_cast<long long>(c)) + "] is not a text");
                return false;
            }
            cells[c++] = cell.string();
        }
        rows.push_back(std::move(cells));
    }
    out = std::move(rows);
    return true;
}

}  // namespace

namespace {

// Reads the only section a project must have. The rows are required, while absent selections keep
// their defaults.
void readTable(const JsonValue& object, Project& project, std::string& error)
{
    Fields f(object, "table", error);
    if (!f.has("rows"))
        return f.fail("table.rows is missing");
    const JsonValue rows = *f.value("rows");
    if (!rows.isArray())
        return f.fail("table.rows is not a list");
    // readRows accepts an empty list, so the heading row has to be demanded here.
    if (countElements(rows, 0) == 0)
        return f.fail("table.rows has no heading row");
    if (!readRows(rows, "table.rows", project.rows, f))
        return;
    // The selection indicators follow the table's size.
    const int maxSelection = std::max(10, static_cast<int>(project.rows.size()));
    // Read after the rows, because the limit depends on them: 3 rows allow selections up to 10, 25
    // rows up to 25.
    f.integer("colSelected", project.colSelected, 0, maxSelection);
    f.integer("rowSelected", project.rowSelected, 0, maxSelection);
}

void readControls(const std::optional<JsonValue>& object, ProjectControls& c, std::string& error)
{
    // No test is needed between the reads, since Fields ignores further ones after a failure.
    // Their order decides which of several problems is reported.
    Fields f(object, "controls", error);
    f.numberText("sigma", c.sigma);
    f.boolean("broadComponent", c.broadComponent);
    f.numberText("sigma2", c.sigma2);
    f.numberText("yFactor", c.yFactor);
    f.integer("points", c.points, kProjectMinPoints, kProjectMaxPoints);
    f.integer("xScale", c.xScale, kProjectMinXScale, kProjectMaxXScale);
    f.integer("yMargin", c.yMargin, 0, 200);
    f.numberText("gaussMin", c.gaussMin);
    f.numberText("gaussMax", c.gaussMax);
}

// The embedded points as the import leaves them: at most kMaxObservedPoints finite pairs,
// intensities normalised to -100..+100, the last field not below the first.
void readPoints(const JsonValue& list, std::vector<ObservedPoint>& out, Fields& f)
{
    if (!list.isArray())
        return f.fail("observed.points is not a list");
    // Counted first, so that too many points are refused before any is kept.
    const std::size_t count = countElements(list, static_cast<std::size_t>(kMaxObservedPoints));
    // countElements stops at kMaxObservedPoints + 1, which is enough to trip this test.
    if (count > static_cast<std::size_t>(kMaxObservedPoints))
        return f.fail("observed.points holds more than " + decimal(kMaxObservedPoints) + " points");
    std::vector<ObservedPoint> read;
    read.reserve(count);
    // The size of `read` is the index of the pair being checked, because a pair is appended only
    // after it has passed.
    const auto point = [&] { return "observed.points[" + decimal(static_cast<long long>(read.size())) + "]"; };
    for (const JsonValue pair : list.elements()) {
        if (!pair.isArray() || countElements(pair, 2) != 2)
            return f.fail(point() + " is not a pair of numbers");
        // The count of exactly two makes both steps of the iterator valid.
        auto it = pair.elements().begin();
        const JsonValue field = *it;
        const JsonValue intensity = *++it;
        if (!field.isNumber() || !intensity.isNumber())
            return f.fail(point() + " is not a pair of numbers");
        const ObservedPoint p{field.number(), intensity.number()};
        // The limit has a little slack, so an intensity of 100.00000000005, off by rounding alone,
        // still passes, while 100.001 does not.
        if (std::abs(p.intensity) > kIntensityLimit)
            return f.fail(point() + " has an intensity outside -100 to 100");
        read.push_back(p);
    }
    // Only the two ends are compared; equal ends pass, and the fields between them may run in any
    // order. An empty list is accepted as a project without observed data.
    if (!read.empty() && read.back().field < read.front().field)
        return f.fail("observed.points run downwards: the last field is below the first");
    out = std::move(read);
}

void readObserved(const std::optional<JsonValue>& object, ProjectObserved& ob, std::string& error)
{
    Fields f(object, "observed", error);
    f.integer("display", ob.display, 0, 1);
    f.integer("fieldFine", ob.overlay.fieldFine, kFieldFineMin, kFieldFineMax);
    f.integer("yScale", ob.overlay.yScale, kYScaleMin, kYScaleMax);
    f.integer("yOffset", ob.overlay.yOffset, kYOffsetMin, kYOffsetMax);
    f.text("source", ob.source);
    f.text("fileDum", ob.fileDum);
    // The points have to be read before center, whose upper bound is their number: with 200
    // points, center may be 1 to 200.
    if (!f.failed() && f.has("points"))
        readPoints(*f.value("points"), ob.points, f);
    // Obs_Center indexes the points, 1..nobs; without points any index a spectrum may have.
    const int lastPoint = ob.points.empty() ? kMaxObservedPoints : static_cast<int>(ob.points.size());
    f.integer("center", ob.overlay.obsCenter, 1, lastPoint);
}

void readWidthVariation(const std::optional<JsonValue>& object, const std::string& path, WidthVariation& w,
                        std::string& error)
{
    // The path comes from the caller, because the model and the species after the first share this
    // reader; messages then name the right one, such as "model.widthVariation.row".
    Fields f(object, path, error);
    f.integer("row", w.row, 0, kProjectMaxWidthRow);
    f.real("B", w.B, -kProjectMaxWidthTerm, kProjectMaxWidthTerm);
    f.real("C", w.C, -kProjectMaxWidthTerm, kProjectMaxWidthTerm);
}

// Reads one entry of the species list into `p` and returns false once an error is set. `index` is
// the entry's place in the list and decides whether rows are expected.
bool readOneSpecies(const JsonValue& value, std::size_t index, ProjectSpecies& p, std::string& error)
{
    const std::string where = "species.list[" + decimal(static_cast<long long>(index)) + "]";
    Fields s(value, where, error);
    if (!value.isObject()) {
        // `where` is put in by hand, since the whole entry is at fault and name() would add a
        // member to it.
        s.fail(where + " is not an object");
        return false;
    }
    s.text("name", p.name);
    s.numberText("weight", p.weight);
    s.numberText("shift", p.shift);
    s.numberText("g", p.g);
    s.blankOrNumberText("sigma", p.sigma);
    // The first species ends here: its rows were read from the "table" section, and rows or a
    // width variation given in its entry are ignored.
    if (s.failed() || index == 0)
        return !s.failed();
    // Unlike the settings above, the rows are required for the later species, because there is no
    // other table they could fall back on.
    const std::optional<JsonValue> rows = s.value("rows");
    if (!rows || !rows->isArray() || countElements(*rows, 0) == 0) {
        s.fail(where + ".rows is not a list of rows, heading row first");
        return false;
    }
    if (!readRows(*rows, where + ".rows", p.rows, s))
        return false;
    const std::optional<JsonValue> width = s.object("widthVariation");
    // object() gives nothing both for an absent member and for one of the wrong type, so failed()
    // has to tell them apart. An absent one is passed on and leaves the defaults.
    if (!s.failed())
        readWidthVariation(width, where + ".widthVariation", p.widthVariation, error);
    return !s.failed();
}

void readSpeciesSettings(const std::optional<JsonValue>& object, ProjectSpeciesSettings& settings, std::string& error)
{
    Fields f(object, "species", error);
    f.blankOrNumberText("frequency", settings.frequency);
    // The start value stands for an absent key. It changes nothing below, so settings.positions
    // then keeps its default.
    std::string positions = "first order";
    f.text("positions", positions);
    if (f.failed())
        return;
    if (positions == "exact")
        settings.positions = LinePositions::Exact;
    else if (positions != "first order")
        return f.fail("species.positions is neither \"first order\" nor \"exact\"");
    if (f.has("list")) {
        const JsonValue list = *f.value("list");
        if (!list.isArray())
            return f.fail("species.list is not a list");
        // Counting to kMaxSpecies + 1 at most is enough to notice a list that is too long, before
        // an entry is read.
        const std::size_t count = countElements(list, kMaxSpecies);
        if (count == 0 || count > kMaxSpecies)
            return f.fail("species.list holds not 1 to " + decimal(kMaxSpecies) + " species");
        // The file's list replaces the entries the settings start with; without this line they
        // would stay in front and shift the indices.
        settings.list.clear();
        for (const JsonValue value : list.elements()) {
            ProjectSpecies p;
            // The size before the append is the index of this entry, so the first one gets 0 and
            // is read without rows.
            if (!readOneSpecies(value, settings.list.size(), p, error))
                return;
            settings.list.push_back(std::move(p));
        }
    }
    // A zero-based index that can be checked only once the list is final: with three species it
    // may be 0 to 2. Without a list in the file, the default list sets the bound.
    f.integer("current", settings.current, 0, static_cast<int>(settings.list.size()) - 1);
}

// The ranges are the line-shape panel's.
void readModel(const std::optional<JsonValue>& object, ProjectModel& m, std::string& error)
{
    Fields f(object, "model", error);
    std::string shape;
    f.text("lineShape", shape);
    // An absent key leaves `shape` empty, which matches no name; has() keeps that from being
    // refused, and the default shape stays.
    if (!f.failed() && f.has("lineShape")) {
        // The writer takes its names from the same table, so a shape added there can be both
        // written and read.
        const auto* named = std::find_if(kShapeNames.begin(), kShapeNames.end(),
                                         [&](const auto& entry) { return shape == entry.second; });
        if (named == kShapeNames.end())
            return f.fail("model.lineShape is not gaussian, lorentzian or voigt");
        m.lineShape.shape = named->first;
    }
    f.real("gamma", m.lineShape.gamma, kProjectMinGamma, kProjectMaxGamma);
    const std::optional<JsonValue> width = f.object("widthVariation");
    if (!f.failed())
        readWidthVariation(width, "model.widthVariation", m.lineShape.widthVariation, error);
}

void readFieldRange(const std::optional<JsonValue>& object, FieldRangeSetting& range, std::string& error)
{
    Fields f(object, "fieldRange", error);
    // A section without a mode counts as automatic, and so does a missing section.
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
        return f.fail("fieldRange.mode is not automatic, observed or custom");
    // Both ends are read whatever the mode, and absent ones keep their defaults, which have to be
    // numbers themselves.
    f.numberText("from", range.from);
    f.numberText("to", range.to);
}

void readAnalysisView(const std::optional<JsonValue>& object, ProjectAnalysisView& view, std::string& error)
{
    Fields f(object, "analysisView", error);
    // Gauss is the start value because the writer leaves the section out for it.
    std::string unit = "G";
    f.text("fieldUnit", unit);
    if (f.failed())
        return;
    if (unit != "G" && unit != "mT")
        return f.fail("analysisView.fieldUnit is not G or mT");
    view.millitesla = unit == "mT";
}

// The bounds are the request's; modulation with harmonic 0 is refused in the request's words.
void readDetection(const std::optional<JsonValue>& object, Detection& d, std::string& error)
{
    Fields f(object, "detection", error);
    f.integer("harmonic", d.harmonic, 0, kMaxHarmonic);
    f.real("modAmp", d.modAmp, 0, kMaxWidth);
    f.real("phase", d.phase, -kMaxPhase, kMaxPhase);
    if (f.failed())
        return;
    // The ranges above test each member alone. What depends on their combination is left to
    // detectionRefusal, so that rule stands in one place; a new detection member that matters to
    // it has to be copied here as well.
    CalcRequest check;
    check.harmonic = d.harmonic;
    check.modAmp = d.modAmp;
    check.phase = d.phase;
    if (auto refusal = detectionRefusal(check))
        f.fail("detection: " + *refusal);
}

// The root object of the bytes, or a message saying why there is none.
std::optional<JsonValue> parseRoot(std::string_view bytes, std::string& error)
{
    // Tested before parsing, so that an oversized file costs no parsing work. The shift by 20
    // turns bytes into MiB: 8388608 >> 20 is 8.
    if (bytes.size() > kMaxTableBytes) {
        error = "The file is larger than " + decimal(static_cast<long long>(kMaxTableBytes >> 20)) +
                " MiB, far more than a project takes.";
        return std::nullopt;
    }
    const JsonParse parse = parseJson(bytes);
    if (!parse.root) {
        error = "The file is not JSON (" + parse.error + " at byte " +
                decimal(static_cast<long long>(parse.errorOffset)) + ")";
        return std::nullopt;
    }
    // A list or a single value is valid JSON too, but only an object has members for Fields to
    // read.
    if (!parse.root->isObject()) {
        error = "The file is not a JSON object";
        return std::nullopt;
    }
    return parse.root;
}

void writeRows(JsonWriter& w, const std::vector<TableRow>& rows)
{
    w.beginArray();
    for (const TableRow& row : rows) {
        w.beginArray();
        for (const std::string& cell : row)
            w.string(cell);
        w.endArray();
    }
    w.endArray();
}

void writeWidthVariation(JsonWriter& w, const WidthVariation& v)
{
    w.beginObject();
    // Capitals come before small letters in the key order, so "B" and "C" precede "row".
    w.key("B");
    w.number(v.B);
    w.key("C");
    w.number(v.C);
    w.key("row");
    w.integer(v.row);
    w.endObject();
}

void writeControls(JsonWriter& w, const ProjectControls& c)
{
    w.beginObject();
    // The keys stand in the order jsonKeyLess demands, not in that of the reader. "sigma" comes
    // before "sigma2" because a prefix sorts first. A new key has to go to its sorted place, or
    // JsonWriter::key throws.
    w.key("broadComponent");
    w.boolean(c.broadComponent);
    w.key("gaussMax");
    w.string(c.gaussMax);
    w.key("gaussMin");
    w.string(c.gaussMin);
    w.key("points");
    w.integer(c.points);
    w.key("sigma");
    w.string(c.sigma);
    w.key("sigma2");
    w.string(c.sigma2);
    w.key("xScale");
    w.integer(c.xScale);
    w.key("yFactor");
    w.string(c.yFactor);
    w.key("yMargin");
    w.integer(c.yMargin);
    w.endObject();
}

void writeFieldRange(JsonWriter& w, const FieldRangeSetting& range)
{
    w.beginObject();
    w.key("from");
    w.string(range.from);
    w.key("mode");
    // Two names are enough, because projectText leaves the whole section out when the mode is
    // automatic.
    w.string(range.mode == FieldRangeMode::Observed ? "observed" : "custom");
    w.key("to");
    w.string(range.to);
    w.endObject();
}

void writeDetection(JsonWriter& w, const Detection& d)
{
    w.beginObject();
    w.key("harmonic");
    w.integer(d.harmonic);
    w.key("modAmp");
    w.number(d.modAmp);
    w.key("phase");
    w.number(d.phase);
    w.endObject();
}

void writeModel(JsonWriter& w, const ProjectModel& m)
{
    w.beginObject();
    w.key("gamma");
    w.number(m.lineShape.gamma);
    // A shape without an entry in kShapeNames would write no "lineShape" member, and reading the
    // file back would give the default shape.
    for (const auto& [shape, name] : kShapeNames)
        if (shape == m.lineShape.shape) {
            w.key("lineShape");
            w.string(name);
        }
    w.key("widthVariation");
    writeWidthVariation(w, m.lineShape.widthVariation);
    w.endObject();
}

void writeObserved(JsonWriter& w, const ProjectObserved& ob, bool pointsInline)
{
    w.beginObject();
    w.key("center");
    w.integer(ob.overlay.obsCenter);
    w.key("display");
    w.integer(ob.display);
    w.key("fieldFine");
    w.integer(ob.overlay.fieldFine);
    w.key("fileDum");
    w.string(ob.fileDum);
    w.key("points");
    w.beginArray();
    for (const ObservedPoint& p : ob.points) {
        // Both forms hold the same two numbers, field first, and differ only in blanks and line
        // breaks, so readPoints takes either.
        if (pointsInline) {
            w.numbersInline({p.field, p.intensity});
            continue;
        }
        w.beginArray();
        w.number(p.field);
        w.number(p.intensity);
        w.endArray();
    }
    w.endArray();
    w.key("source");
    w.string(ob.source);
    w.key("yOffset");
    w.integer(ob.overlay.yOffset);
    w.key("yScale");
    w.integer(ob.overlay.yScale);
    w.endObject();
}

// The species settings: the first species' settings without rows, the others with theirs and
// with their own width variation when they have one.
void writeSpecies(JsonWriter& w, const ProjectSpeciesSettings& settings)
{
    w.beginObject();
    w.key("current");
    w.integer(settings.current);
    w.key("frequency");
    w.string(settings.frequency);
    w.key("list");
    w.beginArray();
    for (std::size_t i = 0; i < settings.list.size(); ++i) {
        const ProjectSpecies& p = settings.list[i];
        w.beginObject();
        w.key("g");
        w.string(p.g);
        w.key("name");
        w.string(p.name);
        // The first species' rows are written in the "table" section instead. The test sits
        // between "name" and "shift" because "rows" sorts there.
        if (i > 0) {
            w.key("rows");
            writeRows(w, p.rows);
        }
        w.key("shift");
        w.string(p.shift);
        w.key("sigma");
        w.string(p.sigma);
        w.key("weight");
        w.string(p.weight);
        // A default width variation is left out, and the reader then keeps the same default.
        if (i > 0 && !(p.widthVariation == WidthVariation{})) {
            w.key("widthVariation");
            writeWidthVariation(w, p.widthVariation);
        }
        w.endObject();
    }
    w.endArray();
    w.key("positions");
    // These are the two texts readSpeciesSettings compares with; a change here has to be made
    // there too.
    w.string(settings.positions == LinePositions::Exact ? "exact" : "first order");
    w.endObject();
}

// The project in Qt's layout, or with each point on one line.
std::string projectText(const Project& project, bool pointsInline)
{
    // The keys run from "analysisView" to "version" in sorted order, with the optional ones at
    // their places between them. The reader looks members up by key, so the order matters only for
    // writing.
    JsonWriter w;
    w.beginObject();
    // Absent for gauss, so that a project of the classic settings is written as before.
    if (!(project.analysisView == ProjectAnalysisView{})) {
        w.key("analysisView");
        w.beginObject();
        w.key("fieldUnit");
        w.string(project.analysisView.millitesla ? "mT" : "G");
        w.endObject();
    }
    w.key("controls");
    writeControls(w, project.controls);
    // Absent for the plain first derivative, so that a classic project is written as before.
    if (!project.detection.plain()) {
        w.key("detection");
        writeDetection(w, project.detection);
    }
    // Absent when automatic, so that a project of the classic settings is written as before.
    if (project.fieldRange.mode != FieldRangeMode::Automatic) {
        w.key("fieldRange");
        writeFieldRange(w, project.fieldRange);
    }
    w.key("format");
    w.string(kProjectFormat);
    // A section that equals its defaults is left out and read back as those defaults. Changing a
    // default in ProjectModel or ProjectSpeciesSettings therefore also changes what files already
    // written mean.
    if (!(project.model == ProjectModel{})) {
        w.key("model");
        writeModel(w, project.model);
    }
    w.key("observed");
    writeObserved(w, project.observed, pointsInline);
    if (!(project.species == ProjectSpeciesSettings{})) {
        w.key("species");
        writeSpecies(w, project.species);
    }
    w.key("table");
    w.beginObject();
    w.key("colSelected");
    w.integer(project.colSelected);
    w.key("rowSelected");
    w.integer(project.rowSelected);
    w.key("rows");
    writeRows(w, project.rows);
    w.endObject();
    w.key("version");
    w.integer(kProjectVersion);
    w.endObject();
    return w.take();
}

}  // namespace

std::string writeProject(const Project& project)
{
    // The usual layout is tried first and measured, since the size is known only once the text is
    // built. The second attempt writes the whole project anew.
    std::string text = projectText(project, false);
    // Qt's layout spends some 100 bytes on a point: a project of a large spectrum would exceed
    // what the reader takes. Such a file gets one line per point, half the size.
    if (text.size() > kMaxTableBytes && !project.observed.points.empty())
        text = projectText(project, true);
    return text;
}

ProjectRead readProject(std::string_view bytes)
{
    // Declared ahead of `f`, which keeps a reference to it, as do the Fields inside the section
    // readers.
    std::string error;
    const std::optional<JsonValue> root = parseRoot(bytes, error);
    if (!root)
        return {std::nullopt, error};

    Project project;
    Fields f(root, "", error);
    std::string format;
    // Checked before anything else, so that some other JSON file is refused for its format and not
    // for a missing table.
    f.text("format", format, true);
    if (!f.failed() && format != kProjectFormat)
        f.fail("format is " + quotedText(format) + ", not \"velmora-project\"");
    int version = 0;
    // The upper limit is that of int and not kProjectVersion, so that a newer file gets the
    // message below instead of a plain range error.
    f.integer("version", version, 1, std::numeric_limits<int>::max(), true);
    if (!f.failed() && version > kProjectVersion)
        f.fail("version " + decimal(version) + " is newer than this program reads (" + decimal(kProjectVersion) + ")");
    // As the table is required, an absent one sets the error; without a failure the optional
    // therefore holds an object and may be dereferenced.
    const std::optional<JsonValue> table = f.object("table", true);
    if (!f.failed())
        readTable(*table, project, error);
    // From here on the sections are optional. An absent one still goes to its reader, which finds
    // no members and keeps the defaults; a section of the wrong type sets the error, and its
    // reader is skipped.
    const std::optional<JsonValue> controls = f.object("controls");
    if (!f.failed())
        readControls(controls, project.controls, error);
    const std::optional<JsonValue> observed = f.object("observed");
    if (!f.failed())
        readObserved(observed, project.observed, error);
    const std::optional<JsonValue> species = f.object("species");
    if (!f.failed())
        readSpeciesSettings(species, project.species, error);
    const std::optional<JsonValue> model = f.object("model");
    if (!f.failed())
        readModel(model, project.model, error);
    const std::optional<JsonValue> fieldRange = f.object("fieldRange");
    if (!f.failed())
        readFieldRange(fieldRange, project.fieldRange, error);
    const std::optional<JsonValue> analysisView = f.object("analysisView");
    if (!f.failed())
        readAnalysisView(analysisView, project.analysisView, error);
    const std::optional<JsonValue> detection = f.object("detection");
    if (!f.failed())
        readDetection(detection, project.detection, error);

    // The sections read before a failure are dropped with `project`, so the caller gets either a
    // complete project or a message.
    if (!error.empty())
        return {std::nullopt, error};
    return {std::move(project), {}};
}

bool looksLikeProject(std::string_view bytes)
{
    // No spectrum or saved-table file starts with a brace; a damaged project still does, and is
    // then refused with the reason instead of being imported as data.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // A UTF-8 byte order mark counts only at the very start and is cut off before looking again.
    // Each call is three bytes shorter, so the recursion ends.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return looksLikeProject(bytes.substr(3));
    // Empty or blank input has no first character and is not taken for a project.
    return first != std::string_view::npos && bytes[first] == '{';
}

}  // namespace velmora
