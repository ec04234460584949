// The saved files written from a calculation's request: the same bytes as the writers on texts
// when the texts are the values' own, numbers of the species record by formatGeneral, the
// table and the sigma text as they are.

#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// The value 0.25 in the middle needs decimals, so the data rows are not just whole numbers.
Spectrum smallSpectrum()
{
    Spectrum s;
    s.x_real = {-1.0, 0.0, 1.0};
    s.y_sum = {-100.0, 0.25, 100.0};
    return s;
}

// Builds the numeric side of a case. The g value and sigma keep the defaults of SpeciesRequest
// unless a case sets them.
SpeciesRequest speciesOf(CouplingTable table, double weight = 100, double shift = 0)
{
    SpeciesRequest s;
    s.table = std::move(table);
    s.weight = weight;
    s.shift = shift;
    return s;
}

// Builds the text side that corresponds to speciesOf. The default g text must stay equal to what
// the default g of SpeciesRequest is written as, or the cases with a frequency stop matching.
Species textsOf(CouplingTable table, std::string weight, std::string shift, std::string g = "2.0023")
{
    Species s;
    s.table = std::move(table);
    s.weight = std::move(weight);
    s.shift = std::move(shift);
    s.g = std::move(g);
    return s;
}

// The same calculation twice: as a request with numbers, and as the line shape and texts that the
// other writer takes. Whoever changes a value in one half must change the other half too.
struct RecordCase {
    const char* name;
    CalcRequest request;
    LineShapeSettings shape;  // what the writer on texts is given
    SpeciesRecord texts;      // the species record as those texts
};

// One species without shift or frequency. The texts stay empty although the weight is 3, so the
// case also shows that the weight of a lone species adds no lines to the file.
RecordCase classic()
{
    RecordCase c{"classic", {}, {}, {}};
    c.request.species = {speciesOf(makeTable({nitrogen("15.3")}), 3)};
    c.request.sigmaText = "1.00";
    return c;
}

// In the request the width variation belongs to the species, while the writer on texts takes it as
// part of the line shape; both must carry the same three numbers.
RecordCase voigtWithWidthVariation()
{
    RecordCase c{"voigtWithWidthVariation", {}, {}, {}};
    c.request.species = {speciesOf(makeTable({nitrogen("14.5"), proton("2.1", "2")}))};
    c.request.species[0].widthVariation = {1, 0.1, 0.05};
    c.request.shape = LineShape::Voigt;
    c.request.gamma = 0.2;
    c.shape = {LineShape::Voigt, 0.2, {1, 0.1, 0.05}};
    return c;
}

RecordCase twoSpecies()
{
    RecordCase c{"twoSpecies", {}, {}, {}};
    c.request.species = {speciesOf(makeTable({nitrogen("15.3")}), 70),
                         speciesOf(makeTable({proton("4", "2")}), 30, -3.5)};
    // The second species has its own sigma and name, which the first lacks, so the optional parts
    // of a species line appear on one line and not on the other.
    c.request.species[1].sigma = 0.8;
    c.request.species[1].name = "adduct";
    c.texts = {
        {textsOf(makeTable({nitrogen("15.3")}), "70", "0"), textsOf(makeTable({proton("4", "2")}), "30", "-3.5")},
        "",
        LinePositions::FirstOrder};
    c.texts.species[1].sigma = "0.8";
    c.texts.species[1].name = "adduct";
    return c;
}

// With a frequency set, the species lines give g in place of a shift. The first species relies on
// the default g and the second sets 2.006, so both ways are compared.
RecordCase exactAtAFrequency()
{
    RecordCase c{"exactAtAFrequency", {}, {}, {}};
    c.request.species = {speciesOf(makeTable({{"55Mn (I=5/2)", "5", "1", "90"}})), speciesOf(makeTable({proton()}))};
    c.request.species[1].g = 2.006;
    c.request.frequency = 9.5;
    c.request.positions = LinePositions::Exact;
    c.texts = {{textsOf(makeTable({{"55Mn (I=5/2)", "5", "1", "90"}}), "100", "0"),
                textsOf(makeTable({proton()}), "100", "0", "2.006")},
               "9.5",
               LinePositions::Exact};
    return c;
}

class RequestRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RequestRecord, isWhatTheWriterOnTextsWritesForTheValuesOwnTexts)
{
    const RecordCase& c = GetParam();
    // The writer on texts takes the first species' table as a separate argument, so a case needs
    // at least one species.
    const CouplingTable& table = c.request.species.front().table;
    EXPECT_EQ(calculatedSpectrumFile(c.request, smallSpectrum()),
              calculatedSpectrumFile(table, c.request.sigmaText, smallSpectrum(), c.shape, c.texts));

    ObservedSpectrum observed;
    observed.assign({{3400, -100}, {3401, 100}, {3402, 0}});
    // The parameter is const and shared, so the overlay goes into a copy. Centre 2 is valid
    // because three observed points were assigned above.
    CalcRequest withOverlay = c.request;
    withOverlay.overlay = {2, 3, 80, -5};
    const ObservedCalculatedFile fromRequest =
        observedCalculatedFile("obs.txt", withOverlay, observed, smallSpectrum());
    const ObservedCalculatedFile fromTexts = observedCalculatedFile(
        "obs.txt", table, c.request.sigmaText, observed, withOverlay.overlay, smallSpectrum(), c.shape, c.texts);
    // A refused file has empty bytes, and two refusals would compare equal; this makes sure that
    // real content is compared.
    ASSERT_FALSE(fromRequest.error) << *fromRequest.error;
    EXPECT_EQ(fromRequest.bytes, fromTexts.bytes);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestRecord,
                         ::testing::Values(classic(), voigtWithWidthVariation(), twoSpecies(), exactAtAFrequency()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(RequestRecord, writesTheNumbersByFormatGeneralAndTheSigmaTextAsChosen)
{
    CalcRequest request;
    // Trailing zeros tell the two kinds of value apart: the table cell "15.30" and the sigma text
    // "1.0" are kept, while the numbers 9.50, 2.0060 and 0.50 come out as 9.5, 2.006 and 0.5.
    request.species = {speciesOf(makeTable({nitrogen("15.30")}), 70.0), speciesOf(makeTable({proton()}), 1e-7)};
    request.species[1].g = 2.0060;
    request.species[1].sigma = 0.50;
    request.frequency = 9.50;
    request.sigmaText = "1.0";
    const std::string header = calculatedHeaderBlock(request);
    // The first species line ends directly after g, since that species has no sigma of its own.
    EXPECT_NE(header.find("Sigma = 1.0\r\nMicrowave frequency (GHz): 9.5\r\nLine positions: first order\r\n"
                          "Species 1: weight = 70, g = 2.0023\r\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("Species 2: weight = 1E-7, g = 2.006, sigma = 0.5\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\t15.30\t"), std::string::npos) << "cells go out as they are";
}

}  // namespace
