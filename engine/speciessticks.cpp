#include "engine/speciessticks.h"

#include "engine/calculation.h"
#include "engine/exactsticks.h"
#include "engine/numtext.h"

#include <algorithm>
#include <cmath>

namespace velmora {

SpeciesSticksResult speciesSticks(std::vector<Species>& species, const std::string& frequencyText,
                                  LinePositions positions, const std::string& xScaleDisp)
{
    SpeciesSticksResult result;
    const SpeciesSetup setup = readSpecies(species, frequencyText);
    if (setup.error) {
        result.error = setup.error;
        return result;
    }
    if (positions == LinePositions::Exact && !setup.frequencyGHz) {
        result.error = kExactNeedsFrequencyMessage;
        return result;
    }
    if (setup.frequencyGHz)
        result.centreField = setup.species.front().b0;

    // Each species' own range, as the range pass sets it for its table alone.
    std::vector<RangePassResult> ranges;
    for (Species& s : species) {
        RangePassResult range = rangePass(s.table, xScaleDisp);
        result.ncheck += range.ncheck;
        if (range.error) {
            result.error = range.error;
            result.rangeTooWide = range.rangeTooWide;
            return result;
        }
        ranges.push_back(std::move(range));
    }
    if (result.ncheck == 0)
        return result;

    std::vector<SpeciesSticks> sticks;
    std::vector<SpeciesReach> reaches;
    std::vector<std::string> unknownLabels;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const SpeciesValues& v = setup.species[i];
        const bool usable = ranges[i].ncheck > 0;
        SpeciesSticks own{{}, v.weight, v.shift, v.sigma};
        SpeciesReach reach{1, v.shift, 0};
        if (usable)
            reach.halfWidth = static_cast<std::int64_t>(parseReal(*ranges[i].gauss_max).value_or(1));
        if (positions == LinePositions::FirstOrder) {
            StickResult lattice = stickSpectrum(species[i].table, usable ? *ranges[i].gauss_min : "-1",
                                                usable ? *ranges[i].gauss_max : "1");
            result.messages.insert(result.messages.end(), lattice.messages.begin(), lattice.messages.end());
            result.peakNotFound += lattice.peakNotFound;
            if (lattice.error) {
                result.error = lattice.error;
                result.rangeTooWide = lattice.rangeTooWide;
                return result;
            }
            own.lines = std::move(lattice.sticks.lines);
        } else {
            const ExactRowsRead rows = exactRows(species[i].table);
            if (rows.error) {
                result.error = rows.error;
                return result;
            }
            for (const std::string& label : rows.unknownLabels)
                if (std::find(unknownLabels.begin(), unknownLabels.end(), label) == unknownLabels.end())
                    unknownLabels.push_back(label);
            ExactSticks exact = exactSticks(rows.rows, *v.g, *setup.frequencyGHz);
            if (exact.error) {
                result.error = exact.error;
                return result;
            }
            // In the units of the lattice spectrum, whose lines add up to 100.
            for (StickLine& line : exact.lines) {
                line.intensity = static_cast<double>(static_cast<long double>(line.intensity) * 100);
                reach.exactReach = std::max<long double>(reach.exactReach, std::fabs(line.field));
            }
            own.lines = std::move(exact.lines);
        }
        sticks.push_back(std::move(own));
        reaches.push_back(reach);
    }
    if (!unknownLabels.empty())
        result.messages.push_back(unknownIsotopeNote(unknownLabels));

    const SpeciesFieldRange range = combinedFieldRange(reaches);
    result.gauss_min = range.gauss_min;
    result.gauss_max = range.gauss_max;
    result.groups = combineSpecies(sticks);
    result.species = std::move(sticks);
    return result;
}

}  // namespace velmora
