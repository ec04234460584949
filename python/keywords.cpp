/*
 * Builds a checked calculation request from the arguments of a Python call. requestOf sets the
 * order: keywords are read into GivenSettings, which also records which ones were given, widths
 * and couplings are converted to the engine's units, the tables become sources, and only then are
 * the given settings, the detection, the field axis and the observed spectrum applied. Range
 * checks are largely left to the engine and command-line functions called here. A refused value
 * leaves through refuse as a Python ValueError, so the caller gets a complete request or none.
 */
#include "python/keywords.h"

#include "cli/calcinput.h"
#include "engine/fieldaxis.h"
#include "engine/numtext.h"
#include "observed/observedimport.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace py = pybind11;

namespace velmora::python {

namespace {

// Settings whose keyword is not in the array are answered by the switch; the others are looked up
// by the enumerator's numeric value. The array must therefore follow the order of Setting: an
// enumerator inserted in the middle shifts every later name, and one added at the end needs an
// entry here, as the index is not checked.
std::string keywordName(Setting setting)
{
    switch (setting) {
    case Setting::WidthVariation:
        return "width_variation";
    case Setting::Range:
        return "field_range";
    case Setting::FieldFine:
        return "field_fine";
    case Setting::YScale:
        return "y_scale";
    case Setting::YOffset:
        return "y_offset";
    case Setting::Weights:
        return "weight";
    case Setting::Shifts:
        return "shift";
    case Setting::Frequency:
        return "mw_freq";
    default:
        break;
    }
    static const char* const plain[] = {"sigma", "points", "scale",  "broad",    "shape",   "gamma", "",
                                        "",      "center", "",       "",         "",        "",      "",
                                        "g",     "",       "order",  "observed", "fit",     "free",  "fix",
                                        "seed",  "sticks", "output", "help",     "isotopes"};
    return plain[static_cast<std::size_t>(setting)];
}

// Passed to the shared checks such as applyGiven and settingsRefusal, so that their messages can
// name a setting by its Python keyword.
constexpr SettingNames kKeywordNames{keywordName, keywordName, "species"};

// What a keyword's value must be, where the command line's wording (commas) does not fit.
std::string refusedKeyword(Setting setting)
{
    const std::string name = keywordName(setting);
    switch (setting) {
    case Setting::Broad:
        return name + " needs (sigma2, factor): two positive integers such as (100, 100), or True";
    case Setting::WidthVariation:
        return name + " needs (row, B, C): a table row from 1 and two numbers in gauss, such as (1, 0.1, 0.05)";
    case Setting::Range:
        return name + " needs (from, to) in gauss with from below to, such as (-25, 25), or \"observed\"";
    case Setting::G:
        return name + " needs a g-value above 0, or a list of one per species";
    default:
        return refusedValue(kKeywordNames, setting);
    }
}

std::string reprOf(py::handle value)
{
    return py::repr(value).cast<std::string>();
}

// A Python text is itself a sequence, so code that expects a list has to rule it out first;
// otherwise the text "12" would pass as a pair of items.
bool isText(py::handle value)
{
    return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value);
}

// Reads a number from a text, or from an object Python can turn into a float. Booleans are turned
// away first because Python would convert True to 1.0. No range is checked here; that is up to the
// caller.
double realOf(py::handle value, const std::string& refusal)
{
    if (py::isinstance<py::bool_>(value) || value.is_none())
        refuse(refusal);
    if (py::isinstance<py::str>(value)) {
        const auto x = parseReal(value.cast<std::string>());
        if (!x)
            refuse(refusal);
        return *x;
    }
    const double x = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a possible value and the error signal, so only a pending Python error tells
    // them apart. It is cleared because the refusal takes its place.
    if (x == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        refuse(refusal);
    }
    return x;
}

// A number as a user would type it: an integer as its digits, any other number as the shortest
// text that reads back as it; a text as it is.
std::string numberText(py::handle value)
{
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    // Integers, NumPy's included, are tried before floats so that 2 becomes "2" and not "2.0".
    if (PyIndex_Check(value.ptr()))
        return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()))).cast<std::string>();
    // readReal has already converted this value once, so a refusal is not expected here.
    return reprOf(py::float_(realOf(value, "")));
}

