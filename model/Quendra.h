// The application object as the domain objects see it: the data service, the
// current identity, the contacted servers, the global permission slips and a
// few look-ups. Implemented by the application shell; the one instance is
// reached through GetQuendraApp (set by the application or by a test).
//
// Threads. The window thread owns the contacted-server list and the current
// identity: it alone changes them, and only while it holds ApplicationLock.
// A worker or the control channel reads the identity through the getters
// below (they copy under the lock), and holds the lock itself for as long
// as it uses anything found in the list (FindContactedServer: the entry and
// its server), keeping no pointer into it once the lock is given back. The
// window thread reads its own list without the lock, and never waits for
// another thread (a connect, a disconnect) while it holds the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

class CAlarm;
class CPermissionSlip;
class CScheduleName;
class IContactedServer;
class IScheduleServer;

class CQuendra {
public:
    virtual ~CQuendra() = default;

    virtual IScheduleServer* GetScheduleServer() = 0;

    // The current identity; its server is the application's current server.
    // Any thread: copies taken under ApplicationLock.
    virtual std::string GetServerName() const = 0;
    virtual std::string GetUserName() const = 0;
    virtual std::string GetIdentityName() const = 0;

    // nullptr when no contacted server has that name. Off the window thread
    // only under ApplicationLock, held while the entry is used.
    virtual IContactedServer* FindContactedServer(const std::string& serverName) = 0;

    // Owner "*" with grantee "Everyone" (string 5), and with grantee "Guest".
    virtual CPermissionSlip* GetEveryoneSlip() = 0;
    virtual CPermissionSlip* GetGuestSlip() = 0;
    // The effective slip of grantee on owner's name; one reference handed over.
    virtual CPermissionSlip* GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee) = 0;

    // Stores the reminder, then sends its pending change when the current
    // server is connected.
    virtual void SaveAlarm(CAlarm& alarm) = 0;

    // The 'Pers' name of that user on that server, created when missing; one
    // reference handed over.
    virtual CScheduleName* GetPersonName(const std::string& serverName, const std::string& userName) = 0;
    // The icon resource of a name's kind; the default icon for nullptr.
    virtual uint32_t GetNameKindIcon(const CScheduleName* name) = 0;

    // Shows text on the main frame's status bar under key; nullptr removes the
    // key's text. Does nothing without a main frame.
    virtual void SetStatusMessage(uint32_t key, const std::string* text) = 0;
    // Shows a progress text in the first pane of the main frame's status bar.
    virtual void SetStatusPaneText(const std::string& text) { (void)text; }
    // The wait cursor while a long operation runs; calls nest.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // Reversible scrambling of short texts kept in the cache (passwords).
    virtual std::string ScrambleText(const std::string& text) = 0;
    virtual std::string UnscrambleText(const std::string& scrambled) = 0;

    // Handle (platform/Messages.h) of the main frame's window; 0 while there
    // is none.
    virtual uint32_t GetMainWindowHandle() { return 0; }

    // True when the client runs inside a host application ("/rc").
    virtual bool IsEmbeddedMode() const { return false; }
};

// The one lock of the contacted-server list and the current identity (see
// the top of this file); also the application object's lock for its flags.
inline std::recursive_mutex& ApplicationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace quendra_detail {
inline std::atomic<CQuendra*> g_app{nullptr};
}

// The application object, or nullptr before it is set.
inline CQuendra* GetQuendraApp()
{
    return quendra_detail::g_app.load();
}

// Returns the one set before.
inline CQuendra* SetQuendraApp(CQuendra* app)
{
    return quendra_detail::g_app.exchange(app);
}

// The application object; a logic error while none is set.
inline CQuendra& TheQuendraApp()
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        throw std::logic_error("no application object");
    return *app;
}

// The application's wait cursor for the life of the scope; nothing without
// an application.
class CWaitCursorScope {
public:
    explicit CWaitCursorScope(CQuendra* app = GetQuendraApp()) : m_app(app)
    {
        if (m_app != nullptr)
            m_app->BeginWaitCursor();
    }
    ~CWaitCursorScope()
    {
        if (m_app != nullptr)
            m_app->EndWaitCursor();
    }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    CQuendra* m_app;
};
