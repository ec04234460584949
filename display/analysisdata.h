#pragma once
// What the analysis view shows, without any widget: the calculated and aligned observed curves
// in the chosen field unit, the residual observed - calculated on the calculated grid, the
// plotted ranges with their zoom and pan, and the shown curves as tab-separated text.

#include "engine/fieldaxis.h"
#include "engine/spectrum.h"
#include "observed/observedspectrum.h"

#include <optional>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// How the plot labels the field axis: relative to the centre, or absolute when the centre field is
// known (from the microwave frequency), in gauss or millitesla.
struct PlotAxis {
    FieldUnit unit = FieldUnit::Gauss;
    std::optional<double> centreField;   // gauss; absent: relative
    std::optional<double> frequencyGHz;  // with an absolute axis: the g scale
};

// A field of the calculation (gauss from the centre) on the axis, and back.
double toAxis(const PlotAxis& axis, double relativeGauss);
double fromAxis(const PlotAxis& axis, double axisValue);
// "Field (G)", "Field (mT)", with "from the centre" when relative.
std::string axisTitle(const PlotAxis& axis);

struct Curve {
    std::vector<double> x, y;  // x in axis units, increasing
};

// What the main window hands over after a Calculate.
struct AnalysisInput {
    Spectrum spectrum;
    std::optional<ObservedSpectrum> observed;  // present when the overlay is shown
    Overlay overlay;
    std::optional<double> centreField;  // gauss, when the microwave frequency is known
    std::optional<double> frequencyGHz;
    std::vector<std::vector<double>> components;  // each species' weighted part, on the grid
    std::vector<std::string> componentNames;      // each species' name; may be empty
};

// What one refresh hands to the view.
struct AnalysisCurves {
    Curve calculated;
    std::optional<Curve> observed;  // as the overlay draws it; absent when not shown
    std::optional<Curve> residual;  // observed - calculated at the calculated points the
                                    // observed curve reaches
    std::vector<Curve> components;  // each species' weighted part, on the calculated grid
};

// The curves of a spectrum and, when shown, the observed spectrum as the overlay aligns it;
// `components` are y values on the spectrum's grid.
AnalysisCurves analysisCurves(const Spectrum& spectrum, const ObservedSpectrum* observed, const Overlay& overlay,
                              const PlotAxis& axis, const std::vector<std::vector<double>>& components = {});

// The curves of an input in `unit`: the axis absolute with a g scale when the input has both
// the centre field and the frequency, and the species' parts only when there are several.
PlotAxis fieldAxisOf(const AnalysisInput& input, FieldUnit unit);
AnalysisCurves analysisCurves(const AnalysisInput& input, const PlotAxis& axis);

// A curve's name in a legend: "Calculated", "Observed", and each species by its name or, when
// it has none, "Species N" (N from 1).
std::string speciesLegendName(const std::vector<std::string>& names, std::size_t index);

// The curves' colours, as 0xRRGGBB: calculated blue, observed red, the residual grey.
inline constexpr unsigned kCalculatedRgb = 0x0000FF;
inline constexpr unsigned kObservedRgb = 0xFF0000;
inline constexpr unsigned kResidualRgb = 0x808080;

// Colours that stay apart for colour-blind readers too (Okabe and Ito's palette), one per
// species in turn, as 0xRRGGBB; they repeat after the eighth.
unsigned speciesColour(std::size_t index);

// The curve's value at x, linear between its points; absent outside it.
std::optional<double> valueAt(const Curve& curve, double x);

// The points of a curve that a plot `columns` pixels wide over [xmin, xmax] needs to draw it
// exactly as all of them would: in each pixel column the first, lowest, highest and last point,
// in their order, and one point beyond each end so that the line reaches the edges. A curve
// with no more points than that is returned whole.
Curve decimated(const Curve& curve, double xmin, double xmax, int columns);

struct PlotRange {
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    bool operator==(const PlotRange&) const = default;
};

// The whole data: every x of every curve, every y with 5 % to spare above and below, widened
// to a round step (one twentieth of the span or less).
PlotRange fullRange(const AnalysisCurves& curves);
// The residual strip's intensity range over the residual within the shown fields (symmetric
// about 0, widened in the same way).
PlotRange residualRange(const AnalysisCurves& curves, const PlotRange& shown);

// Zoom by `factor` (below 1 zooms in) keeping the point (x, y) where it is.
PlotRange zoomedAbout(const PlotRange& r, double x, double y, double factor);
// The rectangle between two corners, in either order.
PlotRange rectangleOf(double x1, double y1, double x2, double y2);
PlotRange panned(const PlotRange& r, double dx, double dy);

// The shown curves as text: a heading line, then one line per calculated point within
// [xmin, xmax]: field, calculated, observed and residual (empty where the observed curve does
// not reach), tab-separated, numbers in the general format with ".", LF line ends.
std::string curvesText(const AnalysisCurves& curves, const PlotAxis& axis, double xmin, double xmax);

}  // namespace velmora
