#include "display/analysisdata.h"

#include "engine/numtext.h"
#include "fit/overlayresidual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

double unitFactor(FieldUnit unit)
{
    return unit == FieldUnit::Millitesla ? 0.1 : 1.0;
}

}  // namespace

double toAxis(const FieldAxis& axis, double relativeGauss)
{
    const long double gauss = static_cast<long double>(relativeGauss) + axis.centreField.value_or(0.0);
    return static_cast<double>(gauss * unitFactor(axis.unit));
}

double fromAxis(const FieldAxis& axis, double axisValue)
{
    return static_cast<double>(static_cast<long double>(axisValue) / unitFactor(axis.unit) -
                               axis.centreField.value_or(0.0));
}

std::string axisTitle(const FieldAxis& axis)
{
    const std::string unit = axis.unit == FieldUnit::Millitesla ? "mT" : "G";
    return axis.centreField ? "Field (" + unit + ")" : "Field from the centre (" + unit + ")";
}

AnalysisCurves analysisCurves(const Spectrum& spectrum, const ObservedSpectrum* observed, const Overlay& overlay,
                              const FieldAxis& axis, const std::vector<std::vector<double>>& components)
{
    AnalysisCurves c;
    for (double x : spectrum.x_real)
        c.calculated.x.push_back(toAxis(axis, x));
    c.calculated.y = spectrum.y_sum;
    for (const std::vector<double>& part : components)
        if (part.size() == spectrum.x_real.size())
            c.components.push_back({c.calculated.x, part});
    if (!observed)
        return c;
    const std::optional<OverlayCurve> curve = overlayCurve(*observed, overlay);
    if (!curve || curve->field.size() < 2)
        return c;
    Curve obs;
    for (double x : curve->field)
        obs.x.push_back(toAxis(axis, x));
    obs.y = curve->intensity;
    Curve residual;
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i)
        if (const auto at = bracketOf(curve->field, spectrum.x_real[i])) {
            residual.x.push_back(c.calculated.x[i]);
            residual.y.push_back(static_cast<double>(static_cast<long double>(interpolated(curve->intensity, *at)) -
                                                     spectrum.y_sum[i]));
        }
    c.observed = std::move(obs);
    c.residual = std::move(residual);
    return c;
}

std::optional<double> valueAt(const Curve& curve, double x)
{
    const auto at = bracketOf(curve.x, x);
    if (!at)
        return std::nullopt;
    return interpolated(curve.y, *at);
}

PlotRange fullRange(const AnalysisCurves& curves)
{
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    auto take = [&](const Curve& c) {
        for (double x : c.x) {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        }
        for (double y : c.y) {
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    };
    take(curves.calculated);
    if (curves.observed)
        take(*curves.observed);
    for (const Curve& part : curves.components)
        take(part);
    if (!(xmax > xmin)) {
        xmin = std::isfinite(xmin) ? xmin - 1 : -1;
        xmax = xmin + 2;
    }
    if (!(ymax > ymin)) {
        ymin = std::isfinite(ymin) ? ymin - 1 : -1;
        ymax = ymin + 2;
    }
    const double spare = (ymax - ymin) * 0.05;
    return {xmin, xmax, ymin - spare, ymax + spare};
}

PlotRange residualRange(const AnalysisCurves& curves, const PlotRange& shown)
{
    double top = 0;
    if (curves.residual)
        for (std::size_t i = 0; i < curves.residual->x.size(); ++i)
            if (curves.residual->x[i] >= shown.xmin && curves.residual->x[i] <= shown.xmax)
                top = std::max(top, std::fabs(curves.residual->y[i]));
    if (!(top > 0))
        top = 1;
    return {shown.xmin, shown.xmax, -top * 1.1, top * 1.1};
}

PlotRange zoomedAbout(const PlotRange& r, double x, double y, double factor)
{
    return {x + (r.xmin - x) * factor, x + (r.xmax - x) * factor, y + (r.ymin - y) * factor,
            y + (r.ymax - y) * factor};
}

PlotRange rectangleOf(double x1, double y1, double x2, double y2)
{
    return {std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

PlotRange panned(const PlotRange& r, double dx, double dy)
{
    return {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

std::string curvesText(const AnalysisCurves& curves, const FieldAxis& axis, double xmin, double xmax)
{
    std::string text = axisTitle(axis) + "\tcalculated\tobserved\tresidual\n";
    // The observed value at each calculated point, from the residual that holds it.
    std::size_t r = 0;
    const Curve* residual = curves.residual ? &*curves.residual : nullptr;
    for (std::size_t i = 0; i < curves.calculated.x.size(); ++i) {
        const double x = curves.calculated.x[i];
        while (residual && r < residual->x.size() && residual->x[r] < x)
            ++r;
        if (x < xmin || x > xmax)
            continue;
        text += formatGeneral(x) + '\t' + formatGeneral(curves.calculated.y[i]);
        if (residual && r < residual->x.size() && residual->x[r] == x) {
            const long double obs = static_cast<long double>(residual->y[r]) + curves.calculated.y[i];
            text += '\t' + formatGeneral(obs) + '\t' + formatGeneral(residual->y[r]);
        } else {
            text += "\t\t";
        }
        text += '\n';
    }
    return text;
}

}  // namespace velmora
