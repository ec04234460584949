// TABLE sources read into the request: a plain table, a saved file and a project; several
// sources (the settings of the first, the species of all); the settings given laid over what the
// sources record, with the refusals named in each front end's words.
#include "cli/calcoptions.h"
#include "cli/tablesources.h"
#include "export/calcdfile.h"
#include "project/project.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::makeTable;
using testing::nitrogen;
using testing::proton;

// The Python module's words, to show that the front end names what is refused.
std::string keyword(Setting s)
{
    // Names just the settings that the refusals tested here mention. The others fall to "shape",
    // so a new case about another setting needs its own entry, or its expected text would carry
    // the wrong word.
    switch (s) {
    case Setting::Frequency:
        return "mw_freq";
    case Setting::G:
        return "g";
    case Setting::Gamma:
        return "gamma";
    case Setting::Order:
        return "order";
    case Setting::Fit:
        return "fit";
    default:
        return "shape";
    }
}
// The last entry is the word for what a list has one value for: "one per species" here, where the
// command line says "one per TABLE".
constexpr SettingNames kKeywords{keyword, keyword, "species"};

SourceRequest sourceOf(const std::string& text)
{
    // A source that cannot be read is reported with its error, and the default request returned in
    // its place keeps the test from dereferencing an empty optional.
    SourceRead read = readSource(text);
    EXPECT_TRUE(read.source) << read.error;
    return read.source.value_or(SourceRequest{});
}

// Adds the texts in order under the names source1, source2 and so on, which the expected refusals
// further down quote. addSource returns a refusal or nothing, so EXPECT_FALSE means that the
// source was accepted.
SourcedRequest sourced(std::vector<std::string> texts)
{
    SourcedRequest s;
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_FALSE(addSource(sourceOf(texts[i]), "source" + std::to_string(i + 1), s));
    return s;
}

// A saved file needs some points; the tests look at the settings read back from it and not at
// these values.
Spectrum smallSpectrum()
{
    Spectrum s;
    s.x_real = {-1, 0, 1};
    s.y_sum = {100, 0, -100};
    return s;
}

TEST(TableSource, aPlainTableIsOneSpeciesAndRecordsNothing)
{
    const CouplingTable table = makeTable({nitrogen("15.3"), proton("3.1", "2")});
    const SourceRequest s = sourceOf(couplingTableLines(table, "\n"));
    // A default request already holds one species, so setting its table gives the complete
    // expected value; everything else must still be at its default.
    CalcRequest expected;
    expected.species.front().table = table;
    EXPECT_TRUE(s.request == expected);
    // Goes through the settings by number, which relies on their enum values running from 0 to
    // kSettingCount - 1 without a gap.
    for (std::size_t k = 0; k < kSettingCount; ++k)
        EXPECT_FALSE(s.recorded.has(static_cast<Setting>(k)));
}

// What a saved file records comes back as it went out: the table and sigma text, the line shape
// (its width variation for every species, as the record holds one), the species, the frequency
// and the positions.
class SavedFile : public ::testing::TestWithParam<CalcRequest> {};

TEST_P(SavedFile, givesBackTheRequestItRecords)
{
    const CalcRequest& written = GetParam();
    // The request is written to a saved file and read back, and the whole of it is compared, so a
    // member that the file fails to record shows up as soon as a case gives it a value other than
    // the default.
    const SourceRequest s = sourceOf(calculatedSpectrumFile(written, smallSpectrum()));
    EXPECT_TRUE(s.request == written);
    EXPECT_TRUE(s.recorded.has(Setting::Sigma));
    // Gamma is recorded for line shapes that use it; for a Gaussian it must not count as recorded.
    EXPECT_EQ(s.recorded.has(Setting::Gamma), written.shape != LineShape::Gaussian);
}

// The text and the number are given separately because both are kept: "1.00" has to come back with
// its zeros although its value is 1. Callers must keep the two in agreement.
CalcRequest withSigmaText(const char* text, double value)
{
    CalcRequest r;
    r.species.front().table = makeTable({nitrogen("15.3")});
    r.sigma = value;
    r.sigmaText = text;
    return r;
}

CalcRequest voigtWithVariation()
{
    CalcRequest r = withSigmaText("0.4", 0.4);
    // The second species starts as a copy of the first and then receives its own table, weight,
    // shift, sigma and name.
    r.species.push_back(r.species.front());
    r.species[1].table = makeTable({proton("2.5", "2")});
    // Runs after the second species is added, so both have the same width variation; different
    // ones could not come back from a file that records one.
    for (SpeciesRequest& s : r.species)
        s.widthVariation = {1, 0.1, -0.05};
    r.species[1].weight = 30;
    r.species[1].shift = -3.5;
    r.species[1].sigma = 0.7;
    r.species[1].name = "adduct";
    r.shape = LineShape::Voigt;
    r.gamma = 0.2;
    return r;
}

