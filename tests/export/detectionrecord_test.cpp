// The saved file's record of the detection (harmonic, modulation amplitude, phase) and of the
// field axis its data lines use, written only when not the default and read back; numbers of
// any precision kept exactly.

#include "engine/fieldaxis.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// Three unevenly spaced points, in gauss relative to the centre, are enough for the data lines.
// The fields are exact in binary, so the decimals checked later come from the formatting alone.
Spectrum smallSpectrum()
{
    Spectrum s;
    s.x_real = {-1.5, 0.0, 2.25};
    s.y_sum = {-100.0, 0.25, 100.0};
    return s;
}

// Spreads a Detection over the separate request fields. It relies on a default CalcRequest already
// holding one species, whose table it replaces.
CalcRequest requestWith(const Detection& d)
{
    CalcRequest r;
    r.species.front().table = makeTable({nitrogen("15.593")});
    r.harmonic = d.harmonic;
    r.modAmp = d.modAmp;
    r.phase = d.phase;
    return r;
}

// The record's lines between the sigma line and the empty line that closes it.
std::string linesAfterSigma(const std::string& file)
{
    // The text must hold a sigma line; its value is skipped by looking for the next line end.
    const std::size_t sigma = file.find(kSigmaLinePrefix);
    const std::size_t end = file.find("\r\n", sigma);
    // The length is measured from end although the text starts at end + 2, so the last line keeps
    // its own CR LF. With no lines in between, the blank line's CR LF CR LF is found at end itself
    // and the result is empty.
    return file.substr(end + 2, file.find("\r\n\r\n", end) - end);
}

struct DetectionCase {
    const char* name;
    Detection detection;
    // The exact lines expected in the file, empty when the detection is the default one.
    const char* lines;
};

class DetectionLines : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionLines, areWrittenOnlyWhenNotDefaultAndReadBack)
{
    const DetectionCase& c = GetParam();
    const std::string file = calculatedSpectrumFile(requestWith(c.detection), smallSpectrum());
    EXPECT_EQ(linesAfterSigma(file), c.lines);
    const TableReadResult read = readTableText(file);
    ASSERT_FALSE(read.error) << *read.error;
    // A file without detection lines reads back as no value, which stands for the default
    // Detection; the next check makes sure that it really is absent and not a default filled in by
    // the reader.
    EXPECT_EQ(read.detection.value_or(Detection{}), c.detection);
    EXPECT_EQ(read.detection.has_value(), !c.detection.plain());
    // cell takes the column first: column 4 is the coupling constant, and row 1 is the first
    // nucleus below the heading row 0. It shows that the added lines do not disturb the table.
    EXPECT_EQ(read.table.cell(4, 1), "15.593");
}

