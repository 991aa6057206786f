// The contacts window's frame: its size for the screen, bars and their
// settings, the layout button, the placement kept in the document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/QDPStatus.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"

namespace {

using namespace contactcmd;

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
        // The next opening reads the placement the first one kept.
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

}  // namespace
