// The saved files of the document's last Calculate, and such a file's record opened into it.
#include "document/savedfiles.h"

#include "export/calcdfile.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// Either prefix is enough: a frequency is also a setting beyond the one table, though it belongs
// to no single species.
bool recordsSpecies(const std::string& file)
{
    return file.find(kSpeciesLinePrefix) != std::string::npos || file.find(kFrequencyLinePrefix) != std::string::npos;
}

}  // namespace

// The file holds the table alone, byte for byte as the one-table file, until a setting beyond it
// is in use.
TEST(SavedFiles, speciesAreRecordedOnlyBeyondTheOneTable)
{
    struct Case {
        const char* what;
        // Applied to a request that already holds the one-proton table, so the two-species case
        // copies a species with its coupling.
        std::function<void(CalcRequest&)> change;
        bool recorded;
    };
    const Case cases[] = {
        {"defaults", [](CalcRequest&) {}, false},
        {"another weight alone", [](CalcRequest& r) { r.species[0].weight = 20; }, false},
        {"a name alone", [](CalcRequest& r) { r.species[0].name = "A"; }, false},
        {"a shift", [](CalcRequest& r) { r.species[0].shift = 0.5; }, true},
        {"an own sigma", [](CalcRequest& r) { r.species[0].sigma = 0.3; }, true},
        {"a frequency", [](CalcRequest& r) { r.frequency = 9.5; }, true},
        {"two species", [](CalcRequest& r) { r.species.push_back(r.species[0]); }, true},
    };
    for (const Case& c : cases) {
        Document d;
        d.editGridTable(makeTable({proton("10")}));
        d.edit(QStringLiteral("change"), c.change);
        ASSERT_TRUE(d.calculate().drawn) << c.what;
        const std::string file = calculatedFileOf(d);
        EXPECT_EQ(recordsSpecies(file), c.recorded) << c.what;
        if (!c.recorded) {
            // The absence of species lines is not enough here: the text must equal what the
            // one-table writer makes from the same table, the sigma text "1.0" and the spectrum,
            // so that no other added line goes unnoticed.
            EXPECT_EQ(file, calculatedSpectrumFile(d.gridTable(), "1.0", d.result().spectrum)) << c.what;
        }
    }
}

TEST(SavedFiles, theRecordNamesTheLineShapeThatMadeTheSpectrumAndTheSigmaShownNow)
{
    Document d;
    d.editGridTable(makeTable({nitrogen("15")}));
    d.edit(QStringLiteral("Line shape"), [](CalcRequest& r) {
        r.shape = LineShape::Voigt;
        r.gamma = 0.3;
        r.species[0].widthVariation = {1, 0.05, 0};
    });
    ASSERT_TRUE(d.calculate().drawn);
    // Both edits come after Calculate, and the file treats them differently: the shape is still
    // the Voigt one the spectrum was computed with, while sigma is the newly typed 1.1.
    d.edit(QStringLiteral("Line shape"), [](CalcRequest& r) { r.shape = LineShape::Gaussian; });
    d.setSigmaText("1.1");
    const LineShapeSettings voigt{LineShape::Voigt, 0.3, {1, 0.05, 0}};
    EXPECT_EQ(calculatedFileOf(d), calculatedSpectrumFile(d.gridTable(), "1.1", d.result().spectrum, voigt));
}

TEST(SavedFiles, anOpenedRecordBringsTableSigmaAndShapeAndLeavesTheRest)
{
    // The Gaussian record opened below carries none of these three values, so they show whether
    // opening replaces the whole state or just what the record holds.
    DocumentState now;
    now.request.gamma = 0.7;
    now.request.points = 500;
    now.view.yMargin = 40;
    const std::string gaussian = calculatedHeaderBlock(makeTable({proton("4.5")}), "0.8");
    const OpenedRecord read = openRecord(gaussian, now);
    ASSERT_TRUE(read.state);
    const CalcRequest& r = read.state->request;
    EXPECT_EQ(r.species[0].table.cell(ColCoupling, 1), "4.5");
    EXPECT_EQ(r.sigmaText, "0.8");
    EXPECT_EQ(r.sigma, 0.8);
    EXPECT_EQ(r.shape, LineShape::Gaussian);
    EXPECT_EQ(r.gamma, 0.7);  // kept for a later Lorentzian part
    EXPECT_EQ(r.points, 500);
    EXPECT_EQ(read.state->view.yMargin, 40);

    const LineShapeSettings lorentzian{LineShape::Lorentzian, 0.2, {1, 0.1, 0}};
    // A Lorentzian record does carry gamma and the width variation, so this time 0.2 replaces the
    // 0.7 of the current state.
    const OpenedRecord shaped = openRecord(calculatedHeaderBlock(makeTable({proton("4.5")}), "0.8", lorentzian), now);
    ASSERT_TRUE(shaped.state);
    EXPECT_EQ(shaped.state->request.lineShapeOf(0), lorentzian);

    EXPECT_TRUE(openRecord("not a record", now).error);
}

// The detection that made the spectrum goes into the record and comes back on opening; a record
// without it was the plain first derivative.
TEST(SavedFiles, theDetectionIsRecordedAndOpenedWithTheRecord)
{
    Document d;
    d.editGridTable(makeTable({nitrogen("15.593")}));
    d.edit(QStringLiteral("Detection"), [](CalcRequest& r) {
        r.harmonic = 2;
        r.modAmp = 0.7;
        r.phase = 12.5;
    });
    ASSERT_TRUE(d.calculate().drawn);
    const std::string file = calculatedFileOf(d);
    // The detection lines follow Sigma directly and end with a blank line, all with CR LF; the
    // match fixes their order and wording too.
    EXPECT_NE(file.find("Sigma = 1.0\r\nHarmonic: 2 (second derivative)\r\n"
                        "Field modulation amplitude (G, peak to peak): 0.7\r\nDetection phase (degrees): 12.5\r\n\r\n"),
              std::string::npos)
        << file;

    const OpenedRecord opened = openRecord(file, DocumentState{});
    ASSERT_TRUE(opened.state) << opened.error.value_or("");
    EXPECT_EQ(opened.state->request.detection(), (Detection{2, 0.7, 12.5}));
    EXPECT_EQ(opened.state->request.species[0].table.cell(ColCoupling, 1), "15.593");

    // Opened over the state with harmonic 2, amplitude 0.7 and phase 12.5. The lack of detection
    // lines must reset these, unlike gamma, which an opened Gaussian record leaves as it was.
    const OpenedRecord plain = openRecord(calculatedHeaderBlock(makeTable({proton("4.5")}), "0.8"), *opened.state);
    ASSERT_TRUE(plain.state);
    EXPECT_TRUE(plain.state->request.detection().plain());
}
