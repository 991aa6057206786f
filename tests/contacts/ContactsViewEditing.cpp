// The contacts view in a started client: its hints as calls on a recording
// record pane, the current record's name, the server's edit lock and its
// answers, the ten-minute save, the wait for the server, and the window's
// first open with two owners' contacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDate>
#include <QTabBar>
#include <QTimer>

#include <cstdlib>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/Requests.h"
#include "comm/Wire.h"
#include "app/ServerList.h"
#include "comm/RemoteServer.h"
#include "contacts/ContactEditCtrl.h"
#include "contacts/ContactEditSheet.h"
#include "contacts/ContactMainPage.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactQuendraView.h"
#include "model/DBDoc.h"
#include "model/PermissionSlip.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleEvent.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TypingEnds.h"

namespace {

// Logs each call the view makes on its record pane.
class CRecordingRecordPane : public IContactRecordPane {
public:
    void ShowRecord(int32_t id) override { log.push_back("show " + std::to_string(id)); }
    void ReloadRecord(int32_t id) override { log.push_back("reload " + std::to_string(id)); }
    void ClearRecord() override { log.push_back("clear"); }
    void EndEdit(bool ask) override { log.push_back(ask ? "end asking" : "end saving"); }
    bool CanLeaveRecord() override
    {
        log.push_back("leave?");
        return mayLeave;
    }
    void CancelEdit() override { log.push_back("cancel"); }
    void SetMarked(bool marked) override { log.push_back(marked ? "marked" : "unmarked"); }
    void RefreshCategories() override { log.push_back("categories"); }
    void RefreshCustomFields() override { log.push_back("fields"); }
    int64_t LastEditTime() const override { return lastEdit; }
    bool IsPageModified(int page) const override { return page == modifiedPage; }

    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    bool mayLeave = true;
    int64_t lastEdit = 0;
    int modifiedPage = -1;
};

class ContactQuendraViewTest : public ContactsTest {
protected:
    ~ContactQuendraViewTest() override { view.reset(); }

    // A stored contact of the owner; its id.
    int32_t Store(const std::string& first, const std::string& last, CScheduleName* owner = nullptr,
                  bool isPrivate = false, int16_t state = RS_InStep)
    {
        TAutoPtr<CContact> contact = MakeContact(first);
        contact->LastName = last;
        contact->Private = isPrivate;
        if (owner != nullptr)
            contact->SetOwner(owner);
        contact->Reconciled = state;
        EXPECT_TRUE(service->AddContact(*contact));
        return contact->GetID();
    }
    // Opens the window showing ann's contacts and puts a second view with
    // the recording pane on its document.
    void OpenWithRecorder()
    {
        shownNamesChoice = {ann->GetID()};
        contacts->OpenContactsWindow(false);
        Pump();
        ASSERT_NE(contacts->GetFrame(), nullptr);
        document = contacts->GetFrame()->GetDocument();
        view = std::make_unique<CContactQuendraView>(*service, contacts, *document, nullptr, &record);
        view->resize(900, 500);
        view->InitialUpdate();
        Pump();
        // The requests the open queued are done: contacts only stored here
        // from now on stay.
        SettleOpen();
    }
    // The window's poll starts once its list is on screen, which under load
    // can come after the first pumps: wait for it and for the contacts'
    // download it makes (the summary drops contacts the server lacks), then
    // for the requests.
    void SettleOpen()
    {
        if (!serverStarted)
            return;
        CContactQuendraView* shown = contacts->GetFrame()->GetView();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return shown->IsListShown() && contacts->IsDownloadComplete(); }));
        Settle();
    }
    // Opens the window showing ann's contacts with the contact current in
    // its own view and editor; that view.
    CContactQuendraView* OpenEditing(int32_t id)
    {
        shownNamesChoice = {ann->GetID()};
        contacts->OpenContactsWindow(false);
        Pump();
        if (contacts->GetFrame() == nullptr)
            return nullptr;
        document = contacts->GetFrame()->GetDocument();
        SettleOpen();
        CContactQuendraView* shown = contacts->GetFrame()->GetView();
        shown->ShowContact(id);
        shown->ListPane().SelectContact(id);
        Pump();
        return shown;
    }
    static CContactQuendraEditCtrl& Editor(CContactQuendraView& shown)
    {
        return dynamic_cast<CContactQuendraEditCtrl&>(shown.RecordPane());
    }
    static std::string Typed(CContactQuendraView& shown, int box)
    {
        return Editor(shown).Sheet().MainPage().GetDlgItemText(box);
    }
    // Clicks into a box of the Main page: it takes the focus.
    static QLineEdit* ClickInto(CContactQuendraView& shown, int box)
    {
        auto* line = Editor(shown).Sheet().MainPage().GetDlgItemAs<QLineEdit>(box);
        line->setFocus();
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(line, &focusIn);
        return line;
    }
    // Types into a box of the Main page as the user does: focus, then the edit.
    static void Type(CContactQuendraView& shown, int box, const std::string& text)
    {
        QLineEdit* line = ClickInto(shown, box);
        line->selectAll();
        line->insert(QString::fromStdString(text));
    }
    int ContactsOfAnn()
    {
        CIDList ids;
        service->GetContactIDsOfOwners(CIDList{ann->GetID()}, ids);
        return static_cast<int>(ids.size());
    }
    void Hint(int64_t hint, uint32_t id)
    {
        CDBDoc::Hint_objID object(id);
        document->UpdateAllViews(nullptr, hint, &object);
    }

    CRecordingRecordPane record;
    CContactQuendraDoc* document = nullptr;
    std::unique_ptr<CContactQuendraView> view;
};

class ContactQuendraViewOfflineTest : public ContactQuendraViewTest {
protected:
    ContactQuendraViewOfflineTest() { EXPECT_TRUE(StartOffline()); }
};

class ContactQuendraViewOnServerTest : public ContactQuendraViewTest {
protected:
    // The server knows ann and bob; ann's own slip grants every right, bob
    // has given her none.
    ContactQuendraViewOnServerTest()
    {
        ServerPersons({"ann", "bob"});
        EXPECT_TRUE(StartOnServer());
    }

