#pragma once
// Every setting of one calculation as typed values: what the desktop's document, velmora-calc's
// command line, a saved file, a project and the Python module all build, and the one thing the
// calculation reads. Each default is stated here once; requestRefusal() is the one check of the
// values. Fields are in gauss, frequencies in GHz.
//
// Two things stay text, because a saved file records them byte for byte: the coupling table's
// cells (the table is also what the grid edits) and the sigma the user chose (sigmaText).

#include "engine/couplingtable.h"
#include "engine/fieldrange.h"
#include "engine/lineshapes.h"
#include "engine/resonance.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Defaults and limits of the settings, for every front end.
inline constexpr double kDefaultSigma = 1.0;
inline constexpr const char* kDefaultSigmaText = "1.0";
inline constexpr int kDefaultPoints = 2000;
inline constexpr int kMinPoints = 100, kMaxPoints = 10000;
inline constexpr double kDefaultXScale = 1.5;  // field-range scale factor
inline constexpr double kMinXScale = 1.0, kMaxXScale = 10.0;
inline constexpr double kDefaultBroadSigma = 100, kDefaultBroadFactor = 100;
inline constexpr double kDefaultWeight = 100;
inline constexpr double kDefaultGamma = 0.1;
// Every line width (sigma, an own sigma, gamma, the broad component's sigma) lies within these,
// gauss: far beyond any spectrum either way, and within what the line shapes can evaluate.
inline constexpr double kMinWidth = 1e-6, kMaxWidth = 1e6;
inline constexpr std::size_t kMaxSpecies = 64;
// The highest microwave frequency, GHz: far beyond any spectrometer, and low enough that a
// centre field of some 3.6e6 G still holds exact line positions to far below a lattice step.
inline constexpr double kMaxFrequency = 10000;
// The detection (Detection in engine/lineshapes.h).
inline constexpr int kDefaultHarmonic = 1;
inline constexpr int kMaxHarmonic = 2;
inline constexpr double kMaxPhase = 360;  // degrees, either way
// The lattice of the stick spectrum reaches at most this far on either side of the centre; a
// wider range is refused before anything is allocated (200 lattice points per gauss).
inline constexpr double kMaxHalfRange = 50000.0;
// Bounds of the overlay controls.
inline constexpr int kFieldFineMin = -20, kFieldFineMax = 20;  // gauss
inline constexpr int kYScaleMin = 1, kYScaleMax = 10000;       // percent
inline constexpr int kYOffsetMin = -100, kYOffsetMax = 100;    // normalised intensity units

inline constexpr const char* kExactNeedsFrequencyMessage = "Exact line positions need a microwave frequency.";

// Where the lines of a species sit: first order on the 0.005 G lattice, or at their exact
// (Breit-Rabi) fields, which need a microwave frequency.
enum class LinePositions { FirstOrder, Exact };

// One species of the sample.
struct SpeciesRequest {
    std::string name;                                // may be empty
    CouplingTable table;                             // cells as typed (see above)
    double weight = kDefaultWeight;                  // relative, 0 or above
    double shift = 0;                                // gauss from the centre; used without a frequency
    double g = static_cast<double>(kFreeElectronG);  // used with a frequency
    std::optional<double> sigma;                     // own Gaussian width; none: the common sigma
    // Lorentzian width gamma + B*m + C*m^2 over the projection m of one row of this species'
    // table; row 0: none. Used by Lorentzian and Voigt lines only.
    WidthVariation widthVariation;

    bool operator==(const SpeciesRequest&) const = default;
};

// The broad derivative component at the centre, a Gaussian of its own.
struct BroadRequest {
    bool on = false;
    double sigma = kDefaultBroadSigma;    // gauss, above 0
    double factor = kDefaultBroadFactor;  // intensity factor
    bool operator==(const BroadRequest&) const = default;
};

