// A small world for event tests: a mocked data service that answers from
// maps of names, labels, keywords, contacts and custom field definitions held
// by the test, installed with a fake application, and the byte forms of the
// objects an event stream carries.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

// Name ids of the people most event tests involve.
inline constexpr int32_t kAlice = 1;
inline constexpr int32_t kBob = 2;
inline constexpr int32_t kCarol = 3;

// Hands one reference to the caller, as the data service does.
template <class T>
T* Share(const std::map<int32_t, TAutoPtr<T>>& objects, int32_t id)
{
    // The lookup uses find rather than operator[], which would insert an empty entry into the map
    // and could not be used on a const one.
    const auto it = objects.find(id);
    if (it == objects.end())
        return nullptr;
    // The caller's reference is added on top of the one the map holds, so a caller that releases
    // what it got leaves the map's object alive for the next lookup.
    it->second->AddRef();
    return it->second.get();
}

// Turns the null that Share gives for an unknown id into an exception. On success the reference
// Share added passes on to the caller, so none is added here.
template <class T>
T* ShareOrThrow(const std::map<int32_t, TAutoPtr<T>>& objects, int32_t id)
{
    T* object = Share(objects, id);
    if (object == nullptr)
        throw std::runtime_error("not in the cache");
    return object;
}

// A server connection that records the sends it is asked for.
class CRecordingRemoteServer : public IRemoteServer, public IContactedServer {
public:
    bool IsConnected() const override { return connected; }
    // Each recorded entry is the verb, a blank and the event's unique id, for instance "update
    // uid-1", so a test can compare both the kind and the order of the sends. The alarm and
    // contact calls below leave no trace in the list.
    void SendCreateEvent(const CScheduleEvent& event) override { sent.push_back("create " + event.GetInfo().GetUniqueID()); }
    void SendUpdateEvent(const CScheduleEvent& event) override { sent.push_back("update " + event.GetInfo().GetUniqueID()); }
    void SendDeleteEvent(const std::string& uniqueID) override { sent.push_back("delete " + uniqueID); }
    void SendCreateAlarm(const CAlarm&) override {}
    void SendUpdateAlarm(const CAlarm&) override {}
    void SendDeleteAlarm(const std::string&, bool) override {}
    void SendCreateContact(const CContact&) override {}
    void SendUpdateContact(const CContact&) override {}
    void SendDeleteContact(const std::string&) override {}
    void AddToDB(INativeDB&) override {}
    void DeleteFromDB(INativeDB&) override {}
    void LoadFromDB(INativeDB&) override {}
    void UpdateInDB(INativeDB&) override {}
    // One object plays both roles: asked as a contacted server for its connection, it answers with
    // itself.
    IRemoteServer* GetRemoteServer() override { return this; }

    // Read afresh at each IsConnected call, so a test can drop or restore the connection midway.
    bool connected = true;
    std::vector<std::string> sent;
};

// The application with a person name for the current user.
class CEventTestApp : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;
    // Answers only when both the server and the user name match ownName. It hands out a new
    // reference, as Share does, and gives null while no own name is set.
    CScheduleName* GetPersonName(const std::string& serverName, const std::string& user) override
    {
        if (ownName == nullptr || serverName != ownName->GetUser().GetServer() || user != ownName->GetUser().GetName())
            return nullptr;
        ownName->AddRef();
        return ownName;
    }
    // A plain pointer for which this class takes no reference of its own. Whoever sets it must
    // keep the name alive, for example by leaving it in the names map of an EventWorld.
    CScheduleName* ownName = nullptr;
};

