/*
 * Checks how observed spectra are turned into normalised points, whether they come from a string,
 * a list of points, a text file or spectrometer data. The expectations are shared: a spectrum
 * whose first field is above its last is reversed as a whole, intensities are mapped linearly onto
 * -100 to 100, and obsCenter is half the number of points, rounded down. A result is tested for
 * success or for an error before either is dereferenced. Tests that need files build them in a
 * TempDir or read samples below VELMORA_BRUKER_DATA.
 */
#include "observed/observedimport.h"

#include "observed/bruker.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using testing::TempDir;
using testing::writeBytes;

// Keeps the stored order, so a single vector comparison checks the values, their number and their
// sequence.
std::vector<double> fields(const ObservedSpectrum& s)
{
    std::vector<double> out;
    for (const auto& p : s.points())
        out.push_back(p.field);
    return out;
}

std::vector<double> intensities(const ObservedSpectrum& s)
{
    std::vector<double> out;
    for (const auto& p : s.points())
        out.push_back(p.intensity);
    return out;
}

// The intensity cycles through 0 to 6 because a constant column would be refused as flat data.
std::string evenlySpacedFile(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::to_string(3300 + i) + "\t" + std::to_string(i % 7) + "\r\n";
    return text;
}

TEST(ObservedImport, twoLinesCentreOnThePointOne)
{
    const ObservedImport result = importObservedText("3300 1\r\n3301 2\r\n");
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.spectrum->nobs(), 2);
    EXPECT_EQ(result.obsCenter, 1);
    EXPECT_FALSE(result.error);
}

TEST(ObservedImport, aThousandAndOneLinesCentreOnPoint500)
{
    const ObservedImport result = importObservedText(evenlySpacedFile(1001));
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.spectrum->nobs(), 1001);
    EXPECT_EQ(result.obsCenter, 500);
}

TEST(ObservedImport, reversesAFileThatRunsDownwards)
{
    // The first field, 3400, is above the last, 3300, so the points are turned round and each
    // intensity moves with its field. Intensities 1, 5, 3 become -100, 100, 0 and then read 0,
    // 100, -100.
    const ObservedImport result = importObservedText("3400 1\n3350 5\n3300 3\n");
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(fields(*result.spectrum), (std::vector<double>{3300, 3350, 3400}));
    EXPECT_EQ(intensities(*result.spectrum), (std::vector<double>{0, 100, -100}));
}

TEST(ObservedImport, keepsFileOrderWhenFirstAndLastFieldsAreEqualAndNeverSorts)
{
    // Just the two ends decide about reversal: 3300 equals 3300, so the order stays, and the 3200
    // in second place shows that nothing is sorted.
    const ObservedImport result = importObservedText("3300 1\n3200 2\n3500 3\n3300 4\n");
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(fields(*result.spectrum), (std::vector<double>{3300, 3200, 3500, 3300}));
}

struct NormalisationCase {
    const char* name;
    std::string text;
    // Compared exactly, without a tolerance, so new cases need values that the mapping reaches
    // without rounding error.
    std::vector<double> expected;
};

