// The client as the program builds it: every service installed through
// InstallClientServices, started offscreen, driven through its menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/Palettes.h"
#include "app/QDPStatus.h"
#include "app/PrintService.h"
#include "app/Preferences.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "app/main/ClientServices.h"
#include "app/ContactsModule.h"
#include "editing/AlarmListPal.h"
#include "editing/FindEventsDlg.h"
#include "editing/EventEditors.h"
#include "editing/NamesPicker.h"
#include "editing/NotificationWnd.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/ui/SystemClipboard.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/editing/support/EditingFixture.h"
#include "views/FrameCommands.h"
#include "views/ScheduleView.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

namespace {

// Drives the client through its own commands against a server that stays silent. The constructor
// writes the settings, builds the application and installs the services; Start then answers the
// names picker while the first window opens. After that the tests fetch a command with Action,
// trigger it, and read the result from the active schedule window, the clipboard or the recorded
// prompts. Checks made before Start see only what installation set up, because the main frame
// comes with start-up. The services stay in the fixture, so they outlive the windows closed in the
// destructor.
class ClientTest : public AppTest {
protected:
    ClientTest()
    {
        // ann on the server "north", which does not answer.
        StoreServers({"north"}, 1);
        // The server and the identity are stored before the application exists, so whichever
        // start-up step reads them finds them in place.
        WriteSettingString("Identity", "Server", "north");
        WriteSettingString("Identity", "Name", "ann");
        MakeApp();
        // Installation has to come before InitInstance, which opens the first window and already
        // needs the names picker.
        services = InstallClientServices(*app);
    }
    // This body runs before the services member and the base fixture are destroyed, so the windows
    // close while both still exist. A test that never calls Start has no main frame, hence the
    // second check.
    ~ClientTest() override
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
    }
    std::unique_ptr<CClientServices> services;
    // Start-up; the names picker of the first window runs script (OK by
    // default) as it opens.
    bool Start(std::function<void(CAttendDlg&)> script = {})
    {
        // The handler is registered before InitInstance because the picker opens inside that call,
        // and nothing after it could answer the dialog in time.
        WhenShown<CAttendDlg>([this, script](CAttendDlg& picker) {
            ++pickersShown;
            pickerModes.push_back(picker.mode);
            if (script)
                script(picker);
            // A script may have closed the picker itself; OK is pressed only if it is still open.
            if (picker.isVisible())
                picker.OnOK();
        });
        const bool started = app->InitInstance("");
        Pump();
        return started;
    }
    // Null before start-up, and also when the active window is not a schedule window, so tests
    // assert on it before using it.
    CScheduleFrame* Frame() const
    {
        return app->GetMainFrame() == nullptr
                   ? nullptr
                   : dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
    }
    CIDList ShownNames() const
    {
        // The document fills a names list, and returning it as a CIDList keeps just that base
        // part, which lets tests compare with plain lists of IDs. With no window the result is
        // empty.
        CNamesList names;
        if (CScheduleFrame* frame = Frame())
            frame->GetDocument().GetViewNamesDoc().Enumerate(names);
        return names;
    }
    // Gives 0 when no name comes back, so a test that relies on the ID should first check that it
    // is not 0.
    int32_t NameID(const std::string& user)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(app->GetPersonName("north", user));
        return name ? name->GetID() : 0;
    }
    // The action of a command as its menu shows it (updated as on opening).
    QAction* Action(uint32_t id)
    {
        CCommandRouter& router = app->GetCommandRouter();
        // The enabled state is computed on update; without this call isEnabled would report the
        // state from some earlier moment. Fetch the action again after anything that may change
        // it.
        router.UpdateAction(id);
        return router.GetAction(id);
    }
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompt->Questions())
            texts.push_back(question.text);
        return texts;
    }

    // Start's handler counts here, and a test that registers its own picker handler must raise the
    // count itself. pickerModes is filled by Start's handler alone.
    int pickersShown = 0;
    std::vector<int> pickerModes;
};

