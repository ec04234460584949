#include "engine/sticklines.h"

#include "engine/calculation.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <algorithm>

namespace velmora {

namespace {

std::string notANumber(const std::string& text, int row, int col)
{
    return quotedText(text) + " is not a valid number (row " + std::to_string(row) + ", column \"" +
           std::string(CouplingTable::headings()[static_cast<std::size_t>(col)]) + "\").";
}

std::optional<double> realCell(const CouplingTable& table, int col, int row, std::optional<std::string>& error)
{
    const auto v = parseReal(table.cell(col, row));
    if (!v)
        error = notANumber(table.cell(col, row), row, col);
    return v;
}

std::optional<std::int64_t> integerCell(const CouplingTable& table, int col, int row, std::optional<std::string>& error)
{
    const auto v = parseInteger(table.cell(col, row));
    if (!v)
        error = notANumber(table.cell(col, row), row, col);
    return v;
}

// Lattice and split positions are compared after rounding to 1e-7 G, so that last-bit errors
// of the arithmetic cannot decide whether a line lands on a lattice point.
double roundLattice(long double x)
{
    return roundToDecimals(x, 7);
}

// A line while splitting: its lattice point, twice its projection, its intensity.
struct Line {
    std::int64_t index;
    std::int64_t m2;
    double intensity;
};

// One share of intensity on its way to a lattice point; added up in the order made.
struct Share {
    std::int64_t index;
    std::int64_t m2;
    long double amount;
};

}  // namespace

ProjectedStickResult projectedStickSpectrum(const CouplingTable& table, const std::string& gaussMinText,
                                            const std::string& gaussMaxText, int row)
{
    ProjectedStickResult result;
    const auto gmax = parseReal(gaussMaxText);
    const auto gmin = parseReal(gaussMinText);
    if (!gmax || !gmin) {
        result.error = quotedText(gmax ? gaussMinText : gaussMaxText) + " is not a valid number (field range).";
        return result;
    }
    const double x_range = static_cast<double>(static_cast<long double>(*gmax) - *gmin);
    if (!(x_range > 0) || x_range / 2 > kMaxHalfRange) {
        result.error = "The field range from " + gaussMinText + " G to " + gaussMaxText +
                       " G is too wide to calculate: the couplings may span at most " + formatGeneral(kMaxHalfRange) +
                       " G on either side of the centre.";
        result.rangeTooWide = true;
        return result;
    }
    const std::int64_t n = roundHalfEven(static_cast<long double>(x_range) * 200).value_or(0);
    if (auto refusal = splittingRefusal(table, n)) {
        result.error = std::move(refusal);
        result.rangeTooWide = true;
        return result;
    }

    // The lattice is never stored: each point's field is computed when it is needed.
    auto x_gau = [&](std::int64_t i) {
        return roundLattice(*gmin + static_cast<long double>(i) * x_range / (200.0L * x_range));
    };
    auto findPoint = [&](double x_mark) -> std::int64_t {
        const auto guess = roundHalfEven((static_cast<long double>(x_mark) - *gmin) * 200);
        if (!guess)
            return -1;
        for (std::int64_t i = *guess - 1; i <= *guess + 1; ++i)
            if (i >= 0 && i <= n && x_gau(i) == x_mark)
                return i;
        return -1;
    };

    const std::int64_t c = roundHalfEven(static_cast<long double>(x_range) * 100).value_or(0);
    std::vector<Line> lines{{c, 0, 100.0}};
    std::vector<Share> shares;

    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cellEmpty(ColCount, r))
            continue;
        const auto count = integerCell(table, ColCount, r, result.error);
        if (!count)
            return result;
        if (*count <= 0)
            continue;
        const auto abundanceText = realCell(table, ColAbundance, r, result.error);
        if (!abundanceText)
            return result;
        const double abundance = static_cast<double>(static_cast<long double>(*abundanceText) / 100);
        const bool followed = r == row;

        for (std::int64_t nucleus = 0; nucleus < *count; ++nucleus) {
            shares.clear();
            // Lines of one lattice point split alike: they are one line of the lattice.
            for (std::size_t first = 0; first < lines.size();) {
                std::size_t last = first;
                while (last + 1 < lines.size() && lines[last + 1].index == lines[first].index)
                    ++last;
                const std::int64_t p = lines[first].index;
                bool find_check = false;
                const auto D = integerCell(table, ColSpin2, r, result.error);
                if (!D)
                    return result;
                const auto a = realCell(table, ColCoupling, r, result.error);
                if (!a)
                    return result;
                const double x_p = x_gau(p);
                for (std::int64_t j = 0; j <= *D; ++j) {
                    const double x_mark =
                        roundLattice(static_cast<long double>(*a) *
                                         (static_cast<long double>(j) - static_cast<long double>(*D) / 2) +
                                     x_p);
                    const std::int64_t i = findPoint(x_mark);
                    if (i >= 0) {
                        const std::int64_t dm2 = followed ? 2 * j - *D : 0;
                        for (std::size_t k = first; k <= last; ++k)
                            shares.push_back({i, lines[k].m2 + dm2,
                                              static_cast<long double>(lines[k].intensity) * abundance / (*D + 1)});
                        find_check = true;
                    }
                    if (!find_check) {
                        if (result.peakNotFound < kMaxPeakMessages)
                            result.messages.emplace_back(kPeakNotFoundMessage);
                        ++result.peakNotFound;
                    }
                }
                if (abundance != 1)
                    for (std::size_t k = first; k <= last; ++k)
                        shares.push_back(
                            {p, lines[k].m2, (1 - static_cast<long double>(abundance)) * lines[k].intensity});
                first = last + 1;
            }
            // Shares of one line add up in the order they were made, as on the lattice.
            std::stable_sort(shares.begin(), shares.end(), [](const Share& x, const Share& y) {
                return x.index != y.index ? x.index < y.index : x.m2 < y.m2;
            });
            lines.clear();
            for (const Share& s : shares) {
                if (lines.empty() || lines.back().index != s.index || lines.back().m2 != s.m2)
                    lines.push_back({s.index, s.m2, 0.0});
                lines.back().intensity = static_cast<double>(lines.back().intensity + s.amount);
            }
        }
    }

    result.sticks.gaussMin = *gmin;
    result.sticks.n = n;
    result.sticks.lines.reserve(lines.size());
    for (const Line& l : lines)
        result.sticks.lines.push_back({x_gau(l.index), l.intensity, static_cast<double>(l.m2) / 2});
    return result;
}

StickSpectrum mergedByField(const ProjectedSticks& sticks)
{
    StickSpectrum out;
    out.gaussMin = sticks.gaussMin;
    out.n = sticks.n;
    for (const ProjectedLine& l : sticks.lines) {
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
    if (table.cellEmpty(ColCount, row))
        return {0.0};
    const auto count = parseInteger(table.cell(ColCount, row));
    if (!count)
        return {};
    if (*count <= 0)
        return {0.0};
    const auto D = parseInteger(table.cell(ColSpin2, row));
    const auto abundanceText = parseReal(table.cell(ColAbundance, row));
    if (!D || !abundanceText)
        return {};
    const long double full = static_cast<long double>(*count) * static_cast<long double>(*D) / 2;
    const double abundance = static_cast<double>(static_cast<long double>(*abundanceText) / 100);
    if (abundance == 1 || *D % 2 == 0)
        return {static_cast<double>(std::max(full, -full))};
    const long double fewer = static_cast<long double>(*count - 1) * static_cast<long double>(*D) / 2;
    return {static_cast<double>(std::max(full, -full)), static_cast<double>(std::max(fewer, -fewer))};
}

}  // namespace velmora
