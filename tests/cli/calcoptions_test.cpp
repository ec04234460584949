// velmora-calc's table of option rules: every refusal in its exact words, and each option's
// value in its field of the request or among velmora-calc's own settings.
#include "cli/calcoptions.h"
#include "engine/latticesticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

namespace velmora {
namespace {

// Splits a case's line into arguments at white space, with no quoting. An argument that is empty
// or contains a space cannot be written this way; an empty value is given as "--phase=", and the
// test of table names passes its list directly.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

struct RefusalCase {
    const char* args;
    const char* message;
};

// The command line is read in this process, so the cases need neither a directory nor input files.
// Those named t are never opened here.
class RefusedCommandLine : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedCommandLine, saysWhyInTheseWords)
{
    const CommandLineRead read = readCommandLine(words(GetParam().args));
    // The ASSERT keeps the next line from dereferencing an empty refusal when a command line is
    // wrongly accepted.
    ASSERT_TRUE(read.refusal) << GetParam().args;
    EXPECT_EQ(*read.refusal, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedCommandLine,
    ::testing::Values(
        RefusalCase{"--sigma 0 t", "--sigma needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25"},
        RefusalCase{"--sigma 2e6 t", "--sigma needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25"},
        RefusalCase{"t --sigma", "--sigma needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25"},
        RefusalCase{"--sigma=nan t", "--sigma needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25"},
        RefusalCase{"--harmonic 3 t", "--harmonic needs 0, 1 or 2: absorption, first or second derivative"},
        RefusalCase{"--harmonic 1.0 t", "--harmonic needs 0, 1 or 2: absorption, first or second derivative"},
        RefusalCase{"--mod-amp -0.1 t", "--mod-amp needs a peak-to-peak amplitude in gauss from 0 to 1E6, such as 0.5"},
        RefusalCase{"--mod-amp 2e6 t", "--mod-amp needs a peak-to-peak amplitude in gauss from 0 to 1E6, such as 0.5"},
        RefusalCase{"--phase 360.5 t", "--phase needs an angle in degrees from -360 to 360, such as 12.5"},
        RefusalCase{"--phase= t", "--phase needs an angle in degrees from -360 to 360, such as 12.5"},
        RefusalCase{"--field centre t", "--field needs absolute or relative"},
        RefusalCase{"--field-unit T t", "--field-unit needs G or mT"},
        RefusalCase{"--field-unit mt t", "--field-unit needs G or mT"},
        RefusalCase{"--points 2.5 t", "--points needs an integer from 100 to 10000"},
        RefusalCase{"--points 10001 t", "--points needs an integer from 100 to 10000"},
        RefusalCase{"--scale 1.55 t", "--scale needs a factor from 1.0 to 10.0 in steps of 0.1"},
        RefusalCase{"--broad 5 t", "--broad needs SIGMA2,Y: two positive integers such as 100,100"},
        RefusalCase{"--broad 0,5 t", "--broad needs SIGMA2,Y: two positive integers such as 100,100"},
        RefusalCase{"--shape cauchy t", "--shape needs gaussian, lorentzian or voigt"},
        RefusalCase{"--gamma 0 t", "--gamma needs a half width in gauss above 0, such as 0.2"},
        RefusalCase{"--width-variation 0,1,1 t",
                    "--width-variation needs ROW,B,C: a table row from 1 and two numbers in gauss, such as 1,0.1,0.05"},
        RefusalCase{"--range 5,-5 t", "--range needs FROM,TO in gauss with FROM below TO, such as -25,25, or observed"},
        RefusalCase{"--observed= t", "--observed needs a file name"},
        RefusalCase{"--observed s --center 0 t", "--center needs an integer from 1 to the observed point count"},
        RefusalCase{"--observed s --field-fine 21 t", "--field-fine needs an integer from -20 to 20"},
        RefusalCase{"--observed s --y-scale 0 t", "--y-scale needs an integer from 1 to 10000"},
        RefusalCase{"--observed s --y-offset 101 t", "--y-offset needs an integer from -100 to 100"},
        RefusalCase{"--fit=yes t", "--fit takes no value"}, RefusalCase{"--sticks=1 t", "--sticks takes no value"},
        RefusalCase{"t --free", "--free needs a list of parameter names"},
        RefusalCase{"--free a1,,sigma t", "--free needs names separated by commas, such as a1,sigma"},
        RefusalCase{"--fix colour t",
                    "--fix: unknown fit parameter 'colour' (a1, a2, ..., couplings, sigma, gamma, width-b, width-c, "
                    "weights, g, shifts, mod-amp, phase, center, scale, offset; K:NAME for species K, and K:weight, K:g, K:shift)"},
        RefusalCase{"--free 3:scale t", "--free: '3:scale': scale is not a value of one species"},
        RefusalCase{"--seed -1 t", "--seed needs an integer from 0 to 4294967295"},
        RefusalCase{"--weights 1,-1 t", "--weights needs W1,W2,...: one weight (0 or above) per species"},
        RefusalCase{"--shifts 1,x t", "--shifts needs S1,S2,...: one field shift in gauss per species"},
        RefusalCase{"--g 0 t", "--g needs G1[,G2,...]: one g-value above 0, or one per species"},
        RefusalCase{"--mw-freq 0 t", "--mw-freq needs a frequency in GHz above 0, such as 9.5"},
        RefusalCase{"--order second t", "--order needs first or exact"}, RefusalCase{"t -o", "-o needs a file name"},
        RefusalCase{"--frobnicate=3 t", "unknown option --frobnicate (see --help)"},
        RefusalCase{"--sigma 0.5", "no TABLE given (see --help)"}, RefusalCase{"--g 2 t", "--g needs --mw-freq GHZ"},
        RefusalCase{"--shifts 1 --mw-freq 9.5 t",
                    "--shifts cannot be used with --mw-freq: the g-values place the species"},
        RefusalCase{"--fit --sticks --observed s t", "--fit cannot be used with --sticks"},
        RefusalCase{"--center 3 t", "--center, --field-fine, --y-scale and --y-offset need --observed SPECTRUM"},
        RefusalCase{"--fit t", "--fit needs --observed SPECTRUM"},
        RefusalCase{"--range observed t", "--range observed needs --observed SPECTRUM"},
        RefusalCase{"--seed 3 t", "--free, --fix and --seed need --fit"},
        RefusalCase{"--fit --observed s --free a1 --fix a1 t", "a1 is given both to --free and to --fix"}));

TEST(CommandLine, takesAtMostOneTablePerSpecies)
{
    // The same name is repeated up to the limit, so this also shows that a table may be given more
    // than once. The full number must pass and one more must not.
    std::vector<std::string> args(kMaxSpecies, "t");
    EXPECT_FALSE(readCommandLine(args).refusal);
    args.push_back("t");
    // The optional itself is compared with the text, so an absent refusal fails the check instead
    // of being dereferenced.
    EXPECT_EQ(readCommandLine(args).refusal, "at most 64 TABLEs may be given");
}

struct ValueCase {
    const char* args;
    // The one setting that must be marked as given. The test expects the mark to be absent for all
    // others.
    Setting setting;
    // Looks for the value at its place in the CommandLine. Each case brings its own function
    // because the values end up in different structures.
    std::function<void(const CommandLine&)> check;
};

class OptionValue : public ::testing::TestWithParam<ValueCase> {};

// Each option marks its setting as given and puts its value where the run reads it; every
// other setting keeps the request's default.
TEST_P(OptionValue, goesIntoItsFieldAndNowhereElse)
{
    const CommandLineRead read = readCommandLine(words(GetParam().args));
    // The message is evaluated only when the assertion fails, and then there is a refusal to
    // dereference.
    ASSERT_FALSE(read.refusal) << *read.refusal;
    // Goes through the settings by number, which relies on their values running from 0 to
    // kSettingCount - 1. Both sides are booleans: a mark that is absent where it belongs fails as
    // much as one on a wrong setting.
    for (std::size_t s = 0; s < kSettingCount; ++s)
        EXPECT_EQ(read.line.settings.given.has(static_cast<Setting>(s)), static_cast<Setting>(s) == GetParam().setting)
            << GetParam().args << ": setting " << s;
    GetParam().check(read.line);
    // The table's name must come through alone. It would change if an option's value were taken
    // for a table, or if an option without a value, such as --sticks, swallowed the next word.
    EXPECT_EQ(read.line.tables, std::vector<std::string>{"t.tsv"});
}

// Builds the expected request from the defaults and a single change, so a case states just what
// its option alters.
CalcRequest defaultsWith(const std::function<void(CalcRequest&)>& change)
{
    CalcRequest r;
    change(r);
    return r;
}

// Compares the whole request, so a value that lands in a wrong field, or in a second one, fails as
// well. With an empty change it states that the option leaves the request alone.
void expectRequest(const CommandLine& line, const std::function<void(CalcRequest&)>& change)
{
    EXPECT_TRUE(line.settings.values == defaultsWith(change));
}

// Options that describe the calculation change the request, lists with one entry per species or
// row go to settings.lists, and the field axis, file names and switches stay in the CommandLine
// itself. Both ways of writing a value, with a space and with "=", occur among the cases, and so
// do negative values after a space, which must not be read as options.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionValue,
    ::testing::Values(
        ValueCase{"--sigma 0.50 t.tsv", Setting::Sigma,
                  [](const CommandLine& l) {
                      expectRequest(l, [](CalcRequest& r) {
                          r.sigma = 0.5;
                          r.sigmaText = "0.50";  // the record keeps the text as given
                      });
                  }},
        ValueCase{"--sigma 0.25 t.tsv", Setting::Sigma,
                  [](const CommandLine& l) {
                      expectRequest(l, [](CalcRequest& r) {
                          r.sigma = 0.25;
                          r.sigmaText = "0.25";
                      });
                  }},
        ValueCase{"--sigma 1.2345678901234567 t.tsv", Setting::Sigma,
                  [](const CommandLine& l) {
                      // Number and text are kept side by side: the text has to hold its 17 digits
                      // exactly as typed, whatever the conversion to a double does.
                      expectRequest(l, [](CalcRequest& r) {
                          r.sigma = 1.2345678901234567;
                          r.sigmaText = "1.2345678901234567";
                      });
                  }},
        ValueCase{"--harmonic 0 t.tsv", Setting::Harmonic,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.harmonic = 0; }); }},
        ValueCase{"--harmonic=2 t.tsv", Setting::Harmonic,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.harmonic = 2; }); }},
        ValueCase{"--mod-amp 0.7 t.tsv", Setting::ModAmp,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.modAmp = 0.7; }); }},
        ValueCase{"--phase -12.5 t.tsv", Setting::Phase,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.phase = -12.5; }); }},
        ValueCase{"--field absolute t.tsv", Setting::FieldAxis,
                  [](const CommandLine& l) {
                      // The axis is not part of the request, which stays at its defaults. Reading
                      // accepts absolute without a frequency; applyFieldAxis is the step that
                      // refuses it.
                      expectRequest(l, [](CalcRequest&) {});
                      EXPECT_EQ(l.axis, (FieldAxis{FieldOrigin::Absolute, FieldUnit::Gauss}));
                  }},
        ValueCase{"--field-unit mT t.tsv", Setting::FieldUnit,
                  [](const CommandLine& l) {
                      // Changing the unit leaves the origin at its default, relative, just as the
                      // case before leaves the unit at gauss.
                      expectRequest(l, [](CalcRequest&) {});
                      EXPECT_EQ(l.axis, (FieldAxis{FieldOrigin::Relative, FieldUnit::Millitesla}));
                  }},
        ValueCase{"--points=4000 t.tsv", Setting::Points,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.points = 4000; }); }},
        ValueCase{"--scale 2 t.tsv", Setting::Scale,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.xScale = 2; }); }},
        ValueCase{"--broad 50,20 t.tsv", Setting::Broad,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) {
                                                 // Giving the pair also switches the broadening on,
                                                 // which is the first member.
                                                 r.broad = {true, 50, 20};
                                             }); }},
        ValueCase{"--shape voigt t.tsv", Setting::Shape,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.shape = LineShape::Voigt; }); }},
        ValueCase{"--gamma 0.25 t.tsv", Setting::Gamma,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.gamma = 0.25; }); }},
        ValueCase{"--range -30,30.5 t.tsv", Setting::Range,
                  [](const CommandLine& l) {
                      expectRequest(l, [](CalcRequest& r) {
                          // The mode must change together with the two limits, since the option
                          // replaces the request's default kind of range by a custom one.
                          r.range.mode = FieldRangeMode::Custom;
                          r.range.custom = {-30, 30.5};
                      });
                  }},
        ValueCase{"--mw-freq 9.5 t.tsv", Setting::Frequency,
                  [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.frequency = 9.5; }); }},
        ValueCase{
            "--order exact t.tsv", Setting::Order,
            [](const CommandLine& l) { expectRequest(l, [](CalcRequest& r) { r.positions = LinePositions::Exact; }); }},
        ValueCase{"--width-variation 2,0.1,-0.05 t.tsv", Setting::WidthVariation,
                  [](const CommandLine& l) {
                      // The row, B and C are kept apart from the request, so the request must
                      // still equal the defaults.
                      expectRequest(l, [](CalcRequest&) {});
                      EXPECT_EQ(l.settings.lists.widthVariation, (WidthVariation{2, 0.1, -0.05}));
                  }},
        ValueCase{"--weights 70,30 t.tsv", Setting::Weights,
                  [](const CommandLine& l) {
                      expectRequest(l, [](CalcRequest&) {});
                      EXPECT_EQ(l.settings.lists.weights, (std::vector<double>{70, 30}));
                  }},
        ValueCase{"--shifts 0,-3.5 t.tsv", Setting::Shifts,
                  [](const CommandLine& l) {
                      EXPECT_EQ(l.settings.lists.shifts, (std::vector<double>{0, -3.5}));
                  }},
        ValueCase{"--observed s.txt t.tsv", Setting::Observed,
                  [](const CommandLine& l) { EXPECT_EQ(l.observed, "s.txt"); }},
        ValueCase{"--output=out.txt t.tsv", Setting::Output,
                  [](const CommandLine& l) { EXPECT_EQ(l.output, "out.txt"); }},
        ValueCase{"-h t.tsv", Setting::Help, [](const CommandLine& l) { EXPECT_TRUE(l.help); }},
        ValueCase{"--sticks t.tsv", Setting::Sticks, [](const CommandLine& l) { EXPECT_TRUE(l.sticks); }}));