// Ties the mocked server to maps the test fills through the Add methods or changes directly. The
// default actions look into the maps when they are called, so an object added or altered after
// construction is found as it then stands.
class EventWorld {
public:
    // The actions capture this, so a world has to stay at its address: a copy's actions would
    // still read the maps of the first one.
    EventWorld()
    {
        using ::testing::_;
        // The server name is the one the Add methods give their objects by default, so those
        // belong to the current user's server unless a test says otherwise.
        app.serverName = "north";
        app.userName = "alice";
        // FindName and GetName differ just in how they miss: the first gives null, the second
        // throws. Code under test that mixes them up shows it with an id that is not in the map.
        ON_CALL(server, FindName(_)).WillByDefault([this](int32_t id) { return Share(names, id); });
        ON_CALL(server, GetName(_)).WillByDefault([this](int32_t id) { return ShareOrThrow(names, id); });
        // The servers to send, kept as the data service keeps them.
        ON_CALL(server, ResetServersToSend(_)).WillByDefault([this](const CScheduleEvent& event) {
            return serversToSend.Reset(event);
        });
        ON_CALL(server, GetServersToSend(_)).WillByDefault([this](const CScheduleEvent& event) {
            return serversToSend.Of(event);
        });
        ON_CALL(server, RemoveServerToSend(_, _))
            .WillByDefault([this](const CScheduleEvent& event, const std::string& serverName) {
                return serversToSend.Remove(event, serverName);
            });
        ON_CALL(server, GetLabel(_)).WillByDefault([this](int32_t id) { return ShareOrThrow(labels, id); });
        ON_CALL(server, GetKeyword(_)).WillByDefault([this](int32_t id) { return ShareOrThrow(keywords, id); });
        ON_CALL(server, GetContact(_)).WillByDefault([this](int32_t id) { return ShareOrThrow(contacts, id); });
        // Matches on the definition's own number, type and server, not on the map key, so a field
        // that a test has altered is judged by its present values. A miss throws.
        ON_CALL(server, GetCustomField(_, _, _))
            .WillByDefault([this](int16_t number, int16_t type, const std::string& serverName) -> CCustomField* {
                for (auto& [id, field] : fields) {
                    if (field->GetID() == number && field->GetFieldType() == type &&
                        field->GetServerName() == serverName) {
                        field->AddRef();
                        return field.get();
                    }
                }
                throw std::runtime_error("no such definition");
            });
        // A contact that is not found gives null here, while the lookup by id throws.
        ON_CALL(server, GetContactByUniqueID(_)).WillByDefault([this](const std::string& uid) -> CContact* {
            for (auto& [id, contact] : contacts) {
                if (contact->UniqueID == uid) {
                    contact->AddRef();
                    return contact.get();
                }
            }
            return nullptr;
        });
        // The id is written just before true is returned. On a miss the caller's variable keeps
        // what it held, so the result has to be checked first.
        ON_CALL(server, GetLabelIDByUniqueIDAndServer(_, _, _))
            .WillByDefault([this](int32_t uniqueID, const std::string& serverName, int32_t& id) {
                for (auto& [labelID, label] : labels) {
                    if (label->GetUniqueID() == uniqueID && label->GetServerName() == serverName) {
                        // The answer is the map key, the cache's id, not the unique id that was
                        // searched for: label 3 with unique id 30 is found by 30 and answered as
                        // 3.
                        id = labelID;
                        return true;
                    }
                }
                return false;
            });
        ON_CALL(server, GetKeywordIDByUniqueIDAndServer(_, _, _))
            .WillByDefault([this](int32_t uniqueID, const std::string& serverName, int32_t& id) {
                for (auto& [keywordID, keyword] : keywords) {
                    if (keyword->GetUniqueID() == uniqueID && keyword->GetServerName() == serverName) {
                        id = keywordID;
                        return true;
                    }
                }
                return false;
            });
        // A name counts as alike when user and kind agree; the mail address is not compared.
        // Without create, a miss gives null and leaves the map as it was.
        ON_CALL(server, FindOrCreateNameLike(_, _))
            .WillByDefault([this](const CScheduleName& like, bool create) -> CScheduleName* {
                for (auto& [id, name] : names) {
                    if (name->GetUser() == like.GetUser() && name->GetKind() == like.GetKind()) {
                        name->AddRef();
                        return name.get();
                    }
                }
                if (!create)
                    return nullptr;
                CScheduleName* made = AddName(nextNameID++, like.GetUser().GetName(), like.GetUser().GetServer());
                // AddName makes a person, so the kind has to be replaced. Left as it was, a second
                // call for a name of another kind would not match this entry and would create one
                // more.
                made->SetKind(like.GetKind());
                made->SetMailAddress(like.GetMailAddress());
                // AddName's pointer is borrowed from the map, while callers of the service expect
                // a reference of their own.
                made->AddRef();
                return made;
            });
    }

