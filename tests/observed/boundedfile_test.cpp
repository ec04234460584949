// The one reader of input files: regular files only, never waiting on a named pipe, and never
// more than its limit in memory.
#include "observed/boundedfile.h"

#include "tests/support/boundedchild.h"
#include "tests/support/ordinaryuser.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeBytes;

TEST(BoundedFile, readsARegularFileWholeAlsoThroughASymbolicLink)
{
    TempDir dir;
    const std::string text = "Row\tNucleus\r\n1\t1H\r\n";
    writeBytes(dir / "t.tsv", text);
    // The link's target is a bare name, which the system resolves against the folder that holds
    // the link, so the test does not depend on the working directory.
    fs::create_symlink("t.tsv", dir / "link.tsv");
    for (const char* name : {"t.tsv", "link.tsv"}) {
        const BoundedRead read = readBoundedFile(dir / name);
        ASSERT_TRUE(read.ok()) << name << ": " << readRefusalMessage(read, "a table");
        EXPECT_EQ(*read.bytes, text) << name;
    }
}

TEST(BoundedFile, readsAFileThatStatesNoSizeToItsEnd)
{
    // Files under /proc state a size of 0 and still hold text.
    const BoundedRead read = readBoundedFile("/proc/self/status");
    ASSERT_TRUE(read.ok()) << readRefusalMessage(read, "a table");
    EXPECT_NE(read.bytes->find("Pid:"), std::string::npos);

    // With a stated size of 0 the limit cannot be applied to the size alone: the 16 bytes have to
    // be counted while reading, or this file would pass.
    const BoundedRead capped = readBoundedFile("/proc/self/status", 16);
    EXPECT_EQ(capped.refusal, ReadRefusal::TooLarge);
}

TEST(BoundedFile, takesAFileOfExactlyTheLimitAndRefusesOneByteMore)
{
    TempDir dir;
    writeBytes(dir / "full", std::string(1000, 'x'));
    writeBytes(dir / "over", std::string(1001, 'x'));
    EXPECT_EQ(readBoundedFile(dir / "full", 1000).bytes, std::string(1000, 'x'));
    const BoundedRead over = readBoundedFile(dir / "over", 1000);
    EXPECT_FALSE(over.ok());
    EXPECT_EQ(over.refusal, ReadRefusal::TooLarge);
    EXPECT_EQ(readRefusalMessage(over, "a table"), "The file is larger than 1000 bytes, far more than a table takes.");
}

struct RefusalCase {
    const char* name;
    // Builds the file inside the test's own directory and returns the path to read. It is a
    // function because the parameters are made before that directory exists.
    std::function<fs::path(const TempDir&)> make;
    ReadRefusal refusal;
    const char* message;
};

class BoundedFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BoundedFileRefusal, endsAtOnceWithTheReason)
{
    TempDir dir;
    const RefusalCase& c = GetParam();
    const fs::path path = c.make(dir);
    // In a child that is stopped after 10 s and may not take 512 MiB: the refusal must come
    // before the file is waited on or read.
    const int exit = testing::runWithMemoryCap(std::uint64_t{512} << 20, [&] {
        ::alarm(10);
        const BoundedRead read = readBoundedFile(path);
        return read.refusal == c.refusal && readRefusalMessage(read, "a table") == c.message ? 0 : 1;
    });
    ASSERT_NE(exit, testing::kChildNotExited) << "the reader waited on the file";
    ASSERT_NE(exit, testing::kChildThrew) << "the reader ran out of memory";
    // The child's exit code tells that something differed but not what. The read is repeated here,
    // where the expectations can print the values; the two assertions above have shown by then
    // that it returns.
    if (exit != 0) {
        const BoundedRead read = readBoundedFile(path);
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(read.refusal, c.refusal);
        EXPECT_EQ(readRefusalMessage(read, "a table"), c.message);
    }
}