CalcRequest exactAtAFrequency()
{
    CalcRequest r = withSigmaText("2.5", 2.5);
    r.species.front().table = makeTable({{"55Mn (I=5/2)", "5", "1", "90"}});
    r.species.push_back(r.species.front());
    // Only the second species gets a g-value, so the case covers a default g beside one that is
    // set.
    r.species[1].g = 2.006;
    r.frequency = 9.5;
    r.positions = LinePositions::Exact;
    return r;
}

// The detection, and numbers with more digits than 15: every one comes back as it was.
CalcRequest detectedAtFullPrecision()
{
    CalcRequest r = withSigmaText("0.25", 0.25);
    r.species.front().table = makeTable({nitrogen("15.593")});
    r.species.push_back(r.species.front());
    r.species[1].table = makeTable({proton("5.125", "2")});
    r.species[1].shift = 1.2345678901234567;
    // The sum is not exactly 0.3 as a double: written with 15 digits it would be read back as 0.3,
    // a different number. The shift above likewise needs 17 digits to return unchanged.
    r.species[1].weight = 0.1 + 0.2;
    // A harmonic of 2 allows the modulation amplitude set next; with harmonic 0 the pair would be
    // refused.
    r.harmonic = 2;
    r.modAmp = 0.7;
    r.phase = 12.5;
    return r;
}

INSTANTIATE_TEST_SUITE_P(Records, SavedFile,
                         ::testing::Values(withSigmaText("1.00", 1), voigtWithVariation(), exactAtAFrequency(),
                                           detectedAtFullPrecision()));

// Varies what the tests tell two projects apart by and keeps the rest fixed. The observed points
// and the overlay are there to show which of them reach the request.
Project projectWith(int points, const char* frequency, const CouplingTable& table)
{
    Project p;
    p.setTable(table);
    p.controls.sigma = "0.3";
    p.controls.points = points;
    p.controls.xScale = 20;
    p.species.frequency = frequency;
    p.observed.points = {{3400, -100}, {3410, 100}, {3420, 0}};
    p.observed.overlay = Overlay{3, 2, 80, -5};
    return p;
}

TEST(TableSource, aProjectGivesItsSettingsButNotItsObservedPoints)
{
    const SourceRequest s = sourceOf(writeProject(projectWith(4000, "9.4", makeTable({nitrogen()}))));
    EXPECT_EQ(s.request.points, 4000);
    EXPECT_EQ(s.request.sigmaText, "0.3");
    // The project's 20 is in tenths, so the request holds 2.0.
    EXPECT_EQ(s.request.xScale, 2.0);
    EXPECT_EQ(s.request.frequency, 9.4);
    EXPECT_EQ(s.request.overlay, (Overlay{3, 2, 80, -5}));
    // The overlay is taken over but the points are not, so there is no observed span until
    // placeObserved is given a spectrum.
    EXPECT_FALSE(s.request.range.observed);
    EXPECT_TRUE(s.recorded.has(Setting::Sigma));
    EXPECT_TRUE(s.recorded.has(Setting::Center));
    // Gamma is the panel's while the lines are Gaussian.
    EXPECT_FALSE(s.recorded.has(Setting::Gamma));
}

// With two projects as TABLEs, every setting comes from the first; the second adds its species.
TEST(TableSources, severalTakeTheSettingsOfTheFirstAndTheSpeciesOfAll)
{
    // Points and frequency differ between the two projects, so a value taken from the second would
    // show: 500 for 4000, or 35 for 9.4.
    const SourcedRequest s = sourced({writeProject(projectWith(4000, "9.4", makeTable({nitrogen()}))),
                                      writeProject(projectWith(500, "35", makeTable({proton()})))});
    EXPECT_EQ(s.request.points, 4000);
    EXPECT_EQ(s.request.frequency, 9.4);
    ASSERT_EQ(s.request.species.size(), 2u);
    EXPECT_TRUE(s.request.species[1].table == makeTable({proton()}));
    // The name of the first source is kept because refusals about a recorded setting have to say
    // where it came from.
    EXPECT_EQ(s.firstName, "source1");
}

