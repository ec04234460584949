/*
 * Makes the starting points of a search and puts finished values back into the row order of the
 * start. Swapping couplings between unlike rows gives other assignments, and scattering the
 * couplings around given bases gives further starts. Both the swaps and the final reordering rest
 * on the same test of which rows can trade values without changing the model. Values are reached
 * through each coupling's block, so every block must be a valid index into the vectors passed in.
 */
#include "fit/fitsearch.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

namespace velmora {

namespace {

bool sameNucleus(const SearchCoupling& a, const SearchCoupling& b)
{
    return a.species == b.species && a.spin2 == b.spin2 && a.abundance == b.abundance && a.splits && b.splits;
}

// What tells two assignments apart: per coupling, in order, the sorted values of the rows
// interchangeable with it.
std::vector<double> classKey(const std::vector<SearchCoupling>& couplings, const std::vector<double>& x)
{
    // A row that does not split is not interchangeable even with itself and adds nothing. Two
    // interchangeable rows at 3 and 5 give 3, 5, 3, 5 whichever row holds which value.
    std::vector<double> key;
    for (const SearchCoupling& c : couplings) {
        std::vector<double> values;
        for (const SearchCoupling& d : couplings)
            if (interchangeable(c, d))
                values.push_back(x[d.block]);
        std::sort(values.begin(), values.end());
        key.insert(key.end(), values.begin(), values.end());
    }
    return key;
}

// Radical inverse of i in base b: the Halton sequence.
double radicalInverse(std::uint64_t i, std::uint64_t base)
{
    // The digits of i in the base are mirrored behind the point: 6 in base 2 is 110, giving 0.011,
    // or 0 + 0.25 + 0.125 = 0.375.
    double inverse = 0, digit = 1.0 / static_cast<double>(base);
    for (; i > 0; i /= base, digit /= static_cast<double>(base))
        inverse += digit * static_cast<double>(i % base);
    return inverse;
}

// One base per scattered coupling keeps their sequences from moving together. Past 32 couplings
// the bases repeat, and only the random rotation tells those apart.
constexpr std::uint64_t kPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,  31,  37,  41,  43,  47,  53,
                                     59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131};

}  // namespace

bool interchangeable(const SearchCoupling& a, const SearchCoupling& b)
{
    return sameNucleus(a, b) && a.count == b.count;
}

std::vector<std::vector<double>> exchangedStarts(const std::vector<double>& start,
                                                 const std::vector<SearchCoupling>& couplings, std::size_t most)
{
    std::vector<std::vector<double>> starts{start};
    std::vector<std::vector<double>> keys{classKey(couplings, start)};
    for (std::size_t i = 0; i < couplings.size() && starts.size() < most; ++i)
        for (std::size_t j = i + 1; j < couplings.size() && starts.size() < most; ++j) {
            const SearchCoupling &a = couplings[i], &b = couplings[j];
            // Rows of equal count are left out because swapping them only relabels the same
            // assignment.
            if (!sameNucleus(a, b) || a.count == b.count)
                continue;
            // Each swap begins from the given start, so swaps are never chained.
            std::vector<double> x = start;
            std::swap(x[a.block], x[b.block]);
            std::vector<double> key = classKey(couplings, x);
            // Counts 1, 1, 3 at 4, 4, 7 show why keys are compared: moving the 7 to the first or
            // the second row yields the same key, so one start is kept. Swapping equal values
            // repeats the start's own key.
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            keys.push_back(std::move(key));
            starts.push_back(std::move(x));
        }
    return starts;
}

std::vector<std::vector<double>> spreadStarts(const std::vector<std::vector<double>>& bases,
                                              const std::vector<SearchCoupling>& couplings,
                                              const std::vector<double>& lower, const std::vector<double>& upper,
                                              double spread, std::size_t most, std::uint32_t seed)
{
    std::vector<std::size_t> dims;
    // The scatter multiplies the base value, so a coupling at 0 could not move.
    for (const SearchCoupling& c : couplings)
        if (c.splits && bases.front()[c.block] > 0)
            dims.push_back(c.block);
    std::vector<std::vector<double>> starts = bases;
    if (dims.empty() || bases.empty())
        return starts;
    // With most at 100 and 4 bases, each base gets 96 / 4 = 24 scattered starts. The minimum of
    // four takes precedence over most.
    const std::size_t perBase =
        std::max<std::size_t>(4, (most > bases.size() ? most - bases.size() : 0) / bases.size());
    // The fixed seed makes a run repeatable with the same standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> rotation(dims.size());
    for (double& r : rotation)
        r = unit(random);
    for (std::size_t i = 1; i <= perBase; ++i)
        for (const std::vector<double>& base : bases) {
            std::vector<double> x = base;
            for (std::size_t d = 0; d < dims.size(); ++d) {
                double u = radicalInverse(i, kPrimes[d % std::size(kPrimes)]) + rotation[d];
                // Wraps the rotated value back into 0 to 1, which keeps the even spacing.
                u -= std::floor(u);
                const std::size_t b = dims[d];
                // With a base of 10 and a spread of 0.3, u = 0 gives 7, 0.5 gives 10 and values
                // near 1 approach 13, before the bounds apply.
                x[b] = std::clamp(base[b] * (1 - spread + 2 * spread * u), lower[b], upper[b]);
            }
            starts.push_back(std::move(x));
        }
    return starts;
}

void keepTheUsersOrder(const std::vector<double>& start, const std::vector<SearchCoupling>& couplings,
                       std::vector<double>& x)
{
    std::vector<bool> done(couplings.size(), false);
    for (std::size_t i = 0; i < couplings.size(); ++i) {
        if (done[i])
            continue;
        std::vector<std::size_t> members;
        for (std::size_t j = i; j < couplings.size(); ++j)
            if (!done[j] && interchangeable(couplings[i], couplings[j])) {
                members.push_back(couplings[j].block);
                done[j] = true;
            }
        std::vector<std::size_t> byStart = members;
        // The stable sort lets rows with equal starts keep their table order, so the result does
        // not depend on the sort's internals.
        std::stable_sort(byStart.begin(), byStart.end(),
                         [&](std::size_t a, std::size_t b) { return start[a] < start[b]; });
        std::vector<double> fitted;
        for (std::size_t b : members)
            fitted.push_back(x[b]);
        std::sort(fitted.begin(), fitted.end());
        // The smallest fitted value goes to the row that started smallest: starts 5 and 2 fitted
        // as 3 and 8 become 8 and 3. Only interchangeable rows trade values, so the model stays
        // the same.
        for (std::size_t k = 0; k < byStart.size(); ++k)
            x[byStart[k]] = fitted[k];
    }
}

}  // namespace velmora
