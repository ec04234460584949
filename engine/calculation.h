#pragma once
// The old interface of the Calculate command, kept while its callers move to the typed request
// and engine/pipeline.h: settings as the main window's texts, the range pass, the stick
// spectrum and the line shape on range texts, and the Calculator that holds the last spectrum.
// Each converts its texts once and runs the one pipeline or its stages.

#include "engine/couplingtable.h"
#include "engine/fieldrange.h"
#include "engine/latticesticks.h"
#include "engine/lineshapes.h"
#include "engine/pipeline.h"
#include "engine/request.h"
#include "engine/species.h"
#include "engine/spectrum.h"
#include "engine/sticklines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The line-shape and range settings, as the main window's controls hold them (old interface).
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
    FieldRangeSetting fieldRange;  // automatic unless the user chooses a range
};

// The range pass (old interface): purges the unfilled rows (purgeUnfilledRows), counts the
// usable rows and, when there is one, sets the symmetric field range.
struct RangePassResult {
    int ncheck = 0;
    std::optional<std::string> gauss_min, gauss_max;  // texts to write; absent when unchanged
    std::optional<std::string> error;                 // a cell that is not a number, or
    bool rangeTooWide = false;                        // a half-width beyond any lattice
};
RangePassResult rangePass(CouplingTable& table, const std::string& xScaleDisp);

// splittingRefusal on a table's cells, read here (old interface).
std::optional<std::string> splittingRefusal(const CouplingTable& table, std::int64_t n);

// Stick spectrum for the given field range texts (old interface: latticeSticks without a row
// followed). Each split failure appends kPeakNotFoundMessage (up to kMaxPeakMessages) and counts
// in peakNotFound. A table that splittingRefusal refuses gives its message with rangeTooWide
// set, before any allocation.
struct StickResult {
    StickSpectrum sticks;
    std::vector<std::string> messages;
    std::int64_t peakNotFound = 0;
    std::optional<std::string> error;  // conversion failure or refused lattice; sticks invalid
    bool rangeTooWide = false;
};
StickResult stickSpectrum(const CouplingTable& table, const std::string& gaussMinText, const std::string& gaussMaxText);

// Line synthesis, broad component and normalisation on range texts (old interface; the fit sums
// its own sweep through these). Empty optional plus a message when the settings cannot be
// converted or the largest value is not above zero (nothing to normalise).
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

// Why a Calculate stopped before producing a spectrum (old interface; the pipeline's
// StopReason says more).
enum class CalcStop {
    None,                // finished: a new spectrum exists
    NoCoupling,          // no usable row
    InvalidNumber,       // a cell or setting that cannot be used, or a sum that is zero but for rounding
    RangeTooWide,        // refused before allocation: the lattice, the splitting or the work too large
    NothingToNormalise,  // largest value not above zero
    LineShapeRefused,    // gamma or a width variation that cannot broaden these lines
};

// What one Calculate did, for the caller to show and draw.
struct CalcOutcome {
    CalcStop stop = CalcStop::None;
    std::vector<std::string> messages;                // to show in this order
    std::int64_t peakNotFound = 0;                    // all split failures, shown or not
    std::optional<std::string> gauss_min, gauss_max;  // new range texts for both windows
    bool drawn = false;                               // a new spectrum exists: draw it
};

// Holds the state that lives between Calculate commands: ncheck and the last spectrum (old
// interface over the pipeline).
class Calculator {
public:
    // Runs the whole command on the table (purged of its unfilled rows first). The previous
    // spectrum stays when the command stops early.
    CalcOutcome calculate(CouplingTable& table, const CalcSettings& settings);
    // The same for several species (each table purged), the frequency and the line positions of
    // the settings; the width variation of the settings applies to every species, each on its
    // own table's row. One species of shift 0, first order and no frequency gives exactly what
    // the one-table command gives.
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
