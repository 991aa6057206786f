// Test double of the application object: holds a data service and an
// identity, installs itself as the application for its lifetime, and answers
// the other services with nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/Quendra.h"

// Test code sets and reads the public fields directly, while the code under test goes through the
// CQuendra overrides. The fake frees none of the pointers it is given, so the server and the
// contacted servers must outlive their use through it.
class CFakeQuendra : public CQuendra {
public:
    explicit CFakeQuendra(IScheduleServer* server = nullptr);
    ~CFakeQuendra() override;
    // A copy would never have been installed, yet its destructor would still reset the application
    // to m_previous, so copying is ruled out.
    CFakeQuendra(const CFakeQuendra&) = delete;
    CFakeQuendra& operator=(const CFakeQuendra&) = delete;

    IScheduleServer* GetScheduleServer() override { return m_server; }
    // Lets a test build the fake first and attach or swap the service later, with the fake staying
    // installed.
    void SetScheduleServer(IScheduleServer* server) { m_server = server; }

    std::string GetServerName() const override { return serverName; }
    std::string GetUserName() const override { return userName; }
    std::string GetIdentityName() const override { return identityName; }

    IContactedServer* FindContactedServer(const std::string& name) override;
    // The null answers here and below put callers on their path for having no slip or name.
    CPermissionSlip* GetEveryoneSlip() override { return nullptr; }
    CPermissionSlip* GetGuestSlip() override { return nullptr; }
    CPermissionSlip* GetPermissionSlip(const CScheduleName&, const CScheduleName&) override { return nullptr; }
    // The alarm is dropped without a record, so a test cannot see from the fake that it was saved.
    void SaveAlarm(CAlarm&) override {}
    CScheduleName* GetPersonName(const std::string&, const std::string&) override { return nullptr; }
    uint32_t GetNameKindIcon(const CScheduleName*) override { return 0; }
    void SetStatusMessage(uint32_t key, const std::string* text) override;
    void SetStatusPaneText(const std::string& text) override { paneTexts.push_back(text); }
    void BeginWaitCursor() override { ++waitCursorDepth; }
    void EndWaitCursor() override { --waitCursorDepth; }
    // Both directions return the text unchanged, so a round trip holds and tests can compare
    // stored values in the clear.
    std::string ScrambleText(const std::string& text) override { return text; }
    std::string UnscrambleText(const std::string& text) override { return text; }

    std::string serverName;
    std::string userName;
    std::string identityName;
    std::map<std::string, IContactedServer*> contactedServers;
    // Holds the current message of each key, not a history: a second message under key 5 replaces
    // the first.
    std::map<uint32_t, std::string> statusMessages;
    // Holds the whole history in call order, repeats included; the last element is the text now
    // shown.
    std::vector<std::string> paneTexts;
    // Back at 0 when begins and ends balance; above 0 an end is missing, below 0 there was one too
    // many.
    int waitCursorDepth = 0;

private:
    IScheduleServer* m_server;
    // The application object that was installed before this one, restored by the destructor.
    CQuendra* m_previous;
};
