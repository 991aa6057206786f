// The main frame's shell commands and hooks over a started client: core
// status texts in its bar, polling for the active view, the reminders list,
// help, printing, contacts and the about box.
#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

#include <fstream>
#include <map>

#include "app/AboutDlg.h"
#include "app/FrameMessages.h"
#include "app/AlarmsDoc.h"
#include "app/ContactsModule.h"
#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/OwnerDrawControls.h"
#include "app/Palettes.h"
#include "app/PrintService.h"
#include "app/QDPStatus.h"
#include "app/QuendraApp.h"
#include "app/ScheduleFrame.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "tests/app/support/AppFixture.h"
#include "tests/app/support/IdentityDriver.h"

namespace {
// The kind that Name() gives each name it puts in the cache.
constexpr uint32_t kPers = 0x50657273;

// A names document kept as a plain vector, so a test can set its order and shown flags directly
// and read them back. Add and Delete do nothing; a test fills `names` itself.
class TestNamesDoc : public CNamesDoc {
public:
    std::vector<std::pair<int32_t, bool>> names;  // in document order
    // Hands over each id whether it is shown or not. The poll test depends on this: a hidden name
    // is still asked for.
    void Enumerate(INamesReceiver& receiver) const override
    {
        for (const auto& [id, shown] : names)
            receiver.Receive(id);
    }
    void RemoveAll() override { names.clear(); }
    void Add(const INamesSource&) override {}
    void Delete(const INamesSource&) override {}
    // An id that is not in the document counts as not shown.
    bool IsNameShown(int32_t id) const override
    {
        for (const auto& [name, shown] : names)
            if (name == id)
                return shown;
        return false;
    }
    // Ids that the document does not have are skipped, and names outside `ids` keep their state.
    void SetNamesShown(const CIDList& ids, bool shown) override
    {
        for (auto& [name, on] : names)
            if (ids.Contains(name))
                on = shown;
    }
};

// A date document that holds what it was last given, so a test can see which document a palette
// click reached.
class TestDateDoc : public CDateDoc {
public:
    CDateTime GetDate() const override { return date; }
    void SetDate(const CDateTime& value) override { date = value; }
    CDateTime date;
};

// Owns its names and date documents, so the pointers it gives out last as long as it does. What
// the frame tells it goes into `log` in order.
class TestScheduleDoc : public CScheduleDoc {
public:
    CNamesDoc* GetNamesDoc() override { return &namesDoc; }
    CDateDoc* GetDateDoc() override { return &dateDoc; }
    void CheckMissingNames() override { log.push_back("check names"); }
    void OnDBNotify(int32_t kind, CObject*) override { log.push_back("notice " + std::to_string(kind)); }
    TestNamesDoc namesDoc;
    TestDateDoc dateDoc;
    std::vector<std::string> log;
};

// A schedule frame without a window. It does not own `document`, and a frame left with the default
// null has none. Take it out of the main frame before it goes out of scope.
class TestScheduleFrame : public IScheduleFrame {
public:
    TimeRange GetRequestRange() const override { return range; }
    CScheduleDoc* GetScheduleDoc() const override { return document; }
    // Adds to the end and keeps what the caller has already collected.
    void AddPaletteColors(std::vector<COLORREF>& colors) const override
    {
        colors.insert(colors.end(), extraColors.begin(), extraColors.end());
    }
    TimeRange range;
    CScheduleDoc* document = nullptr;
    std::vector<COLORREF> extraColors;
};

// A contacts module that writes down each call it is told of. The log belongs to the fixture, so a
// test can clear it and read it without going through the module.
class TestContacts : public CContactQuendra {
public:
    explicit TestContacts(std::vector<std::string>& log) : m_log(log) {}
    bool IsContactsWindowOpen() const override { return open; }
    // Notes the main bar's text as it stands during the opening, which a look after the call could
    // not show: the text is back to "Ready" by then.
    void OpenContactsWindow(bool activate) override
    {
        open = true;
        m_log.push_back(activate ? "open activate" : "open");
        if (CQuendraApp* app = CQuendraApp::Get())
            m_log.push_back("status " + app->GetMainFrame()->GetStatusBar()->GetPaneText(0));
    }
    void GetShownNames(CIDList& names) const override { names = shownNames; }
    void SendUnreconciledContacts() override { m_log.push_back("send contacts"); }
    void OnTimer() override
    {
        // The record being edited is saved once its time has come.
        if (autoSaveDue && clock != nullptr && UtcToLocalSeconds(clock->WallMs() / 1000) >= *autoSaveDue) {
            // Cleared before `whileSaving` runs. That callback may run the timer again, and a due
            // time still set would save a second time from inside the first.
            autoSaveDue.reset();
            m_log.push_back("save");
            if (whileSaving)
                whileSaving();  // a refused save's message, up until the user answers
            return;
        }
        m_log.push_back("tick");
    }
    std::optional<int64_t> AutoSaveDue() const override { return autoSaveDue; }
    void OnIdle() override { m_log.push_back("idle"); }
    void CloseForShutdown() override { m_log.push_back("close"); }
    void OnServerUnavailable() override { m_log.push_back("server unavailable"); }
    void DisableContactsWindow() override { m_log.push_back("disable"); }
    void EnableContactsWindow() override { m_log.push_back("enable"); }
    void OnSettingsChanged() override { m_log.push_back("settings"); }
    void SetDownloadComplete(bool) override {}
    void OnServerConnectionChanged() override { m_log.push_back("connection changed"); }
    void OnIdentityChanged() override { m_log.push_back("identity changed"); }
    void RefreshShownNames() override { m_log.push_back("refresh names"); }
    void SetStatusText(int, const std::string&) override {}
    // With the main bar's text at that moment.
    void SetStatusMessage(uint32_t key, const std::string* text) override
    {
        std::string entry = "status " + std::to_string(key) + " " + (text != nullptr ? *text : "-");
        if (CQuendraApp* app = CQuendraApp::Get())
            entry += " / " + app->GetMainFrame()->GetStatusBar()->GetPaneText(0);
        m_log.push_back(entry);
    }
    // False means that the user goes on editing, and the caller has to give up: the Identity
    // command opens no dialog and CloseFrame leaves the client running.
    bool PromptSaveContact() override
    {
        m_log.push_back("prompt save");
        return !keepEdit;
    }
    void OnDuplicateContactID(const std::string& uid, int32_t server) override
    {
        m_log.push_back("duplicate " + uid + " " + std::to_string(server));
    }
    void OnContactRejected(const std::string& uid, int32_t) override { m_log.push_back("rejected " + uid); }
    void OnContactsDownloaded() override { m_log.push_back("downloaded"); }

