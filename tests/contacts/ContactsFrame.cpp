// The contacts window's frame: its size for the screen, bars and their
// settings, the layout button, the placement kept in the document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <fstream>
#include <functional>

#include "app/QDPStatus.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactListCtrl.h"
#include "contacts/ContactQuendraView.h"
#include "contacts/ContactsState.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

using namespace contactcmd;

// Runs seen on each event of a type that reaches the watched object.
class CEventProbe : public QObject {
public:
    CEventProbe(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

class ContactsFrameTest : public ContactsTest {
protected:
    ContactsFrameTest() { EXPECT_TRUE(StartOffline()); }
    ~ContactsFrameTest() override { CContactQuendraFrame::SetScreenWidthForTests(0); }

    CContactQuendraFrame* Open()
    {
        contacts->OpenContactsWindow(true);
        Pump();
        return contacts->GetFrame();
    }
    void Close()
    {
        if (contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
    }
    // The text under the toolbar button of a command.
    static std::string ButtonText(CContactQuendraFrame* frame, uint32_t id)
    {
        for (QAction* action : frame->GetToolBar()->actions())
            if (action->iconText().toStdString() == LoadStringResource(id))
                return action->iconText().toStdString();
        return {};
    }
    // Saves the window's picture for a look.
    static void Grab(CContactQuendraFrame* frame, const std::string& name)
    {
        if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
            frame->grab().save(QString::fromStdString(std::string(folder) + "/" + name));
    }
};

TEST_F(ContactsFrameTest, TheWindowIsSizedByTheScreenWidth)
{
    EXPECT_EQ(ContactsFrameSize(800), QSize(790, 590));
    EXPECT_EQ(ContactsFrameSize(801), QSize(880, 610));
    for (const auto& [width, size] : {std::pair{800, QSize(790, 590)}, std::pair{801, QSize(880, 610)}}) {
        CContactQuendraFrame::SetScreenWidthForTests(width);
        CContactQuendraFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->size(), size) << width;
        EXPECT_EQ(frame->windowTitle().toStdString(), "Quendra Contacts");
        Grab(frame, "contacts-" + std::to_string(width) + ".png");
        // The next opening takes the place and size the first one kept,
        // fitted into the real screen (the offscreen one is 800 wide).
        const QRect first = frame->geometry();
        Close();
        frame = Open();
        if (width == 800) {
            EXPECT_EQ(frame->geometry(), first);
            EXPECT_FALSE(contacts->GetDocument()->IsModified());
        } else {
            EXPECT_EQ(frame->width(), 800);
        }
        Close();
        std::filesystem::remove(ContactsStatePath());
    }
}

TEST_F(ContactsFrameTest, TheLayoutButtonOffersTheNextLayout)
{
    OptionsDwordSettings.Write(idxContactShowDisplays, 0);
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetLayoutButtonCommand(), kRecordOnly);
    EXPECT_EQ(ButtonText(frame, kRecordOnly), "Record Only");
    frame->GetRouter().Execute(kRecordOnly);
    EXPECT_EQ(OptionsDwordSettings[idxContactShowDisplays], 1);
    EXPECT_EQ(frame->GetLayoutButtonCommand(), kListOnly);
    EXPECT_EQ(ButtonText(frame, kListOnly), "List Only");
    frame->GetRouter().Execute(kListOnly);
    EXPECT_EQ(OptionsDwordSettings[idxContactShowDisplays], 2);
    EXPECT_EQ(frame->GetLayoutButtonCommand(), kListAndRecord);
    EXPECT_EQ(ButtonText(frame, kListAndRecord), "List && Record");
    frame->GetRouter().UpdateAll();
    EXPECT_TRUE(frame->GetRouter().GetAction(kListOnly)->isChecked());
    EXPECT_FALSE(frame->GetRouter().GetAction(kRecordOnly)->isChecked());
    frame->GetRouter().Execute(kListAndRecord);
    EXPECT_EQ(OptionsDwordSettings[idxContactShowDisplays], 0);
    EXPECT_EQ(frame->GetLayoutButtonCommand(), kRecordOnly);
}

// Showing the record from List Only (a double click on a row, a new record)
// is the frame's List && Record command: setting, view and button agree.
TEST_F(ContactsFrameTest, ShowingTheRecordFromListOnlySwitchesTheWholeWindow)
{
    const std::pair<const char*, void (*)(CContactQuendraView&)> triggers[] = {
        {"double click", [](CContactQuendraView& view) { emit view.ListPane().List().doubleClicked(QModelIndex()); }},
        {"record shown", [](CContactQuendraView& view) { view.ShowRecordLayout(); }},
    };
    for (const auto& [what, trigger] : triggers) {
        SCOPED_TRACE(what);
        OptionsDwordSettings.Write(idxContactShowDisplays, 2);
        CContactQuendraFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetView()->GetLayout(), 2);
        trigger(*frame->GetView());
        EXPECT_EQ(frame->GetView()->GetLayout(), 0);
        EXPECT_EQ(OptionsDwordSettings[idxContactShowDisplays], 0);
        EXPECT_EQ(frame->GetLayoutButtonCommand(), kRecordOnly);
        EXPECT_EQ(ButtonText(frame, kRecordOnly), "Record Only");
        Close();
    }
}

