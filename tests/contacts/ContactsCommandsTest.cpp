// The contacts view's commands: the enable, check and text rules as one
// table, and the commands run through the window's router in a started
// client (marks, deletes, the clipboard, the found set) with a fake record
// pane where the pane's side matters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "contacts/ContactEditCtrl.h"
#include "contacts/ContactEditSheet.h"
#include "contacts/ContactMainPage.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactsCommands.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactQuendraView.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "platform/Clipboard.h"
#include "res/StringTable.h"
#include "app/NamesList.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

using namespace contactcmd;

// One row of the rule table: `set` changes a default state, and the other fields hold what the
// rule must then answer. `text` is a string table id; left at 0 it means the rule must leave the
// command's text unset.
struct RuleCase {
    uint32_t id;
    std::function<void(ContactCommandState&)> set;
    bool enabled;
    int checked;  // -1: not set by the rule
    uint32_t text = 0;
};

// Every row starts from a fresh default state, so its lambda names just what differs from the
// default. The defaults matter: New with nothing but `listReady` set is enabled, so `newRight`
// starts as true, and the rows that test the missing right have to switch it off.
TEST(ContactCommandRules, EnableCheckAndTextFollowTheViewState)
{
    auto none = [](ContactCommandState&) {};
    auto found = [](ContactCommandState& s) { s.shownTab = 1; };
    const RuleCase cases[] = {
        {kNext, none, true, -1},
        {kNextPane, none, true, -1},
        // New: a ready list on the Contacts tab, with the right.
        {kNew, none, false, -1},
        {kNew, [](ContactCommandState& s) { s.listReady = true; }, true, -1},
        {kNew, [](ContactCommandState& s) { s.listReady = true; s.shownTab = 1; }, false, -1},
        {kNew, [](ContactCommandState& s) { s.listReady = true; s.newRight = false; }, false, -1},
        {kSave, none, false, -1},
        {kSave, [](ContactCommandState& s) { s.modified = true; }, true, -1},
        {kDelete, [](ContactCommandState& s) { s.hasCurrent = true; }, false, -1},
        {kDelete, [](ContactCommandState& s) { s.hasCurrent = s.deletable = true; }, true, -1},
        {kDeleteMarked, [](ContactCommandState& s) { s.markedPublic = true; }, true, -1},
        {kMarkAll, none, false, -1, 314},
        {kMarkAll, [](ContactCommandState& s) { s.rowCount = 1; s.shownTab = 1; }, true, -1, 313},
        {kUnmarkAll, none, false, -1, 316},
        {kUnmarkAll, [](ContactCommandState& s) { s.markedPublic = true; s.shownTab = 1; }, true, -1, 315},
        // View filters: "All Contacts" only on the Contacts tab, "All Found" only on the Found tab.
        {kAllContacts, none, true, 1},
        {kAllContacts, found, true, 0},
        {kAllFound, found, false, 1},
        {kAllFound, [](ContactCommandState& s) { s.foundCount = 2; }, true, 0},
        {kMarked, [](ContactCommandState& s) { s.viewFilter = 1; }, true, 1},
        {kMine, [](ContactCommandState& s) { s.viewFilter = 1; }, true, 0},
        {kMine, [](ContactCommandState& s) { s.viewFilter = 2; }, true, 1},
        {kMainPage, none, true, 1},
        {kDetailsPage, none, true, 0},
        {kDetailsPage, [](ContactCommandState& s) { s.activePage = 1; }, true, 1},
        // The Edit menu: the focused box first, else the current contact.
        {kUndo, [](ContactCommandState& s) { s.canUndo = true; }, false, -1},
        {kUndo, [](ContactCommandState& s) { s.canUndo = s.editFocused = true; }, true, -1},
        {kCut, none, false, -1},
        {kCut, [](ContactCommandState& s) { s.editFocused = true; }, true, -1},
        {kCopy, [](ContactCommandState& s) { s.hasCurrent = true; }, true, -1},
        {kCopyLabel, [](ContactCommandState& s) { s.editFocused = true; }, false, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardText = true; }, false, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardText = s.editFocused = true; }, true, -1},
        // A contact pastes as New makes one: a ready list on the Contacts tab, with the right.
        {kPaste, [](ContactCommandState& s) { s.clipboardContact = true; }, false, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardContact = s.listReady = true; }, true, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardContact = s.listReady = true; s.shownTab = 1; }, false, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardContact = s.listReady = true; s.newRight = false; }, false, -1},
        {kPaste, [](ContactCommandState& s) { s.clipboardText = s.editFocused = true; s.newRight = false; }, true, -1},
        {kNewEvent, [](ContactCommandState& s) { s.hasCurrent = true; }, true, -1},
        {kFind, none, true, -1},
        {kFindUnreconciled, none, false, -1},
        {kFindUnreconciled, [](ContactCommandState& s) { s.unreconciled = true; }, true, -1},
        {kExport, none, false, -1},
        {kExport, [](ContactCommandState& s) { s.foundCount = 1; }, true, -1},
    };
    // The rules leave what they don't decide unset in the CCmdUI. An unset `enabled` counts as
    // disabled here, while an unset `checked` becomes -1 so that it can't pass for 0, which is a
    // rule that unchecks the command.
    for (const RuleCase& c : cases) {
        ContactCommandState state;
        c.set(state);
        CCmdUI ui(c.id);
        ASSERT_TRUE(UpdateContactCommand(c.id, state, ui)) << c.id;
        EXPECT_EQ(ui.enabled.value_or(false), c.enabled) << c.id;
        EXPECT_EQ(ui.checked.value_or(-1), c.checked) << c.id;
        // The expected text is loaded by its id, so the row follows the string table. Mark All
        // with a row on the Found tab expects string 313, with nothing to mark on the Contacts tab
        // string 314.
        EXPECT_EQ(ui.text.value_or(""), c.text != 0 ? LoadStringResource(c.text) : "") << c.id;
    }
    // Print is the printing's; the frame's own commands are not ruled here.
    CCmdUI print(kPrint);
    // The return value tells whether the rules own the id at all. False leaves the command to
    // another handler, which is different from true with `enabled` set to false.
    EXPECT_FALSE(UpdateContactCommand(kPrint, ContactCommandState{}, print));
}

