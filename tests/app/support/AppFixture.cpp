/*
 * Gives each test a fresh client on empty folders and puts process-wide state back between tests.
 * Construction makes the folders, points the XDG variables at them and restores the settings
 * tables; MakeApp then builds a client whose hooks lead back into the fixture, and InitInstance
 * starts it. Server calls go to a control that logs them under a mutex, or to the real worker if
 * the test chose it before MakeApp. Window messages arrive through the Qt event loop, so a test
 * pumps before it looks at their effect. The destructor ends the client before it deletes the
 * folders.
 */
#include "tests/app/support/AppFixture.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/ControlChannel.h"
#include "app/MainFrame.h"
#include "app/FrameMessages.h"
#include "cache/ScheduleServer.h"
#include "model/Contact.h"
#include "model/Helpers.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "comm/ShortExchange.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "settings/SettingsTable.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/QtApp.h"

namespace {

// Every entry of the settings tables, and each table's dirty flag.
class CSettingsSnapshot {
public:
    // Groups the tables by value type, as SettingsTable is a separate class for each: 32-bit
    // numbers and booleans together, then 64-bit dates, then strings. A table missing from these
    // lists is not restored, so a new one has to be added here.
    CSettingsSnapshot()
    {
        for (IntSettingsTable* table :
             {&OptionsBoolSettings, &OptionsDwordSettings, &LabelColorSettings, &TimesSettings, &ViewIncrementSettings,
              &ColorsSettings, &ServerDwordSettings, &LocationsDwordSettings, &LocationsBoolSettings, &MailSettings,
              &IdentityBoolSettings, &FindBoolSettings, &FindWhatSettings, &FindContactBoolSettings,
              &GuestListSettings, &LocationsListSettings, &IdentityListSettings, &LastOpenDocsDwordSettings,
              &PreferencesBoolSettings, &OLEDBDwordSettings, &OEMServerPortSettings})
            Take(*table, m_ints);
        for (DateSettingsTable* table : {&FindContactDateSettings, &PreferencesDateSettings})
            Take(*table, m_dates);
        for (StringSettingsTable* table :
             {&IdentityStringSettings, &HeadersSettings, &FindStringSettings, &FindContactStringSettings,
              &LastOpenDocsStringSettings, &PreferencesStringSettings, &PathsSettings, &OLEDBStringSettings})
            Take(*table, m_strings);
    }

    void Restore() const
    {
        // One lock spans all three groups, so a thread that takes the same lock sees the tables
        // either before the restore or after it, not half way. Put relies on this and takes no
        // lock itself.
        std::lock_guard lock(SettingsLock());
        Put(m_ints);
        Put(m_dates);
        Put(m_strings);
    }

private:
    template <typename T>
    struct Copy {
        SettingsTable<T>* table;
        std::vector<SettingsEntry<T>> entries;
        bool dirty;
    };

    template <typename T>
    static void Take(SettingsTable<T>& table, std::vector<Copy<T>>& into)
    {
        std::lock_guard lock(SettingsLock());
        Copy<T> copy{&table, {}, table.IsDirty()};
        for (int32_t i = 0; i < table.Count(); ++i)
            copy.entries.push_back(table.Entry(i));
        into.push_back(std::move(copy));
    }

    // Entries are only ever appended, so the indexes the program holds stay
    // valid; list tables may have grown or been refilled and are rebuilt.
    template <typename T>
    static void Put(const std::vector<Copy<T>>& copies)
    {
        for (const Copy<T>& copy : copies) {
            SettingsTable<T>& table = *copy.table;
            // Equal counts are overwritten in place. If 3 entries were saved and the table now has
            // 5, it is cleared, grown three times and then filled at indexes 0 to 2.
            if (table.Count() != static_cast<int32_t>(copy.entries.size())) {
                table.Clear();
                for (size_t i = 0; i < copy.entries.size(); ++i)
                    table.Grow();
            }
            for (size_t i = 0; i < copy.entries.size(); ++i)
                table.Entry(static_cast<int32_t>(i)) = copy.entries[i];
            // Comes last, so the saved flag stands whatever the refill did to it.
            table.SetDirty(copy.dirty);
        }
    }

    std::vector<Copy<int32_t>> m_ints;
    std::vector<Copy<int64_t>> m_dates;
    std::vector<Copy<std::string>> m_strings;
};

}  // namespace

void CProbeServerControl::SetTimeouts(CRemoteServer&, int32_t request, int32_t longRequest)
{
    requestTimeout = request;
    longTimeout = longRequest;
}

// The request is logged before the server is asked, so a failed attempt shows in the log too. The
// cast needs a CProbeServer, which is what NewServer hands out.
void CProbeServerControl::Connect(CRemoteServer& server)
{
    auto& probe = static_cast<CProbeServer&>(server);
    Record("connect " + server.GetName());
    CShortExchange exchange;
    uint8_t found = 0;
    std::string text;
    const int result = exchange.QueryName(probe.GetAddress(), probe.GetPort(), clientID, userName, found, text);
    // A result of 0 counts as no answer: the connected flag stays as it was and the main frame
    // gets no message.
    if (result == 0)
        return;
    probe.connected = true;
    // The message is queued, not handled here, so the frame reacts when the test next pumps.
    if (CQuendraApp* app = CQuendraApp::Get())
        PostMessage(app->GetMainWindowHandle(), WM_QD_CONNECTED, static_cast<WPARAM>(server.GetID()), 1);
}

