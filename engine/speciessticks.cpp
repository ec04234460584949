/*
 * Runs a stick calculation from text settings: readSpecies turns them into numbers, a CalcRequest
 * carries them to calculateSticks, and the outcome is put back as range texts, groups and
 * messages. A setting refused by readSpecies returns before any table is changed.
 */
#include "engine/speciessticks.h"

#include "engine/numtext.h"
#include "engine/pipeline.h"

#include <limits>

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
    CalcRequest request;
    request.species.clear();
    for (std::size_t i = 0; i < species.size(); ++i) {
        purgeUnfilledRows(species[i].table);
        SpeciesRequest s;
        s.table = species[i].table;
        s.weight = static_cast<double>(setup.species[i].weight);
        // With a frequency the request places species by g, so the resolved shift is not passed.
        s.shift = setup.frequencyGHz ? 0.0 : static_cast<double>(setup.species[i].shift);
        s.g = setup.species[i].g ? static_cast<double>(*setup.species[i].g) : s.g;
        s.sigma = setup.species[i].sigma;
        request.species.push_back(std::move(s));
    }
    if (setup.frequencyGHz)
        request.frequency = static_cast<double>(*setup.frequencyGHz);
    request.positions = positions;
    // Unreadable text becomes NaN rather than the default 1.5, leaving the calculation to judge
    // it.
    request.xScale = parseReal(xScaleDisp).value_or(std::numeric_limits<double>::quiet_NaN());
    CalcResult r = calculateSticks(request);
    result.ncheck = r.usableRows;
    result.peakNotFound = r.peakNotFound;
    result.messages = std::move(r.messages);
    result.centreField = r.centreField;
    // This stop is not reported as an error: its last message is dropped, and pop_back needs one
    // to be there.
    if (r.stop == StopReason::NoCoupling) {
        result.messages.pop_back();
        return result;
    }
    if (!r.finished()) {
        if (result.messages.empty())
            result.messages.emplace_back("The calculation was cancelled.");
        // The last message becomes the error and leaves the list, so it is not held twice.
        result.error = result.messages.back();
        result.messages.pop_back();
        result.rangeTooWide = r.stop == StopReason::RangeTooWide;
        return result;
    }
    result.gauss_min = formatGeneral(r.range->from);
    result.gauss_max = formatGeneral(r.range->to);
    // Must come before the move below takes r.species away.
    result.groups = combineSpecies(r.species);
    result.species = std::move(r.species);
    return result;
}

}  // namespace velmora
