// `velmora --figure OUT [--figure-size WxH] FILE` as a process, with no display and no platform
// named: each format written at its physical size, and every refusal with status 2, its reason
// on standard error and no file written. Each run is a child under a CPU limit and an alarm.

#include "project/project.h"
#include "tests/support/boundedchild.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmora;
using velmora::testing::TempDir;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing figure shows up in the caller's content checks.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// What one child run leaves behind: the status from runLimited and the text it wrote to standard
// error.
struct FigureRun {
    int status;
    std::string err;
};

// Runs `velmora args...` in `dir`, its settings and home inside `dir` too.
FigureRun runFigure(const TempDir& dir, const std::vector<std::string>& args)
{
    const std::filesystem::path errFile = dir / "stderr";
    // The two limits cover different hangs: RLIMIT_CPU ends a child that keeps computing, the
    // alarm one that waits without using the processor. Both stay in force across execv, so they
    // bind the program itself and not just the setup before it.
    const int status = velmora::testing::runLimited(RLIMIT_CPU, 60, [&] {
        ::alarm(120);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The tests pass bare file names, which resolve inside the test's own directory because of
        // this change.
        if (::chdir(dir.path().c_str()) != 0)
            return 90;
        // Standard error goes to a file that is read after the run. Standard input and output are
        // joined to /dev/null, so the program can neither wait for input nor mix its output into
        // the test's.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 0) < 0)
            return 91;
        // The argument list starts with the program's own name and must end with a null pointer.
        // execv takes pointers to non-const char but does not change the strings, hence the casts.
        std::vector<char*> argv{const_cast<char*>(VELMORA_DESKTOP)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VELMORA_DESKTOP, argv.data());
        // execv returns only when it fails. The codes 90, 91 and 92 tell the failed setup steps
        // apart and cannot be mistaken for the 0 and 2 that the tests expect.
        return 92;
    });
    return {status, slurp(errFile)};
}

// A nitroxide with a second species, a microwave frequency and, when asked, an observed
// spectrum laid over it.
Project nitroxideProject(bool observed)
{
    Project p;
    // Row 0 holds the column headings and the nuclei follow from row 1, with numbers kept as text.
    p.rows = {
        TableRow{"Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"},
        TableRow{"1", "14N (I=1)", "2", "1", "15.3", "99.6"}, TableRow{"2", "1H (I=1/2)", "1", "2", "2.5", "100"}};
    p.controls.sigma = "0.8";
    if (observed) {
        // The 61 points run from 3360 to 3420 G in steps of 1 G. The overlay's centre 31 counts
        // from 1 and so names the middle point at 3390 G; its other values are fine shift 0, scale
        // 100 and offset 0.
        for (int k = 0; k <= 60; ++k)
            p.observed.points.push_back({3360.0 + k, std::round(60 * std::sin(k / 4.0))});
        p.observed.display = 1;
        p.observed.overlay = Overlay{31, 0, 100, 0};
        p.observed.source = "scan.txt";
    }
    return p;
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// child process reads them.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// One figure to write and the size it must have in millimetres. The ending of out decides the
// format.
struct WrittenCase {
    const char* out;
    const char* size;  // empty: the default
    bool observed;
    double widthMm, heightMm;
};

class FigureWritten : public ::testing::TestWithParam<WrittenCase> {};

}  // namespace

TEST_P(FigureWritten, eachFormatAtItsPhysicalSize)
{
    const WrittenCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "nitroxide.velmora", writeProject(nitroxideProject(c.observed)));
    std::vector<std::string> args{"--figure", c.out};
    // An empty size leaves the option out altogether, so those cases test the default of 85 x 60
    // mm.
    if (*c.size)
        args.insert(args.end(), {"--figure-size", c.size});
    args.push_back("nitroxide.velmora");

    const FigureRun run = runFigure(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(dir / c.out);
    std::string name = c.out;
    // Lower case is used just to pick the checks, so that fig.PDF is examined as a PDF; the file
    // itself was read under the name as given.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (name.ends_with(".svg")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(bytes, m, std::regex(R"(<svg width="([0-9.]+)mm" height="([0-9.]+)mm")")));
        EXPECT_NEAR(std::stod(m[1]), c.widthMm, 0.01);
        EXPECT_NEAR(std::stod(m[2]), c.heightMm, 0.01);
        EXPECT_NE(bytes.find(">Field from the centre (G)<"), std::string::npos);
        // The label of the difference curve must be present exactly when the project has an
        // observed spectrum, so both its absence and its presence are tested.
        EXPECT_EQ(bytes.find("Obs \u2212 calc") != std::string::npos, c.observed);
    } else if (name.ends_with(".pdf")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(bytes, m, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")));
        // PDF sizes are in points, 72 to the inch of 25.4 mm. A width of 85 mm is 240.94 points,
        // and the tolerance of 0.18 mm is about half a point, which leaves room for rounding to
        // whole points.
        EXPECT_NEAR(std::stod(m[1]) / 72 * 25.4, c.widthMm, 0.18);
        EXPECT_NEAR(std::stod(m[2]) / 72 * 25.4, c.heightMm, 0.18);
        // A font file inside the PDF means that its text does not depend on the fonts of the
        // reader's machine.
        EXPECT_NE(bytes.find("/FontFile"), std::string::npos);
    } else {
        ASSERT_EQ(bytes.substr(0, 4), "\x89PNG");
        // The image header's width and height, big-endian, at 600 dpi.
        auto word = [&](std::size_t at) {
            // The casts to unsigned char keep bytes of 128 and above from turning negative and
            // spoiling the higher bits.
            return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        };
        // The width follows the 8 signature bytes and the chunk's length and type, 4 bytes each,
        // so it starts at 16 and the height at 20. For 85 x 60 mm this gives 2008 x 1417 pixels.
        EXPECT_EQ(word(16), std::lround(c.widthMm / 25.4 * 600));
        EXPECT_EQ(word(20), std::lround(c.heightMm / 25.4 * 600));
    }
}