fs::path fifo(const TempDir& dir)
{
    const fs::path path = dir / "pipe";
    ::mkfifo(path.c_str(), 0600);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedFileRefusal,
    ::testing::Values(
        RefusalCase{"missing", [](const TempDir& d) { return d / "missing"; }, ReadRefusal::CannotOpen,
                    "The file cannot be opened: No such file or directory."},
        RefusalCase{"directory", [](const TempDir& d) { return d.path(); }, ReadRefusal::Directory, kNotRegularMessage},
        // A named pipe nobody writes to: opening it for reading would wait for ever.
        RefusalCase{"namedPipe", fifo, ReadRefusal::NotRegular, kNotRegularMessage},
        RefusalCase{"linkToANamedPipe",
                    [](const TempDir& d) {
                        // The reader has to judge a link by what it points to: a link to a regular
                        // file is read, as the first test shows, while this one is refused like
                        // the pipe itself.
                        fs::create_symlink(fifo(d), d / "link");
                        return d / "link";
                    },
                    ReadRefusal::NotRegular, kNotRegularMessage},
        RefusalCase{"endlessDevice", [](const TempDir&) { return fs::path("/dev/zero"); }, ReadRefusal::NotRegular,
                    kNotRegularMessage},
        // Sparse: a terabyte that costs no disk, refused by its size before anything is read.
        RefusalCase{"terabyteFile",
                    [](const TempDir& d) {
                        writeBytes(d / "huge", "");
                        (void)::truncate((d / "huge").c_str(), off_t{1} << 40);
                        return d / "huge";
                    },
                    ReadRefusal::TooLarge, "The file is larger than 64 MiB, far more than a table takes."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(BoundedFile, namesTheReasonAFileCannotBeOpenedByAnOrdinaryUser)
{
    TempDir dir;
    writeBytes(dir / "secret", "x");
    // The mode becomes write-only for the owner, so reading is denied to an ordinary user, whereas
    // root would not be held back by it. The directory is then opened to everyone, so that the
    // refusal comes from the file's own mode and not from the way to it.
    fs::permissions(dir / "secret", fs::perms::owner_write);
    fs::permissions(dir.path(), fs::perms::all);
    const auto message = testing::asOrdinaryUser(
        [&]() -> std::optional<std::string> { return readRefusalMessage(readBoundedFile(dir / "secret"), "a table"); });
    EXPECT_EQ(message, "The file cannot be opened: Permission denied.");
}

TEST(BoundedStream, readsToTheEndWithinTheLimitAndRefusesMore)
{
    std::istringstream fits(std::string(100, 'a'));
    EXPECT_EQ(readBoundedStream(fits, 100).bytes, std::string(100, 'a'));

    // An empty source is a successful read: the result holds an empty string, which is not equal
    // to an optional without a value.
    std::istringstream empty;
    EXPECT_EQ(readBoundedStream(empty, 100).bytes, std::string());

    std::istringstream over(std::string(101, 'a'));
    const BoundedRead read = readBoundedStream(over, 100);
    EXPECT_EQ(read.refusal, ReadRefusal::TooLarge);
    EXPECT_EQ(readRefusalMessage(read, "a table"), "The file is larger than 100 bytes, far more than a table takes.");
}

TEST(BoundedStream, readAsTextEndsAtTheFirstChunkWithANulByte)
{
    std::istringstream zeros(std::string(1 << 20, '\0'));
    const BoundedRead read = readBoundedStream(zeros, kMaxTableBytes, true);
    EXPECT_EQ(read.refusal, ReadRefusal::NotText);
    EXPECT_EQ(readRefusalMessage(read, "a table"), kNotTextMessage);
    EXPECT_LT(zeros.tellg(), std::streampos(1 << 20));  // stopped before the end

    // Without the third argument a NUL byte is ordinary data. The length 3 must be given when
    // building the string, since the constructor from a plain literal would stop at the NUL and
    // leave just "a".
    std::istringstream binary(std::string("a\0b", 3));
    EXPECT_EQ(readBoundedStream(binary, 100).bytes, std::string("a\0b", 3));
}

TEST(BoundedStream, stopsReadingAnEndlessSourceJustPastTheLimit)
{
    // A source that never ends: the reader must stop on its own.
    struct Endless : std::streambuf {
        char buffer[4096] = {};
        std::size_t given = 0;
        int_type underflow() override
        {
            // Counts whole buffers as they are handed out, whether or not the reader uses all of
            // their bytes.
            given += sizeof buffer;
            setg(buffer, buffer, buffer + sizeof buffer);
            return traits_type::to_int_type(buffer[0]);
        }
    } endless;
    std::istream in(&endless);
    EXPECT_EQ(readBoundedStream(in, 1 << 20).refusal, ReadRefusal::TooLarge);
    // To see that the source exceeds 1048576 bytes, the reader needs at least one byte more, and
    // that byte costs a full buffer of 4096. The bound leaves room for two such buffers, 1056768
    // bytes in all.
    EXPECT_LE(endless.given, (std::size_t{1} << 20) + 2 * sizeof endless.buffer);
}

TEST(ByteLimitText, givesWholeMebibytesOrBytes)
{
    EXPECT_EQ(byteLimitText(kMaxTableBytes), "64 MiB");
    EXPECT_EQ(byteLimitText(1000), "1000 bytes");
    // Three bytes above 1 MiB is no whole number of mebibytes, so the exact count is given instead
    // of a rounded "1 MiB".
    EXPECT_EQ(byteLimitText((std::size_t{1} << 20) + 3), "1048579 bytes");
}

}  // namespace
}  // namespace velmora