// A time on a half hour stays as it is, and a later one goes up to the next: ten + 1 and ten +
// 1799 both give ten + 1800, and so does ten + 1800 itself.
TEST(ContactCommandRules, NewEventsStartOnTheNextHalfHour)
{
    const int64_t ten = MakeLocalSeconds(2026, 3, 4, 10, 0, 0);
    EXPECT_EQ(RoundUpToHalfHour(ten), ten);
    EXPECT_EQ(RoundUpToHalfHour(ten + 1), ten + 1800);
    EXPECT_EQ(RoundUpToHalfHour(ten + 1799), ten + 1800);
    EXPECT_EQ(RoundUpToHalfHour(ten + 1800), ten + 1800);
    // Far beyond 32 bits, and before the epoch.
    EXPECT_EQ(RoundUpToHalfHour(int64_t{1} << 40), (((int64_t{1} << 40) + 1799) / 1800) * 1800);
    // Rounding goes up, towards later times, on both sides of the epoch. Adding 1799 and dividing
    // is not enough for negative values, since C++ division truncates towards zero: -1801 + 1799
    // is -2, and -2 / 1800 is 0, where -1800 is expected.
    EXPECT_EQ(RoundUpToHalfHour(-1), 0);
    EXPECT_EQ(RoundUpToHalfHour(-1801), -1800);
}

// Records what the commands ask of the record pane.
class CFakeRecordPane : public QWidget, public IContactRecordPane {
public:
    using QWidget::QWidget;
    // Calls are logged as short words in the order they arrive, so a test can compare a whole
    // sequence at once. ReloadRecord and the two Refresh methods log nothing and so don't show up
    // in those comparisons.
    void ShowRecord(int32_t id) override { calls.push_back("show " + std::to_string(id)); }
    void ReloadRecord(int32_t) override {}
    void ClearRecord() override { calls.push_back("clear"); }
    // Stands in for the save question: `mayLeave` set to false plays a user who chose Cancel. The
    // question itself is logged too, so it appears among the calls of a command that asks it.
    bool CanLeaveRecord() override
    {
        calls.push_back("leave?");
        return mayLeave;
    }
    // The two log words keep apart an edit that ends with a question and one that ends without.
    // Save is expected to give the plain "end".
    void EndEdit(bool ask) override { calls.push_back(ask ? "end ask" : "end"); }
    void CancelEdit() override { calls.push_back("cancel"); }
    void FocusFirstField() override { calls.push_back("first field"); }
    void SetMarked(bool marked) override { calls.push_back(marked ? "marked" : "unmarked"); }
    void RefreshCategories() override {}
    void RefreshCustomFields() override {}
    // Answers from `page`, which ShowMainPage sets to 0 and ShowDetailsPage to 1, so a command
    // that asks for the page after switching it gets a consistent answer. Tests also set `page`
    // directly to start from a given page.
    int ActivePage() const override { return page; }
    bool IsEditFocused() const override { return editFocused; }
    void EditCopy() override { calls.push_back("edit copy"); }
    void EditPaste() override { calls.push_back("edit paste"); }
    void ShowMainPage() override
    {
        page = 0;
        calls.push_back("main");
    }
    void ShowDetailsPage() override
    {
        page = 1;
        calls.push_back("details");
    }

    // Grows over the whole life of the pane. Tests clear it before the step they look at, or the
    // calls of earlier steps would be compared as well.
    std::vector<std::string> calls;
    bool mayLeave = true;
    bool editFocused = false;
    int page = 0;
};