    bool open = false;
    std::optional<int64_t> autoSaveDue;
    const ITickClock* clock = nullptr;
    std::function<void()> whileSaving;
    // The user keeps the contact being edited.
    bool keepEdit = false;
    CIDList shownNames;

private:
    std::vector<std::string>& m_log;
};

// Stands in for both ways of printing: the service for a schedule frame, and a view that prints
// itself. The entries tell whether a frame was passed along.
class TestPrinting : public IPrintService, public IPrintView {
public:
    void Print(IScheduleFrame* frame) override { log.push_back(frame != nullptr ? "print frame" : "print"); }
    void PrintPreview(IScheduleFrame* frame) override { log.push_back(frame != nullptr ? "preview frame" : "preview"); }
    void PrintSetup() override { log.push_back("setup"); }
    void OnFilePrint() override { log.push_back("view prints"); }
    std::vector<std::string> log;
};

class ShellFrameTest : public AppTest {
protected:
    // Each test begins with a started client. `frame` and `service` are borrowed from the
    // application and are good only while it lives.
    ShellFrameTest()
    {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
        frame = app->GetMainFrame();
        service = app->GetScheduleServer();
    }
    // The contacts factory captures this fixture and the print service may be a test's local, yet
    // both are installed outside the fixture. They are taken out here so that the next test does
    // not meet them.
    ~ShellFrameTest() override
    {
        SetContactsModuleFactory({});
        SetPrintService(nullptr);
    }

    // The id is read after AddName, which gives the name its number. The server need not be
    // contacted, or even known, for a name to be stored.
    int32_t Name(const std::string& user, const std::string& server)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser(user, server));
        name->SetKind(kPers);
        service->AddName(*name);
        return name->GetID();
    }
    // Puts the server straight into the list in the given state. No connection message is sent, so
    // a test that needs the notice calls the handler itself. The pointer is for use while the
    // entry is in the list.
    CProbeServer* AddServer(const std::string& name, bool connected)
    {
        auto* server = new CProbeServer(name, "127.0.0.1", 1, 60);
        server->connected = connected;
        app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
        return server;
    }
    // Installs the contacts module and opens its window.
    TestContacts& OpenContacts()
    {
        // The raw pointer is taken before the module is handed over, since the application owns it
        // from then on. OpenContactsWindow has to run this factory, because `contacts` is
        // dereferenced right after.
        SetContactsModuleFactory([this] {
            auto module = std::make_unique<TestContacts>(contactsLog);
            contacts = module.get();
            return module;
        });
        app->OpenContactsWindow();
        return *contacts;
    }
    // Gives an empty text when nothing has been asked, so a search in it fails the test instead of
    // reading past an empty list.
    std::string LastQuestion() const
    {
        return prompt->Questions().empty() ? std::string() : prompt->Questions().back().text;
    }
    // Runs the server tick as its timer would for `seconds` on the fake
    // clock: each change of `changes` at its time (then the re-arm of the
    // idle pass after it), the tick at each moment it is armed for. Gives
    // what the servers and the contacts window were asked to do, each with
    // the whole second it happened in, and counts the wakes.
    struct Change {
        int64_t atMs;
        std::function<void()> run;
    };
    std::vector<std::string> RunTick(FakeTickClock& clock, int64_t seconds, const std::vector<Change>& changes,
                                     int& wakes)
    {
        const int64_t start = clock.mono;
        std::vector<std::string> happened;
        // Both logs are followed from their present length, so what happened before the run is
        // left out. They must not be cleared while it goes on.
        size_t logged = control->Log().size();
        size_t contactsLogged = contactsLog.size();
        // Division drops the milliseconds, so a tick at 301,001 ms is noted as second 301. "tick"
        // and "idle" are left out because they come with ordinary passes and would hide the
        // actions.
        const auto collect = [&] {
            const std::string second = std::to_string((clock.mono - start) / 1000) + " ";
            const std::vector<std::string> log = control->Log();
            for (; logged < log.size(); ++logged)
                happened.push_back(second + log[logged]);
            for (; contactsLogged < contactsLog.size(); ++contactsLogged)
                if (contactsLog[contactsLogged] != "tick" && contactsLog[contactsLogged] != "idle")
                    happened.push_back(second + contactsLog[contactsLogged]);
        };
        size_t next = 0;
        for (;;) {
            // The timer fires a millisecond after the moment it is due; with
            // none armed the tick sleeps for good.
            if (frame->GetTickDueAtMs() < 0)
                return happened;
            const int64_t due = frame->GetTickDueAtMs() + 1;
            // A change goes first only if it is strictly earlier than the tick. Only one thing
            // happens per round, because either may move the moment the next tick is due.
            if (next < changes.size() && start + changes[next].atMs < due) {
                clock.MoveTo(start + changes[next].atMs);
                changes[next++].run();
                // A change can bring the next action forward; without this the tick would sleep
                // until the moment worked out before the change.
                frame->RescheduleTick();
            } else {
                // With 320 seconds, a tick armed for 301,000 ms fires at 301,001 and counts; one
                // armed for 330,000 ends the run. The clock then stays at the last thing that
                // happened, not at the end of the span.
                if (due - start > seconds * 1000)
                    return happened;
                clock.MoveTo(due);
                frame->OnTimer(1);
                ++wakes;
            }
            collect();
        }
    }

    CMainFrame* frame = nullptr;
    IScheduleServer* service = nullptr;
    std::vector<std::string> contactsLog;
    TestContacts* contacts = nullptr;
};
}  // namespace

// Built on the plain fixture because it needs two starts: the first creates the cache, so that the
// second has no question to ask.
TEST_F(AppTest, CoreStatusTextsShowInTheMainStatusBar)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // The next start runs with the application's own prompt (the cache
    // exists, nothing is asked).
    MakeApp();
    // Dropped after the second MakeApp and before InitInstance, so that GetPrompt() below gives
    // the application's own prompt, which writes to the bar.
    prompt.reset();
    ASSERT_TRUE(app->InitInstance(""));
    CQDPStatus* bar = app->GetMainFrame()->GetStatusBar();
    const std::string text = "Checking the cache...";
    GetPrompt().SetStatusText(77, &text);
    EXPECT_EQ(bar->GetPaneText(0), text);
    // A null text takes the message away, and the bar falls back to its resting text.
    GetPrompt().SetStatusText(77, nullptr);
    EXPECT_EQ(bar->GetPaneText(0), "Ready");
}

TEST_F(ShellFrameTest, PollAsksForTheActiveViewsRangeAndTheNamesOnThatServer)
{
    AddServer("north", true);
    const int32_t ann = Name("ann", "north");
    const int32_t bob = Name("bob", "south");
    const int32_t cid = Name("cid", "north");
    TestScheduleDoc document;
    // The order is mixed on purpose: bob is on another server and cid is hidden. The poll below
    // must drop bob, keep cid, and hold to the document's order.
    document.namesDoc.names = {{bob, true}, {cid, false}, {ann, true}};
    TestScheduleFrame view;
    view.range = TimeRange(CDateTime(int64_t{1700000000}), CDateTime(int64_t{1700604800}));
    view.document = &document;
    frame->SetActiveScheduleFrame(&view);

    // The flags do not all have the same value, so mixing up eventsOnly and contactsOnly on the
    // way to the poll would show.
    app->PollServer(nullptr, true, true, false, true);
    ASSERT_FALSE(control->Polls().empty());
    PollRequest poll = control->Polls().back();
    EXPECT_EQ(poll.range, view.range);
    // Every name of the document on that server, shown or not.
    EXPECT_EQ(poll.names, (CIDList{cid, ann}));
    EXPECT_TRUE(poll.owners.empty());
    EXPECT_TRUE(poll.force);
    EXPECT_FALSE(poll.eventsOnly);
    EXPECT_TRUE(poll.contactsOnly);
    EXPECT_EQ(poll.resultWindow, app->GetMainWindowHandle());

    // The open contacts window adds the names whose contacts it shows.
    OpenContacts().shownNames = {ann, 99};
    app->PollServer(nullptr, true, false, false, false);
    EXPECT_EQ(control->Polls().back().owners, (CIDList{ann, 99}));

    // Without a schedule frame: an empty range and no names.
    frame->RemoveScheduleFrame(&view);
    app->PollServer(nullptr, true, false, false, false);
    poll = control->Polls().back();
    EXPECT_EQ(poll.range, TimeRange());
    EXPECT_TRUE(poll.names.empty());
}

