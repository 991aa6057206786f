// The record pane and its editor sheet, driven through the controls by id in
// a started client, with a recording stand-in for the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

#include "app/OwnerDrawControls.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactEditCtrl.h"
#include "editing/WebLink.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "platform/ui/DateTimeCtrl.h"
#include "res/StringTable.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/PasteLaw.h"
#include "tests/support/RepeatedHourRows.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StoredTextEdits.h"
#include "tests/support/TypeKeys.h"
#include "views/framework/TextDisplay.h"

namespace {

// The view as the pane sees it: the current contact and what was asked of it.
class CRecordingRecordHost : public IContactRecordHost {
public:
    int32_t GetCurrentContact() const override { return current; }
    bool IsRecordEditable() const override { return editable; }
    bool HasNewContactRight() const override { return newRight; }
    // Counts the request before it decides, so a refused one shows in lockRequests too. A refusal
    // leaves the locked flag as it was.
    bool EnsureEditLock(bool) override
    {
        ++lockRequests;
        if (refuseLock)
            return false;
        // A new record (current below 0) is granted the edit without a lock, as there is no stored
        // contact to hold. A later release is then not counted.
        locked = current >= 0;
        return true;
    }
    // Counts a release just when a lock is held, so the tests can expect exactly 1 however often
    // the pane calls this after an edit ends.
    void ReleaseEditLockIfHeld() override
    {
        if (locked)
            ++releases;
        locked = false;
    }
    // Moves the current contact along, as the view would, so that the pane's next question to the
    // host is answered with the id just stored.
    void AdoptContact(int32_t contactId) override { current = contactId; adopted.push_back(contactId); }
    void OnRecordMarkChanged(bool marked) override { marks.push_back(marked); }
    // Records the request and changes the current contact, but does not load anything into the
    // pane. A test that needs the boxes refilled calls ShowRecord itself.
    void ShowContact(int32_t contactId) override { current = contactId; shown.push_back(contactId); }
    void ShowRecordLayout() override { ++layoutRequests; }

    // Below 0 stands for a record not stored yet, which is how the pane is opened for a new
    // contact.
    int32_t current = -1;
    bool editable = true;
    bool newRight = true;
    bool refuseLock = false;
    bool locked = false;
    int lockRequests = 0;
    int releases = 0;
    int layoutRequests = 0;
    std::vector<int32_t> adopted, shown;
    std::vector<bool> marks;
};

// Common ground for the pane's tests: the recording host, a clock the tests move by hand, and
// helpers that store a contact, show it, type into it and read it back. The derived classes choose
// in their constructors whether the client starts offline or on a server.
class ContactEditorBase : public ContactsTest {
protected:
    // The opener is set through a free function and outlasts a test, while the one a test installs
    // refers to that test's local variables. It has to be taken out before the next test runs.
    ~ContactEditorBase() override { SetWebLinkOpener({}); }

    // A stored contact of ann's; its id.
    int32_t Store(const std::function<void(CContact&)>& fill)
    {
        TAutoPtr<CContact> contact = MakeContact("Ada");
        contact->LastName = "Lovelace";
        // Runs after the default names are set and before the contact is stored, so a test can
        // override the names as well as add fields.
        fill(*contact);
        EXPECT_TRUE(service->AddContact(*contact));
        return contact->GetID();
    }
    TAutoPtr<CContact> Load(int32_t id)
    {
        // Goes back to the service, so the tests compare what was stored and not what the boxes
        // still show.
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        return contact;
    }
    // A pane showing the contact, laid out as the view lays it out.
    std::unique_ptr<CContactQuendraEditCtrl> MakePane(int32_t id, QSize size = QSize(720, 455))
    {
        // Set before the record is shown, because the pane asks its host which contact is current
        // and whether it may be edited.
        host.current = id;
        auto pane = std::make_unique<CContactQuendraEditCtrl>(*service, contacts, host);
        // Reads the member at each call, so a test moves the pane's time by changing now, for
        // example by 5 seconds before typing.
        pane->clock = [this] { return now; };
        pane->resize(size);
        pane->SetContentSize(685, 455);
        pane->MarkReady();
        pane->show();
        pane->ShowRecord(id);
        Pump();
        return pane;
    }
    static CContactMainEditPage& Main(CContactQuendraEditCtrl& pane) { return pane.Sheet().MainPage(); }
    // Turns to the Details page before handing it out and leaves it in front. A test that then
    // works on the Main page as a user would has to turn back with ShowMainPage.
    static CContactDetailsEditPage& Details(CContactQuendraEditCtrl& pane)
    {
        pane.Sheet().ShowDetailsPage();
        return pane.Sheet().DetailsPage();
    }
    // Types into a box as the user does: focus, then the edit signal.
    static void Type(CDialog& page, int id, const std::string& text)
    {
        QWidget* box = page.GetDlgItem(id);
        box->setFocus();
        // Qt delivers no focus event from setFocus while the window is not active, which can be so
        // in a test run. Sending one by hand makes the page's focus handling run either way.
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(box, &focusIn);
        if (auto* line = dynamic_cast<QLineEdit*>(box)) {
            // Inserting over the selection replaces the old text and emits textEdited, the signal
            // of a user's edit. setText would change the box without it, and the pane would not
            // see an edit. An empty text deletes the selection.
            line->selectAll();
            line->insert(QString::fromStdString(text));
        } else if (auto* combo = dynamic_cast<QComboBox*>(box)) {
            // An editable combo box is typed into through its line edit, so the same edit signal
            // is sent as for a plain box.
            combo->lineEdit()->selectAll();
            combo->lineEdit()->insert(QString::fromStdString(text));
        } else if (auto* plain = dynamic_cast<QPlainTextEdit*>(box)) {
            plain->selectAll();
            plain->insertPlainText(QString::fromStdString(text));
        }
    }
    // Empties a box, then types text into it key by key.
    static void TypeOver(CDialog& page, int id, const QString& text)
    {
        Type(page, id, "");
        TypeKeys(page.GetDlgItem(id), text);
    }
    static bool ButtonsEnabled(CContactQuendraEditCtrl& pane)
    {
        // Revert, Save and Save && New are expected to change together. One enabled button out of
        // three, say, gives a count of 1, fails the check below and returns false.
        const int ids[] = {CContactQuendraEditCtrl::kRevertId, CContactQuendraEditCtrl::kSaveId,
                           CContactQuendraEditCtrl::kSaveNewId};
        int enabled = 0;
        for (int id : ids)
            enabled += pane.findChild<QPushButton*>(QString::number(id))->isEnabled() ? 1 : 0;
        EXPECT_TRUE(enabled == 0 || enabled == 3) << enabled;
        return enabled == 3;
    }
    static std::string Label(CContactQuendraEditCtrl& pane, int id)
    {
        // The pane's controls carry their id as the object name, which is how the labels and the
        // buttons are found here.
        return dynamic_cast<CTextDisplay*>(pane.findChild<QWidget*>(QString::number(id)))->GetText();
    }
    void Grab(QWidget& widget, const std::string& name)
    {
        // Pictures are written only when the environment names a folder; otherwise the call does
        // nothing, and the tests that use it rest on their other checks.
        if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
            widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name));
    }

    CRecordingRecordHost host;
    int64_t now = CDateTime().value;
};

class ContactEditorTest : public ContactEditorBase {
protected:
    // gtest's ASSERT macros cannot stand in a constructor, hence EXPECT. A failed start is
    // reported, but the test body still runs after it.
    ContactEditorTest() { EXPECT_TRUE(StartOffline()); }

    // A half-hour event of ann from that instant, stored; its id.
    int32_t AddEventAt(int64_t utc, const char* title)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(*service, {ann->GetID()}, UtcToLocalSeconds(utc), 1800, title));
        CScheduleEventInfo& info = event->GetInfo();
        // The instant goes in as UTC times, and the event is turned to local times afterwards. A
        // local clock time alone could not say which copy of a repeated hour is meant, and the
        // tests in New York's repeated hour depend on that.
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(utc, utc + 1800);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        EXPECT_TRUE(service->AddEvent(*event));
        return event->GetID();
    }
};

// Custom fields are defined per server: the client runs on one.
class ContactEditorServerTest : public ContactEditorBase {
protected:
    ContactEditorServerTest() { EXPECT_TRUE(StartOnServer()); }
};

