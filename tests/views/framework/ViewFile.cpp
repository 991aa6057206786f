/*
 * Puts saved view files together field by field, reads them with ReadViewFile and checks the
 * ViewDocData that comes out, and in some tests also the bytes WriteViewFile makes of it. The
 * helpers at the top build single records and blocks, and CurrentFile joins them in file order;
 * the tables further down swap in older, damaged or legacy parts. The fixtures of those tables
 * derive from ViewFileTest, which reads with fixed screen metrics and owns the name book. Ids go
 * by the order in which names are first met, so the order of records decides the expected numbers.
 */
#include "views/framework/ViewFile.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/views/framework/support/NameBook.h"
#include "tests/views/framework/support/ViewBytes.h"

namespace {

// One character stands for one field, and the flag text written after it holds a 0 or 1 at the
// same place. The two must be equally long, 8 here and 25 for the contact texts, or the reader
// puts its defaults in place of the pair.
const std::string kEvent = "SECDLNKU";
const std::string kContact = "NPAHMFEOTSCDWIU1234567890";
const std::string kContactFlags = "1101100000000000000000001";

// Fixed values instead of the machine's own, because the legacy conversion computes sizes from
// them: kCellWidth and kCellHeight hold only for these frames, bars and 96 dots per inch.
LegacyScreenMetrics Metrics()
{
    return LegacyScreenMetrics{4, 4, 18, 16, 96, 96};
}

// Fonts and colours as every current record ends them.
ViewBytes& FontsAndColours(ViewBytes& b, int seed)
{
    // The seed makes the fonts and colours of each record differ, so a value taken from the wrong
    // record shows. Seed 1 gives the day record the first colour 0x112233 + 1 = 0x112234, which
    // the test of the current form expects.
    return b.Font(SampleFont("Arial", -10 - seed))
        .Font(SampleFont("Tahoma", -20 - seed))
        .I32(0x112233 + seed)
        .Font(SampleFont("Times", -30 - seed))
        .I32(0x445566 + seed);
}

// Version, layout flag, the hours in seconds since midnight (28800 is 8:00, 64800 is 18:00), five
// flags, two pairs of codes and flags, then time bar width, increment, column width and zoom. The
// columns come last, after their count, each as name, width and shown flag.
ByteVector DayV6()
{
    ViewBytes b;
    b.I32(6).I32(1).I32(28800).I32(64800).Flags({true, false, true, false, true});
    b.Str(kEvent).Str("10110101").Str(kContact).Str(kContactFlags);
    b.I32(50).I32(1800).I32(120).I32(2);
    FontsAndColours(b, 1);
    b.I32(2).NameRef("north", "ann").I32(100).Flag(true).NameRef("north", "bob").I32(0).Flag(false);
    return b;
}

// Like the day record, but with six flags, the width of all days where the day has its column
// width, and no list of names at the end.
ByteVector WeekV4()
{
    ViewBytes b;
    b.I32(4).I32(1).I32(25200).I32(68400).Flags({false, true, false, true, false, false});
    b.Str(kEvent).Str("01111111").Str(kContact).Str(kContactFlags);
    b.I32(40).I32(3600).I32(700).I32(3);
    FontsAndColours(b, 2);
    return b;
}

// A month has no hours, increment or zoom. Its cell size is stored as two doubles, the height
// negative because y runs upwards.
ByteVector MonthV3()
{
    ViewBytes b;
    b.I32(3).I32(1).Flags({false, false, true});
    b.Str(kEvent).Str("11110000").Str(kContact).Str(kContactFlags);
    b.Double(140.5).Double(-90.25);
    FontsAndColours(b, 3);
    return b;
}

// The day's layout with other meanings: 150 is the width of the names and 16 the range code. The
// rows name carl before ann, so that a reader sorting them by id instead of keeping the file's
// order would be noticed.
ByteVector PlannerV3()
{
    ViewBytes b;
    b.I32(3).I32(1).I32(21600).I32(79200).Flags({true, true, false, false, true});
    b.Str(kEvent).Str("00000001").Str(kContact).Str(kContactFlags);
    b.I32(150).I32(7200).I32(16).I32(4);
    FontsAndColours(b, 4);
    b.I32(2).NameRef("south", "carl").I32(60).Flag(true).NameRef("north", "ann").I32(0).Flag(false);
    return b;
}

// Names in ascending id order: ann 10, bob 11 (day columns), carl 12
// (planner rows).
ByteVector NamesBlock()
{
    // The version 1 and a count lead the block. The names have to stand in id order because they
    // are read into a std::map, which gives them back in that order when written; another order
    // here would break the comparison of bytes.
    return ViewBytes()
        .I32(1)
        .I32(3)
        .NameRef("north", "ann")
        .I32(1)
        .NameRef("north", "bob")
        .I32(0)
        .NameRef("south", "carl")
        .I32(1);
}

// Written by the settings' own Store, so these tests check where the block stands in a file and
// that it is read back, not how it is laid out inside.
ByteVector PrintBlock()
{
    CPrintSettings print;
    print.ReportKind = 2;
    print.Headers.MainHeader = "Team";
    MemoryArchive archive;
    print.Store(archive);
    return archive.Detach();
}

// Eleven 32-bit values, which makes the leading length of 44 bytes: length, flags, show command,
// the minimized and maximized positions, then left, top, right and bottom of the normal rectangle.
ByteVector Placement()
{
    ViewBytes b;
    b.I32(44).I32(2).I32(3).I32(-1).I32(-1).I32(-8).I32(-8).I32(10).I32(20).I32(810).I32(620);
    return b;
}

// The order of the parts is the file format: magic, file version, creator, the day, week, month
// and planner records, names, print settings, view kind and placement. The creator can be replaced
// to test other texts in an otherwise equal file.
ByteVector CurrentFile(const char* server = "north", const char* creator = "ann")
{
    return ViewBytes()
        .Raw("DVDQ")
        .I32(4)
        .NameRef(server, creator)
        .Append(DayV6())
        .Append(WeekV4())
        .Append(MonthV3())
        .Append(PlannerV3())
        .Append(NamesBlock())
        .Append(PrintBlock())
        .I32(3)
        .Append(Placement());
}

ByteVector Written(const ViewDocData& data)
{
    MemoryArchive archive;
    WriteViewFile(archive, data);
    return archive.Detach();
}

class ViewFileTest : public ::testing::Test {
protected:
    // Reads into a fresh ViewDocData, so that a field the file does not set keeps its default and
    // can be compared with a default-constructed record.
    ViewDocData Read(const ByteVector& bytes)
    {
        ViewDocData data;
        ReadViewFile(bytes, data, Metrics());
        return data;
    }

