/*
 * Checks the reading of Bruker spectra, which come as a pair of files: a text descriptor (BES3T
 * .dsc or ESP/WinEPR .par) and binary samples (.dta or .spc). The tests start from real
 * measurements, whose samples are decoded a second time by helpers here, and go on to the search
 * for the partner file. After that, synthetic descriptors and samples are passed straight to
 * readBes3t and readEsp, mostly with one thing changed at a time, to pin down which axes are
 * accepted and what a refusal says. Field values are expected in gauss and frequencies in GHz,
 * whatever unit the file uses.
 */
#include "observed/bruker.h"
#include "observed/observedimport.h"
#include "tests/support/boundedchild.h"
#include "tests/support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmora;
namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;

const fs::path kFixtures = VELMORA_BRUKER_DATA;

// Decoding by hand, independent of the reader: byte k * size onwards, assembled explicitly.
std::uint64_t assemble(const std::string& bytes, std::size_t offset, int size, bool bigEndian)
{
    std::uint64_t raw = 0;
    for (int i = 0; i < size; ++i) {
        // The loop goes from the most significant byte to the least. For the little-endian bytes
        // 34 12 it takes index 1 first and then index 0, which gives 0x1234.
        const int byteIndex = bigEndian ? i : size - 1 - i;
        // Without the cast to unsigned char, a byte such as 0xff could be widened as -1 and set
        // all the higher bits of raw. at() throws if the file is shorter than the point asked for.
        raw = (raw << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(byteIndex)));
    }
    return raw;
}
double bigEndianFloat64(const std::string& b, std::size_t k)
{
    return std::bit_cast<double>(assemble(b, 8 * k, 8, true));
}
double littleEndianFloat32(const std::string& b, std::size_t k)
{
    // bit_cast needs types of equal size, hence the cut to 32 bits first. Widening the float to
    // double is exact, so results can be compared with ==.
    return std::bit_cast<float>(static_cast<std::uint32_t>(assemble(b, 4 * k, 4, false)));
}
double bigEndianInt32(const std::string& b, std::size_t k)
{
    // The step through int32_t brings back the sign: 0xffffffff becomes -1, where a direct
    // conversion to double would give 4294967295.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(assemble(b, 4 * k, 4, true)));
}

// Encoding for synthetic data files, in the byte order asked for.
std::string encode(std::uint64_t raw, int size, bool bigEndian)
{
    std::string out(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) {
        // Picks the byte of raw that belongs at position i. With size 4, position 0 gets shift 24
        // in big-endian order and shift 0 in little-endian order.
        const int shift = 8 * (bigEndian ? size - 1 - i : i);
        out[static_cast<std::size_t>(i)] = static_cast<char>((raw >> shift) & 0xff);
    }
    return out;
}

std::string encodeAll(const std::vector<double>& values, char format, bool bigEndian)
{
    std::string out;
    for (double v : values) {
        switch (format) {
        case 'D':
            out += encode(std::bit_cast<std::uint64_t>(v), 8, bigEndian);
            break;
        case 'F':
            out += encode(std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4, bigEndian);
            break;
        case 'I':
            // Goes through the signed type first, because converting a negative double straight to
            // an unsigned type is undefined. -1 becomes the int32 -1 and then 0xffffffff.
            out += encode(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4, bigEndian);
            break;
        case 'S':
            out += encode(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2, bigEndian);
            break;
        }
    }
    return out;
}

// A BES3T descriptor as Xepr writes it; `changes` replaces values, and an empty value drops the
// key. Keys of other layers must not be read.
std::string bes3tDescriptor(const std::map<std::string, std::string>& changes = {})
{
    // The unchanged descriptor states 3 big-endian doubles from 3300 G over a width of 20 G, so
    // the fields are 3300, 3310 and 3320. Tests rely on these numbers and on the matching data
    // size of 24 bytes.
    const std::vector<std::pair<std::string, std::string>> base = {
        {"DSRC", "EXP"}, {"BSEQ", "BIG"}, {"IKKF", "REAL"},   {"XTYP", "IDX"},  {"YTYP", "NODATA"}, {"ZTYP", "NODATA"},
        {"IRFMT", "D"},  {"XPTS", "3"},   {"XMIN", "3300.0"}, {"XWID", "20.0"}, {"XUNI", "'G'"}};
    std::string text = "#DESC\t1.2 * DESCRIPTOR INFORMATION ****\n*\n";
    for (const auto& [key, value] : base) {
        const auto change = changes.find(key);
        const std::string& v = change == changes.end() ? value : change->second;
        if (!v.empty())
            text += key + "\t" + v + "\n";
    }
    // Keys that the base list lacks, such as YPTS, are added here, still inside the #DESC layer.
    // After the #SPL line below they would belong to another layer and have no effect.
    for (const auto& [key, value] : changes)
        if (std::none_of(base.begin(), base.end(), [&](const auto& kv) { return kv.first == key; }))
            text += key + "\t" + value + "\n";
    // A decoy for the reader: were this layer taken into account, XPTS 99 would contradict the
    // count above and IKKF CPLX would make the data complex.
    text += "*\n#SPL\t1.2 * STANDARD PARAMETER LAYER\nXPTS    99\nIKKF    CPLX\n";
    return text;
}

// ESP/WinEPR parameters, lines ended by a bare CR as the spectrometer software writes them.
std::string espParameters(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r";
    return text;
}

// A fresh directory per test, removed afterwards.
class TemporaryDirectory : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        velmora::testing::writeBytes(directory_ / name, bytes);
        return directory_ / name;
    }
    // Copies a real file under a name of the test's choosing, so that letter case and pairing can
    // be varied while the contents stay valid.
    fs::path copyFixture(const std::string& fixture, const std::string& name) const
    {
        return write(name, velmora::testing::readBytes(kFixtures / fixture));
    }
    velmora::testing::TempDir temporary_;
    // Refers to the path inside temporary_, which therefore has to be declared first: members are
    // built in the order of declaration.
    const fs::path& directory_ = temporary_.path();
};

// --- Which files are spectrometer files -------------------------------------------------------

struct ExtensionCase {
    const char* path;
    bool spectrometer;
    // GoogleTest finds this function through the type of its argument and uses it in messages;
    // without it, a failing case would be shown as raw bytes.
    friend void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
};
class SpectrometerExtension : public ::testing::TestWithParam<ExtensionCase> {};
TEST_P(SpectrometerExtension, isDecidedByTheExtensionInAnyCase)
{
    EXPECT_EQ(isSpectrometerFile(GetParam().path), GetParam().spectrometer);
}
// Just the last extension counts, so "a.dsc.txt" is no spectrometer file, and "dsc" without a dot
// has no extension at all. The paths need not exist, as the decision is made from the name.
INSTANTIATE_TEST_SUITE_P(Bruker, SpectrometerExtension,
                         ::testing::Values(ExtensionCase{"a.dsc", true}, ExtensionCase{"A.DSC", true},
                                           ExtensionCase{"dir/a.Dta", true}, ExtensionCase{"a.PAR", true},
                                           ExtensionCase{"a.spc", true}, ExtensionCase{"a.txt", false},
                                           ExtensionCase{"a.dsc.txt", false}, ExtensionCase{"dsc", false},
                                           ExtensionCase{"a.dscx", false}, ExtensionCase{"", false}));