// Filling a box and typing into it both change its text, and only the second may start an edit.
// The check is made after the first show, after a reload and after turning to the Details page,
// since each of them fills boxes.
TEST_F(ContactEditorTest, ShowingAContactFillsTheBoxesWithoutStartingAnEdit)
{
    // The values are ones a careless fill would alter: a city that begins a suggestion, a country
    // with a trailing blank, notes of two lines.
    const int32_t id = Store([](CContact& c) {
        c.Title = "Countess";
        c.State = "CA";
        c.City = "San";
        c.Country = "Albania ";
        c.Salutation = "Dr.";
        c.Notes = "line one\nline two";
        c.Custom9 = "nine";
        c.Web = "example.org";
    });
    auto pane = MakePane(id);
    CContactMainEditPage& main = Main(*pane);
    EXPECT_EQ(main.GetDlgItemText(329), "Ada");
    EXPECT_EQ(main.GetDlgItemText(110), "Countess");
    EXPECT_EQ(main.GetDlgItemText(126), "line one\nline two");
    EXPECT_EQ(main.GetDlgItemAs<QComboBox>(437)->currentText().toStdString(), "Dr.");
    // The city stays as stored although "San Bernadino" begins with it.
    EXPECT_EQ(main.GetDlgItemText(115), "San");
    EXPECT_EQ(main.GetDlgItemAs<QComboBox>(115)->count(), 60);
    EXPECT_EQ(main.GetDlgItemText(117), "Albania ");
    EXPECT_FALSE(pane->IsEditing());
    EXPECT_FALSE(ButtonsEnabled(*pane));
    // An edit time of 0 means that no edit is under way.
    EXPECT_EQ(pane->LastEditTime(), 0);
    // A reload after a change notice is no edit either.
    pane->ReloadRecord(id);
    EXPECT_FALSE(pane->IsEditing());
    EXPECT_FALSE(pane->IsPageModified(0));
    CContactDetailsEditPage& details = Details(*pane);
    EXPECT_EQ(details.GetDlgItemText(332), "nine");
    // Control ids are unique within a page, not across the sheet: 329 is the web address here and
    // the first name on the Main page.
    EXPECT_EQ(details.GetDlgItemText(329), "example.org");
    EXPECT_FALSE(pane->IsEditing());
    // Searching backwards from position 0 tests for a prefix, as the date after "since" depends on
    // the day of the run.
    EXPECT_EQ(Label(*pane, CContactQuendraEditCtrl::kOwnerLabelId).rfind("Owned by: ann since ", 0), 0u)
        << Label(*pane, CContactQuendraEditCtrl::kOwnerLabelId);

    // Saving without a touch stores the city as it was.
    ASSERT_TRUE(pane->Save());
    EXPECT_EQ(Load(id)->City, "San");
    EXPECT_EQ(Load(id)->Country, "Albania ");
}

// Every box of both pages (the notes and the long custom fields are
// multi-line) takes any paste and keeps what it held.
TEST_F(ContactEditorTest, EveryBoxOfBothPagesTakesAnyPaste)
{
    const int32_t id = Store([](CContact& c) {
        c.Notes = "line one\nline two";
        c.Custom9 = "nine";
    });
    auto pane = MakePane(id);
    CScriptedPrompt answers;  // a refusal's message is answered
    // The lower bounds keep the check from passing because no boxes were found.
    EXPECT_GE(pastelaw::CheckEveryBoxTakesAnyPaste(Details(*pane), "details page"), 10u);
    EXPECT_GE(pastelaw::CheckEveryBoxTakesAnyPaste(Main(*pane), "main page"), 20u);
}

TEST_F(ContactEditorTest, TypingLocksAndEnablesTheButtonsRevertRestores)
{
    const int32_t id = Store([](CContact& c) { c.CompanyName = "Engines Ltd"; });
    auto pane = MakePane(id);
    CContactMainEditPage& main = Main(*pane);
    // Moves the clock after the record was shown, so the edit time compared below must have been
    // taken at the typing.
    now += 5;
    Type(main, 111, "Looms Ltd");
    // At least one, as the pane may ask again at each change; how often it asks is left open.
    EXPECT_GE(host.lockRequests, 1);
    EXPECT_TRUE(host.locked);
    EXPECT_TRUE(pane->IsEditing());
    EXPECT_TRUE(ButtonsEnabled(*pane));
    EXPECT_EQ(pane->LastEditTime(), now);
    EXPECT_TRUE(pane->IsPageModified(0));

    // Revert has to undo all that the typing did: the text, the edit state, the buttons and the
    // lock. The release is counted once.
    pane->findChild<QPushButton*>(QString::number(CContactQuendraEditCtrl::kRevertId))->click();
    EXPECT_EQ(main.GetDlgItemText(111), "Engines Ltd");
    EXPECT_FALSE(pane->IsEditing());
    EXPECT_FALSE(ButtonsEnabled(*pane));
    EXPECT_FALSE(host.locked);
    EXPECT_EQ(host.releases, 1);
    EXPECT_EQ(Load(id)->CompanyName, "Engines Ltd");
}

TEST_F(ContactEditorTest, SaveStoresEveryPageAndReleasesTheLock)
{
    const int32_t id = Store([](CContact& c) { c.Marked = false; });
    auto pane = MakePane(id);
    CContactMainEditPage& main = Main(*pane);
    Type(main, 329, "Augusta");
    Type(main, 205, "sesame");
    Type(main, 116, "Ontario");
    main.GetDlgItemAs<QCheckBox>(104)->click();
    CContactDetailsEditPage& details = Details(*pane);
    Type(details, 330, "A-17");
    Type(details, 342, "ten\nlines");
    // Pressed while the Details page is in front, so the values typed on the Main page must be
    // gathered from a page that is not showing.
    pane->findChild<QPushButton*>(QString::number(CContactQuendraEditCtrl::kSaveId))->click();
    TAutoPtr<CContact> saved = Load(id);
    EXPECT_EQ(saved->FirstName, "Augusta");
    EXPECT_EQ(saved->MyPassword, "sesame");
    EXPECT_EQ(saved->State, "Ontario");
    EXPECT_TRUE(saved->Private);
    EXPECT_EQ(saved->ContactNumber, "A-17");
    EXPECT_EQ(saved->Custom10, "ten\r\nlines") << "a line break put in is CR LF";
    EXPECT_FALSE(pane->IsEditing());
    EXPECT_EQ(host.releases, 1);
    // This test sets up no prompt of its own, so the fixture's prompt would have recorded a
    // question or a refusal.
    EXPECT_TRUE(prompt->Questions().empty());
}

// Follows one refused text through each way of leaving the record. The "<" in the title stops a
// save, so Yes and Save && New must both end where they began, with the edit open and the typing
// in its box.
TEST_F(ContactEditorTest, ARefusedSaveKeepsTheRecordAndItsTyping)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    CContactMainEditPage& main = Main(*pane);
    Type(main, 110, "Lady <b>");
    // Yes saves, the save is refused: the record is not left.
    {
        // The one scripted answer goes to the question whether to save. The refusal that follows
        // is the second entry. Each block has a prompt of its own, so its count starts from zero.
        CScriptedPrompt answers({IDYES});
        EXPECT_FALSE(pane->CanLeaveRecord());
        ASSERT_EQ(answers.Questions().size(), 2u);
        EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(33372));
        EXPECT_EQ(answers.Questions()[0].caption, "Save Changes?");
        EXPECT_EQ(answers.Questions()[1].text, "Title: string values may not contain the '<' character.");
        EXPECT_EQ(answers.Questions()[1].caption, "") << "the program's name";
    }
    EXPECT_TRUE(pane->IsEditing());
    EXPECT_EQ(main.GetDlgItemText(110), "Lady <b>");
    // Save && New stops too.
    {
        CScriptedPrompt answers;
        pane->SaveAndNew();
        // Save && New asks the host for an empty record only after a save that worked; doing so
        // here would throw the typing away.
        EXPECT_TRUE(host.shown.empty());
        EXPECT_EQ(answers.Questions().size(), 1u);
    }
    // Cancel stays; No reverts and leaves.
    {
        CScriptedPrompt answers({IDCANCEL});
        EXPECT_FALSE(pane->CanLeaveRecord());
        EXPECT_TRUE(pane->IsEditing());
    }
    {
        CScriptedPrompt answers({IDNO});
        // No is the one answer that leaves with nothing saved: the box returns to the stored
        // title, which is empty.
        EXPECT_TRUE(pane->CanLeaveRecord());
        EXPECT_FALSE(pane->IsEditing());
        EXPECT_EQ(main.GetDlgItemText(110), "");
    }
    EXPECT_TRUE(Load(id)->Title.empty());
}

// The Details page refuses after the Main page's boxes were read: nothing
// reaches the contact, Revert shows it as stored, the typing stays unsaved.
TEST_F(ContactEditorTest, ASaveRefusedByTheDetailsPageLeavesTheContactAsStored)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    Type(Main(*pane), 110, "Countess");
    // One character over the 20 that Number takes, so it is the second page read that refuses,
    // after the Main page's title was already accepted.
    Type(Details(*pane), 330, std::string(21, '7'));
    CScriptedPrompt answers;
    EXPECT_FALSE(pane->Save());
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text,
              "Too many characters entered for Number, only 20 characters allowed for this field.");
    EXPECT_TRUE(Load(id)->Title.empty());
    EXPECT_TRUE(Load(id)->ContactNumber.empty());
    // The Main page must still count as modified although nothing was wrong with it; cleared here,
    // its title would be lost without a word.
    EXPECT_TRUE(pane->IsPageModified(0));
    EXPECT_TRUE(pane->IsEditing());
    pane->Revert();
    EXPECT_EQ(Main(*pane).GetDlgItemText(110), "");
    EXPECT_TRUE(Load(id)->Title.empty());
}