// The items of a tuple or list of `size` values; refused otherwise.
std::vector<py::handle> itemsOf(py::handle value, std::size_t size, const std::string& refusal)
{
    if (isText(value) || !py::isinstance<py::sequence>(value))
        refuse(refusal);
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(value);
    if (sequence.size() != size)
        refuse(refusal);
    std::vector<py::handle> items;
    for (std::size_t i = 0; i < size; ++i)
        items.push_back(sequence[i]);
    return items;
}

// Each keyword, read into the given settings.
struct Keyword {
    // Has to equal keywordName(setting), which the refusals use; if they differ, a message names a
    // keyword the user did not write.
    const char* name;
    Setting setting;
    // Leaves by an exception when the value is refused; a normal return means it was stored.
    void (*read)(py::handle value, GivenSettings& given);
};

// Serves Sigma, Scale, Gamma and Frequency. The last branch takes whatever is left, so a further
// setting needs its own branch or it would be stored as the frequency. Sigma alone also stores its
// text: sigma="1.0" keeps "1.0", while sigma=0.50 gives "0.5".
template <Setting S>
void readReal(py::handle value, GivenSettings& given)
{
    const double x = realOf(value, refusedKeyword(S));
    CalcRequest& r = given.values;
    const bool taken = S == Setting::Sigma   ? putSigma(x, numberText(value), r)
                       : S == Setting::Scale ? putScale(x, r)
                       : S == Setting::Gamma ? putGamma(x, r)
                                             : putFrequency(x, r);
    if (!taken)
        refuse(refusedKeyword(S));
}

// Points has its own setter; any other setting used with this template goes to putOverlayValue. A
// float such as 100.0 is refused, even though its value is whole, because integerOf takes only
// integer types.
template <Setting S>
void readInteger(py::handle value, GivenSettings& given)
{
    const std::int64_t n = integerOf(value, refusedKeyword(S));
    if (!(S == Setting::Points ? putPoints(n, given.values) : putOverlayValue(S, n, given.values)))
        refuse(refusedKeyword(S));
}

void readBroad(py::handle value, GivenSettings& given)
{
    const std::string refusal = refusedKeyword(Setting::Broad);
    // The boolean is tested before the pair, since it is no sequence. True stands for the default
    // sigma and factor; False stores nothing, and readKeywords skips it before it gets here.
    if (py::isinstance<py::bool_>(value)) {
        if (value.cast<bool>())
            putBroad(static_cast<std::int64_t>(kDefaultBroadSigma), static_cast<std::int64_t>(kDefaultBroadFactor),
                     given.values);
        return;
    }
    const auto items = itemsOf(value, 2, refusal);
    if (!putBroad(integerOf(items[0], refusal), integerOf(items[1], refusal), given.values))
        refuse(refusal);
}

void readShape(py::handle value, GivenSettings& given)
{
    // Lowercased before the lookup, so "Gaussian" and "gaussian" are the same shape.
    const std::string name = py::str(value).attr("lower")().cast<std::string>();
    if (!putShape(name, given.values))
        refuse(refusedKeyword(Setting::Shape));
}

// The value is turned into text first, so the number 2 and the text "2" are read alike.
void readOrder(py::handle value, GivenSettings& given)
{
    if (!putOrder(py::str(value).cast<std::string>(), given.values))
        refuse(refusedKeyword(Setting::Order));
}

void readWidthVariation(py::handle value, GivenSettings& given)
{
    const std::string refusal = refusedKeyword(Setting::WidthVariation);
    const auto items = itemsOf(value, 3, refusal);
    const auto variation =
        widthVariationOf(integerOf(items[0], refusal), realOf(items[1], refusal), realOf(items[2], refusal));
    if (!variation)
        refuse(refusal);
    // Kept in the lists and not in the request values; convertWidths looks for it there when the
    // widths come in another convention.
    given.lists.widthVariation = *variation;
}

void readRange(py::handle value, GivenSettings& given)
{
    const std::string refusal = refusedKeyword(Setting::Range);
    // Only this exact text selects the observed range; any other text is refused by itemsOf.
    // Whether an observed spectrum was given is not known yet, so checkCombination tests that
    // later.
    if (py::isinstance<py::str>(value) && value.cast<std::string>() == "observed") {
        putObservedRange(given.values);
        return;
    }
    const auto items = itemsOf(value, 2, refusal);
    if (!putRange(realOf(items[0], refusal), realOf(items[1], refusal), given.values))
        refuse(refusal);
}

