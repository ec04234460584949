/*
 * Reads the text settings of several species into numbers, merges their lines into one list per
 * line width, and finds a field range wide enough for them all. With a frequency, readSpecies puts
 * each shift relative to the first species' centre; groupByWidth and combinedHalfWidth take shifts
 * as given. combineSpecies is groupByWidth without width variation, and combinedFieldRange is
 * combinedHalfWidth written as text.
 */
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

// Stops at the first bad setting, so with an error set the result may hold only the species before
// it: look at error before indexing species. A bad g passes without a frequency, a bad shift with
// one, as neither is then read.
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
            // The first species sets the origin, so its own shift is 0. The field goes as 1/g:
            // after a first g of 2, a g of 4 has half the centre field, a shift of minus half the
            // first B0.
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

std::vector<WidthGroup> groupByWidth(const std::vector<SpeciesLines>& species)
{
    long double sum = 0;
    for (const SpeciesLines& s : species)
        sum += s.weight;
    if (!(sum > 0))
        return {};
    std::vector<WidthGroup> groups;
    // Two passes put the species without an own sigma in front. An own sigma equal in value to the
    // common one still gets its own group, as an empty optional never equals a filled one.
    for (const bool own : {false, true}) {
        for (const SpeciesLines& s : species) {
            if (s.sigma.has_value() != own || s.weight == 0)
                continue;  // no part in the sum
            // Coefficients left over with row 0 would otherwise split species that are broadened
            // alike.
            const WidthVariation variation = s.variation.row > 0 ? s.variation : WidthVariation{};
            auto group = std::find_if(groups.begin(), groups.end(), [&](const WidthGroup& g) {
                return g.sigma == s.sigma && g.variation == variation;
            });
            if (group == groups.end())
                group = groups.insert(groups.end(), WidthGroup{s.sigma, variation, {}});
            // The sum runs over all groups, so weights 100 and 300 give shares 0.25 and 0.75 even
            // when the two species differ in width.
            const long double share = s.weight / sum;
            group->lines.reserve(group->lines.size() + s.lines->size());
            for (const ProjectedLine& line : *s.lines)
                group->lines.push_back({static_cast<double>(line.field + s.shift),
                                        static_cast<double>(line.intensity * share), variation.row > 0 ? line.m : 0});
        }
    }
    for (WidthGroup& g : groups) {
        const auto before = [](const ProjectedLine& x, const ProjectedLine& y) {
            return x.field != y.field ? x.field < y.field : x.m < y.m;
        };
        if (!std::is_sorted(g.lines.begin(), g.lines.end(), before))
            std::stable_sort(g.lines.begin(), g.lines.end(), before);
        // Merges in place: out counts the lines kept and never passes i. Intensities 10, 20, 30 at
        // fields 1, 1, 2 with equal m become 30 and 30. The sort above must first make equal lines
        // neighbours.
        std::size_t out = 0;
        for (std::size_t i = 0; i < g.lines.size(); ++i) {
            ProjectedLine& last = g.lines[out > 0 ? out - 1 : 0];
            if (out > 0 && last.field == g.lines[i].field && last.m == g.lines[i].m)
                last.intensity = static_cast<double>(static_cast<long double>(last.intensity) + g.lines[i].intensity);
            else
                g.lines[out++] = g.lines[i];
        }
        g.lines.resize(out);
    }
    return groups;
}

std::vector<StickGroup> combineSpecies(const std::vector<SpeciesSticks>& species)
{
    // Sized once, up front, because all keeps pointers to these lists.
    std::vector<std::vector<ProjectedLine>> lines(species.size());
    std::vector<SpeciesLines> all;
    for (std::size_t i = 0; i < species.size(); ++i) {
        for (const StickLine& l : species[i].lines)
            lines[i].push_back({l.field, l.intensity, 0});
        all.push_back({&lines[i], species[i].weight, species[i].shift, species[i].sigma, {}});
    }
    std::vector<StickGroup> groups;
    for (const WidthGroup& g : groupByWidth(all)) {
        StickGroup group{g.sigma, {}};
        group.lines.reserve(g.lines.size());
        for (const ProjectedLine& l : g.lines)
            group.lines.push_back({l.field, l.intensity});
        groups.push_back(std::move(group));
    }
    return groups;
}

std::int64_t combinedHalfWidth(const std::vector<SpeciesReach>& species)
{
    // Converting a value beyond int64 would be undefined, so the result is capped first.
    constexpr long double kHeld = 4611686018427387904.0L;  // 2^62
    long double half = 0;
    for (const SpeciesReach& s : species) {
        long double own = static_cast<long double>(s.halfWidth);
        if (s.exactReach > 0)
            own = std::max(own, std::ceil(s.exactReach) + 1);
        half = std::max(half, own + std::ceil(std::fabs(s.shift)));
    }
    return static_cast<std::int64_t>(std::min(half, kHeld));
}

SpeciesFieldRange combinedFieldRange(const std::vector<SpeciesReach>& species)
{
    SpeciesFieldRange result;
    result.halfWidth = combinedHalfWidth(species);
    result.gauss_min = formatGeneral(-static_cast<long double>(result.halfWidth));
    result.gauss_max = formatGeneral(static_cast<long double>(result.halfWidth));
    return result;
}

}  // namespace velmora
