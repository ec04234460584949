/*
 * Turns velmora-calc's arguments into a CommandLine, or into one sentence that refuses them.
 * Arguments are taken left to right: the table of option rules finds the reader for a name, the
 * reader checks the text and stores the value, and the setting is then marked as given. Checks of
 * options against one another wait until the whole line is read, so options may come in any order.
 * A range typed in another field axis stays as typed until the TABLEs are read and the request has
 * its origin; only then can it be converted to relative gauss, in place and once.
 */
#include "cli/calcoptions.h"

#include "engine/numtext.h"
#include "fit/fitparameters.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Streamed as it stands, not used as a format string: the doubled backslashes and the %% of the
// example reach the user as \t, \n and %%, which the shell's own printf then turns into tabs, line
// ends and a percent sign. The defaults and limits here are plain text, so a change in the code
// must be repeated by hand; the default seed 1, for instance, is set where the fit is called.
constexpr std::string_view kUsage =
    "Usage: velmora-calc [--sigma S] [--points N] [--scale F] [--broad SIGMA2,Y]\n"
    "                   [--shape SHAPE] [--gamma G] [--width-variation ROW,B,C]\n"
    "                   [--weights W1,W2,...] [--shifts S1,S2,...] [--mw-freq GHZ] [--g G1,G2,...]\n"
    "                   [--order first|exact] [--harmonic 0|1|2] [--mod-amp G] [--phase DEG]\n"
    "                   [--field relative|absolute] [--field-unit G|mT]\n"
    "                   [--sticks] [--range FROM,TO] [-o FILE] TABLE [TABLE...]\n"
    "       velmora-calc --observed SPECTRUM [--center K] [--field-fine F] [--y-scale S]\n"
    "                    [--y-offset O] [other options as above] TABLE\n"
    "       velmora-calc --fit --observed SPECTRUM [options as above] TABLE [TABLE...]\n"
    "       velmora-calc --isotopes\n"
    "\n"
    "Calculates the isotropic ESR spectrum of the coupling table TABLE and writes it in the\n"
    "format of File > Save_Calculated_Spectrum (to FILE, or to standard output). With\n"
    "--observed, imports the measured spectrum SPECTRUM as File > Import_Observed_ESR_Spectrum\n"
    "does and writes the format of File > Save_Observed_and_Calculated_Data instead. With\n"
    "--fit, first fits the model to the observed spectrum, starting from the TABLEs and the\n"
    "options, prints each value (start, fitted +- standard error, name), the shares of several\n"
    "species, the RMS residuals, the notes and the verdict to standard error, and writes the\n"
    "file of the values as fitted.\n"
    "\n"
    "TABLE  the coupling table as a saved spectrum file holds it: one line per row, six cells\n"
    "       separated by tabs, the heading row first; or a whole saved calculated-spectrum\n"
    "       file (its table, sigma and line shape are used), or a project file (.velmora: its\n"
    "       table, sigma, points, scale, broad component, overlay and species, each unless an\n"
    "       option gives it). \"-\" reads standard input. Several TABLEs are several species, summed;\n"
    "       a saved file that records species gives all of them (and its frequency and line\n"
    "       positions, unless an option gives them). The settings come from the first TABLE: the\n"
    "       others add their species only.\n"
    "--sigma S          line width in gauss, any value from 1E-6 to 1E6 (default 1.0)\n"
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
    "--mw-freq GHZ      microwave frequency in GHz, up to 10000: each species is centred at the\n"
    "                   field of its g-value, the field axis measured from the first species' centre\n"
    "--g G1[,G2,...]    g-value of every species, or one for each (default 2.0023; needs --mw-freq)\n"
    "--order first|exact  line positions: first order on the 0.005 G lattice (default), or exact\n"
    "                   (Breit-Rabi) fields, which need --mw-freq\n"
    "--harmonic 0|1|2   what is recorded: 0 the absorption, 1 its first derivative (default),\n"
    "                   2 its second derivative\n"
    "--mod-amp G        peak-to-peak field modulation amplitude in gauss, 0 (default) or above:\n"
    "                   the spectrum is the harmonic's Fourier component of each line swept by\n"
    "                   +-G/2 (not with --harmonic 0)\n"
    "--phase DEG        detection phase in degrees, -360 to 360 (default 0): the absorption\n"
    "                   times cos(DEG) plus the dispersion times sin(DEG)\n"
    "--field relative|absolute  the field the written file gives and --range takes: relative to\n"
    "                   the first species' centre (default), or absolute, that centre's field B0\n"
    "                   added (needs a microwave frequency)\n"
    "--field-unit G|mT  the unit of those fields: gauss (default, 6 decimals) or millitesla (7\n"
    "                   decimals, the same resolution); the file records the field axis unless\n"
    "                   it is relative in gauss\n"
    "--sticks           write the line list instead of the spectrum: one line per line, its field\n"
    "                   from the centre (gauss, 6 decimals, or as --field and --field-unit give\n"
    "                   it), a tab and its intensity, the intensities adding up to 100\n"
    "--range FROM,TO    field range relative to the centre in gauss (or as --field and\n"
    "                   --field-unit give it), FROM below TO: the output grid runs from FROM to\n"
    "                   TO inclusive in --points steps (default: from the couplings and --scale)\n"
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
    "                   widths of the line shape, with several species their weights, with\n"
    "                   --mw-freq their g-values (the observed spectrum then keeps its own\n"
    "                   fields), otherwise the field position, and the intensity scale\n"
    "--free LIST        with --fit, let these vary too; LIST is names separated by commas:\n"
    "                   couplings, a1, a2, ... (one row's coupling, usable rows counted from 1),\n"
    "                   sigma, gamma, width-b, width-c, weights, g, shifts, center, scale,\n"
    "                   offset, mod-amp, phase (the detection's, listed with the plain first\n"
    "                   derivative only when named here); K:NAME names the same of species K\n"
    "                   (2:a1, 2:sigma), and K:weight, K:g, K:shift one species' share,\n"
    "                   g-value and shift\n"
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
    "judged poor: the reasons are printed). Interrupted (Ctrl+C, SIGINT), it stops the\n"
    "calculation or the fit at once, writes nothing and ends by the signal.\n"
    "\n"
    "Example:\n"
    "  printf 'Row\\tNucleus\\tNuclear Spin x 2\\tNo. of Coupled Nuclei\\tCoupling Const (G)\\tAbundance (%%)\\n"
    "1\\t14N (I=1)\\t2\\t1\\t15.3\\t100\\n' | velmora-calc --sigma 0.5 -o nitroxide.txt -\n";