// A character Windows-1252 lacks, typed into any box of either page, is
// refused at save naming it: the contact stays as stored, the typing stays.
TEST_F(ContactEditorTest, TypedTextWithACharacterTheCodePageLacksIsRefusedAtSave)
{
    struct Case {
        int page;  // 0 Main, 1 Details
        int box;
        QString typed;
        const char* named;  // nullptr: saved
    };
    // The message names the first character that cannot be stored: "Łódź" also holds "ź", but "Ł"
    // comes first. The emoji takes two UTF-16 units and must be named whole, as U+1F600. The curly
    // quotes, the dash and the euro sign are in Windows-1252, so that text is saved.
    const Case cases[] = {
        {0, 111, QStringLiteral("Łódź Works"), "\"Ł\" (U+0141)"},
        {0, 329, QStringLiteral("Ana→"), "\"→\" (U+2192)"},
        {0, 126, QStringLiteral("Met at 会议"), "\"会\" (U+4F1A)"},
        {1, 335, QStringLiteral("VIP 😀"), "\"😀\" (U+1F600)"},
        {1, 332, QStringLiteral("Ünïcode “fine” – €"), nullptr},
        {0, 111, QStringLiteral("Café Noël"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const int32_t id = Store([](CContact&) {});
        auto pane = MakePane(id);
        // The cast gives both branches one type. The Details page is turned to just in the cases
        // that type there.
        CDialog& page = c.page == 0 ? static_cast<CDialog&>(Main(*pane)) : Details(*pane);
        TypeOver(page, c.box, c.typed);
        ASSERT_TRUE(pane->IsEditing());
        CScriptedPrompt answers;
        const bool saved = pane->Save();
        TAutoPtr<CContact> stored = Load(id);
        const std::string typed = c.typed.toStdString();
        if (c.named == nullptr) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(answers.Questions().empty());
            // The two cases that are saved go into different boxes, 111 for the company and 332
            // for Custom9, so either field may hold the text.
            EXPECT_TRUE(stored->CompanyName == typed || stored->Custom9 == typed);
            continue;
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(answers.Questions().size(), 1u);
        EXPECT_EQ(answers.Questions()[0].text,
                  std::string("The character ") + c.named +
                      " cannot be stored: other clients of the server could not read it.");
        EXPECT_EQ(page.GetDlgItemText(c.box), typed) << "the typing stays";
        EXPECT_TRUE(pane->IsEditing());
        // The first name starts as "Ada", so the refused "Ana→" is checked against that, while the
        // other fields are checked for being empty.
        EXPECT_EQ(stored->FirstName, "Ada");
        EXPECT_TRUE(stored->CompanyName.empty() && stored->Notes.empty() && stored->Custom1.empty());
    }
}

// A stored text holding a character the code page lacks (an earlier build
// stored it) does not block saving a change elsewhere and is kept byte for
// byte; what is typed is still checked.
TEST_F(ContactEditorTest, AnUntouchedStoredTextDoesNotBlockSavingAnotherChange)
{
    // The literal is split before "d" because d is a hexadecimal digit and would otherwise be read
    // as part of the escape in front of it.
    const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // "Łódź"
    struct Case {
        std::string CContact::*stored;  // holds "Łódź"
        int page;                       // where the change is typed: 0 Main, 1 Details
        int box;                        // -1: Private clicked
        QString typed;
        const char* named;              // nullptr: saved
    };
    // The stored text sits in turn in the page being edited and in the other one, and the change
    // is once a click and otherwise typing. The last case types the same kind of text into another
    // box, where it is new and so is refused.
    const Case cases[] = {
        {&CContact::City, 0, 104, {}, nullptr},
        {&CContact::Title, 0, 112, QStringLiteral("555-0199"), nullptr},
        {&CContact::Custom1, 0, 112, QStringLiteral("555-0199"), nullptr},
        {&CContact::Address2, 1, 330, QStringLiteral("A-17"), nullptr},
        {&CContact::City, 0, 111, QStringLiteral("Kraków Łódź"), "\"\xC5\x81\" (U+0141)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.box));
        const int32_t id = Store([&](CContact& contact) { contact.*c.stored = lodz; });
        // Read back from the service, so the comparison after the save is with the text as the
        // cache returned it.
        const std::string before = Load(id).get()->*c.stored;
        auto pane = MakePane(id);
        Details(*pane);  // both pages built, as after a look at the Details
        pane->Sheet().ShowMainPage();
        CDialog& page = c.page == 0 ? static_cast<CDialog&>(Main(*pane)) : Details(*pane);
        if (c.box == 104)
            page.GetDlgItemAs<QCheckBox>(c.box)->click();
        else
            TypeOver(page, c.box, c.typed);
        ASSERT_TRUE(pane->IsEditing());
        CScriptedPrompt answers;
        const bool saved = pane->Save();
        TAutoPtr<CContact> stored = Load(id);
        EXPECT_EQ(stored.get()->*c.stored, before) << "the untouched text is kept as stored";
        if (c.named != nullptr) {
            EXPECT_FALSE(saved);
            ASSERT_EQ(answers.Questions().size(), 1u);
            EXPECT_EQ(answers.Questions()[0].text,
                      std::string("The character ") + c.named +
                          " cannot be stored: other clients of the server could not read it.");
            EXPECT_TRUE(stored->CompanyName.empty());
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_TRUE(answers.Questions().empty()) << ::testing::PrintToString(answers.Questions().size());
        // Private starts unset, so it may be set after the save in the one case that clicked its
        // box.
        EXPECT_EQ(stored->Private, c.box == 104);
        if (c.box == 112) {
            EXPECT_EQ(stored->BusinessPh, "555-0199");
        }
        if (c.box == 330) {
            EXPECT_EQ(stored->ContactNumber, "A-17");
        }
    }
}

// Another client's texts over the boxes' limits, with a "<" and a middle
// initial of two letters: changing the phone alone saves, and every other
// text goes back as it came.
TEST_F(ContactEditorTest, AnotherClientsOverLongTextsGoBackAsTheyCameWhenAnotherFieldChanges)
{
    // 252 letters, then É, ’ and S make 255 characters: 255 bytes in Windows-1252, but 252 + 2 + 3
    // + 1 = 258 bytes in UTF-8. A limit counted in UTF-8 bytes would cut this text.
    const std::string address2 = std::string(252, 'b') + "\xC3\x89\xE2\x80\x99S";  // 255 bytes there
    const std::string city = std::string(100, 'c');
    const std::string zip = std::string(32, '9');
    const std::string title = "<CEO>";
    // Holds the three kinds of line break, CR LF, a lone CR and a lone LF. Rewriting them to one
    // kind would change notes the user never touched.
    const std::string notes = "Gate\r\ncode\r4711\n";
    const std::string custom1 = std::string(255, 'x');
    const int32_t id = Store([&](CContact& c) {
        c.Address2 = address2;
        c.Address2Ship = address2;
        c.City = city;
        c.Zipcode = zip;
        c.Title = title;
        c.MiddleInitial = "AB";
        c.Notes = notes;
        c.Custom1 = custom1;
    });
    auto pane = MakePane(id);
    Details(*pane);  // both pages built
    pane->Sheet().ShowMainPage();
    CContactMainEditPage& main = Main(*pane);
    EXPECT_EQ(main.GetDlgItemText(114), address2) << "shown whole";
    EXPECT_EQ(main.GetDlgItemText(330), "AB");
    // The phone number is the only thing edited, so every other field compared below has to come
    // from the stored contact and not from a checked or shortened box.
    TypeOver(main, 112, QStringLiteral("555-0199"));
    CScriptedPrompt answers;
    EXPECT_TRUE(pane->Save());
    EXPECT_TRUE(answers.Questions().empty()) << (answers.Questions().empty() ? "" : answers.Questions()[0].text);
    TAutoPtr<CContact> stored = Load(id);
    EXPECT_EQ(stored->BusinessPh, "555-0199");
    EXPECT_EQ(stored->Address2, address2);
    EXPECT_EQ(stored->Address2Ship, address2);
    EXPECT_EQ(stored->City, city);
    EXPECT_EQ(stored->Zipcode, zip);
    EXPECT_EQ(stored->Title, title);
    EXPECT_EQ(stored->MiddleInitial, "AB");
    EXPECT_EQ(stored->Notes, notes);
    EXPECT_EQ(stored->Custom1, custom1);

    // Typed over, the same texts are checked: a middle initial takes one
    // character, and a typed "<" is refused by name.
    auto* middle = main.GetDlgItemAs<QLineEdit>(330);
    middle->clear();
    // Keys are sent one by one so that the box's own length limit acts. X fills it, Y and Z are
    // dropped, although the box showed the stored "AB" before.
    for (const char key : {'X', 'Y', 'Z'}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier, QString(QChar(key)));
        QApplication::sendEvent(middle, &press);
    }
    EXPECT_EQ(middle->text().toStdString(), "X");
    TypeOver(main, 110, QStringLiteral("<Boss>"));
    EXPECT_FALSE(pane->Save());
    // The same prompt saw the first save, which asked nothing, so the one entry is this refusal.
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text, "Title: string values may not contain the '<' character.");
    // The whole save is refused because of the title, so the "X" typed as the middle initial is
    // not stored either.
    EXPECT_EQ(Load(id)->MiddleInitial, "AB");
}

// Notes as another client stored them, left alone or edited with keys: each
// line break and no-break space the user did not touch is saved as it came.
TEST_F(ContactEditorTest, NotesKeepTheLineBreaksAndSpacesTheUserLeftAlone)
{
    // Runs each stored text against each way of editing it; the expected result comes from the
    // case itself, computed for that edit.
    for (const StoredTextCase& c : StoredTextCases()) {
        for (StoredTextEdit edit : kEveryStoredTextEdit) {
            SCOPED_TRACE(std::string(c.what) + ", " + StoredTextEditName(edit));
            const int32_t id = Store([&](CContact& contact) { contact.Notes = c.stored; });
            auto pane = MakePane(id);
            CContactMainEditPage& main = Main(*pane);
            // Leaving the notes alone starts no edit, so another box is changed to give the save
            // something to do.
            if (edit == StoredTextEdit::Untouched)
                TypeOver(main, 112, QStringLiteral("555-0199"));
            EditStoredText(main.GetDlgItemAs<QPlainTextEdit>(126), edit);
            ASSERT_TRUE(pane->IsEditing());
            CScriptedPrompt answers;
            ASSERT_TRUE(pane->Save());
            EXPECT_EQ(Load(id)->Notes, c.After(edit));
        }
    }
}

// Stamps another client left at 0 show nothing, not the last day of 1969.
TEST_F(ContactEditorTest, StampsOfZeroShowNothing)
{
    // One zone on each side of UTC: instant 0 is 19:00 on 12/31/1969 in New York and 5:30 on
    // 1/1/1970 in Kolkata.
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        ScopedTimeZone here(zone);
        const int32_t id = Store([](CContact& c) {
            // Stamps are kept as local seconds, so an instant of 0 is stored as -18000 in New York
            // and 19800 in Kolkata. Testing the stored number for zero would miss both.
            c.CreatedOn = c.LastModified = c.OwnerChangedOn = UtcToLocalSeconds(0);
        });
        auto pane = MakePane(id);
        EXPECT_EQ(Label(*pane, CContactQuendraEditCtrl::kOwnerLabelId), "Owned by: ann") << zone;
        EXPECT_EQ(Label(*pane, CContactQuendraEditCtrl::kModifiedLabelId), "Modified by: ann") << zone;
        EXPECT_EQ(Label(*pane, CContactQuendraEditCtrl::kCreatedLabelId), "Created by: ann") << zone;
    }
}

TEST_F(ContactEditorTest, ARefusedAutomaticSaveAsksOnceAndWaitsAgain)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    // 20 digits where Business # takes 19, so the automatic save is bound to be refused.
    Type(Main(*pane), 112, std::string(20, '5'));
    // Moves the clock by exactly the automatic save's period; reaching the limit is enough, it
    // need not be passed.
    now += CContactQuendraEditCtrl::kAutoSaveSeconds;
    CScriptedPrompt answers;
    // The call made by the idle check, as opposed to the user's own save. It must not leave the
    // record when the save is refused.
    pane->EndEdit(false);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text,
              "Too many characters entered for Business #, only 19 characters allowed for this field.");
    EXPECT_TRUE(pane->IsEditing());
    // The edit time starts again: the next check waits a full period.
    EXPECT_EQ(pane->LastEditTime(), now);
}