void readG(py::handle value, GivenSettings& given)
{
    const std::string refusal = refusedKeyword(Setting::G);
    std::vector<double> values;
    // Only a list or tuple counts as one value per species; a text is parsed as a single number.
    // The length is checked against 1 and kMaxSpecies, not against the number of species in this
    // call.
    if (!isText(value) && (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value))) {
        for (py::handle item : py::reinterpret_borrow<py::sequence>(value))
            values.push_back(realOf(item, refusal));
    } else {
        values.push_back(realOf(value, refusal));
    }
    for (double g : values)
        if (!listValueValid(Setting::G, g))
            refuse(refusal);
    if (values.empty() || values.size() > kMaxSpecies)
        refuse(refusal);
    given.lists.g = std::move(values);
}

constexpr Keyword kKeywords[] = {
    {"sigma", Setting::Sigma, readReal<Setting::Sigma>},
    {"points", Setting::Points, readInteger<Setting::Points>},
    {"scale", Setting::Scale, readReal<Setting::Scale>},
    {"broad", Setting::Broad, readBroad},
    {"shape", Setting::Shape, readShape},
    {"gamma", Setting::Gamma, readReal<Setting::Gamma>},
    {"width_variation", Setting::WidthVariation, readWidthVariation},
    {"mw_freq", Setting::Frequency, readReal<Setting::Frequency>},
    {"order", Setting::Order, readOrder},
    {"field_range", Setting::Range, readRange},
    {"g", Setting::G, readG},
    {"center", Setting::Center, readInteger<Setting::Center>},
    {"field_fine", Setting::FieldFine, readInteger<Setting::FieldFine>},
    {"y_scale", Setting::YScale, readInteger<Setting::YScale>},
    {"y_offset", Setting::YOffset, readInteger<Setting::YOffset>},
};

void readKeywords(const py::dict& keywords, GivenSettings& given)
{
    // Goes through the table rather than the call's keywords, so with several bad values the one
    // refused first does not depend on the order they were written in. Names outside the table,
    // such as harmonic or field_unit, are read by readExperiment.
    for (const Keyword& k : kKeywords) {
        if (!keywords.contains(k.name))
            continue;
        const py::object value = keywords[k.name];
        // None means the same as leaving the keyword out, and so does broad=False: neither is
        // marked as given.
        if (value.is_none() || (k.setting == Setting::Broad && py::isinstance<py::bool_>(value) && !value.cast<bool>()))
            continue;
        // The mark follows the read. Later steps ask the marks, not the values, to learn whether
        // the user gave a setting, as a value alone cannot be told from its default.
        k.read(value, given);
        given.given.add(k.setting);
    }
}