// --- The real files -----------------------------------------------------------------------------

struct FixtureCase {
    // The file handed to the reader, which may be either one of the pair. The samples are then
    // decoded by hand from dataFile, whichever was chosen.
    const char* chosen;
    const char* dataFile;
    std::size_t points;
    double firstField;  // gauss, as the descriptor states
    double lastField;
    // Decodes sample k from the raw bytes in the format this fixture is stored in. It must agree
    // with the descriptor's byte order and sample type.
    double (*byHand)(const std::string& bytes, std::size_t k);
    std::vector<std::pair<std::size_t, double>> known;  // decoded once outside this program
    friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.chosen; }
};

class Fixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, givesThePointsAndFieldAxisTheDescriptorStates)
{
    const FixtureCase& c = GetParam();
    const auto result = readSpectrometerFile(kFixtures / c.chosen);
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.error, "");
    const auto& fields = result.points->fields;
    const auto& intensities = result.points->intensities;
    ASSERT_EQ(fields.size(), c.points);
    ASSERT_EQ(intensities.size(), c.points);

    // Fields: the stated ends, equally spaced in between (1e-9 G is far below any file's digits).
    EXPECT_NEAR(fields.front(), c.firstField, 1e-9);
    EXPECT_NEAR(fields.back(), c.lastField, 1e-9);
    // N points span N - 1 steps. The first fixture has 1024 points from 3230 to 3730 G, so its
    // step is 500 / 1023 and not 500 / 1024, an error that would show most clearly near the far
    // end.
    const double step = (c.lastField - c.firstField) / static_cast<double>(c.points - 1);
    for (std::size_t k : {std::size_t{1}, c.points / 3, c.points / 2, c.points - 2})
        EXPECT_NEAR(fields[k], c.firstField + step * static_cast<double>(k), 1e-9) << "point " << k;

    // Intensities exactly as stored.
    const std::string bytes = velmora::testing::readBytes(kFixtures / c.dataFile);
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, c.points / 2, c.points - 1})
        EXPECT_EQ(intensities[k], c.byHand(bytes, k)) << "point " << k;
    // These values do not depend on the helpers above, so a mistake shared by the reader and the
    // hand decoding would still be noticed.
    for (const auto& [k, value] : c.known)
        EXPECT_EQ(intensities[k], value) << "point " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Bruker, Fixture,
    ::testing::Values(
        // BES3T, big-endian float64, G
        FixtureCase{"99090211.dsc",
                    "99090211.dta",
                    1024,
                    3230,
                    3730,
                    bigEndianFloat64,
                    {{0, 34778}, {1, 34212}, {1022, 37976}, {1023, 37739}}},
        FixtureCase{"99090211.dta", "99090211.dta", 1024, 3230, 3730, bigEndianFloat64, {}},
        // BES3T, little-endian float32
        FixtureCase{"be3tintlit.dsc",
                    "be3tintlit.dta",
                    1024,
                    200,
                    14200,
                    littleEndianFloat32,
                    {{0, -40.573265075683594}, {1023, -3369.39306640625}}},
        // BES3T, big-endian int32
        FixtureCase{"bes3tint.dta",
                    "bes3tint.dta",
                    1024,
                    200,
                    14200,
                    bigEndianInt32,
                    {{0, -40}, {1, -13}, {2, -22}, {1023, -3369}}},
        // ESP: RES points; HCF without HSW, so GST and GSI give the axis
        FixtureCase{
            "esp.par", "esp.spc", 8192, 3463, 3513, bigEndianInt32, {{9, -1}, {16, 2}, {4096, 153}, {8191, -1}}},
        FixtureCase{"esp.spc", "esp.spc", 8192, 3463, 3513, bigEndianInt32, {}},
        // WinEPR "DOS Format": ANZ points, GST 3449.71 and GSI 60.02 (HCF 3473.8 and HSW 60
        // disagree by 5.9 G and are not used)
        FixtureCase{"frem_gly.spc",
                    "frem_gly.spc",
                    4096,
                    3449.71,
                    3509.73,
                    littleEndianFloat32,
                    {{0, -8}, {1, 92}, {4095, -1}}},
        // ESP without a point count: 1024; GST 2999.878 and GSI 1000 (HCF 3500 and HSW 1000 unused)
        FixtureCase{"100416_wt60min.par",
                    "100416_wt60min.spc",
                    1024,
                    2999.878,
                    3999.878,
                    bigEndianInt32,
                    {{0, 10103}, {1, 9660}, {1023, -6921}}}),
    [](const auto& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so the dots are
        // replaced. The extension stays in the name, since both files of a pair occur as cases and
        // names must differ: "99090211.dsc" becomes "file_99090211_dsc".
        std::string name = info.param.chosen;
        std::replace(name.begin(), name.end(), '.', '_');
        return "file_" + name;
    });

TEST(BrukerFixture, winEprExtremesAreTheOnesItsParameterFileStates)
{
    const auto result = readSpectrometerFile(kFixtures / "frem_gly.par");  // MIN -9016, MAX 9066
    ASSERT_TRUE(result.points) << result.error;
    // Searches all the samples, where the test above compares selected points. A wrong byte order
    // or sample type would hardly leave both extremes at the stated values.
    const auto [min, max] = std::minmax_element(result.points->intensities.begin(), result.points->intensities.end());
    EXPECT_EQ(*min, -9016);
    EXPECT_EQ(*max, 9066);
}

TEST(BrukerFixture, microwaveFrequencyIsTheOneTheFileStates)
{
    // BES3T states MWFQ in Hz (in its device layer), ESP/WinEPR MF in GHz.
    const std::vector<std::pair<const char*, double>> cases = {{"99090211.dsc", 9.80963},
                                                               {"bes3tint.dta", 34.2773},
                                                               {"frem_gly.spc", 9.766096},
                                                               {"esp.par", 9.770268},
                                                               {"100416_wt60min.par", 9.474268}};
    for (const auto& [file, ghz] : cases) {
        const auto result = readSpectrometerFile(kFixtures / file);
        ASSERT_TRUE(result.points) << file << ": " << result.error;
        ASSERT_TRUE(result.points->frequencyGHz) << file;
        EXPECT_NEAR(*result.points->frequencyGHz, ghz, 1e-12) << file;
        // The import has to pass on the frequency found by the reader unchanged, hence the exact
        // comparison.
        EXPECT_EQ(importObservedSpectrum(kFixtures / file).frequencyGHz, result.points->frequencyGHz) << file;
    }
}