// The idle check's automatic save and another leave request may come while
// the question is up (a nested event loop): neither acts.
TEST_F(ContactEditorTest, WhileTheQuestionIsUpNothingElseEndsTheEdit)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    Type(Main(*pane), 111, "Asked Ltd");
    CScriptedPrompt answers({IDCANCEL});
    // Starts as true so that the test fails if the hook below never runs.
    bool nestedLeave = true;
    // Runs while the question is open, in place of the events a message box would let through.
    // Both calls must return without asking anything, or a second question would appear on top of
    // the first.
    answers.onQuestion = [&](const std::string&) {
        nestedLeave = pane->CanLeaveRecord();
        pane->EndEdit(false);
    };
    EXPECT_FALSE(pane->CanLeaveRecord());
    EXPECT_FALSE(nestedLeave);
    EXPECT_EQ(answers.Questions().size(), 1u);
    EXPECT_TRUE(pane->IsEditing());
    // The automatic save inside the question must not store the text the user is just being asked
    // about.
    EXPECT_TRUE(Load(id)->CompanyName.empty());
}

TEST_F(ContactEditorTest, ANewContactIsSavedWithTheUserAsOwnerAndAdopted)
{
    auto pane = MakePane(-1);
    CContactMainEditPage& main = Main(*pane);
    EXPECT_EQ(Label(*pane, CContactQuendraEditCtrl::kOwnerLabelId), "Owned by: ");
    // A new record has no salutation chosen, not the first entry of the list.
    EXPECT_EQ(main.GetDlgItemAs<QComboBox>(437)->currentIndex(), -1);
    EXPECT_FALSE(main.GetDlgItemAs<QCheckBox>(160)->isChecked());
    Type(main, 331, "Babbage");
    // The country chosen from the list keeps its trailing blank.
    auto* country = main.GetDlgItemAs<QComboBox>(117);
    country->setFocus();
    // Entry 2 is "Algeria ", after "USA" and "Albania ".
    country->setCurrentIndex(2);
    // Qt sends activated when the user picks an entry, not when code sets the index, so the signal
    // is sent here to stand for the user's choice.
    emit country->activated(2);
    ASSERT_GE(host.lockRequests, 1);
    pane->SaveAndNew();
    // The new contact has no id until it is stored; the pane reports the id to the host, and that
    // is where the test gets it.
    ASSERT_EQ(host.adopted.size(), 1u);
    TAutoPtr<CContact> saved = Load(host.adopted[0]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->LastName, "Babbage");
    EXPECT_EQ(saved->Country, "Algeria ");
    ASSERT_NE(saved->GetOwner(), nullptr);
    EXPECT_EQ(saved->GetOwner()->GetID(), ann->GetID());
    EXPECT_EQ(saved->GetCreator()->GetID(), ann->GetID());
    // Save && New then shows an empty record.
    EXPECT_EQ(host.shown, std::vector<int32_t>{-1});
    // Save && New also asks the view to bring the record layout forward, once.
    EXPECT_EQ(host.layoutRequests, 1);
}

// A contact without a date (0, as other clients store it) shows none, in any
// zone, where the picker would show the epoch (12/31/1969 in New York);
// saving another change keeps it without one, and a date typed is stored.
TEST_F(ContactEditorTest, AContactWithoutADateShowsNoneAndKeepsIt)
{
    // Days from 1970 to 3/14/2027 times 86400, that is 20891 * 86400 = 1804982400: midnight of
    // that day in local seconds. No zone enters into it, so both rounds expect the same number.
    const int64_t typedDay = int64_t{QDate(1970, 1, 1).daysTo(QDate(2027, 3, 14))} * 86400;
    const std::pair<const char*, const char*> zones[] = {{"America/New_York", "contact-main-no-date-ny.png"},
                                                         {"Asia/Kolkata", "contact-main-no-date-kolkata.png"}};
    for (const auto& [zone, picture] : zones) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone pinned(zone);
        const int32_t id = Store([](CContact& c) { c.ContactDate = UtcToLocalSeconds(0); });
        auto pane = MakePane(id);
        CContactMainEditPage& main = Main(*pane);
        auto* picker = main.GetDlgItemAs<CDateTimeCtrl>(460);
        EXPECT_EQ(picker->text().trimmed().toStdString(), "");
        Grab(*pane, picture);

        Type(main, 110, "Countess");
        ASSERT_TRUE(pane->Save());
        EXPECT_EQ(Load(id)->Title, "Countess");
        // Compared as an instant, since "no date" is stored as a nonzero local value in these
        // zones.
        EXPECT_EQ(LocalToUtcSeconds(Load(id)->ContactDate), 0) << "still without a date";
        EXPECT_EQ(picker->text().trimmed().toStdString(), "");

        // The same record is edited again after its save, to show that a contact without a date
        // can still be given one.
        QTest::keyClicks(picker, QStringLiteral("3/14/2027"));
        // Typing alone leaves the picker with unfinished text; committing turns it into a date and
        // is expected to start the edit.
        ASSERT_TRUE(picker->CommitTyping());
        EXPECT_TRUE(pane->IsEditing());
        ASSERT_TRUE(pane->Save());
        EXPECT_EQ(Load(id)->ContactDate, typedDay);
    }
}

