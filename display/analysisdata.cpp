/*
 * Turns a calculated spectrum and an optional observed one into plottable curves, ranges and text.
 * Alignment and the residual are worked out in gauss from the centre, and toAxis converts the x
 * values for display. analysisCurves builds the curves first; fullRange and residualRange then
 * choose what to show, decimated thins a curve to the pixel columns, and curvesText writes the
 * same data as a table. The functions share no state, and the lookups rely on x values in
 * increasing order.
 */
#include "display/analysisdata.h"

#include "display/axisticks.h"
#include "engine/numtext.h"
#include "fit/overlayresidual.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// The interval widened to whole steps of a fine tick spacing, so that a new calculation whose
// extremes moved a little keeps the same intensity axis (and the charts need not lay out
// their labels again).
std::pair<double, double> outwardToSteps(double low, double high)
{
    // The low end is rounded down and the high end up to a multiple of the step: with a step of
    // 0.1, -1.07 to 1.03 becomes -1.1 to 1.1. Without ticks there is no step to round to, and the
    // interval is returned as it came.
    const AxisTicks fine = niceTicks(low, high, 20);
    if (fine.values.empty())
        return {low, high};
    return {std::floor(low / fine.step) * fine.step, std::ceil(high / fine.step) * fine.step};
}

double unitFactor(FieldUnit unit)
{
    // One gauss is 0.1 millitesla.
    return unit == FieldUnit::Millitesla ? 0.1 : 1.0;
}

}  // namespace

double toAxis(const PlotAxis& axis, double relativeGauss)
{
    // The centre is added in gauss before the unit is applied: 12.5 G from a centre of 3400 G
    // gives 3412.5 G, or 341.25 mT. fromAxis must undo the two steps in reverse order. An absent
    // centre counts as 0, which leaves the field relative.
    const long double gauss = static_cast<long double>(relativeGauss) + axis.centreField.value_or(0.0);
    return static_cast<double>(gauss * unitFactor(axis.unit));
}

double fromAxis(const PlotAxis& axis, double axisValue)
{
    return static_cast<double>(static_cast<long double>(axisValue) / unitFactor(axis.unit) -
                               axis.centreField.value_or(0.0));
}

std::string axisTitle(const PlotAxis& axis)
{
    const std::string unit = axis.unit == FieldUnit::Millitesla ? "mT" : "G";
    return axis.centreField ? "Field (" + unit + ")" : "Field from the centre (" + unit + ")";
}

AnalysisCurves analysisCurves(const Spectrum& spectrum, const ObservedSpectrum* observed, const Overlay& overlay,
                              const PlotAxis& axis, const std::vector<std::vector<double>>& components)
{
    AnalysisCurves c;
    for (double x : spectrum.x_real)
        c.calculated.x.push_back(toAxis(axis, x));
    c.calculated.y = spectrum.y_sum;
    // A part whose length differs from the grid is left out, so each curve kept has one y for
    // every x.
    for (const std::vector<double>& part : components)
        if (part.size() == spectrum.x_real.size())
            c.components.push_back({c.calculated.x, part});
    if (!observed)
        return c;
    const std::optional<OverlayCurve> curve = overlayCurve(*observed, overlay);
    // Linear interpolation needs at least one segment, so with fewer than two points both the
    // observed curve and the residual stay absent.
    if (!curve || curve->field.size() < 2)
        return c;
    Curve obs;
    for (double x : curve->field)
        obs.x.push_back(toAxis(axis, x));
    obs.y = curve->intensity;
    Curve residual;
    // The lookup compares gauss from the centre on both sides, not axis units. Calculated points
    // outside the observed curve get no entry, so the residual may be shorter than the grid and
    // its indices need not match it.
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i)
        if (const auto at = bracketOf(curve->field, spectrum.x_real[i])) {
            // Copied from the calculated curve rather than converted again, because curvesText
            // pairs the points by exact equality of x.
            residual.x.push_back(c.calculated.x[i]);
            residual.y.push_back(
                static_cast<double>(static_cast<long double>(interpolated(curve->intensity, *at)) - spectrum.y_sum[i]));
        }
    c.observed = std::move(obs);
    c.residual = std::move(residual);
    return c;
}

