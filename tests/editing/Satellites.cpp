// The event dialog's satellite buttons and the small dialogs they open:
// agenda, web link (and how links are opened), the read-only states.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "editing/AgendaDlg.h"
#include "editing/WebLink.h"
#include "editing/WebLinkDlg.h"
#include "model/PermissionSlip.h"
#include "res/StringTable.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeUnits.h"

namespace {

// Runs a dialog with script acting on it once it is open.
template <class Dialog>
int RunDialog(Dialog& dialog, const std::function<void(Dialog&)>& script)
{
    TestQtApp();
    // Queued before DoModal, so the script runs inside the dialog's own event loop. Capturing by
    // reference works because DoModal does not return before the dialog has ended.
    QTimer::singleShot(0, &dialog, [&] {
        script(dialog);
        // A script may already have ended the dialog, with OnOK for instance; only one still open
        // is cancelled, so that DoModal returns and an IDOK result is kept.
        if (dialog.IsOpen() && dialog.isVisible())
            dialog.OnCancel();
    });
    return static_cast<int>(dialog.DoModal());
}

TEST(WebLinkTest, LinksOpenThroughTheDesktopOnlyWithSafeSchemes)
{
    struct Case {
        const char* link;
        bool opens;
        const char* url;
    };
    const Case cases[] = {
        {"www.example.com", true, "http://www.example.com"},
        {"  https://example.com/a b  ", true, "https://example.com/a b"},
        {"HTTP://EXAMPLE.COM", true, "HTTP://EXAMPLE.COM"},
        {"mailto:ann@example.com", true, "mailto:ann@example.com"},
        {"intranet:8080/agenda", true, "http://intranet:8080/agenda"},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", false, ""},
        {"smb://server/share", false, ""},
    };
    for (const Case& c : cases) {
        std::string url;
        EXPECT_EQ(WebLinkUrl(c.link, url), c.opens) << c.link;
        // For a refused link only the false result is checked; what url then holds is left open.
        if (c.opens) {
            EXPECT_EQ(url, c.url) << c.link;
        }
    }

    CScriptedPrompt prompt;
    std::vector<std::string> opened;
    // Stands in for the desktop: it records each address it is handed and reports failure for one
    // containing "fail", which plays the part of a machine without a browser.
    SetWebLinkOpener([&](const std::string& url) {
        opened.push_back(url);
        return url.find("fail") == std::string::npos;
    });
    EXPECT_TRUE(OpenWebLink("example.com"));
    // Refused before the opener is reached: three links are tried but only two addresses are
    // recorded. The two message boxes come from this refusal and from the opener's failure on the
    // next link, in that order.
    EXPECT_FALSE(OpenWebLink("file:///etc/passwd"));
    EXPECT_FALSE(OpenWebLink("https://fail.example.com"));
    // The opener holds a reference to the local list, so it must be removed before the test
    // returns.
    SetWebLinkOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com", "https://fail.example.com"}));
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(33425));
    EXPECT_EQ(prompt.Questions()[1].text,
              "No associated application was found to access the supplied  web address.\nYou must have a web "
              "browser installed to use this functionality.");
}

TEST(WebLinkTest, GoTrimsTheLinkAndWorksReadOnly)
{
    TestQtApp();
    std::vector<std::string> opened;
    SetWebLinkOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CWebLinkDlg dialog;
    dialog.link = "  www.example.com ";
    dialog.readOnly = true;
    RunDialog<CWebLinkDlg>(dialog, [](CWebLinkDlg& d) {
        EXPECT_FALSE(d.GetDlgItem(IDOK)->isEnabled());
        EXPECT_TRUE(d.GetDlgItemAs<QLineEdit>(IDC_WEBLINK_EDIT)->isReadOnly());
        EXPECT_EQ(d.GetDlgItemText(IDC_WEBLINK_PROMPT), LoadStringResource(260));
        d.OnCommand(IDC_WEBLINK_GO, 0);
        EXPECT_EQ(d.GetDlgItemText(IDC_WEBLINK_EDIT), "www.example.com");
        SaveScreenshot(d, "weblink");
    });
    SetWebLinkOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.example.com"});
    // The trimming done by Go does not count as an edit, so a caller relying on this flag would
    // not store the link again.
    EXPECT_FALSE(dialog.changed);
}

TEST(AgendaDialogTest, CaptionShowsTheTitlesFirstLineAndChangesAreReported)
{
    TestQtApp();
    CAgendlg dialog;
    // The caption must stop at the CR LF, so "second line" may not appear in it.
    dialog.title = "Planning\r\nsecond line";
    dialog.agenda = "1. Budget";
    EXPECT_EQ(RunDialog<CAgendlg>(dialog,
                                  [](CAgendlg& d) {
                                      EXPECT_EQ(d.windowTitle().toStdString(), "Agenda for \"Planning\"");
                                      // Checked before the text is replaced, so the true value
                                      // seen after the dialog has closed can only come from the
                                      // edit and OK.
                                      EXPECT_FALSE(d.changed);
                                      d.GetDlgItemAs<QPlainTextEdit>(IDC_AGENDA_TEXT)
                                          ->setPlainText(QStringLiteral("1. Budget\n2. Hiring"));
                                      SaveScreenshot(d, "agenda");
                                      d.OnOK();
                                  }),
              IDOK);
    EXPECT_TRUE(dialog.changed);
    // A line break put in here is the platform's CR LF.
    EXPECT_EQ(dialog.agenda, "1. Budget\r\n2. Hiring");

    CAgendlg readOnly;
    readOnly.readOnly = true;
    RunDialog<CAgendlg>(readOnly, [](CAgendlg& d) {
        EXPECT_TRUE(d.GetDlgItemAs<QPlainTextEdit>(IDC_AGENDA_TEXT)->isReadOnly());
        // It can't be made smaller than it opened.
        const QSize opened = d.size();
        // Asks for 50 pixels less each way; the dialog's minimum size must hold it at the size it
        // opened with.
        d.resize(opened.width() - 50, opened.height() - 50);
        EXPECT_GE(d.width(), opened.width());
        EXPECT_GE(d.height(), opened.height());
    });
}

// The part editors record the read-only state they were opened with.
class CRecordingEditors : public CEventEditorWindows {
public:
    using CEventEditorWindows::CEventEditorWindows;
    PartEdit EditEventNames(const std::string&, int32_t, CIDList&, PersonsLimits&, bool) override
    {
        // For names the read-only state shows in which method is called: this one to edit,
        // ShowAttendees to look only. The bool passed here is therefore not logged.
        log.push_back("names");
        return {};
    }
    void ShowAttendees(const CScheduleEvent&) override { log.push_back("names read-only"); }
    PartEdit EditRecurrence(CRecurringInfo&, int64_t, bool readOnly) override { return Record("recur", readOnly); }
    PartEdit EditAgenda(std::string&, const std::string&, bool readOnly) override
    {
        return Record("agenda", readOnly);
    }
    PartEdit EditWebLink(std::string&, bool readOnly) override { return Record("link", readOnly); }
    PartEdit EditLinkedContacts(CIDList&, ContactLimits*, bool readOnly) override { return Record("contacts", readOnly); }
    std::vector<std::string> log;

private:
    PartEdit Record(const std::string& what, bool readOnly)
    {
        log.push_back(what + (readOnly ? " read-only" : ""));
        return {};
    }
};

class SatelliteTest : public EditingTest {};