TEST(CommandLine, overlayAndFitOptionsGoIntoTheOverlayAndTheFitsChoice)
{
    // One line uses the overlay and fit options together, because either group is refused without
    // --observed. The negative numbers after --field-fine and --y-offset must be taken as values.
    const CommandLineRead read = readCommandLine(
        words("--observed s.txt --center 5 --field-fine -2 --y-scale 90 --y-offset -5 --fit --free sigma,a2 "
              "--fix scale --seed 7 t.tsv"));
    ASSERT_FALSE(read.refusal) << *read.refusal;
    EXPECT_EQ(read.line.settings.values.overlay, (Overlay{5, -2, 90, -5}));
    EXPECT_TRUE(read.line.fit);
    // The names are split at the comma and keep the order in which they were typed, sigma before
    // a2.
    EXPECT_EQ(read.line.freeNames, (std::vector<std::string>{"sigma", "a2"}));
    EXPECT_EQ(read.line.fixNames, std::vector<std::string>{"scale"});
    EXPECT_EQ(read.line.seed, 7u);
}

TEST(CommandLine, aDashAloneIsStandardInputAndEverythingElseWithoutADashATable)
{
    // The arguments are passed as a list because words would cut "b c.tsv" in two.
    const CommandLineRead read = readCommandLine({"a.tsv", "-", "b c.tsv"});
    ASSERT_FALSE(read.refusal);
    EXPECT_EQ(read.line.tables, (std::vector<std::string>{"a.tsv", "-", "b c.tsv"}));
}

