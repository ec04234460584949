/*
 * Checks how a save name is proposed from the name of the imported spectrum. proposedSaveName
 * drops the last four characters, whatever they are, then adds a tag, the lowest counter from 0
 * whose name is free, and an extension that is .txt by default. Most tests answer the question
 * "does this name exist" from a set in memory, so they touch no disk. The last two leave that
 * argument out and so exercise the lookup in the real file system.
 */
#include "export/proposedname.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <set>
#include <ostream>
#include <string>

#include <unistd.h>

namespace velmora {
namespace {

// One imported name, the tag, the names already taken and the proposal they must lead to. An empty
// fileDum stands for nothing imported.
struct NameCase {
    const char* name;
    std::string fileDum;
    const char* tag;
    std::set<std::string> existing;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProposedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProposedName, isTheFirstFreeCounter)
{
    const auto& c = GetParam();
    // The callback sees complete candidate names, directory included, so the entries in existing
    // must be spelled the same way as the proposal.
    EXPECT_EQ(proposedSaveName(c.fileDum, c.tag, [&](const std::string& n) { return c.existing.count(n) > 0; }),
              c.expected);
}

// Cutting four characters turns "/d/spectrum" into "/d/spec" and leaves nothing of "abc". In the
// UTF-8 case six characters become two; cutting four bytes would have left three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProposedName,
    ::testing::Values(
        NameCase{"nothingImported", "", kCalcdTag, {}, "_calcd_0.txt"},
        NameCase{"nothingImportedZeroTaken", "", kCalcdTag, {"_calcd_0.txt"}, "_calcd_1.txt"},
        NameCase{"nextAfterTwo",
                 "/d/spectrum.txt",
                 kCalcdTag,
                 {"/d/spectrum_calcd_0.txt", "/d/spectrum_calcd_1.txt"},
                 "/d/spectrum_calcd_2.txt"},
        NameCase{"fillsAGap",
                 "/d/spectrum.txt",
                 kCalcdTag,
                 {"/d/spectrum_calcd_0.txt", "/d/spectrum_calcd_2.txt"},
                 "/d/spectrum_calcd_1.txt"},
        NameCase{"otherExtension", "/d/sample.dat", kCalcdTag, {}, "/d/sample_calcd_0.txt"},
        NameCase{"noExtensionLosesFourCharacters", "/d/spectrum", kCalcdTag, {}, "/d/spec_calcd_0.txt"},
        NameCase{"obcalIgnoresCalcdFiles",
                 "/d/spectrum.txt",
                 kObcalTag,
                 {"/d/spectrum_calcd_0.txt", "/d/spectrum_calcd_1.txt"},
                 "/d/spectrum_obcal_0.txt"},
        NameCase{"obcalCounts", "/d/spectrum.txt", kObcalTag, {"/d/spectrum_obcal_0.txt"}, "/d/spectrum_obcal_1.txt"},
        NameCase{"shortName", "abc", kCalcdTag, {}, "_calcd_0.txt"},
        NameCase{"beyondNine",
                 "a.txt",
                 kCalcdTag,
                 {"a_calcd_0.txt", "a_calcd_1.txt", "a_calcd_2.txt", "a_calcd_3.txt", "a_calcd_4.txt", "a_calcd_5.txt",
                  "a_calcd_6.txt", "a_calcd_7.txt", "a_calcd_8.txt", "a_calcd_9.txt"},
                 "a_calcd_10.txt"},
        // Characters, not bytes: a UTF-8 name is never cut inside a character.
        NameCase{"utf8Name", "/d/r\xC3\xA9sum\xC3\xA9", kCalcdTag, {}, "/d/r\xC3\xA9_calcd_0.txt"},
        // Bytes that are not UTF-8 count one each.
        NameCase{"latin1Name", "/d/\xB5\xB5\xB5\xB5\xB5", kCalcdTag, {}, "/d/\xB5_calcd_0.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProposedName, plotPicturesCountTheirOwnPngFiles)
{
    // The counter belongs to tag and extension together: _plot_1.txt and _calcd_1.txt do not
    // occupy number 1 for a PNG picture, so only _plot_0.png is skipped.
    const std::set<std::string> existing{"/d/spectrum_plot_0.png", "/d/spectrum_plot_1.txt", "/d/spectrum_calcd_1.txt"};
    const auto exists = [&](const std::string& n) { return existing.count(n) > 0; };
    EXPECT_EQ(proposedSaveName("/d/spectrum.txt", kPlotTag, exists, kPlotExtension), "/d/spectrum_plot_1.png");
    EXPECT_EQ(proposedSaveName("", kPlotTag, exists, kPlotExtension), "_plot_0.png");
}

TEST(ProposedNameOnDisk, looksABareNameUpInTheCurrentDirectory)
{
    testing::TempDir dir;
    testing::writeBytes(dir / "_calcd_0.txt", "x");
    testing::writeBytes(dir / "_calcd_1.txt", "x");
    const auto before = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back before the result is
    // checked and before other tests run.
    std::filesystem::current_path(dir.path());
    const std::string proposal = proposedSaveName("", kCalcdTag);
    std::filesystem::current_path(before);
    EXPECT_EQ(proposal, "_calcd_2.txt");
}

TEST(ProposedNameOnDisk, skipsFilesNextToTheImportedSpectrum)
{
    testing::TempDir dir;
    testing::writeBytes(dir / "spectrum_obcal_0.txt", "x");
    // std::filesystem::exists follows links and would call this name free; the lookup has to
    // notice the link itself, which moves the proposal on to 2.
    std::filesystem::create_symlink(dir / "gone", dir / "spectrum_obcal_1.txt");  // dangling: still taken
    EXPECT_EQ(proposedSaveName((dir / "spectrum.txt").string(), kObcalTag), (dir / "spectrum_obcal_2.txt").string());
}

}  // namespace
}  // namespace velmora