// A value refused: the text after the option's name.
using Refused = std::optional<std::string>;
// Reads an option's value (empty for a flag) into the command line.
using ReadValue = Refused (*)(std::string_view value, CommandLine& line);

// One row of the option table. The name finds the rule when arguments are read, and the setting
// finds it when a message has to name an option.
struct OptionRule {
    std::string_view name;
    std::string_view alias;  // another name, or empty
    Setting setting;
    // False for a flag: the next argument is then left alone, and a value attached with "=" is
    // refused.
    bool takesValue;
    std::string_view valueName;  // how a message mentions the value: "--mw-freq GHZ"
    // Returns nothing when the value was accepted and stored. A refusal begins with its own
    // separator, a space or a colon, because the option's name is put straight in front of it.
    ReadValue read;
};

// Always holds a text, which is why callers may take its value without a test. The leading space
// separates it from the option's name.
Refused need(Setting setting)
{
    return " " + std::string(settingNeed(setting));
}

// Fixes the result type as an optional double, so that the readers can mix it with std::nullopt in
// conditional expressions.
std::optional<double> realOf(std::string_view text)
{
    return parseReal(text);
}

// The part before the first comma and the rest; nothing without a comma.
std::optional<std::pair<std::string_view, std::string_view>> splitAtComma(std::string_view text)
{
    // Only the first comma splits, so a caller wanting three parts splits the rest again. The
    // parts are views into the caller's text and must not outlive it; either one may be empty, as
    // in ",5", and is left to the number parser to judge.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    return std::pair{text.substr(0, comma), text.substr(comma + 1)};
}