TEST_F(ClientTest, EveryServiceTheShellAndViewsCallIsInstalled)
{
    // Before start-up: the hooks that start-up itself reads.
    EXPECT_TRUE(app->GetDocManager().GetTemplate().HasFactory());
    EXPECT_NE(app->GetDocManager().GetTemplate().GetFrameMaker(), nullptr);
    EXPECT_TRUE(CNamesContainer::HasChooser());
    EXPECT_TRUE(CSchedulePrefsPage::HasRecurringDefaultsEditor());
    // The cast checks the concrete class, so a different implementation behind the same pointer
    // would fail as well as a missing one.
    EXPECT_NE(dynamic_cast<CNotificationWindows*>(app->GetNotificationWindows()), nullptr);

    ASSERT_TRUE(Start());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<CEventEditorWindows*>(&frame->GetEventEditors()), nullptr);
    EXPECT_NE(dynamic_cast<CAlarmListPal*>(frame->GetAlarmListPalette()), nullptr);
    // The first window is a schedule window with its view.
    ASSERT_NE(Frame(), nullptr);
    EXPECT_NE(Frame()->GetActiveView(), nullptr);

    // Printing and contacts.
    EXPECT_NE(GetPrintService(), nullptr);
    EXPECT_NE(app->GetContactsModule(), nullptr);
}

TEST_F(ClientTest, CopyAndPasteGoThroughTheSessionsClipboard)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    EXPECT_NE(dynamic_cast<CSystemClipboard*>(&GetClipboard()), nullptr);

    // Another client of the session copies an event: Paste here takes it.
    TAutoPtr<CScheduleEvent> copied;
    copied.Reset(new CScheduleEvent);
    copied->GetInfo().SetTitle("Budget review");
    TAutoPtr<CScheduleName> ann;
    ann.Reset(app->GetPersonName("north", "ann"));
    ASSERT_TRUE(ann);
    copied->SetOwner(ann.get());
    // A second clipboard object stands in for the other client. The event can reach GetClipboard()
    // only through what the two share, which shows that the data does not stay inside one object.
    CSystemClipboard otherClient;
    ASSERT_TRUE(otherClient.SetDataSource(copied->CreateDataSource()));
    EXPECT_TRUE(Action(ID_EDIT_PASTE)->isEnabled());
    const std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject();
    ASSERT_NE(data, nullptr);
    TAutoPtr<CScheduleEvent> pasted;
    pasted.Reset(CScheduleEvent::FromClipboardData(*data));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetInfo().GetTitle(), "Budget review");

    // Text another program copied is no event; nothing at all neither.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    // Action is called again for each check, so the paste command is re-evaluated against what the
    // clipboard holds now.
    EXPECT_FALSE(Action(ID_EDIT_PASTE)->isEnabled());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(Action(ID_EDIT_PASTE)->isEnabled());
}

TEST_F(ClientTest, TheFirstWindowAndShownNamesRunTheNamesPicker)
{
    ASSERT_TRUE(Start());
    const int32_t ann = NameID("ann");
    ASSERT_NE(ann, 0);
    EXPECT_EQ(pickersShown, 1);
    EXPECT_EQ(pickerModes, std::vector<int>{CNamesContainer::kShownNames});
    EXPECT_EQ(ShownNames(), CIDList{ann});

    // Schedule > Names...: bob comes in through the picker.
    const int32_t bob = NameID("bob");
    // The expected count of 2 is one picker from Start plus one from here, so this relies on the
    // start-up handler not running for this dialog too.
    WhenShown<CAttendDlg>([&](CAttendDlg& picker) {
        ++pickersShown;
        auto& available = *picker.GetDlgItemAs<CDListBox>(IDC_NP_AVAILABLE);
        // Rows are matched by ID, not by their text, and each row is set explicitly, so any
        // earlier selection is cleared and Include moves bob alone.
        for (int row = 0; row < available.count(); ++row)
            available.item(row)->setSelected(available.GetItemID(row) == bob);
        Click(picker, IDC_NP_INCLUDE);
        SaveScreenshot(picker, "client-names-picker");
        picker.OnOK();
    });
    QAction* names = Action(ID_SHOWN_NAMES);
    ASSERT_TRUE(names->isEnabled());
    names->trigger();
    EXPECT_EQ(pickersShown, 2);
    // The order matters: the included name comes after the one already shown.
    EXPECT_EQ(ShownNames(), (CIDList{ann, bob}));
}