void PrintTo(const NormalisationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObservedNormalisation : public ::testing::TestWithParam<NormalisationCase> {};

TEST_P(ObservedNormalisation, mapsTheIntensitiesOntoPlusMinus100)
{
    const ObservedImport result = importObservedText(GetParam().text);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(intensities(*result.spectrum), GetParam().expected);
}

// In the first case the range is 200 wide, so 0 lies 50 above the minimum and maps to -100 + 200 *
// 50 / 200 = -50. The tiny case has a spread of just 2e-300, which must still count as a real
// difference and not as flat data.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObservedNormalisation,
    ::testing::Values(NormalisationCase{"minusFiftyZeroAndHundredFifty", "1 -50\n2 0\n3 150\n", {-100, -50, 100}},
                      // Extremes beyond 1e10 must still reach -100 and +100.
                      NormalisationCase{"largeIntensities", "1 2e10\n2 3e10\n3 4e10\n", {-100, 0, 100}},
                      NormalisationCase{"largeNegativeIntensities", "1 -4e10\n2 -2e10\n", {-100, 100}},
                      NormalisationCase{"tinyIntensities", "1 3e-300\n2 1e-300\n", {100, -100}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeparatorCase {
    const char* name;
    std::string text;
};

void PrintTo(const SeparatorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObservedSeparators : public ::testing::TestWithParam<SeparatorCase> {};

// However the lines are separated or ended, the same two points must come out.
TEST_P(ObservedSeparators, areAccepted)
{
    const ObservedImport result = importObservedText(GetParam().text);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(fields(*result.spectrum), (std::vector<double>{3350.25, 3351.5}));
    EXPECT_EQ(intensities(*result.spectrum), (std::vector<double>{-100, 100}));
}

// The byte order mark is a literal of its own because a hex escape takes in all hex digits that
// follow; joined to the text, \xBF would swallow the digits of 3350.
INSTANTIATE_TEST_SUITE_P(Lines, ObservedSeparators,
                         ::testing::Values(SeparatorCase{"tabsAndCrLf", "3350.25\t15\r\n3351.5\t16\r\n"},
                                           SeparatorCase{"commaThenSpace", "3350.25, 15\n3351.5, 16\n"},
                                           SeparatorCase{"spacesNoFinalLineEnd", "  3350.25   15\n3351.5 16"},
                                           SeparatorCase{"mixedLineEnds", "3350.25 15\n3351.5 16\r\n"},
                                           SeparatorCase{"byteOrderMark", "\xEF\xBB\xBF"
                                                                          "3350.25 15\n3351.5 16\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::string text;
    std::string message;
    // Counted from 1; 0 means that the failure belongs to the whole text, as with empty, flat or
    // non-text input.
    int line;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObservedFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ObservedFailures, giveTheirMessageAndNoSpectrum)
{
    const ObservedImport result = importObservedText(GetParam().text);
    EXPECT_FALSE(result.ok());
    // Stops the test here if no error was set, since the next line dereferences it.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, GetParam().message);
    EXPECT_EQ(result.errorLine, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ObservedFailures,
    ::testing::Values(FailureCase{"blankLastLine", "3400 1\r\n3401 2\r\n\r\n", kDataFormatMessage, 3},
                      FailureCase{"oneField", "3400 1\n3401\n3402 3\n", kDataFormatMessage, 2},
                      FailureCase{"threeFields", "3400 1 7\n", kDataFormatMessage, 1},
                      FailureCase{"onlyALineEnd", "\n", kDataFormatMessage, 1},
                      FailureCase{"spaceThenComma", "3400 1\n3401 ,2\n", "',2' is not a valid floating point value", 2},
                      FailureCase{"letters", "3400 1\nfield 2\n", "'field' is not a valid floating point value", 2},
                      FailureCase{"decimalComma", "3400,5\t1\n", kDataFormatMessage, 1},
                      FailureCase{"notANumber", "3400 nan\n3401 1\n", "'nan' is not a valid floating point value", 1},
                      FailureCase{"infinity", "3400 1\ninf 1\n", "'inf' is not a valid floating point value", 2},
                      FailureCase{"overflow", "3400 1\n3401 1e400\n", "'1e400' is not a valid floating point value", 2},
                      FailureCase{"controlCharacters", "3400 1\n3401 2\x01\x7f\n",
                                  "'2?"
                                  "?' is not a valid floating point value",
                                  2},
                      FailureCase{"empty", "", kNoDataMessage, 0},
                      FailureCase{"oneLine", "3400 1\n", kFlatDataMessage, 0},
                      FailureCase{"allEqual", "3400 5\n3401 5\n3402 5\n", kFlatDataMessage, 0},
                      FailureCase{"zeroByte", std::string("3400 1\n3401\0 2\n", 14), kNotTextMessage, 0},
                      FailureCase{"utf16", std::string("3\0004\0000\0000\0 \0001\0", 12), kNotTextMessage, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObservedImport, namesALongFieldShortened)
{
    // Of the 1000 characters the message quotes the first 60 and then "...", so its length stays
    // bounded whatever the file holds.
    const std::string text = "3400 1\n3401 " + std::string(1000, 'x') + "\n";
    const ObservedImport result = importObservedText(text);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "'" + std::string(60, 'x') + "...' is not a valid floating point value");
}

TEST(ObservedImport, refusesMoreLinesThanASpectrumHasBeforeReadingThem)
{
    // One line more than the limit, at four bytes each. All intensities are equal, so reading the
    // lines would end in the flat data message; getting the line count message instead shows that
    // the limit is applied first.
    std::string text;
    text.reserve(4 * (kMaxObservedPoints + 1));
    for (int i = 0; i <= kMaxObservedPoints; ++i)
        text += "1 2\n";
    const ObservedImport result = importObservedText(text);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("more than 1000000 lines"), std::string::npos) << *result.error;
}

TEST(ObservedNormalise, servesOtherReadersWithTheSameRules)
{
    // The ends are 3400 and 3350, so the list is reversed although its lowest field is in the
    // middle. Intensities 10, 20, 30 become -100, 0, 100 and are reversed along with the fields.
    ObservedImport result = normaliseObserved({{3400, 10}, {3300, 20}, {3350, 30}});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(fields(*result.spectrum), (std::vector<double>{3350, 3300, 3400}));
    EXPECT_EQ(intensities(*result.spectrum), (std::vector<double>{100, 0, -100}));
    EXPECT_EQ(result.obsCenter, 1);

    // The reported number is the position in the list as passed in, counted from 1, even though
    // these fields run downwards.
    result = normaliseObserved({{3400, 10}, {3300, std::numeric_limits<double>::quiet_NaN()}});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "Point 2 is not a finite number.");
    EXPECT_EQ(result.errorLine, 2);
    EXPECT_FALSE(normaliseObserved({}).ok());
}

TEST(ObservedImportFile, readsAFile)
{
    TempDir dir;
    writeBytes(dir / "spectrum.txt", "3400\t-50\r\n3401\t0\r\n3402\t150\r\n");
    const ObservedImport result = importObservedFile(dir / "spectrum.txt");
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(intensities(*result.spectrum), (std::vector<double>{-100, -50, 100}));
}

TEST(ObservedImportFile, namesTheReasonWhenTheFileCannotBeRead)
{
    TempDir dir;
    const std::string missing = (dir / "missing.txt").string();
    ObservedImport result = importObservedFile(missing);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "The file cannot be opened: No such file or directory.");

    // A directory exists but is not a regular file, so it gets its own message and not one from
    // the system.
    result = importObservedFile(dir.path());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, kNotRegularMessage);
}

TEST(ObservedImportFile, refusesANamedPipeWithoutWaitingForAWriter)
{
    TempDir dir;
    const auto fifo = dir / "pipe";
    // Mode 0600 lets the owner read the pipe, so missing permission cannot be the cause of the
    // refusal. Opening a pipe for reading normally blocks until a writer appears; an import that
    // did so would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ObservedImport result = importObservedFile(fifo);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, kNotRegularMessage);
}

TEST(ObservedImportFile, refusesDevices)
{
    // This device never reports an end of file, so the refusal must not depend on reading to the
    // end.
    const ObservedImport result = importObservedFile("/dev/zero");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, kNotRegularMessage);
}

// The parameter is the file size in bytes.
class ObservedImportHugeFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ObservedImportHugeFile, isRefused)
{
    TempDir dir;
    const auto file = dir / "huge.txt";
    writeBytes(file, "");
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(GetParam())), 0);  // sparse: costs no disk
    const ObservedImport result = importObservedFile(file);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, kTooLargeMessage);
}