// The settings of the request, each read and checked by its put function.
Refused readSigma(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    // The test of x comes first, so a text that is no number never reaches the put function. The
    // text as typed goes along with the number. An empty Refused means accepted; this pattern
    // recurs in the readers below.
    return x && putSigma(*x, std::string(v), l.settings.values) ? Refused{} : need(Setting::Sigma);
}

Refused readPoints(std::string_view v, CommandLine& l)
{
    const auto n = parseInteger(v);
    return n && putPoints(*n, l.settings.values) ? Refused{} : need(Setting::Points);
}

Refused readScale(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    return x && putScale(*x, l.settings.values) ? Refused{} : need(Setting::Scale);
}

Refused readBroad(std::string_view v, CommandLine& l)
{
    const auto parts = splitAtComma(v);
    // Without a comma both numbers stay empty and the value is refused below. "5,10" gives the
    // width 5 and the factor 10; with a second comma, the factor's text would be everything after
    // the first one.
    const auto sigma = parts ? parseInteger(parts->first) : std::nullopt;
    const auto factor = parts ? parseInteger(parts->second) : std::nullopt;
    return sigma && factor && putBroad(*sigma, *factor, l.settings.values) ? Refused{} : need(Setting::Broad);
}

Refused readShape(std::string_view v, CommandLine& l)
{
    return putShape(v, l.settings.values) ? Refused{} : need(Setting::Shape);
}

Refused readGamma(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    return x && putGamma(*x, l.settings.values) ? Refused{} : need(Setting::Gamma);
}

Refused readWidthVariation(std::string_view v, CommandLine& l)
{
    // Two splits in a row: "2,0.1,0.02" first gives "2" and "0.1,0.02", then "0.1" and "0.02",
    // hence row 2, B 0.1 and C 0.02. A missing comma leaves second empty, and with it all three
    // numbers.
    const auto first = splitAtComma(v);
    const auto second = first ? splitAtComma(first->second) : std::nullopt;
    const auto row = second ? parseInteger(first->first) : std::nullopt;
    const auto B = second ? realOf(second->first) : std::nullopt;
    const auto C = second ? realOf(second->second) : std::nullopt;
    const auto variation = row && B && C ? widthVariationOf(*row, *B, *C) : std::nullopt;
    if (!variation)
        return need(Setting::WidthVariation);
    // Kept with the per-species lists, not with the plain values, and only once the three numbers
    // have passed together.
    l.settings.lists.widthVariation = *variation;
    return std::nullopt;
}

Refused readRange(std::string_view v, CommandLine& l)
{
    // The word only selects a mode. Whether an observed spectrum was named is checked after all
    // arguments are read, as --observed may come later on the line.
    if (v == "observed") {
        putObservedRange(l.settings.values);
        return std::nullopt;
    }
    const auto parts = splitAtComma(v);
    const auto from = parts ? realOf(parts->first) : std::nullopt;
    const auto to = parts ? realOf(parts->second) : std::nullopt;
    // The two numbers are stored as typed, whatever their axis: --field or --field-unit may still
    // follow, and the origin is not known before the TABLEs are read. applyFieldAxis converts them
    // later.
    return from && to && putRange(*from, *to, l.settings.values) ? Refused{} : need(Setting::Range);
}

// One instance per overlay setting, so that each fits the plain function pointer of the option
// table. S selects both the value that is set and the wording of the refusal.
template <Setting S>
Refused readOverlay(std::string_view v, CommandLine& l)
{
    const auto n = parseInteger(v);
    return n && putOverlayValue(S, *n, l.settings.values) ? Refused{} : need(S);
}

Refused readFrequency(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    return x && putFrequency(*x, l.settings.values) ? Refused{} : need(Setting::Frequency);
}