TEST_F(ShellFrameTest, EventSummariesGoOnePerConnectedServerWithItsNames)
{
    AddServer("north", true);
    AddServer("North", true);  // another server: names compare as text
    AddServer("south", false);
    const int32_t ann = Name("ann", "north");
    const int32_t bob = Name("bob", "south");
    const int32_t cid = Name("cid", "North");
    const int32_t dan = Name("dan", "north");
    const int32_t eve = Name("eve", "west");  // not contacted
    const TimeRange range(CDateTime(int64_t{1700000000}), CDateTime(int64_t{1700086400}));
    // Servers are mixed so that grouping shows: ann and dan, far apart here, must share one
    // request to "north" in this order. bob's server is not connected, and eve's has no entry.
    const CIDList names{bob, ann, cid, 4242 /* not stored */, eve, dan};

    // Start-up and earlier steps have written to the log already; only what comes after this point
    // is compared.
    const size_t before = control->Log().size();
    app->RequestEventSummaries(CIDListAsNamesSource(names), range);
    std::vector<std::string> log = control->Log();
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before));
    const std::string window = std::to_string(app->GetMainWindowHandle());
    EXPECT_EQ(log, (std::vector<std::string>{"summary north " + std::to_string(ann) + " " + std::to_string(dan) +
                                                 " to " + window,
                                             "summary North " + std::to_string(cid) + " to " + window}));
    EXPECT_EQ(control->lastSummaryRange, range);

    // On one server: its names leave the list whether it is connected or not.
    CIDList rest{bob, ann};
    app->RequestEventSummariesOnServer("south", rest, range);
    EXPECT_EQ(rest, (CIDList{ann}));
    // bob has left the list though "south" is down, and no third request was sent for him.
    EXPECT_EQ(control->Log().size(), before + 2);
}

TEST_F(ShellFrameTest, WorkerMessagesReachEveryFrameAndAnOpenContactsWindow)
{
    const HWND window = frame->GetSafeHwnd();
    // The payloads are handed over with the messages, so each round builds new ones. Pump then
    // delivers them, as posting alone calls no handler.
    auto postAll = [&] {
        PostMessage(window, WM_QD_CONTACTIDREFUSED, 0, 7, std::make_unique<CUniqueIDPayload>("c-1"));
        PostMessage(window, WM_QD_CONTACTREJECTED, 0, 1, std::make_unique<CUniqueIDPayload>("c-2"));
        PostMessage(window, WM_QD_CONTACTSDOWNLOADED, 0, 0);
        PostMessage(window, WM_QD_NAMESLOADED, 0, 0);
        PostMessage(window, WM_QD_EVENTSDOWNLOADED, 0, 0);
        Pump();
    };
    // Two frames, one of them not the active one: both documents hear.
    TestScheduleDoc first, second;
    TestScheduleFrame one, two;
    one.document = &first;
    two.document = &second;
    frame->AddScheduleFrame(&one);
    // Making a frame active also puts it among the frames that are told, so `two` needs no
    // AddScheduleFrame, but it does need removing at the end.
    frame->SetActiveScheduleFrame(&two);

    // A closed contacts window hears nothing.
    TestContacts& module = OpenContacts();
    module.open = false;
    contactsLog.clear();
    postAll();
    EXPECT_TRUE(contactsLog.empty());
    // This round came with the contacts window closed, and the schedule documents were told all
    // the same.
    for (TestScheduleDoc* document : {&first, &second})
        EXPECT_EQ(document->log, (std::vector<std::string>{"check names", "notice 4"}));

    module.open = true;
    postAll();
    EXPECT_EQ(contactsLog,
              (std::vector<std::string>{"duplicate c-1 7", "rejected c-2", "downloaded", "refresh names"}));

    // Status texts: the main bar first, then the contacts window; the
    // contacts window's own requests the other way round.
    contactsLog.clear();
    PostMessage(window, WM_QD_REQUESTSTATUS, 41, 115);
    PostMessage(window, WM_QD_CONTACTSTATUS, 42, 115);
    // The upper half of the value is the percentage, so 55 << 16 reads as 55%. The -1 after it
    // ends the progress: the contacts window gets no text and the main bar returns to "Ready".
    PostMessage(window, WM_QD_EVENTPROGRESS, 43, (55 << 16) | 0);
    PostMessage(window, WM_QD_EVENTPROGRESS, 43, -1);
    Pump();
    const std::string progress = "Downloading events update from server 55% complete...";
    EXPECT_EQ(contactsLog, (std::vector<std::string>{"status 41 Ready / Ready", "status 42 Ready / Ready",
                                                      "status 43 " + progress + " / " + progress,
                                                      "status 43 - / Ready"}));
    frame->RemoveScheduleFrame(&one);
    frame->RemoveScheduleFrame(&two);
}

TEST_F(ShellFrameTest, ConnectionAndIdentityChangesReachTheContactsWindow)
{
    CProbeServer* server = AddServer("north", true);
    app->SetCurrentIdentity(IdentityInfo{"north", "ann", "", "", false});
    // Not open, and the setting asks for it: a connection opens it.
    OptionsBoolSettings.Write(idxShowContactQuendra, 1);
    // The factory is installed without opening the window, unlike in OpenContacts, because this
    // test is about the frame opening it by itself.
    SetContactsModuleFactory([this] {
        auto module = std::make_unique<TestContacts>(contactsLog);
        contacts = module.get();
        return module;
    });
    frame->ContactsOnConnection();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contactsLog.at(0), "open activate");
    contactsLog.clear();
    // Open: it is told instead.
    frame->ContactsOnConnection();
    // The lost server is that of the current identity, and 0 is the serial of a probe server's
    // connection, so the notice is taken as current and passed on.
    frame->OnConnectionLost(server->GetID(), 0);
    EXPECT_EQ(contactsLog, (std::vector<std::string>{"connection changed", "server unavailable"}));

    // The Identity command first offers to save a contact being edited.
    contactsLog.clear();
    {
        // The dialog is cancelled at once, so that nothing but the offer to save reaches the
        // contacts window.
        CIdentityDriver driver({{"", "", false}});
        frame->OnIdentityCommand();
    }
    // Whenever events run (the dialog, the pump) the idle pass refreshes the
    // window, and the frame's timer may tick it.
    std::erase(contactsLog, "tick");
    std::erase(contactsLog, "idle");
    EXPECT_EQ(contactsLog, std::vector<std::string>{"prompt save"});
    // Kept: the identity dialog does not open.
    contacts->keepEdit = true;
    {
        // An answer is ready although no dialog is expected: should one open, it closes again and
        // shows up in Shown() instead of blocking the test.
        CIdentityDriver driver({{"", "", false}});
        frame->OnIdentityCommand();
        EXPECT_TRUE(driver.Shown().empty());
    }
    contacts->keepEdit = false;
    // A new identity (here the host's) is told.
    auto record = std::make_unique<IdentityPayload>();
    record->serverName = "north";
    record->userName = "ann";
    // The identity travels as a message with its payload, so it takes effect when the loop runs.
    PostMessage(frame->GetSafeHwnd(), WM_QD_HOST_IDENTITY, 0, 0, std::move(record));
    Pump();
    std::erase(contactsLog, "tick");
    EXPECT_EQ(contactsLog.back(), "identity changed");
}

