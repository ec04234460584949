/*
 * Checks that saving a file either replaces the target completely or leaves the old content in
 * place with no temporary file beside it. saveFileAtomically returns nothing on success and a
 * complete message on failure, so the tests assert on that result first and then read the target
 * and list its directory. Further arguments choose how a symbolic link is treated and supply a
 * flag that stops the save. Several tests change state of the whole process, such as the current
 * directory, a resource limit or a signal action, and have to restore it before they can return
 * early.
 */
#include "export/safefile.h"

#include "tests/support/boundedchild.h"
#include "tests/support/ordinaryuser.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using testing::listing;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

TEST(SafeSave, writesTheBytesAndLeavesNothingElse)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    ASSERT_FALSE(saveFileAtomically(target, "a\tb\r\n\r\n"));
    EXPECT_EQ(readBytes(target), "a\tb\r\n\r\n");
    // The listing names the whole directory, so a temporary file left behind would show up here.
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

TEST(SafeSave, replacesAnOldFileKeepingItsPermissions)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old content that is longer than the new");
    // 0640 differs from the 0644 that a new file usually gets under the umask 022, so a
    // replacement that did not copy the old mode would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_FALSE(saveFileAtomically(target, "new"));
    EXPECT_EQ(readBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permission, set-user-ID, set-group-ID and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Renaming a new file onto the link's own name would turn the link into a regular file and leave
// real.txt old. The default kind of target must therefore resolve the link first.
TEST(SafeSave, writesThroughASymbolicLink)
{
    TempDir dir;
    writeBytes(dir / "real.txt", "old");
    std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
    ASSERT_FALSE(saveFileAtomically(dir / "link.txt", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readBytes(dir / "real.txt"), "new");
    EXPECT_EQ(listing(dir.path()), "link.txt\nreal.txt\n");
}

TEST(SafeSave, savesABareNameInTheCurrentDirectory)
{
    TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // A bare name has an empty parent path, which the save must take as the current directory. The
    // result is kept until the old directory is restored, because a failing ASSERT leaves the test
    // at once.
    const auto error = saveFileAtomically("bare.txt", "x\r\n");
    std::filesystem::current_path(before);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(readBytes(dir / "bare.txt"), "x\r\n");
}

// The reason is the part between the quoted target and the final full stop. It is either the
// system's error text or the save's own wording, such as "not a regular file".
struct FailureCase {
    const char* name;
    std::string target;
    std::string reason;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SafeSaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SafeSaveFailure, givesTheReason)
{
    const auto error = saveFileAtomically(GetParam().target, "data\r\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + GetParam().target + "\": " + GetParam().reason + ".");
}

// Places where even root cannot create a file, or that are not files at all.
INSTANTIATE_TEST_SUITE_P(
    Targets, SafeSaveFailure,
    ::testing::Values(FailureCase{"missingDirectory", "/nonexistent-velmora-dir/out.txt", "No such file or directory"},
                      FailureCase{"procFileSystem", "/proc/velmora-out.txt", "No such file or directory"},
                      FailureCase{"device", "/dev/full", "not a regular file"},
                      FailureCase{"directory", "/tmp", "not a regular file"},
                      FailureCase{"noFileName", "/tmp/", "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing to /dev/full fails with "No space left on device", so the expected reason shows that the
// kind of file decided, not a failed write. The later checks make sure that neither the device nor
// the link was replaced.
TEST(SafeSave, leavesADeviceBehindALinkAlone)
{
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "full.txt");
    const auto error = saveFileAtomically(dir / "full.txt", "data");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("not a regular file"), std::string::npos) << *error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "full.txt"));
    EXPECT_EQ(listing(dir.path()), "full.txt\n");
}

TEST(SafeSave, refusedInAReadOnlyDirectoryKeepsTheOldFile)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    // The file itself is writable for everyone, so the refusal can only come from the directory,
    // where no new file may be created.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Root ignores permission bits, so the save has to run as an ordinary user. The directory is
    // made writable again before the first ASSERT, which could otherwise end the test with it
    // still locked.
    const auto error = testing::asOrdinaryUser([&] { return saveFileAtomically(target, "new"); });
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + target.string() + "\": Permission denied.");
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