PlotAxis fieldAxisOf(const AnalysisInput& input, FieldUnit unit)
{
    PlotAxis axis;
    axis.unit = unit;
    axis.centreField = input.centreField;
    axis.frequencyGHz = input.frequencyGHz;
    return axis;
}

AnalysisCurves analysisCurves(const AnalysisInput& input, const PlotAxis& axis)
{
    // The pointer refers into input and is used only during this call.
    return analysisCurves(input.spectrum, input.observed ? &*input.observed : nullptr, input.overlay, axis,
                          input.components.size() > 1 ? input.components : std::vector<std::vector<double>>{});
}

std::string speciesLegendName(const std::vector<std::string>& names, std::size_t index)
{
    // A name made only of blanks counts as missing, but a real name is returned untrimmed. Index 0
    // without a name gives "Species 1".
    if (index < names.size() && !trimmed(names[index]).empty())
        return names[index];
    return "Species " + std::to_string(index + 1);
}

unsigned speciesColour(std::size_t index)
{
    // Orange, bluish green, reddish purple, sky blue, vermillion, blue, black, yellow: the
    // calculated (blue) and observed (red) curves' own colours come late.
    static constexpr unsigned kPalette[] = {0xE69F00, 0x009E73, 0xCC79A7, 0x56B4E9,
                                            0xD55E00, 0x0072B2, 0x000000, 0xF0E442};
    return kPalette[index % std::size(kPalette)];
}

std::optional<double> valueAt(const Curve& curve, double x)
{
    const auto at = bracketOf(curve.x, x);
    if (!at)
        return std::nullopt;
    return interpolated(curve.y, *at);
}

Curve decimated(const Curve& curve, double xmin, double xmax, int columns)
{
    const std::size_t n = curve.x.size();
    // first and last bound the points inside the closed interval [xmin, xmax], with last one past
    // the end; the binary searches need x in increasing order.
    const auto first =
        static_cast<std::size_t>(std::lower_bound(curve.x.begin(), curve.x.end(), xmin) - curve.x.begin());
    const auto last =
        static_cast<std::size_t>(std::upper_bound(curve.x.begin(), curve.x.end(), xmax) - curve.x.begin());
    // One point beyond each end.
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = last < n ? last + 1 : n;
    Curve out;
    // Four points per column and one beyond each end is the budget: at 500 columns, up to 2002
    // points are copied unthinned. Testing the width of the interval here also keeps a zero width
    // away from the division below.
    if (columns < 1 || !(xmax > xmin) || to - from <= 4 * static_cast<std::size_t>(columns) + 2) {
        out.x.assign(curve.x.begin() + static_cast<std::ptrdiff_t>(from),
                     curve.x.begin() + static_cast<std::ptrdiff_t>(to));
        out.y.assign(curve.y.begin() + static_cast<std::ptrdiff_t>(from),
                     curve.y.begin() + static_cast<std::ptrdiff_t>(to));
        return out;
    }
    auto take = [&](std::size_t i) {
        out.x.push_back(curve.x[i]);
        out.y.push_back(curve.y[i]);
    };
    if (from < first)
        take(from);
    const double perColumn = columns / (xmax - xmin);
    std::size_t i = first;
    while (i < last) {
        // Over 0 to 10 with 100 columns, x = 0.23 falls in column 2. A point exactly at xmax gets
        // column 100, a group of its own.
        const auto column = static_cast<long long>(std::floor((curve.x[i] - xmin) * perColumn));
        std::size_t j = i, low = i, high = i;
        // The point at i always matches its own column, so j moves on by at least one and the
        // outer loop ends.
        while (j < last && static_cast<long long>(std::floor((curve.x[j] - xmin) * perColumn)) == column) {
            if (curve.y[j] < curve.y[low])
                low = j;
            if (curve.y[j] > curve.y[high])
                high = j;
            ++j;
        }
        // Lowest and highest are put in index order so that the line is drawn from left to right.
        // The four indices never decrease, so repeats are neighbours and comparing with the
        // previous one is enough: 5, 5, 9, 9 yields points 5 and 9. The starting value n is no
        // valid index.
        std::size_t picks[4] = {i, std::min(low, high), std::max(low, high), j - 1};
        std::size_t previous = n;
        for (std::size_t k : picks)
            if (k != previous) {
                take(k);
                previous = k;
            }
        i = j;
    }
    if (last < to)
        take(last);
    return out;
}