// A cell of a row given in Python: a text, or a number written as a user would type it.
std::string cellText(py::handle value, const std::string& where)
{
    // True counts as an integer in Python's number classes and would otherwise be written as "1".
    if (py::isinstance<py::bool_>(value) || value.is_none())
        refuse(where + " must be a text or a number, not " + reprOf(value));
    std::string text;
    // The abstract number classes also cover NumPy's scalars and fractions. Integral is asked
    // before Real because every Integral is a Real as well: 2 has to give "2", while Fraction(1,
    // 2) gives "0.5". A Decimal belongs to neither and is refused.
    const py::module_ numbers = py::module_::import("numbers");
    if (py::isinstance<py::str>(value))
        text = value.cast<std::string>();
    else if (py::isinstance(value, numbers.attr("Integral")))
        text = py::str(py::int_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
    else if (py::isinstance(value, numbers.attr("Real")))
        text = reprOf(py::float_(py::reinterpret_borrow<py::object>(value)));
    else
        refuse(where + " must be a text or a number, not " +
               py::type::handle_of(value).attr("__name__").cast<std::string>());
    if (text.find_first_of("\t\r\n") != std::string::npos)
        refuse(where + " must not hold a tab or a line break");
    return text;
}

// Rows of 6 texts (as a saved table holds them, the heading row allowed first) or of 5 values
// (label, spin2, count, coupling, abundance), numbered here.
CouplingTable tableOfRows(py::handle rowsObject)
{
    // Rows are collected first, each with its own reference, so a generator works as well as a
    // list and its rows outlive the iteration.
    std::vector<py::object> rows;
    for (py::handle row : py::iter(rowsObject))
        rows.push_back(py::reinterpret_borrow<py::object>(row));
    // A table of just the heading row serves twice: as the pattern that recognises a heading among
    // the given rows, and as the start of the result.
    CouplingTable headings;
    headings.setRowCount(1);
    headings.writeHeadings();
    // The first row is dropped only when all of its cells equal the headings; a first row that
    // differs in one cell is kept as data.
    if (!rows.empty() && py::hasattr(rows[0], "__len__") && py::len(rows[0]) == kColumns) {
        bool heading = true;
        for (int c = 0; c < kColumns; ++c)
            heading = heading && py::str(rows[0][py::int_(c)]).cast<std::string>() == headings.cell(c, 0);
        if (heading)
            rows.erase(rows.begin());
    }
    // Tested after the heading is gone, so a table of headings alone is refused too.
    if (rows.empty())
        refuse("the table has no row");
    CouplingTable table = headings;
    table.setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 is the heading, so the first data row is row 1, both in the table and in the
        // messages, whether or not the user gave a heading.
        const int r = static_cast<int>(i) + 1;
        const std::string row = "row " + std::to_string(r);
        if (isText(rows[i]) || !py::hasattr(rows[i], "__len__"))
            refuse(row + " must be a sequence of 5 or 6 cells");
        const std::size_t cells = py::len(rows[i]);
        if (cells != 5 && cells != 6)
            refuse(row + " has " + std::to_string(cells) +
                   " cells: give 6 texts (as a saved table) or (label, spin2, count, coupling, abundance)");
        // With 5 values the columns shift by one: the label, item 0 of the Python row, goes to
        // column 1 and the row number is written in front. With 6 cells each item goes to the
        // column of its own index.
        const int first = cells == 5 ? 1 : 0;
        if (first == 1)
            table.setCell(ColRow, r, std::to_string(r));
        for (int c = first; c < kColumns; ++c)
            table.setCell(c, r, cellText(rows[i][py::int_(c - first)], row + ", cell " + std::to_string(c + 1)));
    }
    return table;
}

// One table argument: rows (converted now) or a path (read later, with the settings checked).
struct TableArgument {
    // Names the table in refusals: the path itself for a file, otherwise a word such as "table" or
    // "species 2".
    std::string name;
    // Exactly one of rows and path is set; addSources takes the path whenever rows is empty.
    std::optional<CouplingTable> rows;
    std::optional<std::string> path;
};

TableArgument tableArgument(py::handle table, std::string name)
{
    // A text is taken as a path and never as the table's contents. The file is not opened yet, so
    // a mistake in the keywords is reported before a missing file.
    if (py::isinstance<py::str>(table))
        return {table.cast<std::string>(), std::nullopt, table.cast<std::string>()};
    return {std::move(name), tableOfRows(table), std::nullopt};
}

// The values of one key of the species dicts, when any dict gives it.
std::optional<std::vector<double>> speciesValues(const std::vector<py::dict>& species, const char* key, Setting list,
                                                 double otherwise)
{
    // If no dict has the key, the result is none and the setting does not count as given. Once one
    // dict has it, the others are filled with the default: weights of 30 and nothing give 30 and
    // kDefaultWeight.
    bool any = false;
    for (const py::dict& d : species)
        any = any || d.contains(key);
    if (!any)
        return std::nullopt;
    std::vector<double> values;
    for (std::size_t k = 0; k < species.size(); ++k) {
        const std::string refusal = "species " + std::to_string(k + 1) + ": " + key + " needs a number" +
                                    (list == Setting::Weights ? ", 0 or above"
                                     : list == Setting::G     ? " above 0"
                                                              : " of gauss");
        const double v = species[k].contains(key) ? realOf(species[k][key], refusal) : otherwise;
        if (!listValueValid(list, v))
            refuse(refusal);
        values.push_back(v);
    }
    return values;
}