// Runs the commands in a client started offline, where contacts go straight into the local cache
// and no server answers.
class ContactsCommandsTest : public ContactsTest {
protected:
    // A constructor can't use the ASSERT macros, because they return from the function they stand
    // in. A failed start is therefore recorded and the test body still runs.
    ContactsCommandsTest()
    {
        EXPECT_TRUE(StartOffline());
    }
    ~ContactsCommandsTest() override
    {
        // The test clock is static and would carry over into the next test, so it is put back
        // first. The window then closes and its events run before the state file is removed, so
        // that a file written while closing is removed too.
        CContactsCommands::SetNowForTests(0);
        if (contacts != nullptr && contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
        std::filesystem::remove(ContactsStatePath());
    }

    // The pump lets the window finish opening before the frame is used. The result can be null, so
    // callers check it before they go on.
    CContactQuendraFrame* Open()
    {
        contacts->OpenContactsWindow(true);
        Pump();
        return contacts->GetFrame();
    }
    // A stored contact of owner (ann when none), in step with the server.
    int32_t Stored(const std::string& name, CScheduleName* owner = nullptr,
                   const std::function<void(CContact&)>& edit = {})
    {
        TAutoPtr<CContact> contact = MakeContact(name);
        if (owner != nullptr)
            contact->SetOwner(owner);
        if (edit)
            edit(*contact);
        // The contact is added first and its state set afterwards, so it starts as one with
        // nothing left to send. A contact made by a command, such as the pasted one further down,
        // is expected in RS_Created instead.
        service->AddContact(*contact);
        service->SetContactReconciled(*contact, RS_InStep);
        return contact->GetID();
    }
    // Asks the service and not the list, so it sees what a command really changed. A contact that
    // no longer exists also gives false; use Exists where the difference matters.
    bool IsMarked(int32_t id)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        return contact && contact->Marked;
    }
    bool Exists(int32_t id)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        return static_cast<bool>(contact);
    }
    // Executing does not look at whether the action is enabled: Find Unreconciled and Paste are
    // run below while disabled. A test that cares about the menu state has to ask Enabled as well.
    bool Run(uint32_t id) { return contacts->GetFrame()->GetRouter().Execute(id); }
    // The action keeps the state of its last update, so it is updated first. Without that, the
    // answer could date from before the test's latest change.
    bool Enabled(uint32_t id)
    {
        CCommandRouter& router = contacts->GetFrame()->GetRouter();
        router.UpdateAction(id);
        return router.GetAction(id)->isEnabled();
    }
    // Saves a picture of the widget for looking at, and just when QUENDRA_TEST_PNG names a folder.
    // Nothing is compared, so the tests pass or fail the same with or without it.
    void Grab(QWidget* widget, const std::string& name)
    {
        if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
            widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name));
    }
};

TEST_F(ContactsCommandsTest, MarkAllMarksPrivateRowsAndUnmarkAllLeavesMarkedPrivateOnes)
{
    const int32_t a = Stored("Ann");
    const int32_t b = Stored("Bea");
    // This one is private and marked from the start. Unmark All and Delete Marked go by marked
    // public contacts, so both must be disabled although a marked contact exists.
    const int32_t hidden = Stored("Pia", nullptr, [](CContact& c) {
        c.Private = true;
        c.Marked = true;
    });
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(Enabled(kUnmarkAll));  // only a private contact is marked
    EXPECT_FALSE(Enabled(kDeleteMarked));
    ASSERT_TRUE(Run(kMarkAll));
    Pump();
    EXPECT_TRUE(IsMarked(a));
    EXPECT_TRUE(IsMarked(b));
    EXPECT_TRUE(Enabled(kUnmarkAll));
    // Unmark All must undo the two public marks and pass over the private one, which is why
    // `hidden` is still marked at the end.
    ASSERT_TRUE(Run(kUnmarkAll));
    Pump();
    EXPECT_FALSE(IsMarked(a));
    EXPECT_FALSE(IsMarked(b));
    EXPECT_TRUE(IsMarked(hidden));
}

