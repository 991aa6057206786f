// The whole store: first run, save-all and load-all over the section files,
// failures, and the guest list rebuilt on another thread during saves.
// The tests share the process-wide tables; CTest runs each in a process of its own.
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsDefaults.h"
#include "settings/SettingsRegistry.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Drives SaveAllSettings and LoadAllSettings against section files in a temporary folder and
// compares the files byte for byte, so the tests fix the file format as well as the table
// contents. Data goes both ways: tables are changed and the files read back, or files are written
// by hand and the tables read after a load. The dirty marks on tables and entries link a change to
// the next save. SetUp needs the base class to set the registry root first, and since the tables
// outlive a test, it then empties the lists.
class SettingsStoreTest : public TempRegistry {
protected:
    void SetUp() override
    {
        // This override hides the base version, so without the call the test would get no
        // temporary folder of its own.
        TempRegistry::SetUp();
        // The lists start empty in a fresh process; empty them for a run of every test in one.
        LabelColorSettings.Clear();
        GuestListSettings.Clear();
        LocationsListSettings.Clear();
        IdentityListSettings.Clear();
        LastOpenDocsStringSettings.Clear();
    }
};

TEST_F(SettingsStoreTest, FirstRunKeepsDefaultsAndTheFirstSaveWritesTheWholeSections)
{
    // With no section files at all the load still succeeds; a missing section is not a failure,
    // and the tables keep their defaults, such as 28800 seconds, which is 8:00.
    EXPECT_TRUE(LoadAllSettings());
    EXPECT_EQ(ServerDwordSettings[idxServerRequestPeriod], 10);
    EXPECT_EQ(TimesSettings[idxDailyViewStart], 28800);
    EXPECT_EQ(ColorsSettings[idxNoLabelBg], 0x00E8B491);
    EXPECT_EQ(LabelColorSettings.Count(), 0);
    EXPECT_EQ(GuestListSettings.Count(), 0);
    EXPECT_EQ(FindStringSettings.Count(), 3);

    AddDefaultLabels();
    EXPECT_TRUE(SaveAllSettings());

    EXPECT_EQ(ReadSection("Labels"), kRegistryFileHeader +
                                         "sz\tEssential\t255,128,232\n"
                                         "sz\tHot\t237,79,125\n"
                                         "sz\tIn Progress\t130,130,196\n"
                                         "sz\tPersonal\t173,173,173\n"
                                         "sz\tProject 1\t102,153,153\n"
                                         "sz\tProject 2\t153,153,51\n"
                                         "sz\tVacation\t77,235,89\n");
    EXPECT_EQ(ReadSection("LocationsList"), kRegistryFileHeader + "dword\tHome\t1\ndword\tOffice\t1\n");
    // Fields are split by tabs, so the space before Any belongs to the value, and the empty
    // LastSearch still gets a line that ends in its tab.
    EXPECT_EQ(ReadSection("Find"), kRegistryFileHeader +
                                       "dword\tDescription\t1\n"
                                       "dword\tNotes\t0\n"
                                       "dword\tCustomFields\t0\n"
                                       "sz\tLastSearch\t\n"
                                       "sz\tKeyword\t Any\n"
                                       "sz\tLabel\t Any\n");
    EXPECT_EQ(ReadSection("LastOpenDocs"), kRegistryFileHeader + "dword\tNumber\t0\ndword\tActiveDoc\t0\n");
    EXPECT_NE(ReadSection("Fonts").find("sz\tEvents\t-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"), std::string::npos);
    // Nothing else changed: no other section is written.
    for (const char* section : {"Options", "Colors", "Times", "Server", "Locations", "Mail", "Identity", "Headers",
                                "FindContact", "GuestList", "IdentityList", "Preferences", "Paths", "OLEDB"}) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(fs::exists(SectionFile(section)));
    }

    // At exit: clean close, end of the first run.
    PreferencesBoolSettings.Write(idxCloseOK, 1);
    PreferencesBoolSettings.Write(idxFirstRun, 0);
    // Cutting the file down to its header makes a rewrite visible: if the next save wrote the
    // fonts again, their lines would be back.
    WriteSection("Fonts", kRegistryFileHeader);
    EXPECT_TRUE(SaveAllSettings());
    EXPECT_EQ(ReadSection("Preferences"), kRegistryFileHeader + "dword\tCloseOK\t1\ndword\tFirstRun\t0\n");
    EXPECT_EQ(ReadSection("Fonts"), kRegistryFileHeader);  // written only after a font changed
}