    // A contact created here and confirmed by the server.
    int32_t Confirmed(const std::string& first, const std::string& last)
    {
        TAutoPtr<CContact> contact = MakeContact(first);
        contact->LastName = last;
        contacts->AddContact("south", *contact);
        const std::string unique = contact->UniqueID;
        EXPECT_TRUE(PumpUntil([&] {
            TAutoPtr<CContact> cached = Cached(unique);
            return server.GetContact(unique) && cached && cached->Reconciled == RS_InStep;
        }));
        return Cached(unique)->GetID();
    }
    std::string UniqueID(int32_t id)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        return contact ? contact->UniqueID : std::string();
    }
};

TEST_F(ContactQuendraViewOnServerTest, HintsThatConcernTheRecordPaneReachIt)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    view->ShowContact(ada);
    ASSERT_EQ(view->GetCurrentContact(), ada);
    record.Take();

    const std::string reload = "reload " + std::to_string(ada);
    const struct {
        int64_t hint;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {}},
        {4, {"categories"}},
        {5, {"categories"}},
        {6, {"categories"}},
        {7, {"fields"}},
        {8, {"fields"}},
        {9, {}},
        {10, {reload}},
        {11, {reload}},
        {12, {reload}},
        {13, {}},
        {14, {}},
        {15, {}},
        {19, {}},
        {22, {}},
        {24, {}},
        {99, {}},
    };
    for (const auto& c : cases) {
        Hint(c.hint, 7);
        EXPECT_EQ(record.Take(), c.calls) << "hint " << c.hint;
        EXPECT_EQ(view->GetCurrentContact(), ada) << "hint " << c.hint;
    }
    // Unsaved changes in an editable record are not overwritten by event hints.
    record.modifiedPage = 1;
    Hint(11, 7);
    EXPECT_TRUE(record.Take().empty());
}

TEST_F(ContactQuendraViewOnServerTest, ContactHintsKeepTheListAndTheCurrentRecordInStep)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    const int32_t bea = Confirmed("Bea", "Ames");
    OpenWithRecorder();
    CContactQuendraListCtrl& list = view->ListPane();
    ASSERT_EQ(list.GetRowCount(), 2);
    // The first row (Ames) was selected by the fill.
    EXPECT_EQ(view->GetCurrentContact(), bea);
    list.SelectContact(ada);
    EXPECT_EQ(view->GetCurrentContact(), ada);
    record.Take();

    // Added, changed and deleted in the cache: the data service's notices
    // become the document's hints.
    const int32_t cy = Store("Cy", "Zed");
    Pump();
    EXPECT_EQ(list.GetRowCount(), 3);
    TAutoPtr<CContact> changed;
    changed.Reset(service->GetContact(ada));
    changed->FirstName = "Augusta";
    changed->UpdateMode = CContact::UM_Full;
    service->UpdateContact(*changed);
    Pump();
    EXPECT_EQ(record.Take(), std::vector<std::string>{"reload " + std::to_string(ada)});

    service->RemoveContact(ada);
    Pump();
    EXPECT_EQ(list.GetRowCount(), 2);
    // Another row's record is shown, and the list selects it.
    const int32_t now = view->GetCurrentContact();
    EXPECT_TRUE(now == bea || now == cy) << now;
    EXPECT_EQ(record.log.back(), "show " + std::to_string(now));
    EXPECT_EQ(list.List().GetSelectedRow(), list.GetRowNumber(now) - 1);
    EXPECT_EQ(list.GetRowNumber(cy), 2);
    // The current contact deleted while its row is not the selected one:
    // the record is cleared and the first row shown.
    list.SelectContact(bea);
    view->ShowContact(cy);
    record.Take();
    service->RemoveContact(cy);
    Pump();
    EXPECT_EQ(record.Take(), (std::vector<std::string>{"clear", "leave?", "show " + std::to_string(bea)}));
    EXPECT_EQ(view->GetCurrentContact(), bea);

    // Refusing to leave the record keeps it and its row.
    const int32_t dee = Store("Dee", "Bee");
    Pump();
    ASSERT_EQ(list.GetRowCount(), 2);
    record.mayLeave = false;
    list.SelectContact(dee);
    EXPECT_EQ(view->GetCurrentContact(), bea);
    EXPECT_EQ(list.List().GetSelectedRow(), list.GetRowNumber(bea) - 1);
    record.mayLeave = true;
    record.Take();

    // A new identity: the list is read again and its first row shown.
    document->UpdateAllViews(nullptr, CContactQuendraDoc::hintIdentityChanged);
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(view->GetCurrentContact(), bea);
}

TEST_F(ContactQuendraViewOnServerTest, TheCurrentRecordsNameFollowsTheNameOrder)
{
    TAutoPtr<CContact> full = MakeContact("Ada");
    full->MiddleInitial = "B";
    full->LastName = "Lovelace";
    full->CompanyName = "Engines";
    TAutoPtr<CContact> lastOnly = MakeContact("");
    lastOnly->LastName = "Lovelace";
    TAutoPtr<CContact> noMiddle = MakeContact("Ada");
    noMiddle->LastName = "Lovelace";
    const struct {
        const CContact* contact;
        int32_t order;
        std::string expected;
    } cases[] = {
        {full.get(), 0, "Lovelace, Ada B"},
        {full.get(), 1, "Ada B Lovelace"},
        {full.get(), 2, "Engines"},
        {lastOnly.get(), 0, "Lovelace"},
        {noMiddle.get(), 0, "Lovelace, Ada "},
        {noMiddle.get(), 1, "Ada Lovelace"},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactNameForOrder(c.contact, c.order), c.expected) << c.order << " " << c.expected;

    // A damaged order reads as 0, not as the previous contact's text.
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    view->ShowContact(ada);
    const uint32_t kept = OptionsDwordSettings[idxContactShowName];
    OptionsDwordSettings.Write(idxContactShowName, 7);
    EXPECT_EQ(view->GetCurrentContactName(), "Lovelace, Ada ");
    OptionsDwordSettings.Write(idxContactShowName, kept);
    view->ShowContact(-1);
    EXPECT_EQ(view->GetCurrentContactName(), "");
    EXPECT_TRUE(view->IsRecordEditable());
    EXPECT_FALSE(view->IsRecordDeletable());
}