// One size lies just above the limit and the other is 2^40 bytes, far more than should be loaded
// into memory. The files consist of zero bytes, which would also fail as non-text, so the expected
// message shows that size is judged first.
INSTANTIATE_TEST_SUITE_P(Sizes, ObservedImportHugeFile, ::testing::Values(kMaxObservedBytes + 5, std::size_t{1} << 40));

class ObservedSpectrometerFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ObservedSpectrometerFile, isOrderedAndNormalisedLikeText)
{
    const std::filesystem::path file = std::filesystem::path(VELMORA_BRUKER_DATA) / GetParam();
    // The raw read supplies the expected number of points, so the test holds no count for each
    // sample file.
    const SpectrometerReadResult raw = readSpectrometerFile(file);
    ASSERT_TRUE(raw.points) << raw.error;
    const ObservedImport result = importObservedSpectrum(file);
    ASSERT_TRUE(result.ok()) << *result.error;
    const ObservedSpectrum& s = *result.spectrum;
    EXPECT_EQ(s.nobs(), static_cast<int>(raw.points->fields.size()));
    EXPECT_EQ(result.obsCenter, s.nobs() / 2);
    EXPECT_LE(s.points().front().field, s.points().back().field);
    // The extremes may lie anywhere in the spectrum, so they are searched by intensity; they must
    // be exactly -100 and 100.
    const auto [low, high] = std::minmax_element(
        s.points().begin(), s.points().end(), [](const auto& a, const auto& b) { return a.intensity < b.intensity; });
    EXPECT_EQ(low->intensity, -100);
    EXPECT_EQ(high->intensity, 100);
}