// The bars' states are asked every second while the window is open: the
// marked and unsent contacts of the shown names are read from the cache
// again only after it changed.
TEST_F(ContactsCommandsTest, TheBarsReadTheCacheAgainOnlyAfterItChanged)
{
    Stored("Ann");
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The casts go from the service interface down to the SQLite store to reach its connection
    // handle. Each result is checked, since a null pointer here would be used in the next step.
    auto* cache = dynamic_cast<CScheduleServer*>(service);
    ASSERT_NE(cache, nullptr);
    auto* store = dynamic_cast<COLEDBImpl*>(&cache->GetStore());
    ASSERT_NE(store, nullptr);
    int reads = 0;
    sqlite3* db = store->GetDataSource().Handle();
    // SQLite calls this hook whenever a statement starts to run, and hands it the address of
    // `reads` as its context. Statements that read marked or unsent contacts are counted, the rest
    // ignored.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* count, void* statement, void*) {
            // sqlite3_sql returns the text as it was prepared, with its placeholders, so
            // "Reconciled = ?" matches whatever value is bound. The search is literal, spaces
            // included: if the store's SQL is laid out differently, these strings must follow.
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql != nullptr && std::strstr(sql, "FROM     Contacts") != nullptr &&
                (std::strstr(sql, "Marked <> 0") != nullptr || std::strstr(sql, "Reconciled = ?") != nullptr))
                ++*static_cast<int*>(count);
            return 0;
        },
        &reads);
    CCommandRouter& router = frame->GetRouter();
    // The first update may read the cache, so the count after it is the baseline. The three that
    // follow play the timer ticks with nothing changed, and must add no read.
    router.UpdateAll();
    const int first = reads;
    for (int second = 0; second < 3; ++second)
        router.UpdateAll();
    EXPECT_EQ(reads, first);
    EXPECT_FALSE(Enabled(kUnmarkAll));
    ASSERT_TRUE(Run(kMarkAll));
    Pump();
    EXPECT_TRUE(Enabled(kUnmarkAll));
    EXPECT_TRUE(Enabled(kDeleteMarked));
    // Marking changed the cache, so the states had to be read again. This also proves that the
    // hook recognises the statements; if the text search matched nothing, the earlier comparison
    // would hold with 0 on both sides.
    EXPECT_GT(reads, first);
    // The hook points at a local variable, so it is taken off before the function returns. The
    // connection lives on and is still used while the fixture shuts down.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

// Edit > Paste into a focused box is offered as the box would paste: from the
// system clipboard, where the boxes copy, whatever the program's own holds.
TEST_F(ContactsCommandsTest, PasteIntoAFocusedBoxIsOfferedByWhatThatBoxWouldPaste)
{
    // A new record's notes: no lock to take before the box takes the focus.
    CPermissionSlip* everyone = app->GetEveryoneSlip();
    // The right is added to those the slip already has, so nothing else changes for the test. New
    // needs it, because without it the command is disabled.
    everyone->SetRights(everyone->GetRights() | RIGHT_AddContacts);
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(Run(kNew));
    Pump();
    auto& editor = dynamic_cast<CContactQuendraEditCtrl&>(frame->GetView()->RecordPane());
    auto* notes = editor.Sheet().MainPage().GetDlgItemAs<QPlainTextEdit>(126);
    ASSERT_NE(notes, nullptr);
    // Qt reports a focus widget just for the active window, so the frame is made active before the
    // box takes the focus. The check below stops the test if that did not work, since Paste would
    // then not be aimed at the box.
    QApplication::setActiveWindow(frame);
    notes->setFocus();
    Pump();
    ASSERT_EQ(QApplication::focusWidget(), notes);
    notes->setPlainText("kept");
    // setPlainText leaves the cursor at the start. Without this move the pasted text would land in
    // front of "kept".
    notes->moveCursor(QTextCursor::End);

    // Text copied from another box, the program's own clipboard empty.
    GetClipboard().Clear();
    // There are two clipboards here: Qt's, which is the system's, and the program's own behind
    // GetClipboard(). This half fills just the first and the next half just the second, so each
    // shows which one decides.
    QGuiApplication::clipboard()->setText(" and pasted");
    EXPECT_TRUE(Enabled(kPaste));
    ASSERT_TRUE(Run(kPaste));
    EXPECT_EQ(notes->toPlainText(), "kept and pasted");

    // Nothing a box could paste, text on the program's own clipboard only:
    // not offered (the box would take nothing).
    QGuiApplication::clipboard()->clear();
    auto own = std::make_unique<COleDataSource>();
    own->SetText(kTextClipFormat, "own");
    GetClipboard().SetDataSource(std::move(own));
    EXPECT_FALSE(Enabled(kPaste));
    // The program's clipboard is shared and outlives the test, so it is left empty for those that
    // follow.
    GetClipboard().Clear();
}

