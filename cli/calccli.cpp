/*
 * Turns command-line arguments into one spectrum calculation, then writes the result as text or
 * hands the numbers back to a caller. Both entry points go through compute(), which parses the
 * arguments, reads the tables, lays the options over what the files recorded, imports the observed
 * spectrum, calculates and, if asked, fits. The order matters: a project file fills in option
 * values that were not given, so the tables must be read before the overlay and settings are
 * built. Checks return the reason for a refusal; loaders print their reason to the error stream
 * and return nothing. Output is written after compute() has succeeded.
 */
#include "cli/calccli.h"

#include "cli/calcinput.h"

#include "engine/calculation.h"
#include "engine/isotopes.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "export/safefile.h"
#include "export/samefile.h"
#include "fit/fitreport.h"
#include "fit/spectrumfit.h"
#include "observed/observedimport.h"
#include "observed/observedrange.h"
#include "observed/overlaycheck.h"
#include "project/project.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace velmora {

namespace {

// Streamed as it stands, not used as a format string, so the doubled percent sign and the
// backslash sequences of the example reach the reader as they must be typed for the shell's
// printf. The limits and defaults quoted here are repeated by hand from parseOptions and Options;
// a change there needs the same change in this text.
constexpr const char* kUsage =
    "Usage: velmora-calc [--sigma S] [--points N] [--scale F] [--broad SIGMA2,Y]\n"
    "                   [--shape SHAPE] [--gamma G] [--width-variation ROW,B,C]\n"
    "                   [--weights W1,W2,...] [--shifts S1,S2,...] [--mw-freq GHZ] [--g G1,G2,...]\n"
    "                   [--order first|exact] [--sticks] [--range FROM,TO] [-o FILE] TABLE [TABLE...]\n"
    "       velmora-calc --observed SPECTRUM [--center K] [--field-fine F] [--y-scale S]\n"
    "                    [--y-offset O] [other options as above] TABLE\n"
    "       velmora-calc --fit --observed SPECTRUM [options as above] TABLE\n"
    "       velmora-calc --isotopes\n"
    "\n"
    "Calculates the isotropic ESR spectrum of the coupling table TABLE and writes it in the\n"
    "format of File > Save_Calculated_Spectrum (to FILE, or to standard output). With\n"
    "--observed, imports the measured spectrum SPECTRUM as File > Import_Observed_ESR_Spectrum\n"
    "does and writes the format of File > Save_Observed_and_Calculated_Data instead. With\n"
    "--fit, first fits the model to the observed spectrum, starting from TABLE, the sigma, the\n"
    "line shape and the overlay options, prints each value (start, fitted +- standard error,\n"
    "rounded) and the RMS residuals to standard error, and writes the file of the rounded values.\n"
    "\n"
    "TABLE  the coupling table as a saved spectrum file holds it: one line per row, six cells\n"
    "       separated by tabs, the heading row first; or a whole saved calculated-spectrum\n"
    "       file (its table, sigma and line shape are used), or a project file (.velmora: its\n"
    "       table, sigma, points, scale, broad component, overlay and species, each unless an\n"
    "       option gives it). \"-\" reads standard input. Several TABLEs are several species, summed;\n"
    "       a saved file that records species gives all of them (and its frequency and line\n"
    "       positions, unless an option gives them).\n"
    "--sigma S          line width in gauss, a positive multiple of 0.1 (default 1.0)\n"
    "--points N         intervals of the output grid, 100 to 10000 (default 2000)\n"
    "--scale F          field-range scale factor, 1.0 to 10.0 in steps of 0.1 (default 1.5)\n"
    "--broad SIGMA2,Y   add the broad component of width SIGMA2 and factor Y (positive integers)\n"
    "--shape SHAPE      line shape: gaussian (default), lorentzian or voigt (the Gaussian of\n"
    "                   width sigma convolved with the Lorentzian of half width gamma)\n"
    "--gamma G          Lorentzian half width at half maximum in gauss, above 0 (needed by\n"
    "                   lorentzian and voigt, ignored by gaussian)\n"
    "--width-variation ROW,B,C  Lorentzian half width gamma + B*m + C*m^2 for each line, m being\n"
    "                   the total spin projection of the nuclei of table row ROW (B, C in gauss)\n"
    "--weights W1,W2,...  relative weight of each species, 0 or above (default 100 each)\n"
    "--shifts S1,S2,...   field shift of each species in gauss (default 0 each; not with --mw-freq)\n"
    "--mw-freq GHZ      microwave frequency in GHz: each species is centred at the field of its\n"
    "                   g-value, the field axis measured from the first species' centre\n"
    "--g G1[,G2,...]    g-value of every species, or one for each (default 2.0023; needs --mw-freq)\n"
    "--order first|exact  line positions: first order on the 0.005 G lattice (default), or exact\n"
    "                   (Breit-Rabi) fields, which need --mw-freq\n"
    "--sticks           write the line list instead of the spectrum: one line per line, its field\n"
    "                   from the centre (gauss, 6 decimals), a tab and its intensity, the\n"
    "                   intensities adding up to 100\n"
    "--range FROM,TO    field range in gauss relative to the centre, FROM below TO: the output\n"
    "                   grid runs from FROM to TO inclusive in --points steps (default: from the\n"
    "                   couplings and --scale)\n"
    "--range observed   field range of the whole observed sweep around its centre point (needs\n"
    "                   --observed)\n"
    "-o FILE            write to FILE instead of standard output\n"
    "--observed SPECTRUM  the measured spectrum: a text file of two numbers a line (field in\n"
    "                   gauss, intensity), or a Bruker file pair (.DSC/.DTA or .par/.spc)\n"
    "--center K         observed data point placed at field 0, 1 to its point count\n"
    "                   (default: half the point count, rounded down)\n"
    "--field-fine F     further field shift in whole gauss, -20 to 20 (default 0)\n"
    "--y-scale S        observed intensity scale in percent, 1 to 10000 (default 100)\n"
    "--y-offset O       observed intensity offset, -100 to 100 (default 0)\n"
    "--fit              fit the model first (needs --observed): by default the couplings, the\n"
    "                   widths of the line shape, the field position and the intensity scale\n"
    "--free LIST        with --fit, let these vary too; LIST is names separated by commas:\n"
    "                   couplings, a1, a2, ... (one row's coupling, usable rows counted from 1),\n"
    "                   sigma, gamma, width-b, width-c, center, scale, offset\n"
    "--fix LIST         with --fit, hold these at their given values (same names)\n"
    "--seed N           with --fit, spreads the starts of the fit's search (default 1); the\n"
    "                   same seed gives the same result\n"
    "--isotopes         write the magnetic isotopes that Other isotope... offers, tab-separated\n"
    "                   (Z, A, symbol, element, spin, g_n, natural abundance in percent)\n"
    "\n"
    "Exit status: 0 done; 1 nothing to calculate (no coupling, nothing to normalise);\n"
    "2 refused (bad option, input or file: a fit that fails, a file that cannot be read or\n"
    "written, an output that is one of the inputs); 3 written, but with a warning the user\n"
    "must see (lines lost because their peak position was not found, or a fit written but\n"
    "judged poor: the reasons are printed).\n"
    "\n"
    "Example:\n"
    "  printf 'Row\\tNucleus\\tNuclear Spin x 2\\tNo. of Coupled Nuclei\\tCoupling Const (G)\\tAbundance (%%)\\n"
    "1\\t14N (I=1)\\t2\\t1\\t15.3\\t100\\n' | velmora-calc --sigma 0.5 -o nitroxide.txt -\n";

// The command line after parsing, later completed by tableFromProject. An empty optional means
// "not given", which lets a later step tell a missing option from one that happens to equal the
// default. Fields with a plain default need a separate flag for that.
struct Options {
    std::optional<std::string> sigma;
    int points = 2000;
    std::string scaleText = "1.5";
    bool broad = false;
    // Options given on the command line win over a project's values.
    bool pointsGiven = false, scaleGiven = false, broadGiven = false;
    // Kept as text because the calculation settings take them as text; parseOptions rebuilds them
    // from the parsed integers.
    std::string sigma2 = "100", yFactor = "100";
    std::optional<std::string> output;
    std::vector<std::string> tables;
    bool help = false;
    bool isotopes = false;
    // Line shape; each overrides what a saved TABLE file records.
    std::optional<LineShape> shape;
    // Unset leaves the value to the saved file. Whether a half width is needed at all is known
    // once the file's shape and --shape have been merged, so calcSettings makes that check, not
    // the parser.
    std::optional<double> gamma;
    std::optional<WidthVariation> widthVariation;
    std::optional<FieldRangeSetting> range;  // overrides a project's
    // The observed spectrum and the overlay, as the overlay controls would hold them.
    std::optional<std::string> observed;
    // Unset means the centre that the import proposes, unless a project supplies one.
    std::optional<int> center;
    std::optional<int> fieldFine, yScale, yOffset;
    bool fit = false;
    // Names of fit parameters to free and to fix, and the search's seed.
    std::vector<std::string> freeNames, fixNames;
    // Unset leaves the seed that FitInput starts with.
    std::optional<std::uint32_t> seed;
    // Species, frequency and line positions; lists are checked against the species count
    // once the tables are read.
    std::optional<std::vector<std::string>> weights, shifts, gValues;
    std::optional<std::string> frequency;
    std::optional<LinePositions> positions;
    bool sticks = false;
};

// "A,B,C": values that each pass `valid`, as the texts given (one value: a list of one).
std::optional<std::vector<std::string>> listOf(const std::string& text, bool (*valid)(double))
{
    // The texts are collected, not the numbers, because the species fields they end up in hold
    // text. Spaces around a value are dropped: "100, 50" gives "100" and "50".
    std::vector<std::string> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string value(trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        const auto v = parseReal(value);
        // The size test runs before the push, so a list can reach kMaxSpecies values and one more
        // refuses the whole text. The finite test comes before `valid`, which therefore does not
        // have to deal with NaN or infinity.
        if (!v || !std::isfinite(*v) || !valid(*v) || values.size() >= kMaxSpecies)
            return std::nullopt;
        values.push_back(std::move(value));
        if (comma == std::string::npos)
            return values;
        start = comma + 1;
    }
}

// A file name or a text from a file in a message, in double quotes: shortened, control
// characters shown as '?', so that a huge or binary argument cannot flood the terminal.
std::string quotedName(const std::string& text)
{
    // Counts on quotedText putting one quote character at each end, and swaps those two for double
    // quotes. Calling front() and back() on an empty string would be undefined.
    std::string q = quotedText(text);
    q.front() = '"';
    q.back() = '"';
    return q;
}

// The same without the quotes, where a message names a file bare.
std::string shownName(const std::string& text)
{
    // Cuts off the same two end characters. If quotedText returned fewer than two characters, the
    // length here would wrap round.
    const std::string q = quotedText(text);
    return q.substr(1, q.size() - 2);
}

// Names --free and --fix accept. Species weights, shifts and g-values have names but no
// parameters yet.
std::optional<std::string> fitNameRefusal(const std::string& name)
{
    // An empty result means the name is accepted, here and in the other checks that return a
    // reason. Being on this list does not mean the current model has the parameter: gamma passes
    // here even for a Gaussian line, and fitChoices decides later.
    static const char* const known[] = {"couplings", "sigma", "gamma", "width-b", "width-c", "center", "scale", "offset"};
    for (const char* k : known)
        if (name == k)
            return std::nullopt;
    if (name.size() > 1 && name[0] == 'a') {
        const auto n = parseInteger(name.substr(1));
        // Comparing with the number written back allows a single spelling per row: "a1" passes,
        // while "a01" gives 1, whose text "1" differs from "01", and is refused. fitChoices
        // compares names as text, so another spelling would find no parameter there.
        if (n && *n >= 1 && *n <= 1'000'000 && std::to_string(*n) == name.substr(1))
            return std::nullopt;
    }
    // Recognised so that the user learns why they are refused instead of being told that the name
    // is unknown.
    if (name == "weights" || name == "shifts" || name == "g")
        return name + " cannot be fitted: the model holds one species only";
    return "unknown fit parameter " + quotedName(name) +
           " (couplings, a1, a2, ..., sigma, gamma, width-b, width-c, center, scale, offset)";
}

// Appends the names of one --free or --fix list to `names`, so a repeated option adds to the
// earlier list. The result is empty on success and otherwise the message. Names are compared
// untrimmed, unlike the values in listOf: "a1, sigma" is refused because of the space before
// sigma.
std::optional<std::string> splitFitNames(const std::string& option, const std::string& list,
                                         std::vector<std::string>& names)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Catches an empty list as well as a doubled or trailing comma: "a1," yields "a1" and then
        // an empty name.
        if (name.empty())
            return option + " needs names separated by commas, such as a1,sigma";
        if (const auto refusal = fitNameRefusal(name))
            return option + ": " + *refusal;
        names.push_back(name);
        if (comma == std::string::npos)
            return std::nullopt;
        from = comma + 1;
    }
}

