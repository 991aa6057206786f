// The application's log-in check of an identity.
#include <string>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {
// Status key of the "Communicating with Server ..." message.
constexpr uint32_t kLogInStatusKey = 33000;

// A caller that wants no message passes null.
void Report(std::string* errorText, std::string text)
{
    if (errorText != nullptr)
        *errorText = std::move(text);
}
}  // namespace

// Needs m_service; both callers return earlier without one. The name object gets the full text
// even when it is not stored, so the comparison in LogIn still sees all of it.
void CQuendraApp::StorePassword(CScheduleName& name, const std::string& serverText)
{
    name.SetPassword(serverText);
    // A text the name's field cannot hold would come back cut and never
    // match again: it is used for this check but not kept.
    if (TextForOutside(serverText).size() <= kMaxPasswordBytes)
        m_service->UpdateName(name);
}

// Stores a server's password text without checking it against identity.password. Without a
// service, or for a name that is not a person, nothing happens.
void CQuendraApp::RememberServerPassword(const IdentityInfo& identity, const std::string& serverText)
{
    if (m_service == nullptr)
        return;
    TAutoPtr<CScheduleName> name;
    name.Reset(m_service->FindOrCreateName(identity.userName, identity.serverName, CScheduleName::kKindPerson, false,
                                           true));
    if (name && name->IsPerson())
        StorePassword(*name, serverText);
}

// Asks the server for the name's password text unless the entry is logged in already, then
// compares the password with the one the name holds. Query result 1 brings the text, 0 goes on
// with the local name alone, and any other value ends the log-in with a message.
bool CQuendraApp::LogIn(const IdentityInfo& identity, std::string* errorText)
{
    const std::string appName = GetAppName();
    CContactedServer* entry = m_socketsUnavailable ? nullptr : m_servers.FindByName(identity.serverName);
    bool accepted = entry != nullptr && entry->loggedIn;
    bool haveServerText = false;
    std::string serverText;
    if (entry != nullptr && !accepted && entry->GetRemoteServer() != nullptr) {
        const std::string status = LoadStringResource(33000);
        SetStatusMessage(kLogInStatusKey, &status);
        uint8_t found = 0;
        const int result = entry->GetRemoteServer()->QueryName(identity.userName, found, serverText);
        // Cleared before the result is looked at, so the early return below leaves no status
        // message behind.
        SetStatusMessage(kLogInStatusKey, nullptr);
        if (result == 1) {
            accepted = true;
            haveServerText = true;
            entry->loggedIn = true;
        } else if (result != 0) {
            Report(errorText, FormatText(LoadStringResource(33391), {identity.userName, appName, appName}));
            return false;
        }
    }

    if (m_service == nullptr) {
        Report(errorText, FormatText(LoadStringResource(33515), {identity.userName, appName, appName}));
        return false;
    }
    TAutoPtr<CScheduleName> name;
    // Without an entry the name is sought under an empty server name, which is also the case when
    // sockets are unavailable.
    name.Reset(m_service->FindOrCreateName(identity.userName, entry != nullptr ? identity.serverName : std::string(),
                                           CScheduleName::kKindPerson, false, accepted));
    if (!name) {
        Report(errorText, FormatText(LoadStringResource(33515), {identity.userName, appName, appName}));
        return false;
    }
    if (!name->IsPerson()) {
        Report(errorText, FormatText(LoadStringResource(33524), {identity.userName, appName}));
        return false;
    }
    // Must come before the comparison, so that a password changed on the server replaces the one
    // held here.
    if (haveServerText)
        StorePassword(*name, serverText);
    // An exact match, so an empty password is accepted for a name that has none. Any other
    // password for such a name gets its own message below.
    if (name->GetPassword() == identity.password)
        return true;
    if (name->GetPassword().empty())
        Report(errorText, FormatText(LoadStringResource(33520), {name->GetUser().GetName(), appName}));
    else
        Report(errorText, LoadStringResource(33392));
    return false;
}
