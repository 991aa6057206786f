/*
 * Installs the fake as the application object on construction and puts the previous one back on
 * destruction. In between, lookups and status messages are served from the public maps that a test
 * fills and reads.
 */
#include "tests/support/FakeQuendra.h"

// SetQuendraApp hands back the object it replaces, kept in m_previous. That member is declared
// last, so the maps and strings are already built when the fake becomes reachable as the
// application.
CFakeQuendra::CFakeQuendra(IScheduleServer* server) : m_server(server), m_previous(SetQuendraApp(this)) {}

CFakeQuendra::~CFakeQuendra()
{
    // Fakes may nest if they end in reverse order: B made after A restores A, then A restores what
    // came before. Ending A first would make B reinstall a dead A.
    SetQuendraApp(m_previous);
}

IContactedServer* CFakeQuendra::FindContactedServer(const std::string& name)
{
    // find, not operator[], so that asking for an unknown name does not add an entry to a map the
    // test may inspect.
    const auto it = contactedServers.find(name);
    return it == contactedServers.end() ? nullptr : it->second;
}

void CFakeQuendra::SetStatusMessage(uint32_t key, const std::string* text)
{
    // Null clears the key, and clearing an absent key does nothing. An empty string is stored, so
    // a blank message and a cleared one stay distinct.
    if (text == nullptr)
        statusMessages.erase(key);
    else
        statusMessages[key] = *text;
}