TEST_F(ContactQuendraViewOnServerTest, APermissionChangeOnAShownOwnerWithAFoundSetTellsTheUser)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    testobjects::GrantSlip(*service, bob->GetID(), ann->GetID(), RIGHT_ViewOwnerContacts);
    Pump();
    view->ShowFoundSet(CIDList{ada});
    ASSERT_EQ(view->ListPane().GetShownTab(), CContactQuendraListCtrl::kFoundTab);
    CScriptedPrompt answers({IDOK});

    // bob is not shown: his slip is none of this window's business.
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(service->GetPermissionFor(bob->GetID(), ann->GetID()));
    ASSERT_TRUE(slip);
    Hint(17, static_cast<uint32_t>(slip->GetID()));
    EXPECT_TRUE(answers.Questions().empty());
    EXPECT_EQ(view->ListPane().GetShownTab(), CContactQuendraListCtrl::kFoundTab);

    slip.Reset(service->GetPermissionFor(ann->GetID(), ann->GetID()));
    ASSERT_TRUE(slip);
    Hint(17, static_cast<uint32_t>(slip->GetID()));
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text,
              "A user has changed your permissions, please redo any\nprevious contact finds.");
    EXPECT_EQ(answers.Questions()[0].caption, "Permissions changed");
    EXPECT_EQ(view->ListPane().GetShownTab(), CContactQuendraListCtrl::kContactsTab);
    EXPECT_EQ(view->ListPane().GetRowCount(), 1);
    EXPECT_EQ(view->GetCurrentContact(), ada);
}

TEST_F(ContactQuendraViewOnServerTest, TheRecordsRights)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    const int32_t fetching = Store("Fay", "Fetch", nullptr, false, 7);
    view->ShowContact(ada);
    EXPECT_TRUE(view->IsRecordEditable());
    EXPECT_TRUE(view->IsRecordDeletable());
    EXPECT_TRUE(view->HasNewContactRight());
    // Fetching its links: never editable, even for its owner.
    view->ShowContact(fetching);
    EXPECT_FALSE(view->IsRecordEditable());
    EXPECT_TRUE(view->IsRecordDeletable());
}

TEST_F(ContactQuendraViewOfflineTest, WithoutAServerEditingTakesNoLock)
{
    const int32_t ada = Store("Ada", "Lovelace");
    OpenWithRecorder();
    view->ShowContact(ada);
    CScriptedPrompt answers;
    EXPECT_TRUE(view->EnsureEditLock(true));
    EXPECT_FALSE(view->HoldsEditLock());
    EXPECT_TRUE(answers.Questions().empty());
    // A vanished contact may not be edited.
    EXPECT_FALSE(view->LockForEditing(123456, false));
}

TEST_F(ContactQuendraViewOnServerTest, TheLockIsTakenGivenBackOrRefusedWithItsReason)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    const int32_t bea = Confirmed("Bea", "Ames");
    OpenWithRecorder();
    CScriptedPrompt answers({IDOK, IDOK, IDOK});

    view->ShowContact(ada);
    ASSERT_TRUE(view->EnsureEditLock(true));
    EXPECT_TRUE(view->HoldsEditLock());
    EXPECT_TRUE(server.GetLock(UniqueID(ada)));
    // Held: asked again, nothing more is asked of the server.
    EXPECT_TRUE(view->EnsureEditLock(true));
    view->ReleaseEditLockIfHeld();
    EXPECT_FALSE(view->HoldsEditLock());
    EXPECT_FALSE(server.GetLock(UniqueID(ada)));

    // Another user holds it: refused, and the holder is named.
    server.SetLock(UniqueID(bea), "bob");
    view->ShowContact(bea);
    EXPECT_FALSE(view->EnsureEditLock(true));
    EXPECT_FALSE(view->HoldsEditLock());
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text,
              "Contact locked by bob.  You may view this contact, but you may not make changes.");
    EXPECT_EQ(answers.Questions()[0].caption, "Error Locking Contact");
    {
        // Given back while another holds it: the server says so.
        CScriptedPrompt unlock({IDOK});
        EXPECT_FALSE(view->ReleaseEditLock(bea));
        ASSERT_EQ(unlock.Questions().size(), 1u);
        EXPECT_EQ(unlock.Questions()[0].text,
                  "Attempted to unlock contact Bea Ames, but server claims it was not locked by you.");
        EXPECT_EQ(unlock.Questions()[0].caption, "Error Unlocking Contact");
    }
    server.SetLock(UniqueID(bea), "");

    // Created here and not yet sent: edited without a lock.
    const int32_t fresh = Store("Fred", "New", nullptr, false, RS_Created);
    EXPECT_TRUE(view->LockForEditing(fresh, false));
    EXPECT_FALSE(view->HoldsEditLock());

    // In step here but gone from the server: the user is told and the
    // contact is deleted here.
    const int32_t gone = Store("Gus", "Gone");
    EXPECT_FALSE(view->LockForEditing(gone, false));
    ASSERT_EQ(answers.Questions().size(), 2u);
    EXPECT_EQ(answers.Questions()[1].text, "Contact Gus Gone does not exist on the server.");
    EXPECT_EQ(answers.Questions()[1].caption, "Error Locking Contact");
    EXPECT_TRUE(PumpUntil([&] {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(gone));
        return !contact || contact->Reconciled == RS_Deleted;
    }));

    // Gone from the server with changes still to send: refused silently, kept.
    const int32_t pending = Store("Pat", "Pending", nullptr, false, RS_Changed);
    EXPECT_FALSE(view->LockForEditing(pending, false));
    EXPECT_EQ(answers.Questions().size(), 2u);
    TAutoPtr<CContact> kept;
    kept.Reset(service->GetContact(pending));
    EXPECT_TRUE(kept);
}

