/*
 * Holds the calculated-spectrum file to an exact text and checks that readTableText gets the same
 * table, sigma and line shape back from it. A small coupling table goes through
 * calculatedSpectrumFile or calculatedHeaderBlock, and the result is compared with literal text or
 * handed to the reader. Texts the reader must refuse run through one parameterised test,
 * SavedTableRefusal, instantiated once for table text and again, after recordWith is defined, for
 * the lines behind sigma. recordWith also serves as the expected text for the writer, so both
 * directions are tied to one layout.
 */
#include "export/calcdfile.h"
#include "engine/calculation.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace velmora;

namespace {
// Splits at CR LF and drops the separators: "a\r\n\r\n" gives "a" and "". A bare LF stays inside
// its line, so a wrong line end shows up as a wrong line in the comparisons.
std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // pos belongs to the for statement so that the step can still use it; adding 2 moves past both
    // CR and LF.
    for (std::size_t pos; (pos = bytes.find("\r\n", start)) != std::string::npos; start = pos + 2)
        out.push_back(bytes.substr(start, pos - start));
    // start stands just behind the last CR LF found, so it equals the size only when that pair
    // ends the text. A tail without a line end is not in the result, and this check is what
    // reports it.
    EXPECT_EQ(start, bytes.size()) << "file must end with CR LF and hold nothing after it";
    return out;
}
}  // namespace

TEST(CalculatedFile, protonExampleByteForByte)
{
    CouplingTable t = velmora::testing::makeTable({velmora::testing::proton()});
    Calculator calc;
    // The calculation has to run first, since calc.spectrum() below supplies the data lines; the
    // ASSERT ends the test if nothing was drawn.
    ASSERT_TRUE(calc.calculate(t, {}).drawn);
    const std::string bytes = calculatedSpectrumFile(t, "1.0", calc.spectrum());
    // The first LF must be the second half of the first CR LF. A bare LF before it would be found
    // earlier and break the equation.
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);

    const auto l = lines(bytes);
    // Two lines for the title and its blank, two for the column names and the single nucleus, five
    // from the blank after the table to the blank before the data, then 2001 points: -9 to 9 in
    // steps of 0.009 is 2000 intervals. The data therefore starts at l[9].
    ASSERT_EQ(l.size(), 2 + 2 + 5 + 2001u);
    EXPECT_EQ(l[0], "Coupling constants and other parameters used: ");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)");
    EXPECT_EQ(l[3], "1\t1H (I=1/2)\t1\t1\t10\t100");
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "The broadening factor for the Gaussian function: Sigma = 1.0");
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "Simulated Spectral Data: ");
    EXPECT_EQ(l[8], "");
    // Both columns are padded to 12 characters, with 6 decimals for the field and 8 for the
    // intensity, so the leading blanks are part of the format.
    EXPECT_EQ(l[9], "   -9.000000\t  0.22123574");
    EXPECT_EQ(l[10], "   -8.991000\t  0.22882003");
    // Point 1000 is the centre, -9 + 1000 * 0.009 = 0. The intensity there must print as zero
    // without a minus sign, and the last point is the first with its sign turned.
    EXPECT_EQ(l[9 + 1000], "    0.000000\t  0.00000000");
    EXPECT_EQ(l[9 + 2000], "    9.000000\t -0.22123574");
}

TEST(CalculatedFile, blankHeadingRowIsFiveTabs)
{
    CouplingTable t = velmora::testing::makeTable({velmora::testing::proton()}, false);
    const std::string header = calculatedHeaderBlock(t, "0.5");
    // Six empty cells are joined by five tabs. The row is still written, because the reader takes
    // the first table line as the heading row.
    EXPECT_NE(header.find("\r\n\r\n\t\t\t\t\t\r\n1\t1H"), std::string::npos);
}

namespace {

// The row count is asserted first so that got.row(r) stays in range. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expectSameCells(const CouplingTable& got, const CouplingTable& want)
{
    ASSERT_EQ(got.rowCount(), want.rowCount());
    for (int r = 0; r < want.rowCount(); ++r)
        EXPECT_EQ(got.row(r), want.row(r)) << "row " << r;
}

CouplingTable twoRowTable()
{
    return velmora::testing::makeTable({velmora::testing::proton("4.9", "4"), velmora::testing::nitrogen("15.3")});
}

}  // namespace