// Without a name generator the tests are numbered, which suits these values because a dot is not
// allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Bruker, ObservedSpectrometerFile, ::testing::Values("esp.par", "bes3tint.dta"));

TEST(ObservedImportSpectrum, readsACopiedBes3tPairChosenByItsUpperCaseDescriptor)
{
    // The pair as a spectrometer writes it, renamed: XPTS 1024, XMIN 200, XWID 14000, XUNI 'G'.
    TempDir dir;
    const std::filesystem::path source(VELMORA_BRUKER_DATA);
    // Both copies need the same stem, since the import gets just the descriptor's path and has to
    // find the data file from it.
    std::filesystem::copy_file(source / "bes3tint.dsc", dir / "SAMPLE.DSC");
    std::filesystem::copy_file(source / "bes3tint.dta", dir / "SAMPLE.DTA");
    const ObservedImport result = importObservedSpectrum(dir / "SAMPLE.DSC");
    ASSERT_TRUE(result.ok()) << *result.error;
    const ObservedSpectrum& s = *result.spectrum;
    EXPECT_EQ(s.nobs(), 1024);
    EXPECT_EQ(s.points().front().field, 200.0);
    // XMIN + XWID = 200 + 14000 is the field of the last point itself. The 1024 points therefore
    // enclose 1023 steps of about 13.685, and dividing by 1024 would fail the next check as well.
    // The step is not exact in binary, hence the tolerance.
    EXPECT_NEAR(s.points().back().field, 14200.0, 1e-9);
    EXPECT_NEAR(s.points()[1].field - s.points()[0].field, 14000.0 / 1023, 1e-9);
    EXPECT_EQ(result.obsCenter, 512);
}

TEST(ObservedImportSpectrum, readsTextAndPassesSpectrometerRefusalsOn)
{
    TempDir dir;
    writeBytes(dir / "spectrum.txt", "3400 1\n3401 2\n");
    EXPECT_TRUE(importObservedSpectrum(dir / "spectrum.txt").ok());

    // A single byte with no companion file, which the spectrometer reader has to refuse.
    writeBytes(dir / "lonely.spc", "x");
    const SpectrometerReadResult raw = readSpectrometerFile(dir / "lonely.spc");
    ASSERT_FALSE(raw.points);
    const ObservedImport result = importObservedSpectrum(dir / "lonely.spc");
    ASSERT_TRUE(result.error);
    // Compared with the reader's own message, so its wording can change without touching this
    // test, but the import must pass it on unaltered.
    EXPECT_EQ(*result.error, raw.error);
}

}  // namespace
}  // namespace velmora