std::vector<TableArgument> speciesArguments(py::handle speciesObject, GivenSettings& given)
{
    std::vector<py::dict> species;
    for (py::handle entry : py::iter(speciesObject)) {
        const std::string which = "species " + std::to_string(species.size() + 1);
        if (!py::isinstance<py::dict>(entry) || !entry.cast<py::dict>().contains("table"))
            refuse(which + " must be a dict with a \"table\"");
        // A sorted set, so that with several unknown keys the one reported does not depend on the
        // dict's order.
        std::set<std::string> unknown;
        for (auto item : entry.cast<py::dict>()) {
            const std::string key = py::str(item.first).cast<std::string>();
            if (key != "table" && key != "weight" && key != "shift" && key != "g")
                unknown.insert(reprOf(item.first));
        }
        if (!unknown.empty())
            refuse(which + ": unknown key " + *unknown.begin() + " (table, weight, shift, g)");
        species.push_back(entry.cast<py::dict>());
    }
    if (species.empty())
        refuse("species holds no species");
    std::vector<TableArgument> tables;
    for (std::size_t k = 0; k < species.size(); ++k)
        tables.push_back(tableArgument(species[k]["table"], "species " + std::to_string(k + 1)));
    SpeciesLists& lists = given.lists;
    lists.weights = speciesValues(species, "weight", Setting::Weights, kDefaultWeight);
    lists.shifts = speciesValues(species, "shift", Setting::Shifts, 0);
    const auto g = speciesValues(species, "g", Setting::G, static_cast<double>(kFreeElectronG));
    // lists.g can only come from the keyword at this point, which is why readKeywords has to run
    // before this function.
    if (g && lists.g)
        refuse("give g either for every species in species or as the keyword g, not both");
    if (g)
        lists.g = g;
    // Values from the dicts get the same marks as keywords, so checkCombination treats a shift or
    // g inside species like one given outside.
    for (auto [list, setting] : {std::pair{&lists.weights, Setting::Weights}, std::pair{&lists.shifts, Setting::Shifts},
                                 std::pair{&lists.g, Setting::G}})
        if (*list)
            given.given.add(setting);
    return tables;
}

// The checks of keywords against one another.
void checkCombination(const GivenSettings& given, bool observed)
{
    // Looks at the marks, so it must run after both the keywords and the species dicts have been
    // read.
    const SettingSet& set = given.given;
    if (set.has(Setting::G) && !set.has(Setting::Frequency))
        refuse(needsOther(kKeywordNames, Setting::G, Setting::Frequency));
    if (set.has(Setting::Shifts) && set.has(Setting::Frequency))
        refuse("shift cannot be used with mw_freq: the g-values place the species");
    if (set.has(Setting::Range) && given.values.range.mode == FieldRangeMode::Observed && !observed)
        refuse("field_range observed needs observed");
}

// Sources are added in the order of the tables, which keeps species k in line with item k of the
// weight, shift and g lists.
void addSources(const std::vector<TableArgument>& tables, SourcedRequest& sourced)
{
    for (const TableArgument& t : tables) {
        SourceRequest source;
        if (t.rows) {
            source = sourceOfTable(*t.rows);
        } else {
            TableSource text;
            {
                // Other Python threads can run while the file is read. The inner block takes the
                // lock back before the result is looked at.
                py::gil_scoped_release unlocked;
                text = readTableFile(*t.path);
            }
            if (text.error)
                refuse("cannot read " + quotedName(*t.path) + ": " + *text.error);
            // Reading can fail in two ways with different messages: the file could not be read, or
            // its text holds no usable source.
            SourceRead read = readSource(*text.text);
            if (!read.source)
                refuse(shownName(*t.path) + ": " + read.error);
            source = std::move(*read.source);
        }
        if (auto refusal = addSource(std::move(source), t.name, sourced))
            refuse(*refusal);
    }
}

// Expects a value that is not finite; a finite one would come out as an infinity.
std::string nonFinite(double v)
{
    return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
}

