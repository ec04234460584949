// The species, frequency and line-position lines of a saved file: written after the sigma and
// line-shape lines, read back to the same file, and absent for one plain species.

#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// Takes weight and shift as text because the record keeps what was typed; the spelling " 0 "
// matters in a test below.
Species speciesOf(CouplingTable table, std::string weight = "100", std::string shift = "0")
{
    Species s;
    s.table = std::move(table);
    s.weight = std::move(weight);
    s.shift = std::move(shift);
    return s;
}

Spectrum smallSpectrum()
{
    Spectrum s;
    s.x_real = {-1.0, 0.0, 1.0};
    s.y_sum = {-100.0, 0.0, 100.0};
    return s;
}

TEST(SpeciesRecord, onePlainSpeciesWritesTheFileOfTheTableAlone)
{
    const CouplingTable table = makeTable({nitrogen("15.3")});
    const std::string alone = calculatedSpectrumFile(table, "1.0", smallSpectrum());
    // A shift counts as absent by its value, not its spelling, and the weight of a lone species is
    // left out whatever it is. The six combinations must therefore give the same bytes as no
    // record.
    for (const char* shift : {"0", "0.0", " 0 "}) {
        for (const char* weight : {"100", "3"}) {
            SpeciesRecord record{{speciesOf(table, weight, shift)}, "", LinePositions::FirstOrder};
            EXPECT_EQ(calculatedSpectrumFile(table, "1.0", smallSpectrum(), {}, record), alone) << shift << weight;
        }
    }
    // A record without any species is accepted too and adds nothing.
    EXPECT_EQ(calculatedSpectrumFile(table, "1.0", smallSpectrum(), {}, SpeciesRecord{}), alone);
}

TEST(SpeciesRecord, linesFollowTheLineShapeLinesInThisWording)
{
    const CouplingTable first = makeTable({nitrogen("15.3")});
    const CouplingTable second = makeTable({proton("4", "2")});
    SpeciesRecord record{{speciesOf(first), speciesOf(second, "50", "-3.5")}, "", LinePositions::FirstOrder};
    record.species[1].sigma = "0.8";
    // A tab separates cells in this format, so the writer has to turn the one in the name into a
    // space.
    record.species[1].name = "second\tradical";
    LineShapeSettings shape;
    shape.shape = LineShape::Lorentzian;
    shape.gamma = 0.25;
    const std::string header = calculatedHeaderBlock(first, "1.0", shape, record);
    // Without a frequency there is no frequency line and the species lines give the shift. The
    // first species' table stands above the sigma line as the ordinary table, so only the second
    // species has its table after its own line.
    const std::string expected = "The broadening factor for the Gaussian function: Sigma = 1.0\r\n"
                                 "Line shape: Lorentzian\r\n"
                                 "Lorentzian half width at half maximum: Gamma = 0.25\r\n"
                                 "Line positions: first order\r\n"
                                 "Species 1: weight = 100, shift (G) = 0\r\n"
                                 "Species 2: weight = 50, shift (G) = -3.5, sigma = 0.8, name = second radical\r\n" +
                                 couplingTableLines(second) + "\r\nSimulated Spectral Data: \r\n\r\n";
    ASSERT_NE(header.find(expected), std::string::npos) << header;

    // The frequency switches the species lines from shift to g. The shift of -3.5 is still set in
    // the record but must no longer appear.
    record.frequency = "9.5";
    record.positions = LinePositions::Exact;
    record.species[1].g = "2.0056";
    // A default line shape writes no lines, so the frequency follows the sigma line directly.
    const std::string withFrequency = calculatedHeaderBlock(first, "1.0", {}, record);
    EXPECT_NE(withFrequency.find("Sigma = 1.0\r\n"
                                 "Microwave frequency (GHz): 9.5\r\n"
                                 "Line positions: exact\r\n"
                                 "Species 1: weight = 100, g = 2.0023\r\n"
                                 "Species 2: weight = 50, g = 2.0056, sigma = 0.8, name = second radical\r\n"),
              std::string::npos)
        << withFrequency;
}

struct RoundTripCase {
    const char* name;
    SpeciesRecord record;
    LineShapeSettings shape;
};

class SpeciesRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes a file, reads it and writes it again from what was read. Equal bytes show that the reader
// lost nothing the writer records, including parts the single checks below do not name.
TEST_P(SpeciesRoundTrip, readingBackWritesTheSameBytes)
{
    const RoundTripCase& c = GetParam();
    const CouplingTable& table = c.record.species.front().table;
    const std::string bytes = calculatedSpectrumFile(table, "0.7", smallSpectrum(), c.shape, c.record);
    const TableReadResult read = readTableText(bytes);
    ASSERT_FALSE(read.error) << *read.error;
    // This must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(read.species.species.size(), c.record.species.size());
    EXPECT_EQ(read.species.frequency, c.record.frequency);
    EXPECT_EQ(read.species.positions, c.record.positions);
    // A file with the default line shape has no lines for it and reads back as an empty optional,
    // which is then compared as the default.
    EXPECT_EQ(read.lineShape.value_or(LineShapeSettings{}), c.shape);
    // Shift and g are not compared here, as the file holds just one of them, depending on the
    // frequency. The byte comparison after the loop covers the one that was written.
    for (std::size_t i = 0; i < read.species.species.size(); ++i) {
        EXPECT_EQ(couplingTableLines(read.species.species[i].table), couplingTableLines(c.record.species[i].table));
        EXPECT_EQ(read.species.species[i].weight, c.record.species[i].weight);
        EXPECT_EQ(read.species.species[i].sigma, c.record.species[i].sigma);
        EXPECT_EQ(read.species.species[i].name, c.record.species[i].name);
    }
    EXPECT_EQ(calculatedSpectrumFile(read.table, *read.sigma, smallSpectrum(), c.shape, read.species), bytes);

    // The observed-and-calculated file holds the same record.
    ObservedSpectrum observed;
    observed.assign({{3399.5, -100}, {3400.25, 80}, {3401, 100}});
    // Shape and record are passed as before, so after reading this other format the plain
    // calculated file can be rebuilt and must match the first bytes.
    const ObservedCalculatedFile both =
        observedCalculatedFile("obs.txt", table, "0.7", observed, Overlay{}, smallSpectrum(), c.shape, c.record);
    ASSERT_FALSE(both.error) << *both.error;
    const TableReadResult again = readTableText(both.bytes);
    ASSERT_FALSE(again.error) << *again.error;
    EXPECT_EQ(calculatedSpectrumFile(again.table, *again.sigma, smallSpectrum(), c.shape, again.species), bytes);
}