void CProbeServerControl::Disconnect(CRemoteServer& server)
{
    static_cast<CProbeServer&>(server).connected = false;
    Record("disconnect " + server.GetName());
}

// Record takes m_lock and lets it go before this method locks it again. Calling Record under the
// lock below would block for good, as std::mutex is not recursive.
void CProbeServerControl::Poll(CRemoteServer& server, const PollRequest& request)
{
    Record("poll " + server.GetName() + " as '" + request.identity + "'" + (request.force ? " forced" : ""));
    std::lock_guard<std::mutex> lock(m_lock);
    m_polls.push_back(request);
}

// Returns a copy made under the lock, so the caller can walk it while another thread adds polls.
std::vector<PollRequest> CProbeServerControl::Polls() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_polls;
}

void CProbeServerControl::Heartbeat(CRemoteServer& server)
{
    Record("heartbeat " + server.GetName());
}

// For server north, names 3 and 7 and window 12 the entry reads "summary north 3 7 to 12"; with no
// names it is "summary north to 12".
void CProbeServerControl::RequestEventSummary(CRemoteServer& server, const TimeRange& range, const CIDList& names,
                                              uint32_t resultWindow)
{
    std::string entry = "summary " + server.GetName();
    for (int32_t id : names)
        entry += " " + std::to_string(id);
    lastSummaryRange = range;
    Record(entry + " to " + std::to_string(resultWindow));
}

std::vector<std::string> CProbeServerControl::Log() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

void CProbeServerControl::Record(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.push_back(entry);
}

AppTest::AppTest()
{
    TestQtApp();
    // The process number keeps test programs running side by side apart, and the test name
    // separates the tests within one program. current_test_info() is set here because gtest builds
    // the fixture while its test is the current one.
    root = std::filesystem::temp_directory_path() /
           ("qd-app-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before its destructor may have left a folder under the same number and name.
    std::filesystem::remove_all(root);
    runtime = root / "run";
    std::filesystem::create_directories(runtime);
    // The default mode of permissions() replaces all bits, so the folder ends up as 0700 whatever
    // the umask; the XDG rules ask for a runtime folder that its owner alone can enter.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The settings tables live for the process and a start only loads what
    // the (here empty) settings files hold: every test begins with the tables
    // as the first one found them, not with an earlier test's cache path,
    // identity or open contacts window.
    static const CSettingsSnapshot initial;
    // Runs for the first test as well, where it writes back the values just taken. The static is
    // built once, when the first fixture of the process is constructed.
    initial.Restore();
    // A global that StartOnServer fills; without this the next test would start with that
    // password.
    LoginPassword.clear();
}

// Members of a derived fixture, such as EventFixture's names, are already released when this body
// runs, so they go before the client does.
AppTest::~AppTest()
{
    Finish();
    // Undoes the 0 that HostConnects may have written.
    OEMServerPortSettings.Write(idxOEMServerPort, 8601);
    std::filesystem::remove_all(root);
}

// Without a client it returns 0 and does nothing, so repeated calls are harmless. ExitInstance
// also runs for a client that was made but not started, and has to cope with that.
int AppTest::Finish()
{
    int code = 0;
    if (app)
        code = app->ExitInstance();
    prompt.reset();
    app.reset();
    return code;
}

// Shuts down an earlier client first, so a second call within a test acts as a restart on the same
// folders. realWorker and realLogIn are read here and must be set beforehand; adapters and
// contactChangeStored are looked up when their hooks run, so a test may change them later.
CQuendraApp& AppTest::MakeApp(const std::function<void(CQuendraApp::Hooks&)>& adjust)
{
    Finish();
    CQuendraApp::Hooks hooks;
    hooks.channelFolder = runtime;
    if (!realWorker)
        hooks.serverControl = control;
    if (!realLogIn)
        hooks.chooseIdentity = [](CQuendraApp&, bool) { return true; };
    hooks.adapters = [this] { return adapters; };
    hooks.startReminder = [this](const std::filesystem::path& folder) { remindersStarted.push_back(folder); };
    hooks.contactChangeStored = [this](const CContact& contact) {
        if (contactChangeStored)
            contactChangeStored(contact);
    };
    // Runs after the defaults are in place, so it can replace any of them.
    if (adjust)
        adjust(hooks);
    app = std::make_unique<CQuendraApp>(std::move(hooks));
    // The application installs the message-box prompt; the script answers instead.
    prompt = std::make_unique<CScriptedPrompt>();
    prompt->databaseChoices = {IDSELECTEMPTY};
    // The same six bytes as the eth0 entry in adapters, written as lower-case hex.
    control->clientID = "02005e10abcd";
    return *app;
}

// A failed ASSERT leaves this function alone, not the test: the caller carries on, with the client
// still there and the old control in place.
void AppTest::StoreServers(const std::vector<std::string>& names, uint16_t port)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    for (const std::string& name : names) {
        CRemoteServer server(name, "127.0.0.1", port, 60);
        ASSERT_TRUE(app->GetScheduleServer()->AddServer(server));
    }
    Finish();
    // Drops the log of the set-up run, so the test's log starts empty. Anything set on the control
    // before this call, such as userName, is lost with it.
    control = std::make_shared<CProbeServerControl>();
}