    // The returned pointer is borrowed: the entry in the map keeps the name alive, and the caller
    // must not release it. Using an id again replaces the entry. The other Add methods work the
    // same way.
    CScheduleName* AddName(int32_t id, const std::string& user, const std::string& serverName = "north")
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetID(id);
        name->SetUser(CUser(user, serverName));
        name->SetKind(CScheduleName::kKindPerson);
        names[id] = name;
        return name.get();
    }

    CLabel* AddLabel(int32_t id, int32_t uniqueID, const std::string& labelName, int32_t red, int32_t green,
                     int32_t blue)
    {
        TAutoPtr<CLabel> label;
        label.Reset(new CLabel);
        label->SetID(id);
        label->SetUniqueID(uniqueID);
        label->SetLabelName(labelName);
        label->SetServerName("north");
        label->SetColor(red, green, blue);
        labels[id] = label;
        return label.get();
    }

    // The two ids differ on purpose in use: id is the key of this cache, uniqueID is what a stream
    // carries for the keyword.
    CKeyword* AddKeyword(int32_t id, int32_t uniqueID, const std::string& keywordName)
    {
        TAutoPtr<CKeyword> keyword;
        keyword.Reset(new CKeyword);
        keyword->SetID(id);
        keyword->SetUniqueID(uniqueID);
        keyword->SetKeywordName(keywordName);
        keyword->SetServerName("north");
        keywords[id] = keyword;
        return keyword.get();
    }

    CContact* AddContact(int32_t id, const std::string& uniqueID, const std::string& first, const std::string& last)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact);
        contact->SetID(id);
        contact->UniqueID = uniqueID;
        contact->FirstName = first;
        contact->LastName = last;
        contact->Reconciled = RS_InStep;
        contacts[id] = contact;
        return contact.get();
    }

    // The number serves as map key and as the definition's id, so the world holds one definition
    // per number, of the event type and for server "north".
    CCustomField* AddEventField(int16_t number, const std::string& fieldName)
    {
        TAutoPtr<CCustomField> field;
        field.Reset(new CCustomField);
        field->SetID(number);
        field->SetFieldType(CCustomField::eventField);
        field->SetFieldName(fieldName);
        field->SetServerName("north");
        fields[number] = field;
        return field.get();
    }

    // The server is built with the address of doc and the application with that of server, so
    // these three have to be declared in this order.
    CRecordingDoc doc;
    ::testing::NiceMock<CMockScheduleServer> server{&doc};
    CEventTestApp app{&server};
    std::map<int32_t, TAutoPtr<CScheduleName>> names;
    std::map<int32_t, TAutoPtr<CLabel>> labels;
    std::map<int32_t, TAutoPtr<CKeyword>> keywords;
    std::map<int32_t, TAutoPtr<CContact>> contacts;
    std::map<int32_t, TAutoPtr<CCustomField>> fields;
    CServersToSend serversToSend;
    // Starts well above the ids that kAlice, kBob and kCarol use, so a name created on demand does
    // not replace one of them.
    int32_t nextNameID = 100;
};

// A name in its short stream form: version 4 and the user's two buffers.
inline Bytes& ShortName(Bytes& bytes, const std::string& user, const std::string& serverName = "north")
{
    // Comes to 100 bytes, 4 for the version, 64 for the user and 32 for the server, and returns
    // the builder so that calls can be chained.
    return bytes.I32(4).Fixed(user, 64).Fixed(serverName, 32);
}