// The list is filled once the window has shown itself, not while it opens.
TEST_F(ContactsFrameTest, TheWindowShowsBeforeItsListFills)
{
    Open();
    Close();  // the state file is there: no question at the next open
    for (const char* name : {"Ada", "Bea", "Cy"}) {
        TAutoPtr<CContact> contact = MakeContact(name);
        contact->Reconciled = RS_InStep;
        ASSERT_TRUE(service->AddContact(*contact));
    }
    contacts->OpenContactsWindow(false);
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    CContactListCtrl& list = frame->GetView()->ListPane().List();
    EXPECT_EQ(list.model()->rowCount(), 0);
    bool paintedEmpty = false;
    CEventProbe probe(list.viewport(), QEvent::Paint, [&] {
        if (list.model()->rowCount() == 0)
            paintedEmpty = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return list.model()->rowCount() == 3; }));
    EXPECT_TRUE(paintedEmpty);
}

TEST_F(ContactsFrameTest, BarsToggledAreKeptForTheNextWindow)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->statusBar()->isVisible());
    frame->GetRouter().Execute(kStatusBar);
    EXPECT_EQ(OptionsBoolSettings[idxContactShowStatusBar], 0);
    frame->GetRouter().Execute(kToolbar);
    EXPECT_EQ(OptionsBoolSettings[idxContactShowToolbar], 0);
    Close();
    frame = Open();
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_FALSE(frame->GetToolBar()->isVisible());
    frame->GetRouter().Execute(kStatusBar);
    frame->GetRouter().Execute(kToolbar);
    EXPECT_EQ(OptionsBoolSettings[idxContactShowStatusBar], 1);
    EXPECT_EQ(OptionsBoolSettings[idxContactShowToolbar], 1);
}