TEST_F(ContactEditorTest, TypedAddressTextIsNotCompletedFromTheLists)
{
    auto pane = MakePane(Store([](CContact&) {}));
    CContactMainEditPage& main = Main(*pane);
    pane->show();
    // The window is made active and the keys go one at a time to the focused line edit, as that is
    // how a completion would be set off. Putting the text in at once would prove less.
    QApplication::setActiveWindow(pane->window());
    auto* country = main.GetDlgItemAs<QComboBox>(117);
    country->lineEdit()->setFocus();
    // The list holds "Algeria ": the typed "Al" stays.
    for (const auto& [key, text] : {std::pair{Qt::Key_A, "A"}, std::pair{Qt::Key_L, "l"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
        QApplication::sendEvent(country->lineEdit(), &press);
    }
    EXPECT_EQ(country->currentText().toStdString(), "Al");
}

TEST_F(ContactEditorTest, SavingAContactDeletedMeanwhileSaysSo)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    Type(Main(*pane), 111, "Gone Ltd");
    // Removed behind the pane's back, with the edit open, as another client's delete would do.
    ASSERT_TRUE(service->RemoveContact(id));
    CScriptedPrompt answers;
    // Save reports success although nothing was stored: there is no contact left to return to, so
    // the edit ends and the record may be left. A failure here would hold the user on a record
    // that cannot be saved.
    EXPECT_TRUE(pane->Save());
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(33590));
    EXPECT_FALSE(pane->IsEditing());
}

TEST_F(ContactEditorTest, ARefusedLockKeepsTheRecordUntouched)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    // Set after the record is shown, so that the refusal meets the user's first change.
    host.refuseLock = true;
    CContactMainEditPage& main = Main(*pane);
    auto* privateBox = main.GetDlgItemAs<QCheckBox>(104);
    privateBox->click();
    // A check box changes its own state before anyone is asked, so after the refusal the pane must
    // put the tick back.
    EXPECT_FALSE(privateBox->isChecked());
    EXPECT_FALSE(pane->IsEditing());
}

TEST_F(ContactEditorTest, CategoriesOfOneNameKeepTheirIds)
{
    int32_t ids[2] = {};
    for (int32_t& categoryId : ids) {
        TAutoPtr<CCategory> category;
        category.Reset(new CCategory());
        category->SetCategoryName("Suppliers");
        ASSERT_TRUE(service->AddCategory(*category));
        categoryId = category->GetID();
    }
    // Takes the second of the two categories. A lookup by name would find the first and go
    // unnoticed with any other choice.
    const int32_t id = Store([&ids](CContact& c) { c.CategoryID = ids[1]; });
    auto pane = MakePane(id);
    // The categories are loaded into the box first and the record is shown again, so that the
    // entry is picked from the filled list.
    pane->RefreshCategories();
    pane->ShowRecord(id);
    auto* box = Main(*pane).GetDlgItemAs<CQDIDComboBox>(404);
    ASSERT_GE(box->currentIndex(), 0);
    EXPECT_EQ(box->GetEntryId(box->currentIndex()), ids[1]);
    // A change in another box makes the save write the record, with the category taken from its
    // box.
    Type(Main(*pane), 111, "Touched");
    ASSERT_TRUE(pane->Save());
    EXPECT_EQ(Load(id)->CategoryID, ids[1]);
}

TEST_F(ContactEditorTest, ThePasswordNeverReachesTheClipboard)
{
    const int32_t id = Store([](CContact& c) { c.MyPassword = "secret"; });
    auto pane = MakePane(id);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    auto* password = Main(*pane).GetDlgItemAs<QLineEdit>(205);
    password->setFocus();
    QApplication::setActiveWindow(pane.get());
    // The whole password is selected, so both commands have something to take.
    password->selectAll();
    pane->EditCopy();
    pane->EditCut();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
    // Cut must not remove the text either; a password deleted but not copied would be lost.
    EXPECT_EQ(password->text().toStdString(), "secret");
}

TEST_F(ContactEditorTest, LinksOpenThroughTheDesktopEncoded)
{
    std::vector<std::string> opened;
    bool answer = true;
    // Captures answer by reference, so the test can later turn the opener into one that finds no
    // program.
    SetWebLinkOpener([&](const std::string& url) {
        opened.push_back(url);
        return answer;
    });
    const int32_t id = Store([](CContact& c) {
        // Outer blanks are cut off and the characters "?", "=", "&" and "/" are percent-encoded,
        // so the text stays one address and adds no copy or attachment to the mail. The second "@"
        // is kept as it is.
        c.Email = " ada@example.org?bcc=eve@x.org&attach=/etc/passwd ";
        c.Web = "  example.org/engines  ";
    });
    auto pane = MakePane(id);
    Main(*pane).OnEmailLink();
    CContactDetailsEditPage& details = Details(*pane);
    details.OnWebLink();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "mailto:ada@example.org%3Fbcc%3Deve@x.org%26attach%3D%2Fetc%2Fpasswd");
    EXPECT_EQ(opened[1], "http://example.org/engines");
    // No program for the link: each names its own kind.
    answer = false;
    CScriptedPrompt answers;
    Main(*pane).OnEmailLink();
    details.OnWebLink();
    ASSERT_EQ(answers.Questions().size(), 2u);
    EXPECT_NE(answers.Questions()[0].text.find("supplied  email address.\nYou must have an email client"),
              std::string::npos);
    EXPECT_NE(answers.Questions()[1].text.find("web address"), std::string::npos);
    // Empty texts open nothing.
    const int32_t blank = Store([](CContact&) {});
    pane->ShowRecord(blank);
    host.current = blank;
    opened.clear();
    Main(*pane).OnEmailLink();
    details.OnWebLink();
    EXPECT_TRUE(opened.empty());
}

TEST_F(ContactEditorServerTest, TheDetailsChecksNameTheFieldsByTheirLabels)
{
    // Gives one custom field a label. Messages then call its box "Birthday", while a field without
    // a label is named by its number, as "Custom Field 1" below.
    CCustomField field(3, CCustomField::contactField, app->GetIdentity().serverName);
    field.SetFieldName("Birthday");
    ASSERT_TRUE(service->AddCustomField(field));
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    CContactDetailsEditPage& details = Details(*pane);
    EXPECT_EQ(details.GetDlgItemText(474), "Birthday");
    const struct {
        std::vector<std::pair<int, std::string>> texts;
        std::string message;  // empty: saved
    } cases[] = {
        {{{340, std::string(255, 'b')}}, "Too many characters entered for Birthday, only 254 characters allowed for this field."},
        {{{330, std::string(21, '7')}}, "Too many characters entered for Number, only 20 characters allowed for this field."},
        // Each of the first eight custom fields is checked whole before the next.
        {{{335, "a<b"}, {339, std::string(255, 'x')}}, "Custom Field 1: string values may not contain the '<' character."},
        // From Custom Field 9 on, lengths come first.
        {{{332, "<"}, {330, std::string(21, '7')}}, "Too many characters entered for Number, only 20 characters allowed for this field."},
        {{{332, std::string(32767, 'n')}, {330, std::string(20, '7')}}, ""},
    };
    for (const auto& c : cases) {
        // Shows the stored record anew, so the text refused in the round before is gone and cannot
        // cause this round's message.
        pane->ShowRecord(id);
        for (const auto& [box, text] : c.texts)
            Type(details, box, text);
        CScriptedPrompt answers;
        const bool saved = pane->Save();
        EXPECT_EQ(saved, c.message.empty()) << c.message;
        if (!c.message.empty()) {
            ASSERT_EQ(answers.Questions().size(), 1u);
            EXPECT_EQ(answers.Questions()[0].text, c.message);
        }
    }
    // The last case is accepted, and its long text must arrive uncut.
    EXPECT_EQ(Load(id)->Custom9.size(), 32767u);
}

