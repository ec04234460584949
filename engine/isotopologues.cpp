/*
 * Replaces one species by the set of species that natural isotope abundance makes of one table
 * row. The row's atoms are split over the isotopes of its element, plus a non-magnetic remainder,
 * in every possible way. Each split becomes a copy of the species with its own rows, and with the
 * original weight times the chance of that split. The number of splits is checked against the
 * species limit before they are built, and on an error the species come back unchanged.
 */
#include "engine/isotopologues.h"

#include "engine/isotopes.h"
#include "engine/numtext.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// One way of holding the row's atoms: the isotope (null for non-magnetic) and its share.
struct Kind {
    const Isotope* isotope = nullptr;
    long double share = 0;  // natural abundance / 100
};

long double factorial(int n)
{
    // Floating point, because 21! already exceeds 64 bits.
    long double f = 1;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

// Every split of n atoms over `kinds` counts, the first kind's count falling slowest.
void compositions(int n, std::size_t kinds, std::vector<int>& current, std::vector<std::vector<int>>& out)
{
    // The last kind takes whatever remains, so each path ends in exactly one split. Two atoms over
    // two kinds give {2,0}, {1,1}, {0,2}. current must be empty on the first call and kinds at
    // least 1; each push is undone, so current leaves as it came.
    if (current.size() + 1 == kinds) {
        current.push_back(n);
        out.push_back(current);
        current.pop_back();
        return;
    }
    for (int k = n; k >= 0; --k) {
        current.push_back(k);
        compositions(n - k, kinds, current, out);
        current.pop_back();
    }
}

long double splitCount(int n, std::size_t kinds)
{
    // C(n + kinds - 1, kinds - 1)
    long double c = 1;
    // Each step yields a whole binomial coefficient. For n = 3 and three kinds: 1 x 4 / 1 = 4,
    // then 4 x 5 / 2 = 10 splits.
    for (std::size_t i = 1; i < kinds; ++i)
        c = c * (n + static_cast<long double>(i)) / static_cast<long double>(i);
    return c;
}

// `table` with its row `row` replaced by `rows`, renumbered; the selection kept.
CouplingTable withRowReplaced(const CouplingTable& table, int row, const std::vector<TableRow>& rows)
{
    CouplingTable t;
    // rows may be empty, when no atom of the split is magnetic; the table then loses a row.
    t.setRowCount(table.rowCount() - 1 + static_cast<int>(rows.size()));
    int out = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const std::vector<TableRow> here = r == row ? rows : std::vector<TableRow>{table.row(r)};
        for (const TableRow& cells : here) {
            for (int c = 0; c < kColumns; ++c)
                t.setCell(c, out, cells[static_cast<std::size_t>(c)]);
            // Later rows move when the number of rows changes, so the row labels are written
            // afresh. Row 0 keeps its own cell.
            if (out > 0)
                t.setCell(ColRow, out, std::to_string(out));
            ++out;
        }
    }
    t.col_selected = table.col_selected;
    t.row_selected = table.row_selected;
    return t;
}

}  // namespace