Refused readOrder(std::string_view v, CommandLine& l)
{
    return putOrder(v, l.settings.values) ? Refused{} : need(Setting::Order);
}

Refused readHarmonic(std::string_view v, CommandLine& l)
{
    const auto n = parseInteger(v);
    return n && putHarmonic(*n, l.settings.values) ? Refused{} : need(Setting::Harmonic);
}

Refused readModAmp(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    return x && putModAmp(*x, l.settings.values) ? Refused{} : need(Setting::ModAmp);
}

Refused readPhase(std::string_view v, CommandLine& l)
{
    const auto x = realOf(v);
    return x && putPhase(*x, l.settings.values) ? Refused{} : need(Setting::Phase);
}

Refused readFieldOrigin(std::string_view v, CommandLine& l)
{
    const auto origin = fieldOriginNamed(v);
    if (!origin)
        return need(Setting::FieldAxis);
    // The axis lives beside the calculation's settings, not among them: it affects how fields are
    // written and how --range is understood.
    l.axis.origin = *origin;
    return std::nullopt;
}

Refused readFieldUnit(std::string_view v, CommandLine& l)
{
    const auto unit = fieldUnitNamed(v);
    if (!unit)
        return need(Setting::FieldUnit);
    l.axis.unit = *unit;
    return std::nullopt;
}

