/*
 * Exercises archives that either store or load bytes, in memory and in a file. What is written
 * comes back in order, Remaining counts down as it is read, and misuse or missing data raises an
 * ArchiveError whose cause the tests compare through CauseOf.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include "tests/support/ArchiveErrors.h"

namespace {

using Bytes = std::vector<uint8_t>;


TEST(MemoryArchive, StoresAndLoadsBytesInOrder)
{
    MemoryArchive out;
    out.Write("ab", 2);
    // A write of no bytes is allowed and leaves no trace in the buffer.
    out.Write("", 0);
    out.Write("c", 1);
    EXPECT_EQ(out.Buffer(), (Bytes{'a', 'b', 'c'}));

    MemoryArchive in(out.Detach());
    EXPECT_EQ(in.Remaining(), 3u);
    char buf[3];
    in.Read(buf, 2);
    EXPECT_EQ(in.Remaining(), 1u);
    in.Read(buf + 2, 1);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(in.Remaining(), 0u);
}

// A read is all or nothing: asking for 3 of 2 bytes throws and leaves both for the later read.
// Require makes the same check without consuming, so it can precede a read.
TEST(MemoryArchive, ShortReadThrowsAndConsumesNothing)
{
    MemoryArchive in(Bytes{1, 2});
    uint8_t buf[4] = {};
    EXPECT_EQ(CauseOf([&] { in.Read(buf, 3); }), ArchiveError::endOfFile);
    EXPECT_EQ(in.Remaining(), 2u);
    EXPECT_EQ(CauseOf([&] { in.Require(3); }), ArchiveError::endOfFile);
    EXPECT_NO_THROW(in.Require(2));
    in.Read(buf, 2);
    EXPECT_EQ(buf[1], 2);
}

// The direction is fixed by the constructor: without bytes the archive stores, with bytes it
// loads. Remaining counts as a loading call and throws on a storing archive too.
TEST(MemoryArchive, WrongDirectionThrows)
{
    MemoryArchive storing;
    MemoryArchive loading(Bytes{1});
    uint8_t b = 0;
    EXPECT_EQ(CauseOf([&] { storing.Read(&b, 1); }), ArchiveError::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing.Remaining(); }), ArchiveError::writeOnly);
    EXPECT_EQ(CauseOf([&] { loading.Write(&b, 1); }), ArchiveError::readOnly);
}

TEST(ArchiveError, IsAStandardException)
{
    MemoryArchive in(Bytes{});
    uint8_t b;
    EXPECT_THROW(in.Read(&b, 1), std::exception);
}

class FileArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time from sharing a file.
        m_path = std::filesystem::temp_directory_path() /
                 ("archive-test-" + std::to_string(getpid()) + ".bin");
    }
    // Removing a file that was never created is no error, which the test of the missing file
    // relies on.
    void TearDown() override { std::filesystem::remove(m_path); }
    std::filesystem::path m_path;
};

TEST_F(FileArchiveTest, WritesAndReadsBackWithRemainingFromFileSize)
{
    {
        FileArchive out(m_path.string(), Archive::store);
        out.Write("hello", 5);
        out.Close();
    }
    EXPECT_EQ(std::filesystem::file_size(m_path), 5u);

    FileArchive in(m_path.string(), Archive::load);
    EXPECT_EQ(in.Remaining(), 5u);
    // The zeroed tail terminates the five characters for the string comparison below.
    char buf[8] = {};
    in.Read(buf, 4);
    EXPECT_EQ(in.Remaining(), 1u);
    // One byte is left, so reading two fails; the next read must still find the "o".
    EXPECT_EQ(CauseOf([&] { in.Read(buf, 2); }), ArchiveError::endOfFile);
    in.Read(buf + 4, 1);
    EXPECT_STREQ(buf, "hello");
}

TEST_F(FileArchiveTest, MissingFileThrowsGeneric)
{
    EXPECT_EQ(CauseOf([&] { FileArchive in((m_path / "none").string(), Archive::load); }),
              ArchiveError::generic);
}

}  // namespace