TEST_F(ContactEditorTest, ATallerPaneGrowsTheSheetASmallerOneScrolls)
{
    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    const int initial = pane->Sheet().height();
    pane->resize(720, 600);
    Pump();
    // The pane grew from 455 to 600, and all 145 pixels go to the sheet.
    EXPECT_EQ(pane->Sheet().height(), initial + 145);
    const QRect save = pane->findChild<QPushButton*>(QString::number(CContactQuendraEditCtrl::kSaveId))->geometry();
    // QRect's bottom is the last row inside the rectangle, so one more is the first row below the
    // sheet: the buttons move down with it.
    EXPECT_EQ(save.top(), pane->Sheet().geometry().bottom() + 1);
    Grab(*pane, "contact-tall.png");
    pane->resize(500, 300);
    Pump();
    // At 300 the pane is lower than the content size of 455, so the sheet keeps its first height
    // and the rest is reached by scrolling.
    EXPECT_EQ(pane->Sheet().height(), initial);
    EXPECT_GT(pane->GetScrollBar(SB_VERT).max, 0);
    EXPECT_EQ(pane->GetVertLineStep(0, 0), pane->GetClientRect().Height() / 5);
    pane->VScroll(SB_LINEDOWN, 0);
    // Scrolling moves the sheet itself: its top is the scroll position with the sign turned.
    EXPECT_EQ(pane->Sheet().geometry().top(), -pane->GetScrollPos(SB_VERT));
    EXPECT_LT(pane->Sheet().geometry().top(), 0);
}

TEST_F(ContactEditorTest, PicturesOfThePages)
{
    const int32_t id = Store([](CContact& c) {
        c.Title = "Countess";
        c.Address1 = "12 St James's Square";
        c.State = "Ontario";
        c.City = "Ottawa";
        c.BusinessPh = "555-0100";
        c.Email = "ada@example.org";
        c.Notes = "Met at the exhibition.";
    });
    const int32_t partial = Store([](CContact& c) { c.Reconciled = 7; });
    auto pane = MakePane(id);
    Grab(*pane, "contact-main-stored.png");
    pane->Sheet().ShowDetailsPage();
    Pump();
    Grab(*pane, "contact-details-stored.png");
    // A contact fetching its links is read-only (the view's rule).
    host.current = partial;
    // The pane takes the answer from its host when a record is shown, so this is set before the
    // call.
    host.editable = false;
    pane->ShowRecord(partial);
    EXPECT_EQ(pane->Sheet().DetailsPage().GetDlgItemText(469), LoadStringResource(271));
    EXPECT_FALSE(pane->Sheet().DetailsPage().GetDlgItem(329)->isEnabled());
    Pump();
    Grab(*pane, "contact-details-partial.png");
    pane->Sheet().ShowMainPage();
    EXPECT_EQ(Main(*pane).GetDlgItemText(469), LoadStringResource(271));
    // Control 160 stays usable in a record that is otherwise read-only, while the first name's box
    // next to it is disabled.
    EXPECT_TRUE(Main(*pane).GetDlgItem(160)->isEnabled());
    EXPECT_FALSE(Main(*pane).GetDlgItem(329)->isEnabled());
    Pump();
    Grab(*pane, "contact-main-partial.png");
    host.current = -1;
    host.editable = true;
    pane->ShowRecord(-1);
    Main(*pane).ShowAddress(1);
    Pump();
    Grab(*pane, "contact-main-new-alt.png");
}

// An event the user may see but not read: its times without a title, and a
// double click names its owner instead of opening it. A deleted one is left out.
TEST_F(ContactEditorServerTest, APrivateLinkedEventShowsNoTitleAndNamesItsOwner)
{
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    // Ann may see that bob has events, but the slip does not cover private ones. That gives the
    // case wanted here: a row with times and no title.
    testobjects::GrantSlip(*service, bob->GetID(), ann->GetID(), RIGHT_Basic | RIGHT_ViewEvents);
    const int64_t start = CDateTime().value + 86400;
    TAutoPtr<CScheduleEvent> secret;
    secret.Reset(testobjects::NewEvent(*service, {bob->GetID()}, start, 3600, "Surprise party"));
    secret->GetInfo().SetPrivate(true);
    ASSERT_TRUE(service->AddEvent(*secret));
    TAutoPtr<CScheduleEvent> gone;
    gone.Reset(testobjects::NewEvent(*service, {ann->GetID()}, start, 3600, "Cancelled"));
    ASSERT_TRUE(service->AddEvent(*gone));
    // The event is only marked and stays linked to the contact, so leaving it out is the work of
    // the list.
    service->SetEventReconciled(*gone, 2);
    const int32_t id = Store([&](CContact& c) { c.SetLinkedEvents({secret->GetID(), gone->GetID()}); });
    auto pane = MakePane(id);
    CContactDetailsEditPage& details = Details(*pane);
    Pump();
    ASSERT_EQ(details.Rows().size(), 1u);
    EXPECT_EQ(details.Rows()[0].text.find("Surprise"), std::string::npos) << details.Rows()[0].text;
    auto* list = details.GetDlgItemAs<QListView>(136);
    ASSERT_EQ(list->model()->rowCount(), 1);
    // The event is a day ahead, so the single row is the upcoming one and is made current.
    EXPECT_EQ(list->currentIndex().row(), 0);
    CScriptedPrompt answers;
    details.OpenLinkedEvent(0);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text,
              "You cannot view this event because it is\nprivate and \"bob\" has not given\nyou permission.");
}

// The linked events' times follow a zone chosen while the record shows:
// the contacts window refreshes the list when the settings change.
TEST_F(ContactEditorTest, LinkedEventsFollowANewZone)
{
    const ScopedTimeZone kolkata("Asia/Kolkata");
    const int64_t day = 86400;
    // 8:00 two days ahead by Kolkata's clock. That is 2:30 UTC, still the evening before in New
    // York, so the date in the row has to change along with the time.
    const int64_t start = CDateTime().value / day * day + 2 * day + 8 * 3600;
    const int64_t instant = LocalToUtcSeconds(start);
    TAutoPtr<CScheduleEvent> call;
    call.Reset(testobjects::NewEvent(*service, {ann->GetID()}, start, 3600, "Early call"));
    ASSERT_TRUE(service->AddEvent(*call));
    const int32_t id = Store([&](CContact& c) { c.SetLinkedEvents({call->GetID()}); });
    auto pane = MakePane(id);
    CContactDetailsEditPage& details = Details(*pane);
    pane->ShowRecord(id);
    Pump();
    // Formats in whatever zone is set at the moment of the call, so the same instant gives one
    // text before the change and another after it.
    const auto shownAt = [](int64_t utc) {
        const CDateTime local(UtcToLocalSeconds(utc));
        return local.FormatShortDate() + " " + local.FormatTime();
    };
    ASSERT_EQ(details.Rows().size(), 1u);
    EXPECT_EQ(details.Rows()[0].text.rfind(shownAt(instant), 0), 0u) << details.Rows()[0].text;
    ASSERT_TRUE(SetDefaultTimeZoneByID("America/New_York"));
    // Events already read hold local times of the old zone; dropping them makes the refresh read
    // them for the new one.
    service->ClearEventCache();
    pane->RefreshLinkedEvents();
    auto* list = details.GetDlgItemAs<QListView>(136);
    ASSERT_EQ(details.Rows().size(), 1u);
    EXPECT_EQ(details.Rows()[0].text.rfind(shownAt(instant), 0), 0u) << details.Rows()[0].text;
    // The page's rows and the list's model must be refilled together, or a click would act on a
    // row other than the one shown.
    EXPECT_EQ(list->model()->index(0, 0).data().toString().toStdString(), details.Rows()[0].text);
}