TEST_F(ContactsCommandsTest, PasteMakesANewContactOfTheUserAndRefusesDamagedOrInvalidData)
{
    TAutoPtr<CScheduleName> bob = Person("bob", app->GetServerName());
    const int32_t source = Stored("Copied", bob.get());
    // Pasting makes a contact: here everyone may add contacts.
    CPermissionSlip* everyone = app->GetEveryoneSlip();
    everyone->SetRights(everyone->GetRights() | RIGHT_AddContacts);
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The window shows the contacts of the names in its document. Bob has to be added before his
    // contact can be selected in the list.
    frame->GetDocument()->GetNamesDoc().Add(CIDListAsNamesSource(CIDList{bob->GetID()}));
    Pump();
    frame->GetView()->ListPane().SelectContact(source);
    Pump();
    ASSERT_EQ(frame->GetView()->GetCurrentContact(), source);
    ASSERT_TRUE(Run(kCopy));
    auto copied = GetClipboard().GetDataObject();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->IsDataAvailable(kContactClipFormat));
    EXPECT_TRUE(copied->IsDataAvailable(kContactLinkClipFormat));

    // Ann is the user here, so the contact made by Paste must turn up among hers. Her ids are
    // counted before and after, and exactly one may be added.
    CIDList before;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, before);
    ASSERT_TRUE(Enabled(kPaste));
    ASSERT_TRUE(Run(kPaste));
    Pump();
    CIDList after;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, after);
    ASSERT_EQ(after.size(), before.size() + 1);
    const int32_t pasted = frame->GetView()->GetCurrentContact();
    ASSERT_NE(pasted, source);
    TAutoPtr<CContact> copy;
    copy.Reset(service->GetContact(pasted));
    ASSERT_TRUE(copy);
    // The texts come from the clipboard, but owner and creator are the user and not bob, who owns
    // the source. Links to events are not taken over, and the state RS_Created marks a contact the
    // server does not have yet.
    EXPECT_EQ(copy->FirstName, "Copied");
    EXPECT_EQ(copy->GetOwner()->GetID(), ann->GetID());
    EXPECT_EQ(copy->GetCreator()->GetID(), ann->GetID());
    EXPECT_TRUE(copy->LinkedEventIDs.empty());
    EXPECT_EQ(static_cast<int16_t>(copy->Reconciled), RS_Created);
    TAutoPtr<CContact> original;
    original.Reset(service->GetContact(source));
    EXPECT_EQ(original->GetOwner()->GetID(), bob->GetID());

    // Damaged bytes and a text the editor refuses paste nothing.
    auto damaged = std::make_unique<COleDataSource>();
    // Three bytes are too few for a contact, but the format is present, so the command runs and
    // finds the data unusable. Run still returns true: the command was handled, although it made
    // nothing.
    damaged->SetData(kContactClipFormat, {1, 2, 3});
    GetClipboard().SetDataSource(std::move(damaged));
    ASSERT_TRUE(Run(kPaste));
    TAutoPtr<CContact> refused;
    refused.Reset(service->GetContact(source));
    // The change stays on the instance held here and is not saved; it serves to build clipboard
    // data with a text the check refuses because of its '<'.
    refused->LastName = "<b>";
    GetClipboard().SetDataSource(refused->CreateDataSource(false));
    CScriptedPrompt refusal;
    ASSERT_TRUE(Run(kPaste));
    Pump();
    CIDList end;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, end);
    // Compared with the count after the good paste, so this one line covers both the damaged bytes
    // and the refused text. The prompt was set up after the damaged paste, so its single question
    // belongs to the refused text.
    EXPECT_EQ(end.size(), after.size());
    ASSERT_EQ(refusal.Questions().size(), 1u);
    EXPECT_NE(refusal.Questions().back().text.find("Last Name"), std::string::npos);

    // The format's texts are Windows-1252, whatever their bytes look like:
    // an earlier build's UTF-8 "Wałęsa" (C5 82, C4 99) is pasted as those
    // bytes read, which the code page holds.
    refused->LastName = "Wa\xC5\x82\xC4\x99sa";
    GetClipboard().SetDataSource(refused->CreateDataSource(false));
    CScriptedPrompt utf8;
    ASSERT_TRUE(Run(kPaste));
    Pump();
    CIDList now;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, now);
    ASSERT_EQ(now.size(), after.size() + 1);
    EXPECT_TRUE(utf8.Questions().empty());
    TAutoPtr<CContact> fromUtf8;
    // Takes the last id of the list as the newest contact, which relies on the ids coming back in
    // the order the contacts were made.
    fromUtf8.Reset(service->GetContact(now.back()));
    ASSERT_TRUE(fromUtf8);
    // Each byte is read as one Windows-1252 character and then written as UTF-8: C5 is Å (C3 85),
    // 82 is ‚ (E2 80 9A), C4 is Ä (C3 84) and 99 is ™ (E2 84 A2).
    EXPECT_EQ(fromUtf8->LastName, "Wa\xC3\x85\xE2\x80\x9A\xC3\x84\xE2\x84\xA2sa");
}

TEST_F(ContactsCommandsTest, CutOfAContactTheUserMayNotDeleteKeepsItAndSaysWhy)
{
    TAutoPtr<CScheduleName> bob = Person("bob", app->GetServerName());
    const int32_t bobs = Stored("Bobs", bob.get());
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->GetDocument()->GetNamesDoc().Add(CIDListAsNamesSource(CIDList{bob->GetID()}));
    Pump();
    frame->GetView()->ListPane().SelectContact(bobs);
    Pump();
    EXPECT_FALSE(Enabled(kDelete));
    CScriptedPrompt said;
    // Cut copies first and deletes second. The copy must therefore be on the clipboard even though
    // the delete is refused, and the refusal names the contact and its owner.
    ASSERT_TRUE(Run(kCut));
    EXPECT_TRUE(GetClipboard().GetDataObject()->IsDataAvailable(kContactClipFormat));
    ASSERT_EQ(said.Questions().size(), 1u);
    EXPECT_EQ(said.Questions().back().text, "You cannot delete Bobs because bob has not given you permission.");
    EXPECT_TRUE(Exists(bobs));

    // Copy Label: the label text without the contact formats.
    ASSERT_TRUE(Run(kCopyLabel));
    auto label = GetClipboard().GetDataObject();
    EXPECT_TRUE(label->IsDataAvailable(kTextClipFormat));
    EXPECT_FALSE(label->IsDataAvailable(kContactClipFormat));
}