// Wraps the message of a refused command line, without the program name, which compute() puts in
// front. An empty optional of this type means the arguments were accepted.
struct Refusal {
    std::string reason;
};

// FROM,TO (finite numbers, FROM below TO) or "observed".
std::optional<FieldRangeSetting> rangeOf(const std::string& text)
{
    // The two ends are stored as the texts given; the parsed numbers serve to check them. For
    // "-25,25" the range holds "-25" and "25". Equal ends such as "5,5" are refused, since the
    // grid needs a width above zero.
    FieldRangeSetting range;
    if (text == "observed") {
        range.mode = FieldRangeMode::Observed;
        return range;
    }
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    range.mode = FieldRangeMode::Custom;
    range.from = text.substr(0, comma);
    range.to = text.substr(comma + 1);
    const auto from = parseReal(range.from);
    const auto to = parseReal(range.to);
    if (!from || !to || !std::isfinite(*from) || !std::isfinite(*to) || !(*from < *to))
        return std::nullopt;
    return range;
}

// A positive multiple of 0.1, as the sigma steppers can show it.
bool isSigmaText(const std::string& text)
{
    const auto v = parseReal(text);
    if (!v || !(*v > 0))
        return false;
    // Rounds to whole tenths and demands that the tenths, divided back, give the same double. For
    // 0.3 the product is a hair under 3, rounds to 3, and 3/10 converts back to 0.3: accepted. For
    // 0.25 the product 2.5 rounds to 2, and 0.2 differs: refused. For 0.04 the result is 0 tenths,
    // which the test above zero stops. A plain remainder test would fail on values such as 0.3
    // that binary cannot hold exactly.
    const auto tenths = roundHalfEven(static_cast<long double>(*v) * 10);
    return tenths && *tenths > 0 && static_cast<double>(static_cast<long double>(*tenths) / 10) == *v;
}