// The row the user chose among the linked events stays current, and the list
// keeps its scroll, when a new zone refills the list (the upcoming row is
// current on first show). Calls on many days, in the morning and near
// midnight, so that the list scrolls and a zone moves calls to other days.
TEST_F(ContactEditorTest, LinkedEventsKeepTheChosenRowInANewZone)
{
    const ScopedTimeZone kolkata("Asia/Kolkata");
    const int64_t day = 86400;
    const int64_t today = CDateTime().value / day * day;
    constexpr int kCalls = 24;
    CIDList linked;
    std::vector<int64_t> instants;
    for (int k = 0; k < kCalls; ++k) {
        // Call 0 is two days ahead, the others one a day before it.
        const int64_t start = today + (2 - k) * day + (k % 2 == 0 ? 8 * 3600 : 23 * 3600 + 1800);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(*service, {ann->GetID()}, start, 3600, "Call " + std::to_string(k)));
        ASSERT_TRUE(service->AddEvent(*event));
        linked.Add(event->GetID());
        instants.push_back(LocalToUtcSeconds(start));
    }
    const int32_t id = Store([&](CContact& c) { c.SetLinkedEvents(linked); });
    auto pane = MakePane(id);
    CContactDetailsEditPage& details = Details(*pane);
    pane->ShowRecord(id);
    Pump();
    auto* list = details.GetDlgItemAs<QListView>(136);
    ASSERT_EQ(details.Rows().size(), static_cast<size_t>(kCalls));
    // Latest first: the earliest upcoming call is current, near the top.
    ASSERT_GE(list->currentIndex().row(), 0);
    // Row k holds Call k. Call 2 is today at 8:00, so the earliest upcoming call is row 2 before
    // that time and row 1 after it.
    ASSERT_LT(list->currentIndex().row(), 3);
    QScrollBar* scroll = list->verticalScrollBar();
    // With everything in view, the scroll position would be 0 before and after and the checks
    // below would prove nothing.
    ASSERT_GT(scroll->maximum(), 0) << "the list does not scroll";
    for (const int chosen : {kCalls - 2, kCalls / 2}) {
        // The loop's value decides only how far to scroll, to the end or to the middle. The row
        // picked is the one at the centre of the view.
        scroll->setValue(chosen == kCalls - 2 ? scroll->maximum() : scroll->maximum() / 2);
        const QModelIndex pick = list->indexAt(list->viewport()->rect().center());
        ASSERT_TRUE(pick.isValid());
        list->setCurrentIndex(pick);
        // The call's number, after the five characters of "Call ", identifies the row. Its date
        // and time cannot, as they change with the zone.
        const int call = std::stoi(pick.data().toString().toStdString().substr(
            pick.data().toString().toStdString().rfind("Call ") + 5));
        // Noted after the row was made current, since that may itself move the list.
        const int scrolled = scroll->value();
        // Ends with the zone the test began in, so the second round starts from the same texts as
        // the first.
        for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
            ASSERT_TRUE(SetDefaultTimeZoneByID(zone));
            service->ClearEventCache();
            pane->RefreshLinkedEvents();
            const CDateTime local(UtcToLocalSeconds(instants[static_cast<size_t>(call)]));
            const std::string text = list->currentIndex().data().toString().toStdString();
            EXPECT_EQ(text.rfind(local.FormatShortDate() + " " + local.FormatTime(), 0), 0u)
                << "Call " << call << " in " << zone << ", current: " << text;
            EXPECT_NE(text.find("Call " + std::to_string(call)), std::string::npos) << zone << ": " << text;
            EXPECT_EQ(scroll->value(), scrolled) << "Call " << call << " in " << zone;
        }
    }
}

// A contact linked to long daily series: the list holds every row, in uniform
// rows (so that showing the upcoming one lays out only what shows), with the
// upcoming occurrence current and scrolled into view.
TEST_F(ContactEditorTest, ALongLinkedEventsListShowsTheUpcomingRowInUniformRows)
{
    const int64_t day = 86400;
    const int64_t base = CDateTime().value / day * day + 9 * 3600;
    CIDList linked;
    for (int i = 0; i < 3; ++i) {
        TAutoPtr<CScheduleEvent> series;
        // Starts 400 days back, at 9:00, 10:00 and 11:00 for the three series, so each day has
        // three rows on both sides of now.
        series.Reset(testobjects::NewEvent(*service, {ann->GetID()}, base - 400 * day + i * 3600, 1800,
                                           "Daily " + std::to_string(i)));
        series->GetInfo().GetRecurrence().SetType(CRecurringInfo::weekly);
        // All seven weekday bits are set, which makes the weekly rule come every day.
        series->GetInfo().GetRecurrence().SetWeekdayMask(0x7F);
        series->GetInfo().GetRecurrence().SetInterval(1);
        series->GetInfo().GetRecurrence().SetUntil(base + 50 * 366 * day);
        ASSERT_TRUE(service->AddEvent(*series));
        linked.Add(series->GetID());
    }
    const int32_t id = Store([&](CContact& c) { c.SetLinkedEvents(linked); });
    auto pane = MakePane(id);
    CContactDetailsEditPage& details = Details(*pane);
    // 21:00 on the evening before base, after the last call of that day and before the first of
    // the next.
    const int64_t clockNow = base - day / 2;
    details.clock = [clockNow] { return LocalToUtcSeconds(clockNow); };
    pane->ShowRecord(id);
    Pump();
    auto* list = details.GetDlgItemAs<QListView>(136);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->uniformItemSizes());
    const std::vector<LinkedEventRow>& rows = details.Rows();
    // Three series over 400 days back and up to a year ahead come to roughly 3 * 766 = 2298 rows;
    // the bound leaves some room.
    ASSERT_GT(rows.size(), 2000u);
    ASSERT_EQ(list->model()->rowCount(), static_cast<int>(rows.size()));
    // The first, a middle and the last row stand for the thousands in between.
    for (const size_t row : {size_t{0}, rows.size() / 2, rows.size() - 1})
        EXPECT_EQ(list->model()->index(static_cast<int>(row), 0).data().toString().toStdString(), rows[row].text);
    const int current = list->currentIndex().row();
    ASSERT_GT(current, 0);
    ASSERT_LT(current + 1, static_cast<int>(rows.size()));
    // With the latest first, the upcoming row is the lowest one that starts at or after now, and
    // the row beneath it is already past.
    EXPECT_GE(rows[static_cast<size_t>(current)].start, clockNow);
    EXPECT_LT(rows[static_cast<size_t>(current) + 1].start, clockNow);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(current, {}));
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
}

// The linked events of a contact with the clock injected: a single event, a
// weekly series that runs for fifty years.
TEST_F(ContactEditorTest, LinkedEventsListEveryOccurrenceUpToAYearAhead)
{
    const int64_t day = 86400;
    const int64_t base = CDateTime().value / day * day + 10 * 3600;
    TAutoPtr<CScheduleEvent> single;
    single.Reset(testobjects::NewEvent(*service, {ann->GetID()}, base - 3 * day, 3600, "Review"));
    ASSERT_TRUE(service->AddEvent(*single));
    TAutoPtr<CScheduleEvent> weekly;
    weekly.Reset(testobjects::NewEvent(*service, {ann->GetID()}, base - 14 * day, 3600, "Standup"));
    weekly->GetInfo().GetRecurrence().SetType(CRecurringInfo::weekly);
    weekly->GetInfo().GetRecurrence().SetWeekdayMask(0x7F);
    weekly->GetInfo().GetRecurrence().SetInterval(1);
    // Far away: the list must stop on its own.
    weekly->GetInfo().GetRecurrence().SetUntil(base + 50 * 366 * day);
    ASSERT_TRUE(service->AddEvent(*weekly));
    const CIDList ids{single->GetID(), weekly->GetID()};
    int selected = -1;
    const int64_t clockNow = base - day;  // after the single event, between two weekly ones
    const std::vector<LinkedEventRow> rows =
        BuildLinkedEventRows(*service, ids, ann.get(), LocalToUtcSeconds(clockNow), selected);
    ASSERT_FALSE(rows.empty());
    // Latest first.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].start, rows[i].start);
    size_t weeklyRows = 0;
    for (const LinkedEventRow& row : rows) {
        if (row.eventId == weekly->GetID()) {
            ++weeklyRows;
            EXPECT_TRUE(row.recurring);
            // The rule runs for fifty years, so it is the list that has to set this limit.
            EXPECT_LE(row.start, clockNow + 366 * day);
        }
    }
    // Whatever the weekday rule expands to, the list stops a year ahead and
    // the upcoming occurrence is selected.
    EXPECT_GE(weeklyRows, 2u + 52u);
    ASSERT_GE(selected, 0);
    EXPECT_GE(rows[static_cast<size_t>(selected)].start, clockNow);
    // The upcoming row may be the last one, with no past row beneath it to compare.
    if (selected + 1 < static_cast<int>(rows.size())) {
        EXPECT_LT(rows[static_cast<size_t>(selected) + 1].start, clockNow);
    }
    // The series begins 14 days before base and the single event 3 days before, so the earliest
    // row belongs to the series.
    EXPECT_NE(rows.back().text.find("Standup"), std::string::npos);

    // Nothing before now ahead: nothing selected.
    const CIDList pastOnly{single->GetID()};
    const std::vector<LinkedEventRow> past =
        BuildLinkedEventRows(*service, pastOnly, ann.get(), LocalToUtcSeconds(clockNow), selected);
    ASSERT_EQ(past.size(), 1u);
    // The variable still holds the row of the call before, so -1 shows that the function sets it
    // even when nothing is upcoming.
    EXPECT_EQ(selected, -1);
    EXPECT_FALSE(past[0].recurring);
}


// Events in the two copies of New York's repeated hour, the second copy's
// clock time the earlier: listed latest first in the order they come.
TEST_F(ContactEditorTest, LinkedEventsInTheRepeatedHourListInTheOrderTheyCome)
{
    using namespace clock_shapes;
    const ScopedTimeZone newYork("America/New_York");
    // The first copy's 1:30 comes half an hour before the second copy's 1:00. Sorting by clock
    // time would put them the wrong way round.
    const CIDList ids{AddEventAt(kFirstHalfPastOne, "First"), AddEventAt(kSecondOne, "Second")};
    int selected = -1;
    // Now is a day before the repeated hour, so both events are ahead and the order is the only
    // question.
    const std::vector<LinkedEventRow> rows =
        BuildLinkedEventRows(*service, ids, ann.get(), kFirstOne - kShapeDay, selected);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].text.find("Second"), std::string::npos) << rows[0].text;
    EXPECT_NE(rows[1].text.find("First"), std::string::npos) << rows[1].text;
}

