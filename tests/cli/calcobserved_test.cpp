// velmora-calc --observed driven through its process: exit status, standard error, exact bytes.
#include "engine/calculation.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "observed/observedimport.h"
#include "tests/support/tempdir.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora {
namespace {

using testing::readBytes;
using testing::writeBytes;

using testing::ProcessResult;

// Four points running downwards, so that the import reverses them; 3400 G is the centre.
constexpr const char* kObservedText = "3402\t1\r\n3401\t-3\r\n3400\t5\r\n3399\t2\r\n";

// The program's output is held against bytes that expectedFile builds in this process from the
// same inputs. SetUp writes those inputs to the directory, so the table member and kObservedText
// have to stay the source of both sides.
class CalcObserved : public ::testing::Test {
protected:
    testing::TempDir dir;
    CouplingTable table = testing::makeTable({testing::proton()});

    void SetUp() override
    {
        writeBytes(dir / "table.txt", couplingTableLines(table, "\n"));
        writeBytes(dir / "spectrum.txt", kObservedText);
    }

    // Runs in the test's directory, so that relative names can be given.
    ProcessResult run(const std::string& args) { return testing::runCalcIn(dir.path(), args); }

    // What the save command writes for the same inputs.
    std::string expectedFile(const Overlay& overlay, int points)
    {
        // The calculation gets a copy, so the member stays equal to what SetUp wrote to table.txt.
        CouplingTable t = table;
        Calculator calc;
        CalcSettings settings;
        settings.no_points = points;
        // These checks are EXPECT and not ASSERT because GoogleTest's ASSERT macros return without
        // a value, which does not compile in a function that returns a string.
        EXPECT_TRUE(calc.calculate(t, settings).drawn);
        const ObservedImport observed = importObservedText(kObservedText);
        EXPECT_TRUE(observed.ok());
        // The name and the sigma text go into the file as given here, so they must match the
        // command line's spectrum.txt and the default width of 1.0.
        const ObservedCalculatedFile file =
            observedCalculatedFile("spectrum.txt", t, "1.0", *observed.spectrum, overlay, calc.spectrum());
        EXPECT_FALSE(file.error);
        return file.bytes;
    }
};

TEST_F(CalcObserved, writesTheObservedAndCalculatedFileWithTheDefaultOverlay)
{
    const ProcessResult r = run("--observed spectrum.txt --points 100 table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Centre: 4 div 2 = point 2 of the reversed points, 3400 G.
    EXPECT_EQ(r.out, expectedFile(Overlay{2, 0, 100, 0}, 100));
    // Checked apart from expectedFile, so that a change to the heading shows up even when program
    // and library change together. The two spaces after "from" belong to the format.
    EXPECT_EQ(r.out.rfind("Observed Data from  spectrum.txt\r\n\r\nCoupling constants", 0), 0u);
    // The point at the centre: its field 3400 is 0 on the plot, and its value 5, the highest of
    // the four, becomes 100. Scale 100 and offset 0 leave the plotted value at 100 as well.
    EXPECT_NE(r.out.find(" 3400.000000\t100.00000000\t    0.000000\t100.00000000\r\n"), std::string::npos);
    // The total of 121 lines is also independent of expectedFile and catches a line gained or lost
    // on both sides.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 15 + 2 + 4 + 100);
}

TEST_F(CalcObserved, appliesTheOverlayOptionsAndWritesToAFile)
{
    const ProcessResult r = run("--observed spectrum.txt --center 4 --field-fine -3 --y-scale 50 --y-offset 10 "
                                "--points 100 -o out.txt table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The last two numbers checked below follow from the overlay: the value 1 lies midway between
    // -3 and 5 and becomes 0, and 0 at scale 50 plus the offset 10 gives 10.
    const std::string written = readBytes(dir / "out.txt");
    EXPECT_EQ(written, expectedFile(Overlay{4, -3, 50, 10}, 100));
    // Point 4 is 3402 G; with the fine shift -3 it sits at +3 G on the plot.
    EXPECT_NE(written.find(" 3402.000000\t  0.00000000\t    3.000000\t 10.00000000\r\n"), std::string::npos);
}

struct RefusedCase {
    const char* name;
    std::string args;
    // Without the program's name and the line end, which the test adds before it compares the
    // whole of standard error.
    std::string message;
};

// GoogleTest finds this overload through the namespace of the type and uses it to show a failing
// parameter by its name.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalcObservedRefusal : public CalcObserved, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CalcObservedRefusal, exitsTwoWithOneLineAndWritesNothing)
{
    // An output file that already exists must survive a refusal, so the program may not open it
    // for writing before the options have passed.
    writeBytes(dir / "out.txt", "old");
    const ProcessResult r = run(GetParam().args + " -o out.txt table.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: " + GetParam().message + "\n");
    EXPECT_EQ(readBytes(dir / "out.txt"), "old");
    // The full listing also rules out temporary or half-written files under other names.
    EXPECT_EQ(testing::listing(dir.path()), "out.txt\nspectrum.txt\nstderr\nstdout\ntable.txt\n");
}

// A centre of 0 breaks the general rule, while 5 can be refused only against the point count,
// hence the message with 4 and the file's name. Other values lie just outside their limits, such
// as 21, 10001 and -101. The pair of quotes in observedWithoutName stands for an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Options, CalcObservedRefusal,
    ::testing::Values(RefusedCase{"centreZero", "--observed spectrum.txt --center 0",
                                  "--center needs an integer from 1 to the observed point count"},
                      RefusedCase{"centreBeyondPoints", "--observed spectrum.txt --center 5",
                                  "--center needs an integer from 1 to 4, the points of spectrum.txt"},
                      RefusedCase{"centreNotInteger", "--observed spectrum.txt --center 2.5",
                                  "--center needs an integer from 1 to the observed point count"},
                      RefusedCase{"fieldFine", "--observed spectrum.txt --field-fine 21",
                                  "--field-fine needs an integer from -20 to 20"},
                      RefusedCase{"yScaleZero", "--observed spectrum.txt --y-scale 0",
                                  "--y-scale needs an integer from 1 to 10000"},
                      RefusedCase{"yScaleHigh", "--observed spectrum.txt --y-scale 10001",
                                  "--y-scale needs an integer from 1 to 10000"},
                      RefusedCase{"yOffset", "--observed spectrum.txt --y-offset -101",
                                  "--y-offset needs an integer from -100 to 100"},
                      RefusedCase{"overlayWithoutObserved", "--y-scale 50",
                                  "--center, --field-fine, --y-scale and --y-offset need --observed SPECTRUM"},
                      RefusedCase{"observedWithoutName", "--observed ''", "--observed needs a file name"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ImportFailureCase {
    const char* name;
    std::string content;
    // Begins right after the file name, with ", line N: " when one line is to blame and ": " when
    // the file as a whole is.
    std::string message;
};

void PrintTo(const ImportFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalcObservedImportFailure : public CalcObserved, public ::testing::WithParamInterface<ImportFailureCase> {};

TEST_P(CalcObservedImportFailure, printsTheImportMessageAndExitsTwo)
{
    writeBytes(dir / "bad.txt", GetParam().content);
    const ProcessResult r = run("--observed bad.txt -o out.txt table.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: bad.txt" + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// A blank third line counts as a line and is refused, although the line end after the last point
// is not. In spaceThenComma the space already separates the two numbers, so the comma stays with
// the second one. Equal values are refused too, since they leave no height to scale.
INSTANTIATE_TEST_SUITE_P(Files, CalcObservedImportFailure,
                         ::testing::Values(ImportFailureCase{"blankLastLine", "3400 1\r\n3401 2\r\n\r\n",
                                                             std::string(", line 3: ") + kDataFormatMessage},
                                           ImportFailureCase{"spaceThenComma", "3400 1\n3401 ,2\n",
                                                             ", line 2: ',2' is not a valid floating point value"},
                                           ImportFailureCase{"allEqual", "3400 1\n3401 1\n",
                                                             std::string(": ") + kFlatDataMessage},
                                           ImportFailureCase{"empty", "", std::string(": ") + kNoDataMessage}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalcObserved, aMissingObservedFileNamesTheReason)
{
    const ProcessResult r = run("--observed missing.txt table.txt");
    EXPECT_EQ(r.status, 2);
    // The reason is the operating system's text for a file that does not exist, placed between the
    // program's own words and a full stop.
    EXPECT_EQ(r.err, "velmora-calc: missing.txt: The file cannot be opened: No such file or directory.\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace velmora