TEST(BrukerFrequency, isNoneWhenMissingDamagedOrGivenTwiceDifferently)
{
    // The same value given twice is accepted, also with CR LF line ends, but two different values
    // cancel each other instead of one winning. Zero, negative numbers and words count as no
    // frequency, and MWFQX shows that the whole key must match. 9.5e9 Hz is expected as 9.5 GHz.
    const std::vector<std::pair<std::string, std::optional<double>>> bes3t = {
        {"#DESC\nXPTS 2\n#SPL\nMWFQ 9.5e9\n", 9.5},
        {"#SPL\nMWFQ  9.5e+09\r\nMWFQ 9.5e+09\n", 9.5},
        {"#SPL\nMWFQ 9.5e9\nMWFQ 9.6e9\n", std::nullopt},
        {"#SPL\nMWFQ fast\n", std::nullopt},
        {"#SPL\nMWFQ -9.5e9\n", std::nullopt},
        {"#SPL\nMWFQ 0\n", std::nullopt},
        {"#SPL\nMWFQX 9.5e9\n", std::nullopt},
        {"#DESC\nXPTS 2\n", std::nullopt},
    };
    for (const auto& [text, ghz] : bes3t) {
        const auto found = bes3tFrequencyGHz(text);
        // The presence is asserted before the values are compared, since reading an empty optional
        // would be undefined.
        ASSERT_EQ(found.has_value(), ghz.has_value()) << text;
        if (ghz) {
            EXPECT_DOUBLE_EQ(*found, *ghz) << text;
        }
    }
    EXPECT_EQ(espFrequencyGHz("HCF 3400\rMF  9.77\rHSW 100\r"), 9.77);
    EXPECT_EQ(espFrequencyGHz("HCF 3400\rHSW 100\r"), std::nullopt);
    // A text file has no frequency.
    EXPECT_EQ(importObservedText("3345\t1\n3346\t2\n").frequencyGHz, std::nullopt);
}

TEST(BrukerFixture, detectionIsTheOneTheFileStates)
{
    // BES3T: ModAmp with its unit and Harmonic in the device layer (DModAmp is the second
    // modulation, not this one). ESP/WinEPR: RMA in gauss; these files state no harmonic.
    const std::vector<std::pair<const char*, StatedDetection>> cases = {
        {"99090211.dsc", {1.0, 1}},         {"bes3tint.dta", {6.0, 1}},
        {"be3tintlit.dsc", {6.0, 1}},       {"frem_gly.spc", {0.102933, std::nullopt}},
        {"esp.par", {std::nullopt, std::nullopt}}, {"100416_wt60min.par", {8.058834, std::nullopt}}};
    for (const auto& [file, stated] : cases) {
        const auto result = readSpectrometerFile(kFixtures / file);
        ASSERT_TRUE(result.points) << file << ": " << result.error;
        EXPECT_EQ(result.points->detection, stated) << file;
        EXPECT_EQ(importObservedSpectrum(kFixtures / file).detection, stated) << file;
    }
    EXPECT_EQ(importObservedText("3345\t1\n3346\t2\n").detection, StatedDetection{});
}

TEST(BrukerDetection, nonsenseIsNotStated)
{
    const std::optional<double> none;
    const std::optional<int> noHarmonic;
    // Amplitudes are expected in gauss: 0.25 mT gives 2.5. The upper limit applies after this
    // conversion, so 100000 mT, which is 1e6 G, still passes while 1000001 G does not. The unit is
    // required and its case matters, as "g" is refused. A harmonic other than 1 or 2 is treated as
    // not stated, and a repeated key counts when both values agree.
    const std::vector<std::pair<std::string, StatedDetection>> bes3t = {
        {"#DSL\nModAmp             1.00 G\nHarmonic           2\n", {1.0, 2}},
        {"ModAmp 0.25 mT\r\nModAmp 0.25 mT\r\n", {2.5, noHarmonic}},
        {"ModAmp 100000 mT\n", {1e6, noHarmonic}},
        {"ModAmp 1000001 G\n", {none, noHarmonic}},
        {"ModAmp 1e300 mT\n", {none, noHarmonic}},
        {"ModAmp 1.00\n", {none, noHarmonic}},
        {"ModAmp 1.00 T\n", {none, noHarmonic}},
        {"ModAmp 1.00 g\n", {none, noHarmonic}},
        {"ModAmp 1.00 G extra\n", {none, noHarmonic}},
        {"ModAmp 0 G\n", {none, noHarmonic}},
        {"ModAmp -1 G\n", {none, noHarmonic}},
        {"ModAmp nan G\n", {none, noHarmonic}},
        {"ModAmp 1 G\nModAmp 2 G\n", {none, noHarmonic}},
        {"DModAmp 1.00 G\nModAmpX 1 G\n", {none, noHarmonic}},
        {"Harmonic 0\n", {none, noHarmonic}},
        {"Harmonic 3\n", {none, noHarmonic}},
        {"Harmonic 1.5\n", {none, noHarmonic}},
        {"Harmonic two\n", {none, noHarmonic}},
        {"Harmonic 99999999999999999999\n", {none, noHarmonic}},
        {"Harmonic 2\nHarmonic 1\n", {none, noHarmonic}},
        {"ModAmp\nHarmonic\n", {none, noHarmonic}},
    };
    for (const auto& [text, stated] : bes3t)
        EXPECT_EQ(bes3tDetection(text), stated) << text;
    // RMA carries no unit and is taken as gauss, with the same demand for a positive and not too
    // large number. The last case shows that neither RHA nor the BES3T key Harmonic gives a
    // harmonic in a parameter file.
    const std::vector<std::pair<std::string, StatedDetection>> esp = {
        {"HCF 3400\rRMA 5.0e-01\rHSW 100\r", {0.5, noHarmonic}},
        {"RMA 0\r", {none, noHarmonic}},
        {"RMA -2\r", {none, noHarmonic}},
        {"RMA 2e6\r", {none, noHarmonic}},
        {"RMA x\r", {none, noHarmonic}},
        {"RMA 1\rRMA 2\r", {none, noHarmonic}},
        {"RHA 2\rHarmonic 2\r", {none, noHarmonic}},
    };
    for (const auto& [text, stated] : esp)
        EXPECT_EQ(espDetection(text), stated) << text;
}

TEST(BrukerFixture, integerFileHoldsTheFloatFileValuesCutToWholeNumbers)
{
    // The same measurement saved as little-endian float32 and as big-endian int32.
    const auto floats = readSpectrometerFile(kFixtures / "be3tintlit.dsc");
    const auto integers = readSpectrometerFile(kFixtures / "bes3tint.dsc");
    ASSERT_TRUE(floats.points) << floats.error;
    ASSERT_TRUE(integers.points) << integers.error;
    ASSERT_EQ(floats.points->intensities.size(), integers.points->intensities.size());
    // The integers were cut toward zero, not rounded: the first sample is -40.57 in one file and
    // -40 in the other, where rounding would give -41.
    for (std::size_t k = 0; k < floats.points->intensities.size(); ++k)
        ASSERT_EQ(std::trunc(floats.points->intensities[k]), integers.points->intensities[k]) << "point " << k;
    // Both descriptors state the same axis, so the fields must agree to the last bit, whatever the
    // sample format.
    EXPECT_EQ(floats.points->fields, integers.points->fields);
}