// "A,B,C": one value per species, each valid for the list.
template <Setting S>
Refused readList(std::string_view v, CommandLine& l)
{
    // Collected apart and moved into place at the end, so a refused list leaves the stored one
    // untouched.
    std::vector<double> values;
    // Takes one piece per turn. For "60,40" the first comma is at 2, giving 60; the next start is
    // 3, no comma follows, and the rest gives 40. A trailing comma leads to one more turn with an
    // empty piece.
    for (std::size_t start = 0;;) {
        const std::size_t comma = v.find(',', start);
        const auto x =
            realOf(v.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // The size is tested before the value is added, so a list may hold exactly kMaxSpecies
        // values and one more is refused. Whether the count matches the species is not decided
        // here, as no TABLE has been read yet.
        if (!x || !listValueValid(S, *x) || values.size() >= kMaxSpecies)
            return need(S);
        values.push_back(*x);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // The target is picked by S, with the g-values as the last branch: an instance for a further
    // setting would land there unless it gets a branch of its own. Giving the option again
    // replaces the earlier list.
    SpeciesLists& lists = l.settings.lists;
    (S == Setting::Weights ? lists.weights : S == Setting::Shifts ? lists.shifts : lists.g) = std::move(values);
    return std::nullopt;
}

// velmora-calc's own settings.
Refused readFileName(std::string_view v, std::optional<std::string>& target, Setting setting)
{
    // An empty name can come from "-o" followed by an empty argument or from "--observed=".
    if (v.empty())
        return need(setting);
    // A repeated option replaces the earlier name; names do not add up as they do for --free and
    // --fix.
    target = std::string(v);
    return std::nullopt;
}

// Names separated by commas, each a parameter the fit knows.
Refused readFitNames(std::string_view v, std::vector<std::string>& names)
{
    // Names are added to the list directly, so several --free options add up. After a refusal the
    // names before the bad one remain in the list, which does no harm as the whole command line is
    // then refused.
    for (std::size_t from = 0;;) {
        const std::size_t comma = v.find(',', from);
        const std::string name(v.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        // Reached by an empty value, a doubled comma as in "a1,,sigma", or a comma at either end.
        if (name.empty())
            return std::string(" needs names separated by commas, such as a1,sigma");
        // The colon joins this reason to the option's name, where the other refusals continue the
        // sentence with a space.
        if (const auto refusal = fitNameRefusal(name))
            return ": " + *refusal;
        names.push_back(name);
        if (comma == std::string_view::npos)
            return std::nullopt;
        from = comma + 1;
    }
}

Refused readSeed(std::string_view v, CommandLine& l)
{
    const auto n = parseInteger(v);
    // 4294967295 is the largest value of 32 unsigned bits. The check must come before the cast,
    // which would quietly turn 4294967296 into 0.
    if (!n || *n < 0 || *n > 4294967295LL)
        return need(Setting::Seed);
    // Once set, the optional counts as given even for seed 0, so the check that --seed needs --fit
    // still sees it.
    l.seed = static_cast<std::uint32_t>(*n);
    return std::nullopt;
}

// A new option needs a row here and its lines in the usage text. Settings must stay distinct
// between rows, since the lookup by setting returns the first match. The lambdas capture nothing,
// which lets them convert to the function pointer a rule holds.
constexpr OptionRule kOptions[] = {
    {"--help", "-h", Setting::Help, false, "",
     [](std::string_view, CommandLine& l) -> Refused {
         l.help = true;
         return std::nullopt;
     }},
    {"--isotopes", "", Setting::Isotopes, false, "",
     [](std::string_view, CommandLine& l) -> Refused {
         l.isotopes = true;
         return std::nullopt;
     }},
    {"--sigma", "", Setting::Sigma, true, "S", readSigma},
    {"--points", "", Setting::Points, true, "N", readPoints},
    {"--scale", "", Setting::Scale, true, "F", readScale},
    {"--broad", "", Setting::Broad, true, "SIGMA2,Y", readBroad},
    {"--shape", "", Setting::Shape, true, "SHAPE", readShape},
    {"--gamma", "", Setting::Gamma, true, "G", readGamma},
    {"--width-variation", "", Setting::WidthVariation, true, "ROW,B,C", readWidthVariation},
    {"--range", "", Setting::Range, true, "FROM,TO", readRange},
    {"--observed", "", Setting::Observed, true, "SPECTRUM",
     [](std::string_view v, CommandLine& l) { return readFileName(v, l.observed, Setting::Observed); }},
    {"--center", "", Setting::Center, true, "K", readOverlay<Setting::Center>},
    {"--field-fine", "", Setting::FieldFine, true, "F", readOverlay<Setting::FieldFine>},
    {"--y-scale", "", Setting::YScale, true, "S", readOverlay<Setting::YScale>},
    {"--y-offset", "", Setting::YOffset, true, "O", readOverlay<Setting::YOffset>},
    {"--fit", "", Setting::Fit, false, "",
     [](std::string_view, CommandLine& l) -> Refused {
         l.fit = true;
         return std::nullopt;
     }},
    {"--free", "", Setting::Free, true, "LIST",
     [](std::string_view v, CommandLine& l) { return readFitNames(v, l.freeNames); }},
    {"--fix", "", Setting::Fix, true, "LIST",
     [](std::string_view v, CommandLine& l) { return readFitNames(v, l.fixNames); }},
    {"--seed", "", Setting::Seed, true, "N", readSeed},
    {"--weights", "", Setting::Weights, true, "W1,W2,...", readList<Setting::Weights>},
    {"--shifts", "", Setting::Shifts, true, "S1,S2,...", readList<Setting::Shifts>},
    {"--g", "", Setting::G, true, "G1[,G2,...]", readList<Setting::G>},
    {"--mw-freq", "", Setting::Frequency, true, "GHZ", readFrequency},
    {"--order", "", Setting::Order, true, "first|exact", readOrder},
    {"--harmonic", "", Setting::Harmonic, true, "0|1|2", readHarmonic},
    {"--mod-amp", "", Setting::ModAmp, true, "G", readModAmp},
    {"--phase", "", Setting::Phase, true, "DEG", readPhase},
    {"--field", "", Setting::FieldAxis, true, "relative|absolute", readFieldOrigin},
    {"--field-unit", "", Setting::FieldUnit, true, "G|mT", readFieldUnit},
    {"--sticks", "", Setting::Sticks, false, "",
     [](std::string_view, CommandLine& l) -> Refused {
         l.sticks = true;
         return std::nullopt;
     }},
    {"-o", "--output", Setting::Output, true, "FILE",
     [](std::string_view v, CommandLine& l) { return readFileName(v, l.output, Setting::Output); }},
};

// Matches whole names only, so "--sig" does not stand for "--sigma". The test for an empty alias
// keeps an empty argument from matching the first rule that has no alias. The pointer refers to
// the constant table and stays valid.
const OptionRule* optionNamed(std::string_view name)
{
    for (const OptionRule& option : kOptions)
        if (name == option.name || (!option.alias.empty() && name == option.alias))
            return &option;
    return nullptr;
}

const OptionRule& optionFor(Setting setting)
{
    for (const OptionRule& option : kOptions)
        if (option.setting == setting)
            return option;
    // Gives the function something to return for a setting without a row. It is the --help rule,
    // so a message naming --help out of place points to a missing row.
    return kOptions[0];
}

std::string optionName(Setting setting)
{
    return std::string(optionFor(setting).name);
}

// Yields "--mw-freq GHZ" for an option with a value and just "--fit" for a flag, with no trailing
// space.
std::string optionMention(Setting setting)
{
    const OptionRule& option = optionFor(setting);
    return option.valueName.empty() ? std::string(option.name)
                                    : std::string(option.name) + " " + std::string(option.valueName);
}

// Passes the two naming functions to the settings code shared with other callers of SettingNames,
// so that its sentences speak of options. Their addresses are constants, which allows constexpr
// although the functions build strings at run time.
constexpr SettingNames kCommandLineNames{optionName, optionMention, "TABLE"};

// The checks of options against one another, in this order.
Refused combinationRefusal(const CommandLine& l)
{
    // Holds the settings whose options were read successfully, so an option typed with its default
    // value counts as given too. The first check that fails decides the message.
    const SettingSet& given = l.settings.given;
    const SettingNames& names = kCommandLineNames;
    if (!l.help && !l.isotopes && l.tables.empty())
        return std::string("no TABLE given (see --help)");
    // Looks at the options alone: no TABLE has been opened yet, so a frequency recorded in a saved
    // file plays no part here.
    if (given.has(Setting::G) && !given.has(Setting::Frequency))
        return needsOther(names, Setting::G, Setting::Frequency);
    if (given.has(Setting::Shifts) && given.has(Setting::Frequency))
        return std::string("--shifts cannot be used with --mw-freq: the g-values place the species");
    if (l.fit && l.sticks)
        return std::string("--fit cannot be used with --sticks");
    if (!l.observed && (given.has(Setting::Center) || given.has(Setting::FieldFine) || given.has(Setting::YScale) ||
                        given.has(Setting::YOffset)))
        return std::string("--center, --field-fine, --y-scale and --y-offset need --observed SPECTRUM");
    if (l.fit && !l.observed)
        return needsOther(names, Setting::Fit, Setting::Observed);
    // The mode is looked at only when --range was given, and a range of two numbers passes without
    // an observed spectrum.
    if (given.has(Setting::Range) && l.settings.values.range.mode == FieldRangeMode::Observed && !l.observed)
        return "--range observed needs " + names.mention(Setting::Observed);
    if (!l.fit && (!l.freeNames.empty() || !l.fixNames.empty() || l.seed))
        return std::string("--free, --fix and --seed need --fit");
    // Names are compared as typed. "--free a1 --fix a1" is refused here, while "--free couplings
    // --fix a1" passes and both lists go on to the fit.
    for (const std::string& name : l.freeNames)
        if (std::find(l.fixNames.begin(), l.fixNames.end(), name) != l.fixNames.end())
            return name + " is given both to --free and to --fix";
    return std::nullopt;
}

// One argument (with the next one when it takes its value from there); the refusal.
Refused readArgument(const std::vector<std::string>& args, std::size_t& i, CommandLine& line)
{
    // A copy, because the part from "=" on may be cut off below while the caller's list stays
    // unchanged.
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Only arguments with two leading dashes are split, so a TABLE called "x=1.txt" stays whole.
    // The cut is at the first "=": "--observed=a=b.txt" gives the value "a=b.txt".
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
        // Must come before the next line, which shortens arg and so removes the value.
        inlineValue = arg.substr(arg.find('=') + 1);
        arg = arg.substr(0, arg.find('='));
    }
    const OptionRule* option = optionNamed(arg);
    if (!option) {
        // The size test lets "-" alone through as a TABLE, meaning standard input. Anything longer
        // with a leading dash is refused, "--" included, so a file whose name starts with a dash
        // has to be given with a path such as "./-x.txt".
        if (arg.size() > 1 && arg[0] == '-')
            return "unknown option " + shownName(arg) + " (see --help)";
        if (line.tables.size() >= kMaxSpecies)
            return "at most " + std::to_string(kMaxSpecies) + " TABLEs may be given";
        line.tables.push_back(arg);
        return std::nullopt;
    }
    // A view into inlineValue or into args, both of which outlive the call of the reader. Readers
    // must copy what they keep, as readFileName does.
    std::string_view value;
    // A flag given a value, such as "--fit=1", is refused instead of the value being dropped
    // silently.
    if (!option->takesValue && inlineValue)
        return std::string(option->name) + need(option->setting).value();
    if (option->takesValue) {
        if (!inlineValue && i + 1 >= args.size())
            return std::string(option->name) + need(option->setting).value();
        // Advancing i tells the loop in readCommandLine that the next argument is used up. It is
        // taken whatever it looks like, which is what lets "--y-offset -20" work.
        value = inlineValue ? std::string_view(*inlineValue) : std::string_view(args[++i]);
    }
    // The refusal shows the rule's main name, so a bad "--output" is reported as "-o".
    if (const Refused refused = option->read(value, line))
        return std::string(option->name) + *refused;
    // Marked only after the reader accepted the value, because the later checks treat a given
    // setting as one that holds a usable value.
    line.settings.given.add(option->setting);
    return std::nullopt;
}

}  // namespace

CommandLineRead readCommandLine(const std::vector<std::string>& args)
{
    CommandLineRead read;
    // The index may also move inside readArgument, when an option takes its value from the
    // following argument.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (Refused refused = readArgument(args, i, read.line)) {
            // Reading stops at the first refusal and leaves the line partly filled, so callers
            // must look at the refusal before using the line.
            read.refusal = std::move(refused);
            return read;
        }
    read.refusal = combinationRefusal(read.line);
    return read;
}