// A file-size limit makes the write fail part-way, as a full disk does, for root as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default, exceeding the limit raises SIGXFSZ, which ends the process. Ignoring it
        // before the limit is lowered makes the write fail with EFBIG instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // The limit is lifted before the signal action returns, so there is no moment at which the
        // low limit meets the default action.
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(SafeSave, failingPartWayKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    const std::string big(1 << 20, 'x');
    std::optional<std::string> error;
    {
        // The limit applies to every file this process writes, so the block holds the save alone
        // and the checks come after it. Of the 1048576 bytes at most 4096 fit.
        FileSizeLimit limit(4096);
        error = saveFileAtomically(target, big);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + target.string() + "\": File too large.");
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

// The flag of an interrupted program: once set, the save changes nothing; unset, a save of
// several parts goes through.
TEST(SafeSave, interruptedKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    const std::atomic<bool> interrupted{true};
    // The flag is set before the call, so even these three bytes must not reach the target.
    // Comparing the optional directly also fails cleanly if no error comes back.
    EXPECT_EQ(saveFileAtomically(target, "new", SaveTarget::UserFile, &interrupted),
              "Cannot write \"" + target.string() + "\": interrupted.");
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");

    const std::atomic<bool> notYet{false};
    // 3 << 20 is 3145728 bytes, enough for the flag to be looked at between parts without stopping
    // the save.
    ASSERT_FALSE(saveFileAtomically(target, std::string(3 << 20, 'x'), SaveTarget::UserFile, &notYet));
    EXPECT_EQ(readBytes(target).size(), std::size_t{3} << 20);
}

TEST(SafeSave, savesANameOfTwoHundredFiftyCharacters)
{
    TempDir dir;
    // 246 + 4 = 250 characters, while common Linux file systems allow 255 bytes. A temporary name
    // made by adding more than five characters to this one would be too long.
    const std::string name = std::string(246, 'n') + ".txt";
    ASSERT_FALSE(saveFileAtomically(dir / name, "a\r\n"));
    // The second save takes the path that replaces an existing file, which must cope with the long
    // name as well.
    ASSERT_FALSE(saveFileAtomically(dir / name, "b\r\n"));
    EXPECT_EQ(readBytes(dir / name), "b\r\n");
    EXPECT_EQ(listing(dir.path()), name + "\n");
}

// Without any handler installed, as in a program that never thought of it: the limit must not
// end the process, and nothing but the old file may remain.
TEST(SafeSave, fileSizeLimitIsAnOrdinaryWriteError)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    // signal returns the previous action, so this also fails if an earlier test left SIGXFSZ
    // ignored. With the default action in force, the save itself has to keep the signal from
    // ending the process.
    ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
    const int status = testing::runLimited(RLIMIT_FSIZE, 4096, [&] {
        const auto error = saveFileAtomically(target, std::string(1 << 20, 'x'));
        if (!error)
            return 1;
        // The child can report back only through its exit status, so the comparison of the message
        // is done here and coded as 0 or 2.
        return *error == "Cannot write \"" + target.string() + "\": File too large." ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "-1: killed by the signal, 1: saved, 2: another message";
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

struct LinkRefusalCase {
    const char* name;
    std::string linkTo;  // relative to the directory
    std::string reason;
};

void PrintTo(const LinkRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkToNothing : public ::testing::TestWithParam<LinkRefusalCase> {};

// The save neither creates the missing file behind the link nor replaces the link. The loop case
// is a link named out.txt that points to itself, and so gives the system's own error text.
TEST_P(LinkToNothing, isRefusedAndLeftAsItIs)
{
    TempDir dir;
    std::filesystem::create_symlink(GetParam().linkTo, dir / "out.txt");
    const auto error = saveFileAtomically(dir / "out.txt", "data\r\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + (dir / "out.txt").string() + "\": " + GetParam().reason + ".");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.txt"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "out.txt"), GetParam().linkTo);
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

INSTANTIATE_TEST_SUITE_P(Links, LinkToNothing,
                         ::testing::Values(LinkRefusalCase{"dangling", "missing.txt",
                                                           "it is a symbolic link to a file that does not exist"},
                                           LinkRefusalCase{"intoAMissingDirectory", "gone/out.txt",
                                                           "it is a symbolic link to a file that does not exist"},
                                           LinkRefusalCase{"loop", "out.txt", "Too many levels of symbolic links"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeSave, refusesAFileWithoutWritePermissionAsAShellWould)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    // Replacing a file by rename needs write permission on the directory only, so this save would
    // succeed unless the permission of the file itself is checked as well.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the directory itself is writable
    const auto error = testing::asOrdinaryUser([&] { return saveFileAtomically(target, "new"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + target.string() + "\": Permission denied.");
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

// The counterpart of the test above: root may write a file of mode 0444, so the save goes through
// and the new file must again have that mode.
TEST(SafeSave, rootReplacesAFileWithoutWritePermissionAsAShellWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may write a file of mode 444";
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    ASSERT_FALSE(saveFileAtomically(target, "new"));
    EXPECT_EQ(readBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// With SaveTarget::ProgramFile the name itself is what gets replaced: the link becomes a regular
// file and the file it pointed to keeps its content. The default kind does the reverse.
TEST(SafeSave, replacesALinkItselfForAFileOfTheProgram)
{
    TempDir dir;
    writeBytes(dir / "real.txt", "old");
    std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
    ASSERT_FALSE(saveFileAtomically(dir / "link.txt", "new", SaveTarget::ProgramFile));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readBytes(dir / "link.txt"), "new");
    EXPECT_EQ(readBytes(dir / "real.txt"), "old");
}

}  // namespace
}  // namespace velmora