TEST_F(ContactQuendraViewOnServerTest, ALockedRecordIsSavedAfterTenMinutesAndALostConnectionForgetsTheLock)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    view->ShowContact(ada);
    ASSERT_TRUE(view->EnsureEditLock(false));
    record.lastEdit = 10000;
    record.Take();
    EXPECT_EQ(view->AutoSaveDue(), std::optional<int64_t>(10600));
    view->CheckAutoSave(10599);
    EXPECT_TRUE(record.Take().empty());
    view->CheckAutoSave(10600);
    EXPECT_EQ(record.Take(), std::vector<std::string>{"end saving"});

    // The connection went: the lock is forgotten, nothing is sent, and the
    // ten-minute rule no longer applies.
    const size_t locks = server.RequestsFor(wire::kLockContact.number).size();
    view->OnConnectionLost();
    EXPECT_FALSE(view->HoldsEditLock());
    EXPECT_FALSE(view->AutoSaveDue());
    view->CheckAutoSave(20000);
    EXPECT_TRUE(record.Take().empty());
    Pump();
    EXPECT_EQ(server.RequestsFor(wire::kLockContact.number).size(), locks);
}

// "Enable Web Log-in" follows the connection: a lost connection turns it off,
// a new one on again.
TEST_F(ContactQuendraViewOnServerTest, EnableWebLogInFollowsTheConnection)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    OpenWithRecorder();
    CContactQuendraView& shown = *contacts->GetFrame()->GetView();
    shown.ShowContact(ada);
    Pump();
    auto& pane = dynamic_cast<CContactQuendraEditCtrl&>(shown.RecordPane());
    QWidget* login = pane.Sheet().MainPage().GetDlgItem(707);
    EXPECT_TRUE(login->isEnabled());
    // As the main frame reports a lost connection.
    app->GetServerControl().Disconnect(*app->FindContactedServer("south")->GetRemoteServer());
    contacts->OnServerUnavailable();
    EXPECT_FALSE(login->isEnabled());
    // Poll Now connects again; the main frame tells the window once logged
    // in (against the password the first log-in's names sync kept).
    app->PollServer(nullptr, true, false, false, false);
    EXPECT_TRUE(PumpUntil([&] { return app->GetMainFrame()->GetConnectionIcon() == kIconConnected; }));
    EXPECT_TRUE(PumpUntil([&] { return login->isEnabled(); }));
}

TEST_F(ContactQuendraViewOnServerTest, NamesAddedToTheShownNamesStartAContactsDownload)
{
    OpenWithRecorder();
    Pump();
    const size_t before = server.RequestsFor(wire::kContactSummary.number).size();
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    CNamesList added;
    added.AddIfAbsent(bob->GetID());
    document->GetNamesDoc().Add(added);
    EXPECT_TRUE(PumpUntil([&] { return server.RequestsFor(wire::kContactSummary.number).size() > before; }));
}

TEST_F(ContactQuendraViewOnServerTest, TheWaitForTheServerEndsWhenTheWindowCloses)
{
    OpenWithRecorder();
    CContactQuendraFrame* frame = contacts->GetFrame();
    CContactQuendraView* windowView = frame->GetView();
    CHeldServerReply held(server, wire::kContactSummary.number);
    contacts->RequestContactSummary();
    ASSERT_TRUE(held.WaitArrived());
    bool closed = false;
    QTimer::singleShot(200, [&] {
        closed = true;
        contacts->GetFrame()->close();
    });
    view.reset();
    windowView->WaitForServer();
    EXPECT_TRUE(closed);
    held.Release();
    EXPECT_TRUE(PumpUntil([&] { return contacts->GetFrame() == nullptr; }));
}

// Two owners with 30 contacts each; one of bob's is private and ann has no
// right to see bob's private contacts.
TEST_F(ContactQuendraViewOnServerTest, TheFirstOpenListsTheChosenOwnersContacts)
{
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    // Stored here and on the server, as a finished download leaves them.
    for (int i = 0; i < 30; ++i) {
        for (const int32_t id : {Store("Ann" + std::to_string(i), "Own", nullptr, i == 0),
                                 Store("Bob" + std::to_string(i), "Other", bob.get(), i == 0)}) {
            TAutoPtr<CContact> contact;
            contact.Reset(service->GetContact(id));
            server.PutContact(*contact);
        }
    }
    shownNamesChoice = {ann->GetID(), bob->GetID()};
    contacts->OpenContactsWindow(true);
    Pump();
    ASSERT_NE(contacts->GetFrame(), nullptr);
    EXPECT_EQ(namesDialogs, 1);
    // Names added on the first open bring their public contacts; ann's
    // private one comes with the list read again after the download.
    CContactQuendraListCtrl& list = contacts->GetFrame()->GetView()->ListPane();
    EXPECT_TRUE(PumpUntil([&] { return list.GetRowCount() == 59; })) << list.GetRowCount();
    contacts->GetFrame()->close();
    Pump();

    contacts->OpenContactsWindow(true);
    Pump();
    ASSERT_NE(contacts->GetFrame(), nullptr);
    EXPECT_EQ(namesDialogs, 1);
    CContactQuendraView* shown = contacts->GetFrame()->GetView();
    EXPECT_EQ(shown->ListPane().GetRowCount(), 59);
    Settle();
    EXPECT_EQ(shown->ListPane().GetRowCount(), 59);
    CIDList listed;
    shown->ListPane().CollectListedContactIDs(listed, true);
    int privateOnes = 0;
    for (const int32_t id : listed) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        if (contact->Private) {
            ++privateOnes;
            EXPECT_EQ(contact->GetOwner()->GetID(), ann->GetID());
        }
    }
    EXPECT_EQ(privateOnes, 1);
    // The position pane names the current row among the rows.
    contacts->GetFrame()->RefreshState();
    EXPECT_EQ(shown->ListPane().GetRowNumber(shown->GetCurrentContact()), 1);
}

