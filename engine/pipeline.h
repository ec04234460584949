#pragma once
// The calculation: one typed request in, one result out, the same stages on every path. The
// range pass of every species -> the field range (automatic over every species and its exact
// reach, the observed sweep, or custom) and one check of the lattice -> the estimate of the
// work, refused beyond its limits -> every species' sticks (first order on the lattice, at their
// own fields when the couplings are off it, or exact) -> the detected line shape per group of
// one width (every shape, harmonic, modulation and phase, each species' own width variation) ->
// each species' part, their sum and the broad component (detected alike) -> normalisation.
// Messages are returned in order as values; nothing here prints, throws across the interface or
// opens a window.

#include "engine/request.h"
#include "engine/species.h"
#include "engine/spectrum.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kNoCouplingMessage = "No coupling defined yet!";

// Why a calculation ended without a spectrum.
enum class StopReason {
    None,                // finished: the result holds the spectrum
    NoCoupling,          // no usable row in any species
    InvalidInput,        // a setting or a cell that cannot be used
    RangeTooWide,        // refused before allocation: the range, the lattice or the splitting too large
    LineShapeRefused,    // gamma or a width variation that cannot broaden these lines
    NothingToNormalise,  // no value above zero
    OnlyRounding,        // the largest value is within the rounding of the sum: nothing real to normalise
    Cancelled,           // the cancel flag was set
    TooMuchWork,         // refused before the work: its estimate is beyond what a calculation may take
};

// What one calculation may take, estimated before any line is built: several species together
// may give at most this many lines (one species has its splitting's own bounds), and the line
// shapes at most this many evaluations of a tabulated line (a few seconds).
inline constexpr long double kMaxTotalLines = 4e6L;
inline constexpr long double kMaxShapeWork = 2e9L;

struct CalcResult {
    StopReason stop = StopReason::None;
    std::vector<std::string> messages;       // to show in this order; a refusal comes last
    std::int64_t peakNotFound = 0;           // all split failures, shown or not
    int usableRows = 0;                      // rows with a count above 0, over every species read
    std::optional<FieldSpan> range;          // the output grid's ends, gauss from the centre, once resolved
    std::optional<long double> centreField;  // with a frequency: the first species' B0, gauss (the origin)
    // Every species' lines weighted, moved to its centre and merged by field: the intensities add
    // up to 100. Set once the sticks are built (also when nothing could be normalised).
    StickSpectrum sticks;
    // Each species' own lines about its own centre (lattice lines add up to 100, so do exact
    // ones), with its weight, shift and own width.
    std::vector<SpeciesSticks> species;
    Spectrum spectrum;  // normalised so that the largest value is 100; empty unless finished
    // Each species' part on the output grid, scaled as in the sum; the broad component belongs to
    // none. One species on first-order positions without a shift: the spectrum itself.
    std::vector<Spectrum> components;
    long double scale = 0;  // the factor that took the largest value to 100

    bool finished() const { return stop == StopReason::None; }
};

// Runs every stage on the request. The tables must have been purged of unfilled rows
// (purgeUnfilledRows). Each setting is checked, with requestRefusal's message, when a stage
// first needs it, so a bad cell met earlier is reported first, as it always was. `cancel` (may
// be null) is polled between the stages and inside the long loops.
CalcResult calculate(const CalcRequest& request, const std::atomic<bool>* cancel = nullptr);

// The same up to the sticks: range, usable rows, sticks, species and messages, no spectrum (and
// no check of sigma, the broad component and the points).
CalcResult calculateSticks(const CalcRequest& request, const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora
