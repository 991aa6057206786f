/*
 * Drives real property sheets and checks which pages get built, activated, validated and applied,
 * and in what order. The test pages write their events to one shared log, and their single edit
 * field is tied to an integer that must lie between 0 and 10. Since DoModal blocks, a test first
 * queues a zero-delay timer whose callback changes tabs, types and clicks once the sheet's loop
 * runs, and then compares the log and the result after the sheet has closed. The callback has to
 * close its sheet, or DoModal would not return.
 */
#include "platform/ui/PropertySheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

constexpr int kValue = 2001;

class RecordingPage : public CPropertyPage {
public:
    RecordingPage(const std::string& title, std::vector<std::string>& log) : CPropertyPage(400, title), m_log(log) {}

    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        layout->addWidget(edit);
        // Makes the field known under kValue, the id by which DDX_Text and Edit() find it; before
        // the page is built there is none to find.
        AddControl(kValue, edit);
        m_log.push_back(GetTitle() + " built");
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kValue, value);
        // A typed 99 fails here, which stops both leaving the page and OK.
        DDV_MinMaxInt(pDX, value, 0, 10);
    }
    bool OnSetActive() override
    {
        m_log.push_back(GetTitle() + " active");
        return allowActivation;
    }
    void OnOK() override { m_log.push_back(GetTitle() + " OK " + std::to_string(value)); }

    QLineEdit* Edit() const { return GetDlgItemAs<QLineEdit>(kValue); }

    int32_t value = 1;
    bool allowActivation = true;

private:
    std::vector<std::string>& m_log;
};

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestQtApp();
        sheet.AddPage(&general);
        sheet.AddPage(&events);
        sheet.AddPage(&server);
    }
    QTabWidget* Tabs() const { return sheet.findChild<QTabWidget*>(); }
    QPushButton* Button(int id) const { return sheet.GetDlgItemAs<QPushButton>(id); }

    // Members are created in declaration order and before SetUp runs, so this one starts Qt before
    // the pages, which are widgets, are constructed. The log comes before the pages that refer to
    // it, and the sheet comes after them, so that it is destroyed before the pages it was given.
    struct QtReady {
        QtReady() { TestQtApp(); }
    } ready;
    std::vector<std::string> log;
    RecordingPage general{"General", log};
    RecordingPage events{"Events", log};
    RecordingPage server{"Server", log};
    CPropertySheet sheet{"Preferences"};
    CScriptedPrompt prompt;
};

TEST_F(PropertySheetTest, OKAppliesOnlyThePagesThatWereShownInPageOrder)
{
    QTimer::singleShot(0, [&] {
        Tabs()->setCurrentIndex(2);
        server.Edit()->setText("7");
        Button(IDOK)->click();
    });

    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Events was never selected, so it was neither built nor applied; General keeps its initial 1
    // and Server takes the typed 7.
    EXPECT_EQ(log, (std::vector<std::string>{"General built", "General active", "Server built", "Server active",
                                             "General OK 1", "Server OK 7"}));
    EXPECT_FALSE(events.IsBuilt());
}

TEST_F(PropertySheetTest, APageThatFailsItsCheckCannotBeLeft)
{
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        general.Edit()->setText("99");
        Tabs()->setCurrentIndex(1);
        stayed = Tabs()->currentIndex() == 0 && sheet.GetActiveIndex() == 0 && !events.IsBuilt();
        Button(IDOK)->click();  // fails the same check: stays open
        Button(IDCANCEL)->click();
    });

    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    // One question comes from the refused tab change and one from the refused OK; Cancel runs no
    // check.
    EXPECT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.find(" OK ") != std::string::npos; }), 0);
}

TEST_F(PropertySheetTest, APageCanRefuseActivation)
{
    events.allowActivation = false;
    int index = -1;
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(sheet.SetActivePage(1));
        index = Tabs()->currentIndex();
        Button(IDCANCEL)->click();
    });
    sheet.DoModal();
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
}

