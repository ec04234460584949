/*
 * Checks the text file that joins an observed spectrum, overlaid by centre point, fine shift,
 * scale and offset, with a calculated one. The fixture holds a small table and two three-point
 * spectra whose numbers can be followed by hand; the tests pass these or their own data to
 * observedCalculatedFile and look at the returned bytes or error. Observed rows show values as
 * measured and then as plotted, while calculated rows are converted the opposite way, from the
 * plot back to the observed scale. Overlay values out of range or an absent spectrum must give an
 * error and no bytes.
 */
#include "export/obcalfile.h"
#include "tests/support/spectra.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace velmora {
namespace {

// Expected table and sigma part for one proton and the sigma text "1.0". It is compared byte for
// byte, so the tabs, the space before some line ends and the CRLF pairs count.
constexpr const char* kHeaderBlock =
    "Coupling constants and other parameters used: \r\n"
    "\r\n"
    "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)\r\n"
    "1\t1H (I=1/2)\t1\t1\t10\t100\r\n"
    "\r\n"
    "The broadening factor for the Gaussian function: Sigma = 1.0\r\n"
    "\r\n"
    "Simulated Spectral Data: \r\n"
    "\r\n";

CouplingTable protonTable()
{
    return velmora::testing::makeTable({velmora::testing::proton()});
}

ObservedSpectrum observedOf(std::vector<ObservedPoint> points)
{
    ObservedSpectrum s;
    s.assign(std::move(points));
    return s;
}

class ObservedCalculatedFileTest : public ::testing::Test {
protected:
    CouplingTable table = protonTable();
    // The centre point is 3400.25 G.
    ObservedSpectrum observed = observedOf({{3399.5, -100}, {3400.25, 80}, {3401, 100}});
    // These are plotted values: x in gauss from the plot's zero and y in plot units. The writer
    // has to undo the overlay to get the observed-scale columns.
    Spectrum spectrum = velmora::testing::spectrumOf({-1.5, 0, 1.5}, {50, 0, -100});
};

TEST_F(ObservedCalculatedFileTest, writesEveryByteInBothScales)
{
    // The fields are the centre point counted from 1, the fine field shift, the Y scale in percent
    // and the Y offset. The first observed row therefore plots at 3399.5 - 3400.25 - 2 = -2.75 and
    // -100 * 50 / 100 + 10 = -40.
    const Overlay overlay{2, 2, 50, 10};
    const ObservedCalculatedFile file =
        observedCalculatedFile("/data/esr/spectrum.txt", table, "1.0", observed, overlay, spectrum);
    ASSERT_FALSE(file.error) << *file.error;
    const std::string expected =
        std::string("Observed Data from  /data/esr/spectrum.txt\r\n"
                    "\r\n") +
        kHeaderBlock +
        "Field_G(obsd)\tIntensity(obsd)\tField_G(obs\")\tIntensity(obs\")\r\n"
        " 3399.500000\t-100.00000000\t   -2.750000\t-40.00000000\r\n"
        // Y_scale 50 and Y_offset 10 plot the observed 80 at 50; 3401 G lies 1.25 G below the
        // centre (3400.25 G) shifted by Field_Fine 2.
        " 3400.250000\t 80.00000000\t   -2.000000\t 50.00000000\r\n"
        " 3401.000000\t100.00000000\t   -1.250000\t 60.00000000\r\n"
        "\r\n"
        "Calculated Data\r\n"
        "Field_G(calcd)\tIntensity(calcd)\tField_G(cal\")\tIntensity(cal\")\r\n"
        // The plotted 50 is 80 in the observed scale; -1.5 G is 3400.75 G in the observed field.
        " 3400.750000\t 80.00000000\t   -1.500000\t 50.00000000\r\n"
        " 3402.250000\t-20.00000000\t    0.000000\t  0.00000000\r\n"
        " 3403.750000\t-220.00000000\t    1.500000\t-100.00000000\r\n"
        "\r\n";
    EXPECT_EQ(file.bytes, expected);
}

TEST_F(ObservedCalculatedFileTest, neutralOverlayRepeatsTheColumnsAndPutsTheCentreAtZero)
{
    // Fine shift 0, scale 100 and offset 0 leave intensities unchanged, so 80 appears twice in its
    // row. Only the centre still moves the field: -1.5 becomes 3400.25 - 1.5 = 3398.75.
    const ObservedCalculatedFile file =
        observedCalculatedFile("s.txt", table, "1.0", observed, Overlay{2, 0, 100, 0}, spectrum);
    ASSERT_FALSE(file.error) << *file.error;
    EXPECT_NE(file.bytes.find(" 3400.250000\t 80.00000000\t    0.000000\t 80.00000000\r\n"), std::string::npos);
    EXPECT_NE(file.bytes.find(" 3398.750000\t 50.00000000\t   -1.500000\t 50.00000000\r\n"), std::string::npos);
}

// Values whose last decimal comes out one lower or higher when each step is rounded to double.
TEST_F(ObservedCalculatedFileTest, roundsOnlyTheExtendedPrecisionResult)
{
    // 38.8811345 * 8023 / 100 + 38 is 3157.433420935, exactly halfway between two values of eight
    // decimals, so the smallest error in an intermediate step decides the last digit.
    const ObservedSpectrum single = observedOf({{3400, 38.8811345}});
    ObservedCalculatedFile file =
        observedCalculatedFile("s.txt", table, "1.0", single, Overlay{1, 0, 8023, 38}, spectrum);
    ASSERT_FALSE(file.error) << *file.error;
    EXPECT_NE(file.bytes.find(" 3400.000000\t 38.88113450\t    0.000000\t3157.43342094\r\n"), std::string::npos)
        << file.bytes;

    // The same for the inverse conversion: (60.96193237 - 28) * 100 / 72 is 45.780461625, again a
    // tie, but here the expected text ends on the lower digit.
    file = observedCalculatedFile("s.txt", table, "1.0", single, Overlay{1, 0, 72, 28},
                                  velmora::testing::spectrumOf({0.5}, {60.96193237}));
    ASSERT_FALSE(file.error) << *file.error;
    EXPECT_NE(file.bytes.find(" 3400.500000\t 45.78046162\t    0.500000\t 60.96193237\r\n"), std::string::npos)
        << file.bytes;
}

TEST(ObservedCalculatedFile, countsHeadingTableAndBothSeriesOfLines)
{
    const CouplingTable table =
        velmora::testing::makeTable({velmora::testing::proton(), velmora::testing::nitrogen("15.3")});

    std::vector<ObservedPoint> points;
    for (int k = 0; k < 500; ++k)
        points.push_back({3300.0 + k * 0.25, k % 2 ? 100.0 : -100.0});
    std::vector<double> x, y;
    // Index 0 to 2000 inclusive gives 2001 points from -9 to 9 G; the line count below depends on
    // that extra point.
    for (int i = 0; i <= 2000; ++i) {
        x.push_back(-9 + i * 0.009);
        y.push_back(i % 3 - 1);
    }
    const ObservedCalculatedFile file =
        observedCalculatedFile("/d/spectrum.txt", table, "1.0", observedOf(std::move(points)), Overlay{250, 0, 100, 0},
                               velmora::testing::spectrumOf(std::move(x), std::move(y)));
    ASSERT_FALSE(file.error) << *file.error;

    const auto lines = std::count(file.bytes.begin(), file.bytes.end(), '\n');
    const auto crlf = [&] {
        std::size_t n = 0;
        for (std::size_t p = file.bytes.find("\r\n"); p != std::string::npos; p = file.bytes.find("\r\n", p + 2))
            ++n;
        return n;
    }();
    // 2 heading lines, 10 for the parameters with two nuclei, 1 column heading, 500 observed rows,
    // a blank line, 2 calculated headings, 2001 rows and the closing blank line make 2518.
    EXPECT_EQ(lines, 2518);
    // The same number as the plain line feeds above, which proves that no line ends in a bare LF.
    EXPECT_EQ(crlf, 2518u);
    ASSERT_GE(file.bytes.size(), 4u);
    EXPECT_EQ(file.bytes.substr(file.bytes.size() - 4), "\r\n\r\n");  // the last line is empty
}

// An overlay with a single value just outside its range, and the full message expected for it. The
// upper limit for the centre is the number of observed points, 3 in the fixture.
struct RefusedCase {
    const char* name;
    Overlay overlay;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObservedCalculatedRefusal : public ObservedCalculatedFileTest,
                                  public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ObservedCalculatedRefusal, writesNothingAndSaysWhy)
{
    const ObservedCalculatedFile file =
        observedCalculatedFile("s.txt", table, "1.0", observed, GetParam().overlay, spectrum);
    ASSERT_TRUE(file.error);
    EXPECT_EQ(*file.error, GetParam().message);
    // A caller must not be left with part of a file after an error, so the bytes have to be empty
    // as well.
    EXPECT_TRUE(file.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    TypedValues, ObservedCalculatedRefusal,
    ::testing::Values(RefusedCase{"zeroScale", {2, 0, 0, 0}, "The Y(obs) Scale must lie between 1 and 10000."},
                      RefusedCase{"centreZero", {0, 0, 100, 0}, "The centre data point must lie between 1 and 3."},
                      RefusedCase{
                          "centreBeyondPoints", {4, 0, 100, 0}, "The centre data point must lie between 1 and 3."},
                      RefusedCase{"fineShift", {2, 21, 100, 0}, "The field fine shift must lie between -20 and 20."},
                      RefusedCase{"offset", {2, 0, 100, -101}, "The Y(obs) Offset must lie between -100 and 100."}),
    [](const auto& info) { return std::string(info.param.name); });

// One spectrum is left empty at a time. The wording of the error is left open here; what is fixed
// is that there is an error and no output.
TEST_F(ObservedCalculatedFileTest, needsBothSpectra)
{
    ObservedCalculatedFile file =
        observedCalculatedFile("s.txt", table, "1.0", ObservedSpectrum{}, Overlay{}, spectrum);
    EXPECT_TRUE(file.error);
    EXPECT_TRUE(file.bytes.empty());
    file = observedCalculatedFile("s.txt", table, "1.0", observed, Overlay{}, Spectrum{});
    EXPECT_TRUE(file.error);
    EXPECT_TRUE(file.bytes.empty());
}

}  // namespace
}  // namespace velmora