// (field, intensity) arrays as the import would place them, or a path it reads.
ObservedSpectrum observedOf(py::handle observed, std::string& name)
{
    // Both forms end in the same import result, so the error handling below serves files and
    // arrays alike. The name is handed back because placeObserved needs it for its messages.
    ObservedImport imported;
    if (py::isinstance<py::str>(observed)) {
        name = observed.cast<std::string>();
        py::gil_scoped_release unlocked;
        imported = importObservedSpectrum(name);
    } else {
        name = "the observed arrays";
        const auto items = itemsOf(observed, 2, "observed needs a path or (field, intensity) arrays");
        using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
        // Lists and integer arrays are converted to contiguous doubles. When that fails, ensure
        // clears the Python error and gives an empty array, so the test below is enough and no
        // exception has to be caught.
        const Array field = Array::ensure(items[0]), intensity = Array::ensure(items[1]);
        if (!field || !intensity)
            refuse("observed needs a path or (field, intensity) arrays");
        if (field.size() != intensity.size())
            refuse("observed field and intensity differ in length");
        std::vector<ObservedPoint> points(static_cast<std::size_t>(field.size()));
        for (py::ssize_t k = 0; k < field.size(); ++k) {
            // The field is looked at first: if both numbers of a point are bad, the message names
            // the field. The index counts from 0, as in Python.
            const double x = field.data()[k], y = intensity.data()[k];
            if (!std::isfinite(x) || !std::isfinite(y))
                refuse("observed " + std::string(std::isfinite(x) ? "intensity" : "field") + "[" + std::to_string(k) +
                       "] is " + nonFinite(std::isfinite(x) ? y : x) + ", not a finite number");
            points[static_cast<std::size_t>(k)] = {x, y};
        }
        // The points are already copied out of the arrays, so the import can run without the lock.
        // Being declared last in the block, this guard ends first, and the lock is held again when
        // the arrays drop their references.
        py::gil_scoped_release unlocked;
        imported = normaliseObserved(std::move(points));
    }
    if (imported.error)
        refuse(shownName(name) + (imported.errorLine > 0 ? ", line " + std::to_string(imported.errorLine) : "") + ": " +
               *imported.error);
    return std::move(*imported.spectrum);
}

constexpr const char* kHarmonicRefusal = "harmonic needs 0 (absorption), 1 or 2 (first or second derivative)";

// The keywords read here rather than through the settings velmora-calc shares: the detection
// and the units.
struct Experiment {
    // Kept at 64 bits as read; applyExperiment checks that it fits an int before narrowing it.
    std::optional<std::int64_t> harmonic;
    std::optional<double> modAmp, phase;
    std::optional<FieldOrigin> origin;  // none: absolute with a frequency
    FieldUnit unit = FieldUnit::Gauss;
    bool megahertz = false;
    WidthConvention widths = WidthConvention::Own;
};

// A keyword's value, or none when it is not given (or None).
std::optional<py::object> keywordValue(const py::dict& keywords, const char* name)
{
    if (!keywords.contains(name))
        return std::nullopt;
    py::object value = keywords[name];
    if (value.is_none())
        return std::nullopt;
    return value;
}

// A text keyword's value chosen by `named`, refused with `refusal` when it names nothing.
template <typename T, typename Named>
std::optional<T> namedKeyword(const py::dict& keywords, const char* name, Named named, const std::string& refusal)
{
    // An absent keyword, or None, gives no value so that the caller can choose its own default; a
    // value that is given but not recognised is refused.
    const std::optional<py::object> value = keywordValue(keywords, name);
    if (!value)
        return std::nullopt;
    if (!py::isinstance<py::str>(*value))
        refuse(refusal);
    const std::optional<T> chosen = named(value->cast<std::string>());
    if (!chosen)
        refuse(refusal);
    return chosen;
}

