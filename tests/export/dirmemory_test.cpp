/*
 * Checks how the directory of the last used file is kept in "dirinfo", a one-line file in the
 * start directory. directoryPart cuts the directory from a path, writeDirinfo stores it and
 * readDirinfo gives it back, or an empty string when there is nothing usable to read.
 * rememberDirectory joins these steps and also changes the process's current directory, so the
 * tests that move it put it back. DirMemoryNotice then decides whether a failed update is worth a
 * message. Each test that writes works in temporary directories of its own.
 */
#include "export/dirmemory.h"

#include "tests/support/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct DirCase {
    const char* name;
    std::string path;
    std::string directory;
};

void PrintTo(const DirCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirectoryPart : public ::testing::TestWithParam<DirCase> {};

// A bare name gives an empty string, not ".".
TEST_P(DirectoryPart, dropsTheNameAndTheSeparator)
{
    EXPECT_EQ(directoryPart(GetParam().path), GetParam().directory);
}

// The whole run of separators before the name goes, so "/home//spectrum.txt" gives "/home". At the
// root that would leave nothing, so one "/" is kept, and "//spectrum.txt" gives "/" as well.
INSTANTIATE_TEST_SUITE_P(Paths, DirectoryPart,
                         ::testing::Values(DirCase{"nested", "/home/chem/esr/spectrum.txt", "/home/chem/esr"},
                                           DirCase{"root", "/spectrum.txt", "/"},
                                           DirCase{"doubledRoot", "//spectrum.txt", "/"},
                                           DirCase{"doubledSeparator", "/home//spectrum.txt", "/home"},
                                           DirCase{"relative", "esr/spectrum.txt", "esr"},
                                           DirCase{"bareName", "spectrum.txt", ""},
                                           DirCase{"spaces", "/My Data/a b.txt", "/My Data"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dirinfo, isOneCrLfLineThatReadsBack)
{
    TempDir start;
    // writeDirinfo returns the error, so false means that it was written.
    ASSERT_FALSE(writeDirinfo(start.path(), "/home/chem/esr"));
    EXPECT_EQ(readBytes(start / "dirinfo"), "/home/chem/esr\r\n");
    EXPECT_EQ(readDirinfo(start.path()), "/home/chem/esr");
}

TEST(Dirinfo, keepsTheRootSeparator)
{
    TempDir start;
    ASSERT_FALSE(writeDirinfo(start.path(), directoryPart("/spectrum.txt")));
    // The root is the one directory that ends in its separator; without it the line would be empty
    // and read back as no directory.
    EXPECT_EQ(readBytes(start / "dirinfo"), "/\r\n");
    EXPECT_EQ(readDirinfo(start.path()), "/");
}

struct ReadCase {
    const char* name;
    std::string content;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirinfoRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DirinfoRead, givesTheFirstLine)
{
    TempDir start;
    writeBytes(start / "dirinfo", GetParam().content);
    EXPECT_EQ(readDirinfo(start.path()), GetParam().expected);
}

// CR LF, LF and a lone CR each end the line, and so does the end of the file. Everything else is
// kept byte for byte: blanks at either end, backslashes, and bytes above 127 that are not valid
// UTF-8. An empty first line gives an empty result instead of moving on to the second.
INSTANTIATE_TEST_SUITE_P(Files, DirinfoRead,
                         ::testing::Values(ReadCase{"crLf", "/a/b\r\n", "/a/b"}, ReadCase{"lf", "/a/b\n", "/a/b"},
                                           ReadCase{"noLineEnd", "/a/b", "/a/b"},
                                           ReadCase{"severalLines", "/first\r\n/second\r\n", "/first"},
                                           ReadCase{"emptyFirstLine", "\r\n/second\r\n", ""}, ReadCase{"empty", "", ""},
                                           ReadCase{"backslashes", "C:\\spectra\\run1\r\n", "C:\\spectra\\run1"},
                                           ReadCase{"lfLines", "/home/user/esr\n/second\n", "/home/user/esr"},
                                           ReadCase{"carriageReturnAlone", "/old/mac\r/next", "/old/mac"},
                                           ReadCase{"blanksKept", " /keeps blanks \r\n", " /keeps blanks "},
                                           ReadCase{"eightBit", "/caf\xe9/8-bit\r\n", "/caf\xe9/8-bit"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dirinfo, missingOrUnreadableGivesNoDirectory)
{
    TempDir start;
    EXPECT_EQ(readDirinfo(start.path()), "");
    // A directory in the file's place cannot be read as a file even by root, whom file permissions
    // would not stop.
    std::filesystem::create_directory(start / "dirinfo");
    EXPECT_EQ(readDirinfo(start.path()), "");
}

TEST(Dirinfo, startUpKeepsTheStartDirectory)
{
    TempDir start;
    writeBytes(start / "dirinfo", "/data\r\n");
    const DirMemory memory = startupDirMemory(start.path());
    // dirinfo0 is the directory the program started in, and dirinfo the remembered one read from
    // it; the two must not be mixed up.
    EXPECT_EQ(memory.dirinfo0, start.path().string());
    EXPECT_EQ(memory.dirinfo, "/data");
}

TEST(RememberDirectory, writesTheMemoryAndMovesTheCurrentDirectory)
{
    TempDir start, data;
    // The current directory belongs to the whole process. It is saved here and restored before the
    // expectations, so a failure cannot leave later tests in a temporary directory that is about
    // to be removed.
    const auto before = std::filesystem::current_path();
    const DirMemoryUpdate update = rememberDirectory((data / "spectrum.txt").string(), start.path());
    const auto now = std::filesystem::current_path();
    std::filesystem::current_path(before);

    EXPECT_FALSE(update.error);
    EXPECT_EQ(update.dirinfo, data.path().string());
    EXPECT_EQ(now, data.path());
    EXPECT_EQ(readBytes(start / "dirinfo"), data.path().string() + "\r\n");
}

TEST(RememberDirectory, reportsAMemoryThatCannotBeWrittenButStillRemembers)
{
    TempDir data;
    const auto before = std::filesystem::current_path();
    // The start directory does not exist, so the write fails. The new directory must still come
    // back in the update, since only storing it failed.
    const DirMemoryUpdate update = rememberDirectory((data / "spectrum.txt").string(), "/nonexistent-velmora-start");
    std::filesystem::current_path(before);
    EXPECT_EQ(update.dirinfo, data.path().string());
    ASSERT_TRUE(update.error);
    EXPECT_EQ(*update.error, "Cannot write \"/nonexistent-velmora-start/dirinfo\": No such file or directory.");
}

// A link planted in a shared start directory, as a program run by root would meet it.
struct PlantedLinkCase {
    const char* name;
    // If false, the link dangles; writing through it would then create the target instead of
    // overwriting it.
    bool linkTargetExists;
};

void PrintTo(const PlantedLinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

TEST_P(PlantedLink, isReplacedAndItsTargetLeftAlone)
{
    TempDir start, elsewhere;
    const auto victim = elsewhere / "victim";
    if (GetParam().linkTargetExists)
        writeBytes(victim, "precious\n");
    std::filesystem::create_symlink(victim, start / "dirinfo");

    ASSERT_FALSE(writeDirinfo(start.path(), "/home/chem/esr"));
    // is_symlink looks at the entry itself and does not follow it, so this tells a replaced link
    // from one that was written through.
    EXPECT_FALSE(std::filesystem::is_symlink(start / "dirinfo"));
    EXPECT_EQ(readBytes(start / "dirinfo"), "/home/chem/esr\r\n");
    // Covers both cases at once: an existing target is still there, and a missing one has not been
    // created.
    EXPECT_EQ(std::filesystem::exists(victim), GetParam().linkTargetExists);
    if (GetParam().linkTargetExists) {
        EXPECT_EQ(readBytes(victim), "precious\n");
    }
    // Nothing but dirinfo may remain, so a helper file used for the replacement would show here.
    EXPECT_EQ(testing::listing(start.path()), "dirinfo\n");
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
                         ::testing::Values(PlantedLinkCase{"toAFile", true}, PlantedLinkCase{"toNothing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dirinfo, isNotReadThroughALink)
{
    TempDir start, elsewhere;
    writeBytes(elsewhere / "secret", "first line of someone else's file\n");
    std::filesystem::create_symlink(elsewhere / "secret", start / "dirinfo");
    // The link's target is an ordinary readable file, so an empty result can only come from
    // refusing the link.
    EXPECT_EQ(readDirinfo(start.path()), "");
}

TEST(Dirinfo, aNamedPipeDoesNotBlockTheStart)
{
    TempDir start;
    // Opening a pipe for reading normally waits for a writer, and there is none. If the reader
    // waited, this test would hang and not fail.
    ASSERT_EQ(::mkfifo((start / "dirinfo").c_str(), 0600), 0);
    EXPECT_EQ(readDirinfo(start.path()), "");
}

TEST(DirMemoryNotice, saysAFailureOnceAndNothingElse)
{
    DirMemoryNotice notice;
    DirMemoryUpdate fine;
    EXPECT_EQ(notice.take(fine), std::nullopt);

    // "/proc" takes no new file, not even from root.
    DirMemoryUpdate failed = rememberDirectory("spectrum.txt", "/proc");
    ASSERT_TRUE(failed.error);
    // The first failure gives the error text, a blank and the fixed message.
    EXPECT_EQ(notice.take(failed), *failed.error + " " + kDirMemoryNotSavedMessage);
    EXPECT_EQ(notice.take(failed), std::nullopt);
    // A success in between does not reset the notice: the failure after it stays silent too.
    EXPECT_EQ(notice.take(fine), std::nullopt);
    EXPECT_EQ(notice.take(failed), std::nullopt);
}

}  // namespace
}  // namespace velmora