// 200 contacts in each layout; with QUENDRA_TEST_PNG set the window's
// pictures are saved for a look. The Transfer link sits on the tab strip.
TEST_F(ContactQuendraViewOnServerTest, TwoHundredContactsInEachLayout)
{
    for (int i = 0; i < 200; ++i) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(Store("Given" + std::to_string(i), "Surname" + std::to_string(i % 37))));
        contact->CompanyName = "Company " + std::to_string(i % 11);
        contact->City = "Springfield";
        contact->BusinessPh = "555-01" + std::to_string(10 + i % 90);
        server.PutContact(*contact);
    }
    shownNamesChoice = {ann->GetID()};
    contacts->OpenContactsWindow(true);
    Settle();
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    frame->resize(880, 610);
    CContactQuendraView* shown = frame->GetView();
    CContactQuendraListCtrl& list = shown->ListPane();
    ASSERT_TRUE(PumpUntil([&] { return list.GetRowCount() == 200; })) << list.GetRowCount();
    for (const int layout : {0, 1, 2}) {
        shown->SetLayout(layout);
        Pump();
        if (layout != 1) {
            const QRect link = list.TransferLink().geometry();
            const QRect tabs = list.Tabs().geometry();
            EXPECT_TRUE(list.TransferLink().isVisible());
            EXPECT_LT(link.top(), tabs.bottom());
            EXPECT_GT(link.bottom(), tabs.top());
            // Right of the last tab, not over it.
            EXPECT_GT(link.left(), tabs.left() + list.Tabs().tabRect(1).right());
        }
        if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
            frame->grab().save(QString::fromStdString(std::string(folder) + "/contacts-200-layout" +
                                                      std::to_string(layout) + ".png"));
    }
}

// Marks stored while the record is typed into, and the worker's store of
// the contact, announce a change of the edited contact: the typing stays and
// is what Save stores.
TEST_F(ContactQuendraViewOnServerTest, ANoticeOfTheEditedContactKeepsTheTyping)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetCurrentContact(), ada);
    Type(*shown, 110, "Countess");
    ASSERT_TRUE(Editor(*shown).IsEditing());

    ASSERT_TRUE(contacts->GetFrame()->GetRouter().Execute(32930));  // Mark All
    Pump();
    EXPECT_EQ(Typed(*shown, 110), "Countess");
    TAutoPtr<CContact> stored;
    stored.Reset(service->GetContact(ada));
    stored->UpdateMode = CContact::UM_Full;
    service->UpdateContact(*stored);
    Pump();
    EXPECT_EQ(Typed(*shown, 110), "Countess");
    EXPECT_TRUE(Editor(*shown).IsPageModified(0));

    ASSERT_TRUE(Editor(*shown).Save());
    stored.Reset(service->GetContact(ada));
    EXPECT_EQ(stored->Title, "Countess");
    EXPECT_TRUE(stored->Marked);
}

// Another user changed the contact on the server while ann typed (her lock
// went with a lost connection), and the download stored the server's copy:
// the typing stays, and Save meets that change as a conflict, the user's
// answer deciding which version stays, instead of overwriting it unasked.
// The user's own earlier save, read back with the server's revision, is no
// such change, nor is the stamp a link to a new event of hers gives the
// contact (sent to the server as an update of its own): neither changed a
// field the record writes.
TEST_F(ContactQuendraViewOnServerTest, AServerChangeWhileTypingIsMetAtSaveAsAConflict)
{
    enum Meanwhile { kTheirs, kOwnSave, kOwnLink };
    const struct {
        Meanwhile meanwhile;
        int answer;
        std::string title;
        std::string company;
    } cases[] = {
        {kTheirs, IDYES, "", "Engines"},  // the server's version
        {kTheirs, IDNO, "Countess", ""},  // the typed version, sent as it is
        {kOwnSave, IDYES, "Countess", "Own Works"},
        {kOwnLink, IDYES, "Countess", ""},
    };
    CContactQuendraView* shown = nullptr;
    for (const auto& c : cases) {
        const int32_t ada = Confirmed("Ada", "Lovelace");
        const std::string unique = UniqueID(ada);
        if (shown == nullptr) {
            shown = OpenEditing(ada);
            ASSERT_NE(shown, nullptr);
        } else {
            shown->ShowContact(ada);
            Pump();
        }
        ASSERT_EQ(shown->GetCurrentContact(), ada);
        const bool theirs = c.meanwhile == kTheirs;
        if (c.meanwhile == kOwnLink) {
            Type(*shown, 110, "Countess");
            const int32_t before = Cached(unique)->Revision;
            TAutoPtr<CScheduleEvent> event;
            event.Reset(testobjects::NewEvent(*service, {ann->GetID()}, CDateTime().value + 86400, 3600, "Tea"));
            event->GetLinkedContacts().Add(ada);
            event->GetInfo().SetModified(Cached(unique)->LastModified + 120);  // made now
            app->AddEvent("south", ann->GetID(), *event, false);
            // The stamp went to the server (the window keeps its lock).
            ASSERT_TRUE(PumpUntil([&] {
                TAutoPtr<CContact> cached = Cached(unique);
                return cached->Reconciled == RS_InStep && cached->Revision > before;
            }));
        } else if (theirs) {
            Type(*shown, 110, "Countess");
            TAutoPtr<CContact> theirs;
            theirs.Reset(service->GetContact(ada));
            theirs->CompanyName = "Engines";
            theirs->LastModified += 60;
            theirs->Revision = server.LastRevision() + 10;
            server.PutContact(*theirs);
            theirs->UpdateMode = CContact::UM_Full;
            service->UpdateContact(*theirs);
        } else {
            const int32_t before = Cached(unique)->Revision;
            Type(*shown, 111, "Own Works");
            ASSERT_TRUE(Editor(*shown).Save());
            ASSERT_TRUE(PumpUntil([&] {
                TAutoPtr<CContact> cached = Cached(unique);
                return cached->Reconciled == RS_InStep && cached->Revision > before && !server.GetLock(unique);
            }));
            Type(*shown, 110, "Countess");
        }
        Pump();
        ASSERT_EQ(Typed(*shown, 110), "Countess") << c.answer;

        CScriptedPrompt answers({c.answer});
        ASSERT_TRUE(Editor(*shown).Save());
        if (theirs) {
            EXPECT_TRUE(PumpUntil([&] { return !answers.Questions().empty(); })) << c.answer;
            ASSERT_EQ(answers.Questions().size(), 1u) << c.answer;
            EXPECT_NE(answers.Questions()[0].text.find("changed both locally and on the server"), std::string::npos);
        }
        ASSERT_TRUE(PumpUntil([&] {
            TAutoPtr<CContact> cached = Cached(unique);
            return cached && cached->Reconciled == RS_InStep && !server.GetLock(unique);
        })) << c.answer;
        EXPECT_EQ(answers.Questions().size(), theirs ? 1u : 0u) << c.answer;
        TAutoPtr<CContact> cached = Cached(unique);
        EXPECT_EQ(cached->Title, c.title) << c.answer;
        EXPECT_EQ(cached->CompanyName, c.company) << c.answer;
    }
}

