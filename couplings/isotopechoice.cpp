/*
 * Fills the selected row for a chosen isotope and works out whether its old coupling can be
 * carried over. The order matters: proposeSwap reads the old label, count and coupling,
 * writeIsotope then replaces all six cells, and applySwap puts back the count and writes the
 * scaled coupling. The IsotopeSwap carries the old values across that write.
 */
#include "couplings/isotopechoice.h"

#include "couplings/couplingediting.h"
#include "engine/numtext.h"

namespace velmora {

TableRow isotopeRowCells(int r, const Isotope& isotope, bool enriched)
{
    return {decimalText(r),
            isotopeLabel(isotope),
            decimalText(isotope.spin2),
            "1",
            "10",
            enriched ? std::string("100") : naturalAbundanceText(isotope)};
}

bool writeIsotope(CouplingTable& table, const Isotope& isotope, bool enriched)
{
    if (!selectedRowExists(table))
        return false;
    const int r = table.row_selected;
    TableRow cells = isotopeRowCells(r, isotope, enriched);
    // The cells are moved out by column index, so the order in isotopeRowCells must match the
    // table's columns.
    for (int col = 0; col < kColumns; ++col)
        table.setCell(col, r, std::move(cells[static_cast<std::size_t>(col)]));
    return true;
}

std::optional<std::string> scaledCoupling(std::string_view couplingText, long double ratio)
{
    const auto value = parseReal(couplingText);
    if (!value)
        return std::nullopt;
    // Rounds in whole hundredths: "0.25" with ratio 0.5 gives 12.5, a tie that goes to the even
    // 12, so the result is "0.12".
    const auto hundredths = roundHalfEven(static_cast<long double>(*value) * ratio * 100);
    if (!hundredths)
        return std::nullopt;
    return formatGeneral(static_cast<long double>(*hundredths) / 100);
}

std::optional<IsotopeSwap> proposeSwap(const CouplingTable& table, const Isotope& to)
{
    if (!selectedRowExists(table))
        return std::nullopt;
    const int r = table.row_selected;
    const Isotope* from = isotopeFromLabel(table.cell(ColNucleus, r));
    if (!from || from->z != to.z || from->a == to.a)
        return std::nullopt;
    const std::string& oldCoupling = table.cell(ColCoupling, r);
    const auto value = parseReal(oldCoupling);
    // The negated comparison turns away a NaN along with zero and negative values.
    if (!value || !(*value > 0))
        return std::nullopt;
    const long double ratio = couplingRatio(*from, to);
    const auto newCoupling = scaledCoupling(oldCoupling, ratio);
    if (!newCoupling)
        return std::nullopt;

    IsotopeSwap swap;
    swap.row = r;
    swap.from = from;
    // Only the address is kept, so the isotope passed in must outlive the swap.
    swap.to = &to;
    swap.count = table.cell(ColCount, r);
    swap.oldCoupling = std::string(trimmed(oldCoupling));
    swap.newCoupling = *newCoupling;
    swap.question = isotopeName(*from) + " -> " + isotopeName(to) +
                    ": scale the coupling constant by the ratio of the nuclear g factors?\n" + swap.oldCoupling +
                    " G x " + formatFixed(ratio, 0, 4) + " = " + swap.newCoupling + " G";
    return swap;
}

bool applySwap(CouplingTable& table, const IsotopeSwap& swap)
{
    // Row 0 holds the headings and must not be written.
    if (swap.row < 1 || swap.row >= table.rowCount())
        return false;
    table.setCell(ColCount, swap.row, swap.count);
    table.setCell(ColCoupling, swap.row, swap.newCoupling);
    return true;
}

}  // namespace velmora
