// Registry persistence of settings tables: value forms, save forms, list
// sections, and failures that must not lose a change.
#include "settings/SettingsRegistry.h"

#include "settings/SettingsTable.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

namespace {

using SettingsRegistryTest = TempRegistry;

// The stored form is hour * 100 + minute, so it reads like a clock: 30659 seconds are 8 hours, 30
// minutes and 59 seconds and become 830. Going back gives 8 * 3600 + 30 * 60 = 30600.
TEST(SettingsValueForms, Times)
{
    struct Case {
        int32_t seconds;
        int32_t stored;
        int32_t reloaded;
    } cases[] = {
        {28800, 800, 28800},   // 8:00
        {72000, 2000, 72000},  // 20:00
        {30600, 830, 30600},   // 8:30
        {30659, 830, 30600},   // seconds within the minute are lost
        {0, 0, 0},
        {86399, 2359, 86340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeToStored(c.seconds), c.stored);
        EXPECT_EQ(TimeFromStored(c.stored), c.reloaded);
    }
    // Minutes above 59 aren't refused but carried into the hours: 12 * 3600 + 99 * 60 = 49140.
    EXPECT_EQ(TimeFromStored(1299), 49140);  // 13:39
    // The same sum in another shape, stored * 60 - stored / 100 * 2400, worked out in 64 bits
    // because INT32_MAX * 60 doesn't fit in 32. The cast then keeps the low 32 bits.
    EXPECT_EQ(TimeFromStored(INT32_MAX), static_cast<int32_t>(int64_t{INT32_MAX} * 60 - int64_t{INT32_MAX / 100} * 2400));
}

TEST(SettingsValueForms, Colors)
{
    EXPECT_EQ(ColorToText(0x00E8B491), "145,180,232");
    EXPECT_EQ(ColorToText(static_cast<int32_t>(0xFF0080FF)), "255,128,0");  // top byte not written
    // No value means the text doesn't start with three numbers parted by commas; 0 is a real
    // result, black, so it can't serve as the sign of failure. Spaces, tabs and line ends around
    // the numbers are skipped, and what follows the third number is ignored. For 99999999999,
    // which is 0x174876E7FF, the low byte 0xFF remains.
    struct Case {
        const char* text;
        std::optional<int32_t> color;
    } cases[] = {
        {"255,128,232", 15237375},
        {" 255 , 128 , 232 ", 15237375},
        {"255\t,128,\n232 and more", 15237375},
        {"256,0,0", 0},                // low 8 bits of each channel
        {"0,257,0", 0x100},
        {"-1,0,0", 255},
        {"+1,2,3", 0x030201},
        {"99999999999,0,0", 0xFF},     // wraps, never overflows
        {"1,2", std::nullopt},
        {"1,,3", std::nullopt},
        {"1;2;3", std::nullopt},
        {"", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorFromText(c.text), c.color);
    }
}

TEST_F(SettingsRegistryTest, WritesEachKindInItsForm)
{
    BoolSettingsTable flags{"Mixed", SettingsKind::Bool};
    DwordSettingsTable numbers{"Mixed", SettingsKind::Dword};
    TimeSettingsTable times{"Mixed", SettingsKind::Time};
    ColorSettingsTable colors{"Mixed", SettingsKind::Color};
    StringSettingsTable texts{"Mixed", SettingsKind::String};
    DateSettingsTable dates{"Mixed", SettingsKind::Date};
    flags.AddWithDefault(0, "Flag");
    numbers.AddWithDefault(0, "Number");
    times.AddWithDefault(0, "Time");
    colors.AddWithDefault(0, "Color");
    texts.AddWithDefault("", "Text");
    dates.AddWithDefault(0, "Date");

    flags.Write(0, 2);  // kept as held, not reduced to 1
    // Stored as an unsigned 32-bit number: 4294967296 - 5 = 4294967291. The date goes the same way
    // in 64 bits, so -86400 becomes 2^64 - 86400.
    numbers.Write(0, -5);
    times.Write(0, 30659);
    colors.Write(0, static_cast<int32_t>(0xAAE8B491));
    // Tab and line end separate fields and lines in the file, so they are written as \t and \n;
    // the equals sign and the UTF-8 bytes go out unchanged.
    texts.Write(0, "a\tb=c\n\xC3\xA9");
    dates.Write(0, -86400);
    for (bool ok : {flags.Save(), numbers.Save(), times.Save(), colors.Save(), texts.Save(), dates.Save()}) EXPECT_TRUE(ok);

    EXPECT_EQ(ReadSection("Mixed"), kRegistryFileHeader +
                                         "dword\tFlag\t2\n"
                                         "dword\tNumber\t4294967291\n"
                                         "dword\tTime\t830\n"
                                         "sz\tColor\t145,180,232\n"
                                         "sz\tText\ta\\tb=c\\n\xC3\xA9\n"
                                         "qword\tDate\t18446744073709465216\n");
    EXPECT_FALSE(flags.IsDirty());
    EXPECT_EQ(flags.Entry(0).dirty, 0u);
}

TEST_F(SettingsRegistryTest, ReadsHandWrittenSection)
{
    WriteSection("Mixed", kRegistryFileHeader +
                              "dword\tFlag\t2\n"
                              "dword\tNumber\t4294967291\n"
                              "dword\tTime\t1299\n"
                              "sz\tColor\t 255 , 128 , 232 \n"
                              "sz\tText\tline\\nnext\n"
                              "qword\tDate\t18446744073709465216\n"
                              "sz\tNumberAsText\t12\n");
    BoolSettingsTable flags{"Mixed", SettingsKind::Bool};
    DwordSettingsTable numbers{"Mixed", SettingsKind::Dword};
    TimeSettingsTable times{"Mixed", SettingsKind::Time};
    ColorSettingsTable colors{"Mixed", SettingsKind::Color};
    StringSettingsTable texts{"Mixed", SettingsKind::String};
    DateSettingsTable dates{"Mixed", SettingsKind::Date};
    flags.AddWithDefault(0, "Flag");
    numbers.AddWithDefault(0, "Number");
    numbers.AddWithDefault(77, "NumberAsText");  // another kind: ignored
    numbers.AddWithDefault(78, "Missing");
    times.AddWithDefault(0, "Time");
    colors.AddWithDefault(0, "Color");
    texts.AddWithDefault("", "Text");
    dates.AddWithDefault(0, "Date");
    for (bool ok : {flags.Load(), numbers.Load(), times.Load(), colors.Load(), texts.Load(), dates.Load()}) EXPECT_TRUE(ok);

    EXPECT_EQ(flags[0], 2);
    EXPECT_EQ(numbers[0], -5);
    // The section has a text by this name, but a Dword table looks for a dword: the default stays,
    // and Load still counts as a success.
    EXPECT_EQ(numbers[1], 77);
    EXPECT_EQ(numbers[2], 78);
    EXPECT_EQ(times[0], 49140);
    EXPECT_EQ(colors[0], 15237375);
    EXPECT_EQ(texts[0], "line\nnext");
    EXPECT_EQ(dates[0], -86400);
    EXPECT_FALSE(numbers.IsDirty());
}

TEST_F(SettingsRegistryTest, MissingValuesKeepTheirValueButTimesAndColorsAreNormalised)
{
    IntSettingsTable times{"Times", SettingsKind::Time};
    IntSettingsTable colors{"Colors", SettingsKind::Color};
    // This is 8:30 and 59 seconds. With nothing to read, the value still ends up as if it had been
    // stored and loaded, 30600; a colour loses its top byte in the same way.
    times.AddWithDefault(30659, "T");
    colors.AddWithDefault(static_cast<int32_t>(0x7F123456), "C");
    colors.AddWithDefault(0x123456, "Bad");
    WriteSection("Colors", kRegistryFileHeader + "sz\tBad\t1,2\n");
    EXPECT_TRUE(times.Load());  // no "Times" section at all
    EXPECT_TRUE(colors.Load());
    EXPECT_EQ(times[0], 30600);
    EXPECT_EQ(colors[0], 0x123456);  // top byte cleared
    EXPECT_EQ(colors[1], 0x123456);  // text without three numbers: kept
}

TEST_F(SettingsRegistryTest, TextsOf260BytesOrMoreAreNotLoaded)
{
    // The limit lies between these two: 259 bytes load, 260 leave the default, and neither makes
    // Load fail. The third text holds a zero byte, written \x00 in the file, and is cut there.
    const std::string t259(259, 'x'), t260(260, 'y');
    WriteSection("S", kRegistryFileHeader + "sz\tA\t" + t259 + "\nsz\tB\t" + t260 + "\nsz\tC\tbefore\\x00after\n");
    StringSettingsTable texts{"S", SettingsKind::String};
    texts.AddWithDefault("a", "A");
    texts.AddWithDefault("b", "B");
    texts.AddWithDefault("c", "C");
    EXPECT_TRUE(texts.Load());
    EXPECT_EQ(texts[0], t259);
    EXPECT_EQ(texts[1], "b");
    EXPECT_EQ(texts[2], "before");
}

TEST_F(SettingsRegistryTest, ChangedFormWritesOnlyMarkedEntriesOfAMarkedTable)
{
    IntSettingsTable table{"Options", SettingsKind::Dword};
    table.AddWithDefault(1, "A");
    table.AddWithDefault(2, "B");

    // Entry marked, table clean: skipped, and the mark stays.
    table.Entry(1).value = 20;
    // Set directly through Entry, which bypasses Write and so leaves the table's own mark clear.
    // With that mark clear, Save succeeds without even creating the section.
    table.Entry(1).dirty = 1;
    EXPECT_TRUE(table.Save());
    EXPECT_FALSE(std::filesystem::exists(SectionFile("Options")));
    EXPECT_EQ(table.Entry(1).dirty, 1u);

    // Marks entry 0 and the table. With the table marked, entry 1 goes out too on its older mark,
    // so both lines are written.
    table.Write(0, 10);
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(ReadSection("Options"), kRegistryFileHeader + "dword\tA\t10\ndword\tB\t20\n");
    EXPECT_EQ(table.Entry(0).dirty, 0u);
    EXPECT_EQ(table.Entry(1).dirty, 0u);

    // Only the changed entry is written over what the section holds.
    WriteSection("Options", kRegistryFileHeader + "dword\tB\t99\ndword\tOther\t5\n");
    // B is 20 in memory but stays 99 in the section, as it has no mark. A isn't in the section any
    // more, so it is added at the end.
    table.Write(0, 11);
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(ReadSection("Options"), kRegistryFileHeader + "dword\tB\t99\ndword\tOther\t5\ndword\tA\t11\n");
}

TEST_F(SettingsRegistryTest, FailedSaveKeepsTheChangeForTheNextSave)
{
    IntSettingsTable table{"Options", SettingsKind::Dword};
    table.AddWithDefault(1, "A");
    table.AddWithDefault(2, "B");
    table.Write(1, 5);

    // Makes the write fail. Marks may be cleared only after the section has been written; cleared
    // earlier, the value 5 would be missed by the next Save, which has no new Write to go by.
    BlockSections();
    EXPECT_FALSE(table.Save());
    EXPECT_TRUE(table.IsDirty());
    EXPECT_EQ(table.Entry(1).dirty, 1u);

    UnblockSections();
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(ReadSection("Options"), kRegistryFileHeader + "dword\tB\t5\n");
    EXPECT_FALSE(table.IsDirty());
}

TEST_F(SettingsRegistryTest, CorruptSectionIsReportedAndNeverOverwritten)
{
    // One value that isn't a number makes the whole section unreadable. Each call below then
    // reports failure or an empty list, and the file keeps its bytes, so whatever else it holds
    // isn't lost.
    const std::string corrupt = kRegistryFileHeader + "dword\tA\tnot a number\n";
    WriteSection("Options", corrupt);
    IntSettingsTable table{"Options", SettingsKind::Dword};
    table.AddWithDefault(1, "A");

    EXPECT_FALSE(table.Load());
    EXPECT_EQ(table[0], 1);
    table.Write(0, 2);
    EXPECT_FALSE(table.Save());
    EXPECT_TRUE(table.IsDirty());
    EXPECT_EQ(ReadSection("Options"), corrupt);
    EXPECT_TRUE(ReadSettingsSectionNames("Options", "DWORD").empty());
    EXPECT_FALSE(DeleteSettingsSectionValues("Options", "DWORD"));
}

TEST_F(SettingsRegistryTest, ListSectionsFindAndReplaceOnlyTheirType)
{
    WriteSection("Labels", kRegistryFileHeader +
                               "sz\tHot\t237,79,125\n"
                               "dword\tStray\t3\n"
                               "sz\tMine\t1 , 2 , 3\n");
    // COLORREF values are stored as sz, so this list owns the sz lines of the section and leaves
    // the dword line alone. Hot is registered before loading and keeps index 0; Mine is found in
    // the section and added behind it.
    IntSettingsTable labels{"Labels", SettingsKind::Color, SettingsSaveForm::All, "COLORREF"};
    labels.AddWithDefault(0x0000FF, "Hot");
    EXPECT_TRUE(labels.LoadList());
    EXPECT_EQ(labels.ListNames(), (std::vector<std::string>{"Hot", "Mine"}));
    EXPECT_EQ(labels[0], 8212461);
    EXPECT_EQ(labels[1], 0x030201);
    EXPECT_FALSE(labels.IsDirty());

    labels.AddWithDefault(0x00FF00, "New");
    // The sz lines are taken out and written anew after the ones that stay, so Stray moves to the
    // front and the spaces in Mine are gone.
    EXPECT_TRUE(labels.Save());  // whole, though nothing is marked; the DWORD stays
    EXPECT_EQ(ReadSection("Labels"), kRegistryFileHeader +
                                         "dword\tStray\t3\n"
                                         "sz\tHot\t237,79,125\n"
                                         "sz\tMine\t1,2,3\n"
                                         "sz\tNew\t0,255,0\n");

    WriteSection("GuestList", kRegistryFileHeader + "dword\tann\t1\nsz\tnote\tkeep me\ndword\tbob\t1\n");
    IntSettingsTable guests{"GuestList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
    EXPECT_TRUE(guests.LoadList());
    EXPECT_EQ(guests.ListNames(), (std::vector<std::string>{"ann", "bob"}));
    // An empty list is saved too: the dword lines go, so ann and bob don't come back at the next
    // load.
    guests.Clear();
    EXPECT_TRUE(guests.Save());
    EXPECT_EQ(ReadSection("GuestList"), kRegistryFileHeader + "sz\tnote\tkeep me\n");
}

TEST_F(SettingsRegistryTest, ListNamesThatDifferBeyondLetterCaseAreKeptApart)
{
    IntSettingsTable guests{"GuestList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
    guests.AddWithDefault(1, "Masse");
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would become part of \x9F. Full Unicode case folding turns ß into ss, which would make both
    // names the same; the comparison must not go that far.
    guests.AddWithDefault(1, "Ma\xC3\x9F" "e");  // Maße
    EXPECT_TRUE(guests.Save());
    EXPECT_EQ(ReadSection("GuestList"), kRegistryFileHeader + "dword\tMasse\t1\ndword\tMa\xC3\x9F" "e\t1\n");

    IntSettingsTable loaded{"GuestList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
    EXPECT_TRUE(loaded.LoadList());
    EXPECT_EQ(loaded.ListNames(), guests.ListNames());
}

// The registry takes "lastsearch" for "LastSearch": so does the list, or the
// value would be read as a second entry and lost on the next save.
TEST_F(SettingsRegistryTest, ListNamesDifferingOnlyInLetterCaseAreOneEntry)
{
    WriteSection("Find", kRegistryFileHeader + "sz\tlastsearch\tbeach\nsz\tStreet\tdune\n");
    StringSettingsTable find{"Find", SettingsKind::String, SettingsSaveForm::All, "STRING"};
    // The name as registered gets index 0. The line lastsearch must fill this entry, so only
    // Street is new and the count is 2, not 3.
    const int32_t last = find.AddWithDefault("", "LastSearch");
    EXPECT_TRUE(find.LoadList());
    EXPECT_EQ(find.Count(), 2);
    EXPECT_EQ(find[last], "beach");
    find.Write(last, "sand");
    EXPECT_TRUE(find.Save());
    StringSettingsTable again{"Find", SettingsKind::String, SettingsSaveForm::All, "STRING"};
    const int32_t reread = again.AddWithDefault("", "LastSearch");
    EXPECT_TRUE(again.LoadList());
    EXPECT_EQ(again[reread], "sand");
    EXPECT_EQ(again.Count(), 2);
}

TEST_F(SettingsRegistryTest, SectionNamesAndDeletionByTypeName)
{
    WriteSection("Find", kRegistryFileHeader + "dword\tNotes\t1\nsz\tSearch0\ta\nsz\tSearch1\tb\ndword\tDescription\t0\n");
    // The type name picks the stored type: STRING and COLORREF mean sz, while DWORD, BOOL and int
    // mean dword. Letter case counts, so string finds nothing. Names come in file order, Notes
    // before Description.
    struct Case {
        const char* type;
        std::vector<std::string> names;
    } cases[] = {
        {"STRING", {"Search0", "Search1"}},
        {"COLORREF", {"Search0", "Search1"}},
        {"DWORD", {"Notes", "Description"}},
        {"BOOL", {"Notes", "Description"}},
        {"int", {"Notes", "Description"}},
        {"string", {}},
        {"QWORD", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ReadSettingsSectionNames("Find", c.type), c.names);
    }
    EXPECT_TRUE(ReadSettingsSectionNames("Missing", "STRING").empty());

    EXPECT_TRUE(DeleteSettingsSectionValues("Find", "STRING"));
    EXPECT_EQ(ReadSection("Find"), kRegistryFileHeader + "dword\tNotes\t1\ndword\tDescription\t0\n");
    // Having nothing to delete is a success, and the section isn't created for it.
    EXPECT_TRUE(DeleteSettingsSectionValues("Missing", "BOOL"));
    EXPECT_FALSE(std::filesystem::exists(SectionFile("Missing")));
}

TEST_F(SettingsRegistryTest, SingleValueAccess)
{
    EXPECT_TRUE(WriteSettingTime("Times", "T", 30600));
    EXPECT_TRUE(WriteSettingColor("Colors", "C", 0x00800000));
    EXPECT_TRUE(WriteSettingDate("P", "D", -1));
    EXPECT_EQ(ReadSection("Times"), kRegistryFileHeader + "dword\tT\t830\n");
    EXPECT_EQ(ReadSection("Colors"), kRegistryFileHeader + "sz\tC\t0,0,128\n");

    int32_t seconds = 0, color = 0;
    int64_t date = 0;
    EXPECT_TRUE(ReadSettingTime("Times", "T", seconds));
    EXPECT_TRUE(ReadSettingColor("Colors", "C", color));
    EXPECT_TRUE(ReadSettingDate("P", "D", date));
    EXPECT_EQ(seconds, 30600);
    EXPECT_EQ(color, 0x00800000);
    EXPECT_EQ(date, -1);

    // A value that isn't there leaves the variable alone, so a caller can put its default in
    // beforehand.
    int32_t number = 42;
    EXPECT_FALSE(ReadSettingDword("Times", "Missing", number));
    EXPECT_EQ(number, 42);
    BlockSections();
    EXPECT_FALSE(WriteSettingDword("Times", "T", 1));
}

TEST_F(SettingsRegistryTest, KeysRegisteredByIdTakeTheirNameOnce)
{
    static int calls = 0;
    SetSettingsNameResolver([](uint32_t id) -> std::string {
        ++calls;
        return id == 7 ? "Seven" : "";
    });
    IntSettingsTable table{"ById", SettingsKind::Dword};
    // Value 70 with id 7; the name is asked for at Load, once per id. Id 8 gets an empty text and
    // isn't asked for again by Save, so the count stays at 2.
    table.AddById(70, 7);
    table.AddById(80, 8);
    WriteSection("ById", kRegistryFileHeader + "dword\tSeven\t71\n");
    EXPECT_TRUE(table.Load());
    EXPECT_EQ(table[0], 71);
    EXPECT_EQ(table.Entry(0).name, "Seven");
    EXPECT_EQ(table.Entry(0).id, 0u);
    EXPECT_EQ(table.Entry(1).name, "");  // no text for id 8
    EXPECT_EQ(calls, 2);
    table.Write(0, 72);
    EXPECT_TRUE(table.Save());
    EXPECT_EQ(calls, 2);
    // The resolver is global and would otherwise stay in place for the tests that follow.
    SetSettingsNameResolver(nullptr);
}

TEST_F(SettingsRegistryTest, PasswordOfTheCacheConnectionIsNeverStored)
{
    WriteSection("OLEDB", kRegistryFileHeader + "sz\tPassword\tleaked\nsz\tUser\tAdmin\n");
    StringSettingsTable oledb{"OLEDB", SettingsKind::String};
    oledb.AddWithDefault("", "Password");
    oledb.AddWithDefault("Admin", "User");
    oledb.AddWithDefault("tepzo83", "DBKey");
    // The key Password in the section OLEDB is left out in both directions: Load ignores the line
    // in the file, and the Save below removes it while it writes DBKey.
    EXPECT_TRUE(oledb.Load());
    EXPECT_EQ(oledb[0], "");  // not taken from the file either

    oledb.Write(0, "secret");
    oledb.Write(2, "n3wk3y");
    EXPECT_TRUE(oledb.Save());
    EXPECT_EQ(ReadSection("OLEDB"), kRegistryFileHeader + "sz\tUser\tAdmin\nsz\tDBKey\tn3wk3y\n");
    // Only the file goes without it: the table keeps the value in memory and still counts as
    // saved.
    EXPECT_EQ(oledb[0], "secret");
    EXPECT_FALSE(oledb.IsDirty());
}

}  // namespace