// Each line depends on its own value alone. The default harmonic is 1, so {1, 0.7, 0} writes only
// the modulation line, while {0, 0, 0} must name its harmonic although all its numbers are zero.
INSTANTIATE_TEST_SUITE_P(
    Detections, DetectionLines,
    ::testing::Values(
        DetectionCase{"plain", {}, ""},
        DetectionCase{"absorption", {0, 0, 0}, "Harmonic: 0 (absorption)\r\n"},
        DetectionCase{"secondHarmonic", {2, 0, 0}, "Harmonic: 2 (second derivative)\r\n"},
        DetectionCase{"modulated", {1, 0.7, 0}, "Field modulation amplitude (G, peak to peak): 0.7\r\n"},
        DetectionCase{"phase", {1, 0, -12.5}, "Detection phase (degrees): -12.5\r\n"},
        DetectionCase{"all", {2, 0.7, 12.5},
                      "Harmonic: 2 (second derivative)\r\nField modulation amplitude (G, peak to peak): 0.7\r\n"
                      "Detection phase (degrees): 12.5\r\n"},
        // A value no 15 digits hold is written with all the digits it needs.
        DetectionCase{"fullPrecision", {1, 0.1 + 0.2, 0},
                      "Field modulation amplitude (G, peak to peak): 0.30000000000000004\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The detection lines follow the line-shape lines and come before the species lines; the whole
// record of a Voigt, two-species, second-harmonic request reads back as it was.
TEST(DetectionRecord, followsTheLineShapeLinesAndPrecedesTheSpecies)
{
    CalcRequest r = requestWith({2, 0.7, 12.5});
    r.shape = LineShape::Voigt;
    r.gamma = 0.3;
    SpeciesRequest second;
    second.table = makeTable({proton("5.125")});
    second.weight = 40;
    // Seventeen significant digits, so a shift written with fewer would read back as a different
    // double.
    second.shift = 1.2345678901234567;
    r.species.push_back(second);
    const std::string file = calculatedSpectrumFile(r, smallSpectrum());
    // One unbroken piece of text is searched for, so a line out of order or an extra one in
    // between makes the search fail.
    EXPECT_NE(file.find("Lorentzian half width at half maximum: Gamma = 0.3\r\n"
                        "Harmonic: 2 (second derivative)\r\n"
                        "Field modulation amplitude (G, peak to peak): 0.7\r\n"
                        "Detection phase (degrees): 12.5\r\n"
                        "Line positions: first order\r\n"),
              std::string::npos)
        << file;
    const TableReadResult read = readTableText(file);
    ASSERT_FALSE(read.error) << *read.error;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(read.detection, (Detection{2, 0.7, 12.5}));
    ASSERT_TRUE(read.lineShape);
    EXPECT_EQ(read.lineShape->shape, LineShape::Voigt);
    // Asserted before species[1] is used below; a file with one species would otherwise be indexed
    // out of range.
    ASSERT_EQ(read.species.species.size(), 2u);
    // The shift keeps every digit the calculation used.
    EXPECT_EQ(parseReal(read.species.species[1].shift), 1.2345678901234567);
    EXPECT_EQ(read.species.species[1].table.cell(4, 1), "5.125");

    // The observed-and-calculated file holds the same record.
    ObservedSpectrum observed;
    observed.assign({{3399, 1}, {3400, 2}, {3401, 3}});
    // Counts from 1: point 2 is the one at 3400 G, and it becomes the centre of the observed
    // spectrum.
    r.overlay.obsCenter = 2;
    const ObservedCalculatedFile obcal = observedCalculatedFile("obs.txt", r, observed, smallSpectrum());
    ASSERT_FALSE(obcal.error);
    // Here the record stands behind the part about the observed file, and the reader still has to
    // find it.
    EXPECT_EQ(readTableText(obcal.bytes).detection, (Detection{2, 0.7, 12.5}));
}

struct BadLine {
    const char* name;
    const char* lines;  // after the sigma line
    const char* error;
};

class BadDetectionRecord : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadDetectionRecord, isRefusedWithTheLineAndReason)
{
    const std::string file = std::string(kRecordHeading) + "\r\n\r\n" + couplingTableLines(makeTable({proton()})) +
                             "\r\n" + std::string(kSigmaLinePrefix) + "1.0\r\n" + GetParam().lines +
                             "\r\nSimulated Spectral Data: \r\n\r\n";
    // An absent error compares unequal to the text, so a record that is wrongly accepted fails
    // here without a separate check.
    EXPECT_EQ(readTableText(file).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BadDetectionRecord,
    ::testing::Values(
        BadLine{"harmonicNotNamed", "Harmonic: 2\r\n",
                "line 7: the harmonic must read \"0 (absorption)\", \"1 (first derivative)\" or \"2 (second "
                "derivative)\", not '2'"},
        BadLine{"harmonicThree", "Harmonic: 3 (third derivative)\r\n",
                "line 7: the harmonic must read \"0 (absorption)\", \"1 (first derivative)\" or \"2 (second "
                "derivative)\", not '3 (third derivative)'"},
        BadLine{"modAmpNotANumber", "Field modulation amplitude (G, peak to peak): wide\r\n",
                "line 7: the modulation amplitude is not a number: 'wide'"},
        BadLine{"phaseNotANumber", "Detection phase (degrees): nan\r\n",
                "line 7: the detection phase is not a number: 'nan'"},
        BadLine{"negativeModulation", "Field modulation amplitude (G, peak to peak): -1\r\n",
                "line 7: '-1' is not a valid modulation amplitude (peak to peak, gauss, 0 or above)."},
        BadLine{"modulatedAbsorption",
                "Harmonic: 0 (absorption)\r\nField modulation amplitude (G, peak to peak): 0.5\r\n",
                "line 7: Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is recorded "
                "without it (modulation amplitude 0)."},
        BadLine{"phaseBeyondATurn", "Detection phase (degrees): 400\r\n",
                "line 7: '400' is not a valid detection phase (degrees, -360 to 360)."},
        BadLine{"axisWithoutComma", "Field axis: absolute mT\r\n",
                "line 7: the field axis must read \"relative\" or \"absolute\", a comma and \"G\" or \"mT\", not "
                "'absolute mT'"},
        BadLine{"axisUnitUnknown", "Field axis: relative, T\r\n",
                "line 7: the field axis must read \"relative\" or \"absolute\", a comma and \"G\" or \"mT\", not "
                "'relative, T'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The data lines' fields in each axis against the relative gauss ones: absolute adds B0 of the
// first species, millitesla divides by 10 with one decimal more; the record says which.
struct AxisCase {
    const char* name;
    FieldAxis axis;
    double scale;  // shown per gauss
    // Whether B0 is added to the expected fields before scaling.
    bool absolute;
    // Millitesla numbers are ten times smaller, so 7 decimals there resolve the same step as 6 in
    // gauss.
    int decimals;
    // The axis line with its CR LF, or empty for the default axis, which is not recorded.
    const char* line;
};

class AxisDataLines : public ::testing::TestWithParam<AxisCase> {};

// Returns the first column of the data lines as text, so that the test can count the decimals as
// well as read the value.
std::vector<std::string> dataFields(const std::string& file)
{
    std::vector<std::string> fields;
    std::istringstream in(file.substr(file.find(kSimulatedDataHeading)));
    std::string line;
    // Drops the heading line itself, where the search left the stream.
    std::getline(in, line);
    // getline splits at LF and leaves the CR, so an empty line has length 1; the size check in the
    // loop skips it.
    while (std::getline(in, line))
        if (line.size() > 1)
            fields.push_back(std::string(trimmed(line.substr(0, line.find('\t')))));
    return fields;
}

TEST_P(AxisDataLines, giveTheFieldAsTheAxisShowsIt)
{
    const AxisCase& c = GetParam();
    CalcRequest r = requestWith({});
    // A frequency that is set also puts the microwave line into the record, which the search for
    // "Microwave" below needs as the line that follows.
    r.frequency = 9.5;
    // B0 stays a long double until after the scaling, so that the sum is rounded to double only
    // once.
    const long double b0 = c.absolute ? fieldOrigin(r) : 0;
    const std::string file = calculatedSpectrumFile(r, smallSpectrum(), c.axis);
    const std::vector<std::string> fields = dataFields(file);
    // Must come before the loop, which uses the same index for the three points of smallSpectrum.
    ASSERT_EQ(fields.size(), 3u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Digits behind the point: "-1.500000" has 9 characters with the point at index 2, and 9 -
        // 2 - 1 = 6.
        EXPECT_EQ(fields[i].size() - fields[i].find('.') - 1, static_cast<std::size_t>(c.decimals)) << fields[i];
        // The tolerance is half a unit of the last decimal, the most that correct rounding can
        // differ. In relative millitesla -1.5 G is expected as -0.15, within 0.00000005.
        EXPECT_NEAR(*parseReal(fields[i]), static_cast<double>((smallSpectrum().x_real[i] + b0) * c.scale),
                    0.5 * std::pow(10.0, -c.decimals));
    }
    EXPECT_EQ(fieldAxisLine(c.axis), c.line);
    // With the default axis c.line is empty, and the microwave line must then follow sigma
    // directly.
    EXPECT_NE(file.find(std::string("Sigma = 1.0\r\n") + c.line + "Microwave"), std::string::npos);
    const auto recorded = readTableText(file).fieldAxis.value_or(FieldAxis{});
    EXPECT_EQ(recorded, c.axis);
}

// The scale is 0.1 for millitesla, since 10 G are 1 mT. Both origins are paired with both units,
// so a mix-up of the two settings shows.
INSTANTIATE_TEST_SUITE_P(
    Axes, AxisDataLines,
    ::testing::Values(AxisCase{"relativeGauss", {}, 1, false, 6, ""},
                      AxisCase{"relativeMillitesla", {FieldOrigin::Relative, FieldUnit::Millitesla}, 0.1, false, 7,
                               "Field axis: relative, mT\r\n"},
                      AxisCase{"absoluteGauss", {FieldOrigin::Absolute, FieldUnit::Gauss}, 1, true, 6,
                               "Field axis: absolute, G\r\n"},
                      AxisCase{"absoluteMillitesla", {FieldOrigin::Absolute, FieldUnit::Millitesla}, 0.1, true, 7,
                               "Field axis: absolute, mT\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The observed-and-calculated file in millitesla: every field column converted and named so; the
// plot's columns from B0 when absolute, the observed spectrum's own fields as they were.
TEST(DetectionRecord, observedAndCalculatedFileNamesItsFieldsInTheUnit)
{
    CalcRequest r = requestWith({});
    r.frequency = 9.5;
    r.overlay.obsCenter = 2;
    ObservedSpectrum observed;
    observed.assign({{3399, 1}, {3400, 2}, {3401, 3}});
    const ObservedCalculatedFile classic = observedCalculatedFile("obs.txt", r, observed, smallSpectrum());
    // The same request and spectra as for the classic file, so only the axis can account for the
    // differences between the two.
    const ObservedCalculatedFile mT = observedCalculatedFile(
        "obs.txt", r, observed, smallSpectrum(), FieldAxis{FieldOrigin::Absolute, FieldUnit::Millitesla});
    ASSERT_FALSE(classic.error);
    ASSERT_FALSE(mT.error);
    EXPECT_NE(classic.bytes.find("Field_G(obsd)\tIntensity(obsd)\tField_G(obs\")"), std::string::npos);
    EXPECT_NE(mT.bytes.find("Field_mT(obsd)\tIntensity(obsd)\tField_mT(obs\")\tIntensity(obs\")\r\n"),
              std::string::npos);
    EXPECT_NE(mT.bytes.find("Field_mT(calcd)\tIntensity(calcd)\tField_mT(cal\")\tIntensity(cal\")\r\n"),
              std::string::npos);
    // The observed point at 3399 G lies 1 G below the centre point: 339.9 mT, plot field B0 - 1 G.
    const std::string b0MinusOne = formatFixed((fieldOrigin(r) - 1) / 10, 12, 7);
    // One data line ties both conversions together: the observed field is only divided by 10, 3399
    // G to 339.9 mT, while the plot field counts from B0.
    EXPECT_NE(mT.bytes.find(" 339.9000000\t  1.00000000\t" + b0MinusOne + "\t"), std::string::npos) << mT.bytes;
}

}  // namespace