TEST(TableSources, refuseMoreSpeciesThanACalculationTakes)
{
    SourcedRequest s;
    const std::string table = couplingTableLines(makeTable({proton()}), "\n");
    // Each table adds one species, so the loop fills the request exactly to its limit of 64; the
    // addition after it, the 65th, is the first to be refused.
    for (std::size_t i = 0; i < kMaxSpecies; ++i)
        ASSERT_FALSE(addSource(sourceOf(table), "t", s));
    EXPECT_EQ(addSource(sourceOf(table), "t", s), "the TABLEs hold more than 64 species");
}

TEST(GivenSettings, replaceWhatTheSourceRecords)
{
    // The source is a Voigt file with two species that already records most of these settings, so
    // the options have something to replace.
    SourcedRequest s = sourced({calculatedSpectrumFile(voigtWithVariation(), smallSpectrum())});
    // The arguments are those after the program's name, and the closing "t" stands for a TABLE. It
    // is not opened here: the source was read above.
    const CommandLineRead read = readCommandLine({"--sigma", "0.8", "--shape", "lorentzian", "--gamma", "0.5",
                                                  "--width-variation", "1,0,0.2", "--weights", "1,2", "--mw-freq",
                                                  "9.5", "--g", "2.01", "--order", "exact", "--points", "500", "t"});
    ASSERT_FALSE(read.refusal) << *read.refusal;
    ASSERT_FALSE(applyGiven(read.line.settings, commandLineNames(), s));
    const CalcRequest& r = s.request;
    EXPECT_EQ(r.sigmaText, "0.8");
    EXPECT_EQ(r.shape, LineShape::Lorentzian);
    EXPECT_EQ(r.gamma, 0.5);
    EXPECT_EQ(r.points, 500);
    EXPECT_EQ(r.frequency, 9.5);
    EXPECT_EQ(r.positions, LinePositions::Exact);
    // A single g-value and the one width variation go to all species, while the weights below are
    // a list with one value for each.
    for (const SpeciesRequest& species : r.species) {
        EXPECT_EQ(species.widthVariation, (WidthVariation{1, 0, 0.2}));
        EXPECT_EQ(species.g, 2.01);
    }
    EXPECT_EQ(r.species[0].weight, 1);
    EXPECT_EQ(r.species[1].weight, 2);
    // What no option gives stays the source's.
    EXPECT_EQ(r.species[1].name, "adduct");
    // --sigma 0.8 replaces the common sigma and leaves alone the 0.7 that the second species has
    // of its own.
    EXPECT_EQ(r.species[1].sigma, 0.7);
}

// One set of options with the refusal expected from each front end. The two texts are equal where
// the message names no option.
struct GivenRefusal {
    const char* name;
    std::vector<std::string> args;
    const char* commandLine;  // the refusal in velmora-calc's words
    const char* keywords;     // and in the Python module's
};

class RefusedGiven : public ::testing::TestWithParam<GivenRefusal> {};

TEST_P(RefusedGiven, namesTheSettingsInTheFrontEndsWords)
{
    const GivenRefusal& c = GetParam();
    std::vector<std::string> args = c.args;
    // The command line needs a TABLE, so one is added to the options of each case.
    args.push_back("t");
    const CommandLineRead read = readCommandLine(args);
    // Reading the options has to succeed: what is refused here depends on the sources or on how
    // settings combine, which is checked in the later steps.
    ASSERT_FALSE(read.refusal) << *read.refusal;
    // This is one table with one species; given as both sources, it makes the two species.
    const std::string twoSpecies = couplingTableLines(makeTable({proton()}), "\n");
    for (const auto& [names, expected] :
         {std::pair{&commandLineNames(), c.commandLine}, std::pair{&kKeywords, c.keywords}}) {
        // Built anew for each front end, since applyGiven changes the request and the second round
        // would otherwise start from the settings of the first.
        SourcedRequest s = sourced({twoSpecies, twoSpecies});
        auto refusal = applyGiven(read.line.settings, *names, s);
        // The checks come in two steps: applyGiven lays the settings over the sources and may
        // refuse at once, and settingsRefusal judges the result when it did not. Whichever refuses
        // first supplies the message.
        if (!refusal)
            refusal = settingsRefusal(read.line.settings, *names, s);
        EXPECT_EQ(refusal, expected);
    }
}