// Now inside New York's repeated hour: the upcoming row is the first that
// starts at or after now's instant, though its clock time may read earlier
// than now's (the second copy's 1:00 after the first copy's 1:40) or a past
// row's read later (the first copy's 1:30 after the second copy's 1:10).
TEST_F(ContactEditorTest, TheUpcomingLinkedEventInTheRepeatedHourIsPickedByInstants)
{
    using namespace clock_shapes;
    const ScopedTimeZone newYork("America/New_York");
    struct Case {
        const char* name;
        int64_t now, past, upcoming;
    };
    const Case cases[] = {
        {"now the first 1:40", kFirstHalfPastOne + 600, kFirstHalfPastOne, kSecondOne},
        {"now the second 1:10", kSecondOne + 600, kFirstHalfPastOne, kSecondHalfPastOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round adds its own pair; the events of the round before stay in the cache but are
        // not in this list.
        const CIDList ids{AddEventAt(c.past, "Past"), AddEventAt(c.upcoming, "Upcoming")};
        int selected = -1;
        const std::vector<LinkedEventRow> rows = BuildLinkedEventRows(*service, ids, ann.get(), c.now, selected);
        ASSERT_EQ(rows.size(), 2u);
        // The start alone decides. At the first 1:40 the event that began at 1:30 is still
        // running, yet the one to come is selected.
        EXPECT_EQ(selected, 0);
        EXPECT_NE(rows[0].text.find("Upcoming"), std::string::npos) << rows[0].text;

        // The page as shown, its clock at that instant.
        const int32_t id = Store([&](CContact& contact) { contact.SetLinkedEvents(ids); });
        auto pane = MakePane(id);
        CContactDetailsEditPage& details = Details(*pane);
        // The page takes its time from this clock, so it is set before the record is shown.
        details.clock = [&] { return c.now; };
        pane->ShowRecord(id);
        Pump();
        auto* list = details.GetDlgItemAs<QListView>(136);
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list->currentIndex().data().toString().toStdString().find("Upcoming"), std::string::npos);
    }
}

// An occurrence listed in an hour the clock repeats says which copy it is,
// on the page as shown.
TEST_F(ContactEditorTest, ALinkedOccurrenceInTheRepeatedHourSaysWhichCopy)
{
    using namespace clock_shapes;
    for (const RepeatedHourRow& row : kRepeatedHourRows) {
        SCOPED_TRACE(row.Trace());
        const ScopedTimeZone pinned(row.zone);
        // Daily at that instant's time of day in UTC, from two days before;
        // two hours long, so that no end falls in the repeated hour.
        const int64_t first = row.utc - 2 * kShapeDay;
        TAutoPtr<CScheduleEvent> series;
        series.Reset(
            testobjects::NewEvent(*service, {ann->GetID()}, UtcToLocalSeconds(first), 2 * kShapeHour, "Round"));
        CRecurringInfo& rule = series->GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetWeekdayMask(0x7F);
        rule.SetInterval(1);
        // With the rule kept in UTC the third occurrence falls exactly on row.utc. A rule in local
        // time could not name the copy of the hour.
        rule.SetTimeZoneID("UTC");
        rule.SetUntil(UtcToLocalSeconds(row.utc + kShapeDay));
        ASSERT_TRUE(service->AddEvent(*series));
        const int32_t id = Store([&](CContact& c) { c.SetLinkedEvents(CIDList{series->GetID()}); });
        auto pane = MakePane(id);
        CContactDetailsEditPage& details = Details(*pane);
        // The clock stands at the first occurrence, so the one under test lies ahead and well
        // within the year listed.
        details.clock = [&] { return first; };
        pane->ShowRecord(id);
        Pump();
        auto* list = details.GetDlgItemAs<QListView>(136);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> shown;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            shown.push_back(list->model()->index(i, 0).data().toString().toStdString());
        const CDateTime from(UtcToLocalSeconds(row.utc));
        const CDateTime to(UtcToLocalSeconds(row.utc + 2 * kShapeHour));
        // The mark follows the start time only; the end is two hours later, outside the repeated
        // hour, and is expected without one.
        const std::string expected = from.FormatShortDate() + " " + from.FormatTime() + row.mark + "-" +
                                     to.FormatShortDate() + " " + to.FormatTime() + " Round";
        // Looked for among all rows, as the series also lists its other days.
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected;
    }
}

}  // namespace

namespace {

// The command numbers by which the test server's record of requests is searched, for a contact's
// create and update.
constexpr int32_t kEditorCreateContact = 24;
constexpr int32_t kEditorUpdateContact = 25;

// Builds on ContactsTest directly, so the pane here is made in the test and runs on its own clock,
// with the worker and the test server behind it.
class ContactEditorOnServerTest : public ContactsTest {
protected:
    ContactEditorOnServerTest() { EXPECT_TRUE(StartOnServer()); }
    CRecordingRecordHost host;
};

// A contact entered in the pane reaches the server, and so does a change of
// it saved later; the cache ends in step with the server.
TEST_F(ContactEditorOnServerTest, NewAndChangedContactsReachTheServer)
{
    auto pane = std::make_unique<CContactQuendraEditCtrl>(*service, contacts, host);
    pane->resize(720, 455);
    pane->MarkReady();
    pane->show();
    pane->ShowRecord(-1);
    CContactMainEditPage& main = pane->Sheet().MainPage();
    main.GetDlgItemAs<QLineEdit>(329)->setFocus();
    main.GetDlgItemAs<QLineEdit>(329)->insert(QStringLiteral("Grace"));
    ASSERT_TRUE(pane->IsEditing());
    ASSERT_TRUE(pane->Save());
    ASSERT_EQ(host.adopted.size(), 1u);
    const int32_t id = host.adopted[0];
    TAutoPtr<CContact> saved;
    saved.Reset(service->GetContact(id));
    ASSERT_TRUE(saved);
    const std::string uniqueID = saved->UniqueID;
    // Waits for both ends: the server having the contact and the cached copy marked in step. The
    // copy may be absent for a moment, so it is tested before it is read.
    ASSERT_TRUE(PumpUntil([&] {
        TAutoPtr<CContact> cached = Cached(uniqueID);
        return server.GetContact(uniqueID) && cached && cached->Reconciled == RS_InStep;
    }));
    // One create for one new contact; a second would mean the same save was sent twice.
    EXPECT_EQ(server.RequestsFor(kEditorCreateContact).size(), 1u);

    pane->ShowRecord(id);
    main.GetDlgItemAs<QLineEdit>(331)->setFocus();
    main.GetDlgItemAs<QLineEdit>(331)->insert(QStringLiteral("Hopper"));
    ASSERT_TRUE(pane->Save());
    ASSERT_TRUE(PumpUntil([&] {
        TAutoPtr<CContact> cached = Cached(uniqueID);
        // In step alone would not do, as the create had already brought the contact there. The
        // update request shows that this state belongs to the second save.
        return !server.RequestsFor(kEditorUpdateContact).empty() && cached && cached->Reconciled == RS_InStep;
    }));
    EXPECT_EQ(Cached(uniqueID)->LastName, "Hopper");
}

}  // namespace

TEST_F(ContactEditorTest, TheNotesBoxTakesTheNotesFontAndColour)
{
    // The font and the colours are global settings, so the old values are kept and put back at the
    // end. The checks in between are EXPECT, so a failed one still reaches the restoring lines.
    const FontObject previousFont = ContactNotesFont;
    const int32_t previousColour = ColorsSettings[idxContactNotesFg];
    LOGFONT font;
    // A negative height in a LOGFONT gives the height of the characters rather than of the whole
    // line cell.
    font.lfHeight = -30;
    font.lfWeight = 700;
    font.SetFaceName("DejaVu Serif");
    ContactNotesFont = font;
    ColorsSettings.Write(idxContactNotesFg, 0x008000);  // green, 0x00BBGGRR

    const int32_t id = Store([](CContact&) {});
    auto pane = MakePane(id);
    // Called after the settings are changed, to bring the new font and colour into the notes box.
    pane->ApplyFonts();
    const QWidget* notes = Main(*pane).GetDlgItem(126);
    EXPECT_TRUE(notes->font().bold());
    EXPECT_EQ(notes->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(notes->palette().color(QPalette::Active, QPalette::Text), QColor(0, 128, 0));

    ContactNotesFont = previousFont;
    ColorsSettings.Write(idxContactNotesFg, previousColour);
}