// The field range of the output grid, relative to the centre.
struct RangeRequest {
    FieldRangeMode mode = FieldRangeMode::Automatic;
    FieldSpan custom{-25, 25};          // Custom: from, to
    std::optional<FieldSpan> observed;  // Observed: the sweep as the overlay places it, when loaded
    bool operator==(const RangeRequest&) const = default;
};

// How the observed spectrum is laid over the calculation (the overlay controls).
struct Overlay {
    int obsCenter = 1;  // Obs_Center: index of the observed point placed at field 0
    int fieldFine = 0;  // Field_Fine, gauss
    int yScale = 100;   // Y_scale, percent
    int yOffset = 0;    // Y_offset, normalised intensity units
    bool operator==(const Overlay&) const = default;
};

struct CalcRequest {
    std::vector<SpeciesRequest> species{SpeciesRequest{}};  // 1 to kMaxSpecies
    double sigma = kDefaultSigma;                           // common Gaussian width, gauss, above 0
    std::string sigmaText = kDefaultSigmaText;              // sigma as the user chose it, for the record
    LineShape shape = LineShape::Gaussian;
    double gamma = kDefaultGamma;  // Lorentzian half width at half maximum, gauss
    RangeRequest range;
    double xScale = kDefaultXScale;  // the automatic range's scale factor
    int points = kDefaultPoints;     // intervals of the output grid
    BroadRequest broad;
    std::optional<double> frequency;  // GHz; none: fields relative to the centre
    LinePositions positions = LinePositions::FirstOrder;
    Overlay overlay;
    // What the spectrometer records of every line, and of the broad component alike.
    int harmonic = kDefaultHarmonic;  // 0 absorption, 1 first, 2 second derivative
    double modAmp = 0;                // peak-to-peak field modulation, gauss, 0 or above; 0 with harmonic 0
    double phase = 0;                 // detection phase, degrees: absorption cos + dispersion sin

    bool operator==(const CalcRequest&) const = default;

    Detection detection() const { return {harmonic, modAmp, phase}; }

    // Nothing beyond the classic model: one unnamed species of shift 0 without an own width,
    // no frequency, first-order positions (Gaussian or not, any range).
    bool singleClassicSpecies() const;
    // The line-shape settings of species `index` (its width variation, the common gamma).
    LineShapeSettings lineShapeOf(std::size_t index) const;
};

// Why the request cannot be calculated, or nothing: the message names the setting. Checks values
// only (cells of the tables are read, and refused, by the calculation). The calculation makes
// each of these checks itself too, at the moment it first needs the setting.
std::optional<std::string> requestRefusal(const CalcRequest& request);

// The checks of requestRefusal one group at a time, as the calculation makes them.
// The species: their count, weights, shifts or g-values with the frequency, own widths, and
// exact positions only with a frequency.
std::optional<std::string> speciesRefusal(const CalcRequest& request);
// The field-range scale factor.
std::optional<std::string> xScaleRefusal(double xScale);
// A custom range or the observed sweep (nothing for the automatic range).
std::optional<std::string> rangeRefusal(const RangeRequest& range);
// Gamma and every species' width variation, for Lorentzian and Voigt lines (the rows' cells are
// the calculation's to read).
std::optional<std::string> lineShapeRefusal(const CalcRequest& request);
// The harmonic (0, 1 or 2), the modulation amplitude (0 to kMaxWidth gauss, and 0 with harmonic
// 0) and the phase (-kMaxPhase to kMaxPhase degrees).
std::optional<std::string> detectionRefusal(const CalcRequest& request);
// Sigma, the broad component and the number of points.
std::optional<std::string> gridRefusal(const CalcRequest& request);
// The overlay controls (the centre point against 1 only: the observed point count is not known).
std::optional<std::string> overlayRefusal(const Overlay& overlay);

// Each species' centre, in gauss from the first species' centre: its shift without a frequency,
// B0(g) - B0(g of the first) with one. Values as requestRefusal leaves them.
std::vector<long double> speciesShifts(const CalcRequest& request);

}  // namespace velmora