// Needs a request that already holds the TABLEs' values and the options, since both the frequency
// and the range are taken from it. The range is converted in place, so a second call on the same
// request would convert it again.
std::optional<std::string> applyFieldAxis(const CommandLine& line, CalcRequest& request)
{
    if (auto refusal = fieldAxisRefusal(line.axis, request)) {
        // Its sentence follows the option's words: no capital, no full stop.
        if (char& c = refusal->front(); c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // Like the test of the first letter above, this needs a sentence that is not empty. "The
        // frequency is missing." would end up as "the frequency is missing".
        if (refusal->back() == '.')
            refusal->pop_back();
        return "--field absolute needs " + optionMention(Setting::Frequency) + ": " + *refusal;
    }
    // Nothing to convert in three cases: the axis is already relative gauss, the range did not
    // come from --range and so was not typed in this axis, or the mode is not one with two typed
    // numbers.
    if (line.axis.classic() || !line.settings.given.has(Setting::Range) ||
        request.range.mode != FieldRangeMode::Custom)
        return std::nullopt;
    const long double origin = fieldOrigin(request);
    FieldSpan& span = request.range.custom;
    // Both ends are worked out from the old span before it is overwritten. With the centre at 3500
    // G, an absolute range of 349 to 351 mT is 3490 to 3510 G and becomes -10 to 10.
    span = {static_cast<double>(relativeField(span.from, line.axis, origin)),
            static_cast<double>(relativeField(span.to, line.axis, origin))};
    return std::nullopt;
}

const SettingNames& commandLineNames()
{
    return kCommandLineNames;
}

std::string_view usageText()
{
    return kUsage;
}

}  // namespace velmora
