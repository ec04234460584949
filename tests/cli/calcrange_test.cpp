// velmora-calc --range driven through its process: the grid it writes and what it refuses.
#include "engine/calculation.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "observed/observedimport.h"
#include "observed/observedrange.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora {
namespace {

using testing::ProcessResult;
using testing::readBytes;
using testing::writeBytes;

// Four points from 3399 to 3402 G; the default centre, point 2, is 3400 G.
constexpr const char* kObservedText = "3399\t2\r\n3400\t5\r\n3401\t-3\r\n3402\t1\r\n";

// Runs the program on a table with one proton of coupling 0, a single line at the centre, so the
// grid of the output depends on the range and the points and not on the spread of the couplings.
class CalcRange : public ::testing::Test {
protected:
    testing::TempDir dir;
    CouplingTable table = testing::makeTable({testing::proton("0")});

    // Runs before each test, once dir and table exist, so a test finds both input files new in a
    // directory of its own.
    void SetUp() override
    {
        writeBytes(dir / "table.txt", couplingTableLines(table, "\n"));
        writeBytes(dir / "spectrum.txt", kObservedText);
    }

    ProcessResult run(const std::string& args) { return testing::runCalcIn(dir.path(), args); }

    // The spectrum the engine gives for the same range and points, with the other settings at
    // their defaults, as the runs give no further options. Calculation works on a copy, so table
    // stays as it was written to table.txt.
    Spectrum calculated(const FieldRangeSetting& range, int points)
    {
        CouplingTable t = table;
        Calculator calc;
        CalcSettings settings;
        settings.no_points = points;
        settings.fieldRange = range;
        EXPECT_TRUE(calc.calculate(t, settings).drawn);
        return calc.spectrum();
    }
};

TEST_F(CalcRange, customRangeRunsFromFromToToInclusive)
{
    const ProcessResult r = run("--range -25,25 --points 100 table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Spectrum sp = calculated({FieldRangeMode::Custom, "-25", "25", {}}, 100);
    // 100 is the number of steps: from -25 to 25 G they are 50 / 100 = 0.5 G wide, and with both
    // ends included there are 101 points, the second at -24.5.
    ASSERT_EQ(sp.x_real.size(), 101u);
    EXPECT_EQ(sp.x_real.front(), -25);
    EXPECT_EQ(sp.x_real[1], -24.5);
    EXPECT_EQ(sp.x_real.back(), 25);
    EXPECT_EQ(r.out, calculatedSpectrumFile(table, "1.0", sp));
    // Without --range the singlet is calculated over +-1 G as before.
    const ProcessResult automatic = run("--points 100 table.txt");
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, calculatedSpectrumFile(table, "1.0", calculated({}, 100)));
    // Guards against an ignored option: the two runs must differ, since one covers 50 G and the
    // other 2 G.
    EXPECT_NE(automatic.out, r.out);
}

TEST_F(CalcRange, observedRangeCoversTheWholeSweep)
{
    const ProcessResult r = run("--observed spectrum.txt --range observed --points 100 table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const ObservedImport observed = importObservedText(kObservedText);
    ASSERT_TRUE(observed.ok());
    // The program is given no overlay options, so these values have to match its defaults. Point 2
    // is at 3400 G, which puts the sweep from 3399 to 3402 G at -1 to 2 G about the centre.
    const Overlay overlay{2, 0, 100, 0};
    const auto sweep = observedFieldRange(*observed.spectrum, overlay);
    ASSERT_EQ(sweep, (FieldSpan{-1, 2}));
    const Spectrum sp = calculated({FieldRangeMode::Observed, "", "", sweep}, 100);
    // With --observed the output holds the observed spectrum beside the calculated one, so it is
    // built by a different writer than in the test above.
    const ObservedCalculatedFile file =
        observedCalculatedFile("spectrum.txt", table, "1.0", *observed.spectrum, overlay, sp);
    ASSERT_FALSE(file.error);
    EXPECT_EQ(r.out, file.bytes);
}

// The message is the whole line on standard error without its line end, including the program's
// name where there is one.
struct RefusedCase {
    const char* name;
    std::string args;
    std::string message;
};

// Found by GoogleTest through the namespace of RefusedCase, so a failing case is shown by its name
// and not as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes its files and run() from CalcRange, whose SetUp also runs for the parameterized cases.
class CalcRangeRefusal : public CalcRange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CalcRangeRefusal, exitsTwoAndWritesNothing)
{
    // The output file exists beforehand: a run that opened it before checking its options would
    // empty it, and the last check would then fail.
    writeBytes(dir / "out.txt", "old");
    // The case's options come first, so "--range" with no value is followed by -o, which has to be
    // refused as a range and not taken for one.
    const ProcessResult r = run(GetParam().args + " -o out.txt table.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, GetParam().message + "\n");
    EXPECT_EQ(readBytes(dir / "out.txt"), "old");
}

// Shared by the five cases in which FROM,TO cannot be read as two rising numbers.
constexpr const char* kRangeUsage =
    "velmora-calc: --range needs FROM,TO in gauss with FROM below TO, such as -25,25, or observed";

// In the last case -60000,5 is a well-formed range, so it passes the option's own check and is
// refused for its width: -60000 lies further than 50000 G from the centre. That message comes
// without the program's name in front.
INSTANTIATE_TEST_SUITE_P(
    Options, CalcRangeRefusal,
    ::testing::Values(RefusedCase{"equalEnds", "--range 5,5", kRangeUsage},
                      RefusedCase{"reversed", "--range 25,-25", kRangeUsage},
                      RefusedCase{"notANumber", "--range low,25", kRangeUsage},
                      RefusedCase{"oneNumber", "--range 25", kRangeUsage},
                      RefusedCase{"missing", "--range", kRangeUsage},
                      RefusedCase{"observedWithoutSpectrum", "--range observed",
                                  "velmora-calc: --range observed needs --observed SPECTRUM"},
                      RefusedCase{"beyondTheLattice", "--range -60000,5",
                                  "The field range from -60000 G to 5 G is too wide to calculate: the couplings "
                                  "may span at most 50000 G on either side of the centre."}));

}  // namespace
}  // namespace velmora
