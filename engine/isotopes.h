#pragma once
// The magnetic isotopes: every naturally occurring isotope with a nuclear spin, compiled into
// the program from engine/data/isotopes.tsv (sources in engine/data/README.md). Used by the
// isotope chooser, by velmora-calc --isotopes, and wherever a coupling moves from one isotope
// to another.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Isotope {
    int z = 0;            // atomic number
    int a = 0;            // mass number
    std::string symbol;   // "C"
    std::string element;  // "carbon"
    int spin2 = 0;        // twice the nuclear spin: 1 for I = 1/2
    double g_n = 0;       // nuclear g factor, sign included
    // The file's own texts, so that nothing is lost to a conversion.
    std::string spinText;       // "0.5"
    std::string gnText;         // "+1.4048236"
    std::string abundanceText;  // natural abundance in percent, "100.0", "33.832"
};

// The table's text as compiled in (heading line, then one tab-separated line per isotope).
std::string_view isotopeTableSource();

// Reads a table in that format. On success `error` is empty; otherwise it names the first bad
// line and `isotopes` holds the lines before it.
struct IsotopeTableParse {
    std::vector<Isotope> isotopes;
    std::string error;
};
IsotopeTableParse parseIsotopeTable(std::string_view text);

// The compiled-in table, in file order (by Z, then A). Parsed once, on first use.
const std::vector<Isotope>& isotopes();

// "13C": mass number and symbol.
std::string isotopeName(const Isotope& isotope);

// The spin as the nucleus labels write it: "1/2", "1", "5/2".
std::string spinFraction(int spin2);

// The coupling table's label, in the nucleus menu's style: "13C (I=1/2)", "14N (I=1)".
std::string isotopeLabel(const Isotope& isotope);

// Natural abundance as the coupling table writes it: the file's digits without trailing zeros
// after the point ("1.07", "33.832", "100" for "100.0", "0.72" for "0.7200").
std::string naturalAbundanceText(const Isotope& isotope);

// The isotope that a nucleus label names: its first word ("13C" of "13C (I=1/2)", "2H" of
// "2H (D; I=1)") read as mass number and symbol. Null for a label that names no known isotope.
const Isotope* isotopeFromLabel(std::string_view label);

// The isotope with this atomic number and mass number, or null.
const Isotope* findIsotope(int z, int a);

// How a hyperfine coupling scales from one isotope to another of the same nucleus position:
// |g_n(to) / g_n(from)|. The table holds coupling magnitudes, so the sign is dropped.
long double couplingRatio(const Isotope& from, const Isotope& to);

// velmora-calc --isotopes: the heading line and one line per isotope, tab-separated, the
// columns and texts of the compiled-in table, each line ending in "\n".
std::string isotopeTableText();

}  // namespace velmora