// A date typed into the record and saved by the window's Save, the focus
// still in the date (Ctrl+S, the menu's Save by its keys) or after Tab or
// Enter:
// Save is offered from the first key typed, and the typed date is stored
// and confirmed by the server.
TEST_F(ContactQuendraViewOnServerTest, ATypedDateIsSavedHoweverTheTypingEnds)
{
    constexpr int kRecordDate = 460;
    const int32_t ada = Confirmed("Ada", "Lovelace");
    const std::string unique = UniqueID(ada);
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    CContactQuendraFrame* frame = contacts->GetFrame();
    const auto ctrlS = [] { PressKeys(Qt::Key_S, Qt::ControlModifier); };
    const TypingEnd ends[] = {
        TabThen(ctrlS),
        EnterThen(ctrlS),
        KeysInField("Ctrl+S", Qt::Key_S, Qt::ControlModifier),
        {"the Contact menu's Save by its keys",
         [frame](CDateTimeCtrl&) {
             PressKeys(Qt::Key_C, Qt::AltModifier);
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (menu == nullptr) {
                 ADD_FAILURE() << "no menu";
                 return;
             }
             QAction* save = frame->GetRouter().GetAction(contactcmd::kSave);
             for (int step = 0; step < 10 && menu->activeAction() != save; ++step)
                 QTest::keyClick(menu, Qt::Key_Down);
             EXPECT_EQ(menu->activeAction(), save);
             QTest::keyClick(menu, Qt::Key_Return);
             QApplication::processEvents();
         }},
    };
    // Each save a month on, so that each is a change.
    QDate typed(2027, 1, 5);
    for (TypedAs how : kEveryTyping) {
        for (const TypingEnd& end : ends) {
            typed = typed.addMonths(1);
            const QString text = typed.toString(QStringLiteral("M/d/yyyy"));
            SCOPED_TRACE("\"" + text.toStdString() + "\" typed " + TypedAsName(how) + ", ended by " + end.name);
            const int64_t day = LocalMidnight(typed.year(), typed.month(), typed.day());
            auto* date = Editor(*shown).Sheet().MainPage().GetDlgItemAs<CDateTimeCtrl>(kRecordDate);
            ASSERT_NE(date, nullptr);
            if (!TypeOpen(*date, how, text))
                continue;
            // The idle update that enables Save.
            frame->GetRouter().UpdateAll();
            end.run(*date);
            EXPECT_TRUE(PumpUntil([&] {
                TAutoPtr<CContact> cached = Cached(unique);
                // The picker keeps a time of day beside the date.
                return cached && cached->ContactDate - cached->ContactDate % 86400 == day &&
                       cached->Reconciled == RS_InStep && !server.GetLock(unique);
            })) << "stored " << Cached(unique)->ContactDate << ", typed " << day;
            EXPECT_FALSE(Editor(*shown).IsPageModified(0)) << "saved";
        }
    }
}

// The editor takes the view's rights: with no slip of her own cached (never
// logged in) the view holds ann's record read-only, and so does the editor.
TEST_F(ContactQuendraViewOfflineTest, TheEditorFollowsTheViewsRightsOnTheRecord)
{
    const int32_t ada = Store("Ada", "Lovelace");
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetCurrentContact(), ada);
    EXPECT_FALSE(shown->IsRecordEditable());
    EXPECT_FALSE(Editor(*shown).Sheet().MainPage().GetDlgItem(110)->isEnabled());
}

// Her own slip without the right to change contacts: her own record is
// read-only in the view and in the editor alike.
TEST_F(ContactQuendraViewOnServerTest, OwnContactsFollowTheOwnSlipInTheEditorToo)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->IsRecordEditable());
    testobjects::GrantSlip(*service, ann->GetID(), ann->GetID(),
                           0x3FFFFFFFu & ~static_cast<uint32_t>(RIGHT_EditContacts));
    Pump();
    EXPECT_FALSE(shown->IsRecordEditable());
    EXPECT_FALSE(Editor(*shown).Sheet().MainPage().GetDlgItem(110)->isEnabled());
}