Experiment readExperiment(const py::dict& keywords)
{
    Experiment ex;
    // Only the type is checked here. The limits of harmonic, mod_amp and phase are left to
    // detectionRefusal, once the complete request is there.
    if (const auto v = keywordValue(keywords, "harmonic"))
        ex.harmonic = integerOf(*v, kHarmonicRefusal);
    if (const auto v = keywordValue(keywords, "mod_amp"))
        ex.modAmp = realOf(*v, "mod_amp needs the peak-to-peak modulation amplitude in gauss, 0 or above");
    if (const auto v = keywordValue(keywords, "phase"))
        ex.phase = realOf(*v, "phase needs the detection phase in degrees, -360 to 360");
    // Stays unset when not given, because its default depends on the frequency, which is settled
    // only after the sources are read.
    ex.origin =
        namedKeyword<FieldOrigin>(keywords, "field", fieldOriginNamed, "field needs \"relative\" or \"absolute\"");
    ex.unit = namedKeyword<FieldUnit>(keywords, "field_unit", fieldUnitNamed, "field_unit needs \"G\" or \"mT\"")
                  .value_or(FieldUnit::Gauss);
    // The spelling is exact: "MHz" is accepted, "mhz" is refused.
    const auto megahertz = namedKeyword<bool>(
        keywords, "coupling_unit",
        [](const std::string& unit) -> std::optional<bool> {
            if (unit != "G" && unit != "MHz")
                return std::nullopt;
            return unit == "MHz";
        },
        "coupling_unit needs \"G\" or \"MHz\"");
    ex.megahertz = megahertz.value_or(false);
    ex.widths = namedKeyword<WidthConvention>(keywords, "width_unit", widthConventionNamed,
                                              "width_unit needs \"own\" (sigma and the half width gamma), \"fwhm\" "
                                              "(full width at half maximum) or \"pp\" (peak to peak)")
                    .value_or(WidthConvention::Own);
    return ex;
}

// The widths the keywords gave, as the program's own.
void convertWidths(WidthConvention convention, GivenSettings& given)
{
    if (convention == WidthConvention::Own)
        return;
    CalcRequest& r = given.values;
    // Only widths given as keywords are converted. Those from a table file are not in these
    // settings at all, so they keep the values the file gives them.
    if (given.given.has(Setting::Sigma)) {
        r.sigma = static_cast<double>(gaussianSigmaOf(r.sigma, convention));
        // The text has to follow the converted number; otherwise it would still show the width in
        // the user's convention.
        r.sigmaText = reprOf(py::float_(r.sigma));
    }
    if (given.given.has(Setting::Gamma))
        r.gamma = static_cast<double>(lorentzianGammaOf(r.gamma, convention));
    if (given.given.has(Setting::Broad))
        r.broad.sigma = static_cast<double>(gaussianSigmaOf(r.broad.sigma, convention));
    // B and C are scaled like gamma, since they add to the same width; the row number stays.
    if (given.lists.widthVariation) {
        WidthVariation& v = *given.lists.widthVariation;
        v.B = static_cast<double>(lorentzianGammaOf(v.B, convention));
        v.C = static_cast<double>(lorentzianGammaOf(v.C, convention));
    }
}

// The couplings of a table given as rows, from MHz to gauss for an electron of g-value g; a cell
// that is no number stays for the calculation to refuse.
void convertCouplings(CouplingTable& table, double g)
{
    // Skips the heading row. For a free electron one gauss is about 2.8 MHz, so a coupling of 28
    // MHz becomes close to 10 gauss.
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::optional<double> megahertz = parseReal(table.cell(ColCoupling, r));
        if (megahertz)
            table.setCell(ColCoupling, r, reprOf(py::float_(static_cast<double>(couplingGaussOfMHz(*megahertz, g)))));
    }
}

// The detection and the field axis laid over the request once the sources are read.
FieldAxis applyExperiment(const Experiment& ex, const GivenSettings& given, CalcRequest& r)
{
    if (ex.harmonic) {
        // Without this test the narrowing could turn a huge number into a valid harmonic:
        // 4294967297 would wrap to 1, the first derivative.
        if (*ex.harmonic < std::numeric_limits<int>::min() || *ex.harmonic > std::numeric_limits<int>::max())
            refuse(kHarmonicRefusal);
        r.harmonic = static_cast<int>(*ex.harmonic);
    }
    if (ex.modAmp)
        r.modAmp = *ex.modAmp;
    if (ex.phase)
        r.phase = *ex.phase;
    // Checked after all three are in place, because a keyword may change one of them while the
    // others come from the source.
    if (auto refusal = detectionRefusal(r))
        refuse(*refusal);
    FieldAxis axis;
    // With no choice from the user, a frequency makes the axis absolute. The request must already
    // hold its final frequency here, so this runs after applyGiven.
    axis.origin = ex.origin.value_or(r.frequency ? FieldOrigin::Absolute : FieldOrigin::Relative);
    axis.unit = ex.unit;
    if (auto refusal = fieldAxisRefusal(axis, r))
        refuse(*refusal);
    // Only a custom range typed as a keyword is in the axis's unit and origin and needs converting
    // to the relative gauss of the request; a range from a table file is left alone.
    if (!axis.classic() && given.given.has(Setting::Range) && given.values.range.mode == FieldRangeMode::Custom) {
        const long double origin = fieldOrigin(r);
        r.range.custom.from = static_cast<double>(relativeField(r.range.custom.from, axis, origin));
        r.range.custom.to = static_cast<double>(relativeField(r.range.custom.to, axis, origin));
    }
    return axis;
}

}  // namespace