// In the first case three g-values meet two species, where one value or two would be accepted. The
// other cases fail through a setting that is lacking or contradicts another, and leave the count
// of species out of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGiven,
    ::testing::Values(GivenRefusal{"gListTooLong",
                                   {"--mw-freq", "9.5", "--g", "2,2,2"},
                                   "--g gives 3 values for 2 species (one per TABLE)",
                                   "g gives 3 values for 2 species (one per species)"},
                      GivenRefusal{"exactWithoutFrequency",
                                   {"--order", "exact"},
                                   "--order exact needs --mw-freq GHZ: exact line positions need a microwave frequency",
                                   "order exact needs mw_freq: exact line positions need a microwave frequency"},
                      // The request's own words, whichever front end gave the two settings.
                      GivenRefusal{"modulationOfTheAbsorption",
                                   {"--harmonic", "0", "--mod-amp", "0.5"},
                                   "Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is "
                                   "recorded without it (modulation amplitude 0).",
                                   "Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is "
                                   "recorded without it (modulation amplitude 0)."},
                      GivenRefusal{"lorentzianWithoutGamma",
                                   {"--shape", "lorentzian"},
                                   "--shape lorentzian needs --gamma G, the Lorentzian half width in gauss",
                                   "shape lorentzian needs gamma, the Lorentzian half width in gauss"}),
    [](const ::testing::TestParamInfo<GivenRefusal>& info) { return std::string(info.param.name); });

TEST(GivenSettings, takeASavedSigmaOfAnyPrecisionAndRefuseOneBeyondTheWidthBounds)
{
    const GivenSettings none;
    // 0.25 lies between the bounds of 1E-6 and 1E6, so it is accepted and keeps its full
    // precision.
    SourcedRequest fine = sourced({calculatedSpectrumFile(withSigmaText("0.25", 0.25), smallSpectrum())});
    EXPECT_FALSE(settingsRefusal(none, commandLineNames(), fine));
    EXPECT_EQ(fine.request.sigma, 0.25);
    // 2e6 can be read as a number and so gets through sourceOf; it is refused later, when the
    // settings are checked, with its text as the file has it.
    SourcedRequest s = sourced({calculatedSpectrumFile(withSigmaText("2e6", 2e6), smallSpectrum())});
    EXPECT_EQ(settingsRefusal(none, commandLineNames(), s),
              "the sigma \"2e6\" of source1 is not a width in gauss from 1E-6 to 1E6");
    GivenSettings sigma;
    // Marks sigma as given without applying it, so s still holds 2e6. The check passes
    // nonetheless, because a recorded sigma is not held against the source once the user has given
    // one.
    sigma.given.add(Setting::Sigma);
    EXPECT_FALSE(settingsRefusal(sigma, commandLineNames(), s));
}

// The last step is 2 G and the others 1 G, so a span worked out from the count of points instead
// of their fields would come out wrong.
ObservedSpectrum fourPoints()
{
    ObservedSpectrum o;
    o.assign({{3400, -100}, {3401, 50}, {3402, 100}, {3404, 0}});
    return o;
}

TEST(ObservedPlacement, centresHalfTheCountUnlessGivenOrRecorded)
{
    SourcedRequest plain = sourced({couplingTableLines(makeTable({proton()}), "\n")});
    ASSERT_FALSE(placeObserved(fourPoints(), "s.txt", {}, commandLineNames(), plain));
    // Half of four points is point 2, at 3401 G; the sweep from 3400 to 3404 G then runs from -1
    // to 3 G about it.
    EXPECT_EQ(plain.request.overlay.obsCenter, 2);
    EXPECT_EQ(plain.request.range.observed, (FieldSpan{-1, 3}));

    // A setting takes effect through both parts: the value, and its mark in given that says it was
    // set.
    GivenSettings center;
    center.given.add(Setting::Center);
    center.values.overlay.obsCenter = 5;
    // Applying the centre succeeds because the number of points is not known at this stage;
    // placeObserved below has the spectrum and finds 5 beyond its four points.
    ASSERT_FALSE(applyGiven(center, commandLineNames(), plain));
    EXPECT_EQ(placeObserved(fourPoints(), "s.txt", center, commandLineNames(), plain),
              "--center needs an integer from 1 to 4, the points of s.txt");

    SourcedRequest project = sourced({writeProject(projectWith(2000, "", makeTable({proton()})))});
    // The centre is changed in the request after reading, and its mark as recorded by the project
    // stays. That mark makes the refusal name observed.center and source1, and suggest --center as
    // the way to override it.
    project.request.overlay.obsCenter = 7;
    EXPECT_EQ(placeObserved(fourPoints(), "s.txt", {}, commandLineNames(), project),
              "observed.center 7 of source1 needs an integer from 1 to 4, the points of s.txt; give --center to "
              "place another point");
}

}  // namespace
}  // namespace velmora