std::function<void(CQuendraApp::Hooks&)> AppTest::HostConnects(std::vector<uint8_t> first)
{
    // Written at once, not when the hooks are applied, so the call has to come before the client
    // starts.
    OEMServerPortSettings.Write(idxOEMServerPort, 0);
    return [this, first](CQuendraApp::Hooks& hooks) {
        hooks.hostListening = [this, first](int32_t port) {
            // Taken before connecting, so the time spent on the connection counts against the five
            // seconds for sending.
            const auto deadline = CTcpSocket::Clock::now() + std::chrono::seconds(5);
            host = CTcpSocket::Connect("127.0.0.1", static_cast<uint16_t>(port), std::chrono::seconds(5));
            EXPECT_EQ(host.SendAll(first.data(), first.size(), deadline), NetStatus::Ok);
        };
    };
}

// Each number goes out as four bytes, lowest first: 12 becomes 0C 00 00 00. The cast to unsigned
// makes negative flags well defined, so -1 gives four FF bytes.
std::vector<uint8_t> AppTest::HostHandshake(int32_t flags)
{
    std::vector<uint8_t> packet;
    const auto put = [&packet](int32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            packet.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    };
    put(1);
    put(12);
    put(1);
    put(0);
    packet.insert(packet.end(), hostlink::kIdentifier.begin(), hostlink::kIdentifier.end());
    put(flags);
    return packet;
}

// Each round returns as soon as nothing is pending, or after about 20 ms, so an idle call is quick
// and a busy one takes around 100 ms unless a single handler runs longer.
void AppTest::Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool AppTest::PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Asked before the clock is read, so a state reached during the last round still counts,
        // and one that already holds returns without pumping.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool AppTest::StartOnServer(testserver::CTestServer& server, const std::string& serverName)
{
    server.SetServerName(serverName);
    server.SetUser("ann", "secret");
    StoreServers({serverName}, server.Port());
    WriteSettingString("Identity", "Server", serverName);
    WriteSettingString("Identity", "Name", "ann");
    LoginPassword = "secret";
    // Set after StoreServers, so the set-up run uses the probe control and the start below is the
    // first to use the worker. It stays set for later clients of the same test.
    realWorker = true;
    MakeApp();
    return app->InitInstance("");
}

bool AppTest::StartOnServerWithOwnSlip(testserver::CTestServer& server, const std::string& serverName,
                                       uint32_t rights)
{
    TAutoPtr<CPermissionSlip> own;
    own.Reset(new CPermissionSlip(CUser("ann", serverName), CUser("ann", serverName)));
    own->SetUniqueID(1);
    own->SetRights(rights);
    own->SetLastChanged(1);
    // The slip is on the server before the client starts, so the first poll can find it.
    server.PutSlip(1, 1, *own);
    server.SetCounter(testserver::kPermissions, 1);
    if (!StartOnServer(server, serverName) || !app->IsServerConnected(serverName))
        return false;
    // The worker's report of the connection starts the first poll, which
    // brings the slip.
    if (!PumpUntil([&] { return app->GetMainFrame()->GetConnectionIcon() == kIconConnected; }))
        return false;
    IScheduleServer& service = *app->GetScheduleServer();
    TAutoPtr<CScheduleName> ann;
    ann.Reset(service.FindOrCreateName("ann", serverName, CScheduleName::kKindPerson, false, true));
    // Looks the slip up anew each round and compares the rights exactly, so a slip with other
    // rights keeps the wait going.
    return PumpUntil([&] {
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(service.GetPermissionFor(ann->GetID(), ann->GetID()));
        return slip && slip->GetRights() == rights;
    });
}

// Tries the setting as text first, then as a number given in decimal, so callers compare strings
// in both cases.
std::string AppTest::ReadSetting(const std::string& section, const std::string& name)
{
    std::string text;
    if (ReadSettingString(section, name, text))
        return text;
    int32_t value = 0;
    if (ReadSettingDword(section, name, value))
        return std::to_string(value);
    return "<missing>";
}

TAutoPtr<CContact> NewContact(const std::string& firstName, CScheduleName* person)
{
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    contact->FirstName = firstName;
    contact->UniqueID = GenerateUniqueID();
    contact->SetCreator(person);
    contact->SetOwner(person);
    contact->SetModifier(person);
    return contact;
}
