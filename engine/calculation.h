#pragma once
// The Calculate command without any window: the range pass, the stick spectrum on the field
// lattice, line synthesis and normalisation. Messages that the program shows are returned in
// order as values; nothing here prints, throws across the interface or opens a window.

#include "engine/couplingtable.h"
#include "engine/fieldrange.h"
#include "engine/lineshapes.h"
#include "engine/species.h"
#include "engine/spectrum.h"
#include "engine/sticklines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kNoCouplingMessage = "No coupling defined yet!";
inline constexpr const char* kPeakNotFoundMessage =
    "ERROR: the peak position has not been found!! Perhaps, too small X-axix scale!!";

// Largest half-width of the field range, in gauss, for which a lattice is built; a wider range
// is refused before anything is allocated (200 lattice points per gauss).
inline constexpr double kMaxHalfRange = 50000.0;

// The line-shape and range settings, as the main window's controls hold them.
struct CalcSettings {
    std::string xScaleDisp = "1.5";  // field scale factor (text of X_Scale_Disp)
    std::string sigma = "1.0";       // sigma_disp, gauss
    int no_points = 2000;            // intervals of the output grid
    bool broad = false;              // CheckBox1
    std::string sigma2 = "100";      // sigma2_disp, gauss
    std::string yFactor = "100";     // Y_factor
    LineShapeSettings lineShape;     // Gaussian unless the line-shape panel says otherwise
    std::string frequency;           // microwave frequency, GHz; blank: off (relative field)
    LinePositions positions = LinePositions::FirstOrder;
    FieldRangeSetting fieldRange;    // automatic unless the user chooses a range
};

// The range pass: deletes unfilled rows (setting row_selected to each one deleted), counts the
// usable rows and, when there is one, sets the symmetric field range.
struct RangePassResult {
    int ncheck = 0;
    std::optional<std::string> gauss_min, gauss_max;  // texts to write; absent when unchanged
    std::optional<std::string> error;                 // a cell that is not a number, or
    bool rangeTooWide = false;                        // a half-width beyond any lattice
};
RangePassResult rangePass(CouplingTable& table, const std::string& xScaleDisp);

// Bounds far above any real radical (no nucleus has 2I above 18, no group 1000 nuclei), so that
// a table typed or read by mistake is refused at once instead of running for hours or filling
// the memory. The work counts the split positions that the splitting would visit at most:
// eighteen groups of thirty spin-5/2 nuclei with couplings from 0.10 to 0.27 G, whose lines
// fill the lattice, stay below the limit and take a few seconds.
inline constexpr std::int64_t kMaxTableSpin2 = 40;
inline constexpr std::int64_t kMaxTableCount = 1000;
inline constexpr long double kMaxSplitWork = 2e8L;

// Why a table would be refused before its splitting on a lattice of points 0..n: a row whose
// 2I or count is beyond the bounds, or a table whose splitting would take more work than
// kMaxSplitWork; the message names the row. Empty when the splitting may run (and also when a
// cell is not a number, which the splitting itself reports).
std::optional<std::string> splittingRefusal(const CouplingTable& table, std::int64_t n);

// The peak-not-found messages kept in order; further failures are only counted.
inline constexpr std::int64_t kMaxPeakMessages = 10000;

// Stick spectrum for the given field range texts. Each split failure appends
// kPeakNotFoundMessage (up to kMaxPeakMessages) and counts in peakNotFound. A table that
// splittingRefusal refuses gives its message with rangeTooWide set, before any allocation.
struct StickResult {
    StickSpectrum sticks;
    std::vector<std::string> messages;
    std::int64_t peakNotFound = 0;
    std::optional<std::string> error;  // conversion failure or refused lattice; sticks invalid
    bool rangeTooWide = false;
};
StickResult stickSpectrum(const CouplingTable& table, const std::string& gaussMinText, const std::string& gaussMaxText);

// Line synthesis, broad component and normalisation. Empty optional plus a message when the
// settings cannot be converted or the largest value is not above zero (nothing to normalise).
struct LineShapeResult {
    std::optional<Spectrum> spectrum;
    std::optional<std::string> error;
    bool nothingToNormalise = false;  // the largest value is not above zero
    long double scale = 0;            // the factor that took the largest value to 100
};
LineShapeResult lineShape(const StickSpectrum& sticks, const std::string& gaussMinText, const std::string& gaussMaxText,
                          const CalcSettings& settings);
// The same for Lorentzian and Voigt lines (settings.lineShape), each line with its own width.
// The broad component stays a Gaussian derivative.
LineShapeResult lineShape(const ProjectedSticks& sticks, const std::string& gaussMinText,
                          const std::string& gaussMaxText, const CalcSettings& settings);

// Why a Calculate stopped before producing a spectrum.
enum class CalcStop {
    None,                // finished: a new spectrum exists
    NoCoupling,          // no usable row
    InvalidNumber,       // a cell or setting that is not a number
    RangeTooWide,        // refused before allocation: the lattice or the splitting too large
    NothingToNormalise,  // largest value not above zero
    LineShapeRefused,    // gamma or a width variation that cannot broaden these lines
};

inline constexpr const char* kWidthVariationSpeciesMessage =
    "A width that varies with one row's nuclei needs one species and first-order line positions.";

// What one Calculate did, for the caller to show and draw.
struct CalcOutcome {
    CalcStop stop = CalcStop::None;
    std::vector<std::string> messages;                // to show in this order
    std::int64_t peakNotFound = 0;                    // all split failures, shown or not
    std::optional<std::string> gauss_min, gauss_max;  // new range texts for both windows
    bool drawn = false;                               // a new spectrum exists: draw it
};

// Holds the state that lives between Calculate commands: ncheck and the last spectrum.
class Calculator {
public:
    // Runs the whole command on the table (which the range pass may purge). The previous
    // spectrum stays when the command stops early.
    CalcOutcome calculate(CouplingTable& table, const CalcSettings& settings);
    // The same for several species (each table may be purged), the frequency and the line
    // positions of the settings: every species' sticks, each width group broadened with its
    // own sigma, the groups summed and the sum normalised once. One species of shift 0, first
    // order and no frequency gives exactly what the one-table command gives.
    CalcOutcome calculate(std::vector<Species>& species, const CalcSettings& settings);

    // True when the last spectrum can be drawn and saved.
    bool hasSpectrum() const { return ncheck_ > 0 && !spectrum_.empty(); }
    const Spectrum& spectrum() const { return spectrum_; }
    const StickSpectrum& sticks() const { return sticks_; }
    // The line shape that broadened the last spectrum, for the record of a saved file.
    const LineShapeSettings& lineShapeUsed() const { return lineShape_; }
    // With a frequency, the first species' centre field B0 in gauss: the origin of the field axis.
    std::optional<long double> centreField() const { return centreField_; }
    // Each species' own spectrum on the output grid of the last spectrum, scaled as in the sum
    // (the same factor that took the sum to 100), in the order of the species; the broad
    // component belongs to none. One species on first-order positions: the spectrum itself.
    // Empty after the one-table command.
    const std::vector<Spectrum>& components() const { return components_; }

private:
    int ncheck_ = 0;
    Spectrum spectrum_;
    StickSpectrum sticks_;
    LineShapeSettings lineShape_;
    std::optional<long double> centreField_;
    std::vector<Spectrum> components_;
};

}  // namespace velmora