TEST_F(ContactsCommandsTest, FindUnreconciledShowsStateSixOrSaysNoneMatch)
{
    Stored("Plain");
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(Enabled(kFindUnreconciled));
    {
        // The prompt lives in its own block, so that it is gone before the second search runs,
        // which is expected to find something.
        CScriptedPrompt none;
        ASSERT_TRUE(Run(kFindUnreconciled));
        ASSERT_EQ(none.Questions().size(), 1u);
        EXPECT_EQ(none.Questions().back().text, LoadStringResource(33388));
        EXPECT_EQ(none.Questions().back().caption, "No Found Contacts");
    }
    EXPECT_EQ(frame->GetView()->ListPane().InfoCount(CContactQuendraListCtrl::kFoundTab), 0u);
    EXPECT_FALSE(Enabled(kExport));

    TAutoPtr<CContact> twice;
    twice.Reset(service->GetContact(Stored("Twice")));
    // State 6 is the one the command looks for. Stored left the contact in step, so it has to be
    // set here, and this is what turns the command from disabled to enabled.
    service->SetContactReconciled(*twice, 6);
    ASSERT_TRUE(Enabled(kFindUnreconciled));
    ASSERT_TRUE(Run(kFindUnreconciled));
    Pump();
    CContactQuendraListCtrl& list = frame->GetView()->ListPane();
    // A search that finds something fills the Found tab and brings it to the front. Export depends
    // on that found set, so it goes from disabled after the empty search to enabled now.
    EXPECT_EQ(list.GetShownTab(), CContactQuendraListCtrl::kFoundTab);
    EXPECT_EQ(list.InfoCount(CContactQuendraListCtrl::kFoundTab), 1u);
    EXPECT_TRUE(Enabled(kExport));
    EXPECT_FALSE(Enabled(kNew));  // never on the Found tab
}

TEST_F(ContactsCommandsTest, TheRecordPanesSideGoesThroughItsContract)
{
    const int32_t a = Stored("Ann");
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CContactQuendraView& view = *frame->GetView();
    // The pane has the view as its parent but lives on the stack. It is destroyed at the end of
    // the test, before the fixture closes the window, so the parent does not try to delete it as
    // well.
    CFakeRecordPane pane(&view);
    // A second command object over the real view and list but with the fake pane. Messages go to
    // it directly, since the frame's router is not set up with this object.
    CContactsCommands commands(view, pane, contacts, *service);
    view.ListPane().SelectContact(a);
    Pump();

    // New: Cancel in the save question keeps the record.
    pane.mayLeave = false;
    commands.OnCmdMsg(kNew, nullptr);
    EXPECT_EQ(view.GetCurrentContact(), a);
    pane.mayLeave = true;
    pane.calls.clear();
    commands.OnCmdMsg(kNew, nullptr);
    // -1 means that no stored contact is current, which is the state of a new record. The focus
    // must come last, after the pane has been cleared for it.
    EXPECT_EQ(view.GetCurrentContact(), -1);
    EXPECT_EQ(pane.calls.back(), "first field");

    // Save, revert, page commands and the focused edit box.
    pane.calls.clear();
    // The order of the ids is the order expected below: Save ends the edit without asking, kAltR
    // cancels it, and the two page commands follow. With `editFocused` set, Copy and Paste go to
    // the pane and not to the contact clipboard.
    for (uint32_t id : {kSave, kAltR, kDetailsPage, kMainPage})
        commands.OnCmdMsg(id, nullptr);
    pane.editFocused = true;
    commands.OnCmdMsg(kCopy, nullptr);
    commands.OnCmdMsg(kPaste, nullptr);
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"end", "cancel", "details", "main", "edit copy", "edit paste"}));

    // Ctrl+Tab from the list with no found set goes straight to the Main page;
    // from the Details page back to the Contacts tab.
    pane.editFocused = false;
    view.ListPane().List().setFocus();
    pane.page = 1;
    pane.calls.clear();
    frame->activateWindow();
    Pump();
    // Whether the list really gets the focus depends on the platform the test runs on. The step is
    // checked just when it did, because Ctrl+Tab starts from wherever the focus is.
    if (view.ListPane().HasFocus()) {
        commands.OnCmdMsg(kNextPane, nullptr);
        EXPECT_EQ(pane.calls, (std::vector<std::string>{"main"}));
    }
    pane.setFocus();
    pane.page = 1;
    commands.OnCmdMsg(kNextPane, nullptr);
    EXPECT_EQ(view.ListPane().GetShownTab(), CContactQuendraListCtrl::kContactsTab);

    // Mark All marks the shown record too.
    pane.calls.clear();
    // New left no current contact, so one is selected again before Mark All. Selecting makes calls
    // of its own on the pane, so the check looks for "marked" anywhere in the log and does not
    // compare the whole of it.
    view.ListPane().SelectContact(a);
    Pump();
    commands.OnCmdMsg(kMarkAll, nullptr);
    EXPECT_NE(std::find(pane.calls.begin(), pane.calls.end(), "marked"), pane.calls.end());
}