// The match is exact and in lower case, so "Voigt" is refused.
std::optional<LineShape> shapeNamed(const std::string& name)
{
    if (name == "gaussian")
        return LineShape::Gaussian;
    if (name == "lorentzian")
        return LineShape::Lorentzian;
    if (name == "voigt")
        return LineShape::Voigt;
    return std::nullopt;
}

// "ROW,B,C": a row from 1 and two finite numbers.
std::optional<WidthVariation> widthVariationOf(const std::string& text)
{
    const std::size_t first = text.find(',');
    // With no comma the missing position is passed on, so the single test below covers both no
    // comma and just one. "1,0.1,0.05" splits into row 1, B 0.1 and C 0.05.
    const std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const auto row = parseInteger(text.substr(0, first));
    const auto B = parseReal(text.substr(first + 1, second - first - 1));
    const auto C = parseReal(text.substr(second + 1));
    // The upper bound keeps the conversion to int in range. Whether the table has that row is not
    // checked here, as no table has been read yet.
    if (!row || *row < 1 || *row > 1'000'000 || !B || !C || !std::isfinite(*B) || !std::isfinite(*C))
        return std::nullopt;
    return WidthVariation{static_cast<int>(*row), *B, *C};
}

// Reads the arguments from left to right into `o` and stops at the first one it refuses. A
// repeated single-valued option replaces the earlier value, while TABLEs and the --free and --fix
// names accumulate. Rules that involve two options wait until the loop is over, so the options may
// come in any order.
std::optional<Refusal> parseOptions(const std::vector<std::string>& args, Options& o)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--observed=a=b.txt" names the file "a=b.txt". Short
        // options such as -o are not split.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        // Gives the option's value: the part after the equals sign, or else the next argument. The
        // second case advances the loop index, so that the value is not read again as an option or
        // TABLE; call it once per option. A following argument is taken even when it starts with a
        // minus sign, which is what lets "--range -25,25" and "--shifts -1,2" work.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--isotopes") {
            o.isotopes = true;
        } else if (arg == "--sigma") {
            const auto v = value();
            if (!v || !isSigmaText(*v))
                return Refusal{"--sigma needs a positive multiple of 0.1, such as 1.0 or 0.3"};
            o.sigma = *v;
        } else if (arg == "--points") {
            const auto v = value();
            const auto n = v ? parseInteger(*v) : std::nullopt;
            if (!n || *n < 100 || *n > 10000)
                return Refusal{"--points needs an integer from 100 to 10000"};
            o.points = static_cast<int>(*n);
            o.pointsGiven = true;
        } else if (arg == "--scale") {
            const auto v = value();
            const auto f = v ? parseReal(*v) : std::nullopt;
            // The same round trip as in isSigmaText. 1.25 becomes 12.5 tenths, rounds to 12 and
            // fails because 1.2 differs. The range test alone is not enough: 0.96 rounds to 10
            // tenths, which is in range, and is caught by the comparison with 1.0.
            const auto tenths = f ? roundHalfEven(static_cast<long double>(*f) * 10) : std::nullopt;
            if (!tenths || *tenths < 10 || *tenths > 100 ||
                static_cast<double>(static_cast<long double>(*tenths) / 10) != *f)
                return Refusal{"--scale needs a factor from 1.0 to 10.0 in steps of 0.1"};
            // The text the scale box would show for this step.
            o.scaleText = formatGeneral(static_cast<long double>(*tenths) / 10);
            o.scaleGiven = true;
        } else if (arg == "--broad") {
            const auto v = value();
            // A missing value and a missing comma both end up as npos, so one test below refuses
            // either.
            const auto comma = v ? v->find(',') : std::string::npos;
            const auto s2 = comma != std::string::npos ? parseInteger(v->substr(0, comma)) : std::nullopt;
            const auto y = comma != std::string::npos ? parseInteger(v->substr(comma + 1)) : std::nullopt;
            if (!s2 || !y || *s2 < 1 || *y < 1)
                return Refusal{"--broad needs SIGMA2,Y: two positive integers such as 100,100"};
            o.broad = true;
            o.broadGiven = true;
            o.sigma2 = std::to_string(*s2);
            o.yFactor = std::to_string(*y);
        } else if (arg == "--shape") {
            const auto v = value();
            const auto shape = v ? shapeNamed(*v) : std::nullopt;
            if (!shape)
                return Refusal{"--shape needs gaussian, lorentzian or voigt"};
            o.shape = *shape;
        } else if (arg == "--gamma") {
            const auto v = value();
            const auto g = v ? parseReal(*v) : std::nullopt;
            if (!g || !(*g > 0) || !std::isfinite(*g))
                return Refusal{"--gamma needs a half width in gauss above 0, such as 0.2"};
            o.gamma = *g;
        } else if (arg == "--width-variation") {
            const auto v = value();
            const auto w = v ? widthVariationOf(*v) : std::nullopt;
            if (!w)
                return Refusal{"--width-variation needs ROW,B,C: a table row from 1 and two numbers in gauss, "
                               "such as 1,0.1,0.05"};
            o.widthVariation = *w;
        } else if (arg == "--range") {
            const auto v = value();
            const auto range = v ? rangeOf(*v) : std::nullopt;
            if (!range)
                return Refusal{"--range needs FROM,TO in gauss with FROM below TO, such as -25,25, or observed"};
            o.range = *range;
        } else if (arg == "--observed") {
            const auto v = value();
            if (!v || v->empty())
                return Refusal{"--observed needs a file name"};
            o.observed = *v;
        } else if (arg == "--center" || arg == "--field-fine" || arg == "--y-scale" || arg == "--y-offset") {
            // The four integer overlay options differ in their target, limits and wording alone.
            // The reference member makes the assignment at the end of this branch write straight
            // into the chosen field of `o`.
            struct Bounds {
                std::optional<int>& target;
                long long low, high;
                const char* range;
            };
            // The spectrum has not been read at this point, so --center can be held only to the
            // largest count an import allows. importObserved compares it with the real number of
            // points.
            Bounds b = arg == "--center" ? Bounds{o.center, 1, kMaxObservedPoints, "from 1 to the observed point count"}
                       : arg == "--field-fine" ? Bounds{o.fieldFine, kFieldFineMin, kFieldFineMax, "from -20 to 20"}
                       : arg == "--y-scale"    ? Bounds{o.yScale, kYScaleMin, kYScaleMax, "from 1 to 10000"}
                                               : Bounds{o.yOffset, kYOffsetMin, kYOffsetMax, "from -100 to 100"};
            const auto v = value();
            const auto n = v ? parseInteger(*v) : std::nullopt;
            if (!n || *n < b.low || *n > b.high)
                return Refusal{arg + " needs an integer " + b.range};
            b.target = static_cast<int>(*n);
        } else if (arg == "--fit") {
            if (inlineValue)
                return Refusal{"--fit takes no value"};
            o.fit = true;
        } else if (arg == "--free" || arg == "--fix") {
            const auto v = value();
            if (!v)
                return Refusal{arg + " needs a list of parameter names"};
            if (const auto refusal = splitFitNames(arg, *v, arg == "--free" ? o.freeNames : o.fixNames))
                return Refusal{*refusal};
        } else if (arg == "--seed") {
            const auto v = value();
            const auto n = v ? parseInteger(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 4294967295LL)
                return Refusal{"--seed needs an integer from 0 to 4294967295"};
            o.seed = static_cast<std::uint32_t>(*n);
        } else if (arg == "--weights" || arg == "--shifts" || arg == "--g") {
            const auto v = value();
            // Weights may be 0, shifts may be any finite number and g-values must be above 0. The
            // number of values is not compared with the species here, because one saved file can
            // bring several species; applySpeciesOptions does that.
            auto list = !v                   ? std::nullopt
                        : arg == "--weights" ? listOf(*v, [](double x) { return x >= 0; })
                        : arg == "--shifts"  ? listOf(*v, [](double) { return true; })
                                             : listOf(*v, [](double x) { return x > 0; });
            if (!list)
                return Refusal{arg == "--weights"  ? "--weights needs W1,W2,...: one weight (0 or above) per species"
                               : arg == "--shifts" ? "--shifts needs S1,S2,...: one field shift in gauss per species"
                                                   : "--g needs G1[,G2,...]: one g-value above 0, or one per species"};
            (arg == "--weights" ? o.weights : arg == "--shifts" ? o.shifts : o.gValues) = std::move(list);
        } else if (arg == "--mw-freq") {
            const auto v = value();
            const auto f = v ? parseReal(*v) : std::nullopt;
            if (!f || !(*f > 0) || !std::isfinite(*f))
                return Refusal{"--mw-freq needs a frequency in GHz above 0, such as 9.5"};
            // Stays text, as the species record stores it; the number parsed above serves as a
            // check.
            o.frequency = std::string(trimmed(*v));
        } else if (arg == "--order") {
            const auto v = value();
            if (v && *v == "first")
                o.positions = LinePositions::FirstOrder;
            else if (v && *v == "exact")
                o.positions = LinePositions::Exact;
            else
                return Refusal{"--order needs first or exact"};
        } else if (arg == "--sticks") {
            if (inlineValue)
                return Refusal{"--sticks takes no value"};
            o.sticks = true;
        } else if (arg == "-o" || arg == "--output") {
            const auto v = value();
            if (!v || v->empty())
                return Refusal{"-o needs a file name"};
            o.output = *v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is one character long and so falls through to the TABLEs, where it stands
            // for standard input.
            return Refusal{"unknown option " + shownName(arg) + " (see --help)"};
        } else {
            if (o.tables.size() >= kMaxSpecies)
                return Refusal{"at most " + std::to_string(kMaxSpecies) + " TABLEs may be given"};
            o.tables.push_back(arg);
        }
    }
    // --help and --isotopes waive the need for a TABLE but nothing else: "--help --points 5" is
    // still refused, for the points.
    if (!o.help && !o.isotopes && o.tables.empty())
        return Refusal{"no TABLE given (see --help)"};
    if (o.gValues && !o.frequency)
        return Refusal{"--g needs --mw-freq GHZ"};
    if (o.shifts && o.frequency)
        return Refusal{"--shifts cannot be used with --mw-freq: the g-values place the species"};
    if (o.fit && o.sticks)
        return Refusal{"--fit cannot be used with --sticks"};
    // Runs before any project is read, so overlay values that a project later puts into these same
    // fields do not trip it.
    if (!o.observed && (o.center || o.fieldFine || o.yScale || o.yOffset))
        return Refusal{"--center, --field-fine, --y-scale and --y-offset need --observed SPECTRUM"};
    if (o.fit && !o.observed)
        return Refusal{"--fit needs --observed SPECTRUM"};
    if (o.range && o.range->mode == FieldRangeMode::Observed && !o.observed)
        return Refusal{"--range observed needs --observed SPECTRUM"};
    if (!o.fit && (!o.freeNames.empty() || !o.fixNames.empty() || o.seed))
        return Refusal{"--free, --fix and --seed need --fit"};
    // Compares the names as written. "--free a1 --fix couplings" therefore passes, although both
    // cover a1; fitChoices settles such overlaps by applying --fix last.
    for (const std::string& name : o.freeNames)
        if (std::find(o.fixNames.begin(), o.fixNames.end(), name) != o.fixNames.end())
            return Refusal{name + " is given both to --free and to --fix"};
    return std::nullopt;
}