TEST(BrukerFixture, numbersAreReadWithAPointUnderADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale with a null pointer just asks for the current locale. Its answer may be
    // overwritten by the next call, so it is copied before the locale is changed.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // Number parsing that follows the locale would stop at the point here and read 3449 instead of
    // 3449.71.
    const auto result = readSpectrometerFile(kFixtures / "frem_gly.par");  // GST 3449.710000
    // The locale belongs to the whole process. It is put back before the first assertion, because
    // a failing ASSERT leaves the test at once and later tests would then run with a decimal
    // comma.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_NEAR(result.points->fields.front(), 3449.71, 1e-9);
}

// --- Partner files -------------------------------------------------------------------------------

struct PairCase {
    // Selects which real pair is copied: the BES3T one with 1024 points, or the WinEPR one with
    // 4096.
    bool bes3t;
    const char* descriptorName;
    const char* dataName;
    const char* chosen;
    friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.chosen; }
};
class PartnerName : public TemporaryDirectory, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PartnerName, isFoundIgnoringLetterCase)
{
    const PairCase& c = GetParam();
    copyFixture(c.bes3t ? "99090211.dsc" : "frem_gly.par", c.descriptorName);
    copyFixture(c.bes3t ? "99090211.dta" : "frem_gly.spc", c.dataName);
    const auto result = readSpectrometerFile(directory_ / c.chosen);
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->fields.size(), c.bes3t ? 1024u : 4096u);
    // The search must work from either file, so the expected partner is whichever of the two was
    // not chosen. It has to come back spelled as it is on disk, for example "sample.dta" for
    // "Sample.DSC".
    const bool descriptorChosen = std::string(c.chosen) == c.descriptorName;
    EXPECT_EQ(spectrometerPartner(directory_ / c.chosen),
              directory_ / (descriptorChosen ? c.dataName : c.descriptorName));
}

INSTANTIATE_TEST_SUITE_P(Bruker, PartnerName,
                         ::testing::Values(PairCase{true, "X.DSC", "X.DTA", "X.DSC"},
                                           PairCase{true, "X.DSC", "X.DTA", "X.DTA"},
                                           PairCase{true, "x.dsc", "x.DTA", "x.dsc"},
                                           PairCase{true, "Sample.DSC", "sample.dta", "Sample.DSC"},
                                           PairCase{true, "Sample.DSC", "sample.dta", "sample.dta"},
                                           PairCase{false, "a b.Par", "A B.SPC", "A B.SPC"},
                                           PairCase{false, "m.PAR", "m.spc", "m.PAR"}));

using PartnerChoice = TemporaryDirectory;

// t.dta shares its stem with t.txt, so the refusal rests on the extension of the chosen file and
// not on the lack of a candidate. lone.DSC has the right extension but nothing beside it.
TEST_F(PartnerChoice, noPartnerForATextFileOrAMissingOne)
{
    write("t.txt", "3300 1\n");
    write("t.dta", "");
    write("lone.DSC", "");
    EXPECT_EQ(spectrometerPartner(directory_ / "t.txt"), std::nullopt);
    EXPECT_EQ(spectrometerPartner(directory_ / "lone.DSC"), std::nullopt);
}

// For the chosen x.DSC the upper-case x.DTA is preferred, and the first sample of the real data
// shows that it was the one read. The test needs a file system that tells x.DTA from x.dta;
// elsewhere the second write would replace the first.
TEST_F(PartnerChoice, partnerInTheChosenExtensionsCaseWinsOverAnother)
{
    copyFixture("99090211.dsc", "x.DSC");
    copyFixture("99090211.dta", "x.DTA");
    write("x.dta", "not the data");
    const auto result = readSpectrometerFile(directory_ / "x.DSC");
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->intensities.front(), 34778);
}

// Neither s.Dta nor s.dTA is spelled like the chosen S.dsc, so neither has precedence. The reader
// must not pick one by chance, and the message names both so that the user can tell which to
// remove.
TEST_F(PartnerChoice, twoPartnersDifferingOnlyInCaseAreRefusedByName)
{
    copyFixture("99090211.dsc", "S.dsc");
    copyFixture("99090211.dta", "s.Dta");
    copyFixture("99090211.dta", "s.dTA");
    const auto result = readSpectrometerFile(directory_ / "S.dsc");
    EXPECT_FALSE(result.points);
    EXPECT_THAT(result.error, AllOf(HasSubstr("more than one"), HasSubstr("s.Dta"), HasSubstr("s.dTA")));
}

// The name fits exactly, but a directory cannot hold samples, so the partner is reported as not
// found instead of failing later on reading.
TEST_F(PartnerChoice, aDirectoryWithThePartnersNameIsNoPartner)
{
    copyFixture("99090211.dsc", "x.dsc");
    fs::create_directory(directory_ / "x.dta");
    const auto result = readSpectrometerFile(directory_ / "x.dsc");
    EXPECT_FALSE(result.points);
    EXPECT_THAT(result.error, HasSubstr("not found"));
}

// A named pipe nobody writes to, as either file of a pair: opening it would wait for ever, so
// the reader is run in a child that an alarm ends.
TEST_F(PartnerChoice, aNamedPipeAsEitherFileIsRefusedWithoutWaiting)
{
    copyFixture("frem_gly.par", "x.par");
    ASSERT_EQ(::mkfifo((directory_ / "x.spc").c_str(), 0600), 0);
    copyFixture("frem_gly.spc", "y.spc");
    ASSERT_EQ(::mkfifo((directory_ / "y.par").c_str(), 0600), 0);
    for (const char* chosen : {"x.par", "x.spc", "y.spc", "y.par"}) {
        // RLIMIT_CPU counts processor time, which a process blocked in opening a pipe does not
        // use. The alarm counts real time and is what ends such a wait.
        const int status = velmora::testing::runLimited(RLIMIT_CPU, 20, [&] {
            ::alarm(10);
            return readSpectrometerFile(directory_ / chosen).points ? 1 : 0;
        });
        ASSERT_NE(status, velmora::testing::kChildNotExited) << chosen << " was waited on";
        EXPECT_EQ(status, 0) << chosen << " was read";
        const auto result = readSpectrometerFile(directory_ / chosen);
        // In the x pair the pipe is the data file, in the y pair the parameter file. The message
        // must name the pipe even when the regular file of the pair was the one chosen.
        EXPECT_THAT(result.error, HasSubstr(chosen[0] == 'x' ? "x.spc" : "y.par")) << chosen;
    }
}

// --- Refusals, through files as the import meets them ---------------------------------------