TEST_F(SatelliteTest, EachSatelliteIsReadOnlyWithoutItsRightOnAnExistingEvent)
{
    // An event of bob's that ann (the current user) edits.
    TAutoPtr<CScheduleEvent> event = MakeEvent("Review", kMonday9, kMonday9 + kHour);
    // The owner is bob while ann is the current user, so the dialog has to go by the rights bob
    // grants her.
    event->SetOwner(bob.get());
    app->AddEvent("north", bob->GetID(), *event, false);
    struct Case {
        const char* what;
        uint32_t rights;  // of ann on bob
        int mode;
        bool readOnly;
        std::vector<std::string> expected;
    };
    const uint32_t view = 0x2;
    // Each bit frees one satellite; recurrence has none of its own and follows the time right.
    // With view | agenda, which is 0x200002, the agenda alone opens for editing and the other four
    // are read-only.
    const uint32_t names = 0x40000, agenda = 0x200000, link = 0x400000, time = 0x20, contacts = 0x800000;
    const Case cases[] = {
        {"only the agenda right", view | agenda, EDM_Edit, false,
         {"names read-only", "agenda", "link read-only", "recur read-only", "contacts read-only"}},
        {"names, link, time and contacts", view | names | link | time | contacts, EDM_Edit, false,
         {"names", "agenda read-only", "link", "recur", "contacts"}},
        {"read-only dialog", view | names | agenda | link | time | contacts, EDM_Edit, true,
         {"names read-only", "agenda read-only", "link read-only", "recur read-only", "contacts read-only"}},
        {"a new event tests no right", 0, EDM_New, false, {"names", "agenda", "link", "recur", "contacts"}},
    };
    for (const Case& c : cases) {
        Grant(*bob, *ann, c.rights);
        // A new recorder for each case, so that its log starts empty and holds this dialog's calls
        // alone.
        CRecordingEditors recorder(*app);
        CDlgEvent dialog(*app, recorder);
        // A new event has no stored event to pass. Its case grants no rights at all and still
        // expects every part to be editable.
        dialog.Setup(c.mode, c.mode == EDM_New ? nullptr : event.get(), "north", OS_All, c.readOnly);
        // The ids are in the order of the expected logs, which are compared as whole lists. The
        // recorder's editors open no window, so each OnCommand returns at once and the final
        // cancel ends DoModal.
        CDlgEvent::SetOpenHook([](CEventDlgWnd& window) {
            for (int id : {IDC_EV_NAMES, IDC_EV_AGENDA, IDC_EV_LINK, IDC_EV_RECUR, IDC_EV_CONTACTS})
                window.OnCommand(id, 0);
            window.OnCancel();
        });
        dialog.DoModal();
        EXPECT_EQ(recorder.log, c.expected) << c.what;
    }
}

// The contacts dialog gets the event's contact limits and gives them back;
// the event dialog takes the contacts and limits only with the changed flag.
class CLimitsEditors : public CEventEditorWindows {
public:
    using CEventEditorWindows::CEventEditorWindows;
    PartEdit EditLinkedContacts(CIDList& linked, ContactLimits* limits, bool) override
    {
        if (limits == nullptr)
            return {};
        // The limits go in and come back through the same pointer, so what the dialog sent has to
        // be copied before it is overwritten.
        given = *limits;
        linked = CIDList{7, 8};
        *limits = {true, 2, 5, false, 0};
        // The new contacts and limits are written in both runs and the first value stays true; the
        // changed flag is the only difference the event dialog can act on.
        return {true, changed};
    }
    bool changed = false;
    ContactLimits given;
};

TEST_F(SatelliteTest, TheContactLimitsGoToTheContactsDialogAndBackOnlyWhenChanged)
{
    for (bool changed : {false, true}) {
        CLimitsEditors editors(*app);
        editors.changed = changed;
        CDlgEvent dialog(*app, editors);
        dialog.Setup(EDM_New, nullptr, "north", OS_All, false);
        // Off, 1 and 9 all differ from the on, 2 and 5 the editor gives back, so each field shows
        // by itself whether it was taken over.
        dialog.contactLimits = false;
        dialog.contactsMin = 1;
        dialog.contactsMax = 9;
        CDlgEvent::SetOpenHook([](CEventDlgWnd& window) {
            window.OnCommand(IDC_EV_CONTACTS, 0);
            window.OnCancel();
        });
        dialog.DoModal();
        EXPECT_FALSE(editors.given.on);
        EXPECT_EQ(editors.given.min, 1);
        EXPECT_EQ(editors.given.max, 9);
        EXPECT_TRUE(editors.given.editable);
        // With changed false the dialog must still hold off, 1 to 9 and no contacts, though the
        // editor wrote other values; with changed true it holds on, 2 to 5 and contacts 7 and 8.
        EXPECT_EQ(dialog.contactLimits, changed);
        EXPECT_EQ(dialog.contactsMin, changed ? 2 : 1);
        EXPECT_EQ(dialog.contactsMax, changed ? 5 : 9);
        EXPECT_EQ(dialog.contacts, changed ? CIDList({7, 8}) : CIDList());
    }
}

}  // namespace