// Exit statuses.
constexpr int kWritten = 0;
// For a calculation that stopped because there was no coupling or nothing to normalise, as opposed
// to a refused input.
constexpr int kNothingToWrite = 1;
// Also the value compute() starts from, so an early return that sets nothing else reports a
// refusal.
constexpr int kRefused = 2;
// The output has been written in full; the reasons for the warning are on the error stream.
constexpr int kWrittenWithWarning = 3;

// Peak-not-found messages shown before the rest are only counted.
constexpr std::int64_t kShownPeakMessages = 20;

// The TABLE argument's bytes, from standard input for "-"; empty when it cannot be read or is
// refused for its size.
std::optional<std::string> readTableSource(const std::string& name, std::istream& in, std::ostream& err)
{
    // An error is reported here with the argument's name, so the caller can stop without printing
    // anything itself.
    TableSource source = readTableArgument(name, in);
    if (source.error) {
        err << "velmora-calc: cannot read " << quotedName(name) << ": " << *source.error << '\n';
        return std::nullopt;
    }
    return std::move(source.text);
}

// The observed spectrum and the overlay controls as the options set them.
struct ObservedInput {
    // Held together because the overlay's centre is an index into this spectrum's points and means
    // nothing for another one.
    ObservedSpectrum spectrum;
    Overlay overlay;
};

