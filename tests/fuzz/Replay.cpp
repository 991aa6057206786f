// Replays the fuzz corpus (fuzz/corpus/<entry>/) through the fuzz entries, so
// that the seeds and the reproducers of faults found by fuzzing stay guarded
// in every build, without clang. Reproducers are the files named "fault-*".
// QUENDRA_FUZZ_CORPUS in the environment replays another folder of the same
// shape instead (a fuzzing session's findings, say).
#include "fuzz/FuzzEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

void PrintTo(const FuzzEntry& entry, std::ostream* out)
{
    *out << entry.name;
}

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = [] {
    const char* other = std::getenv("QUENDRA_FUZZ_CORPUS");
    return fs::path(other != nullptr ? other : QUENDRA_FUZZ_CORPUS);
}();

bool IsReproducer(const fs::path& file)
{
    return file.filename().string().starts_with("fault-");
}

// The files of an entry's folder, by name.
std::vector<fs::path> CorpusFiles(const FuzzEntry& entry)
{
    std::vector<fs::path> files;
    const fs::path folder = kCorpus / entry.name;
    if (fs::is_directory(folder)) {
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.is_regular_file())
                files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the file through the entry; the failure's text, or empty.
std::string RunFile(const FuzzEntry& entry, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        entry.run(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class Replay : public ::testing::TestWithParam<FuzzEntry> {
protected:
    // A loaded machine must not fail the time check: ten times the fuzzer's.
    void SetUp() override { SetFuzzTimeLimit(std::chrono::milliseconds(100)); }
    void TearDown() override { SetFuzzTimeLimit(std::chrono::milliseconds(10)); }

    void ReplayFiles(bool reproducers)
    {
        for (const fs::path& file : CorpusFiles(GetParam())) {
            if (IsReproducer(file) != reproducers)
                continue;
            const std::string failure = RunFile(GetParam(), file);
            EXPECT_EQ(failure, "") << file.filename().string();
        }
    }
};

TEST_P(Replay, SeedsPass)
{
    const auto files = CorpusFiles(GetParam());
    ASSERT_TRUE(std::any_of(files.begin(), files.end(), [](const fs::path& f) { return !IsReproducer(f); }))
        << "no seeds in " << (kCorpus / GetParam().name).string();
    ReplayFiles(false);
}

TEST_P(Replay, FaultReproducersPass)
{
    ReplayFiles(true);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(FuzzEntries().begin(), FuzzEntries().end()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayCorpus, EveryFolderBelongsToAnEntry)
{
    std::set<std::string> unknown;
    for (const auto& item : fs::directory_iterator(kCorpus)) {
        if (FindFuzzEntry(item.path().filename().string()) == nullptr)
            unknown.insert(item.path().filename().string());
    }
    EXPECT_TRUE(unknown.empty()) << *unknown.begin();
}

TEST(ReplayCorpus, TheRecurrenceEntryFailsACallOverItsTimeLimit)
{
    // Event 2026-01-05 09:00 to 10:00, window January 2026; daily until 2026-06-30, in Berlin.
    std::vector<uint8_t> input;
    auto put = [&](int64_t value, int width) {
        for (int i = 0; i < width; ++i)
            input.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    };
    put(1767603600, 8), put(1767607200, 8), put(1767225600, 8), put(1769904000, 8);
    put(4, 4), put(1, 4), put(1782777600, 8), put(127, 4), put(0, 4), put(31, 4), put(1, 4), put(0, 4);
    const std::string zone = "Europe/Berlin";
    put(static_cast<int64_t>(zone.size()), 4);
    input.insert(input.end(), zone.begin(), zone.end());

    const FuzzEntry& entry = *FindFuzzEntry("recurrence");
    SetFuzzTimeLimit(std::chrono::milliseconds(100));
    EXPECT_NO_THROW(entry.run(input.data(), input.size()));
    SetFuzzTimeLimit(std::chrono::microseconds(0));
    EXPECT_THROW(entry.run(input.data(), input.size()), FuzzFailure);
    SetFuzzTimeLimit(std::chrono::milliseconds(10));
    // Too short for the times, or a rule that does not read: dropped.
    input.resize(40);
    EXPECT_NO_THROW(entry.run(input.data(), input.size()));
}

}