TEST_F(ContactsCommandsTest, TheContextMenuHoldsTheViewsCommands)
{
    const int32_t a = Stored("Ann");
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->GetView()->ListPane().SelectContact(a);
    Pump();
    // The caller owns the menu that MakeContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(frame->MakeContextMenu());
    ASSERT_TRUE(menu);
    std::vector<std::string> texts;
    for (QAction* action : menu->actions())
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    // Separators are written as "-" so that the grouping is checked along with the order. The
    // doubled ampersand is how Qt writes a literal one in an action's text; a single one would
    // mark a shortcut letter.
    EXPECT_EQ(texts, (std::vector<std::string>{"Undo", "Cut", "Copy", "Copy Label", "Paste", "-", "New",
                                                "New Event with Contact", "Save", "Delete", "-", "Find...",
                                                "Find Unreconciled", "-", "List && Record", "Record Only",
                                                "List Only", "-", "Help"}));
    EXPECT_EQ(frame->GetRouter().GetAction(kUserGuide)->text().toStdString(), "User Guide");
    // popup returns at once, where exec would wait for a choice. That leaves the menu open while
    // the pictures are taken.
    menu->popup(frame->mapToGlobal(QPoint(300, 200)));
    Pump();
    Grab(frame, "contacts-context-frame.png");
    Grab(menu.get(), "contacts-context-menu.png");
    menu->hide();
}

}  // namespace

namespace {

using namespace contactcmd;

// Against the test server: ann holds every right on her own contacts, bob
// has given her none.
class ContactsCommandsOnServerTest : public ContactsTest {
protected:
    ContactsCommandsOnServerTest() { EXPECT_TRUE(StartOnServer()); }
    ~ContactsCommandsOnServerTest() override
    {
        if (contacts != nullptr && contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
        std::filesystem::remove(ContactsStatePath());
    }
};

TEST_F(ContactsCommandsOnServerTest, DeleteMarkedReportsOwnersWithoutTheRightAndDeletesTheOthers)
{
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    auto marked = [](CContact& c) { c.Marked = true; };
    // AddConfirmed returns a string id that finds the contact both in the cache and on the server,
    // so each side can be checked separately.
    const std::string own = AddConfirmed("Own", marked);
    const std::string kept = AddConfirmed("Unmarked");
    const std::string bobs = AddConfirmed("Bobs", [&](CContact& c) {
        c.Marked = true;
        c.SetOwner(bob.get());
    });
    contacts->OpenContactsWindow(true);
    Pump();
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    frame->GetDocument()->GetNamesDoc().Add(CIDListAsNamesSource(CIDList{bob->GetID()}));
    Pump();
    CCommandRouter& router = frame->GetRouter();
    router.UpdateAction(kDeleteMarked);
    ASSERT_TRUE(router.GetAction(kDeleteMarked)->isEnabled());
    {
        // Cancel deletes nothing.
        CScriptedPrompt cancel({IDCANCEL});
        // The scripted Cancel answers the confirmation. Own is still cached afterwards, and the
        // marks remain as well, so the same command can be run again below.
        ASSERT_TRUE(router.Execute(kDeleteMarked));
        EXPECT_TRUE(Cached(own));
    }
    CScriptedPrompt answers({IDOK});
    ASSERT_TRUE(router.Execute(kDeleteMarked));
    // The delete reaches the server and its answer comes back later, so the test pumps until the
    // contact is gone from both sides.
    ASSERT_TRUE(PumpUntil([&] { return !Cached(own) && !server.GetContact(own); }));
    // Locked for the delete and given back (the unlock follows the delete's
    // answer).
    EXPECT_TRUE(PumpUntil([&] { return !server.GetLock(own); }));
    EXPECT_TRUE(Cached(kept) && server.GetContact(kept));
    EXPECT_TRUE(Cached(bobs) && server.GetContact(bobs));
    // The first box is the confirmation, answered with OK; the second reports the one contact that
    // could not be deleted. A refused owner does not stop the deletes of the others.
    ASSERT_EQ(answers.Questions().size(), 2u);
    EXPECT_EQ(answers.Questions().back().text, "You cannot delete Bobs because bob has not given you permission.");
    // Both boxes are titled for what they are about.
    EXPECT_EQ(answers.Questions().front().caption, "Delete Contact");
    EXPECT_EQ(answers.Questions().back().caption, "Delete Contact");
}

TEST_F(ContactsCommandsOnServerTest, PasteWithoutTheNewContactRightMakesNoContact)
{
    const std::string source = AddConfirmed("Copied");
    // Ann's slip for her own contacts gets the bits of the mask without the right to add. It is
    // granted before the window opens, and the view is checked for it before the paste.
    testobjects::GrantSlip(*service, ann->GetID(), ann->GetID(), 0x3FFFFFFFu & ~static_cast<uint32_t>(RIGHT_AddContacts));
    contacts->OpenContactsWindow(true);
    Pump();
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->GetView()->HasNewContactRight());
    GetClipboard().SetDataSource(Cached(source)->CreateDataSource(false));
    CIDList before;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, before);
    CCommandRouter& router = frame->GetRouter();
    router.UpdateAction(kPaste);
    EXPECT_FALSE(router.GetAction(kPaste)->isEnabled());
    // The command is run although its action is disabled, so it has to check the right itself. It
    // returns true as handled, and the count of ann's contacts must not change.
    ASSERT_TRUE(router.Execute(kPaste));
    Pump();
    CIDList after;
    service->GetContactIDsOfOwners(CIDList{ann->GetID()}, after);
    EXPECT_EQ(after.size(), before.size());
}

