#pragma once
// The settings of a calculation as the front ends take them: velmora-calc from its options, the
// Python module from its keywords. Each front end names a setting in its own words; the values
// a setting accepts, and what the refusal says it needs, are the same for both. Qt-free.

#include "engine/request.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class Setting : unsigned char {
    Sigma,
    Points,
    Scale,
    Broad,
    Shape,
    Gamma,
    WidthVariation,
    Range,
    Center,
    FieldFine,
    YScale,
    YOffset,
    Weights,
    Shifts,
    G,
    Frequency,
    Order,
    Observed,
    Fit,
    Free,
    Fix,
    Seed,
    Sticks,
    Output,
    Help,
    Isotopes,
    // The detection, and the field axis velmora-calc shows.
    Harmonic,
    ModAmp,
    Phase,
    FieldAxis,
    FieldUnit,
};
inline constexpr std::size_t kSettingCount = static_cast<std::size_t>(Setting::FieldUnit) + 1;

// Which settings a command line gave, or a TABLE recorded.
class SettingSet {
public:
    bool has(Setting s) const { return bits_.test(static_cast<std::size_t>(s)); }
    void add(Setting s) { bits_.set(static_cast<std::size_t>(s)); }

private:
    std::bitset<kSettingCount> bits_;
};

// How a front end names a setting in its messages: velmora-calc "--mw-freq", mentioned with its
// value as "--mw-freq GHZ"; the Python module "mw_freq" both times.
struct SettingNames {
    std::string (*name)(Setting);
    std::string (*mention)(Setting);
    const char* onePer;  // what a list of values per species gives one for: "TABLE", "species"
};

// What a value of the setting must be, to follow its name in a refusal ("needs an integer from
// 100 to 10000"). The forms with commas ("needs SIGMA2,Y: ...") are the command line's.
std::string_view settingNeed(Setting setting);
// The refusal of a value: the name, a blank and the need.
std::string refusedValue(const SettingNames& names, Setting setting);
// "NAME needs MENTION", for a setting given without one it depends on.
std::string needsOther(const SettingNames& names, Setting setting, Setting needed);

// A file name or a text from a file in a message, in double quotes: shortened, control
// characters shown as '?', so that a huge or binary argument cannot flood the terminal.
std::string quotedName(std::string_view text);
// The same without the quotes, where a message names a file bare.
std::string shownName(std::string_view text);

// Each puts the value given for one setting into the request; false when the setting does not
// take it. Sigma is any width within the request's bounds (`text` goes into the record as it
// is); the scale factor 1.0 to 10.0 in steps of 0.1; the broad component two positive integers;
// gamma above 0; the frequency above 0 (the request's check bounds it above); the harmonic 0, 1
// or 2; the modulation amplitude and the phase within the request's bounds (modulation with
// harmonic 0 is left to detectionRefusal, as either may come from elsewhere).
bool putSigma(double value, std::string text, CalcRequest& request);
bool putPoints(std::int64_t value, CalcRequest& request);
bool putScale(double value, CalcRequest& request);
bool putBroad(std::int64_t sigma, std::int64_t factor, CalcRequest& request);
bool putShape(std::string_view name, CalcRequest& request);
bool putGamma(double value, CalcRequest& request);
bool putRange(double from, double to, CalcRequest& request);  // finite, from below to
void putObservedRange(CalcRequest& request);
// Center (from 1), FieldFine, YScale, YOffset within their controls' bounds.
bool putOverlayValue(Setting setting, std::int64_t value, CalcRequest& request);
bool putFrequency(double value, CalcRequest& request);
bool putOrder(std::string_view name, CalcRequest& request);  // "first" or "exact"
bool putHarmonic(std::int64_t value, CalcRequest& request);
bool putModAmp(double value, CalcRequest& request);
bool putPhase(double value, CalcRequest& request);

// The name of a shape as the options take it: "gaussian", "lorentzian", "voigt".
std::string_view shapeOptionName(LineShape shape);

// Values given for every species at once, laid over the species once the TABLEs are read.
struct SpeciesLists {
    std::optional<std::vector<double>> weights, shifts, g;  // g: one for all, or one each
    std::optional<WidthVariation> widthVariation;           // for every species
};
// A weight, a shift or a g-value as a list takes it: 0 or above, finite, above 0.
bool listValueValid(Setting list, double value);
// "ROW,B,C" as its parts: a row from 1, two finite numbers.
std::optional<WidthVariation> widthVariationOf(std::int64_t row, double B, double C);

// What a front end shows of a calculation's messages: each in order, but of the lines lost
// because their peak position was not found only the first kShownPeakMessages, the rest
// counted in `moreLost` ("12 more lines lost: the peak position has not been found").
inline constexpr std::int64_t kShownPeakMessages = 20;
struct ShownMessages {
    std::vector<std::string> lines;
    std::optional<std::string> moreLost;
};
ShownMessages shownMessages(const std::vector<std::string>& messages, std::int64_t peakNotFound);

}  // namespace velmora