TEST(CommandLine, namesSettingsByOptionsInMessages)
{
    // name gives the bare option and mention adds the placeholder of its value, as in the refusal
    // "--g needs --mw-freq GHZ". For an option without a value, such as --fit, the two are the
    // same.
    const SettingNames& names = commandLineNames();
    EXPECT_EQ(names.name(Setting::Frequency), "--mw-freq");
    EXPECT_EQ(names.mention(Setting::Frequency), "--mw-freq GHZ");
    EXPECT_EQ(names.mention(Setting::Gamma), "--gamma G");
    // The short form is the name used in messages, although --output is accepted on the command
    // line too.
    EXPECT_EQ(names.name(Setting::Output), "-o");
    EXPECT_EQ(names.mention(Setting::Fit), "--fit");
}

// --range FROM,TO is given in the field axis the options choose and taken by the calculation
// relative to the centre in gauss; the origin is the first species' B0 at the frequency.
struct AxisRangeCase {
    const char* name;
    const char* args;
    // Put into the request by the test, not through the arguments; nullopt means that there is no
    // frequency.
    std::optional<double> frequency;
    double from, to;        // the range as the calculation takes it, before the origin is added
    bool addOrigin;         // from and to are then relative to B0
    const char* refusal;    // "" when taken
};
class AxisRange : public ::testing::TestWithParam<AxisRangeCase> {};