SpeciesRecord twoWithShift()
{
    SpeciesRecord r{{speciesOf(makeTable({nitrogen("15.3")})), speciesOf(makeTable({proton("4", "2")}), "50", "-3.5")},
                    "",
                    LinePositions::FirstOrder};
    // A comma also separates the settings of a species line. The name comes last on the line, and
    // the reader must not cut it at its comma.
    r.species[1].name = "phenoxyl, minor";
    return r;
}

// Combines what the other records leave out: exact positions with a frequency, a second table of
// two rows, a sigma for one species and weights that add up to 100.
SpeciesRecord copperIsotopologues()
{
    SpeciesRecord r{{speciesOf(makeTable({{"63Cu (I=3/2)", "3", "1", "90"}}), "69.17"),
                     speciesOf(makeTable({{"65Cu (I=3/2)", "3", "1", "96.4"}, proton("2", "4")}), "30.83")},
                    "9.43",
                    LinePositions::Exact};
    r.species[0].g = "2.11";
    r.species[1].g = "2.11";
    r.species[1].sigma = "1.5";
    return r;
}

// A lone species needs the record lines as soon as its shift is not zero.
SpeciesRecord oneShifted()
{
    return {{speciesOf(makeTable({proton("3")}), "100", "2.5")}, "", LinePositions::FirstOrder};
}

// The shift is zero here, so it is the frequency alone that makes the record lines necessary for a
// single species.
SpeciesRecord oneWithFrequency()
{
    return {{speciesOf(makeTable({proton("3")}))}, "9.8", LinePositions::FirstOrder};
}

INSTANTIATE_TEST_SUITE_P(
    Records, SpeciesRoundTrip,
    ::testing::Values(RoundTripCase{"twoWithShift", twoWithShift(), {}},
                      RoundTripCase{"copperIsotopologues", copperIsotopologues(), {LineShape::Voigt, 0.4, {}}},
                      RoundTripCase{"oneShifted", oneShifted(), {}},
                      RoundTripCase{"oneWithFrequency", oneWithFrequency(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines are inserted into an otherwise valid header, so the refusal must come from them. The
// reason includes the line number the reader has to report.
struct BadRecordCase {
    const char* name;
    std::string lines;  // after the sigma line
    std::string reason;
};

class BadSpeciesRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(BadSpeciesRecord, isRefusedWithTheLineAndReason)
{
    const std::string bytes = calculatedHeaderBlock(makeTable({proton()}), "1.0");
    // This must be exactly what the header writer produces for "1.0", because its end marks where
    // the lines are inserted. The first inserted line then has number 7.
    const std::string sigmaLine = "Sigma = 1.0\r\n";
    std::string broken = bytes;
    broken.insert(broken.find(sigmaLine) + sigmaLine.size(), GetParam().lines);
    const TableReadResult read = readTableText(broken);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BadSpeciesRecord,
    ::testing::Values(
        // The record's sigma line is line 6 of this file.
        BadRecordCase{"frequencyNotANumber", "Microwave frequency (GHz): fast\r\n",
                      "line 7: the microwave frequency is not a number"},
        BadRecordCase{"unknownPositions", "Line positions: second order\r\n",
                      "line 7: the line positions must be \"first order\" or \"exact\""},
        BadRecordCase{"speciesOutOfOrder", "Species 2: weight = 1, shift (G) = 0\r\n",
                      "line 7: the next species line must begin \"Species 1: \""},
        BadRecordCase{"secondSpeciesWithoutTable",
                      "Species 1: weight = 1, shift (G) = 0\r\nSpecies 2: weight = 1, shift (G) = 0\r\n",
                      "line 8: species 2 has no table lines after it"},
        BadRecordCase{"noWeight", "Species 1: shift (G) = 0\r\n", "line 7: the species line gives no weight"},
        BadRecordCase{"unknownSetting", "Species 1: weight = 1, colour = 3\r\n",
                      "line 7: unknown species setting 'colour'"},
        BadRecordCase{"settingOfEscapes", "Species 1: weight = 1, \x1b[31mred = 3\r\n",
                      "line 7: unknown species setting '?[31mred'"},
        BadRecordCase{"frequencyWithoutSpecies", "Microwave frequency (GHz): 9.5\r\n",
                      "line 7: the record gives no species"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