// Reads the measured spectrum and builds its overlay. Call it after the TABLEs have been read: by
// then `o` also holds the overlay values of a project, so the precedence is option, then project,
// then the import's centre or the Overlay defaults.
std::optional<ObservedInput> importObserved(const Options& o, std::ostream& err)
{
    ObservedImport imported = importObservedSpectrum(*o.observed);
    if (imported.error) {
        err << "velmora-calc: " << shownName(*o.observed);
        if (imported.errorLine > 0)
            err << ", line " << imported.errorLine;
        err << ": " << *imported.error << '\n';
        return std::nullopt;
    }
    const int nobs = imported.spectrum->nobs();
    Overlay overlay;
    overlay.obsCenter = o.center.value_or(imported.obsCenter);
    overlay.fieldFine = o.fieldFine.value_or(overlay.fieldFine);
    overlay.yScale = o.yScale.value_or(overlay.yScale);
    overlay.yOffset = o.yOffset.value_or(overlay.yOffset);
    // The first moment at which the point count is known. For a file of 1024 points a centre of
    // 1500 is refused here, whether it came from --center or from a project. Without the test the
    // overlay would point past the data.
    if (overlay.obsCenter > nobs) {
        err << "velmora-calc: --center needs an integer from 1 to " << nobs << ", the points of "
            << shownName(*o.observed) << '\n';
        return std::nullopt;
    }
    return ObservedInput{std::move(*imported.spectrum), overlay};
}

// A project in TABLE's place: its table and sigma, and its line-shape, grid and overlay values
// wherever no option was given. The embedded observed points are not used: --observed names
// the spectrum.
std::optional<TableReadResult> tableFromProject(const std::string& name, const std::string& text, Options& o,
                                                std::ostream& err)
{
    // Besides returning the table, this changes `o`: project values go into the fields that the
    // command line left open, and importObserved and calcSettings later read them as if they had
    // been typed.
    const ProjectRead read = readProject(text);
    if (!read.project) {
        err << "velmora-calc: " << name << ": " << read.error << '\n';
        return std::nullopt;
    }
    const Project& p = *read.project;
    if (!o.pointsGiven)
        o.points = p.controls.points;
    // The project stores the scale in tenths: 15 becomes the text of 1.5, the form that --scale
    // also produces.
    if (!o.scaleGiven)
        o.scaleText = formatGeneral(static_cast<long double>(p.controls.xScale) / 10);
    if (!o.broadGiven) {
        o.broad = p.controls.broadComponent;
        o.sigma2 = p.controls.sigma2;
        o.yFactor = p.controls.yFactor;
    }
    if (!o.center)
        o.center = p.observed.overlay.obsCenter;
    if (!o.fieldFine)
        o.fieldFine = p.observed.overlay.fieldFine;
    if (!o.yScale)
        o.yScale = p.observed.overlay.yScale;
    if (!o.yOffset)
        o.yOffset = p.observed.overlay.yOffset;
    if (!o.range)
        o.range = p.fieldRange;
    TableReadResult table;
    table.table = p.table();
    table.sigma = p.controls.sigma;
    // A Gaussian project leaves the line shape unset, and calcSettings then starts from the
    // default settings.
    if (p.model.lineShape.shape != LineShape::Gaussian)
        table.lineShape = p.model.lineShape;
    // Filled only when the project's species settings differ from the defaults. Otherwise the list
    // stays empty, and compute() makes one species from the table.
    if (!(p.species == ProjectSpeciesSettings{}))
        table.species = SpeciesRecord{p.allSpecies(), p.species.frequency, p.species.positions};
    return table;
}