// Delete Marked ends an open edit as leaving the record does: it asks, and
// Cancel keeps the typing and deletes nothing.
TEST_F(ContactsCommandsOnServerTest, DeleteMarkedAsksBeforeItEndsAnOpenEdit)
{
    auto marked = [](CContact& c) { c.Marked = true; };
    const std::string typed = AddConfirmed("Typed", marked);
    const std::string other = AddConfirmed("Other", marked);
    contacts->OpenContactsWindow(true);
    Pump();
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    CContactQuendraView* view = frame->GetView();
    const int32_t id = Cached(typed)->GetID();
    view->ShowContact(id);
    view->ListPane().SelectContact(id);
    Pump();
    ASSERT_EQ(view->GetCurrentContact(), id);
    auto& editor = dynamic_cast<CContactQuendraEditCtrl&>(view->RecordPane());
    auto* title = editor.Sheet().MainPage().GetDlgItemAs<QLineEdit>(110);
    title->setFocus();
    // The focus event is sent by hand as well, so that the box sees it even where the window was
    // not activated. The test needs a running edit, which the ASSERT below confirms.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(title, &focusIn);
    title->insert(QStringLiteral("Countess"));
    ASSERT_TRUE(editor.IsEditing());

    // OK agrees to the delete, then Cancel answers the question about the open edit. Cancel there
    // must stop the whole command, including the delete of the other contact.
    CScriptedPrompt answers({IDOK, IDCANCEL});
    ASSERT_TRUE(frame->GetRouter().Execute(kDeleteMarked));
    Pump();
    ASSERT_EQ(answers.Questions().size(), 2u);
    EXPECT_EQ(answers.Questions()[1].text, LoadStringResource(33372));
    for (const std::string& unique : {typed, other}) {
        TAutoPtr<CContact> contact = Cached(unique);
        ASSERT_TRUE(contact);
        EXPECT_NE(static_cast<int16_t>(contact->Reconciled), RS_Deleted) << unique;
        // The typing must still be in the box and not in the stored contact; an edit saved on the
        // way would show up as a title here.
        EXPECT_TRUE(contact->Title.empty()) << unique;
        EXPECT_TRUE(server.GetContact(unique)) << unique;
    }
    EXPECT_EQ(title->text().toStdString(), "Countess");
    EXPECT_TRUE(editor.IsEditing());
}

TEST_F(ContactsCommandsOnServerTest, SelectContactsWaitsForTheServerBeforeTheNamesDialog)
{
    TAutoPtr<CScheduleName> ann = Person("ann", "south");
    shownNamesChoice = {ann->GetID()};
    contacts->OpenContactsWindow(true);
    CContactedServer* entry = app->FindContactedServer("south");
    CRemoteServer* remote = entry->GetRemoteServer();
    // A poll held while the worker was busy goes at a later tick, once the
    // worker is free: let it go first, or it is taken for a request the
    // dialog left behind.
    ASSERT_TRUE(
        PumpUntil([&] { return namesDialogs == 1 && !entry->skippedPoll && !remote->HasUnfinishedRequests(); }));
    // The poll's first answer comes late: the names dialog, answered at
    // once, must not open before the poll is done.
    server.BeforeReply(wire::kChangeCounters.number,
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    const size_t before = server.RequestsFor(wire::kChangeCounters.number).size();
    ASSERT_TRUE(contacts->GetFrame()->GetRouter().Execute(kSelectContacts));
    EXPECT_EQ(namesDialogs, 2);
    // Exactly one more request: the command polls once and waits for it. With the first answer
    // held back for 300 ms, a dialog that did not wait would be answered while the poll was still
    // running, and the last check would fail.
    EXPECT_EQ(server.RequestsFor(wire::kChangeCounters.number).size(), before + 1);
    EXPECT_FALSE(remote->HasUnfinishedRequests()) << "the dialog opened before the server was done";
}

}  // namespace