// All our connections hold one lock per contact on the server, and a server
// may keep a client's locks across a lost connection. A saved change takes
// the window's lock to the worker: clicking back into the record and
// leaving it while the change travels gives nothing back. A lock held when
// the connection went is given back after the reconnect, unless the window
// has locked the contact again by then. Either way, with the server keeping
// locks or not: no change arrives unlocked, no lock stays behind, nothing is
// shown, and a lock the window took again stays the window's.
TEST_F(ContactQuendraViewOnServerTest, TheWindowsLockIsGivenBackOnceNeitherItNorTheWorkerNeedsIt)
{
    enum Path { kReenteredWhileSent, kLostWhileLocked, kLockedAgainAfterTheLoss };
    const char* const names[] = {"re-entered while the save travels", "lost while locked",
                                 "locked again after the loss"};
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    const auto lose = [&] {
        server.SetFault(wire::kChangeCounters.number, testserver::Fault::ResetAfter(0).Times(1));
        app->PollServer(nullptr, false, false, false, false);
        return PumpUntil([&] { return !app->IsServerConnected("south") && remote->IsNotConnectedFlag(); });
    };
    const auto reconnect = [&] {
        const size_t sessions = server.RequestsFor(wire::kOpenSession.number).size();
        app->PollServer(nullptr, true, false, false, false);
        return PumpUntil([&] {
            return app->IsServerConnected("south") &&
                   server.RequestsFor(wire::kOpenSession.number).size() > sessions;
        });
    };
    const int32_t other = Confirmed("Bea", "Ames");
    CContactQuendraView* shown = nullptr;
    for (const bool kept : {true, false}) {
        for (const Path path : {kReenteredWhileSent, kLostWhileLocked, kLockedAgainAfterTheLoss}) {
            SCOPED_TRACE(std::string(kept ? "locks kept, " : "locks released, ") + names[path]);
            server.SetLocksOutliveConnections(kept);
            const int32_t ada = Confirmed("Ada", "Lovelace");
            const std::string unique = UniqueID(ada);
            if (shown == nullptr)
                shown = OpenEditing(ada);
            ASSERT_NE(shown, nullptr);
            // The open list takes the new contact from the store's notice.
            ASSERT_TRUE(PumpUntil([&] { return shown->ListPane().GetRowNumber(ada) > 0; }));
            shown->ListPane().SelectContact(ada);
            Pump();
            ASSERT_EQ(shown->GetCurrentContact(), ada);
            CScriptedPrompt prompts;
            Type(*shown, 110, "Countess");
            ASSERT_TRUE(server.GetLock(unique));

            if (path == kReenteredWhileSent) {
                CHeldServerReply sent(server, wire::kUpdateContact.number, true);
                ASSERT_TRUE(Editor(*shown).Save());
                ASSERT_TRUE(sent.WaitArrived());
                ClickInto(*shown, 110);
                Pump();
                ASSERT_TRUE(shown->HoldsEditLock());
                shown->ListPane().SelectContact(other);
                Pump();
                ASSERT_EQ(shown->GetCurrentContact(), other);
            } else {
                ASSERT_TRUE(lose());
                EXPECT_EQ(server.GetLock(unique).has_value(), kept);
                if (path == kLostWhileLocked) {
                    ASSERT_TRUE(reconnect());
                    // Given back by the reconnect itself, before any edit.
                    EXPECT_TRUE(PumpUntil([&] { return !server.GetLock(unique); }));
                } else {
                    // The give-back reaches the server after the window's
                    // new lock.
                    CHeldServerReply givenBack(server, wire::kLockContact.number, true);
                    ASSERT_TRUE(reconnect());
                    ASSERT_TRUE(givenBack.WaitArrived());
                    Type(*shown, 110, "Lady");
                    ASSERT_TRUE(shown->HoldsEditLock());
                    givenBack.Release();
                    Settle();
                    EXPECT_TRUE(PumpUntil([&] { return server.GetLock(unique).has_value(); }));
                    EXPECT_EQ(contacts->GetLockedContactID(), ada);
                }
                ASSERT_TRUE(Editor(*shown).Save());
            }
            ASSERT_TRUE(PumpUntil([&] {
                TAutoPtr<CContact> cached = Cached(unique);
                return cached && cached->Reconciled == RS_InStep && !server.GetLock(unique);
            }));
            Settle();
            EXPECT_FALSE(server.GetLock(unique));
            EXPECT_EQ(server.UnlockedChangesRefused(), 0);
            EXPECT_EQ(Cached(unique)->Title, path == kLockedAgainAfterTheLoss ? "Lady" : "Countess");
            // The loss itself is told, in its own words.
            const std::string lost = LoadStringResource(278).substr(0, LoadStringResource(278).find('%'));
            for (const CScriptedPrompt::Question& question : prompts.Questions())
                if (question.text.rfind(lost, 0) != 0)
                    ADD_FAILURE() << "shown: " << question.text;
        }
    }
}

// The connection went while the window held a contact's lock, and the user
// closed the program before it came back; the server keeps the lock. The
// next start gives it back at its connect while it is ours: when the server
// names another holder by then, the lock is theirs and stays (no unlock is
// sent, nothing is shown). Either way nothing is left to give back.
TEST_F(ContactQuendraViewOnServerTest, ALockHeldWhenTheProgramEndedOfflineIsGivenBackByTheNextStart)
{
    server.SetLocksOutliveConnections(true);
    for (const bool theirsByThen : {false, true}) {
        SCOPED_TRACE(theirsByThen ? "another user's by then" : "still ours");
        const int32_t ada = Confirmed("Ada", theirsByThen ? "Byron" : "Lovelace");
        const std::string unique = UniqueID(ada);
        CContactQuendraView* shown = OpenEditing(ada);
        ASSERT_NE(shown, nullptr);
        ClickInto(*shown, 110);
        Pump();
        ASSERT_TRUE(shown->HoldsEditLock());
        ASSERT_TRUE(server.GetLock(unique));
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        server.SetFault(wire::kChangeCounters.number, testserver::Fault::ResetAfter(0).Times(1));
        app->PollServer(nullptr, false, false, false, false);
        ASSERT_TRUE(PumpUntil([&] { return !app->IsServerConnected("south") && remote->IsNotConnectedFlag(); }));

        contacts->CloseForShutdown();
        Finish();
        ASSERT_TRUE(server.GetLock(unique));
        if (theirsByThen)
            server.SetLock(unique, "bob");
        server.ClearRequests();
        MakeApp();
        ASSERT_TRUE(app->InitInstance(""));
        contacts = dynamic_cast<CContactsController*>(app->GetContactsModule());
        service = app->GetScheduleServer();
        ann = Person("ann", "south");
        ASSERT_TRUE(PumpUntil([&] { return app->IsServerConnected("south"); }));
        EXPECT_TRUE(PumpUntil([&] { return service->GetLocksToGiveBack("south").empty(); }));
        Settle();
        if (theirsByThen) {
            EXPECT_EQ(server.GetLock(unique), "bob");
            for (const testserver::LoggedRequest& request : server.RequestsFor(wire::kLockContact.number))
                EXPECT_NE(request.body, wire::LockBody(unique, false));
            server.SetLock(unique, "");
        } else {
            EXPECT_FALSE(server.GetLock(unique));
        }
        EXPECT_TRUE(prompt->Questions().empty());
    }
}

