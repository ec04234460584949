/*
 * Gives the stick spectrum for a field range typed as text, keeping lines apart by the projection
 * of one followed row. projectedStickSpectrum checks both texts first, so a bad range is refused
 * before the table is read, and latticeSticks does the splitting. mergedByField then folds the
 * projections away by adding neighbours of equal field.
 */
#include "engine/sticklines.h"

#include "engine/fieldrange.h"
#include "engine/latticesticks.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/request.h"

namespace velmora {

ProjectedStickResult projectedStickSpectrum(const CouplingTable& table, const std::string& gaussMinText,
                                            const std::string& gaussMaxText, int row)
{
    ProjectedStickResult result;
    const auto gmax = parseReal(gaussMaxText);
    const auto gmin = parseReal(gaussMinText);
    if (!gmax || !gmin) {
        // When both texts are unreadable, the upper limit is the one named.
        result.error = quotedText(gmax ? gaussMinText : gaussMaxText) + " is not a valid number (field range).";
        return result;
    }
    const double x_range = static_cast<double>(static_cast<long double>(*gmax) - *gmin);
    // The negated test also refuses NaN, along with equal or reversed limits.
    if (!(x_range > 0) || x_range / 2 > kMaxHalfRange) {
        result.error = rangeTooWideMessage(gaussMinText, gaussMaxText);
        result.rangeTooWide = true;
        return result;
    }
    LatticeSticks lattice = latticeSticks(readTableCells(table), *gmin, *gmax, row);
    result.messages = std::move(lattice.messages);
    result.peakNotFound = lattice.peakNotFound;
    result.error = std::move(lattice.error);
    result.rangeTooWide = lattice.refused;
    if (!result.error)
        result.sticks = std::move(lattice.sticks);
    return result;
}

StickSpectrum mergedByField(const ProjectedSticks& sticks)
{
    StickSpectrum out;
    out.gaussMin = sticks.gaussMin;
    out.n = sticks.n;
    for (const ProjectedLine& l : sticks.lines) {
        // Only the last output line is compared, so lines of equal field must arrive next to each
        // other: fields 1, 1, 2 with intensities 1, 2, 3 give 3 and 3.
        if (!out.lines.empty() && out.lines.back().field == l.field)
            out.lines.back().intensity =
                static_cast<double>(static_cast<long double>(out.lines.back().intensity) + l.intensity);
        else
            out.lines.push_back({l.field, l.intensity});
    }
    return out;
}

std::vector<double> projectionLimits(const CouplingTable& table, int row)
{
    if (row < 1 || row >= table.rowCount())
        return {};
    return projectionLimits(readTableCells(table), row);
}

}  // namespace velmora
