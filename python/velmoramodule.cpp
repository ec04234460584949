// The extension under the `velmora` package: velmora-calc's pipeline and the observed-spectrum
// readers, called in the process. Keyword handling, documentation and the choice of Python
// exceptions live in velmora/__init__.py; this file only moves values across, releasing the
// interpreter lock while the engine works.

#include "cli/calccli.h"
#include "observed/observedimport.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

py::array_t<double> toArray(const std::vector<double>& values)
{
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::dict fitDict(const velmora::FitResult& fitted)
{
    py::list values;
    for (const velmora::FittedValue& v : fitted.values) {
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
    for (int r = 1; r < fitted.table.rowCount(); ++r) {
        py::list row;
        for (const std::string& cell : fitted.table.row(r))
            row.append(cell);
        rows.append(row);
    }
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

// Runs velmora-calc with `args`; `tableText` stands for standard input (TABLE "-").
py::dict calculate(const std::vector<std::string>& args, const std::string& tableText)
{
    velmora::CalcValues values;
    bool ranUnlocked = false;
    {
        py::gil_scoped_release unlocked;
        ranUnlocked = PyGILState_Check() == 0;
        std::istringstream in(tableText);
        values = velmora::calculateValues(args, in);
    }
    py::dict result;
    result["status"] = values.status;
    // For the tests: other Python threads run while the engine works.
    result["engine_ran_unlocked"] = ranUnlocked;
    result["messages"] = values.messages;
    if (values.spectrum) {
        result["field"] = toArray(values.spectrum->x_real);
        result["intensity"] = toArray(values.spectrum->y_sum);
    }
    std::vector<double> stickField, stickIntensity;
    stickField.reserve(values.sticks.lines.size());
    stickIntensity.reserve(values.sticks.lines.size());
    for (const velmora::StickLine& line : values.sticks.lines) {
        stickField.push_back(line.field);
        stickIntensity.push_back(line.intensity);
    }
    if (values.fit)
        result["fit"] = fitDict(*values.fit);
    result["stick_field"] = toArray(stickField);
    result["stick_intensity"] = toArray(stickIntensity);
    return result;
}

// The points of any file the import reads, in the import's order (ascending when the file
// runs downwards), intensities as stored.
py::dict readPoints(const std::string& path)
{
    velmora::ObservedRead read;
    {
        py::gil_scoped_release unlocked;
        read = velmora::readObservedPoints(path);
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
    for (const velmora::ObservedPoint& p : read.raw) {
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
    std::vector<velmora::ObservedPoint> points;
    points.reserve(intensity.size());
    for (std::size_t k = 0; k < intensity.size(); ++k)
        points.push_back({static_cast<double>(k), intensity[k]});
    const velmora::ObservedImport imported = velmora::normaliseObserved(std::move(points));
    if (!imported.spectrum)
        return py::str(imported.error.value_or("The intensities cannot be normalised."));
    std::vector<double> mapped;
    mapped.reserve(intensity.size());
    for (const velmora::ObservedPoint& p : imported.spectrum->points())
        mapped.push_back(p.intensity);
    return toArray(mapped);
}

}  // namespace

PYBIND11_MODULE(_velmora, m)
{
    m.doc() = "The C++ half of the velmora package; use the functions of velmora itself.";
    m.def("calculate", &calculate, py::arg("args"), py::arg("table_text"));
    m.def("read_points", &readPoints, py::arg("path"));
    m.def("normalise", &normalise, py::arg("intensity"));
}
