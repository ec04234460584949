// The extension under the `velmora` package: the calculation, the fit and the observed-spectrum
// readers called in the process. Each keyword goes into the request of the calculation in C++
// (python/keywords.cpp); velmora/__init__.py holds the documentation, checks that paths name
// regular files and turns lost lines into warnings. The engine works on a worker thread,
// without the interpreter lock, and Ctrl+C stops it (python/interruptible.h).

#include "cli/requestfit.h"
#include "engine/fieldaxis.h"
#include "engine/latticesticks.h"
#include "engine/pipeline.h"
#include "fit/fitparameters.h"
#include "observed/observedimport.h"
#include "python/interruptible.h"
#include "python/keywords.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;
using namespace velmora;
using velmora::python::refuse;

namespace {

// The values are copied into memory the array owns, so the vector may go out of scope once this
// returns. An empty vector gives an array of length zero.
py::array_t<double> toArray(const std::vector<double>& values)
{
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// Fields relative to the centre in gauss, as the caller's axis shows them.
py::array_t<double> fieldArray(const std::vector<double>& relative, const FieldAxis& axis, const CalcRequest& request)
{
    // On the classic axis the relative fields go out unchanged and no origin is worked out.
    if (axis.classic())
        return toArray(relative);
    // One origin serves the whole array. It is held as long double and each sum is narrowed to
    // double only after shownField, so the relative part loses as little precision as possible.
    const long double origin = fieldOrigin(request);
    std::vector<double> shown;
    shown.reserve(relative.size());
    for (double f : relative)
        shown.push_back(static_cast<double>(shownField(f, axis, origin)));
    return toArray(shown);
}

// The lines lost because their peak position was not found, as the program states them.
std::vector<std::string> lostLines(const std::vector<std::string>& messages, std::int64_t peakNotFound)
{
    // The lines come from the same shownMessages that calculated uses for its error text. Other
    // messages are dropped here: with the peak message twice, one other line and moreLost set, the
    // result has three entries, moreLost last.
    const ShownMessages shown = shownMessages(messages, peakNotFound);
    std::vector<std::string> lost;
    for (const std::string& m : shown.lines)
        if (m == kPeakNotFoundMessage)
            lost.push_back(m);
    if (shown.moreLost)
        lost.push_back(*shown.moreLost);
    return lost;
}

// The calculation of the request; ValueError with its messages when it ends without a spectrum.
CalcResult calculated(const CalcRequest& request)
{
    // The lambda captures the request by value, so the worker thread has its own copy and does not
    // depend on the caller's reference. The flag it receives is handed to calculate, which is how
    // a running calculation learns that it should stop.
    CalcResult result = python::runInterruptibly<CalcResult>(
        [request](const std::atomic<bool>& cancel) { return calculate(request, &cancel); });
    // A finished result may still carry messages. They are not raised here; callers pick out the
    // lost lines with lostLines.
    if (result.finished())
        return result;
    const ShownMessages shown = shownMessages(result.messages, result.peakNotFound);
    std::string message;
    // The separator goes in only once there is text before it, so "a" and "b" become "a", a line
    // break, "b", with none at either end.
    for (const std::string& line : shown.lines)
        message += (message.empty() ? "" : "\n") + line;
    if (shown.moreLost)
        message += (message.empty() ? "" : "\n") + *shown.moreLost;
    // refuse does not return, which is why no return statement follows. The fallback text keeps
    // the ValueError from being empty when the result brought no messages.
    refuse(message.empty() ? "nothing to calculate" : message);
}

// The request must be the one the result was calculated from, because fieldArray takes the origin
// of the shown fields from it.
py::dict spectrumResult(const CalcResult& result, const FieldAxis& axis, const CalcRequest& request)
{
    // The stick lines are split into two parallel arrays in their original order, so index i in
    // both belongs to the same line.
    std::vector<double> stickField, stickIntensity;
    stickField.reserve(result.sticks.lines.size());
    stickIntensity.reserve(result.sticks.lines.size());
    for (const StickLine& line : result.sticks.lines) {
        stickField.push_back(line.field);
        stickIntensity.push_back(line.intensity);
    }
    py::dict d;
    d["field"] = fieldArray(result.spectrum.x_real, axis, request);
    d["intensity"] = toArray(result.spectrum.y_sum);
    d["stick_field"] = fieldArray(stickField, axis, request);
    d["stick_intensity"] = toArray(stickIntensity);
    d["lost"] = lostLines(result.messages, result.peakNotFound);
    return d;
}

py::dict simulate(py::object table, py::object species, py::object observed, py::dict keywords)
{
    // The keywords are read here, while the interpreter lock is held. From then on the calculation
    // sees only the C++ request.
    const python::KeywordRequest kr = python::requestOf(table, species, observed, keywords);
    return spectrumResult(calculated(kr.sourced.request), kr.axis, kr.sourced.request);
}

// Both branches are wrapped in py::object because the conditional operator needs a common type for
// a float and None.
py::object optionalFloat(const std::optional<double>& value)
{
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// A fitted value as the caller gives it: a width in the convention of width_unit.
double callerValue(double value, FitQuantity quantity, WidthConvention widths)
{
    // The flag passed to shownWidth picks the line shape for the conversion: true for the two
    // Gaussian sigmas, false for gamma, B and C, which count as Lorentzian half widths. Quantities
    // that are not widths pass through unchanged.
    switch (quantity) {
    case FitQuantity::Sigma:
    case FitQuantity::OwnSigma:
        return python::shownWidth(value, true, widths);
    case FitQuantity::Gamma:
    case FitQuantity::WidthB:
    case FitQuantity::WidthC:
        return python::shownWidth(value, false, widths);
    default:
        return value;
    }
}

py::list parameterList(const FitOutcome& outcome, WidthConvention widths)
{
    py::list values;
    for (const FitParameterResult& v : outcome.parameters) {
        // Start, value, error and bounds go through the same conversion, so a caller can compare
        // them directly. For the standard error this relies on shownWidth being a plain factor: an
        // offset would be wrong for an error.
        const auto shown = [&](double x) { return callerValue(x, v.parameter.quantity, widths); };
        py::dict d;
        d["name"] = v.parameter.name;
        d["label"] = v.parameter.label;
        d["free"] = v.free;
        d["start"] = shown(v.start);
        d["value"] = shown(v.value);
        d["standard_error"] =
            v.standardError ? py::object(py::float_(shown(*v.standardError))) : py::object(py::none());
        d["lower"] = shown(v.lower);
        d["upper"] = shown(v.upper);
        values.append(d);
    }
    return values;
}

// The correlation of the values with a standard error: their names and the matrix.
py::dict correlationOf(const FitOutcome& outcome)
{
    std::vector<std::string> names;
    // correlated holds indices into parameters, while correlation is indexed by position in
    // correlated. With correlated = {0, 2} the matrix is 2 by 2, and its second row and column
    // belong to parameters[2].
    const std::size_t n = outcome.correlated.size();
    py::array_t<double> matrix({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    // Unchecked access skips the bounds tests, so both indices must stay below n. The array starts
    // uninitialised, and the double loop fills every cell. With n = 0 the result is an empty list
    // of names and a 0 by 0 matrix.
    auto m = matrix.mutable_unchecked<2>();
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back(outcome.parameters[outcome.correlated[i]].parameter.name);
        for (std::size_t j = 0; j < n; ++j)
            m(static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(j)) = outcome.correlation[i][j];
    }
    py::dict d;
    d["names"] = names;
    d["matrix"] = matrix;
    return d;
}

// The model as fitted: one dict per species (its table, weight, g or shift, own sigma and width
// variation), the widths of the shape (in the caller's convention) and the detection.
py::dict fittedModel(const CalcRequest& fitted, WidthConvention widths)
{
    const auto sigmaShown = [&](double x) { return python::shownWidth(x, true, widths); };
    const auto gammaShown = [&](double x) { return python::shownWidth(x, false, widths); };
    py::list species;
    for (const SpeciesRequest& s : fitted.species) {
        py::list rows;
        // Rows are taken from index 1, so row 0 is left out: a rowCount() of 4 hands over rows 1,
        // 2 and 3.
        for (int r = 1; r < s.table.rowCount(); ++r)
            rows.append(py::cast(s.table.row(r)));
        py::dict d;
        d["table"] = rows;
        d["weight"] = s.weight;
        // Each species gets either g or shift, never both. The frequency of the whole request
        // decides, so all species of one model carry the same key.
        if (fitted.frequency)
            d["g"] = s.g;
        else
            d["shift"] = s.shift;
        // None means that the species has no sigma of its own, which is different from a sigma of
        // zero.
        d["sigma"] = s.sigma ? py::object(py::float_(sigmaShown(*s.sigma))) : py::object(py::none());
        // Only B and C are widths and follow the caller's convention. The row is an index and is
        // passed on as it is.
        d["width_variation"] =
            py::make_tuple(s.widthVariation.row, gammaShown(s.widthVariation.B), gammaShown(s.widthVariation.C));
        species.append(d);
    }
    py::dict k;
    k["species"] = species;
    k["sigma"] = sigmaShown(fitted.sigma);
    k["shape"] = std::string(shapeOptionName(fitted.shape));
    // A purely Gaussian shape reports gamma as None, whatever number the request still holds.
    k["gamma"] =
        fitted.shape == LineShape::Gaussian ? py::object(py::none()) : py::object(py::float_(gammaShown(fitted.gamma)));
    k["mw_freq"] = optionalFloat(fitted.frequency);
    k["harmonic"] = fitted.harmonic;
    k["mod_amp"] = fitted.modAmp;
    k["phase"] = fitted.phase;
    return k;
}

// `written`: the fitted model as its spectrum is calculated.
py::dict outcomeDict(const FitOutcome& outcome, const CalcRequest& written, WidthConvention widths)
{
    py::list shares;
    // Each share is a pair of the value and its standard error, with None where no error is known.
    for (const FitShare& s : outcome.shares)
        shares.append(py::make_tuple(s.share, optionalFloat(s.standardError)));
    py::dict d;
    d["values"] = parameterList(outcome, widths);
    d["correlation"] = correlationOf(outcome);
    d["residuals"] = toArray(outcome.residuals);
    d["shares"] = shares;
    d["rms_before"] = outcome.rmsBefore;
    d["rms_after"] = outcome.rmsAfter;
    d["rms_calculated"] = optionalFloat(outcome.rmsCalculated);
    d["noise"] = outcome.noise;
    d["points_used"] = outcome.pointsUsed;
    d["points_observed"] = outcome.pointsObserved;
    d["notes"] = outcome.notes;
    d["poor_reasons"] = outcome.poorReasons;
    // The overlay is a plain tuple, so its order of centre field, scale and offset is part of what
    // callers depend on.
    d["overlay"] = py::make_tuple(outcome.overlay.centreField, outcome.overlay.scale, outcome.overlay.offset);
    d["model"] = fittedModel(written, widths);
    return d;
}

// Parameter names for free= and fix=: one name or a list of names.
std::vector<std::string> fitNames(py::handle names, Setting setting)
{
    std::vector<std::string> out;
    if (names.is_none())
        return out;
    const std::string keyword = python::keywordNames().name(setting);
    const auto add = [&](py::handle name) {
        // The type is tested before the cast so that a number in the list raises a ValueError
        // naming the keyword, not pybind11's own cast error.
        if (!py::isinstance<py::str>(name))
            refuse(keyword + " needs parameter names, such as [\"a1\", \"sigma\"]");
        out.push_back(name.cast<std::string>());
        if (const auto refusal = fitNameRefusal(out.back()))
            refuse(keyword + ": " + *refusal);
    };
    // The test for a single string must come first. A Python string is iterable too, so "a1" would
    // otherwise be read as the two names "a" and "1". An object that is neither a string nor
    // iterable makes py::iter raise Python's TypeError.
    if (py::isinstance<py::str>(names))
        add(names);
    else
        for (py::handle name : py::iter(names))
            add(name);
    return out;
}

// The names and the seed into the fit's request.
void chooseNames(py::handle free, py::handle fix, py::handle seed, FitRequest& request)
{
    request.free = fitNames(free, Setting::Free);
    request.fix = fitNames(fix, Setting::Fix);
    for (const std::string& name : request.free)
        if (std::find(request.fix.begin(), request.fix.end(), name) != request.fix.end())
            refuse(name + " is given both to free and to fix");
    // With None the request keeps the seed it was created with.
    if (!seed.is_none()) {
        const std::string refusal = "seed " + std::string(settingNeed(Setting::Seed));
        const std::int64_t n = python::integerOf(seed, refusal);
        // The bounds are those of an unsigned 32-bit integer and are tested on the 64-bit value,
        // so the cast below loses nothing. Without the test, 4294967296 would wrap round to 0.
        if (n < 0 || n > 4294967295LL)
            refuse(refusal);
        request.seed = static_cast<std::uint32_t>(n);
    }
}

py::dict fit(py::object observed, py::object table, py::object species, py::dict keywords, py::object free,
             py::object fix, py::object seed)
{
    if (observed.is_none())
        refuse(needsOther(python::keywordNames(), Setting::Fit, Setting::Observed));
    FitRequest request;
    // Names and seed are checked before the tables are read and anything is calculated, so a
    // mistake in them is reported at once.
    chooseNames(free, fix, seed, request);
    python::KeywordRequest kr = python::requestOf(table, species, observed, keywords);
    // The starting model is calculated once before the fit. If it gives no spectrum, the
    // ValueError is raised here and no fit begins; otherwise its lost lines are reported with the
    // result.
    const CalcResult start = calculated(kr.sourced.request);
    request.start = kr.sourced.request;
    // The spectrum is moved out, so kr.observed must not be used after this line. The dereference
    // relies on requestOf having filled it, since observed is known not to be None by now.
    request.observed = std::move(*kr.observed);
    // This second check of the names takes the whole request, so it has to wait until the starting
    // model and the observed spectrum are in place.
    if (auto refusal = fitNamesRefusal(request, python::keywordNames()))
        refuse(*refusal);
    FitOutcome outcome = python::runInterruptibly<FitOutcome>(
        [request](const std::atomic<bool>& cancel) { return fitQuietly(request, cancel); });
    if (outcome.error)
        refuse(*outcome.error);
    // This refers into outcome, so outcome must stay alive and unmoved until the result has been
    // built.
    const CalcRequest& written = outcome.fitted;
    const CalcResult fitted = calculated(written);
    // Losses of the starting model come first, then those of the fitted one. A message that arises
    // in both is listed twice.
    std::vector<std::string> lost = lostLines(start.messages, start.peakNotFound);
    for (const std::string& m : lostLines(fitted.messages, fitted.peakNotFound))
        lost.push_back(m);
    py::dict d;
    d["fit"] = outcomeDict(outcome, written, kr.widths);
    // The origin comes from the fitted request, not the starting one, because the fitted spectrum
    // was calculated from it.
    d["field"] = fieldArray(fitted.spectrum.x_real, kr.axis, written);
    d["intensity"] = toArray(fitted.spectrum.y_sum);
    d["lost"] = lost;
    return d;
}

// The points of any file the import reads, in the import's order (ascending when the file
// runs downwards), intensities as stored.
py::dict readPoints(const std::string& path)
{
    ObservedRead read;
    {
        // The interpreter lock is released only while the file is read, which involves C++ data
        // alone. The block must end before the first Python object is made below.
        py::gil_scoped_release unlocked;
        read = readObservedPoints(path);
    }
    py::dict result;
    // A failed read is returned, not raised. The caller recognises it by the "error" key, which a
    // successful result does not have.
    if (read.error) {
        result["error"] = *read.error;
        result["line"] = read.errorLine;
        result["unreadable"] = read.unreadable;
        return result;
    }
    // Only the first and last fields are compared: 350, 340, 330 is turned round, while a single
    // point or equal ends stay as they are. The test for empty comes first because front() and
    // back() need at least one element.
    if (!read.raw.empty() && read.raw.front().field > read.raw.back().field)
        std::reverse(read.raw.begin(), read.raw.end());
    std::vector<double> field, intensity;
    field.reserve(read.raw.size());
    intensity.reserve(read.raw.size());
    for (const ObservedPoint& p : read.raw) {
        field.push_back(p.field);
        intensity.push_back(p.intensity);
    }
    result["field"] = toArray(field);
    result["intensity"] = toArray(intensity);
    result["format"] = read.format;
    result["mw_freq"] = read.frequencyGHz ? py::object(py::float_(*read.frequencyGHz)) : py::object(py::none());
    return result;
}

// The import's mapping of intensities onto -100..+100; a message instead when it refuses them.
py::object normalise(const std::vector<double>& intensity)
{
    std::vector<ObservedPoint> points;
    points.reserve(intensity.size());
    // The import works on points, so the index serves as the field: intensities 5 and 7 become (0,
    // 5) and (1, 7). This gives ascending, distinct fields.
    for (std::size_t k = 0; k < intensity.size(); ++k)
        points.push_back({static_cast<double>(k), intensity[k]});
    const ObservedImport imported = normaliseObserved(std::move(points));
    // A refusal comes back as a string in place of the array, so the caller must look at the type
    // of the result.
    if (!imported.spectrum)
        return py::str(imported.error.value_or("The intensities cannot be normalised."));
    std::vector<double> mapped;
    mapped.reserve(intensity.size());
    for (const ObservedPoint& p : imported.spectrum->points())
        mapped.push_back(p.intensity);
    return toArray(mapped);
}

}  // namespace

// The name given here must match the file name of the built extension, or Python's import does not
// find its init function.
PYBIND11_MODULE(_velmora, m)
{
    m.doc() = "The C++ half of the velmora package; use the functions of velmora itself.";
    // No argument has a default, so the calling package passes every one, with None for what was
    // not given.
    m.def("simulate", &simulate, py::arg("table"), py::arg("species"), py::arg("observed"), py::arg("keywords"));
    m.def("fit", &fit, py::arg("observed"), py::arg("table"), py::arg("species"), py::arg("keywords"), py::arg("free"),
          py::arg("fix"), py::arg("seed"));
    m.def("read_points", &readPoints, py::arg("path"));
    m.def("normalise", &normalise, py::arg("intensity"));
    // Registered on import, so that joinLeftBehind runs at exit while the interpreter is still
    // working.
    py::module_::import("atexit").attr("register")(py::cpp_function(&python::joinLeftBehind));
}
