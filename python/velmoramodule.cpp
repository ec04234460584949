// The extension under the `velmora` package: the calculation, the fit and the observed-spectrum
// readers called in the process. Each keyword goes into the request of the calculation in C++
// (python/keywords.cpp); velmora/__init__.py holds the documentation, checks that paths name
// regular files and turns lost lines into warnings. The engine works on a worker thread,
// without the interpreter lock, and Ctrl+C stops it (python/interruptible.h).

#include "cli/requestfit.h"
#include "engine/pipeline.h"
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

py::array_t<double> toArray(const std::vector<double>& values)
{
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// The lines lost because their peak position was not found, as the program states them.
std::vector<std::string> lostLines(const std::vector<std::string>& messages, std::int64_t peakNotFound)
{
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
    CalcResult result = python::runInterruptibly<CalcResult>(
        [request](const std::atomic<bool>& cancel) { return calculate(request, &cancel); });
    if (result.finished())
        return result;
    const ShownMessages shown = shownMessages(result.messages, result.peakNotFound);
    std::string message;
    for (const std::string& line : shown.lines)
        message += (message.empty() ? "" : "\n") + line;
    if (shown.moreLost)
        message += (message.empty() ? "" : "\n") + *shown.moreLost;
    refuse(message.empty() ? "nothing to calculate" : message);
}

py::dict spectrumResult(const CalcResult& result)
{
    std::vector<double> stickField, stickIntensity;
    stickField.reserve(result.sticks.lines.size());
    stickIntensity.reserve(result.sticks.lines.size());
    for (const StickLine& line : result.sticks.lines) {
        stickField.push_back(line.field);
        stickIntensity.push_back(line.intensity);
    }
    py::dict d;
    d["field"] = toArray(result.spectrum.x_real);
    d["intensity"] = toArray(result.spectrum.y_sum);
    d["stick_field"] = toArray(stickField);
    d["stick_intensity"] = toArray(stickIntensity);
    d["lost"] = lostLines(result.messages, result.peakNotFound);
    return d;
}

py::dict simulate(py::object table, py::object species, py::object observed, py::dict keywords)
{
    const python::KeywordRequest kr = python::requestOf(table, species, observed, keywords, false);
    return spectrumResult(calculated(kr.sourced.request));
}

py::dict fitDict(const FitResult& fitted)
{
    py::list values;
    for (const FittedValue& v : fitted.values) {
        py::dict d;
        d["name"] = v.parameter.name;
        d["label"] = v.parameter.label;
        d["free"] = v.free;
        d["start"] = v.start;
        d["fitted"] = v.fitted;
        d["standard_error"] = v.standardError ? py::object(py::float_(*v.standardError)) : py::object(py::none());
        d["rounded"] = v.rounded;
        d["text"] = v.text;
        d["lower"] = v.lower;
        d["upper"] = v.upper;
        values.append(d);
    }
    py::list rows;
    for (int r = 1; r < fitted.table.rowCount(); ++r)
        rows.append(py::cast(fitted.table.row(r)));
    py::dict result;
    result["values"] = values;
    result["rms_before"] = fitted.rmsBefore;
    result["rms_fitted"] = fitted.rmsFitted;
    result["rms_rounded"] = fitted.rmsRounded;
    result["points_used"] = fitted.pointsUsed;
    result["points_observed"] = fitted.pointsObserved;
    result["noise"] = fitted.noise;
    result["poor_reasons"] = fitted.poorReasons;
    result["sigma"] = fitted.sigma;
    result["rows"] = rows;
    return result;
}

// Parameter names for free= and fix=: one name or a list of names.
std::vector<std::string> fitNames(py::handle names, Setting setting)
{
    std::vector<std::string> out;
    if (names.is_none())
        return out;
    const std::string keyword = python::keywordNames().name(setting);
    const auto add = [&](py::handle name) {
        if (!py::isinstance<py::str>(name))
            refuse(keyword + " needs parameter names, such as [\"a1\", \"sigma\"]");
        out.push_back(name.cast<std::string>());
        if (const auto refusal = fitNameRefusal(out.back()))
            refuse(keyword + ": " + *refusal);
    };
    if (py::isinstance<py::str>(names))
        add(names);
    else
        for (py::handle name : py::iter(names))
            add(name);
    return out;
}

FitChoice fitChoice(py::handle free, py::handle fix, py::handle seed)
{
    FitChoice choice{fitNames(free, Setting::Free), fitNames(fix, Setting::Fix), std::nullopt};
    for (const std::string& name : choice.free)
        if (std::find(choice.fix.begin(), choice.fix.end(), name) != choice.fix.end())
            refuse(name + " is given both to free and to fix");
    if (!seed.is_none()) {
        const std::string refusal = "seed " + std::string(settingNeed(Setting::Seed));
        const std::int64_t n = python::integerOf(seed, refusal);
        if (n < 0 || n > 4294967295LL)
            refuse(refusal);
        choice.seed = static_cast<std::uint32_t>(n);
    }
    return choice;
}

py::dict fit(py::object observed, py::object table, py::dict keywords, py::object free, py::object fix, py::object seed)
{
    if (observed.is_none())
        refuse(needsOther(python::keywordNames(), Setting::Fit, Setting::Observed));
    const FitChoice choice = fitChoice(free, fix, seed);
    python::KeywordRequest kr = python::requestOf(table, py::none(), observed, keywords, true);
    const CalcResult start = calculated(kr.sourced.request);
    FitInput input;
    if (auto refusal = fitInputOf(kr.sourced.request, *kr.observed, choice, python::keywordNames(), input))
        refuse(*refusal);
    const FitResult fitted = python::runInterruptibly<FitResult>(
        [input](const std::atomic<bool>& cancel) { return fitQuietly(input, cancel); });
    if (fitted.error)
        refuse(*fitted.error);
    std::vector<std::string> lost = lostLines(start.messages, start.peakNotFound);
    for (const std::string& m : lostLines(fitted.messages, 0))
        lost.push_back(m);
    py::dict d;
    d["fit"] = fitDict(fitted);
    d["field"] = toArray(fitted.spectrum.x_real);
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
        py::gil_scoped_release unlocked;
        read = readObservedPoints(path);
    }
    py::dict result;
    if (read.error) {
        result["error"] = *read.error;
        result["line"] = read.errorLine;
        result["unreadable"] = read.unreadable;
        return result;
    }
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
    for (std::size_t k = 0; k < intensity.size(); ++k)
        points.push_back({static_cast<double>(k), intensity[k]});
    const ObservedImport imported = normaliseObserved(std::move(points));
    if (!imported.spectrum)
        return py::str(imported.error.value_or("The intensities cannot be normalised."));
    std::vector<double> mapped;
    mapped.reserve(intensity.size());
    for (const ObservedPoint& p : imported.spectrum->points())
        mapped.push_back(p.intensity);
    return toArray(mapped);
}

}  // namespace

PYBIND11_MODULE(_velmora, m)
{
    m.doc() = "The C++ half of the velmora package; use the functions of velmora itself.";
    m.def("simulate", &simulate, py::arg("table"), py::arg("species"), py::arg("observed"), py::arg("keywords"));
    m.def("fit", &fit, py::arg("observed"), py::arg("table"), py::arg("keywords"), py::arg("free"), py::arg("fix"),
          py::arg("seed"));
    m.def("read_points", &readPoints, py::arg("path"));
    m.def("normalise", &normalise, py::arg("intensity"));
    py::module_::import("atexit").attr("register")(py::cpp_function(&python::joinLeftBehind));
}