struct FileRefusalCase {
    const char* name;
    // Names and contents of the files to create before reading. The chosen file may be absent from
    // this list, as in the case of a missing file.
    std::vector<std::pair<std::string, std::string>> files;
    const char* chosen;
    // Each part must occur somewhere in the error, in any order, which leaves the rest of the
    // wording free to change.
    std::vector<std::string> messageParts;
    friend void PrintTo(const FileRefusalCase& c, std::ostream* os) { *os << c.name; }
};
class FileRefusal : public TemporaryDirectory, public ::testing::WithParamInterface<FileRefusalCase> {};

TEST_P(FileRefusal, saysWhatWasFound)
{
    for (const auto& [name, bytes] : GetParam().files)
        write(name, bytes);
    const auto result = readSpectrometerFile(directory_ / GetParam().chosen);
    EXPECT_FALSE(result.points);
    for (const auto& part : GetParam().messageParts)
        EXPECT_THAT(result.error, HasSubstr(part));
}

// Holds 3 * 8 = 24 bytes, just what the unchanged bes3tDescriptor() asks for, so that a refusal
// comes from the altered key and not from the size.
const std::string kThreeDoubles = encodeAll({1, 2, 3}, 'D', true);

// Where a shape is refused, the data size fits that shape: 120 doubles are 3 by 40 points, and 6
// doubles are 3 complex ones. The refusal must therefore come from the descriptor. Without RES or
// ANZ the count is 1024, so 1024 * 4 = 4096 bytes are expected. The name given for an absent
// partner follows the case of the chosen extension: t.DTA for t.DSC, t.dsc for t.dta.
INSTANTIATE_TEST_SUITE_P(
    Bruker, FileRefusal,
    ::testing::Values(
        FileRefusalCase{"truncatedDta",
                        {{"t.DSC", bes3tDescriptor()}, {"t.DTA", kThreeDoubles.substr(0, 20)}},
                        "t.DSC",
                        {"t.DTA holds 20 bytes", "XPTS 3", "24 bytes", "cut short"}},
        FileRefusalCase{"longerDta",
                        {{"t.DSC", bes3tDescriptor()}, {"t.DTA", kThreeDoubles + kThreeDoubles}},
                        "t.DTA",
                        {"48 bytes", "24 bytes", "does not match"}},
        FileRefusalCase{"twoDimensional",
                        {{"t.DSC", bes3tDescriptor({{"YTYP", "IDX"}, {"YPTS", "40"}})},
                         {"t.DTA", encodeAll(std::vector<double>(120, 1.0), 'D', true)}},
                        "t.DTA",
                        {"t.DSC", "2D", "YTYP IDX", "YPTS 40"}},
        FileRefusalCase{"complex",
                        {{"t.DSC", bes3tDescriptor({{"IKKF", "CPLX"}})}, {"t.DTA", kThreeDoubles + kThreeDoubles}},
                        "t.DSC",
                        {"complex", "IKKF CPLX"}},
        FileRefusalCase{"timeAxis",
                        {{"t.DSC", bes3tDescriptor({{"XUNI", "'ns'"}})}, {"t.DTA", kThreeDoubles}},
                        "t.DSC",
                        {"time", "XUNI 'ns'"}},
        FileRefusalCase{
            "descriptorWithoutData", {{"t.DSC", bes3tDescriptor()}}, "t.DSC", {"data file t.DTA", "not found"}},
        FileRefusalCase{
            "dataWithoutDescriptor", {{"t.dta", kThreeDoubles}}, "t.dta", {"descriptor file t.dsc", "not found"}},
        FileRefusalCase{"spcWithoutParameters",
                        {{"t.spc", encodeAll({1, 2}, 'I', true)}},
                        "t.spc",
                        {"parameter file t.par", "not found"}},
        FileRefusalCase{"parWithoutData",
                        {{"t.par", espParameters({"RES 2", "GST 3400", "GSI 10"})}},
                        "t.par",
                        {"data file t.spc", "not found"}},
        FileRefusalCase{
            "truncatedSpc",
            {{"t.par", espParameters({"RES 4", "GST 3400", "GSI 10"})}, {"t.spc", encodeAll({1, 2, 3}, 'I', true)}},
            "t.par",
            {"t.spc holds 12 bytes", "RES 4", "16 bytes", "cut short"}},
        FileRefusalCase{"espDefaultCountNotMatched",
                        {{"t.par", espParameters({"GST 3400", "GSI 10"})}, {"t.spc", encodeAll({1, 2, 3}, 'I', true)}},
                        "t.spc",
                        {"12 bytes", "default 1024", "4096 bytes"}},
        FileRefusalCase{"missingChosenFile", {}, "gone.DSC", {"gone.DSC", "not found"}},
        FileRefusalCase{"notASpectrometerFile", {{"t.txt", "3300 1\n"}}, "t.txt", {"t.txt", "not a Bruker"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- BES3T descriptors -----------------------------------------------------------------------------

struct DescriptorRefusalCase {
    const char* name;
    // Handed to bes3tDescriptor, so an empty string removes the key and a key unknown to the base
    // list is added.
    std::map<std::string, std::string> changes;
    std::vector<std::string> messageParts;
    friend void PrintTo(const DescriptorRefusalCase& c, std::ostream* os) { *os << c.name; }
};
class Bes3tRefusal : public ::testing::TestWithParam<DescriptorRefusalCase> {};

TEST_P(Bes3tRefusal, saysWhatWasFound)
{
    const auto result = readBes3t(bes3tDescriptor(GetParam().changes), kThreeDoubles);
    EXPECT_FALSE(result.points);
    for (const auto& part : GetParam().messageParts)
        EXPECT_THAT(result.error, HasSubstr(part));
}

// The limit is inclusive: 1000000 points pass the count check and fail on size, 8000000 bytes
// against 24, while 1000001 is refused for the count. A number too long for 64 bits must still be
// called too many and not unreadable. The long value has 201 characters, of which 30 + 1 + 29 = 60
// are quoted, with the control character shown as "?". 1e308 + 1e308 exceeds the range of a
// double, and so does 1e308 mT once multiplied by 10.
INSTANTIATE_TEST_SUITE_P(
    Bruker, Bes3tRefusal,
    ::testing::Values(
        DescriptorRefusalCase{"complex", {{"IKKF", "CPLX"}}, {"complex", "IKKF CPLX"}},
        DescriptorRefusalCase{"severalComponents", {{"IKKF", "REAL,REAL"}}, {"several values", "REAL,REAL"}},
        DescriptorRefusalCase{"noKind", {{"IKKF", ""}}, {"IKKF"}},
        DescriptorRefusalCase{"twoDimensional", {{"YTYP", "IDX"}, {"YPTS", "4"}}, {"2D", "YTYP IDX", "YPTS 4"}},
        DescriptorRefusalCase{"secondAxisWithoutCount", {{"YTYP", "IGD"}}, {"2D", "YTYP IGD"}},
        DescriptorRefusalCase{"slicesWithoutAxisType", {{"YTYP", ""}, {"YPTS", "7"}}, {"2D", "YPTS 7"}},
        DescriptorRefusalCase{"threeDimensional", {{"ZTYP", "IDX"}, {"ZPTS", "5"}}, {"3D", "ZTYP IDX", "ZPTS 5"}},
        DescriptorRefusalCase{"axisInSeparateFile", {{"XTYP", "IGD"}}, {".XGF", "XTYP IGD"}},
        DescriptorRefusalCase{"axisNotIndexed", {{"XTYP", "NTUP"}}, {"XTYP 'NTUP'"}},
        DescriptorRefusalCase{"timeInSeconds", {{"XUNI", "'s'"}}, {"time", "XUNI 's'"}},
        DescriptorRefusalCase{"frequencyAxis", {{"XUNI", "'MHz'"}}, {"'MHz'", "not a magnetic field"}},
        DescriptorRefusalCase{"noUnit", {{"XUNI", ""}}, {"XUNI"}},
        DescriptorRefusalCase{"characterFormat", {{"IRFMT", "C"}}, {"IRFMT 'C'"}},
        DescriptorRefusalCase{"noFormat", {{"IRFMT", ""}}, {"IRFMT"}},
        DescriptorRefusalCase{"unknownByteOrder", {{"BSEQ", "MID"}}, {"BSEQ 'MID'"}},
        DescriptorRefusalCase{"noByteOrder", {{"BSEQ", ""}}, {"BSEQ"}},
        DescriptorRefusalCase{"noPointCount", {{"XPTS", ""}}, {"XPTS"}},
        DescriptorRefusalCase{"onePoint", {{"XPTS", "1"}}, {"XPTS '1'"}},
        DescriptorRefusalCase{"negativeCount", {{"XPTS", "-3"}}, {"XPTS '-3'"}},
        DescriptorRefusalCase{"countNotWhole", {{"XPTS", "3.0"}}, {"XPTS '3.0'"}},
        // Refused before anything is allocated for it.
        DescriptorRefusalCase{
            "countBeyondAnySpectrum", {{"XPTS", "9223372036854775807"}}, {"XPTS '9223372036854775807'"}},
        DescriptorRefusalCase{
            "countBeyondTheLimit", {{"XPTS", "1000001"}}, {"XPTS '1000001'", "more than the 1000000 points"}},
        DescriptorRefusalCase{"countBeyondSixtyFourBits",
                              {{"XPTS", "99999999999999999999999"}},
                              {"XPTS '99999999999999999999999'", "more than the 1000000 points"}},
        DescriptorRefusalCase{"countAtTheLimitBeyondTheData", {{"XPTS", "1000000"}}, {"24 bytes", "8000000 bytes"}},
        DescriptorRefusalCase{"longValueIsQuotedShortened",
                              {{"IRFMT", std::string(30, 'Q') + "\x01" + std::string(170, 'Q')}},
                              {"IRFMT '" + std::string(30, 'Q') + "?" + std::string(29, 'Q') + "...' is not"}},
        DescriptorRefusalCase{"startNotANumber", {{"XMIN", "3300,0"}}, {"XMIN '3300,0'"}},
        DescriptorRefusalCase{"widthNotANumber", {{"XWID", "nan"}}, {"XWID 'nan'"}},
        DescriptorRefusalCase{"noWidth", {{"XWID", "0"}}, {"no width"}},
        DescriptorRefusalCase{"noAxis", {{"XMIN", ""}}, {"XMIN and XWID"}},
        DescriptorRefusalCase{"fieldsBeyondDoubles", {{"XMIN", "1e308"}, {"XWID", "1e308"}}, {"out of range"}},
        DescriptorRefusalCase{
            "fieldsBeyondDoublesInMillitesla", {{"XMIN", "1e308"}, {"XUNI", "'mT'"}}, {"out of range"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys are present, but outside a #DESC layer they do not count, so the message asks for the
// layer and not for a key.
TEST(Bes3tDescriptor, withoutDescriptorLayerIsRefused)
{
    const auto result = readBes3t("XPTS 3\nXMIN 0\nXWID 1\n", kThreeDoubles);
    EXPECT_FALSE(result.points);
    EXPECT_THAT(result.error, HasSubstr("#DESC"));
}

TEST(Bes3tDescriptor, keyGivenTwiceWithDifferentValuesIsRefused)
{
    // The second #DESC block comes after the #SPL layer, so the reader must return to reading keys
    // there. The values named are 3 and 4, not the 99 from #SPL, and neither of the two wins.
    const auto result = readBes3t(bes3tDescriptor() + "#DESC\nXPTS\t4\n", kThreeDoubles);
    EXPECT_FALSE(result.points);
    EXPECT_THAT(result.error, AllOf(HasSubstr("XPTS twice"), HasSubstr("'3'"), HasSubstr("'4'")));
}

TEST(Bes3tDescriptor, readsOnlyTheDescriptorLayerAndSkipsContinuedValues)
{
    // The SPL layer of bes3tDescriptor() states XPTS 99 and IKKF CPLX; a continued value holds
    // a line that looks like a key.
    std::string text = bes3tDescriptor();
    // The backslash at the line's end continues the title, so "XPTS 7'" is part of its text. Taken
    // as a key, it would clash with the real XPTS 3. find() returns the first XPTS, the one in the
    // #DESC layer.
    text.insert(text.find("XPTS"), "TITL\t'two lines\\\nXPTS 7'\n");
    const auto result = readBes3t(text, kThreeDoubles);
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->intensities, (std::vector<double>{1, 2, 3}));
}

TEST(Bes3tDescriptor, crLfLinesAndSingleSlicesAreAccepted)
{
    // A second axis of type IDX is no obstacle as long as it has one slice. Compare the refused
    // cases above, where YPTS is 4, 7 or 40.
    std::string text = bes3tDescriptor({{"YTYP", "IDX"}, {"YPTS", "1"}, {"ZPTS", "1"}});
    std::string crLf;
    for (char c : text)
        crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto result = readBes3t(crLf, kThreeDoubles);
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->fields, (std::vector<double>{3300, 3310, 3320}));
}

struct SampleCase {
    char format;
    const char* byteOrder;
    // The test compares with ==, so each value must survive storage in its format. That is why the
    // float cases use 1e30f and 0.1f, already rounded to float, instead of the doubles 1e30 and
    // 0.1.
    std::vector<double> values;
    friend void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.format << ' ' << c.byteOrder; }
};
class Bes3tSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Bes3tSamples, areReadAsStoredOnAMillateslaAxisGivenInGauss)
{
    const SampleCase& c = GetParam();
    // The axis is stated in millitesla: 330.0 and a width of 2.0 must come out as 3300 G and 20 G.
    // XPTS follows the number of values, so the data size fits in each format.
    const std::string descriptor = bes3tDescriptor({{"IRFMT", std::string(1, c.format)},
                                                    {"BSEQ", c.byteOrder},
                                                    {"XPTS", std::to_string(c.values.size())},
                                                    {"XMIN", "330.0"},
                                                    {"XWID", "2.0"},
                                                    {"XUNI", "'mT'"}});
    const auto result = readBes3t(descriptor, encodeAll(c.values, c.format, std::string(c.byteOrder) == "BIG"));
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->intensities, c.values);
    EXPECT_EQ(result.points->fields.front(), 3300);
    EXPECT_EQ(result.points->fields.back(), 3320);
    // Recomputed in gauss: three values are 10 G apart, four are 20 / 3 G apart.
    const double step = 20.0 / static_cast<double>(c.values.size() - 1);
    for (std::size_t k = 0; k < c.values.size(); ++k)
        EXPECT_NEAR(result.points->fields[k], 3300 + step * static_cast<double>(k), 1e-9);
}

// The integer cases hold both ends of the range, which would go wrong if the sign were lost. 256
// reveals a wrong byte order: it would be read as 65536 in 32 bits and as 1 in 16 bits, whereas -1
// looks the same in either order.
INSTANTIATE_TEST_SUITE_P(Bruker, Bes3tSamples,
                         ::testing::Values(SampleCase{'D', "BIG", {-1.5e300, 0.125, 3.25, 7}},
                                           SampleCase{'D', "LIT", {-1.5e300, 0.125, 3.25, 7}},
                                           SampleCase{'F', "BIG", {-2.5, 1e30f, 0.1f}},
                                           SampleCase{'F', "LIT", {-2.5, 1e30f, 0.1f}},
                                           SampleCase{'I', "BIG", {-2147483648.0, -1, 2147483647, 256}},
                                           SampleCase{'I', "LIT", {-2147483648.0, -1, 2147483647, 256}},
                                           SampleCase{'S', "BIG", {-32768, -1, 32767, 256, 0}},
                                           SampleCase{'S', "LIT", {-32768, -1, 32767, 256, 0}}),
                         [](const auto& info) { return std::string(1, info.param.format) + info.param.byteOrder; });

TEST(Bes3tData, nonFiniteValueIsRefusedWithItsPoint)
{
    // The bit pattern of a float32 NaN, written directly as bytes and placed between two ordinary
    // samples.
    const std::string nan = encode(0x7fc00000u, 4, false);
    const auto result = readBes3t(bes3tDescriptor({{"IRFMT", "F"}, {"BSEQ", "LIT"}}),
                                  encodeAll({1}, 'F', false) + nan + encodeAll({1}, 'F', false));
    EXPECT_FALSE(result.points);
    // Points are counted from 1 in messages, so the middle one of three is Point 2.
    EXPECT_THAT(result.error, HasSubstr("Point 2"));
}

// --- ESP and WinEPR parameters ----------------------------------------------------------------

struct EspCase {
    const char* name;
    std::vector<std::string> parameters;
    std::vector<double> values;
    // Selects the encoding of the test data: little-endian float32 if true, big-endian int32 if
    // false. It has to agree with the parameters, where the line "DOS  Format" tells the reader
    // the same thing.
    bool winEpr;
    double firstField;
    double lastField;
    friend void PrintTo(const EspCase& c, std::ostream* os) { *os << c.name; }
};
class EspAxis : public ::testing::TestWithParam<EspCase> {};

TEST_P(EspAxis, followsTheParameters)
{
    const EspCase& c = GetParam();
    const auto data = c.winEpr ? encodeAll(c.values, 'F', false) : encodeAll(c.values, 'I', true);
    const auto result = readEsp(espParameters(c.parameters), data);
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->intensities, c.values);
    EXPECT_NEAR(result.points->fields.front(), c.firstField, 1e-9);
    // The last field is checked as well as the first, because a wrong choice between the two axis
    // descriptions can show in the width alone.
    EXPECT_NEAR(result.points->fields.back(), c.lastField, 1e-9);
}

// A centre and sweep of 345.0 and 6.0 mT run from 342 to 348 mT, that is 3420 to 3480 G. Start and
// span are used when both are given, otherwise centre and sweep, so a lone GST beside HCF 3500 and
// HSW 100 leaves 3450 to 3550 G. A negative span is valid and keeps the points in file order, with
// falling fields. ANZ equal to RES means a single trace.
INSTANTIATE_TEST_SUITE_P(
    Bruker, EspAxis,
    ::testing::Values(
        EspCase{"winEprCentreAndSweepInMillitesla",
                {"DOS  Format", "ANZ 3", "JUN mT", "HCF 345.0", "HSW 6.0"},
                {-0.5, 2.25, 1e6},
                true,
                3420,
                3480},
        EspCase{
            "espStartAndSpanInGaussByDefault", {"RES 3", "GST 3400", "GSI 25"}, {-7, 0, 2000000000}, false, 3400, 3425},
        // Both descriptions, 5.9 G apart as in a WinEPR file: the sweep's start and width decide,
        // in either order.
        EspCase{"startAndSpanBeforeCentreAndSweep",
                {"RES 2", "GST 3449.71", "GSI 60.02", "HCF 3473.8", "HSW 60"},
                {1, 2},
                false,
                3449.71,
                3509.73},
        EspCase{"startAndSpanAfterCentreAndSweep",
                {"DOS  Format", "ANZ 2", "JUN mT", "HCF 347.38", "HSW 6", "GST 344.971", "GSI 6.002"},
                {1, 2},
                true,
                3449.71,
                3509.73},
        EspCase{
            "centreAndSweepWithAStartAlone", {"RES 2", "GST 3400", "HCF 3500", "HSW 100"}, {1, 2}, false, 3450, 3550},
        EspCase{"startAndSpanWithACentreAlone", {"RES 2", "HCF 3500", "GST 3400", "GSI 10"}, {1, 2}, false, 3400, 3410},
        EspCase{"unitFromXxun", {"RES 2", "XXUN mT", "GST 340", "GSI 1"}, {1, 2}, false, 3400, 3410},
        EspCase{"sameUnitTwice", {"RES 2", "JUN G", "XXUN G", "GST 3400", "GSI 10"}, {1, 2}, false, 3400, 3410},
        EspCase{"fieldSweepExperiment",
                {"JEX field-sweep", "ANZ 2", "RES 2", "GST 3400", "GSI 10"},
                {1, 2},
                false,
                3400,
                3410},
        EspCase{"singleSlice", {"SSY 1", "RES 2", "GST 3400", "GSI 10"}, {1, 2}, false, 3400, 3410},
        EspCase{"downwardSweepKeptInFileOrder", {"RES 2", "GST 3400", "GSI -10"}, {1, 2}, false, 3400, 3390}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EspAxis, withoutPointCountHas1024Points)
{
    const std::vector<double> values(1024, 5.0);
    const auto result = readEsp(espParameters({"HCF 3500", "HSW 1000"}), encodeAll(values, 'I', true));
    ASSERT_TRUE(result.points) << result.error;
    EXPECT_EQ(result.points->fields.size(), 1024u);
    // The sweep starts at 3500 - 1000 / 2 = 3000 G, and 1024 points make 1023 steps. The second
    // point tells this step from 1000 / 1024.
    EXPECT_NEAR(result.points->fields[1], 3000 + 1000.0 / 1023, 1e-9);
}

struct EspRefusalCase {
    const char* name;
    std::vector<std::string> parameters;
    std::vector<std::string> messageParts;
    friend void PrintTo(const EspRefusalCase& c, std::ostream* os) { *os << c.name; }
};
class EspRefusal : public ::testing::TestWithParam<EspRefusalCase> {};

TEST_P(EspRefusal, saysWhatWasFound)
{
    // Two int32 samples take 8 bytes, which fits RES 2, so in those cases the refusal has to come
    // from the other parameters.
    const auto result = readEsp(espParameters(GetParam().parameters), encodeAll({1, 2}, 'I', true));
    EXPECT_FALSE(result.points);
    for (const auto& part : GetParam().messageParts)
        EXPECT_THAT(result.error, HasSubstr(part));
}

// ANZ 20 beside RES 2 means more samples than one trace holds, hence 2D. A damaged GST is reported
// even though HCF and HSW could supply an axis: falling back would silently give another field
// range. The two unit keys may both be present but must agree. In "34OO" the last two characters
// are letters.
INSTANTIATE_TEST_SUITE_P(
    Bruker, EspRefusal,
    ::testing::Values(
        EspRefusalCase{"twoDimensional", {"ANZ 20", "RES 2", "GST 3400", "GSI 10"}, {"ANZ 20", "RES 2", "2D"}},
        EspRefusalCase{"slices", {"SSY 10", "RES 2", "GST 3400", "GSI 10"}, {"2D", "SSY 10"}},
        EspRefusalCase{
            "timeSweep", {"JEX time-sweep", "RES 2", "GST 3400", "GSI 10"}, {"'time-sweep'", "not a field sweep"}},
        EspRefusalCase{"noAxis", {"RES 2", "HCF 3400"}, {"HCF and HSW, or GST and GSI"}},
        EspRefusalCase{"centreNotANumber", {"RES 2", "HCF 34OO", "HSW 10"}, {"HCF '34OO'"}},
        EspRefusalCase{"spanNotANumber", {"RES 2", "GST 3400", "GSI ten"}, {"GSI 'ten'"}},
        EspRefusalCase{"startNotANumberBesideAUsableCentre",
                       {"RES 2", "GST 34OO", "GSI 10", "HCF 3400", "HSW 10"},
                       {"GST '34OO'"}},
        EspRefusalCase{"noWidth", {"RES 2", "HCF 3400", "HSW 0"}, {"no width"}},
        EspRefusalCase{"temperatureAxis", {"RES 2", "JUN K", "GST 3400", "GSI 10"}, {"'K'", "not a magnetic field"}},
        EspRefusalCase{"unitsDisagree", {"RES 2", "JUN G", "XXUN mT", "GST 3400", "GSI 10"}, {"JUN 'G'", "XXUN 'mT'"}},
        EspRefusalCase{"countNotWhole", {"RES 2.5", "GST 3400", "GSI 10"}, {"RES '2.5'"}},
        EspRefusalCase{"countBeyondTheLimit",
                       {"ANZ 50000000", "GST 3400", "GSI 10"},
                       {"ANZ '50000000'", "more than the 1000000 points"}},
        EspRefusalCase{"countGivenTwice", {"RES 2", "RES 4", "GST 3400", "GSI 10"}, {"RES twice"}},
        EspRefusalCase{"dataShorterThanCount", {"ANZ 3", "GST 3400", "GSI 10"}, {"8 bytes", "ANZ 3", "12 bytes"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EspData, winEprNonFiniteValueIsRefused)
{
    // The bit pattern of a float32 infinity, put first so that the message must name Point 1. It
    // can occur just in the float format, which the "DOS  Format" line selects.
    const std::string infinity = encode(0x7f800000u, 4, false);
    const auto result =
        readEsp(espParameters({"DOS  Format", "ANZ 2", "GST 3400", "GSI 10"}), infinity + encodeAll({1}, 'F', false));
    EXPECT_FALSE(result.points);
    EXPECT_THAT(result.error, HasSubstr("Point 1"));
}

// --- Counts far beyond any spectrum, with a data file of matching size -----------------------

struct HugeCountCase {
    const char* name;
    const char* descriptorName;
    std::string descriptor;
    const char* dataName;
    // Count times sample size, so that the check of the data size would find nothing wrong and the
    // limit on points has to act.
    std::uint64_t dataBytes;  // the data file is sparse: it takes no disk space
    friend void PrintTo(const HugeCountCase& c, std::ostream* os) { *os << c.name; }
};
class HugeCount : public TemporaryDirectory, public ::testing::WithParamInterface<HugeCountCase> {};

// The count is refused from the descriptor alone: nothing of the data is read or allocated, so
// the import ends at once even in a process that may not take 512 MB.
TEST_P(HugeCount, isRefusedBeforeTheDataIsRead)
{
    const HugeCountCase& c = GetParam();
    write(c.descriptorName, c.descriptor);
    const fs::path data = directory_ / c.dataName;
    const int fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file to its full length without writing any data. The result is kept until the
    // descriptor is closed, so that skipping the test does not leave it open.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(c.dataBytes)) == 0;
    ::close(fd);
    if (!sized)
        GTEST_SKIP() << "this file system cannot hold a sparse file of " << c.dataBytes << " bytes";

    // Both files are tried as the chosen one, since the refusal must come just as early when the
    // import starts from the huge data file.
    for (const fs::path& chosen : {directory_ / c.descriptorName, data}) {
        const int status = velmora::testing::runWithMemoryCap(512u << 20, [&] {
            const ObservedImport result = importObservedSpectrum(chosen);
            // The child can report back just a number, so each outcome has its own: 2 if the
            // import succeeded or gave no message, 1 for a wrong message, 0 for the expected one.
            if (result.ok() || !result.error)
                return 2;
            const std::string& message = *result.error;
            const bool namesPoints = message.find("more than the 1000000 points") != std::string::npos;
            // The limit must be stated in points. A message that speaks of lines, which a binary
            // file does not have, counts as wrong even if it also names the limit.
            return namesPoints && message.find("lines") == std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << chosen << " (1: another message, 2: accepted, 97: out of memory)";
    }
}

// The sizes follow from the counts: 2000000000 * 8 bytes, 50000000 * 8 bytes and, for the ESP
// integers, 50000000 * 4 bytes. The second and third would fit under the memory cap as raw bytes,
// so there it is the check of the message that shows the early refusal.
INSTANTIATE_TEST_SUITE_P(
    Bruker, HugeCount,
    ::testing::Values(HugeCountCase{"twoBillionDoubles", "h.DSC", bes3tDescriptor({{"XPTS", "2000000000"}}), "h.DTA",
                                    16'000'000'000ull},
                      HugeCountCase{"fiftyMillionDoubles", "h.DSC", bes3tDescriptor({{"XPTS", "50000000"}}), "h.DTA",
                                    400'000'000ull},
                      HugeCountCase{"fiftyMillionEspIntegers", "h.par",
                                    espParameters({"ANZ 50000000", "GST 3400", "GSI 10"}), "h.spc", 200'000'000ull}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