// Each format appears once with the default size and once with a given one, and once with and once
// without an observed spectrum.
INSTANTIATE_TEST_SUITE_P(
    Formats, FigureWritten,
    ::testing::Values(WrittenCase{"fig.svg", "", false, 85, 60}, WrittenCase{"fig.svg", "120x80.5", true, 120, 80.5},
                      WrittenCase{"fig.pdf", "", true, 85, 60}, WrittenCase{"fig.PDF", "60x100", false, 60, 100},
                      WrittenCase{"fig.png", "", false, 85, 60}, WrittenCase{"fig.png", "40x40", true, 40, 40}));

TEST(FigureCommand, drawsTheFieldInTheUnitTheProjectKeeps)
{
    TempDir dir;
    Project p = nitroxideProject(false);
    p.analysisView.millitesla = true;
    writeFile(dir / "nitroxide.velmora", writeProject(p));
    const FigureRun run = runFigure(dir, {"--figure", "fig.svg", "nitroxide.velmora"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(dir / "fig.svg");
    EXPECT_NE(bytes.find(">Field from the centre (mT)<"), std::string::npos);
    // No label may still end in gauss once the project asks for millitesla.
    EXPECT_EQ(bytes.find("(G)<"), std::string::npos);
}

namespace {

// One refused command line. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct RefusedCase {
    const char* label;
    std::vector<std::string> args;
    const char* message;  // part of the line on standard error
};

class FigureRefused : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

TEST_P(FigureRefused, statusTwoWithTheReasonAndNoFile)
{
    const RefusedCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "nitroxide.velmora", writeProject(nitroxideProject(false)));
    // A readable spectrum file makes sure that the cases naming scan.txt are refused for their own
    // reason and not because the file is missing.
    writeFile(dir / "scan.txt", "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n");

    const FigureRun run = runFigure(dir, c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    // The message may be just a part of the line: the missing-file case checks the file name and
    // leaves the wording of the reason open.
    EXPECT_NE(run.err.find(std::string("velmora: ") + c.message), std::string::npos) << run.err;
    // These are the output names used in the cases; a refusal must come before any of them is
    // created.
    for (const char* out : {"out.svg", "out.jpg", "out.png"})
        EXPECT_FALSE(std::filesystem::exists(dir / out)) << out;
}

// The bounds are checked with worked values: 10 mm is under the 40 mm minimum, and 1000 mm at 600
// dpi is 1000 / 25.4 * 600 = 23622 pixels, over the 20000 allowed for a PNG although the size in
// millimetres is within bounds. The case with 10 mm also uses the form with an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FigureRefused,
    ::testing::Values(
        RefusedCase{"noOutput", {"--figure"}, "--figure needs the name of the figure file to write."},
        RefusedCase{"unknownExtension",
                    {"--figure", "out.jpg", "nitroxide.velmora"},
                    "out.jpg: a figure is written as PNG, SVG or PDF"},
        RefusedCase{"sizeNotRead",
                    {"--figure", "out.svg", "--figure-size", "85by60", "nitroxide.velmora"},
                    "--figure-size takes the width and height in millimetres, as 85x60; \"85by60\" is not one."},
        RefusedCase{"sizeOutOfBounds",
                    {"--figure=out.svg", "--figure-size=10x60", "nitroxide.velmora"},
                    "A figure is 40 mm to 1000 mm wide and high; 10 mm is out of bounds."},
        RefusedCase{"tooManyPixels",
                    {"--figure", "out.png", "--figure-size", "1000x60", "nitroxide.velmora"},
                    "A PNG of 1000 mm x 60 mm at 600 dpi would be 23622 x 1417 pixels; at most 20000 pixels a "
                    "side are written"},
        RefusedCase{"noFile", {"--figure", "out.svg"}, "--figure needs the project or spectrum file to draw."},
        RefusedCase{"twoFiles",
                    {"--figure", "out.svg", "nitroxide.velmora", "scan.txt"},
                    "--figure draws one file; \"scan.txt\" is one too many."},
        RefusedCase{
            "unknownOption", {"--figure", "out.svg", "--colour", "nitroxide.velmora"}, "unknown option \"--colour\"."},
        RefusedCase{"sizeWithoutFigure",
                    {"--figure-size", "85x60", "nitroxide.velmora"},
                    "--figure-size goes with --figure OUT."},
        RefusedCase{"missingFile", {"--figure", "out.svg", "gone.velmora"}, "gone.velmora: "},
        RefusedCase{
            "observedAlone", {"--figure", "out.svg", "scan.txt"}, "scan.txt: nothing is calculated from it to draw"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });
