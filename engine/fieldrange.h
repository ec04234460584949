#pragma once
// The field range of a calculation when the user chooses it: the whole observed sweep or a
// custom interval, in gauss relative to the centre of the spectrum. The automatic range (from
// the couplings and the field scale) stays the range pass's.

#include <optional>
#include <string>

namespace velmora {

enum class FieldRangeMode { Automatic, Observed, Custom };

// An interval of the field axis, gauss relative to the centre.
struct FieldSpan {
    double from = 0, to = 0;
    bool operator==(const FieldSpan&) const = default;
};

struct FieldRangeSetting {
    FieldRangeMode mode = FieldRangeMode::Automatic;
    std::string from = "-25", to = "25";  // custom: the texts of the From and To boxes
    // Observed: the sweep of the loaded spectrum around its centre point (observedSweep);
    // absent when no spectrum with a sweep is loaded.
    std::optional<FieldSpan> observed;
    bool operator==(const FieldRangeSetting&) const = default;
};

// The sweep of an observed spectrum whose fields run from lowField to highField, placed so
// that centreField (the centre point's field, shifted as the overlay shifts it) is at 0.
// Absent when the sweep has no width.
std::optional<FieldSpan> observedSweep(double lowField, double highField, double centreField);

// The message that refuses a range whose lattice would be too large; the same words as the
// stick spectrum's refusal.
std::string rangeTooWideMessage(const std::string& gaussMinText, const std::string& gaussMaxText);

// The ranges of one calculation: the output grid runs over gaussMin..gaussMax; the stick
// lattice is symmetric about the centre, a whole number of gauss wide on either side, and
// holds both the output range and the automatic range (so that every line is placed and its
// tails reach the grid even when it lies outside).
struct ResolvedFieldRange {
    std::string gaussMin, gaussMax;      // output grid
    std::string latticeMin, latticeMax;  // stick lattice
    std::optional<std::string> error;    // refused: names the control
    bool tooWide = false;                // refused for the lattice's size
};

// Resolves the setting against the automatic range texts of the range pass (old interface: the
// pipeline resolves a RangeRequest). Automatic gives those texts back for both ranges unchanged.
ResolvedFieldRange resolveFieldRange(const FieldRangeSetting& setting, const std::string& automaticMin,
                                     const std::string& automaticMax);

// Why a setting cannot be used, whatever the couplings: the message that the calculation would
// give (a custom range that is not two numbers, From not below To, beyond the lattice's limit,
// or the observed sweep without a loaded spectrum). Empty when it can be used.
std::optional<std::string> fieldRangeRefusal(const FieldRangeSetting& setting);

}  // namespace velmora
