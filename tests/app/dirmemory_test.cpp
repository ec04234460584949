/*
 * Checks how a remembered directory is read back from a file named dirinfo. Each test starts with
 * an empty scratch directory, puts a file, a directory or nothing there under that name, and
 * compares what readDirinfo or startupDirMemory returns. An absent entry, or one that is a
 * directory, must give an empty string.
 */
#include "export/dirmemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using velmora::readDirinfo;

namespace {

class DirMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so two tests of this suite running at once do not
        // delete each other's directory.
        dir_ = fs::temp_directory_path() /
               ("velmora-dirmemory-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& bytes)
    {
        // Binary mode keeps the CR and LF bytes of the cases unchanged on disk.
        std::ofstream out(dir_ / "dirinfo", std::ios::binary);
        out << bytes;
    }

    fs::path dir_;
};

TEST_F(DirMemoryTest, missingFileRemembersNothing)
{
    EXPECT_EQ(readDirinfo(dir_), "");
}

TEST_F(DirMemoryTest, readsTheFirstLineWithoutItsLineEnd)
{
    const struct { std::string bytes, expected; } cases[] = {
        {"C:\\spectra\\run1\r\n", "C:\\spectra\\run1"},
        {"/home/user/esr\n/second\n", "/home/user/esr"},
        {"/no/line/end", "/no/line/end"},
        {"/old/mac\r/next", "/old/mac"},
        {"\r\n/second/line", ""},
        {"", ""},
        {" /keeps blanks \r\n", " /keeps blanks "},
        {"/caf\xe9/8-bit\r\n", "/caf\xe9/8-bit"},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        EXPECT_EQ(readDirinfo(dir_), c.expected) << c.bytes;
    }
}

TEST_F(DirMemoryTest, aDirectoryNamedDirinfoRemembersNothing)
{
    fs::create_directory(dir_ / "dirinfo");
    EXPECT_EQ(readDirinfo(dir_), "");
}

TEST_F(DirMemoryTest, startUpKeepsTheStartDirectory)
{
    write("/data\r\n");
    const velmora::DirMemory memory = velmora::startupDirMemory(dir_);
    EXPECT_EQ(memory.dirinfo0, dir_.string());
    EXPECT_EQ(memory.dirinfo, "/data");
}

} // namespace