PlotRange fullRange(const AnalysisCurves& curves)
{
    // Starting from reversed infinities lets the first value set both ends; with no values at all,
    // the tests below still find an infinity.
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
    // The residual is not counted, since residualRange gives it a range of its own.
    take(curves.calculated);
    if (curves.observed)
        take(*curves.observed);
    for (const Curve& part : curves.components)
        take(part);
    // An empty or zero-width span is opened to a width of 2: no points give -1 to 1, and a single
    // x of 5 gives 4 to 6. xmax is derived from the xmin just changed.
    if (!(xmax > xmin)) {
        xmin = std::isfinite(xmin) ? xmin - 1 : -1;
        xmax = xmin + 2;
    }
    if (!(ymax > ymin)) {
        ymin = std::isfinite(ymin) ? ymin - 1 : -1;
        ymax = ymin + 2;
    }
    // Added after a flat curve has been widened, so a constant 0 becomes -1 to 1 and then -1.1 to
    // 1.1 before rounding.
    const double spare = (ymax - ymin) * 0.05;
    const auto [low, high] = outwardToSteps(ymin - spare, ymax + spare);
    return {xmin, xmax, low, high};
}

PlotRange residualRange(const AnalysisCurves& curves, const PlotRange& shown)
{
    double top = 0;
    if (curves.residual)
        for (std::size_t i = 0; i < curves.residual->x.size(); ++i)
            if (curves.residual->x[i] >= shown.xmin && curves.residual->x[i] <= shown.xmax)
                top = std::max(top, std::fabs(curves.residual->y[i]));
    // Reached with no residual, none within the shown fields, or one that is zero throughout; the
    // strip then still gets a height.
    if (!(top > 0))
        top = 1;
    // Only the upper end is taken and then mirrored, which keeps zero exactly in the middle.
    const double high = outwardToSteps(-top * 1.05, top * 1.05).second;
    return {shown.xmin, shown.xmax, -high, high};
}

PlotRange zoomedAbout(const PlotRange& r, double x, double y, double factor)
{
    // Each edge's distance from the fixed point is scaled: 0 to 10 about x = 2 with factor 0.5
    // becomes 1 to 6, and 2 still lies a fifth of the way across.
    return {x + (r.xmin - x) * factor, x + (r.xmax - x) * factor, y + (r.ymin - y) * factor, y + (r.ymax - y) * factor};
}

PlotRange rectangleOf(double x1, double y1, double x2, double y2)
{
    return {std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

PlotRange panned(const PlotRange& r, double dx, double dy)
{
    return {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

std::string curvesText(const AnalysisCurves& curves, const PlotAxis& axis, double xmin, double xmax)
{
    std::string text = axisTitle(axis) + "\tcalculated\tobserved\tresidual\n";
    // The observed value at each calculated point, from the residual that holds it.
    std::size_t r = 0;
    const Curve* residual = curves.residual ? &*curves.residual : nullptr;
    for (std::size_t i = 0; i < curves.calculated.x.size(); ++i) {
        const double x = curves.calculated.x[i];
        // Both x lists increase, so r only moves forward and one pass over the residual serves all
        // rows.
        while (residual && r < residual->x.size() && residual->x[r] < x)
            ++r;
        if (x < xmin || x > xmax)
            continue;
        text += formatGeneral(x) + '\t' + formatGeneral(curves.calculated.y[i]);
        if (residual && r < residual->x.size() && residual->x[r] == x) {
            // Adding the calculated value back undoes the subtraction: calculated 2 with residual
            // -0.5 gives observed 1.5.
            const long double obs = static_cast<long double>(residual->y[r]) + curves.calculated.y[i];
            text += '\t' + formatGeneral(obs) + '\t' + formatGeneral(residual->y[r]);
        } else {
            // Two empty fields keep the row at four columns.
            text += "\t\t";
        }
        text += '\n';
    }
    return text;
}

}  // namespace velmora