// The contacts window holds its edit lock on the current server's live
// connection: only that connection's loss makes it forget the lock.
TEST_F(ShellFrameTest, OnlyTheCurrentServersLiveConnectionLossReachesTheContactsWindow)
{
    CProbeServer* north = AddServer("north", true);
    CProbeServer* south = AddServer("south", true);
    north->SetID(11);  // as their cache rows would number them
    south->SetID(12);
    app->SetCurrentIdentity(IdentityInfo{"north", "ann", "", "", false});
    OpenContacts();
    // The probe servers have no worker: their live connection's serial is 0.
    const struct {
        const char* what;
        WPARAM server;
        LPARAM serial;
        bool told;
    } cases[] = {
        {"the current server's connection", static_cast<WPARAM>(north->GetID()), 0, true},
        {"an older connection's late notice", static_cast<WPARAM>(north->GetID()), 5, false},
        {"another server's connection", static_cast<WPARAM>(south->GetID()), 0, false},
        {"a server nobody knows", 999, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        contactsLog.clear();
        frame->OnConnectionLost(c.server, c.serial);
        EXPECT_EQ(contactsLog, c.told ? std::vector<std::string>{"server unavailable"} : std::vector<std::string>{});
    }
}

TEST_F(ShellFrameTest, ConnectedServerSendsTheContactsWindowsChanges)
{
    CProbeServer* server = AddServer("north", true);
    TestContacts& module = OpenContacts();
    module.shownNames = {7};
    // The connection is reported directly. It first lets the module send its changes and also
    // polls; with no schedule frame active, the poll asks for the contacts' owners and no names.
    app->OnServerConnected(server->GetID(), true);
    EXPECT_NE(std::find(contactsLog.begin(), contactsLog.end(), "send contacts"), contactsLog.end());
    const PollRequest poll = control->Polls().back();
    EXPECT_EQ(poll.owners, (CIDList{7}));
    EXPECT_TRUE(poll.names.empty());
    EXPECT_TRUE(poll.force);
}

TEST_F(ShellFrameTest, ContactsCommandAndTheFramesCallsReachTheModule)
{
    // No contacts module in this client: the command says so.
    frame->OnContacts();
    EXPECT_NE(LastQuestion().find("Contacts are not available"), std::string::npos);
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), "Ready");

    OpenContacts();
    contactsLog.clear();
    // Closes the window but leaves the module in place, so the command has to open the same module
    // again.
    contacts->open = false;
    frame->OnContacts();
    // The status text shows while the window opens, and goes after.
    EXPECT_EQ(contactsLog, (std::vector<std::string>{"open activate", "status Activating Quendra Contacts..."}));
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), "Ready");

    contactsLog.clear();
    // Each entry expected below has one cause: the timer gives "tick", RefreshAll "settings", the
    // preview "disable" and then "enable", and the suspend "server unavailable". Adding the server
    // and setting the identity give none.
    frame->OnTimer(1);
    frame->RefreshAll();
    frame->SetPreviewMode(true);
    frame->SetPreviewMode(false);
    AddServer("north", true);
    IdentityInfo identity;
    identity.serverName = "north";
    app->SetIdentity(identity);
    frame->OnPowerBroadcast(PBT_APMSUSPEND);
    EXPECT_EQ(contactsLog,
              (std::vector<std::string>{"tick", "settings", "disable", "enable", "server unavailable"}));

    // A closed window gets no tick.
    contacts->open = false;
    contactsLog.clear();
    frame->OnTimer(1);
    EXPECT_TRUE(contactsLog.empty());

    // Closing ends a contact edit first; kept, the client stays.
    contacts->open = true;
    contacts->keepEdit = true;
    // A refused close must stop after the prompt: no "close" entry follows, and the module can
    // still be used.
    EXPECT_FALSE(frame->CloseFrame());
    EXPECT_EQ(contactsLog, std::vector<std::string>{"prompt save"});
    contacts->keepEdit = false;
    contactsLog.clear();
    ASSERT_TRUE(frame->CloseFrame());
    EXPECT_EQ(contactsLog, (std::vector<std::string>{"prompt save", "close"}));
}

TEST_F(ShellFrameTest, HelpOpensTheGuideFromTheProgramFolder)
{
    std::vector<std::string> opened;
    bool opens = true;
    // The opener stands in for the desktop. It reads `opens` by reference, so the test can later
    // turn success into failure without installing another.
    frame->SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return opens;
    });
    const std::filesystem::path folder = root / "program";
    std::filesystem::create_directories(folder);
    PathsSettings.Write(idxInstallDir, folder.string());
    const std::string guide = (folder / "qdclientguide.pdf").string();

    // Not installed: the message names the file it looked for.
    frame->OnHelp();
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(LastQuestion().find(guide), std::string::npos);
    EXPECT_EQ(prompt->Questions().back().style & MB_ICONSTOP, static_cast<uint32_t>(MB_ICONSTOP));

    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before OnHelp looks for it.
    std::ofstream(guide) << "%PDF-1.4";
    const size_t asked = prompt->Questions().size();
    frame->OnHelp();
    EXPECT_EQ(opened, std::vector<std::string>{guide});
    EXPECT_EQ(prompt->Questions().size(), asked);

    // Nothing on the desktop opens it.
    opens = false;
    frame->OnHelp();
    EXPECT_EQ(LastQuestion(), "No associated application was found to access the supplied  .pdf file.\n"
                              "You must have Adobe Acrobat installed to use this functionality.");
}

TEST_F(ShellFrameTest, PrintCommandsGoToThePrintingSubsystem)
{
    // None installed: each command says so.
    for (uint32_t command : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) {
        const size_t asked = prompt->Questions().size();
        EXPECT_TRUE(app->GetCommandRouter().Execute(command)) << command;
        ASSERT_EQ(prompt->Questions().size(), asked + 1) << command;
        EXPECT_NE(LastQuestion().find("Printing is not available"), std::string::npos);
    }

    TestPrinting printing;
    // A view left pending by another window prints once.
    frame->SetPendingPrintView(&printing);
    frame->OnFilePrint();
    EXPECT_EQ(printing.log, std::vector<std::string>{"view prints"});

    SetPrintService(&printing);
    TestScheduleFrame view;
    frame->SetActiveScheduleFrame(&view);
    frame->OnFilePrint();
    frame->OnFilePrintPreview();
    app->GetCommandRouter().Execute(ID_FILE_PRINT_SETUP);
    app->OnPrintSetup();  // the preferences sheet's way in
    EXPECT_EQ(printing.log,
              (std::vector<std::string>{"view prints", "print frame", "preview frame", "setup", "setup"}));
    frame->RemoveScheduleFrame(&view);
}

