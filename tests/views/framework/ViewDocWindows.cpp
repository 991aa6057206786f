// The windows a saved view document brings up: the wait for its servers and
// the names palette that follows its names.
#include <string>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/Palettes.h"
#include "app/ServerConnectDlgs.h"
#include "tests/support/QtApp.h"
#include "tests/views/framework/support/NameBook.h"
#include "views/framework/NamesPaletteLink.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewDocHost.h"

namespace {

// Looks through the application's top-level widgets and returns the first visible wait dialog, or
// null. A dialog that is only hidden counts as closed, so TearDown asks for no open dialog rather
// than for a destroyed one.
CWaitingForServer* OpenWaitDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CWaitingForServer*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

class ServerWaitTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }
    void TearDown() override { EXPECT_EQ(OpenWaitDialog(), nullptr) << "the dialog outlived the wait"; }
};

TEST_F(ServerWaitTest, NothingShowsWhenThereIsNothingToWaitFor)
{
    bool shown = false;
    // The poll answers true on its first call, so there is nothing to wait for. Looking for the
    // dialog inside the poll catches one that would be gone again once RunServerWait returns.
    RunServerWait(nullptr, ServerWaitTexts::names, [&] {
        shown = shown || OpenWaitDialog() != nullptr;
        return true;
    });
    EXPECT_FALSE(shown);
}

TEST_F(ServerWaitTest, EndsWhenTheServersAreDone)
{
    // The wait for the names speaks of names, the print's of printing.
    const struct {
        ServerWaitTexts texts;
        const char* text;
        const char* button;
    } cases[] = {
        {ServerWaitTexts::names, "Updating names data from server...", "&Select Without Update"},
        {ServerWaitTexts::print, "Gathering print data from server...", "&Print Without Update"},
    };
    for (const auto& c : cases) {
        int turns = 0;
        bool shown = false;
        std::string text;
        std::string button;
        RunServerWait(nullptr, c.texts, [&] {
            if (CWaitingForServer* dialog = OpenWaitDialog()) {
                shown = true;
                // The texts are copied while the dialog is up; after RunServerWait returns it is
                // no longer there to ask.
                text = dialog->GetDlgItemText(CWaitingForServer::IDC_TEXT);
                button = dialog->GetDlgItemText(IDCANCEL);
            }
            // False asks for another turn and true ends the wait, so a count of exactly 4 also
            // shows that the poll is not called again after it said true.
            return ++turns == 4;
        });
        EXPECT_EQ(turns, 4);
        EXPECT_TRUE(shown);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(button, c.button);
    }
}

TEST_F(ServerWaitTest, EndsWhenTheUserStopsWaiting)
{
    bool clicked = false;
    QTimer clicker;
    // The poll below never says true, so only this click can end the wait. The timer repeats until
    // the dialog is found, then stops to keep to one click.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (CWaitingForServer* dialog = OpenWaitDialog()) {
            dialog->GetDlgItemAs<QPushButton>(IDCANCEL)->click();
            clicked = true;
            clicker.stop();
        }
    });
    clicker.start(20);
    RunServerWait(nullptr, ServerWaitTexts::names, [] { return false; });
    EXPECT_TRUE(clicked);
}

TEST_F(ServerWaitTest, EndsWhenTheWindowGoesAndTakesTheDialogAlong)
{
    auto* window = new QWidget;
    window->resize(400, 300);
    window->show();
    QPointer<QWidget> watched = window;
    // The deletion has to happen during the wait, whose running event loop delivers the timer. The
    // QPointer turns null when the window is destroyed.
    QTimer::singleShot(100, [window] { delete window; });
    RunServerWait(window, ServerWaitTexts::names, [] { return false; });
    EXPECT_TRUE(watched.isNull());
}

TEST(NamesPaletteFollowsTheDocument, RefillsWhenNamesChange)
{
    TestQtApp();
    CNameBook book;
    book.app.serverName = "north";
    book.app.userName = "ann";
    const int32_t ann = book.Add("ann", "north");
    const int32_t bob = book.Add("bob", "north");
    CViewDoc doc;
    CNamesPal palette;
    CNamesDocPaletteSource source(doc.GetViewNamesDoc());
    palette.SetSource(&source, [&book](int32_t id) { return std::string(book.Get(id).GetUser().GetName()); });
    CNamesPaletteLink link(palette);
    doc.GetViewNamesDoc().AddView(&link);

    doc.GetViewNamesDoc().Add(CIDListAsNamesSource(CIDList{ann, bob}));
    ASSERT_EQ(palette.GetList()->count(), 2);
    EXPECT_EQ(palette.GetList()->item(1)->text(), "bob");
    doc.GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{ann}));
    ASSERT_EQ(palette.GetList()->count(), 1);
    EXPECT_EQ(palette.GetList()->item(0)->text(), "bob");
    // Locals are destroyed in reverse order, so the link goes before the document. It is taken out
    // first, or the document would be left with a pointer to a dead view.
    doc.GetViewNamesDoc().RemoveView(&link);
}

}  // namespace