TEST(SavedTableReader, readsBackTheTableAndSigmaOfAWrittenFile)
{
    const CouplingTable t = twoRowTable();
    Calculator calc;
    // calculate works on a copy, so nothing it does to its table can reach t, which is both
    // written to the file and compared with what is read back.
    CouplingTable purged = t;
    ASSERT_TRUE(calc.calculate(purged, {}).drawn);
    const TableReadResult read = readTableText(calculatedSpectrumFile(t, "0.3", calc.spectrum()));
    // The streamed *read.error is evaluated only when the assertion fails, which is just when an
    // error is there to dereference.
    ASSERT_FALSE(read.error) << *read.error;
    expectSameCells(read.table, t);
    EXPECT_EQ(read.sigma, "0.3");
}

TEST(SavedTableReader, takesTheRecordAfterTheObservedFilesLine)
{
    const CouplingTable t = twoRowTable();
    // The record starts at the third line here and is followed by column names that are not part
    // of it; the reader must find its start and leave the rest alone.
    const std::string file = "Observed Data from  /data/run 1.txt\r\n\r\n" + calculatedHeaderBlock(t, "1.2") +
                             "Field_G(obsd)\tIntensity(obsd)\tField_G(obs\")\tIntensity(obs\")\r\n";
    const TableReadResult read = readTableText(file);
    ASSERT_FALSE(read.error) << *read.error;
    expectSameCells(read.table, t);
    EXPECT_EQ(read.sigma, "1.2");
}

TEST(SavedTableReader, readsPlainTableLinesWithEitherLineEndAndNoSigma)
{
    const CouplingTable t = twoRowTable();
    for (const char* end : {"\n", "\r\n"}) {
        // The table lines bring their own last line end, so the two added ones make two empty
        // lines: trailing empty lines are accepted, while text after one is refused
        // (lineAfterTheEnd below).
        const TableReadResult read = readTableText(couplingTableLines(t, end) + end + end);
        ASSERT_FALSE(read.error) << *read.error;
        expectSameCells(read.table, t);
        EXPECT_FALSE(read.sigma);
    }
}

struct RefusedTableCase {
    const char* name;
    std::string text;
    std::string error;
};