TEST_P(AxisRange, isTakenRelativeToTheCentreInGauss)
{
    const AxisRangeCase& c = GetParam();
    const CommandLineRead read = readCommandLine(words(c.args));
    ASSERT_FALSE(read.refusal) << *read.refusal;
    // A copy, because applyFieldAxis rewrites the range in the request it is given. The frequency
    // has to be set before that call, as an absolute range is converted with it.
    CalcRequest request = read.line.settings.values;
    request.frequency = c.frequency;
    const auto refusal = applyFieldAxis(read.line, request);
    // An absent refusal counts as the empty text, so one comparison covers both the accepted and
    // the refused cases.
    EXPECT_EQ(refusal.value_or(""), c.refusal);
    // After a refusal there is no converted range to check, and the limits in such a case are mere
    // fillers.
    if (refusal)
        return;
    // B0 of g 2.0023 at 9.5 GHz, from h nu / (g muB) independently of the program's constants.
    const double b0 = c.addOrigin ? 6.62607015e-34 * 9.5e9 / (2.0023 * 9.2740100657e-24) * 1e4 : 0;
    // B0 is about 3389.87 G here, so 3380 to 3400 G becomes about -9.87 to 10.13 G. The tolerance
    // of 1e-7 G asks the program's constants to agree with these to about 3 parts in 1e11.
    EXPECT_NEAR(request.range.custom.from, c.from - b0, 1e-7);
    EXPECT_NEAR(request.range.custom.to, c.to - b0, 1e-7);
}

