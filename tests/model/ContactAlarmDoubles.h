// Doubles for the contact and reminder tests: an application with person
// names, a visible scrambler and a record of saved reminders, and a server
// connection that records what it is asked to send.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleName.h"
#include "tests/support/FakeQuendra.h"

// UTC-5 all year: UTC seconds are local seconds plus 18000.
inline constexpr int64_t kLocal = 1000000000;
inline constexpr int64_t kZoneShift = 18000;

// A gmock action that hands one reference of object to the caller.
template <class T>
auto HandOver(T* object)
{
    // The action keeps the raw pointer, so object must outlive it. AddRef runs before the return
    // because the caller owns what it receives; without it, the caller's release would use up a
    // reference held elsewhere. Null is handed on as null.
    return [object](auto&&...) -> T* {
        if (object != nullptr)
            object->AddRef();
        return object;
    };
}

inline TAutoPtr<CScheduleName> MakeName(int32_t id, const std::string& user, const std::string& server)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName());
    name->SetID(id);
    name->SetUser(CUser(user, server));
    name->SetKind(CScheduleName::kKindPerson);
    return name;
}

class CTestQuendra : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;

    // The lookup goes by user name alone; server is only recorded. A hit goes out through HandOver
    // with its own reference, so the map's entry survives the caller's release. An unknown user
    // gives null.
    CScheduleName* GetPersonName(const std::string& server, const std::string& user) override
    {
        personRequests.push_back(server + "/" + user);
        const auto it = persons.find(user);
        return it == persons.end() ? nullptr : HandOver(it->second.get())();
    }
    void SaveAlarm(CAlarm& alarm) override
    {
        // The record points at the caller's own alarm rather than at a copy of its fields, so
        // later changes to that alarm show up here.
        TAutoPtr<CAlarm> held;
        held = &alarm;
        savedAlarms.push_back(held);
    }
    // Reversible and visibly different from the clear text.
    std::string ScrambleText(const std::string& text) override { return "~" + std::string(text.rbegin(), text.rend()); }
    std::string UnscrambleText(const std::string& text) override
    {
        // The mark that ScrambleText puts in front comes last once the text is reversed, and
        // stopping one short of rend() drops it: "ab" becomes "~ba", then "ab" again. Empty text
        // has no mark, and rend() - 1 would be out of range.
        return text.empty() ? text : std::string(text.rbegin(), text.rend() - 1);
    }

    std::map<std::string, TAutoPtr<CScheduleName>> persons;
    std::vector<std::string> personRequests;
    std::vector<TAutoPtr<CAlarm>> savedAlarms;
};

// Each send becomes one line of text in call order, so a test can compare the whole list.
class CSendRecordingServer : public IRemoteServer {
public:
    bool IsConnected() const override { return connected; }
    void SendCreateEvent(const CScheduleEvent&) override { sends.push_back("create event"); }
    void SendUpdateEvent(const CScheduleEvent&) override { sends.push_back("update event"); }
    void SendDeleteEvent(const std::string& id) override { sends.push_back("delete event " + id); }
    void SendCreateAlarm(const CAlarm& alarm) override { sends.push_back("create alarm " + alarm.UniqueID); }
    void SendUpdateAlarm(const CAlarm& alarm) override { sends.push_back("update alarm " + alarm.UniqueID); }
    void SendDeleteAlarm(const std::string& id, bool done) override
    {
        sends.push_back("delete alarm " + id + (done ? " done" : ""));
    }
    void SendCreateContact(const CContact& contact) override { sends.push_back("create contact " + contact.UniqueID); }
    void SendUpdateContact(const CContact& contact) override { sends.push_back("update contact " + contact.UniqueID); }
    void SendDeleteContact(const std::string& id) override { sends.push_back("delete contact " + id); }
    void AddToDB(INativeDB&) override {}
    void DeleteFromDB(INativeDB&) override {}
    void LoadFromDB(INativeDB&) override {}
    void UpdateInDB(INativeDB&) override {}

    // The send methods do not consult this flag, so a send made while it is false is still
    // recorded and can be caught.
    bool connected = true;
    std::vector<std::string> sends;
};

class CTestContactedServer : public IContactedServer {
public:
    // The pointer refers to a member: it is valid while this object lives and must not be deleted.
    IRemoteServer* GetRemoteServer() override { return &remote; }
    CSendRecordingServer remote;
};