    // Google Test makes a new fixture for each test, so each starts with a new book: the first
    // name resolved gets id 10 and the list of created names is empty.
    CNameBook book;
};

TEST_F(ViewFileTest, TheCurrentFormReadsEveryFieldAndWritesTheSameBytes)
{
    const ByteVector file = CurrentFile();
    const ViewDocData data = Read(file);

    EXPECT_EQ(data.creator, (NamePair{"north", "ann"}));
    const DayViewData& day = data.dayData;
    EXPECT_TRUE(day.layout);
    EXPECT_EQ(day.dayStart, 28800);
    EXPECT_EQ(day.dayEnd, 64800);
    EXPECT_TRUE(day.smallIcons);
    EXPECT_TRUE(day.personOnly);
    EXPECT_FALSE(day.totalContacts);
    EXPECT_EQ(day.eventFieldFlags, "10110101");
    EXPECT_EQ(day.timeIncrement, 1800);
    EXPECT_EQ(day.columnWidth, 120);
    EXPECT_EQ(day.zoomLevel, 2);
    EXPECT_EQ(day.eventFontDesc.FaceName(), "Arial");
    EXPECT_EQ(day.eventFont.GetLogFont(), day.eventFontDesc);  // fonts made again after reading
    // The colour 0x112233 plus the day record's seed 1.
    EXPECT_EQ(day.columnHeaderColor, 0x112234u);
    ASSERT_EQ(day.nameColumns.size(), 2u);
    EXPECT_EQ(day.nameColumns[0].nameID, 10);
    EXPECT_EQ(day.nameColumns[0].name, "ann");
    EXPECT_EQ(day.nameColumns[1].shown, 0);
    EXPECT_TRUE(data.weekData.headerIcons == false && data.weekData.totalNames);
    EXPECT_FALSE(data.weekData.showWeekends);
    EXPECT_EQ(data.weekData.daysWidth, 700);
    EXPECT_DOUBLE_EQ(data.monthData.cellHeight, -90.25);
    EXPECT_TRUE(data.monthData.bulletInLabelColor);
    EXPECT_EQ(data.plannerData.rangeCode, 16);
    EXPECT_EQ(data.plannerData.namesWidth, 150);
    ASSERT_EQ(data.plannerData.nameRows.size(), 2u);
    // Rows keep the order of the file. Carl is met here for the first time and gets 12, while ann
    // finds the id 10 that her day column was given.
    EXPECT_EQ(data.plannerData.nameRows[0].nameID, 12);
    EXPECT_EQ(data.plannerData.nameRows[1].nameID, 10);
    EXPECT_EQ(data.names, (std::map<int32_t, uint8_t>{{10, 1}, {11, 0}, {12, 1}}));
    EXPECT_EQ(data.printSettings.ReportKind, 2);
    EXPECT_EQ(data.printSettings.Headers.MainHeader, "Team");
    EXPECT_EQ(data.viewKind, 3);
    EXPECT_EQ(data.windowPlacement[ViewPlacement::right], 810);
    // Names the cache lacked came back as person names of their servers.
    EXPECT_EQ(book.created, (std::vector<CNameBook::Created>{{"ann", "north", CScheduleName::kKindPerson},
                                                              {"bob", "north", CScheduleName::kKindPerson},
                                                              {"carl", "south", CScheduleName::kKindPerson}}));

    // Equal bytes can be expected because CurrentFile uses the current version of each record; an
    // older record is read as well but would be written in the newer form.
    EXPECT_EQ(Written(data), file);
}

// A saved view keeps its texts as Windows-1252 bytes, as the platform's
// other clients write it: a creator with accents reads as text and is
// written back as the same bytes.
TEST_F(ViewFileTest, TextsAreReadAndWrittenInWindows1252)
{
    // The literal is split before the last e because a hexadecimal escape takes in all hex digits
    // that follow, and e is one of them. In memory the text is UTF-8, so the single byte E9
    // becomes C3 A9.
    const ByteVector file = CurrentFile("Caf\xE9", "Ren\xE9" "e");
    const ViewDocData data = Read(file);
    EXPECT_EQ(data.creator, (NamePair{"Caf\xC3\xA9", "Ren\xC3\xA9" "e"}));
    EXPECT_EQ(Written(data), file);
}

TEST_F(ViewFileTest, EveryShortenedFileIsRefused)
{
    const ByteVector file = CurrentFile();
    // Starts with no bytes at all and stops one byte short of the whole file, so each field is cut
    // at least once. Which cause the error gives is left open here; the refusal cases check that.
    for (size_t size = 0; size < file.size(); ++size) {
        ViewDocData data;
        MemoryArchive archive(file.data(), size);
        EXPECT_THROW(ReadViewFile(archive, true, data, Metrics()), ArchiveError) << size;
    }
}

TEST_F(ViewFileTest, ANameThatNoLongerLoadsIsWrittenEmptyAndReadsAsNoName)
{
    ViewDocData data;
    // Id 77 was not added to the book, so no name can be found for it when writing.
    data.names = {{77, 1}};
    const ByteVector file = Written(data);
    const ViewDocData read = Read(file);
    // The empty reference reads back as id 0 but keeps its flag of 1, and no person is made for
    // it.
    EXPECT_EQ(read.names, (std::map<int32_t, uint8_t>{{0, 1}}));
    EXPECT_TRUE(book.created.empty());
}

TEST_F(ViewFileTest, OnlyAReferenceWithANameMakesAPerson)
{
    struct Case {
        NamePair pair;
        bool made;
    };
    // The third case gives the length 4 explicitly to keep the letters behind the zero byte; made
    // from the bare literal, the string would end at once and repeat the case above. A missing
    // server is no obstacle, as the fourth case shows.
    const Case cases[] = {
        {{"", ""}, false},
        {{"north", ""}, false},
        // The cache keeps a name up to its first zero byte: this one is empty.
        {{"north", std::string("\0eve", 4)}, false},
        {{"", "eve"}, true},
        {{"north", "eve"}, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the count below is that of a single call. The two cases
        // that make eve differ in their server, so the second is a new name although the book is
        // kept.
        book.created.clear();
        const int32_t id = ResolveNamePair(c.pair);
        EXPECT_EQ(id != 0, c.made) << c.pair.server << "/" << c.pair.name;
        EXPECT_EQ(book.created.size(), c.made ? 1u : 0u);
    }
}

// --- earlier file versions ------------------------------------------------------

struct VersionCase {
    const char* name;
    ByteVector file;
    std::function<void(const ViewDocData&)> check;
};

// Google Test finds this overload through the type's namespace. Without it a failing case would be
// reported as a dump of the struct's bytes instead of its name.
void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewFileVersions : public ViewFileTest, public ::testing::WithParamInterface<VersionCase> {};

// The checks sit in the cases themselves, since each version fills other fields; the body only
// reads the file and passes the result on.
TEST_P(ViewFileVersions, ReadWhatTheyHold)
{
    GetParam().check(Read(GetParam().file));
}

// Records of early versions whose flag is clear hold nothing but their header.
ViewBytes EmptyRecords(bool planner)
{
    ViewBytes b;
    // Pairs of version and cleared flag for day, week and month. After such a flag the next record
    // begins at once, so one value too many would shift everything behind it. File versions 1 to 3
    // go without the planner pair.
    b.I32(4).I32(0).I32(2).I32(0).I32(1).I32(0);
    if (planner)
        b.I32(1).I32(0);
    return b;
}

ByteVector OneName()
{
    return ViewBytes().I32(1).I32(1).NameRef("north", "dora").I32(0);
}

// How the file versions differ: version 1 starts its creator with a kind, followed by texts for
// kind 1 and by nothing for kind 2, and ends in a bare rectangle. Version 2 has a plain name
// reference and a full placement, version 3 adds the print settings before the view kind, and
// version 4 adds the planner record.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewFileVersions,
    ::testing::Values(
        VersionCase{"Version1ShowsTheNormalRectangle",
                    ViewBytes()
                        .Raw("DVDQ").I32(1)
                        .I32(1).Str("north").Str("eve").Str("Eve at home").I32(1)
                        .Append(EmptyRecords(false)).Append(OneName())
                        .I32(2).I32(5).I32(6).I32(700).I32(500),
                    [](const ViewDocData& d) {
                        EXPECT_EQ(d.creator, (NamePair{"north", "eve"}));
                        EXPECT_EQ(d.viewKind, 2);
                        // The whole placement is compared, so the slots that version 1 does not
                        // store must still hold their defaults.
                        ViewPlacement expected;
                        expected[ViewPlacement::showCmd] = ViewPlacement::kShow;
                        expected[ViewPlacement::left] = 5;
                        expected[ViewPlacement::top] = 6;
                        expected[ViewPlacement::right] = 700;
                        expected[ViewPlacement::bottom] = 500;
                        EXPECT_EQ(d.windowPlacement, expected);
                        // Dora gets the first id although eve was read before her: the creator
                        // stays a pair of texts and is not resolved to an id.
                        EXPECT_EQ(d.names, (std::map<int32_t, uint8_t>{{10, 0}}));
                    }},
        VersionCase{"Version1WithAnotherIdentityBlock",
                    ViewBytes()
                        .Raw("DVDQ").I32(1).I32(2)
                        .Append(EmptyRecords(false)).Append(OneName())
                        .I32(0).I32(0).I32(0).I32(0).I32(0),
                    [](const ViewDocData& d) { EXPECT_EQ(d.creator, NamePair()); }},
        VersionCase{"Version2HasNoPrintSettings",
                    ViewBytes()
                        .Raw("DVDQ").I32(2).NameRef("north", "eve")
                        .Append(EmptyRecords(false)).Append(OneName())
                        .I32(1).Append(Placement()),
                    [](const ViewDocData& d) {
                        EXPECT_EQ(d.printSettings.ReportKind, 0);
                        EXPECT_EQ(d.windowPlacement[ViewPlacement::flags], 2);
                        EXPECT_EQ(d.viewKind, 1);
                    }},
        VersionCase{"Version3ReadsPrintSettingsAndKeepsPlannerDefaults",
                    ViewBytes()
                        .Raw("DVDQ").I32(3).NameRef("north", "eve")
                        .Append(EmptyRecords(false)).Append(OneName()).Append(PrintBlock())
                        .I32(4).Append(Placement()),
                    [](const ViewDocData& d) {
                        EXPECT_EQ(d.printSettings.ReportKind, 2);
                        EXPECT_EQ(d.viewKind, 4);
                        // A version 3 file has no planner record, so the planner data must equal a
                        // newly made one.
                        const PlannerViewData defaults;
                        EXPECT_FALSE(d.plannerData.initialised);
                        EXPECT_EQ(d.plannerData.rangeCode, defaults.rangeCode);
                        EXPECT_EQ(d.plannerData.eventFieldFlags, defaults.eventFieldFlags);
                        EXPECT_TRUE(d.plannerData.nameRows.empty());
                    }},
        // A placement whose length field is not 44 still reads as 44.
        VersionCase{"PlacementLengthIsAlways44",
                    ViewBytes()
                        .Raw("DVDQ").I32(2).NameRef("", "")
                        .Append(EmptyRecords(false)).Append(OneName())
                        .I32(0).I32(12).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0),
                    [](const ViewDocData& d) { EXPECT_EQ(d.windowPlacement[ViewPlacement::length], 44); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- older option records -------------------------------------------------------

struct RecordCase {
    const char* name;
    ByteVector records;  // day, week, month and planner records
    std::function<void(const ViewDocData&)> check;
};

void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewFileRecords : public ViewFileTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ViewFileRecords, ReadByTheirVersion)
{
    // The frame around the records is a version 4 file with an empty names block, which lets each
    // case vary the versions of the four records on their own.
    const ByteVector file = ViewBytes()
                                .Raw("DVDQ").I32(4).NameRef("north", "eve")
                                .Append(GetParam().records)
                                .I32(1).I32(0).Append(PrintBlock()).I32(0).Append(Placement());
    GetParam().check(Read(file));
}

// The nine flag bytes of old records: label, keyword, names, custom,
// contacts, address, phone, start, end.
ViewBytes& OldFlags(ViewBytes& b)
{
    // Worked through in the order of the newer event text: start 0, end 1, contacts 1, a fixed 1,
    // label 1, names 1, keyword 0 and custom 0 give the "01111100" that the cases below expect.
    return b.Flags({true, false, true, false, true, false, true, false, true});
}

// The shortest records of week, month and planner: a version and a cleared flag. They fill the
// places a case does not test, because a version 4 file needs all four records.
ViewBytes WeekV2Empty()
{
    return ViewBytes().I32(2).I32(0);
}

ViewBytes MonthV1Empty()
{
    return ViewBytes().I32(1).I32(0);
}

ViewBytes PlannerV1Empty()
{
    return ViewBytes().I32(1).I32(0);
}

// The cases go through the older record versions. In the first, day version 3 stores only a name
// and a width for a column, and the shown flag is derived from the width: 0 gives hidden, 90 gives
// shown.
INSTANTIATE_TEST_SUITE_P(
    Records, ViewFileRecords,
    ::testing::Values(
        RecordCase{"DayVersion3WidthZeroHidesTheColumn",
                   ViewBytes()
                       .I32(3).I32(1).I32(30).I32(1200).I32(80).I32(4)
                       .I32(2).NameRef("north", "ann").I32(0).NameRef("north", "bob").I32(90)
                       .Append(WeekV2Empty()).Append(MonthV1Empty()).Append(PlannerV1Empty()),
                   [](const ViewDocData& d) {
                       const DayViewData& day = d.dayData;
                       EXPECT_EQ(day.timeBarWidth, 30);
                       EXPECT_EQ(day.timeIncrement, 1200);
                       EXPECT_EQ(day.columnWidth, 80);
                       EXPECT_EQ(day.zoomLevel, 4);
                       ASSERT_EQ(day.nameColumns.size(), 2u);
                       EXPECT_EQ(day.nameColumns[0].shown, 0);
                       EXPECT_EQ(day.nameColumns[1].shown, 1);
                       // Day version 3 stores no hours, so the default start stays.
                       EXPECT_EQ(day.dayStart, DayViewData().dayStart);
                   }},
        RecordCase{"DayVersion4WithoutLayoutHasNoColumns",
                   ViewBytes()
                       .I32(4).I32(0)
                       .Append(WeekV2Empty()).Append(MonthV1Empty()).Append(PlannerV1Empty()),
                   [](const ViewDocData& d) {
                       EXPECT_FALSE(d.dayData.layout);
                       EXPECT_TRUE(d.dayData.nameColumns.empty());
                   }},
        RecordCase{"Version5FieldFlagsBecomeTexts",
                   [] {
                       // Built in a lambda because OldFlags and FontsAndColours take a reference
                       // to a named ViewBytes and cannot be given a temporary.
                       ViewBytes b;
                       b.I32(5).I32(1).I32(36000).I32(54000);
                       OldFlags(b).Flags({true, true, true, true, true});
                       b.I32(0).I32(900).I32(0).I32(1);
                       FontsAndColours(b, 0);
                       b.I32(0);
                       return b.Append(WeekV2Empty()).Append(MonthV1Empty()).Append(PlannerV1Empty()).Get();
                   }(),
                   [](const ViewDocData& d) {
                       // Version 5 has flag bytes but no code texts, so the reader has to supply
                       // the codes in their current order along with the converted flags.
                       EXPECT_EQ(d.dayData.eventFieldCodes, kEvent);
                       // start, end, contacts, "1", label, names, keyword, custom
                       EXPECT_EQ(d.dayData.eventFieldFlags, "01111100");
                       // Filled up with zeros to 25 characters, the length of the contact codes.
                       EXPECT_EQ(d.dayData.contactFieldFlags, "11001" + std::string(20, '0'));
                       EXPECT_EQ(d.dayData.dayStart, 36000);
                       EXPECT_TRUE(d.dayData.headerIcons);
                   }},
        RecordCase{"WeekVersion3AndMonthVersion2",
                   [] {
                       ViewBytes b;
                       b.I32(4).I32(0);
                       b.I32(3).I32(1).I32(32400).I32(61200);
                       OldFlags(b).Flags({false, false, false, false, false, false});
                       b.I32(20).I32(600).I32(500).I32(5);
                       FontsAndColours(b, 0);
                       // The month record of version 2 starts here, directly after the week's
                       // fonts. It has no hours, so the nine old flags follow its own flag at
                       // once.
                       b.I32(2).I32(1);
                       OldFlags(b).Flags({false, true, false});
                       b.Double(100).Double(-80);
                       FontsAndColours(b, 0);
                       return b.Append(PlannerV1Empty()).Get();
                   }(),
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.weekData.dayStart, 32400);
                       EXPECT_FALSE(d.weekData.showWeekends);
                       EXPECT_EQ(d.weekData.daysWidth, 500);
                       EXPECT_EQ(d.weekData.zoomLevel, 5);
                       EXPECT_EQ(d.weekData.eventFieldFlags, "01111100");
                       EXPECT_FALSE(d.monthData.amPm);
                       EXPECT_TRUE(d.monthData.textInLabelColor);
                       EXPECT_DOUBLE_EQ(d.monthData.cellWidth, 100);
                       EXPECT_EQ(d.monthData.contactFieldFlags, "11001" + std::string(20, '0'));
                   }},
        RecordCase{"EarlyRecordsWithTheirFlagSet",
                   ViewBytes()
                       .I32(4).I32(0)
                       .I32(2).I32(1).I32(10).I32(1800).I32(400).I32(2)
                       .I32(1).I32(1).Double(120).Double(-70)
                       .I32(1).I32(1).I32(80).I32(3600).I32(7).I32(2)
                       .I32(1).NameRef("south", "carl").I32(40).Flag(false),
                   [](const ViewDocData& d) {
                       // Week version 2 with its flag set holds four plain numbers and nothing
                       // more, so the month record follows directly after the zoom.
                       EXPECT_EQ(d.weekData.timeIncrement, 1800);
                       EXPECT_EQ(d.weekData.zoomLevel, 2);
                       EXPECT_DOUBLE_EQ(d.monthData.cellHeight, -70);
                       EXPECT_EQ(d.plannerData.rangeCode, 7);
                       ASSERT_EQ(d.plannerData.nameRows.size(), 1u);
                       EXPECT_EQ(d.plannerData.nameRows[0].height, 40);
                       EXPECT_EQ(d.plannerData.nameRows[0].shown, 0);
                   }},
        RecordCase{"PlannerVersion2",
                   [] {
                       ViewBytes b;
                       b.I32(4).I32(0).Append(WeekV2Empty()).Append(MonthV1Empty());
                       b.I32(2).I32(1).I32(0).I32(86400);
                       OldFlags(b).Flags({true, false, false, true, false});
                       b.I32(120).I32(1800).I32(21).I32(6);
                       FontsAndColours(b, 0);
                       b.I32(0);
                       return b.Get();
                   }(),
                   [](const ViewDocData& d) {
                       // 86400 is midnight at the end of the day and still a usable end; the guard
                       // cases below show that 86401 is not.
                       EXPECT_EQ(d.plannerData.dayEnd, 86400);
                       EXPECT_EQ(d.plannerData.rangeCode, 21);
                       EXPECT_EQ(d.plannerData.zoomLevel, 6);
                       EXPECT_TRUE(d.plannerData.totalContacts);
                       EXPECT_EQ(d.plannerData.eventFieldFlags, "01111100");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- values unusable as steps and divisors ------------------------------------

struct GuardCase {
    const char* name;
    int32_t dayStart, dayEnd, increment, zoom, rangeCode;
    std::string eventFlags;
    // True where the value from the file must survive, false where the default must take its
    // place. One bad value must not disturb the others, so each kind has its own answer.
    bool keepsHours, keepsIncrement, keepsZoom, keepsRange, keepsEventTexts;
};

void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewFileGuards : public ViewFileTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ViewFileGuards, ReplaceOnlyUnusableValues)
{
    const GuardCase& c = GetParam();
    ViewBytes day;
    // The flag is 0 here, yet the fields follow and are read: unlike the early versions, a day
    // record of version 6 is stored in full either way.
    day.I32(6).I32(0).I32(c.dayStart).I32(c.dayEnd).Flags({false, false, false, false, false});
    // A single flag for 25 contact codes makes the lengths differ, so this pair falls back to its
    // defaults in each case, while the planner's pair below is well formed and stays.
    day.Str(kEvent).Str(c.eventFlags).Str(kContact).Str("1");
    day.I32(0).I32(c.increment).I32(0).I32(c.zoom);
    FontsAndColours(day, 0);
    day.I32(0);
    ViewBytes planner;
    planner.I32(3).I32(0).I32(c.dayStart).I32(c.dayEnd).Flags({false, false, false, false, false});
    planner.Str(kEvent).Str(c.eventFlags).Str(kContact).Str(kContactFlags);
    planner.I32(0).I32(c.increment).I32(c.rangeCode).I32(c.zoom);
    FontsAndColours(planner, 0);
    planner.I32(0);
    const ByteVector file = ViewBytes()
                                .Raw("DVDQ").I32(4).NameRef("", "")
                                .Append(day).Append(WeekV2Empty()).Append(MonthV1Empty()).Append(planner)
                                .I32(1).I32(0).Append(PrintBlock()).I32(0).Append(Placement());
    const ViewDocData d = Read(file);
    const DayViewData dayDefaults;
    const PlannerViewData plannerDefaults;

    // Start and end stand or fall together. With 0 and 86401 only the end is out of range, but the
    // start also goes back to its default, since a mix of both sources might not make a usable
    // day.
    EXPECT_EQ(d.dayData.dayStart, c.keepsHours ? c.dayStart : dayDefaults.dayStart);
    EXPECT_EQ(d.dayData.dayEnd, c.keepsHours ? c.dayEnd : dayDefaults.dayEnd);
    EXPECT_EQ(d.dayData.timeIncrement, c.keepsIncrement ? c.increment : dayDefaults.timeIncrement);
    EXPECT_EQ(d.dayData.zoomLevel, c.keepsZoom ? c.zoom : dayDefaults.zoomLevel);
    EXPECT_EQ(d.dayData.eventFieldFlags, c.keepsEventTexts ? c.eventFlags : dayDefaults.eventFieldFlags);
    // The contact pair of the day record always differs in length here.
    EXPECT_EQ(d.dayData.contactFieldFlags, dayDefaults.contactFieldFlags);
    EXPECT_EQ(d.plannerData.dayStart, c.keepsHours ? c.dayStart : plannerDefaults.dayStart);
    EXPECT_EQ(d.plannerData.timeIncrement, c.keepsIncrement ? c.increment : plannerDefaults.timeIncrement);
    EXPECT_EQ(d.plannerData.rangeCode, c.keepsRange ? c.rangeCode : plannerDefaults.rangeCode);
    EXPECT_EQ(d.plannerData.contactFieldFlags, kContactFlags);
}

// The accepted ranges can be read from the edges: zoom 6 stays and 0 and 7 do not, range code 21
// stays and 0 and 22 do not. For increments, 420 does not divide 86400; 240 and 14400 do, 360 and
// 6 times, but lie below 300 and above 10800. Seven flags for eight event codes are refused as a
// pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewFileGuards,
    ::testing::Values(
        GuardCase{"UsableValuesStay", 0, 86400, 5400, 6, 21, "11111111", true, true, true, true, true},
        GuardCase{"ZeroIncrement", 3600, 7200, 0, 1, 1, "1111111", true, false, true, true, false},
        GuardCase{"NegativeIncrement", 3600, 7200, -900, 0, 0, "11111111", true, false, false, false, true},
        GuardCase{"IncrementAboveADay", 3600, 7200, 86401, 7, 22, "11111111", true, false, false, false, true},
        // The views step through the day: an increment must divide it into
        // whole steps of 5 minutes to 3 hours.
        GuardCase{"IncrementNotADivisor", 3600, 7200, 420, 1, 1, "11111111", true, false, true, true, true},
        GuardCase{"IncrementBelowFiveMinutes", 3600, 7200, 240, 1, 1, "11111111", true, false, true, true, true},
        GuardCase{"IncrementAboveThreeHours", 3600, 7200, 14400, 1, 1, "11111111", true, false, true, true, true},
        GuardCase{"IncrementOfThreeHours", 3600, 7200, 10800, 1, 1, "11111111", true, true, true, true, true},
        GuardCase{"StartBeforeMidnight", -1, 7200, 900, 3, 5, "11111111", false, true, true, true, true},
        GuardCase{"EndAfterADay", 0, 86401, 900, 3, 5, "11111111", false, true, true, true, true},
        GuardCase{"EndAtStart", 7200, 7200, 900, 3, 5, "11111111", false, true, true, true, true},
        GuardCase{"EndBeforeStart", 7200, 3600, 900, 3, 5, "11111111", false, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- sizes bounded when read ------------------------------------------------------

// Widths and heights from a file are pixels of a window: bounded when read
// so that sums of them and the views' arithmetic stay within 32 bits; a
// month cell size that is no number or beyond the bound leaves the month
// fitted to the window.
TEST_F(ViewFileTest, HugeSizesAreBoundedWhenRead)
{
    // Each width and height in the day, week and planner records is set to the largest 32-bit
    // value, except for one planner row of 60, which shows that an ordinary size passes unchanged.
    ViewBytes day;
    day.I32(6).I32(1).I32(28800).I32(64800).Flags({true, false, true, false, true});
    day.Str(kEvent).Str("10110101").Str(kContact).Str(kContactFlags);
    day.I32(INT32_MAX).I32(1800).I32(INT32_MAX).I32(2);
    FontsAndColours(day, 1);
    day.I32(2).NameRef("north", "ann").I32(INT32_MAX).Flag(true).NameRef("north", "bob").I32(INT32_MAX).Flag(true);
    ViewBytes week;
    week.I32(4).I32(1).I32(25200).I32(68400).Flags({false, true, false, true, false, false});
    week.Str(kEvent).Str("01111111").Str(kContact).Str(kContactFlags);
    week.I32(INT32_MAX).I32(3600).I32(INT32_MAX).I32(3);
    FontsAndColours(week, 2);
    ViewBytes planner;
    planner.I32(3).I32(1).I32(21600).I32(79200).Flags({true, true, false, false, true});
    planner.Str(kEvent).Str("00000001").Str(kContact).Str(kContactFlags);
    planner.I32(INT32_MAX).I32(7200).I32(16).I32(4);
    FontsAndColours(planner, 4);
    planner.I32(2).NameRef("south", "carl").I32(INT32_MAX).Flag(true).NameRef("north", "ann").I32(60).Flag(true);
    struct MonthCase {
        const char* name;
        double width, height;
        bool kept;
    };
    // NaN fails every ordered comparison, so a check that only looks for values beyond the bound
    // would let it through. The magnitude of -2147483648 is one more than a signed 32-bit integer
    // can hold.
    const MonthCase months[] = {
        {"Usable", 140.5, -90.25, true},
        {"NaNHeight", 140.5, std::nan(""), false},
        {"MostNegativeHeight", 140.5, -2147483648.0, false},
        {"InfiniteWidth", HUGE_VAL, -90.25, false},
    };
    for (const MonthCase& m : months) {
        SCOPED_TRACE(m.name);
        ViewBytes month;
        month.I32(3).I32(1).Flags({false, false, true});
        month.Str(kEvent).Str("11110000").Str(kContact).Str(kContactFlags);
        month.Double(m.width).Double(m.height);
        FontsAndColours(month, 3);
        const ViewDocData d = Read(ViewBytes()
                                       .Raw("DVDQ").I32(4).NameRef("north", "ann")
                                       .Append(day).Append(week).Append(month).Append(planner)
                                       .Append(NamesBlock()).Append(PrintBlock()).I32(3).Append(Placement()));
        EXPECT_EQ(d.dayData.timeBarWidth, kMaxViewFileSize);
        EXPECT_EQ(d.dayData.columnWidth, kMaxViewFileSize);
        ASSERT_EQ(d.dayData.nameColumns.size(), 2u);
        EXPECT_EQ(d.dayData.nameColumns[0].width, kMaxViewFileSize);
        EXPECT_EQ(d.weekData.timeBarWidth, kMaxViewFileSize);
        EXPECT_EQ(d.weekData.daysWidth, kMaxViewFileSize);
        EXPECT_EQ(d.plannerData.namesWidth, kMaxViewFileSize);
        ASSERT_EQ(d.plannerData.nameRows.size(), 2u);
        EXPECT_EQ(d.plannerData.nameRows[0].height, kMaxViewFileSize);
        EXPECT_EQ(d.plannerData.nameRows[1].height, 60);
        // The cell is kept or dropped as a whole: with a NaN height the usable width of 140.5
        // becomes 0 as well.
        EXPECT_DOUBLE_EQ(d.monthData.cellWidth, m.kept ? m.width : 0);
        EXPECT_DOUBLE_EQ(d.monthData.cellHeight, m.kept ? m.height : 0);
    }
}

// The hours a file's damaged record falls back to come from the Times
// settings: they are checked like the file's own, and when they are no
// usable day either, 8:00 to 20:00 stands.
TEST_F(ViewFileTest, FallbackHoursFromTheSettingsAreCheckedToo)
{
    // The settings are shared with the other tests of the program, so the old values are kept here
    // and written back at the end.
    const int32_t start = TimesSettings[idxDailyViewStart];
    const int32_t end = TimesSettings[idxDailyViewEnd];
    const int32_t plannerStart = TimesSettings[idxPlannerViewStart];
    const int32_t plannerEnd = TimesSettings[idxPlannerViewEnd];
    // Two kinds of unusable day: the daily view would end at 8:00 after starting at 20:00, and the
    // planner's hours lie outside 0 to 86400.
    TimesSettings.Write(idxDailyViewStart, 72000);
    TimesSettings.Write(idxDailyViewEnd, 28800);
    TimesSettings.Write(idxPlannerViewStart, -5);
    TimesSettings.Write(idxPlannerViewEnd, 90000);
    ViewBytes day;
    // From 2:00 back to 1:00 is no usable day, which sends the reader to the settings.
    day.I32(6).I32(0).I32(7200).I32(3600).Flags({false, false, false, false, false});
    day.Str(kEvent).Str("11111111").Str(kContact).Str(kContactFlags);
    day.I32(0).I32(900).I32(0).I32(1);
    FontsAndColours(day, 0);
    day.I32(0);
    ViewBytes planner;
    planner.I32(3).I32(0).I32(7200).I32(3600).Flags({false, false, false, false, false});
    planner.Str(kEvent).Str("11111111").Str(kContact).Str(kContactFlags);
    planner.I32(0).I32(900).I32(1).I32(1);
    FontsAndColours(planner, 0);
    planner.I32(0);
    const ViewDocData d = Read(ViewBytes()
                                   .Raw("DVDQ").I32(4).NameRef("", "")
                                   .Append(day).Append(WeekV2Empty()).Append(MonthV1Empty()).Append(planner)
                                   .I32(1).I32(0).Append(PrintBlock()).I32(0).Append(Placement()));
    EXPECT_EQ(d.dayData.dayStart, 28800);
    EXPECT_EQ(d.dayData.dayEnd, 72000);
    // Neither -5 nor 90000 can be turned into these hours by exchanging or reordering, so here it
    // is plain that the fixed 8:00 to 20:00 was used.
    EXPECT_EQ(d.plannerData.dayStart, 28800);
    EXPECT_EQ(d.plannerData.dayEnd, 72000);
    // EXPECT lets the test go on after a failed check, so these lines are still reached and later
    // tests see the old hours.
    TimesSettings.Write(idxDailyViewStart, start);
    TimesSettings.Write(idxDailyViewEnd, end);
    TimesSettings.Write(idxPlannerViewStart, plannerStart);
    TimesSettings.Write(idxPlannerViewEnd, plannerEnd);
}

// --- refusals -------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    ByteVector file;
    ArchiveError::Cause cause;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewFileRefusals : public ViewFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ViewFileRefusals, SayWhy)
{
    ViewDocData data;
    try {
        ReadViewFile(GetParam().file, data, Metrics());
        // Without this line a file that is wrongly accepted would pass the test, since nothing
        // would be thrown and no cause compared.
        ADD_FAILURE() << "accepted";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), GetParam().cause) << e.what();
    }
}

// A version outside the known range is a bad index, a negative count a bad length, and bytes that
// run out an end of file. A file without the magic is taken as legacy and starts with a 16-bit
// version, of which 0 and 11 lie just outside the valid 1 to 10.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewFileRefusals,
    ::testing::Values(
        RefusalCase{"CurrentVersion5", ViewBytes().Raw("DVDQ").I32(5).NameRef("", ""), ArchiveError::badIndex},
        RefusalCase{"CurrentVersion0", ViewBytes().Raw("DVDQ").I32(0), ArchiveError::badIndex},
        RefusalCase{"NamesBlockVersion2",
                    ViewBytes().Raw("DVDQ").I32(2).NameRef("", "").Append(EmptyRecords(false)).I32(2).I32(0),
                    ArchiveError::badIndex},
        RefusalCase{"NegativeNameCount",
                    ViewBytes().Raw("DVDQ").I32(2).NameRef("", "").Append(EmptyRecords(false)).I32(1).I32(-1),
                    ArchiveError::badLength},
        // A count far beyond the bytes left is refused before any allocation.
        RefusalCase{"HugeColumnCount",
                    ViewBytes().Raw("DVDQ").I32(4).NameRef("", "").I32(3).I32(1).I32(0).I32(0).I32(0).I32(0x7FFFFFFF),
                    ArchiveError::endOfFile},
        RefusalCase{"LegacyVersion0", ViewBytes().I16(0).I32(0), ArchiveError::badIndex},
        RefusalCase{"LegacyVersion11", ViewBytes().I16(11).I32(0), ArchiveError::badIndex},
        RefusalCase{"ShortLegacyRectangle", ViewBytes().I16(5).I32(1).I32(2).I32(3), ArchiveError::endOfFile},
        RefusalCase{"Empty", ByteVector{}, ArchiveError::endOfFile}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the legacy form --------------------------------------------------------------

struct LegacyName {
    std::string name;
    bool shown;
    int32_t width;
};

// Describes a legacy file with ordinary values of version 10; a case names only the members it
// changes. Bytes leaves out the fields that the chosen version did not have yet.
struct LegacyFile {
    int16_t version = 10;
    int32_t style = 0;
    // 0 is the month, 1 the week and 2 the day; another value gives no view kind.
    int16_t selector = 2;
    int32_t zoom = 100;
    // Bob's width has a bit set above the low 16, of which only 0x64 = 100 may arrive.
    std::vector<LegacyName> names{{"ann", true, 150}, {"bob", false, 0x10064}};
    int32_t timeBar = 60;

    ByteVector Bytes() const
    {
        ViewBytes b;
        // The rectangle and window style come first. The creator follows as name and then server,
        // the reverse of the order in current files, and the names below are stored the same way.
        b.I16(version).I32(10).I32(20).I32(810).I32(620).I32(style).Str("ann").Str("north");
        b.I16(0);
        if (version > 4)
            b.I32(0);
        if (version > 7)
            b.Str("unused");
        if (version > 1)
            b.Str("a").Str("b");
        if (version > 4)
            b.I32(0);
        // The first increment goes to the week and the planner, the second to the day; the
        // different values 1800 and 600 show a mix-up.
        b.I16(selector).I32(1800).I32(600).I32(zoom).I16(0);
        if (version > 3) {
            // 0x1D is binary 11101: bit 1 is clear, so the end time is off, while start time,
            // names, agenda and private entries are on. The 2 is the page size.
            b.I32(0x1D).I32(2);  // bits 0, 2, 3, 4
            if (version < 6)
                b.I32(0);
        }
        b.I32(static_cast<int32_t>(names.size()));
        for (const LegacyName& n : names) {
            b.Str(n.name).Str("north");
            if (version > 7)
                b.Str("");
            b.I32(0).U8(0).Flag(n.shown).I32(n.width);
        }
        b.I32(timeBar).I32(0);
        if (version > 8) {
            b.I32(1).I64(86400).I64(2 * 86400).I32(3600).I32(7200);
            // Six consecutive numbers make the order visible: the first, 40, must arrive as
            // IncludeWeekends and the last, 45, as ShowScheduledBy.
            for (int i = 0; i < 8 - 2; ++i)
                b.I32(40 + i);
        }
        if (version > 9)
            b.I32(0).I32(0).I32(0).I32(0).I32(0);
        return b;
    }
};

struct LegacyCase {
    const char* name;
    LegacyFile file;
    std::function<void(const ViewDocData&)> check;
};

void PrintTo(const LegacyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewFileLegacy : public ViewFileTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(ViewFileLegacy, Converts)
{
    GetParam().check(Read(GetParam().file.Bytes()));
}

// The month cell of the 800 x 600 window at (10, 20): the right edge moves in
// by 2 * 4 and the bottom up by 3 * 4 + 8 + 16 + 18; in hundredths of an inch
// at 96 dots per inch (y upwards) that is 835 - 10 wide and -590 + 21 high.
constexpr double kCellWidth = 825;
// The pixel edges are 810 - 8 = 802 and 620 - 54 = 566. Each edge is scaled by 100 / 96 and
// rounded: 802 gives 835, 566 gives 590, the left 10 gives 10 and the top 20 gives 21.
constexpr double kCellHeight = -569;

// The first case checks the whole conversion with the default file; the others change one or two
// members and look only at what depends on them.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewFileLegacy,
    ::testing::Values(
        LegacyCase{"DayViewWithItsColumns", LegacyFile{},
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.viewKind, ViewDocData::kindDay);
                       EXPECT_EQ(d.creator, (NamePair{"north", "ann"}));
                       EXPECT_EQ(d.windowPlacement[ViewPlacement::showCmd], ViewPlacement::kShow);
                       EXPECT_EQ(d.windowPlacement[ViewPlacement::bottom], 620);
                       EXPECT_EQ(d.weekData.timeIncrement, 1800);
                       EXPECT_EQ(d.plannerData.timeIncrement, 1800);
                       EXPECT_EQ(d.dayData.timeIncrement, 600);
                       ASSERT_EQ(d.dayData.nameColumns.size(), 2u);
                       EXPECT_EQ(d.dayData.nameColumns[0].width, 150);
                       EXPECT_EQ(d.dayData.nameColumns[1].width, 0x64);  // its low 16 bits
                       EXPECT_EQ(d.names, (std::map<int32_t, uint8_t>{{10, 1}, {11, 0}}));
                       // A name saved hidden hides its day column too: the day
                       // view draws its columns from this flag.
                       EXPECT_EQ(d.dayData.nameColumns[0].shown, 1);
                       EXPECT_EQ(d.dayData.nameColumns[1].shown, 0);
                       EXPECT_TRUE(d.dayData.layout && d.weekData.layout);
                       EXPECT_TRUE(d.monthData.initialised && d.plannerData.initialised);
                       EXPECT_EQ(d.dayData.timeBarWidth, 60);
                       // 788 pixels times 100 / 96 is 820.8, rounded to 821; without the time bar
                       // of 60 the days get 761.
                       EXPECT_EQ(d.weekData.daysWidth, 821 - 60);  // (800 - 3 * 4) pixels
                       // A zoom of 100 stores no cell size; 0 leaves the month fitted to the
                       // window.
                       EXPECT_DOUBLE_EQ(d.monthData.cellWidth, 0);
                       const CPrintSettings& p = d.printSettings;
                       EXPECT_EQ(std::vector<int32_t>({p.ShowStartTime, p.ShowEndTime, p.ShowNames, p.PrintAgenda,
                                                       p.IncludePrivate}),
                                 std::vector<int32_t>({1, 0, 1, 1, 1}));
                       EXPECT_EQ(p.PageSize, 2);
                       EXPECT_EQ(p.ReportKind, 1);
                       EXPECT_EQ(p.EndDate.value, 2 * 86400);
                       EXPECT_EQ(p.EndTime, 7200);
                       EXPECT_EQ(p.IncludeWeekends, 40);
                       EXPECT_EQ(p.ShowScheduledBy, 45);
                       // The legacy form has no value for this field, so the default of the print
                       // settings stays.
                       EXPECT_EQ(p.ShowContacts, CPrintSettings().ShowContacts);
                   }},
        LegacyCase{"WeekSelector", LegacyFile{.selector = 1},
                   [](const ViewDocData& d) { EXPECT_EQ(d.viewKind, ViewDocData::kindWeek); }},
        LegacyCase{"MonthSelectorMaximized", LegacyFile{.style = 0x01000000, .selector = 0},
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.viewKind, ViewDocData::kindMonth);
                       EXPECT_EQ(d.windowPlacement[ViewPlacement::showCmd], ViewPlacement::kShowMaximized);
                   }},
        LegacyCase{"UnknownSelector", LegacyFile{.selector = 5},
                   [](const ViewDocData& d) { EXPECT_EQ(d.viewKind, ViewDocData::kindNone); }},
        LegacyCase{"Zoom110IsTheComputedCell", LegacyFile{.zoom = 110},
                   [](const ViewDocData& d) {
                       EXPECT_DOUBLE_EQ(d.monthData.cellWidth, kCellWidth);
                       EXPECT_DOUBLE_EQ(d.monthData.cellHeight, kCellHeight);
                   }},
        LegacyCase{"Zoom150GrowsTwice", LegacyFile{.zoom = 150},
                   [](const ViewDocData& d) {
                       // The cell grows in steps of 1.2, not in proportion to the zoom: 150 means
                       // two steps, so the width is 825 * 1.44 = 1188.
                       EXPECT_DOUBLE_EQ(d.monthData.cellWidth, kCellWidth * 1.2 * 1.2);
                       EXPECT_DOUBLE_EQ(d.monthData.cellHeight, kCellHeight * 1.2 * 1.2);
                   }},
        LegacyCase{"MinimizedHasNoCell", LegacyFile{.style = 0x20000000, .zoom = 200},
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.windowPlacement[ViewPlacement::showCmd], ViewPlacement::kShowMinimized);
                       // The zoom of 200 would enlarge the cell, but a minimized window gives no
                       // size to compute it from.
                       EXPECT_DOUBLE_EQ(d.monthData.cellWidth, 0);
                   }},
        LegacyCase{"AWidthOfZeroDropsTheColumnsButKeepsTheNames",
                   LegacyFile{.names = {{"ann", true, 150}, {"bob", true, 0}, {"carl", false, 90}}},
                   [](const ViewDocData& d) {
                       // Bob's width of 0 is enough to drop the columns of all three, ann's usable
                       // 150 included. The names list does not depend on widths and stays
                       // complete.
                       EXPECT_TRUE(d.dayData.nameColumns.empty());
                       EXPECT_EQ(d.names.size(), 3u);
                   }},
        LegacyCase{"NoTimeBarClearsTheLayout", LegacyFile{.timeBar = 0},
                   [](const ViewDocData& d) {
                       // Day and week share the one time bar width, so 0 clears the layout flag of
                       // both, and no width is computed for the days.
                       EXPECT_FALSE(d.dayData.layout);
                       EXPECT_FALSE(d.weekData.layout);
                       EXPECT_EQ(d.weekData.daysWidth, 0);
                   }},
        LegacyCase{"Version1", LegacyFile{.version = 1},
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.dayData.nameColumns.size(), 2u);
                       // The print bits and page size start with version 4, so both values here
                       // are defaults and not read from the file.
                       EXPECT_EQ(d.printSettings.PageSize, 0);
                       EXPECT_EQ(d.printSettings.ShowStartTime, 1);
                   }},
        LegacyCase{"Version5", LegacyFile{.version = 5},
                   [](const ViewDocData& d) {
                       EXPECT_EQ(d.printSettings.PageSize, 2);
                       // Version 5 has the print bits but not the report block, which starts with
                       // version 9.
                       EXPECT_EQ(d.printSettings.ReportKind, 0);
                   }},
        LegacyCase{"Version8", LegacyFile{.version = 8},
                   [](const ViewDocData& d) {
                       // From version 8 on each name carries one more text; finding both names
                       // shows that it was skipped.
                       EXPECT_EQ(d.names.size(), 2u);
                       EXPECT_EQ(d.printSettings.EndDate.value, 0);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewFileTest, ALegacyFileIsWrittenBackInTheCurrentForm)
{
    const ViewDocData legacy = Read(LegacyFile{}.Bytes());
    const ByteVector written = Written(legacy);
    ASSERT_TRUE(HasViewFileMagic(written.data(), written.size()));
    const ViewDocData again = Read(written);
    // Ids can be compared across the two readings because both use the same book, which already
    // knows the names the second time.
    EXPECT_EQ(again.names, legacy.names);
    EXPECT_EQ(again.dayData.nameColumns, legacy.dayData.nameColumns);
    // The legacy bytes cannot serve for comparison, so the test asks for a stable result instead:
    // reading the new file and writing it again must change nothing.
    EXPECT_EQ(Written(again), written);
}

}  // namespace