TEST_F(SettingsStoreTest, LoadAllReadsWhatTheSectionsHold)
{
    WriteSection("Options", kRegistryFileHeader + "dword\tAutoSave\t0\ndword\tEventDefaultLength\t1800\n");
    // The file holds the time as hours and minutes run together, the table as seconds: 730 is
    // 7:30, so 7 * 3600 + 30 * 60 = 27000.
    WriteSection("Times", kRegistryFileHeader + "dword\tDailyViewStart\t730\n");
    // The DWORD among the labels must not turn up as a label, so the names listed after the load
    // are just Blue.
    WriteSection("Labels", kRegistryFileHeader + "sz\tBlue\t0,0,255\ndword\tNotALabel\t1\n");
    WriteSection("Find", kRegistryFileHeader + "sz\tSearch0\tlunch\nsz\tKeyword\tWork\n");
    WriteSection("LastOpenDocs", kRegistryFileHeader + "dword\tNumber\t1\nsz\tDoc1\t/home/u/a.qds\n");
    WriteSection("Preferences", kRegistryFileHeader + "qword\tOldestUnreconciled\t1700000000\n");
    WriteSection("OLEDB", kRegistryFileHeader + "sz\tPassword\tplain\nsz\tDBKey\tk2\n");

    EXPECT_TRUE(LoadAllSettings());
    EXPECT_EQ(OptionsBoolSettings[idxAutoSave], 0);
    EXPECT_EQ(OptionsDwordSettings[idxEventDefaultLength], 1800);
    EXPECT_EQ(TimesSettings[idxDailyViewStart], 27000);
    EXPECT_EQ(LabelColorSettings.ListNames(), std::vector<std::string>{"Blue"});
    // The file gives red, green, blue, while the number has red in its lowest byte: 0,0,255 puts
    // 255 in the third byte, 0xFF0000.
    EXPECT_EQ(LabelColorSettings.Get("Blue"), 0xFF0000);
    EXPECT_EQ(FindStringSettings.Get("Search0"), "lunch");
    EXPECT_EQ(GetFindKeywordSetting(), "Work");
    EXPECT_EQ(LastOpenDocsDwordSettings[idxLastOpenDocsNumber], 1);
    EXPECT_EQ(LastOpenDocsStringSettings.Get("Doc1"), "/home/u/a.qds");
    EXPECT_EQ(PreferencesDateSettings[idxOldestUnreconciled], 1700000000);
    // The Password in the file is not taken into the table, though DBKey from the same section is.
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBPassword], "");
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBDBKey], "k2");
    // The test writes no value for this port, so the default has to stand after the load.
    EXPECT_EQ(OEMServerPortSettings[idxOEMServerPort], 8601);

    // The next save-all rewrites the lists whole: the label stays, the DWORD too.
    EXPECT_TRUE(SaveAllSettings());
    // The label stood first in the file written above and now follows the DWORD, so the order of
    // lines is not kept by a rewrite.
    EXPECT_EQ(ReadSection("Labels"), kRegistryFileHeader + "dword\tNotALabel\t1\nsz\tBlue\t0,0,255\n");
}

TEST_F(SettingsStoreTest, FailedSaveAllIsReportedAndNothingIsLost)
{
    EXPECT_TRUE(LoadAllSettings());
    LocationsDwordSettings.SetAt(640, idxMainX);  // as the main frame records a move
    // Adding a name sets no dirty flag, yet the name must still be in IdentityList after the save
    // that succeeds.
    IdentityListSettings.AddWithDefault(1, "ann");

    BlockSections();
    EXPECT_FALSE(SaveAllSettings());
    // The marks must outlast the failed save, for they tell the next one what is still to be
    // written; cleared too early, the 640 would never reach the file.
    EXPECT_TRUE(LocationsDwordSettings.IsDirty());
    EXPECT_EQ(LocationsDwordSettings.Entry(idxMainX).dirty, 1u);
    EXPECT_NE(FontsChanged, 0);

    UnblockSections();
    EXPECT_TRUE(SaveAllSettings());
    // One entry was changed, so one line is written; the other locations stay at their defaults
    // and out of the file.
    EXPECT_EQ(ReadSection("Locations"), kRegistryFileHeader + "dword\tMainX\t640\n");
    EXPECT_EQ(ReadSection("IdentityList"), kRegistryFileHeader + "dword\tann\t1\n");
    EXPECT_FALSE(LocationsDwordSettings.IsDirty());

    // A corrupt section is reported at load and left as it is.
    WriteSection("Server", "QuendraRegistry 1\ndword\tServerDefaultPort\n");
    // The Server line ends after its name, with no value, so the load returns false, but the
    // default port stays and the other sections keep their values.
    EXPECT_FALSE(LoadAllSettings());
    EXPECT_EQ(ServerDwordSettings[idxServerDefaultPort], 4300);
    EXPECT_EQ(LocationsDwordSettings[idxMainX], 640);
}

TEST_F(SettingsStoreTest, GuestListRebuiltOnAWorkerWhileSaving)
{
    for (const char* name : {"ann", "bob", "cy"}) GuestListSettings.AddWithDefault(1, name);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int round = 0; round < 200; ++round) {
            // Held over list, clear and add, so that a save on the main thread meets all three
            // names and never an empty or half-filled list.
            std::lock_guard lock(SettingsLock());
            auto names = GuestListSettings.ListNames();
            GuestListSettings.Clear();
            for (const auto& name : names) GuestListSettings.AddWithDefault(1, name);
        }
        stop = true;
    });
    // The body runs before the test of stop, so at least one save is made even if the worker has
    // already finished.
    do EXPECT_TRUE(SaveAllSettings());
    while (!stop);
    worker.join();
    EXPECT_TRUE(SaveAllSettings());
    EXPECT_EQ(ReadSection("GuestList"), kRegistryFileHeader + "dword\tann\t1\ndword\tbob\t1\ndword\tcy\t1\n");

    // Rebuilt without one name: the others stay, the table is marked.
    {
        // The block ends the lock before the checks and the save that follow.
        std::lock_guard lock(SettingsLock());
        auto names = GuestListSettings.ListNames();
        GuestListSettings.Clear();
        for (const auto& name : names)
            if (name != "bob") GuestListSettings.AddWithDefault(1, name);
    }
    EXPECT_TRUE(GuestListSettings.IsDirty());
    EXPECT_TRUE(SaveAllSettings());
    // The line for bob is gone, so the section is replaced by the table's names and not merged
    // with the old file.
    EXPECT_EQ(ReadSection("GuestList"), kRegistryFileHeader + "dword\tann\t1\ndword\tcy\t1\n");
}

}  // namespace
