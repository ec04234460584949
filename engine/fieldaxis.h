#pragma once
// How a front end shows the field axis: relative to the first species' centre (as the calculation
// works) or absolute (that centre's B0 added, which needs a microwave frequency), in gauss or
// millitesla. Also the conversions of couplings given in MHz and of line widths given as a full
// width at half maximum or as the derivative's peak-to-peak width.

#include "engine/request.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class FieldOrigin { Relative, Absolute };
enum class FieldUnit { Gauss, Millitesla };

struct FieldAxis {
    FieldOrigin origin = FieldOrigin::Relative;
    FieldUnit unit = FieldUnit::Gauss;
    bool operator==(const FieldAxis&) const = default;
    bool classic() const { return *this == FieldAxis{}; }
};

inline constexpr const char* kAbsoluteFieldNeedsFrequencyMessage =
    "The absolute field needs a microwave frequency.";

// The request's field origin in gauss: the first species' B0 with a frequency, 0 without.
// Values as requestRefusal leaves them.
long double fieldOrigin(const CalcRequest& request);

// Why the axis cannot be used with the request, or nothing.
std::optional<std::string> fieldAxisRefusal(const FieldAxis& axis, const CalcRequest& request);

// A field in gauss from the centre as the axis shows it, and back. `origin` is fieldOrigin's.
long double shownField(long double relativeGauss, const FieldAxis& axis, long double origin);
long double relativeField(long double shown, const FieldAxis& axis, long double origin);

// The names the front ends take and write: "relative"/"absolute", "G"/"mT".
std::optional<FieldOrigin> fieldOriginNamed(std::string_view name);
std::optional<FieldUnit> fieldUnitNamed(std::string_view name);
std::string_view fieldUnitName(FieldUnit unit);

// A hyperfine coupling in MHz as gauss for an electron of g-value g: a / (g muB / h).
long double couplingGaussOfMHz(long double megahertz, long double g);
long double couplingMHzOfGauss(long double gauss, long double g);

// How a line width is given: the program's own widths (sigma, the Gaussian's standard deviation;
// gamma, the Lorentzian's half width at half maximum), the full width at half maximum, or the
// first derivative's peak-to-peak width.
enum class WidthConvention { Own, FullWidthHalfMax, PeakToPeak };
std::optional<WidthConvention> widthConventionNamed(std::string_view name);  // "own", "fwhm", "pp"
// A Gaussian's or a Lorentzian's width in the convention, as sigma or as gamma.
long double gaussianSigmaOf(long double width, WidthConvention convention);
long double lorentzianGammaOf(long double width, WidthConvention convention);

}  // namespace velmora