TEST_F(ContactsFrameTest, PanesMenusAndAcceleratorsAreThere)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CQDPStatus* status = frame->GetStatusBar();
    EXPECT_EQ(status->GetPaneText(0), "Ready");
    EXPECT_EQ(status->GetPaneText(status->CommandToIndex(kPanePosition)), "0 of 0");
    std::vector<std::string> menus;
    for (QAction* top : frame->menuBar()->actions())
        menus.push_back(top->text().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&View", "&Contact", "&Help"}));
    EXPECT_EQ(frame->GetRouter().GetAction(kPoll)->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(frame->GetRouter().GetAction(kRecordOnly)->shortcuts().size(), 2);
    EXPECT_EQ(frame->GetRouter().GetAction(kSave)->shortcuts().size(), 2);
    // Keyed messages stack on the first pane.
    const std::string text = "Downloading";
    contacts->SetStatusMessage(7, &text);
    EXPECT_EQ(status->GetPaneText(0), "Downloading");
    contacts->SetStatusMessage(7, nullptr);
    EXPECT_EQ(status->GetPaneText(0), "Ready");
    // Close Contacts closes the window.
    frame->GetRouter().Execute(kClose);
    Pump();
    EXPECT_FALSE(contacts->IsContactsWindowOpen());
}

// The bars are brought up to date on the main window's one-second tick; the
// window keeps no timer of its own, which would wake the idle client a
// second time each second.
TEST_F(ContactsFrameTest, TheBarsFollowTheMainWindowsTick)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    for (const QTimer* timer : frame->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive() && !timer->isSingleShot()) << timer->interval();
    // Exit has a shortcut: the tick brings it up to date. Close is only in
    // the File menu: it is brought up to date as that menu opens.
    QAction* exit = frame->GetRouter().GetAction(kExit);
    QAction* close = frame->GetRouter().GetAction(kClose);
    exit->setEnabled(false);
    close->setEnabled(false);
    CQDPStatus* status = frame->GetStatusBar();
    const int position = status->CommandToIndex(kPanePosition);
    status->SetPaneText(position, "stale");
    contacts->OnTimer();
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(status->GetPaneText(position), "0 of 0");
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu() != nullptr && menu->menu()->actions().contains(close))
            emit menu->menu()->aboutToShow();
    EXPECT_TRUE(close->isEnabled());
}

TEST_F(ContactsFrameTest, APlacementReadFromTheFileReadsBackUnchanged)
{
    CContactQuendraFrame::SetScreenWidthForTests(1024);
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->move(40, 30);
    frame->resize(700, 500);
    Pump();
    const ViewPlacement kept = contacts->GetDocument()->GetWindowPlacement();
    EXPECT_EQ(kept[ViewPlacement::right] - kept[ViewPlacement::left], 700);
    Close();
    frame = Open();
    ASSERT_TRUE(contacts->GetDocument()->WasReadFromFile());
    EXPECT_EQ(frame->size(), QSize(700, 500));
    EXPECT_EQ(contacts->GetDocument()->GetWindowPlacement(), kept);
    EXPECT_FALSE(contacts->GetDocument()->IsModified());
}

// A state file damaged after the window placement: the window opens where
// the file says; a file cut inside the placement takes none of it.
TEST_F(ContactsFrameTest, ADamagedStateFileKeepsThePlacementReadBeforeTheDamage)
{
    CContactQuendraFrame::SetScreenWidthForTests(1024);
    std::vector<int32_t> head = {1, 44, 0, 1, 0, 0, 0, 0, 40, 30, 740, 530, 1, 1};
    for (int32_t column = 0; column < 17; ++column)
        head.push_back(column);
    head.push_back(-1);
    std::vector<uint8_t> bytes(head.size() * 4);
    std::memcpy(bytes.data(), head.data(), bytes.size());
    bytes.push_back(0x02);  // the print options' tag, cut short
    const auto writeFile = [&](size_t length) {
        std::ofstream(ContactsStatePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
    };

    writeFile(bytes.size());
    CScriptedPrompt answers({IDOK, IDOK});
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(frame->size(), QSize(700, 500));
    EXPECT_EQ(contacts->GetDocument()->GetWindowPlacement()[ViewPlacement::right], 740);
    Close();

    // Cut inside the placement: the default placement, whole.
    writeFile(4 + 40);
    ContactsState state;
    {
        std::ifstream in(ContactsStatePath(), std::ios::binary);
        std::vector<uint8_t> cut(4 + 40);
        in.read(reinterpret_cast<char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
        MemoryArchive archive(cut.data(), cut.size());
        EXPECT_THROW(ReadContactsState(archive, state), ArchiveError);
    }
    EXPECT_EQ(state.placement, ViewPlacement());
    frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), ContactsFrameSize(1024));
}

}  // namespace