MixtureResult naturalIsotopeMixture(const std::vector<Species>& species, std::size_t speciesIndex, int row)
{
    // Starting from a copy of the input gives the error returns their unchanged list, and lets
    // original and table refer to the input while the result is edited.
    MixtureResult result{species, std::nullopt};
    if (speciesIndex >= species.size() || row < 1 || row >= species[speciesIndex].table.rowCount()) {
        result.error = "Select the row first!!";
        return result;
    }
    const Species& original = species[speciesIndex];
    const CouplingTable& table = original.table;
    const Isotope* own = isotopeFromLabel(table.cell(ColNucleus, row));
    if (!own) {
        result.error = "The row names no known isotope: there is no natural mixture to make.";
        return result;
    }
    const auto count = parseInteger(table.cell(ColCount, row));
    const auto coupling = parseReal(table.cell(ColCoupling, row));
    const auto weight = parseReal(original.weight);
    if (!count || *count < 1 || *count > 1000 || !coupling || !weight) {
        result.error = "Input Error!!! Please check!!!";
        return result;
    }

    std::vector<Kind> kinds;
    long double magnetic = 0;
    for (const Isotope& iso : isotopes())
        if (iso.z == own->z) {
            // The abundance comes from the isotope table; the row's own abundance cell is not
            // used.
            const auto abundance = parseReal(iso.abundanceText);
            kinds.push_back({&iso, static_cast<long double>(abundance.value_or(0)) / 100});
            magnetic += kinds.back().share;
        }
    // Abundances are given to a few digits: a rest below 1e-9 is no non-magnetic isotope.
    if (1 - magnetic > 1e-9L)
        kinds.push_back({nullptr, 1 - magnetic});
    // One kind means a single isotope making up the whole element, so the only split would be the
    // row itself.
    if (kinds.size() < 2) {
        result.error = isotopeName(*own) + " is the only isotope of its element: there is no mixture to make.";
        return result;
    }
    // The most abundant kind comes first, so the first split puts every atom in it. Kinds with
    // equal shares keep their order.
    std::stable_sort(kinds.begin(), kinds.end(), [](const Kind& x, const Kind& y) { return x.share > y.share; });

    const int n = static_cast<int>(*count);
    const long double made = splitCount(n, kinds.size());
    // One is subtracted because the original species gives up its place.
    if (made + static_cast<long double>(species.size()) - 1 > kMaxSpecies) {
        result.error = "A natural isotope mixture of this row needs " + formatGeneral(made) + " species; at most " +
                       std::to_string(kMaxSpecies) + " species are possible.";
        return result;
    }

    std::vector<std::vector<int>> splits;
    std::vector<int> current;
    compositions(n, kinds.size(), current, splits);

    std::vector<Species> made_species;
    for (const std::vector<int>& split : splits) {
        Species s = original;
        // The multinomial chance: n! over the factorials of the counts, times each share to the
        // power of its count. Two atoms with shares 0.75 and 0.25 give 0.5625, 0.375 and 0.0625,
        // which add up to 1, so the total weight is kept.
        long double chance = factorial(n);
        std::string composition;
        std::vector<TableRow> rows;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            chance = chance / factorial(split[i]) * std::pow(kinds[i].share, split[i]);
            // The skip comes after chance is updated: non-magnetic atoms count towards the
            // probability but get no table row.
            if (split[i] == 0 || !kinds[i].isotope)
                continue;
            const Isotope& iso = *kinds[i].isotope;
            const std::string name = isotopeName(iso);
            composition +=
                (composition.empty() ? "" : ", ") + (split[i] > 1 ? std::to_string(split[i]) + " x " : "") + name;
            TableRow r = table.row(row);
            r[ColNucleus] = isotopeLabel(iso);
            r[ColSpin2] = std::to_string(iso.spin2);
            r[ColCount] = std::to_string(split[i]);
            // The row's own isotope keeps its coupling text untouched. Another one is scaled by
            // the g-factor ratio and rounded: 3.3 G at a ratio of 0.1234 becomes 0.41.
            if (&iso != own)
                r[ColCoupling] = formatGeneral(roundToDecimals(*coupling * couplingRatio(*own, iso), 2));
            // The abundance is now in the species weight; leaving a smaller share here would count
            // it twice.
            r[ColAbundance] = "100";
            rows.push_back(r);
        }
        if (composition.empty())
            composition = "no magnetic " + own->symbol;

        s.table = withRowReplaced(table, row, rows);
        s.weight = formatGeneral(static_cast<long double>(*weight) * chance);
        s.name = original.name.empty() ? composition : original.name + ": " + composition;
        made_species.push_back(std::move(s));
    }
    // Heaviest species first, judged by the weights as written; equal ones keep the order of the
    // splits.
    std::stable_sort(made_species.begin(), made_species.end(), [](const Species& x, const Species& y) {
        return parseReal(x.weight).value_or(0) > parseReal(y.weight).value_or(0);
    });
    // The new species take the place of the old one, so those before and after it keep their
    // order.
    result.species.erase(result.species.begin() + static_cast<std::ptrdiff_t>(speciesIndex));
    result.species.insert(result.species.begin() + static_cast<std::ptrdiff_t>(speciesIndex), made_species.begin(),
                          made_species.end());
    return result;
}

}  // namespace velmora
