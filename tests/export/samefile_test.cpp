/*
 * Checks the guard that keeps an output from overwriting one of the files a calculation was read
 * from. sameFileAsInput returns the input that the output path leads to, and overwritesInput turns
 * that into an error message; both return nothing when the output is a different file or does not
 * exist yet. The cases reach an input through other spellings and links, so comparing path texts
 * would not be enough. observedInputFiles supplies the list of inputs for a spectrum stored as a
 * pair of files.
 */
#include "export/samefile.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeBytes;

struct SameFileCase {
    const char* name;
    // This is a function because the temporary directory exists only once the test runs; it also
    // creates the link or copy that the case needs.
    std::function<fs::path(const TempDir&)> output;  // made beside the inputs "table.txt" and "other.txt"
    std::optional<std::string> input;                // the input it is, by name
};

void PrintTo(const SameFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, isFoundByDeviceAndInode)
{
    TempDir dir;
    writeBytes(dir / "table.txt", "1H\t1\t1\t10\t100\n");
    // Both inputs have the same content, so content cannot tell which of them the output is.
    writeBytes(dir / "other.txt", "1H\t1\t1\t10\t100\n");
    const fs::path output = GetParam().output(dir);
    const auto found = sameFileAsInput(output, {dir / "table.txt", dir / "other.txt"});
    // Cases without an expected input end in this branch, since the checks below dereference the
    // optional.
    if (!GetParam().input) {
        EXPECT_EQ(found, std::nullopt);
        EXPECT_EQ(overwritesInput(output, {dir / "table.txt"}), std::nullopt);
        return;
    }
    // The path returned is the input as it was given, not the output's spelling: for hard.txt the
    // answer is table.txt.
    EXPECT_EQ(found, dir / *GetParam().input);
    EXPECT_EQ(overwritesInput(output, {dir / "table.txt", dir / "other.txt"}),
              "Cannot write \"" + output.string() + "\": it is the input file \"" + (dir / *GetParam().input).string() +
                  "\".");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SameFile,
    ::testing::Values(SameFileCase{"sameName", [](const TempDir& d) { return d / "table.txt"; }, "table.txt"},
                      SameFileCase{"otherSpelling", [](const TempDir& d) { return d.path() / "." / "other.txt"; },
                                   "other.txt"},
                      SameFileCase{"hardLink",
                                   [](const TempDir& d) {
                                       fs::create_hard_link(d / "table.txt", d / "hard.txt");
                                       return d / "hard.txt";
                                   },
                                   "table.txt"},
                      SameFileCase{"symbolicLink",
                                   [](const TempDir& d) {
                                       // A relative link target is resolved from the directory of
                                       // the link, so this leads to the other.txt beside it.
                                       fs::create_symlink("other.txt", d / "soft.txt");
                                       return d / "soft.txt";
                                   },
                                   "other.txt"},
                      SameFileCase{"equalContentOtherFile",
                                   [](const TempDir& d) {
                                       // Byte for byte equal to table.txt but a file of its own,
                                       // so writing to it must stay allowed.
                                       writeBytes(d / "copy.txt", "1H\t1\t1\t10\t100\n");
                                       return d / "copy.txt";
                                   },
                                   std::nullopt},
                      SameFileCase{"notYetThere", [](const TempDir& d) { return d / "new.txt"; }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameFile, spectrometerPartnerIsAnInputToo)
{
    TempDir dir;
    writeBytes(dir / "99090211.dsc", "#DESC\n");
    writeBytes(dir / "99090211.dta", "data");
    // Naming either half of a .dsc and .dta pair yields both, so the half the user did not name is
    // protected too. The two checks below go in opposite directions.
    const auto inputs = observedInputFiles(dir / "99090211.dsc");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(overwritesInput(dir / "99090211.dta", inputs));
    EXPECT_TRUE(overwritesInput(dir / "99090211.dsc", observedInputFiles(dir / "99090211.dta")));
    // A name with another extension has no partner and stands alone in the list.
    EXPECT_EQ(observedInputFiles(dir / "spectrum.txt").size(), 1u);
}

}  // namespace
}  // namespace velmora