// Millitesla are multiplied by 10, so -2.5 to 2.55 mT means -25 to 25.5 G. A frequency alone does
// not move a relative range, as classicWithFrequency shows. The last case has no --range at all:
// the absolute axis by itself already needs the frequency.
INSTANTIATE_TEST_SUITE_P(
    Options, AxisRange,
    ::testing::Values(
        AxisRangeCase{"classic", "--range -25,25.5 t", std::nullopt, -25, 25.5, false, ""},
        AxisRangeCase{"classicWithFrequency", "--range -25,25.5 t", 9.5, -25, 25.5, false, ""},
        AxisRangeCase{"relativeMillitesla", "--field-unit mT --range -2.5,2.55 t", std::nullopt, -25, 25.5, false, ""},
        AxisRangeCase{"absoluteGauss", "--field absolute --range 3380,3400 t", 9.5, 3380, 3400, true, ""},
        AxisRangeCase{"absoluteMillitesla", "--field absolute --field-unit mT --range 338,340 t", 9.5, 3380, 3400, true,
                      ""},
        AxisRangeCase{"absoluteWithoutFrequency", "--field absolute t", std::nullopt, 0, 0, false,
                      "--field absolute needs --mw-freq GHZ: the absolute field needs a microwave frequency"}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the lines lost for want of a peak position, twenty messages are shown and the rest
// counted in one line; other messages pass in their order.
struct ShownCase {
    const char* name;
    // How many times the message stands in the list, between the two notes.
    int peakMessages;
    // The number of lines lost in total. It may exceed the number of messages, as in countedOnly
    // with 20 messages for 499473 lines, and so it is passed separately.
    std::int64_t counted;
    // How many of the peak messages must remain, at most twenty.
    std::size_t shownPeaks;
    const char* moreLost;  // "" for none
};
class ShownPeakMessages : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownPeakMessages, areCutAtTwentyAndTheRestCounted)
{
    const ShownCase& c = GetParam();
    // A note before and a note after the peak messages show that the cut keeps the order and does
    // not end the list at the twentieth message.
    std::vector<std::string> messages{"Note: first"};
    for (int i = 0; i < c.peakMessages; ++i)
        messages.emplace_back(kPeakNotFoundMessage);
    messages.emplace_back("Note: last");
    const ShownMessages shown = shownMessages(messages, c.counted);
    // The 2 is for the two notes. An ASSERT is used because front and back below need a list that
    // is not empty.
    ASSERT_EQ(shown.lines.size(), c.shownPeaks + 2);
    EXPECT_EQ(shown.lines.front(), "Note: first");
    EXPECT_EQ(shown.lines.back(), "Note: last");
    // std::count returns a signed number, so the expected count is cast to a signed type to avoid
    // a comparison of mixed signs.
    EXPECT_EQ(std::count(shown.lines.begin(), shown.lines.end(), kPeakNotFoundMessage),
              static_cast<std::ptrdiff_t>(c.shownPeaks));
    EXPECT_EQ(shown.moreLost.value_or(""), c.moreLost);
}

// The closing line gives the total less the messages shown: 500 - 20 = 480 and 499473 - 20 =
// 499453. With exactly twenty lost nothing is left over, so there is no such line.
INSTANTIATE_TEST_SUITE_P(
    Messages, ShownPeakMessages,
    ::testing::Values(ShownCase{"none", 0, 0, 0, ""}, ShownCase{"few", 3, 3, 3, ""},
                      ShownCase{"twenty", 20, 20, 20, ""},
                      ShownCase{"hundreds", 500, 500, 20, "480 more lines lost: the peak position has not been found"},
                      // Lines only counted (no message each) are in the count all the same.
                      ShownCase{"countedOnly", 20, 499473, 20,
                                "499453 more lines lost: the peak position has not been found"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