// The settings of the calculation: the options, and the sigma of a saved file unless --sigma
// overrides it.
std::optional<CalcSettings> calcSettings(const Options& o, const TableReadResult& read, std::ostream& err)
{
    // The file's sigma is tested only when it will be used: with --sigma given, an odd value in
    // the file does no harm. The option itself has already passed the same test in parseOptions.
    if (!o.sigma && read.sigma && !isSigmaText(*read.sigma)) {
        err << "velmora-calc: the sigma " << quotedName(*read.sigma) << " of " << shownName(o.tables.front())
            << " is not a positive multiple of 0.1\n";
        return std::nullopt;
    }
    // Merged field by field, so shape and half width may come from different places. A file
    // recording voigt with gamma 0.2 can be run with --shape lorentzian and no --gamma.
    LineShapeSettings shape = read.lineShape.value_or(LineShapeSettings{});
    shape.shape = o.shape.value_or(shape.shape);
    shape.gamma = o.gamma.value_or(shape.gamma);
    shape.widthVariation = o.widthVariation.value_or(shape.widthVariation);
    // Has to follow the merge, since either part may come from the file. Writing the test as "not
    // above 0" also stops a NaN.
    if (shape.shape != LineShape::Gaussian && !(shape.gamma > 0)) {
        err << "velmora-calc: --shape " << (shape.shape == LineShape::Voigt ? "voigt" : "lorentzian")
            << " needs --gamma G, the Lorentzian half width in gauss\n";
        return std::nullopt;
    }
    CalcSettings settings;
    settings.lineShape = shape;
    settings.xScaleDisp = o.scaleText;
    // Option first, then the file, then 1.0.
    settings.sigma = o.sigma.value_or(read.sigma.value_or("1.0"));
    settings.no_points = o.points;
    settings.broad = o.broad;
    settings.sigma2 = o.sigma2;
    settings.yFactor = o.yFactor;
    settings.fieldRange = o.range.value_or(FieldRangeSetting{});
    return settings;
}

// What the written file records: the table, sigma and overlay, and the spectrum calculated
// from them.
struct WrittenValues {
    // The coupling table of the first species. The species record below holds its own copy, so a
    // change to one has to be made to the other, as fit() does.
    CouplingTable table;
    std::string sigma;
    Overlay overlay;
    Spectrum spectrum;
    LineShapeSettings lineShape;
    SpeciesRecord species;  // besides the table: recorded when it is more than the table alone
};

// Runs Calculate, passing its messages on; the exit status when it stops without a spectrum.
std::optional<int> calculate(Calculator& calc, std::vector<Species>& species, const CalcSettings& settings,
                             std::ostream& err, bool& linesLost)
{
    // Wraps Calculator::calculate for the command line: prints its messages, sets `linesLost` and
    // turns its stop reason into an exit status. An empty result means a spectrum is ready.
    const CalcOutcome outcome = calc.calculate(species, settings);
    std::int64_t peakShown = 0;
    for (const std::string& m : outcome.messages) {
        // The counter rises only for the peak message, because the right side of && is skipped for
        // others. With 25 lost lines, 20 messages are printed, the loop drops 5, and the summary
        // below reports 5 more. Messages of other kinds are printed without limit.
        if (m == kPeakNotFoundMessage && ++peakShown > kShownPeakMessages)
            continue;
        err << m << '\n';
    }
    if (outcome.peakNotFound > kShownPeakMessages)
        err << "velmora-calc: " << outcome.peakNotFound - kShownPeakMessages
            << " more lines lost: the peak position has not been found\n";
    linesLost = outcome.peakNotFound > 0;
    switch (outcome.stop) {
    case CalcStop::None:
        return std::nullopt;
    case CalcStop::NoCoupling:
    case CalcStop::NothingToNormalise:
        return kNothingToWrite;
    case CalcStop::InvalidNumber:
    case CalcStop::RangeTooWide:
    case CalcStop::LineShapeRefused:
        return kRefused;
    }
    // Reached for a value outside the enumerators; treating it as a refusal keeps it from passing
    // as success.
    return kRefused;
}

// Which parameters the fit may vary: the defaults, then --free, then --fix; a refusal when a
// name stands for no parameter of this table and line shape.
std::optional<std::string> fitChoices(const Options& o, const std::vector<FitParameter>& parameters,
                                      std::vector<bool>& free)
{
    // `free` runs parallel to `parameters`: the same index means the same parameter, so neither
    // may be reordered on its own.
    free.clear();
    for (const FitParameter& p : parameters)
        free.push_back(p.freeByDefault);
    // Sets the flag of each parameter a name covers. "couplings" covers the whole group, so the
    // inner loop goes on after a hit. A name that covers nothing is refused, such as a4 when the
    // table has no parameter of that name.
    const auto apply = [&](const std::string& option, const std::vector<std::string>& names,
                           bool value) -> std::optional<std::string> {
        for (const std::string& name : names) {
            bool found = false;
            for (std::size_t i = 0; i < parameters.size(); ++i)
                if (parameters[i].name == name ||
                    (name == "couplings" && parameters[i].kind == FitParameterKind::Coupling)) {
                    free[i] = value;
                    found = true;
                }
            if (!found)
                return option + ": this table and line shape have no parameter " + name;
        }
        return std::nullopt;
    };
    // --fix comes second and so wins where the two overlap: "--free couplings --fix a1" varies the
    // other couplings and holds a1.
    if (auto refusal = apply("--free", o.freeNames, true))
        return refusal;
    return apply("--fix", o.fixNames, false);
}

// Fits from `values` and replaces them with the rounded result, reporting each value and the
// residuals, and the reasons when the result is poor. The exit status when the fit cannot be
// written; nothing when it can, with `poor` set when it is to be distrusted.
std::optional<int> fit(const Options& o, WrittenValues& values, const CalcSettings& settings,
                       const ObservedInput& observed, std::ostream& err, bool& poor, std::optional<FitResult>& kept)
{
    // The fit starts from the table already calculated, with the same settings, so it begins at
    // the spectrum the user would get without --fit. On any error `values` is left as it was.
    FitInput input;
    input.table = values.table;
    input.settings = settings;
    input.observed = observed.spectrum;
    input.overlay = observed.overlay;
    if (o.seed)
        input.seed = *o.seed;
    if (const auto refusal = fitChoices(o, fitParameters(input.table, settings.lineShape), input.free)) {
        err << "velmora-calc: " << *refusal << '\n';
        return kRefused;
    }
    // Stays false for the whole call, so a fit started here runs to its own end.
    const std::atomic<bool> cancel{false};
    FitResult fitted = fitSpectrum(input, cancel);
    if (fitted.error) {
        err << "velmora-calc: " << *fitted.error << '\n';
        return kRefused;
    }
    for (const FittedValue& v : fitted.values)
        err << fitReportLine(v) << '\n';
    err << fitResidualsText(fitted) << '\n';
    for (const std::string& m : fitted.messages)
        err << m << '\n';
    for (const std::string& reason : fitted.poorReasons)
        err << "velmora-calc: poor fit: " << reason << '\n';
    poor = fitted.poor();
    // Copied before the next statement moves the table, sigma and spectrum out of `fitted`. In the
    // opposite order the caller would keep emptied values.
    kept = fitted;
    values = WrittenValues{std::move(fitted.table),    std::move(fitted.sigma), fitted.overlay,
                           std::move(fitted.spectrum), fitted.lineShape,       std::move(values.species)};
    // The species record carries its own copy of the table, still with the starting couplings.
    // Without this line the written file would hold fitted and unfitted couplings side by side.
    // One species is enough, as applySpeciesOptions refuses a fit with more.
    if (!values.species.species.empty())
        values.species.species.front().table = values.table;
    return std::nullopt;
}

