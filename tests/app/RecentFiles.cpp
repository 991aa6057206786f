/*
 * Checks the recent file list by itself, through its registry key file and through the File menu.
 * The list saves itself on each change, so the tests compare the entries in memory with the file's
 * text or with a second list that loads it. In the menu test the entries are refreshed when the
 * menu is about to show, and their commands then open a file or drop one that is gone.
 */
#include "app/RecentFileList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "platform/Registry.h"
#include "tests/app/support/AppFixture.h"

namespace {

class RecentFilesTest : public AppTest {
protected:
    std::vector<std::string> Under(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> paths;
        for (const char* name : names)
            paths.push_back((root / name).string());
        return paths;
    }
    static std::filesystem::path KeyFile()
    {
        return RegistryKeyFile(RegistryHive::CurrentUser,
                               std::string("Software\\Norvane Corporation\\Quendra\\") + CRecentFileList::kSection);
    }
    // Returns the whole key file as text, or an empty string if it cannot be opened.
    static std::string ReadKeyFile()
    {
        std::ifstream in(KeyFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(RecentFilesTest, LatestFirstFourAtMostAndTheListOutlivesARestart)
{
    CRecentFileList list;
    list.Load();
    EXPECT_TRUE(list.Entries().empty());
    // Five files go in and four places exist, so a.qds, the oldest, drops out.
    for (const char* name : {"a.qds", "b.qds", "c.qds", "d.qds", "e.qds"})
        list.Add((root / name).string());
    EXPECT_EQ(list.Entries(), Under({"e.qds", "d.qds", "c.qds", "b.qds"}));
    // A path already listed moves to the top and nothing drops out, also
    // when it is spelt another way.
    list.Add((root / "c.qds").string());
    EXPECT_EQ(list.Entries(), Under({"c.qds", "e.qds", "d.qds", "b.qds"}));
    // The path is normalised before it is compared: sub/.././b.qds becomes b.qds, matches the last
    // entry and moves it to the top.
    list.Add((root / "sub" / ".." / "." / "b.qds").string());
    EXPECT_EQ(list.Entries(), Under({"b.qds", "c.qds", "e.qds", "d.qds"}));

    EXPECT_EQ(ReadKeyFile(), "QuendraRegistry 1\n"
                             "sz\tFile1\t" + (root / "b.qds").string() + "\n"
                             "sz\tFile2\t" + (root / "c.qds").string() + "\n"
                             "sz\tFile3\t" + (root / "e.qds").string() + "\n"
                             "sz\tFile4\t" + (root / "d.qds").string() + "\n");
    CRecentFileList restarted;
    restarted.Load();
    EXPECT_EQ(restarted.Entries(), list.Entries());

    // A removed entry leaves the stored list as well.
    list.Remove(1);
    list.Remove(7);
    // Loading replaces what the list held, so its four entries become three.
    restarted.Load();
    EXPECT_EQ(restarted.Entries(), Under({"b.qds", "e.qds", "d.qds"}));
}

TEST_F(RecentFilesTest, AStoredListSkipsEmptyAndRepeatedEntries)
{
    std::filesystem::create_directories(KeyFile().parent_path());
    // The temporary stream closes at the end of the statement, which puts the text on disk before
    // Load reads it. File1 is found despite its lower-case name, File2 is empty, File3 repeats the
    // first, File4 is not a string, and File5 lies beyond the four places.
    std::ofstream(KeyFile()) << "QuendraRegistry 1\n"
                                "sz\tfile1\t/p/one.qds\n"
                                "sz\tFile2\t\n"
                                "sz\tFile3\t/p/one.qds\n"
                                "dword\tFile4\t7\n"
                                "sz\tFile5\t/p/five.qds\n";
    CRecentFileList list;
    list.Load();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/one.qds"}));
}

TEST_F(RecentFilesTest, TheFileMenuListsTheFilesAndOpensOne)
{
    const std::filesystem::path kept = root / "kept & sound.qds";
    const std::filesystem::path gone = root / "gone.qds";
    std::ofstream(kept) << "schedule";
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // Starts from no open documents, so the counts below show just what the menu commands opened.
    app->GetDocManager().CloseAll();
    CRecentFileList& recent = app->GetRecentFiles();
    // The missing file is added first and so ends up second, behind the file that exists.
    recent.Add(gone.string());
    recent.Add(kept.string());

    QMenu* file = app->GetMainFrame()->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    // Emitted by hand, since the menu is never really opened; its handler fills in the texts and
    // hides the unused entries.
    emit file->aboutToShow();
    CCommandRouter& router = app->GetCommandRouter();
    QAction* first = router.GetAction(ID_FILE_MRU_FILE1);
    QAction* second = router.GetAction(ID_FILE_MRU_FILE1 + 1);
    EXPECT_TRUE(first->isVisible());
    // In a menu text a single & marks the shortcut key, so the one in the file name is doubled to
    // show as itself.
    EXPECT_EQ(first->text().toStdString(), "&1 " + root.string() + "/kept && sound.qds");
    EXPECT_EQ(second->text().toStdString(), "&2 " + gone.string());
    EXPECT_FALSE(router.GetAction(ID_FILE_MRU_FILE1 + 2)->isVisible());
    // The entries stand between the print entries and Exit.
    const QList<QAction*> actions = file->actions();
    EXPECT_LT(actions.indexOf(router.GetAction(ID_FILE_PRINT_SETUP)), actions.indexOf(first));
    EXPECT_LT(actions.indexOf(second), actions.indexOf(router.GetAction(ID_APP_EXIT)));
    EXPECT_TRUE(actions[actions.indexOf(router.GetAction(ID_APP_EXIT)) - 1]->isSeparator());

    // A file that is gone says so and leaves the list; nothing opens.
    router.Execute(ID_FILE_MRU_FILE1 + 1);
    ASSERT_FALSE(prompt->Questions().empty());
    EXPECT_NE(prompt->Questions().back().text.find(gone.string() + " cannot be found"), std::string::npos);
    EXPECT_EQ(recent.Entries(), (std::vector<std::string>{kept.string()}));
    EXPECT_TRUE(app->GetDocManager().GetDocuments().empty());
    emit file->aboutToShow();
    EXPECT_FALSE(second->isVisible());

    // With the missing file gone, the first entry is the existing one. Opening it adds its path
    // again, and the list still holds it once.
    router.Execute(ID_FILE_MRU_FILE1);
    ASSERT_EQ(app->GetDocManager().GetDocuments().size(), 1u);
    EXPECT_EQ(app->GetDocManager().GetDocuments()[0]->GetPathName(), kept.string());
    EXPECT_EQ(recent.Entries(), (std::vector<std::string>{kept.string()}));
}

}  // namespace
