/*
 * Checks the stored form of CPrintSettings against bytes built by hand, so that a change in field
 * order, width or version handling shows up as a failed comparison. Tests fill a record with
 * Sample(), turn it into bytes with Stored() or read bytes with Load(), whose result tells whether
 * reading stopped exactly at the end of the record. Records of older versions are loaded over a
 * filled sample, which separates fields that were read from fields left alone. The remaining tests
 * cover defaults, truncated and foreign input, font blocks, assignment, and the splitting of
 * moments into a day and a time of day.
 */
#include "views/framework/PrintSettings.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/views/framework/support/ViewBytes.h"

namespace {

ByteVector Stored(const CPrintSettings& settings)
{
    // Detach() hands over the bytes written, so two settings can be compared by their stored form
    // without an equality operator. Fields that are not part of the record escape such a
    // comparison.
    MemoryArchive archive;
    settings.Store(archive);
    return archive.Detach();
}

// Reads bytes into settings; the bytes left over.
uint64_t Load(CPrintSettings& settings, const ByteVector& bytes)
{
    // A result of 0 means the whole input was consumed. Tests on foreign tags expect a particular
    // remainder instead. An ArchiveError passes through to the caller.
    MemoryArchive archive(bytes);
    settings.Load(archive);
    return archive.Remaining();
}

// A record with every stored field away from its default.
CPrintSettings Sample()
{
    // The numbered options and fonts get distinct values, so two fields stored in swapped order
    // change the bytes. The old-version tests also use these values as the prior state that an
    // absent field must keep.
    CPrintSettings s;
    s.ReportKind = 2;
    s.PageSize = 3;
    s.Length = 17;
    s.Increment = 2;
    s.GroupBy = 1;
    s.NamesPerPage = 6;
    // Both dates are whole multiples of 86400, that is midnights; the times of day are kept apart
    // as seconds: 28800 is 8:00 and 63000 is 17:30.
    s.StartDate = CDateTime(int64_t{86400} * 20000);
    s.EndDate = CDateTime(int64_t{86400} * 20006);
    s.StartTime = 28800;
    s.EndTime = 63000;
    // Options run from 100 and page options from 200, in the order of the member tables. That
    // order is also the order in the file, so reordering a table changes the stored layout.
    for (size_t i = 0; i < CPrintSettings::kOptions.size(); ++i)
        s.*CPrintSettings::kOptions[i] = static_cast<int32_t>(100 + i);
    for (size_t i = 0; i < CPrintSettings::kPageOptions.size(); ++i)
        s.*CPrintSettings::kPageOptions[i] = static_cast<int32_t>(200 + i);
    s.Orientation = 2;
    for (int i = 0; i < CPrintSettings::fontCount; ++i)
        s.EventFonts[static_cast<size_t>(i)] = SampleFont(("Face" + std::to_string(i)).c_str(), -10 - i);
    s.Headers.MainHeader = "Board";
    s.Headers.SubHeader = "Week 12";
    return s;
}

// The page headers carry a tag of their own inside the settings record, followed by the main and
// then the sub header.
ByteVector Headers(const std::string& main, const std::string& sub)
{
    return ViewBytes().I32(0x50504801).Str(main).Str(sub);
}

TEST(PrintSettingsRecord, DefaultsMakeADailyFullPageReport)
{
    const CPrintSettings s;
    EXPECT_EQ(s.ReportKind, 0);
    EXPECT_EQ(s.PageSize, 0);
    EXPECT_EQ(s.Length, 4);
    EXPECT_EQ(s.Increment, 1);
    EXPECT_EQ(s.GroupBy, 0);
    EXPECT_EQ(s.NamesPerPage, 0);
    EXPECT_EQ(s.StartDate.value, 0);
    EXPECT_EQ(s.EndDate.value, 0);
    std::vector<int32_t> options;
    // Collecting the values through the member table checks its length and order along with the
    // defaults: the comparison fails if an option is added, dropped or moved.
    for (auto member : CPrintSettings::kOptions)
        options.push_back(s.*member);
    EXPECT_EQ(options, (std::vector<int32_t>{1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0}));
    std::vector<int32_t> page;
    for (auto member : CPrintSettings::kPageOptions)
        page.push_back(s.*member);
    EXPECT_EQ(page, (std::vector<int32_t>{1, 1, 1, 1, 0}));
    EXPECT_EQ(s.Orientation, 1);
    // All the event fonts, the planner's included, start out the same.
    for (const LOGFONT& font : s.EventFonts) {
        EXPECT_EQ(font.lfHeight, -11);
        EXPECT_EQ(font.lfWeight, 400);
        EXPECT_EQ(font.lfOutPrecision, 3);
        EXPECT_EQ(font.lfClipPrecision, 2);
        EXPECT_EQ(font.lfQuality, 1);
        EXPECT_EQ(font.lfPitchAndFamily, 0x22);
        EXPECT_EQ(font.FaceName(), "Arial");
    }
    EXPECT_TRUE(s.Headers.MainHeader.empty());
    EXPECT_TRUE(s.SavedNames.empty());
}

TEST(PrintSettingsRecord, StoresVersion14ByteForByte)
{
    const CPrintSettings s = Sample();
    ViewBytes expected;
    // The low byte of the tag is the version, 0x0E being 14. After it come ReportKind 2, PageSize
    // 3, Length 17 and NamesPerPage 6, ahead of the dates.
    expected.I32(0x20504F0E).I32(2).I32(3).I32(17).I32(6);
    expected.I64(int64_t{86400} * 20000).I64(int64_t{86400} * 20006).I32(28800).I32(63000);
    for (int i = 0; i < 21; ++i)
        expected.I32(100 + i);
    for (int i = 0; i < 5; ++i)
        expected.I32(200 + i);
    // Orientation is the one 16-bit number among these fields; Increment 2 and GroupBy 1 follow in
    // 32 bits. Widening it would shift everything behind it.
    expected.I16(2).I32(2).I32(1);
    expected.Append(Headers("Board", "Week 12"));
    for (int i = 0; i < 5; ++i)
        expected.Font(SampleFont(("Face" + std::to_string(i)).c_str(), -10 - i));
    EXPECT_EQ(Stored(s), expected.Get());

    // The target starts from defaults, so a stored field that Load() skipped would come out with
    // its default and change the second set of bytes.
    CPrintSettings read;
    EXPECT_EQ(Load(read, expected), 0u);
    EXPECT_EQ(Stored(read), expected.Get());
}

TEST(PrintSettingsRecord, EveryShortenedRecordIsRefused)
{
    const ByteVector full = Stored(Sample());
    // Tries each proper prefix, from no bytes at all to one byte short, so the cut falls inside
    // the tag, numbers, strings and fonts in turn. A fresh target each time keeps one failed read
    // from affecting the next.
    for (size_t size = 0; size < full.size(); ++size) {
        CPrintSettings read;
        MemoryArchive archive(full.data(), size);
        EXPECT_THROW(read.Load(archive), ArchiveError) << size;
    }
}

// What an older version holds, and what it leaves as it was.
struct OldVersionCase {
    const char* name;
    ByteVector bytes;
    // Receives the settings after loading and an untouched copy of what they held before. A field
    // the version lacks is compared with the latter.
    void (*check)(const CPrintSettings& read, const CPrintSettings& before);
};

// googletest finds this overload by argument lookup and prints the case's name in its messages in
// place of a dump of the structure.
void PrintTo(const OldVersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintSettingsOldVersions : public ::testing::TestWithParam<OldVersionCase> {};

TEST_P(PrintSettingsOldVersions, ReadsTheFieldsOfTheirVersion)
{
    // Loading over a sample rather than defaults matters: a reader that reset absent fields to
    // their defaults would otherwise pass unnoticed.
    CPrintSettings read = Sample();
    const CPrintSettings before = Sample();
    EXPECT_EQ(Load(read, GetParam().bytes), 0u);
    GetParam().check(read, before);
}

// Produces consecutive numbers, so the value found in a field tells its position: with first 70,
// the eighteenth option reads as 87.
ByteVector Options(int count, int first)
{
    ViewBytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.I32(first + i);
    return bytes;
}

// The low byte of each tag selects the version. The last argument turns the case's name into the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, PrintSettingsOldVersions,
    ::testing::Values(
        // Version 1: kind, size, eleven options, headers; a stored 3 is a Detail List.
        OldVersionCase{"Version1",
                       ViewBytes().I32(0x20504F01).I32(3).I32(1).Append(Options(11, 0)).Append(Headers("M", "S")),
                       [](const CPrintSettings& r, const CPrintSettings& b) {
                           EXPECT_EQ(r.ReportKind, 4);
                           EXPECT_EQ(r.PageSize, 1);
                           EXPECT_EQ(r.StartDate.value, b.StartDate.value);
                           EXPECT_EQ(r.EndTime, b.EndTime);
                           // The eleventh and last option of this version, counted from 0.
                           // ShowContacts is a page option, a group this version does not have, so
                           // it keeps its value.
                           EXPECT_EQ(r.ShowScheduledBy, 10);
                           EXPECT_EQ(r.ShowContacts, b.ShowContacts);
                           EXPECT_EQ(r.Headers.SubHeader, "S");
                           EXPECT_EQ(r.EventFonts[0], b.EventFonts[0]);
                           EXPECT_EQ(r.Orientation, b.Orientation);
                       }},
        // Version 5: 32-bit dates, twelve options, four page options,
        // orientation, increment, four fonts.
        OldVersionCase{"Version5",
                       ViewBytes()
                           .I32(0x20504F05).I32(0).I32(2)
                           .I32(-86400).I32(172800).I32(3600).I32(7200)
                           .Append(Options(12, 50)).Append(Options(4, 60)).I16(2).I32(3)
                           .Append(Headers("", ""))
                           .Font(SampleFont("A", -8)).Font(SampleFont("B", -9))
                           .Font(SampleFont("C", -10)).Font(SampleFont("D", -11)),
                       [](const CPrintSettings& r, const CPrintSettings& b) {
                           // The 32-bit date is widened without its sign: -86400 has the bits
                           // 0xFFFEAE80 and comes back as 4294880896, not as a day before 1970. A
                           // sign-extending read would fail here.
                           EXPECT_EQ(r.StartDate.value, int64_t{0xFFFEAE80});  // zero high half
                           EXPECT_EQ(r.EndDate.value, 172800);
                           EXPECT_EQ(r.EndTime, 7200);
                           // Page options start at 60, so ShowContacts is the second and
                           // SmallCalendars, at 63, the fourth. ReducedSpacing is the fifth, which
                           // this version does not store.
                           EXPECT_EQ(r.ShowContacts, 61);
                           EXPECT_EQ(r.ShowCustomFields, b.ShowCustomFields);
                           EXPECT_EQ(r.SmallCalendars, 63);
                           EXPECT_EQ(r.ReducedSpacing, b.ReducedSpacing);
                           EXPECT_EQ(r.Orientation, 2);
                           EXPECT_EQ(r.Increment, 3);
                           EXPECT_EQ(r.GroupBy, b.GroupBy);
                           EXPECT_EQ(r.Length, b.Length);
                           EXPECT_EQ(r.EventFonts[3].FaceName(), "D");
                           EXPECT_EQ(r.EventFonts[4], b.EventFonts[4]);
                       }},
        // Version 11: 64-bit dates, eighteen options, five page options,
        // group-by; a stored 3 is still a Detail List.
        OldVersionCase{"Version11",
                       ViewBytes()
                           .I32(0x20504F0B).I32(3).I32(0)
                           .I64(86400).I64(2 * 86400).I32(1).I32(2)
                           .Append(Options(18, 70)).Append(Options(5, 90)).I16(1).I32(0).I32(2)
                           .Append(Headers("", ""))
                           .Font(SampleFont("A", -8)).Font(SampleFont("B", -9))
                           .Font(SampleFont("C", -10)).Font(SampleFont("D", -11)),
                       [](const CPrintSettings& r, const CPrintSettings& b) {
                           EXPECT_EQ(r.ReportKind, 4);
                           // The last of the eighteen options, 70 + 17. PersonOnly comes after it
                           // in later records and therefore stays as it was.
                           EXPECT_EQ(r.ShowContactsTotal, 87);
                           EXPECT_EQ(r.PersonOnly, b.PersonOnly);
                           EXPECT_EQ(r.ReducedSpacing, 94);
                           EXPECT_EQ(r.GroupBy, 2);
                           EXPECT_EQ(r.NamesPerPage, b.NamesPerPage);
                           // Only four fonts are stored, so the fifth, the planner's, keeps the
                           // sample's face and height.
                           EXPECT_EQ(r.EventFonts[4], b.EventFonts[4]);
                       }},
        // Version 12 keeps a stored 3 as the Planner and adds Length and
        // the planner's font.
        OldVersionCase{"Version12",
                       ViewBytes()
                           .I32(0x20504F0C).I32(3).I32(0).I32(19)
                           .I64(0).I64(0).I32(0).I32(0)
                           .Append(Options(18, 0)).Append(Options(5, 0)).I16(1).I32(0).I32(0)
                           .Append(Headers("", ""))
                           .Font(SampleFont("A", -8)).Font(SampleFont("B", -9))
                           .Font(SampleFont("C", -10)).Font(SampleFont("D", -11)).Font(SampleFont("E", -12)),
                       [](const CPrintSettings& r, const CPrintSettings& b) {
                           // The same stored 3 becomes 4 in the version 11 case; the conversion
                           // must stop at exactly this version.
                           EXPECT_EQ(r.ReportKind, 3);
                           EXPECT_EQ(r.Length, 19);
                           EXPECT_EQ(r.NamesPerPage, b.NamesPerPage);
                           EXPECT_EQ(r.EventFonts[4].FaceName(), "E");
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintSettingsRecord, AForeignTagEndsTheRecordAfterFourBytes)
{
    // The tag differs from a version 14 tag in its top byte only, so a valid low byte is not
    // enough. Unlike a truncated record, this one raises no error: the settings stay unchanged and
    // the four bytes after the tag remain unread.
    CPrintSettings read = Sample();
    EXPECT_EQ(Load(read, ViewBytes().I32(0x21504F0E).I32(4)), 4u);
    EXPECT_EQ(Stored(read), Stored(Sample()));
}

TEST(PrintSettingsRecord, HeadersOfAnotherVersionStayAsTheyWere)
{
    PrintedPageHeaders headers;
    headers.MainHeader = "Kept";
    MemoryArchive archive(ViewBytes().I32(0x50504802).Str("New").Str("Sub").Get());
    headers.Load(archive);
    EXPECT_EQ(headers.MainHeader, "Kept");
    EXPECT_EQ(headers.SubHeader, "");
    // Only the tag was consumed. The two strings, four bytes each, are left in the archive rather
    // than skipped.
    EXPECT_EQ(archive.Remaining(), 8u);
}

TEST(PrintSettingsRecord, ALongFaceNameKeeps31BytesOnACharacterBoundary)
{
    // 32 bytes of the code page the file holds: the 31st, an accent, is kept
    // whole though it takes two bytes in memory.
    const std::string face = std::string(30, 'a') + "\xE9" + "b";
    LOGFONT font;
    // A font block is seven 32-bit numbers, with height first, width second and weight fifth, and
    // then the face name.
    ByteVector bytes = ViewBytes().I32(-1).I32(0).I32(0).I32(0).I32(400).I32(0).I32(0).Str(face);
    MemoryArchive longFace(bytes);
    LoadFontBlock(longFace, font);
    // The cut counts file bytes, before conversion: 30 letters and the one-byte accent make 31,
    // and "b" is dropped. Cutting the converted text at 31 bytes would split the accent's two
    // bytes.
    EXPECT_EQ(font.FaceName(), std::string(30, 'a') + "\xC3\xA9");
    EXPECT_EQ(font.lfHeight, -1);
}

// A stored height the drawing code cannot negate or scale keeps the height
// the font had; the rest of the block is read as usual.
TEST(PrintSettingsRecord, FontHeightsOutOfRangeKeepTheFontsHeight)
{
    // Heights from -1000 to 1000 are accepted, both limits and 0 included; one step beyond either
    // limit falls back to the prior -13.
    const struct {
        int32_t stored;
        int32_t read;
    } cases[] = {
        {INT32_MIN, -13}, {INT32_MAX, -13}, {-1001, -13}, {1001, -13},
        {-1000, -1000},   {1000, 1000},     {0, 0},       {-11, -11},
    };
    for (const auto& c : cases) {
        LOGFONT font = SampleFont("Prior", -13);
        MemoryArchive archive(ViewBytes().I32(c.stored).I32(5).I32(0).I32(0).I32(400).I32(0).I32(0).Str("Read").Get());
        LoadFontBlock(archive, font);
        EXPECT_EQ(font.lfHeight, c.read) << c.stored;
        EXPECT_EQ(font.FaceName(), "Read") << c.stored;
        EXPECT_EQ(font.lfWidth, 5) << c.stored;
        // A refused height must still be consumed like any other, or the width, face name and
        // whatever follows the block would be read from the wrong place.
        EXPECT_EQ(archive.Remaining(), 0u) << c.stored;
    }
}

TEST(PrintSettingsRecord, CopiesEverythingButTheSavedNames)
{
    CPrintSettings source = Sample();
    source.SavedNames.AddIfAbsent(7);
    source.DisplayCodes[6] = "SE";
    CPrintSettings copy;
    // The target holds an id of its own, so the final {3} rules out a list that was replaced by
    // {7}, merged into {3, 7} or emptied.
    copy.SavedNames.AddIfAbsent(3);
    copy = source;
    EXPECT_EQ(Stored(copy), Stored(source));
    EXPECT_EQ(copy.EventFonts[CPrintSettings::fontPlanner], source.EventFonts[CPrintSettings::fontPlanner]);
    // DisplayCodes is not part of the stored record, so the byte comparison above cannot see it
    // and it needs its own check.
    EXPECT_EQ(copy.DisplayCodes[6], "SE");
    EXPECT_EQ(copy.SavedNames, (CIDList{3}));
}

TEST(PrintSettingsRecord, RangeFromAViewTakesTheDaysItsMomentsFallOn)
{
    const int64_t march1 = int64_t{86400} * 20513;
    CPrintSettings s;
    // Each moment is split into the midnight of its day and the seconds since then. Two moments on
    // one day therefore give equal dates and differ only in time.
    s.SetRange(CDateTime(march1 + 28800), CDateTime(march1 + 63000));
    EXPECT_EQ(s.StartDate.value, march1);
    EXPECT_EQ(s.EndDate.value, march1);
    EXPECT_EQ(s.StartTime, 28800);
    EXPECT_EQ(s.EndTime, 63000);
    // Before 1970 too: 11:00 PM of 31 December 1969, 9:00 AM of 1 January
    // of the year 100.
    s.SetRange(CDateTime(int64_t{-3600}), CDateTime(int64_t{-3600}));
    // The day is rounded down, not towards zero: -3600 belongs to the day starting at -86400,
    // 82800 seconds in. Plain truncating division would give day 0 and a time of -3600.
    EXPECT_EQ(s.StartDate.value, -86400);
    EXPECT_EQ(s.StartTime, 82800);
    EXPECT_EQ(s.EndDate.value, -86400);
    EXPECT_EQ(s.EndTime, 82800);
    // A midnight, 683003 whole days before 1970, and far outside the range of 32 bits, so the
    // split has to be done in 64-bit arithmetic.
    const int64_t year100 = int64_t{-59011459200};
    s.SetRange(CDateTime(year100 + 32400), CDateTime(year100 + 32400));
    EXPECT_EQ(s.StartDate.value, year100);
    EXPECT_EQ(s.StartTime, 32400);
}

}  // namespace