// The calculated-spectrum file, or with an observed spectrum the observed-and-calculated file.
std::optional<std::string> fileBytes(const Options& o, const WrittenValues& values,
                                     const std::optional<ObservedInput>& observed, std::ostream& err)
{
    // The presence of an observed spectrum picks the format. The plain calculated file has no
    // failure path here, while the combined one can be refused with a reason.
    if (!observed)
        return calculatedSpectrumFile(values.table, values.sigma, values.spectrum, values.lineShape, values.species);
    ObservedCalculatedFile file =
        observedCalculatedFile(*o.observed, values.table, values.sigma, observed->spectrum, values.overlay,
                               values.spectrum, values.lineShape, values.species);
    if (file.error) {
        err << "velmora-calc: " << *file.error << '\n';
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// Why -o must not be written: it is the table or the observed spectrum (or its spectrometer
// partner) under another name, and writing it would destroy the input.
std::optional<std::string> outputOverwritesInput(const Options& o)
{
    // Standard output cannot replace an input, so without -o there is nothing to compare. In the
    // same way a TABLE of "-" is left out below, since it stands for a stream and not for a file
    // of that name.
    if (!o.output)
        return std::nullopt;
    std::vector<std::filesystem::path> inputs;
    for (const std::string& table : o.tables)
        if (table != "-")
            inputs.emplace_back(table);
    if (o.observed)
        for (auto& p : observedInputFiles(*o.observed))
            inputs.push_back(std::move(p));
    return overwritesInput(*o.output, inputs);
}

// Sends the bytes to the file or the stream and returns kWritten or kRefused. Warnings are not its
// concern: the callers combine its result with the status of the calculation.
int writeOutput(const std::optional<std::string>& path, const std::string& bytes, std::ostream& out, std::ostream& err)
{
    if (path) {
        if (const auto failure = saveFileAtomically(*path, bytes)) {
            err << "velmora-calc: " << *failure << '\n';
            return kRefused;
        }
        return kWritten;
    }
    out << bytes;
    // Flushed before the test because a buffered stream may accept the bytes and fail only when
    // they leave the buffer, for instance on a full disk. Testing first could report success for
    // lost output.
    out.flush();
    if (!out) {
        err << "velmora-calc: cannot write to standard output\n";
        return kRefused;
    }
    return kWritten;
}

// The species options laid over what the TABLEs gave: a list of one value per species (--g
// also one for all), the frequency and the line positions; the reason when they do not fit.
std::optional<std::string> applySpeciesOptions(const Options& o, SpeciesRecord& record)
{
    // The number of species, not of TABLEs: one saved file may have contributed several. Three
    // species with two weights give "--weights gives 2 values for 3 species (one per TABLE)".
    const std::size_t n = record.species.size();
    const auto lengthRefusal = [n](const char* option, std::size_t given) {
        return std::string(option) + " gives " + std::to_string(given) + (given == 1 ? " value" : " values") + " for " +
               std::to_string(n) + (n == 1 ? " species" : " species") + " (one per TABLE)";
    };
    if (o.weights && o.weights->size() != n)
        return lengthRefusal("--weights", o.weights->size());
    if (o.shifts && o.shifts->size() != n)
        return lengthRefusal("--shifts", o.shifts->size());
    if (o.gValues && o.gValues->size() != n && o.gValues->size() != 1)
        return lengthRefusal("--g", o.gValues->size());
    for (std::size_t i = 0; i < n; ++i) {
        Species& s = record.species[i];
        if (o.weights)
            s.weight = (*o.weights)[i];
        if (o.shifts)
            s.shift = (*o.shifts)[i];
        // A single g-value serves every species; otherwise the lists run in step with the species,
        // in the order in which they were read.
        if (o.gValues)
            s.g = (*o.gValues)[o.gValues->size() == 1 ? 0 : i];
    }
    if (o.frequency)
        record.frequency = *o.frequency;
    if (o.positions)
        record.positions = *o.positions;
    // Tested on the merged record, because the exact order may come from a file and the frequency
    // from an option or the other way round. The parser sees just the command line and could not
    // judge this.
    if (record.positions == LinePositions::Exact && trimmed(record.frequency).empty())
        return std::string("--order exact needs --mw-freq GHZ: exact line positions need a microwave frequency");
    if (o.fit && (n > 1 || record.positions == LinePositions::Exact))
        return std::string("--fit needs one species on first-order line positions");
    return std::nullopt;
}

// The --sticks list: each line's field from the centre (6 decimals) and its intensity, the
// intensities adding up to 100, one line each in increasing field.
std::string stickListText(const StickSpectrum& sticks)
{
    // Neither sorts nor scales: the order and the sum of 100 are those of the list passed in. A
    // line at -3.5 with intensity 12.5 becomes "-3.500000", a tab and "12.500000".
    std::string out;
    // 24 bytes is an estimate that spares repeated growth, not a limit. The line in the example
    // above takes 20 with its tab and line end.
    out.reserve(sticks.lines.size() * 24);
    for (const StickLine& line : sticks.lines) {
        out += formatFixed(line.field, 0, 6);
        out += '\t';
        out += formatFixed(line.intensity, 0, 6);
        out += '\n';
    }
    return out;
}

}  // namespace

namespace {

// Everything a run computes before its file is written; status tells why it stopped early.
struct Computed {
    // Not just the parsed arguments: after the tables are read this also holds the values taken
    // from a project.
    Options options;
    std::optional<ObservedInput> observed;
    WrittenValues values;
    StickSpectrum sticks;
    // Empty unless --fit was given and the fit succeeded.
    std::optional<FitResult> fitted;
    bool linesLost = false;
};

// Shared by runCalc and calculateValues. An empty result means the run stopped, with the reason on
// `err` and the exit status in `status`.
std::optional<Computed> compute(const std::vector<std::string>& args, std::istream& in, std::ostream& err,
                                int& status)
{
    // Covers the early returns below; a stopped calculation or fit replaces it with its own
    // status. It is also still in place when --help or --isotopes returns a run, so callers must
    // look at those two options before they use the status.
    status = kRefused;
    Computed run;
    Options& o = run.options;
    if (const auto refusal = parseOptions(args, o)) {
        err << "velmora-calc: " << refusal->reason << '\n';
        return std::nullopt;
    }
    if (o.help || o.isotopes)
        return run;
    // Checked before any file is opened, so a mistaken -o costs no time.
    if (const auto refusal = outputOverwritesInput(o)) {
        err << "velmora-calc: " << *refusal << '\n';
        return std::nullopt;
    }
    // Every TABLE is read before anything is calculated; the first gives the sigma, the line
    // shape, the frequency and the line positions that a saved file records.
    TableReadResult first;
    // Gathers the species of all TABLEs in the order given; weights, shifts and g-values are
    // matched to that order.
    SpeciesRecord record;
    bool firstRead = false;
    for (const std::string& name : o.tables) {
        const std::optional<std::string> text = readTableSource(name, in, err);
        if (!text)
            return std::nullopt;
        std::optional<TableReadResult> fromProject;
        // A project is recognised by its content, so it works under any file name and through
        // standard input.
        if (looksLikeProject(*text)) {
            fromProject = tableFromProject(name, *text, o, err);
            if (!fromProject)
                return std::nullopt;
        }
        TableReadResult read = fromProject ? std::move(*fromProject) : readTableText(*text);
        if (read.error) {
            err << "velmora-calc: " << shownName(name) << ": " << *read.error << '\n';
            return std::nullopt;
        }
        // A plain table has no species list and becomes one species with the default weight, shift
        // and g-value. A file with a list adds its whole list, which already includes its main
        // table.
        if (read.species.species.empty()) {
            Species own;
            own.table = read.table;
            record.species.push_back(std::move(own));
        } else {
            record.species.insert(record.species.end(), read.species.species.begin(), read.species.species.end());
        }
        // Repeated although the parser limits the TABLEs, since a few files with several species
        // each can pass that limit together.
        if (record.species.size() > kMaxSpecies) {
            err << "velmora-calc: the TABLEs hold more than " << kMaxSpecies << " species\n";
            return std::nullopt;
        }
        if (!firstRead) {
            record.frequency = read.species.frequency;
            record.positions = read.species.positions;
            // Must come last in the loop: it moves `read` away, after its species, frequency and
            // line positions have been taken.
            first = std::move(read);
            firstRead = true;
        }
    }
    if (const auto refusal = applySpeciesOptions(o, record)) {
        err << "velmora-calc: " << *refusal << '\n';
        return std::nullopt;
    }

    // The observed spectrum comes first, so that a file the import refuses stops everything
    // before any calculation.
    if (o.observed) {
        run.observed = importObserved(o, err);
        if (!run.observed)
            return std::nullopt;
    }
    std::optional<CalcSettings> settings = calcSettings(o, first, err);
    if (!settings)
        return std::nullopt;
    // calcSettings knows nothing of the species options, so the merged frequency and positions are
    // added here.
    settings->frequency = record.frequency;
    settings->positions = record.positions;
    // Depends on the overlay, which places the sweep on the field axis, and so has to follow the
    // import. It is set even when another range mode is chosen.
    if (run.observed)
        settings->fieldRange.observed = observedFieldRange(run.observed->spectrum, run.observed->overlay);

    Calculator calc;
    // Works on the record's own species, not on a copy, and the record is saved afterwards: the
    // file describes the tables as the calculation left them.
    if (const std::optional<int> stopped = calculate(calc, record.species, *settings, err, run.linesLost)) {
        status = *stopped;
        return std::nullopt;
    }
    // Built before the fit, which uses it as its starting point and replaces it with the rounded
    // result.
    run.values = WrittenValues{record.species.front().table,
                               settings->sigma,
                               run.observed ? run.observed->overlay : Overlay{},
                               calc.spectrum(),
                               calc.lineShapeUsed(),
                               record};
    run.sticks = calc.sticks();
    bool poorFit = false;
    if (o.fit)
        if (const std::optional<int> stopped = fit(o, run.values, *settings, *run.observed, err, poorFit, run.fitted)) {
            status = *stopped;
            return std::nullopt;
        }
    // Reads as (linesLost or poorFit) ? warning : written. Either cause gives status 3, and the
    // output is still produced.
    status = run.linesLost || poorFit ? kWrittenWithWarning : kWritten;
    return run;
}

}  // namespace

// The command-line entry: runs compute() and writes one kind of output. --help wins over
// --isotopes, and --isotopes, which also obeys -o, over --sticks.
int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    int status = kRefused;
    std::optional<Computed> run = compute(args, in, err, status);
    if (!run)
        return status;
    const Options& o = run->options;
    if (o.help) {
        out << kUsage;
        return kWritten;
    }
    if (o.isotopes)
        return writeOutput(o.output, isotopeTableText(), out, err);
    if (o.sticks) {
        const int written = writeOutput(o.output, stickListText(run->sticks), out, err);
        // A failed write overrides the calculation's status. A good write keeps it, so a run with
        // lost lines still ends with 3 and not 0.
        return written == kWritten ? status : written;
    }
    const std::optional<std::string> bytes = fileBytes(o, run->values, run->observed, err);
    if (!bytes)
        return kRefused;
    const int written = writeOutput(o.output, *bytes, out, err);
    return written == kWritten ? status : written;
}

// The entry for callers that want numbers instead of a file: same arguments, same checks, but
// nothing is written, and what would go to standard error comes back in `messages`. When the run
// stops, spectrum, sticks and fit keep their initial state, so look at the status first.
CalcValues calculateValues(const std::vector<std::string>& args, std::istream& in)
{
    CalcValues result;
    std::ostringstream err;
    std::optional<Computed> run = compute(args, in, err, result.status);
    // These two return from compute() without a calculation. Dropping the run keeps its empty
    // spectrum from being handed out as a result.
    if (run && (run->options.help || run->options.isotopes)) {
        err << "velmora-calc: --help and --isotopes calculate nothing\n";
        result.status = kRefused;
        run.reset();
    }
    if (run) {
        result.spectrum = std::move(run->values.spectrum);
        result.sticks = std::move(run->sticks);
        result.fit = std::move(run->fitted);
    }
    // Taken at the end so that it includes the message added above.
    result.messages = err.str();
    return result;
}

}  // namespace velmora