const SettingNames& keywordNames()
{
    return kKeywordNames;
}

// Never returns, and the callers rely on that: they use an optional right after the test that
// refuses an empty one.
void refuse(const std::string& message)
{
    throw py::value_error(message);
}

std::int64_t integerOf(py::handle value, const std::string& refusal)
{
    // Booleans are integers in Python, so True would pass as 1 without the first test. Floats have
    // no index form and are refused, even 5.0.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        refuse(refusal);
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // A number beyond 64 bits sets overflow. -1 is also the error signal, so it counts as a
    // failure only with a Python error pending, which is then cleared in favour of the refusal.
    if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        refuse(refusal);
    }
    return n;
}

double shownWidth(double width, bool gaussian, WidthConvention convention)
{
    // The reverse of convertWidths. The conversions are plain factors, so the own width of one
    // unit is all it takes: with full widths at half maximum that is 0.5 for a Lorentzian, and a
    // gamma of 1 shows as 2.
    const long double own = gaussian ? gaussianSigmaOf(1, convention) : lorentzianGammaOf(1, convention);
    return static_cast<double>(width / own);
}

KeywordRequest requestOf(py::handle table, py::handle species, py::handle observed, const py::dict& keywords)
{
    KeywordRequest kr;
    std::vector<TableArgument> tables;
    readKeywords(keywords, kr.given);
    const Experiment ex = readExperiment(keywords);
    kr.widths = ex.widths;
    // Done before applyGiven, so the request only ever receives widths in the engine's convention.
    convertWidths(ex.widths, kr.given);
    if (species.is_none()) {
        if (table.is_none())
            refuse("no table given");
        tables.push_back(tableArgument(table, "table"));
    } else {
        if (!table.is_none())
            refuse("give either table or species, not both");
        tables = speciesArguments(species, kr.given);
    }
    checkCombination(kr.given, !observed.is_none());
    // The rows are converted before addSources turns them into sources.
    if (ex.megahertz)
        for (std::size_t k = 0; k < tables.size(); ++k) {
            // One g serves every table, a longer list is taken by position, and no g means the
            // free-electron value. The index is held at the last entry: three tables with two
            // g-values use the second for the third table. The length itself is not judged here.
            const std::optional<std::vector<double>>& g = kr.given.lists.g;
            if (!tables[k].rows)
                refuse("coupling_unit \"MHz\" needs tables given as rows: a file's table holds gauss");
            convertCouplings(*tables[k].rows, g ? (*g)[g->size() == 1 ? 0 : std::min(k, g->size() - 1)]
                                                : static_cast<double>(kFreeElectronG));
        }
    addSources(tables, kr.sourced);
    // Follows the sources, so that the keywords act on what the tables and files brought in.
    if (auto refusal = applyGiven(kr.given, kKeywordNames, kr.sourced))
        refuse(*refusal);
    kr.axis = applyExperiment(ex, kr.given, kr.sourced.request);
    // Placed only after the settings and the axis are in the request, since placeObserved works on
    // that request together with the given marks.
    if (!observed.is_none()) {
        std::string name;
        kr.observed = observedOf(observed, name);
        if (auto refusal = placeObserved(*kr.observed, name, kr.given, kKeywordNames, kr.sourced))
            refuse(*refusal);
    }
    // The final check of the settings comes after the observed spectrum is placed, when nothing
    // more will be added to the request.
    if (auto refusal = settingsRefusal(kr.given, kKeywordNames, kr.sourced))
        refuse(*refusal);
    purgeTables(kr.sourced.request);
    return kr;
}

}  // namespace velmora::python
