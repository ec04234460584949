#include "export/safefile.h"

#include "tests/support/ordinaryuser.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

TEST(SafeSave, replacesAnOldFileKeepingItsPermissions)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeBytes(target, "old content that is longer than the new");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_FALSE(saveFileAtomically(target, "new"));
    EXPECT_EQ(readBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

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
    const auto error = saveFileAtomically("bare.txt", "x\r\n");
    std::filesystem::current_path(before);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(readBytes(dir / "bare.txt"), "x\r\n");
}

struct FailureCase {
    const char* name;
    std::string target;
    std::string reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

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
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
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
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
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
        FileSizeLimit limit(4096);
        error = saveFileAtomically(target, big);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write \"" + target.string() + "\": File too large.");
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(listing(dir.path()), "out.txt\n");
}

} // namespace
} // namespace velmora