// A download brings contacts into an open window whose record is a new one,
// the focus in its first box: the rows come, and no contact is locked on the
// server, as nobody edits one.
TEST_F(ContactQuendraViewOnServerTest, ADownloadIntoAnOpenWindowLocksNothing)
{
    std::vector<std::string> fetched;
    for (const char* first : {"Ada", "Bea", "Cyd"}) {
        TAutoPtr<CContact> contact = MakeContact(first);
        contact->Revision = 1;
        server.PutContact(*contact);
        fetched.push_back(contact->UniqueID);
    }
    shownNamesChoice = {ann->GetID()};
    contacts->OpenContactsWindow(true);
    Pump();
    ASSERT_NE(contacts->GetFrame(), nullptr);
    CContactQuendraView* shown = contacts->GetFrame()->GetView();
    ASSERT_TRUE(PumpUntil([&] { return shown->ListPane().GetRowCount() == 3; }));
    Settle();
    const int32_t current = shown->GetCurrentContact();
    ASSERT_NE(current, -1);
    for (const std::string& unique : fetched)
        EXPECT_FALSE(server.GetLock(unique)) << *server.GetLock(unique);
    EXPECT_FALSE(shown->HoldsEditLock());
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
    // Entering a box of the record begins its edit.
    ClickInto(*shown, 110);
    Pump();
    EXPECT_TRUE(shown->HoldsEditLock());
    EXPECT_TRUE(server.GetLock(UniqueID(current)));
}

// Yes whose save is refused, and Cancel, keep the window and the typing; No
// lets it close and gives the lock back.
TEST_F(ContactQuendraViewOnServerTest, ClosingTheWindowEndsTheEditAsLeavingTheRecordDoes)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    Type(*shown, 110, "Lady <b>");
    ASSERT_TRUE(server.GetLock(UniqueID(ada)));
    CContactQuendraFrame* frame = contacts->GetFrame();
    for (const int answer : {IDYES, IDCANCEL}) {
        CScriptedPrompt answers({answer});
        frame->close();
        Pump();
        ASSERT_EQ(contacts->GetFrame(), frame) << answer;
        EXPECT_EQ(Typed(*shown, 110), "Lady <b>") << answer;
        ASSERT_FALSE(answers.Questions().empty());
        EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(33372));
    }
    {
        CScriptedPrompt answers({IDNO});
        frame->close();
        Pump();
    }
    EXPECT_EQ(contacts->GetFrame(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !server.GetLock(UniqueID(ada)); }));
    TAutoPtr<CContact> stored;
    stored.Reset(service->GetContact(ada));
    EXPECT_TRUE(stored->Title.empty());
}

// A permission change with a found set, and a new identity, take the record
// away: the edit ends first on its own contact (Yes stores the typing there,
// not as a new contact) and its lock goes back; Cancel keeps the record.
TEST_F(ContactQuendraViewOnServerTest, ARecordTakenAwayEndsItsEditOnItsOwnContactAndGivesBackItsLock)
{
    const int32_t ada = Confirmed("Ada", "Lovelace");
    Confirmed("Bea", "Ames");
    CContactQuendraView* shown = OpenEditing(ada);
    ASSERT_NE(shown, nullptr);
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(service->GetPermissionFor(ann->GetID(), ann->GetID()));
    ASSERT_TRUE(slip);
    const int count = ContactsOfAnn();
    const auto permissionChange = [&] { Hint(17, static_cast<uint32_t>(slip->GetID())); };
    const auto identityChange = [&] { document->UpdateAllViews(nullptr, CContactQuendraDoc::hintIdentityChanged); };
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<int> answers;
        bool kept;
    } cases[] = {
        {"permissions, Cancel", permissionChange, {IDOK, IDCANCEL}, true},
        {"permissions, Yes", permissionChange, {IDOK, IDYES}, false},
        {"identity, Yes", identityChange, {IDYES}, false},
    };
    for (const auto& c : cases) {
        shown->ShowFoundSet(CIDList{ada});
        shown->ShowContact(ada);
        Pump();
        ASSERT_EQ(shown->GetCurrentContact(), ada) << c.name;
        const std::string title = std::string("Typed ") + c.name;
        Type(*shown, 110, title);
        ASSERT_TRUE(server.GetLock(UniqueID(ada))) << c.name;
        {
            CScriptedPrompt answers(c.answers);
            c.change();
            Pump();
            EXPECT_EQ(answers.Questions().size(), c.answers.size()) << c.name;
        }
        EXPECT_EQ(ContactsOfAnn(), count) << c.name;
        TAutoPtr<CContact> stored;
        stored.Reset(service->GetContact(ada));
        if (c.kept) {
            EXPECT_EQ(shown->GetCurrentContact(), ada) << c.name;
            EXPECT_EQ(Typed(*shown, 110), title) << c.name;
            EXPECT_TRUE(shown->HoldsEditLock()) << c.name;
            // Given up for the next case.
            CScriptedPrompt no({IDNO});
            ASSERT_TRUE(shown->RecordPane().CanLeaveRecord());
        } else {
            EXPECT_EQ(stored->Title, title) << c.name;
            EXPECT_FALSE(shown->HoldsEditLock()) << c.name;
        }
        EXPECT_TRUE(PumpUntil([&] { return !server.GetLock(UniqueID(ada)); })) << c.name;
    }
}

}  // namespace