TEST_F(PropertySheetTest, ApplyIsEnabledByAModifiedPageAndAppliesWithoutClosing)
{
    // Each flag starts at the opposite of what is expected, so a callback that never ran would
    // fail the test.
    bool enabledAtStart = true, enabledAfterChange = false, enabledAfterApply = true, openAfterApply = false;
    QTimer::singleShot(0, [&] {
        enabledAtStart = Button(ID_APPLY_NOW)->isEnabled();
        general.Edit()->setText("3");
        general.SetModified();
        enabledAfterChange = Button(ID_APPLY_NOW)->isEnabled();
        Button(ID_APPLY_NOW)->click();
        enabledAfterApply = Button(ID_APPLY_NOW)->isEnabled();
        openAfterApply = sheet.isVisible();
        Button(IDCANCEL)->click();
    });

    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(enabledAtStart);
    EXPECT_TRUE(enabledAfterChange);
    EXPECT_FALSE(enabledAfterApply);
    EXPECT_TRUE(openAfterApply);
    // Cancel does not take back what Apply has already written.
    EXPECT_EQ(general.value, 3);
    EXPECT_NE(std::find(log.begin(), log.end(), "General OK 3"), log.end());
}

TEST_F(PropertySheetTest, ASheetWithoutApplyHasOnlyOKAndCancel)
{
    CPropertySheet plain("Print");
    plain.SetSheetFlags(PSH_NOAPPLYNOW);
    RecordingPage only{"Only", log};
    plain.AddPage(&only);
    bool hasApply = true, hasOK = false;
    QTimer::singleShot(0, [&] {
        // Searched by id and then by caption, so that a button created but not registered under
        // its id is found too.
        hasApply = plain.GetDlgItem(ID_APPLY_NOW) != nullptr;
        for (QPushButton* button : plain.findChildren<QPushButton*>())
            hasApply = hasApply || button->text() == QStringLiteral("&Apply");
        hasOK = plain.GetDlgItem(IDOK) != nullptr;
        // With no Apply button to enable, marking a page as modified must still work.
        only.SetModified();
        plain.GetDlgItemAs<QPushButton>(IDOK)->click();
    });

    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_FALSE(hasApply);
    EXPECT_TRUE(hasOK);
}

// A sheet that owns its pages as members loses them before its own
// destructor runs.
class MemberPagesSheet : public CPropertySheet {
public:
    explicit MemberPagesSheet(std::vector<std::string>& log) : CPropertySheet("Members"), first("First", log), second("Second", log)
    {
        AddPage(&first);
        AddPage(&second);
    }
    RecordingPage first;
    RecordingPage second;
};

TEST_F(PropertySheetTest, PagesThatAreMembersOfTheSheetGoQuietly)
{
    {
        MemberPagesSheet members(log);
        QTimer::singleShot(0, [&] {
            members.findChild<QTabWidget*>()->setCurrentIndex(1);
            members.GetDlgItemAs<QPushButton>(IDOK)->click();
        });
        EXPECT_EQ(members.DoModal(), IDOK);
        // Drops the entries from the modal run, so that whatever is left after the block was
        // logged during destruction.
        log.clear();
    }
    // Destroying the pages activated nothing.
    EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

// Enter in a page's field presses the sheet's OK, Escape cancels the sheet,
// and a page's own default button keeps its Enter.
TEST_F(PropertySheetTest, EnterAndEscapeInAPageReachTheSheet)
{
    // Differs from IDOK and IDCANCEL, so a result of 77 means the key did not close the sheet.
    constexpr intptr_t kSheetStillOpen = 77;
    struct Case {
        Qt::Key key;
        bool pageDefault;  // the page has a default button of its own
        intptr_t result;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {Qt::Key_Return, false, IDOK, {"General OK 4"}},
        {Qt::Key_Enter, false, IDOK, {"General OK 4"}},
        {Qt::Key_Escape, false, IDCANCEL, {}},
        {Qt::Key_Return, true, kSheetStillOpen, {"page button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.pageDefault ? " with a page button" : ""));
        RecordingPage page("General", log);
        CPropertySheet keys("Keys");
        keys.AddPage(&page);
        QTimer::singleShot(0, [&] {
            if (c.pageDefault) {
                auto* own = new QPushButton(QStringLiteral("Own"), &page);
                own->setDefault(true);
                own->show();
                QObject::connect(own, &QPushButton::clicked, [&] { log.push_back("page button"); });
            }
            // Drops the built and active entries, leaving what the key press causes.
            log.clear();
            keys.activateWindow();
            // Keyboard focus needs an active window, so setFocus() waits until the sheet has
            // become one.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&keys));
            page.Edit()->setFocus();
            page.Edit()->setText("4");
            QTest::keyClick(page.Edit(), c.key);
            QApplication::processEvents();
            // Ends a sheet that the key left open, which is the expected outcome when the page's
            // own button takes Enter.
            if (keys.isVisible())
                keys.EndDialog(kSheetStillOpen);
        });
        EXPECT_EQ(keys.DoModal(), c.result);
        EXPECT_EQ(log, c.log);
    }
}

}  // namespace