TEST_F(ShellFrameTest, HelpersCentreDialogsKeepTheOrientationAndAskTheContactsModule)
{
    // Centred on the main window, whatever its size and place.
    frame->setGeometry(40, 60, 700, 500);
    QWidget dialog(nullptr, Qt::Dialog);
    dialog.resize(200, 100);
    app->CenterDialog(&dialog);
    EXPECT_EQ(dialog.frameGeometry().center(), QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()).center());
    // A null dialog must be accepted and left alone.
    app->CenterDialog(nullptr);

    EXPECT_EQ(app->GetDevModeOrientation(), 1);
    app->SetPrinterOrientation(2);
    EXPECT_EQ(app->GetDevModeOrientation(), 2);

    EXPECT_FALSE(app->IsContactsWindowOpen());
    OpenContacts();
    EXPECT_TRUE(app->IsContactsWindowOpen());
    EXPECT_FALSE(app->IsControlChannelStopRequested());
}

TEST_F(ShellFrameTest, ScheduleFramesCloseLastFirstAndTheActiveOneFinds)
{
    // A frame with a real window. On its close event it logs its name and takes itself out of the
    // main frame, so CloseAllScheduleFrames has to cope with a list that shrinks while it is
    // working.
    class ClosingFrame : public TestScheduleFrame {
    public:
        ClosingFrame(std::vector<std::string>& log, std::string name, CMainFrame& main)
            : m_log(log), m_name(std::move(name)), m_main(main)
        {
            window.installEventFilter(&m_filter);
            m_filter.onClose = [this] {
                m_log.push_back("close " + m_name);
                m_main.RemoveScheduleFrame(this);
            };
        }
        // The interface asks for a changeable widget from a const method, while the window is a
        // member here; hence the cast.
        QWidget* GetFrameWindow() const override { return const_cast<QWidget*>(&window); }
        void OnFind(bool fromOtherWindow) override { m_log.push_back(m_name + (fromOtherWindow ? " finds" : "")); }
        QWidget window;

    private:
        struct CloseFilter : QObject {
            std::function<void()> onClose;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Close)
                    onClose();
                // False lets the event go on to the window, so the close itself still takes place.
                return false;
            }
        };
        std::vector<std::string>& m_log;
        std::string m_name;
        CMainFrame& m_main;
        CloseFilter m_filter;
    };
    std::vector<std::string> log;
    ClosingFrame first(log, "first", *frame), second(log, "second", *frame);
    // Added first and so closed last; `second` comes after it by being made active.
    frame->AddScheduleFrame(&first);
    frame->SetActiveScheduleFrame(&second);
    frame->FindInActiveFrame();
    frame->CloseAllScheduleFrames();
    EXPECT_EQ(log, (std::vector<std::string>{"second finds", "close second", "close first"}));
    EXPECT_TRUE(frame->GetScheduleFrames().empty());
    frame->FindInActiveFrame();  // none active: nothing
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ShellFrameTest, SystemColourChangeReadsTheColourSettingsAgain)
{
    // Two values tell the store and the memory apart: 0x123456 is saved, 0x654321 is only in
    // memory. Finding the first one again proves that the settings were read anew.
    ColorsSettings.Write(idxNoLabelBg, 0x123456);
    ASSERT_TRUE(ColorsSettings.Save());
    ColorsSettings.Write(idxNoLabelBg, 0x654321);
    const QPalette system = QApplication::palette();
    QPalette changed = system;
    changed.setColor(QPalette::Window, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    // Lets the events of the palette change arrive, as it is their handling that reads the colours
    // again.
    Pump();
    EXPECT_EQ(ColorsSettings[idxNoLabelBg], 0x123456);
    // The palette belongs to the whole application and would carry over into later tests.
    QApplication::setPalette(system);
}

TEST_F(ShellFrameTest, EveryCommandOfTheFrameAndTheApplicationIsOnAMenu)
{
    // Maps each action to the menu it stands on. Only the menus of the bar itself are searched, so
    // a command found solely in a submenu would count as missing.
    std::map<QAction*, QMenu*> onMenus;
    for (QAction* top : frame->menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* action : menu->actions())
                onMenus[action] = menu;
    const uint32_t commands[] = {ID_IDENTITY, ID_DATE_PALETTE, ID_NAMES_PALETTE, ID_ALARM_LIST, ID_VIEW_STATUS_BAR,
                                 ID_VIEW_TOOLBAR, ID_PREFERENCES, ID_POLL_NOW, ID_POLL_NOW_QUICK, ID_FILE_PRINT,
                                 ID_CONTACTS, ID_HELP_GUIDE, ID_APP_ABOUT, ID_FILE_NEW, 32831, ID_FILE_OPEN,
                                 ID_APP_EXIT, ID_FILE_PRINT_SETUP};
    CCommandRouter& router = app->GetCommandRouter();
    for (uint32_t id : commands) {
        QAction* action = router.GetAction(id);
        // Stops the test here, because the lines after it use the action.
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(onMenus.count(action)) << id;
        EXPECT_FALSE(action->text().isEmpty()) << id;
    }
    EXPECT_EQ(onMenus[router.GetAction(ID_PREFERENCES)]->title(), "&Edit");
    EXPECT_EQ(onMenus[router.GetAction(ID_IDENTITY)]->title(), "&File");
    EXPECT_EQ(router.GetAction(ID_POLL_NOW)->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(router.GetAction(ID_POLL_NOW_QUICK)->shortcut(), QKeySequence(Qt::Key_F3));

    // View > Status Bar shows whether the bar is there.
    QMenu* view = onMenus[router.GetAction(ID_VIEW_STATUS_BAR)];
    QAction* statusBar = router.GetAction(ID_VIEW_STATUS_BAR);
    // The check mark is brought up to date as the menu opens. Emitting the signal does that
    // without showing a menu, which would wait for the user.
    emit view->aboutToShow();
    EXPECT_TRUE(statusBar->isCheckable());
    EXPECT_EQ(statusBar->isChecked(), frame->statusBar()->isVisible());
    // Turns the bar's visibility round, so the comparison is made in both states.
    router.Execute(ID_VIEW_STATUS_BAR);
    emit view->aboutToShow();
    EXPECT_EQ(statusBar->isChecked(), frame->statusBar()->isVisible());

    // A host that does the identity and the help itself takes them out.
    frame->TrimMenusForHost(0x2 | 0x8);
    QStringList titles;
    for (QAction* top : frame->menuBar()->actions())
        titles << top->text();
    EXPECT_FALSE(titles.contains("&Help"));
    QMenu* file = onMenus[router.GetAction(ID_FILE_NEW)];
    EXPECT_FALSE(file->actions().contains(router.GetAction(ID_IDENTITY)));
    int separators = 0;
    for (QAction* action : file->actions())
        separators += action->isSeparator() ? 1 : 0;
    // Taking out the Identity entry must leave the menu with exactly these groups, without a
    // doubled or a lost separator.
    EXPECT_EQ(separators, 2);
}

TEST_F(ShellFrameTest, TheContactsButtonStandsBeforePrevWhileItsSettingIsOn)
{
    // The toolbar's buttons by their texts, "|" for a separator; the
    // connection icon and the space before it left out.
    const auto buttons = [this] {
        std::string texts;
        for (QAction* action : frame->GetToolBar()->actions()) {
            if (qobject_cast<QWidgetAction*>(action) != nullptr)
                continue;
            texts += action->isSeparator() ? std::string("|") : action->iconText().toStdString();
            texts += ' ';
        }
        return texts;
    };
    const std::string before = "New Event Names Find Time Find | Day Week Month Planner | Print Date | ";
    const std::string after = "Prev Today Next ";
    EXPECT_EQ(buttons(), before + "Contacts | " + after);
    QAction* contacts = app->GetCommandRouter().GetAction(ID_CONTACTS);
    // Each value comes twice in a row before it changes, so refreshing without a change must
    // neither add a second button nor take away a neighbour. The last 0 removes the button after
    // it has been put back.
    for (const int32_t setting : {0, 0, 1, 1, 0}) {
        OptionsBoolSettings.Write(idxShowContactQuendraButton, setting);
        frame->RefreshAll();
        EXPECT_EQ(buttons(), before + (setting != 0 ? "Contacts | " : "") + after) << setting;
    }
    // The menu keeps its own entry.
    EXPECT_EQ(contacts->text().toStdString(), "&Contacts");
}

TEST_F(ShellFrameTest, IdentityClockAndZonePanesAreAsWideAsTheirTexts)
{
    frame->UpdateStatusPanes();
    CQDPStatus* bar = frame->GetStatusBar();
    // The panes are looked up by their ids, so this holds wherever they stand in the bar.
    for (uint32_t pane : {109u, 119u, 120u}) {
        const int index = bar->CommandToIndex(pane);
        const std::string text = bar->GetPaneText(index);
        ASSERT_FALSE(text.empty()) << pane;
        // The width is measured in the bar's own font, so no fixed number of pixels is tied to one
        // desktop.
        EXPECT_EQ(bar->GetPaneInfo(index).width, bar->fontMetrics().horizontalAdvance(QString::fromStdString(text)))
            << pane;
    }
}

TEST_F(ShellFrameTest, TheServerTickActsAtTheSecondsOfAOneSecondTickAndSleepsInBetween)
{
    const int64_t startLocal = UtcToLocalSeconds(1797336030);
    struct Case {
        const char* what;
        int periodMinutes;
        int connected;  // -1: no server
        bool contacts;
        std::vector<Change> changes;
        int64_t seconds;
        std::vector<std::string> happened;
        // The first case shows the sum: from 12:00:30 the minute turns at 30, 90, 150, 210 and 270
        // seconds, which is five wakes, and the poll is the sixth. Over 610 seconds there are ten
        // turns and one action, so eleven.
        int maxWakes;  // the minutes turning, the actions, the seconds in flux
    };
    // With a period of five minutes the poll falls at second 301, once more than 300 have gone.
    // While a dialog holds it back, the tick checks each second: five minute turns, seconds 301 to
    // 400, then the poll at 401 make the limit of 106.
    const std::vector<Case> cases = {
        {"poll after the period", 5, 1, false, {}, 320, {"301 poll north as ''"}, 6},
        {"heart-beat at 600", 15, 1, false, {}, 610, {"600 heartbeat north"}, 11},
        {"reconnect after the period", 5, 0, false, {}, 320, {"301 connect north"}, 6},
        {"an event dialog holds the poll until it closes",
         5,
         1,
         false,
         {{500, [this] { frame->SetModalEventDialog(true); }},
          {400'500, [this] { frame->SetModalEventDialog(false); }}},
         420,
         {"401 poll north as ''"},
         106},
        {"poll now while the worker is busy runs the second it is free",
         5,
         1,
         false,
         {{100'500,
           [this] {
               // Busy is set before the request, so the request has to wait. The limit of 27 is
               // five minute turns, the checks at 101 to 120, the forced poll at 121 and the
               // regular one at 301, which the forced poll did not put off.
               control->busy = true;
               frame->OnPollNow(false);
           }},
          {120'500, [this] { control->busy = false; }}},
         320,
         {"121 poll north as '' forced", "301 poll north as ''"},
         27},
        {"the contacts' auto-save ten minutes after the last edit",
         5,
         -1,
         true,
         {{0, [this, startLocal] { contacts->autoSaveDue = startLocal + 600; }}},
         610,
         {"600 save"},
         11},
    };
    auto clock = std::make_shared<FakeTickClock>();
    frame->SetTickClock(clock);
    for (const Case& c : cases) {
        ServerDwordSettings.Write(idxServerRequestPeriod, c.periodMinutes);
        // Each case gets a server with no history, so a poll or heart-beat of the case before does
        // not shift its times.
        app->GetServerEntries().RemoveAll();
        if (c.connected >= 0)
            AddServer("north", c.connected != 0);
        // The window stays open once it has been opened, so the case that needs it comes last and
        // the others run without it.
        if (c.contacts && contacts == nullptr)
            OpenContacts().clock = clock.get();
        clock->MoveTo(clock->mono + 1000);
        // The wall clock goes back to half past the minute while the steady clock moves on, so
        // each case meets its minute turns at the same seconds.
        clock->wall = int64_t{1797336030} * 1000;
        // Given again after the jump, so that the tick is planned from the new times and not from
        // those of the last case.
        frame->SetTickClock(clock);
        int wakes = 0;
        EXPECT_EQ(RunTick(*clock, c.seconds, c.changes, wakes), c.happened) << c.what;
        EXPECT_LE(wakes, c.maxWakes) << c.what;
    }
    // The setting is shared and would otherwise keep this test's last period.
    ServerDwordSettings.Write(idxServerRequestPeriod, 10);
}

TEST_F(ShellFrameTest, TheTickGoesOnWhileTheAutoSavesMessageWaitsForTheUser)
{
    auto clock = std::make_shared<FakeTickClock>();  // 12:00:30 UTC
    frame->SetTickClock(clock);
    ServerDwordSettings.Write(idxServerRequestPeriod, 1);
    AddServer("north", true);
    TestContacts& module = OpenContacts();
    module.clock = clock.get();
    // Due 30 seconds into the outer run, before the first poll at 61.
    module.autoSaveDue = UtcToLocalSeconds(1797336030) + 30;
    // The message stays up for two minutes, its own modal loop running the
    // timers: the polls and the clock go on.
    std::vector<std::string> whileUp;
    // Runs inside the contacts window's OnTimer, which is itself inside the frame's. The frame
    // must therefore arm its next tick before the save returns, or the inner run would find no
    // timer and end at once.
    module.whileSaving = [&] {
        int wakes = 0;
        whileUp = RunTick(*clock, 120, {}, wakes);
    };
    int wakes = 0;
    // Just long enough to reach the save at 30. Its own result is not looked at, since it would
    // hold the inner run's actions again.
    RunTick(*clock, 31, {}, wakes);
    // The inner run counts from the save at second 30. The poll due 61 seconds after the start
    // falls at its second 31, and the next, 61 later, at 92.
    EXPECT_EQ(whileUp, (std::vector<std::string>{"31 poll north as ''", "92 poll north as ''"}));
    ServerDwordSettings.Write(idxServerRequestPeriod, 10);
}

TEST_F(ShellFrameTest, TheIdlePassAfterEventsShowsTheConnectionAndTheIdentityAndRefreshesTheContactsWindow)
{
    CProbeServer* server = AddServer("north", false);
    IdentityInfo identity;
    identity.serverName = "north";
    app->SetIdentity(identity);
    OpenContacts();
    app->OnIdle(0);
    EXPECT_EQ(frame->GetConnectionIcon(), kIconDisconnected);
    contactsLog.clear();
    // A connection that came or went shows without waiting for a tick.
    server->connected = true;
    app->OnIdle(0);
    EXPECT_EQ(frame->GetConnectionIcon(), kIconConnected);
    EXPECT_EQ(contactsLog, std::vector<std::string>{"idle"});
    server->connected = false;
    app->OnIdle(0);
    EXPECT_EQ(frame->GetConnectionIcon(), kIconDisconnected);
    // So does the identity pane after a log-in as someone else.
    identity.userName = "bob";
    app->SetIdentity(identity);
    app->OnIdle(0);
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(frame->GetStatusBar()->CommandToIndex(109)), "Identity: bob");
}

TEST_F(ShellFrameTest, TheClockPaneShowsTheChosenZonesTimeAndTurnsAtTheMinute)
{
    ASSERT_TRUE(SetDefaultTimeZoneByID("Asia/Tokyo"));
    auto clock = std::make_shared<FakeTickClock>();  // 12:00:30 UTC, 21:00:30 in Tokyo
    frame->SetTickClock(clock);
    // Builds the expected text with the same date and time formats as the pane, so the test does
    // not depend on how the machine writes them. The space at the end is part of the pane's text.
    const auto shown = [](int64_t tokyo) {
        const CDateTime time(tokyo);
        return time.FormatShortDate() + " " + time.FormatTime() + " ";
    };
    CQDPStatus* bar = frame->GetStatusBar();
    const int pane = bar->CommandToIndex(119);
    frame->UpdateStatusPanes();
    // Tokyo is nine hours ahead of UTC, so 9 * 3600 = 32,400 seconds are added; 12:00:30 becomes
    // 21:00:30.
    const int64_t tokyo = 1797336030 + 9 * 3600;
    EXPECT_EQ(bar->GetPaneText(pane), shown(tokyo));
    // Nothing else to do: asleep until the minute turns, then showing it.
    EXPECT_EQ(frame->GetTickDueAtMs(), clock->mono + 30'000);
    clock->MoveTo(frame->GetTickDueAtMs() + 1);
    frame->OnTimer(1);
    EXPECT_EQ(bar->GetPaneText(pane), shown(tokyo + 30));
    // Makes sure that the two texts differ at all; otherwise the check before it would pass on a
    // pane that had not turned.
    EXPECT_NE(shown(tokyo + 30), shown(tokyo));
    // The tick came 1 ms after the minute, so 59,999 ms are left. The wait is measured to the
    // minute itself, so late ticks do not add up.
    EXPECT_EQ(frame->GetTickDueAtMs(), clock->mono + 59'999);
    SetDefaultTimeZoneByID("");
}

TEST_F(ShellFrameTest, PreviewHidesThePalettesAndBringsBackTheDatePalette)
{
    frame->GetDatePaletteFrame()->show();
    frame->GetNamesPaletteFrame()->show();
    // The date palette comes back because this setting asks for it; the names palette was just as
    // visible before the preview and stays hidden.
    OptionsBoolSettings.Write(idxShowDatePalette, 1);
    frame->SetPreviewMode(true);
    EXPECT_TRUE(frame->IsPreviewMode());
    EXPECT_FALSE(frame->GetDatePaletteFrame()->isVisible());
    EXPECT_FALSE(frame->GetNamesPaletteFrame()->isVisible());
    frame->SetPreviewMode(false);
    EXPECT_TRUE(frame->GetDatePaletteFrame()->isVisible());
    EXPECT_FALSE(frame->GetNamesPaletteFrame()->isVisible());
}

TEST_F(ShellFrameTest, PalettesOffTheScreenComeBackWhenShown)
{
    CPaletteFrameWnd* date = frame->GetDatePaletteFrame();
    CPaletteFrameWnd* names = frame->GetNamesPaletteFrame();
    // Both are hidden first, because the toggles below must show them, and it is on being shown
    // that a palette is brought back to the screen.
    date->hide();
    names->hide();
    date->move(20000, 100);
    names->move(100, 20000);
    frame->ToggleDatePalette();
    frame->ToggleNamesPalette();
    const FrameMetrics metrics = frame->GetFrameMetrics();
    // The date palette is placed by the main frame and the names palette by the date palette, so
    // the second expected position is worked out from where the first one ended up.
    EXPECT_EQ(date->pos(), DatePaletteHome(frame->frameGeometry(), date->frameGeometry().width(), metrics));
    EXPECT_EQ(names->pos(), NamesPaletteHome(date->frameGeometry(), metrics));
    EXPECT_EQ(OptionsBoolSettings[idxShowNamesPal], 1);

    // Minimising the main frame hides them; the settings stay.
    frame->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(date->isVisible());
    EXPECT_FALSE(names->isVisible());
    EXPECT_EQ(OptionsBoolSettings[idxShowNamesPal], 1);
}

TEST_F(ShellFrameTest, ReminderListTogglesWithoutASetting)
{
    CPaletteFrameWnd* list = frame->GetAlarmListFrame();
    EXPECT_EQ(list->windowTitle().toStdString(), "Reminders List");
    // The frame gives out the list's view and its window separately; both have to belong to the
    // same reminder list.
    EXPECT_EQ(frame->GetAlarmListPalette(), list->GetView());
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(app->GetCommandRouter().Execute(ID_ALARM_LIST));
    EXPECT_TRUE(list->isVisible());
    app->GetCommandRouter().Execute(ID_ALARM_LIST);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(ShellFrameTest, ReminderListShowsTheActingPersonsReminders)
{
    IdentityInfo identity;
    identity.serverName = "north";
    identity.userName = "ann";
    app->SetIdentity(identity);
    const int32_t ann = Name("ann", "north");
    const int32_t bob = Name("bob", "north");
    // Fetches the owner from the cache by id, stores a new alarm for that person, and returns the
    // number it was given, for comparison with the list.
    auto addAlarm = [&](int32_t owner) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(owner));
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm);
        alarm->SetScheduledFor(name.get());
        EXPECT_TRUE(service->AddAlarm(*alarm));
        return alarm->GetID();
    };
    const int32_t first = addAlarm(ann);
    const int32_t second = addAlarm(ann);
    const int32_t bobs = addAlarm(bob);

    CAlarmsDoc document;
    CNamesList ids;
    document.EnumerateAlarms(ids);
    EXPECT_EQ(ids, (CIDList{first, second}));

    // Acting for another person: that person's reminders.
    identity.identityName = "bob";
    app->SetIdentity(identity);
    // The list is emptied before each round, so that ids of the person before cannot be taken for
    // this one's.
    ids.clear();
    document.EnumerateAlarms(ids);
    EXPECT_EQ(ids, CIDList{bobs});

    // A person without reminders: none.
    identity.identityName = "carl";
    app->SetIdentity(identity);
    ids.clear();
    document.EnumerateAlarms(ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(ShellFrameTest, NamesPaletteShowsTheNamesDocumentWithItsServersState)
{
    AddServer("north", true);
    AddServer("south", false);
    const int32_t ann = Name("ann", "north");
    const int32_t bob = Name("bob", "south");
    TestNamesDoc document;
    document.names = {{ann, true}, {bob, false}};
    frame->AttachNamesDocument(&document);
    QListWidget* list = frame->GetNamesPalette()->GetList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "ann");
    // The font shows the state of the name's server: ann on connected "north" is upright, bob on
    // unconnected "south" is italic. Whether a name is shown is kept apart from this, in the
    // item's data.
    EXPECT_FALSE(list->item(0)->font().italic());
    EXPECT_TRUE(list->item(1)->font().italic());
    EXPECT_TRUE(list->item(0)->data(CNamesPal::kShownRole).toBool());

    // A click goes to the document.
    emit list->itemClicked(list->item(1));
    EXPECT_TRUE(document.IsNameShown(bob));

    // "Change Names" asks the frame for the view's names selection.
    int changes = 0;
    frame->SetCommandHandler(ID_CHANGE_NAMES, [&] { ++changes; });
    // The button is found by its object name, which is its control number as text.
    auto* change = frame->GetNamesPalette()->findChild<QPushButton*>(QStringLiteral("286"));
    ASSERT_NE(change, nullptr);
    change->click();
    // The request may be waiting in the message loop, so the loop runs before the count is
    // checked.
    Pump();
    EXPECT_EQ(changes, 1);

    frame->GetNamesPaletteFrame()->show();
    // Taking the document away empties the list and hides the palette, which was shown just before
    // so that the hiding can be seen. It also lets go of the test's local document.
    frame->AttachNamesDocument(nullptr);
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(frame->GetNamesPaletteFrame()->isVisible());
}

TEST_F(ShellFrameTest, DatePaletteClickMovesTheActiveOrAttachedDateDocument)
{
    const auto date = [](int year, int month, int day) {
        return CDateTime(LocalDayStart(year, month, day));
    };
    // Sends the palette a left-button release five pixels inside the top left cell. The position
    // comes from the palette's own layout, so it holds whatever the font or cell size.
    const auto clickFirstCell = [this] {
        CDatePal* palette = frame->GetDatePalette();
        const DatePalLayout& layout = palette->GetLayout();
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(layout.gridLeft + 5, layout.gridTop + 5), QPointF(),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(palette, &click);
    };
    // Nothing active: the click goes nowhere (and does not crash).
    app->GetDocManager().CloseAll();
    frame->GetDatePalette()->GetModel().SetMonth(2024, 2);
    clickFirstCell();

    // The active frame's document takes the clicked day (28 Jan 2024 is the
    // first cell of February 2024).
    TestScheduleDoc active;
    TestScheduleFrame view;
    view.document = &active;
    frame->SetActiveScheduleFrame(&view);
    // Set again after the frame became active, since the palette may have moved to that document's
    // date.
    frame->GetDatePalette()->GetModel().SetMonth(2024, 2);
    clickFirstCell();
    EXPECT_EQ(active.dateDoc.date, date(2024, 1, 28));

    // An attached date document comes first; attaching shows its date, and
    // its changes move the palette.
    TestDateDoc attached;
    attached.date = date(2025, 7, 9);
    frame->AttachDateDocument(&attached);
    EXPECT_EQ(frame->GetDatePalette()->GetModel().GetMonth(), 7);
    // Changing the field alone tells nobody; the call after it is what makes the palette read the
    // new date.
    attached.date = date(2025, 11, 3);
    frame->OnDateDocumentChanged(attached);
    EXPECT_EQ(frame->GetDatePalette()->GetModel().GetMonth(), 11);
    frame->OnDateDocumentChanged(active.dateDoc);  // not the one served: ignored
    EXPECT_EQ(frame->GetDatePalette()->GetModel().GetMonth(), 11);
    clickFirstCell();
    // Weeks begin on Sunday and 1 November 2025 is a Saturday, so the first cell of that month is
    // Sunday, 26 October.
    EXPECT_EQ(attached.date, date(2025, 10, 26));
    // The active frame's document keeps the day from the earlier click, so a click goes to one
    // document and not to both.
    EXPECT_EQ(active.dateDoc.date, date(2024, 1, 28));
    frame->AttachDateDocument(nullptr);
    frame->RemoveScheduleFrame(&view);
}

TEST_F(ShellFrameTest, PaletteCollectsLabelSettingAndViewColours)
{
    TestScheduleFrame view;
    view.extraColors = {0x123456};
    // The frame is added but not made active, so its colours must be collected from every frame
    // and not only from the active one.
    frame->AddScheduleFrame(&view);
    frame->RebuildPalette();
    const std::vector<COLORREF>& palette = frame->GetPalette();
    // The palette holds plain colours of 24 bits, so the top byte of a setting is cut off before
    // the search.
    const auto has = [&](COLORREF color) {
        return std::find(palette.begin(), palette.end(), color & 0xFFFFFF) != palette.end();
    };
    EXPECT_TRUE(has(0x123456));
    for (int32_t index = 0; index < LabelColorSettings.Count(); ++index)
        EXPECT_TRUE(has(static_cast<COLORREF>(LabelColorSettings[index]))) << index;
    for (int32_t index = 0; index < ColorsSettings.Count(); ++index)
        EXPECT_TRUE(has(static_cast<COLORREF>(ColorsSettings[index]))) << index;
    // Rebuilding only marks the palette as waiting to be put into use; that step is still to come
    // here.
    EXPECT_TRUE(frame->IsRealizePending());
    frame->RemoveScheduleFrame(&view);
}

TEST_F(ShellFrameTest, AboutBoxShowsTheNameInItsColour)
{
    CAboutDlg about(frame);
    // Opened without a modal loop, so the test goes on and can look at the controls.
    ASSERT_TRUE(about.CreateModeless());
    // The cast gives null for a missing control as well as for one of another class, and the next
    // line stops the test in both cases.
    auto* text = dynamic_cast<QLabel*>(about.GetDlgItem(IDC_ABOUT_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Quendra")));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(6, 45, 162));
    EXPECT_NE(dynamic_cast<CDIBButton*>(about.GetDlgItem(IDOK)), nullptr);
    // Without pictures the OK button shows its caption, at a size that fits it.
    QWidget* ok = about.GetDlgItem(IDOK);
    ASSERT_NE(ok, nullptr);
    // Lets the dialog lay itself out and paint before the button is measured.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ok->isVisible());
    EXPECT_GE(ok->width(), ok->fontMetrics().horizontalAdvance(QStringLiteral("OK")));
    EXPECT_GE(ok->height(), ok->fontMetrics().height());
    const QImage button = ok->grab().toImage();
    bool drawn = false;
    // Compares each pixel with the top left one and stops at the first that differs. A button that
    // painted nothing is one even colour, while a border or a caption breaks it.
    for (int y = 0; y < button.height() && !drawn; ++y)
        for (int x = 0; x < button.width() && !drawn; ++x)
            drawn = button.pixel(x, y) != button.pixel(0, 0);
    EXPECT_TRUE(drawn) << "the OK button draws nothing";
    const std::vector<CDialog*> open = GetOpenDialogs();
    EXPECT_NE(std::find(open.begin(), open.end(), &about), open.end());
    about.EndDialog(IDOK);
}
