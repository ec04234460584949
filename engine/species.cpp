#include "engine/species.h"

#include "engine/numtext.h"
#include "engine/resonance.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

std::string speciesError(std::size_t index, const std::string& what, const std::string& text)
{
    return "'" + text + "' is not a valid " + what + " (species " + std::to_string(index + 1) + ").";
}

}  // namespace

SpeciesSetup readSpecies(const std::vector<Species>& species, const std::string& frequencyText)
{
    SpeciesSetup result;
    if (species.empty() || species.size() > kMaxSpecies) {
        result.error = "There must be 1 to " + std::to_string(kMaxSpecies) + " species.";
        return result;
    }
    if (!trimmed(frequencyText).empty()) {
        const auto nu = parseReal(frequencyText);
        if (!nu || !(*nu > 0)) {
            result.error = "'" + frequencyText + "' is not a valid microwave frequency (GHz above 0).";
            return result;
        }
        result.frequencyGHz = *nu;
    }
    long double sum = 0;
    long double firstB0 = 0;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const Species& s = species[i];
        SpeciesValues v;
        const auto weight = parseReal(s.weight);
        if (!weight || *weight < 0) {
            result.error = speciesError(i, "weight (0 or above)", s.weight);
            return result;
        }
        v.weight = *weight;
        sum += v.weight;
        if (result.frequencyGHz) {
            const auto g = parseReal(s.g);
            if (!g || !(*g > 0)) {
                result.error = speciesError(i, "g-value (above 0)", s.g);
                return result;
            }
            v.g = *g;
            v.b0 = centreField(*v.g, *result.frequencyGHz);
            if (i == 0)
                firstB0 = *v.b0;
            v.shift = *v.b0 - firstB0;
        } else {
            const auto shift = parseReal(s.shift);
            if (!shift) {
                result.error = speciesError(i, "field shift (gauss)", s.shift);
                return result;
            }
            v.shift = *shift;
        }
        if (!trimmed(s.sigma).empty()) {
            const auto sigma = parseReal(s.sigma);
            if (!sigma || !(*sigma > 0)) {
                result.error = speciesError(i, "line width (sigma above 0)", s.sigma);
                return result;
            }
            v.sigma = *sigma;
        }
        result.species.push_back(v);
    }
    if (!(sum > 0)) {
        result.error = "The weights of the species add up to 0: nothing to calculate.";
        result.species.clear();
    }
    return result;
}

std::vector<StickGroup> combineSpecies(const std::vector<SpeciesSticks>& species)
{
    long double sum = 0;
    for (const SpeciesSticks& s : species)
        sum += s.weight;
    if (!(sum > 0))
        return {};
    std::vector<StickGroup> groups(1);
    for (const SpeciesSticks& s : species) {
        if (s.weight == 0)
            continue;  // no part in the sum
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const StickGroup& g) { return g.sigma == s.sigma; });
        if (group == groups.end()) {
            groups.push_back({s.sigma, {}});
            group = groups.end() - 1;
        }
        const long double share = s.weight / sum;
        for (const StickLine& line : s.lines)
            group->lines.push_back(
                {static_cast<double>(line.field + s.shift), static_cast<double>(line.intensity * share)});
    }
    if (groups.front().lines.empty() && groups.size() > 1)
        groups.erase(groups.begin());
    for (StickGroup& g : groups) {
        std::stable_sort(g.lines.begin(), g.lines.end(),
                         [](const StickLine& x, const StickLine& y) { return x.field < y.field; });
        std::size_t out = 0;
        for (std::size_t i = 0; i < g.lines.size(); ++i) {
            if (out > 0 && g.lines[out - 1].field == g.lines[i].field)
                g.lines[out - 1].intensity =
                    static_cast<double>(static_cast<long double>(g.lines[out - 1].intensity) + g.lines[i].intensity);
            else
                g.lines[out++] = g.lines[i];
        }
        g.lines.resize(out);
    }
    return groups;
}

SpeciesFieldRange combinedFieldRange(const std::vector<SpeciesReach>& species)
{
    SpeciesFieldRange result;
    for (const SpeciesReach& s : species) {
        std::int64_t own = s.halfWidth;
        if (s.exactReach > 0)
            own = std::max(own, static_cast<std::int64_t>(std::ceil(s.exactReach)) + 1);
        own += static_cast<std::int64_t>(std::ceil(std::fabs(s.shift)));
        result.halfWidth = std::max(result.halfWidth, own);
    }
    result.gauss_min = formatGeneral(-static_cast<long double>(result.halfWidth));
    result.gauss_max = formatGeneral(static_cast<long double>(result.halfWidth));
    return result;
}

}  // namespace velmora