TEST_F(ClientTest, WithoutANamesPickerEditingNamesFailsInsteadOfPassing)
{
    // A client whose picker is taken away: Names... must not report success.
    CNamesContainer::SetChooser(nullptr);
    CNamesList names;
    // The qualified call picks the base list's Add, which takes a bare ID. The count is checked
    // afterwards to show that the failed edit left the list as it was.
    names.CIDList::Add(1);
    EXPECT_FALSE(names.Edit(nullptr));
    EXPECT_EQ(names.GetCount(), 1);
}

TEST_F(ClientTest, AnUntouchedFirstWindowClosesWithoutAskingToSave)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    // Runs work still queued after start-up, so a late update that marked the document as modified
    // would be noticed here.
    Pump();
    EXPECT_FALSE(Frame()->GetDocument().IsModified());
    EXPECT_TRUE(app->GetMainFrame()->CloseFrame());
    // Other questions are allowed; only one containing "Save changes" fails the test.
    for (const std::string& question : Questions())
        EXPECT_EQ(question.find("Save changes"), std::string::npos) << question;
}

TEST_F(ClientTest, SaveAndSaveAsAreOnTheFileMenu)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    QMenu* file = nullptr;
    for (QAction* top : app->GetMainFrame()->menuBar()->actions())
        if (top->menu() != nullptr && top->text() == QStringLiteral("&File"))
            file = top->menu();
    ASSERT_NE(file, nullptr);
    QAction* save = Action(ID_FILE_SAVE);
    QAction* saveAs = Action(ID_FILE_SAVE_AS);
    // The comparison is by pointer: the menu must hold the very action the router updates, not
    // another with the same text.
    EXPECT_TRUE(file->actions().contains(save));
    EXPECT_TRUE(file->actions().contains(saveAs));
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ASSERT_TRUE(save->isEnabled());
    ASSERT_TRUE(saveAs->isEnabled());

    // Save of an unnamed view asks for a name, then writes the file.
    const std::filesystem::path first = root / "first.qds";
    const std::filesystem::path second = root / "second.qds";
    // Answers for the two file prompts, used in order: Save takes the first because the view has
    // no name yet, Save As the second. The final count of 2 shows that each command asked once.
    prompt->saveChoices = {first.string(), second.string()};
    save->trigger();
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(Frame()->GetDocument().GetPathName(), first.string());
    EXPECT_FALSE(Frame()->GetDocument().IsModified());
    // Save As writes under a new name.
    saveAs->trigger();
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(Frame()->GetDocument().GetPathName(), second.string());
    EXPECT_EQ(prompt->saveRequests.size(), 2u);
}

TEST_F(ClientTest, NoTwoCommandsShareAShortcut)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(Frame(), nullptr);
    // Every action the user can reach: the menus (with their submenus) and
    // the actions of every window of the main frame.
    std::set<QAction*> actions;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        // Menus that are filled or updated on opening do so on this signal, so it is sent before
        // their actions are read.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            actions.insert(action);
            if (action->menu() != nullptr)
                walk(action->menu());
        }
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() != nullptr)
            walk(top->menu());
    for (QWidget* widget : frame->findChildren<QWidget*>())
        for (QAction* action : widget->actions())
            actions.insert(action);
    // findChildren returns descendants but not the frame itself, so its own actions are added
    // separately.
    for (QAction* action : frame->actions())
        actions.insert(action);

    std::map<QString, std::vector<QString>> owners;
    for (QAction* action : actions)
        for (const QKeySequence& keys : action->shortcuts())
            owners[keys.toString()].push_back(action->text());
    // Without any shortcut the loop below would pass without checking anything.
    EXPECT_FALSE(owners.empty());
    for (const auto& [keys, texts] : owners)
        EXPECT_EQ(texts.size(), 1u) << keys.toStdString() << " is bound to " << texts.size() << " commands, first "
                                    << texts.front().toStdString() << " and " << texts.back().toStdString();
    // The schedule window's keys.
    EXPECT_EQ(owners[QKeySequence(Qt::CTRL | Qt::Key_N).toString()], std::vector<QString>{"&New Event..."});
    EXPECT_EQ(owners[QKeySequence(Qt::CTRL | Qt::Key_W).toString()], std::vector<QString>{"&Weekly"});
    EXPECT_EQ(Action(ID_FRAME_PRINT)->shortcut(), QKeySequence(QKeySequence::Print));
}