// Makes gtest print the case name instead of the whole struct, whose text can be a megabyte long.
void PrintTo(const RefusedTableCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedTableRefusal : public ::testing::TestWithParam<RefusedTableCase> {};

TEST_P(SavedTableRefusal, saysWhyThereIsNoTable)
{
    const TableReadResult read = readTableText(GetParam().text);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SavedTableRefusal,
    ::testing::Values(RefusedTableCase{"empty", "", "the table holds no rows"},
                      RefusedTableCase{"emptyFirstLine", "\n1\t1H\t1\t1\t10\t100\n", "the table holds no rows"},
                      RefusedTableCase{"recordWithoutRows",
                                       "Coupling constants and other parameters used: \r\n\r\n\r\n",
                                       "the table holds no rows"},
                      RefusedTableCase{"fiveCells", "a\tb\tc\td\te\tf\n1\t1H\t1\t1\t10\n",
                                       "line 2 holds 5 cells; every table line holds six cells separated by tabs"},
                      RefusedTableCase{"lineAfterTheEnd", "a\tb\tc\td\te\tf\n\nmore\n",
                                       "line 3: an empty line may only end the table"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A saved record whose sigma line is followed by `shapeLines` (each ended by CR LF).
std::string recordWith(const std::string& shapeLines)
{
    return "Coupling constants and other parameters used: \r\n\r\n"
           "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)\r\n"
           "1\t14N (I=1)\t2\t1\t15.3\t100\r\n\r\n"
           "The broadening factor for the Gaussian function: Sigma = 0.3\r\n" +
           shapeLines + "\r\nSimulated Spectral Data: \r\n\r\n";
}

struct ShapeRecord {
    const char* name;
    LineShapeSettings shape;
    std::string lines;  // what the record holds after the sigma line
};

void PrintTo(const ShapeRecord& c, std::ostream* os)
{
    *os << c.name;
}

class LineShapeRecord : public ::testing::TestWithParam<ShapeRecord> {};

TEST_P(LineShapeRecord, isWrittenAfterSigmaAndReadBack)
{
    const ShapeRecord& c = GetParam();
    const CouplingTable t = velmora::testing::makeTable({velmora::testing::nitrogen("15.3")});
    const std::string header = calculatedHeaderBlock(t, "0.3", c.shape);
    EXPECT_EQ(header, recordWith(c.lines));
    const TableReadResult read = readTableText(header);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.sigma, "0.3");
    // Gaussian settings write no lines, even with gamma and a width variation set, so the reader
    // has nothing to report and leaves lineShape empty.
    if (c.shape.shape == LineShape::Gaussian) {
        EXPECT_FALSE(read.lineShape);
    } else {
        ASSERT_TRUE(read.lineShape);
        // Compared by writing it again, since the record does not hold every setting: with row 0,
        // as in voigtWithoutRow, B = 0.1 and C = 0.2 are never written and cannot come back.
        EXPECT_EQ(calculatedHeaderBlock(t, "0.3", *read.lineShape), header);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LineShapeRecord,
                         ::testing::Values(
                             // Gaussian lines use neither gamma nor a width variation: the classic record, unchanged.
                             ShapeRecord{"gaussian", {}, ""},
                             ShapeRecord{"gaussianWithUnusedWidths", {LineShape::Gaussian, 0.2, {1, 0.1, 0.05}}, ""},
                             ShapeRecord{
                                 "lorentzian",
                                 {LineShape::Lorentzian, 0.25, {}},
                                 "Line shape: Lorentzian\r\nLorentzian half width at half maximum: Gamma = 0.25\r\n"},
                             ShapeRecord{"voigtWithoutRow",
                                         {LineShape::Voigt, 1.5, {0, 0.1, 0.2}},
                                         "Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 1.5\r\n"},
                             ShapeRecord{"voigtWithWidthVariation",
                                         {LineShape::Voigt, 0.2, {1, -0.1, 0.05}},
                                         "Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 0.2\r\n"
                                         "Width variation of row 1: B = -0.1, C = 0.05\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The number in a message follows the line's place in shapeLines: the shape is on 7, gamma on 8,
// the width variation on 9. A missing gamma is reported at the shape line that calls for it. A
// quoted line is cut to 60 characters plus "...", and each of the three control characters in
// terminalEscapes becomes one '?'.
INSTANTIATE_TEST_SUITE_P(
    ShapeLines, SavedTableRefusal,
    ::testing::Values(
        RefusedTableCase{"unknownShape",
                         recordWith("Line shape: Cauchy\r\nLorentzian half width at half maximum: Gamma = 0.2\r\n"),
                         "line 7: the line shape must be Gaussian, Lorentzian or Voigt"},
        RefusedTableCase{"noGamma", recordWith("Line shape: Voigt\r\n"),
                         "line 7: the record gives no gamma for Voigt lines"},
        RefusedTableCase{"gammaNotANumber",
                         recordWith("Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = wide\r\n"),
                         "line 8: gamma is not a number"},
        RefusedTableCase{"noShape", recordWith("Lorentzian half width at half maximum: Gamma = 0.2\r\n"),
                         "line 7: the record gives no line shape"},
        RefusedTableCase{"widthVariationWithoutC",
                         recordWith("Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 0.2\r\n"
                                    "Width variation of row 1: B = 0.1\r\n"),
                         "line 9: the width variation must read \"Width variation of row ROW: B = B, C = C\""},
        RefusedTableCase{"strangeLine", recordWith("Broad component: on\r\n"),
                         "line 7: not a line of the record: 'Broad component: on'"},
        // A line from a file is quoted shortened, its control characters shown as '?'.
        RefusedTableCase{"terminalEscapes", recordWith("\x1b]0;owned\x07\x1b[2J\r\n"),
                         "line 7: not a line of the record: '?]0;owned??[2J'"},
        RefusedTableCase{"megabyteLine", recordWith(std::string(1 << 20, 'x') + "\r\n"),
                         "line 7: not a line of the record: '" + std::string(60, 'x') + "...'"}),
    [](const auto& info) { return std::string(info.param.name); });