TEST_F(ClientTest, TheDatePaletteFollowsTheViewsDate)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    CDatePal* palette = app->GetMainFrame()->GetDatePalette();
    CViewDoc::CVDDateDoc& date = Frame()->GetDocument().GetViewDateDoc();
    // No month has more than 31 days, so 40 single steps cross at least one month end wherever the
    // start date lies. The assertion stops at the first step that differs.
    for (int step = 0; step < 40; ++step) {
        date.NextDay();
        ASSERT_EQ(palette->GetModel().GetSelectedDate(), date.GetDate()) << step;
    }
    date.PreviousWeek();
    EXPECT_EQ(palette->GetModel().GetSelectedDate(), date.GetDate());
    // A jump (the found list's Go To sets the date).
    date.SetDate(CDateTime(date.GetDate().value + 400 * 86400));
    EXPECT_EQ(palette->GetModel().GetSelectedDate(), date.GetDate());
}

TEST_F(ClientTest, TheMenusItemsAreEnabledWhenTheyShouldBeAndAct)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(Frame(), nullptr);
    ASSERT_EQ(Frame()->GetActiveView()->GetViewKind(), 1);  // a day view
    // The title of the next dialog that opens, which is then closed.
    auto closeNextDialog = [](std::string& title) {
        OnNextDialog([](QWidget& w) { return qobject_cast<QDialog*>(&w) != nullptr && w.isModal(); },
                     [&title](QWidget& w) {
                         title = w.windowTitle().toStdString();
                         static_cast<QDialog&>(w).reject();
                     });
    };
    struct Item {
        uint32_t id;
        bool enabled;
        std::function<void()> act;  // triggers the action and checks what it did
    };
    // The lambdas below capture this variable by reference while it is still null; the loop sets
    // it before calling them.
    QAction* action = nullptr;
    // The order is part of the test, because each item acts on the window the earlier ones left.
    // Daily is checked while the day view is still shown; the next three then move the view kind
    // from 1 to 2, 3 and 4, and File > New comes after them.
    const Item items[] = {
        // View: the bars and palettes toggle.
        {ID_VIEW_TOOLBAR, true,
         [&] {
             const bool before = frame->GetToolBar()->isVisible();
             action->trigger();
             EXPECT_NE(frame->GetToolBar()->isVisible(), before);
         }},
        {ID_VIEW_STATUS_BAR, true,
         [&] {
             const bool before = frame->GetStatusBar()->isVisible();
             action->trigger();
             EXPECT_NE(frame->GetStatusBar()->isVisible(), before);
         }},
        {ID_DATE_PALETTE, true,
         [&] {
             const bool before = frame->GetDatePaletteFrame()->isVisible();
             action->trigger();
             EXPECT_NE(frame->GetDatePaletteFrame()->isVisible(), before);
         }},
        {ID_ALARM_LIST, true,
         [&] {
             const bool before = frame->GetAlarmListFrame()->isVisible();
             action->trigger();
             EXPECT_NE(frame->GetAlarmListFrame()->isVisible(), before);
         }},
        // One name shown: there is nothing to show or hide in the palette.
        {ID_NAMES_PALETTE, false, nullptr},
        // Schedule: the other views; the shown one is not offered.
        {ID_VIEW_DAILY, false, nullptr},
        {ID_VIEW_WEEKLY, true, [&] {
             action->trigger();
             EXPECT_EQ(Frame()->GetActiveView()->GetViewKind(), 2);
         }},
        {ID_VIEW_MONTHLY, true, [&] {
             action->trigger();
             EXPECT_EQ(Frame()->GetActiveView()->GetViewKind(), 3);
         }},
        {ID_VIEW_PLANNER, true, [&] {
             action->trigger();
             EXPECT_EQ(Frame()->GetActiveView()->GetViewKind(), 4);
         }},
        // Edit: nothing is selected.
        {ID_EDIT_CUT, false, nullptr},
        {ID_EDIT_COPY, false, nullptr},
        {ID_EDIT_EVENT, false, nullptr},
        {ID_DELETE_EVENT, false, nullptr},
        // The dialogs of the menus open.
        {ID_PREFERENCES, true, [&] {
             std::string title;
             closeNextDialog(title);
             action->trigger();
             EXPECT_EQ(title, "Preferences");
         }},
        {ID_NEW_EVENT, true, [&] {
             std::string title;
             closeNextDialog(title);
             action->trigger();
             EXPECT_EQ(title, "New Event");
         }},
        {ID_APP_ABOUT, true, [&] {
             std::string title;
             closeNextDialog(title);
             action->trigger();
             EXPECT_EQ(title, "About Quendra");
         }},
        {ID_FILE_OPEN, true, [&] {
             std::string kind;
             OnNextDialog([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
                          [&kind](QWidget& w) {
                              kind = w.metaObject()->className();
                              static_cast<QDialog&>(w).reject();
                          });
             action->trigger();
             EXPECT_EQ(kind, "QFileDialog");
         }},
        // File > New Schedule: another window, through the names picker.
        {ID_FILE_NEW, true, [&] {
             const size_t before = frame->GetScheduleFrames().size();
             WhenShown<CAttendDlg>([](CAttendDlg& picker) { picker.OnOK(); });
             action->trigger();
             EXPECT_EQ(frame->GetScheduleFrames().size(), before + 1);
         }},
        // Server: the server does not answer, so a poll is a connect.
        {ID_POLL_NOW, true, [&] {
             const size_t before = control->Log().size();
             action->trigger();
             // Guards the call to back() on the log. Inside a lambda a failed ASSERT leaves only
             // the lambda, so the remaining items still run.
             ASSERT_GT(control->Log().size(), before);
             EXPECT_EQ(control->Log().back(), "connect north");
         }},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        action = Action(item.id);
        EXPECT_EQ(action->isEnabled(), item.enabled) << action->text().toStdString();
        // Triggering a disabled action does nothing, so acting on one would only add misleading
        // failures and leave dialog handlers waiting for a later item.
        if (item.act && action->isEnabled())
            item.act();
        Pump();
    }
}

TEST_F(ClientTest, TheSchedulesFindSearchesTheOwnersTheContactsWindowShows)
{
    ASSERT_TRUE(Start());
    CContactQuendra* contacts = app->GetContactsModule();
    ASSERT_NE(contacts, nullptr);
    CIDList shown;
    contacts->GetShownNames(shown);
    // Two empty lists would also compare equal at the end, so the contacts window must show at
    // least one name.
    EXPECT_FALSE(shown.empty());
    CIDList offered;
    bool asked = false;
    WhenShown<CFindDlg>([&](CFindDlg& dialog) {
        asked = true;
        // The owners are copied while the dialog is open, as it is cancelled right after. The
        // asked flag tells a dialog with no owners from one that never opened.
        offered = dialog.m_owners;
        dialog.EndDialog(IDCANCEL);
    });
    ASSERT_NE(Frame(), nullptr);
    Frame()->OnFind(false);
    EXPECT_TRUE(asked);
    EXPECT_EQ(offered, shown);
}

}  // namespace
