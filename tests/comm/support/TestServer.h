// An in-process scheduling server for tests: listens on 127.0.0.1 on a free
// port, answers every command the client sends from state the test sets, logs
// every request, and can be told to misbehave per command.
//
// Objects are held as the bytes a fetch returns. The Put helpers write domain
// objects in the form the client reads (names in full). What a client sends
// is decoded as a server would: names it knows (AddName) are written back in
// full, others as persons; every create and update gets a revision of the
// server's own, stamped into the stored bytes; the owner and the names an
// object belongs to come from its bytes. Bytes that do not decode are
// refused. Texts are kept and compared as the bytes that came (a find, a
// name, an owner): user names, owners and unique ids given here are those
// bytes, Windows-1252 as the platform's clients write them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <span>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/Replies.h"
#include "comm/Wire.h"
#include "platform/net/TcpListener.h"

class CContact;
class CScheduleEvent;
class CScheduleName;
class IStreamable;

namespace testserver {

// The change counters in the order the counters reply carries them.
enum Counter : int {
    kEvents,
    kPermissions,
    kNames,
    kNotifications,
    kContacts,
    kCategories,
    kCustomFields,
    kLabels,
    kKeywords,
    kReminders,
    kCounterCount
};

struct LoggedRequest {
    int connection = 0;  // 1 for the first connection accepted, and so on
    int32_t mark = 0;
    int32_t totalLength = 0;
    std::string clientID;
    uint32_t tag = 0;
    int32_t command = 0;
    int32_t commandAgain = 0;
    int32_t bodyKind = 0;
    std::vector<uint8_t> body;
};

// How the server misbehaves on one command.
struct Fault {
    std::optional<int32_t> errorCode;      // an error reply with this code
    std::optional<int32_t> result;         // the result code of a success reply
    std::optional<int32_t> replyMark;      // the mark of the reply header
    std::optional<int32_t> totalLength;    // the total length the header announces
    std::optional<size_t> resetAfter;      // reset the connection after this many reply bytes
    bool silent = false;                   // never answer (the connection stays open)
    bool drop = false;                     // reset the connection unanswered, the request not carried out
    int times = -1;                        // how many requests it applies to; -1 every one
    int skip = 0;                          // requests answered normally before it applies

    static Fault Error(int32_t code) { return With(&Fault::errorCode, code); }
    static Fault Result(int32_t code) { return With(&Fault::result, code); }
    static Fault Mark(int32_t mark) { return With(&Fault::replyMark, mark); }
    static Fault TotalLength(int32_t length) { return With(&Fault::totalLength, length); }
    static Fault ResetAfter(size_t bytes) { return With(&Fault::resetAfter, bytes); }
    static Fault Silent()
    {
        Fault fault;
        fault.silent = true;
        return fault;
    }
    static Fault Drop()
    {
        Fault fault;
        fault.drop = true;
        return fault;
    }
    Fault& Times(int count)
    {
        times = count;
        return *this;
    }
    Fault& After(int count)
    {
        skip = count;
        return *this;
    }

private:
    template <class Field, class Value>
    static Fault With(Field Fault::*field, Value value)
    {
        Fault fault;
        fault.*field = value;
        return fault;
    }
};

struct StoredObject {
    std::vector<uint8_t> bytes;
    int32_t revision = 1;
    std::string owner;
    // Further user names it belongs to (an event's attendees); the summaries
    // list it for the owner and for these.
    std::set<std::string> names = {};
};

class CTestServer {
public:
    CTestServer();
    ~CTestServer();
    CTestServer(const CTestServer&) = delete;
    CTestServer& operator=(const CTestServer&) = delete;

    // Listens on 127.0.0.1 on port (a free one for 0) and serves until
    // Stop. False when the port could not be opened.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }

    // Hello.
    void SetServerName(const std::string& name);
    void SetEmailConfigured(bool configured);
    // User-name query and password change: user name -> text held for it;
    // the full forms of that user's person name carry the text too.
    void SetUser(const std::string& userName, const std::string& text);
    void RemoveUser(const std::string& userName);
    std::optional<std::string> GetUserText(const std::string& userName) const;

    // Change counters and the version of the counters reply.
    void SetCounter(Counter which, int32_t value);
    int32_t GetCounter(Counter which) const;
    void SetCounterVersion(int32_t version);

    // Events, contacts and reminders by unique id.
    void PutEvent(const std::string& uniqueID, StoredObject object);
    void PutEvent(const CScheduleEvent& event, const std::string& owner = {});
    void PutContact(const std::string& uniqueID, StoredObject object);
    void PutContact(const CContact& contact);
    void PutAlarm(const std::string& uniqueID, StoredObject object);
    std::optional<StoredObject> GetEvent(const std::string& uniqueID) const;
    // Another user deleted it.
    void RemoveEvent(const std::string& uniqueID);
    void RemoveContact(const std::string& uniqueID);
    std::optional<StoredObject> GetContact(const std::string& uniqueID) const;
    std::set<std::string> ContactIDs() const;
    std::set<std::string> EventIDs() const;
    std::optional<StoredObject> GetAlarm(const std::string& uniqueID) const;
    size_t EventCount() const;
    // Another client's update of the stored event or contact: the server's
    // copy read as a client reads it, changed by edit, and taken as that
    // client's update is (a new revision). False when the server holds no
    // such object, or a client holds the contact locked.
    bool ChangeEvent(const std::string& uniqueID, const std::function<void(CScheduleEvent&)>& edit);
    bool ChangeContact(const std::string& uniqueID, const std::function<void(CContact&)>& edit);
    // Another client of the reminder's user changes its advance notice (and
    // so when it fires) in an update: a new revision. False when the server
    // holds no such reminder.
    bool ChangeAlarmAdvance(const std::string& uniqueID, int32_t advance);
    // That client deleted it.
    void RemoveAlarm(const std::string& uniqueID);

    // Names (the names reply), permission slips, catalogue objects, messages.
    void AddName(CScheduleName& name);
    // A name's long form as given, for bytes a client cannot write.
    void AddNameForm(std::vector<uint8_t> bytes);
    void PutSlip(int32_t slipID, int64_t mark, IStreamable& slip);
    void PutCatalogueObject(uint32_t objectClass, int32_t id, IStreamable& object);
    void PutCustomField(int32_t number, int16_t type, IStreamable& field);
    void SetSyncMark(uint32_t objectClass, int64_t mark);
    void PutMessage(int32_t messageID, IStreamable& message);
    // Messages the client sent (command 16), as bytes.
    std::vector<std::vector<uint8_t>> SentMessages() const;
    // Contact addresses the client sent (command 21): identity -> address.
    std::map<std::string, std::string> ContactAddresses() const;
    // Sessions open now (commands 3 and 4).
    std::multiset<std::string> OpenSessions() const;

    // Contact locks. A client's lock is held by its client id, shared by its
    // connections, and goes when the last of them closes, unless the server
    // keeps locks across lost connections (as a real one may, until the
    // client gives them back). A lock request on
    // a contact another holds is refused with code 1000 and the holder; an
    // unlock by a client that does not hold the lock with 2000 (another
    // holds it), 3000 (nobody does) or 4000 (no such contact); an
    // update or delete of a contact the client does not hold locked is
    // refused (result 3000) and counted. SetLock makes another user the
    // holder (an empty name: nobody holds it); GetLock gives the holder's
    // user name, or the client id of a client's lock. A transfer leaves
    // the contacts another client holds locked where they are, counted, and
    // its reply's result is then 0.
    void SetLock(const std::string& contactUniqueID, const std::string& holder);
    std::optional<std::string> GetLock(const std::string& contactUniqueID) const;
    int UnlockedChangesRefused() const;
    int LockedTransfersRefused() const;
    void SetLocksOutliveConnections(bool outlive);

    // Canned answers of the searches and checks. Until a find reply is set,
    // a find searches the stored events (see SearchEvents).
    void SetFindReply(const wire::FindReply& reply);
    void SetNextTimeReply(const wire::NextTimeReply& reply);
    void SetDoubleBookingReply(const wire::DoubleBookingReply& reply);
    void SetTransferResult(uint8_t result);

    // Faults, per command number.
    void SetFault(int32_t command, const Fault& fault);
    void ClearFaults();
    // Whether a fault is still set for the command.
    bool HasFault(int32_t command) const;
    // Runs action once, on the next request of command, after the server
    // handled it and before it replies (a user acting while a request
    // travels).
    void BeforeReply(int32_t command, std::function<void()> action);
    // Runs action once, on the next request of command, before the server
    // handles it (another client's request landing first).
    void BeforeAnswer(int32_t command, std::function<void()> action);
    // The revision the server gave its last create or update.
    int32_t LastRevision() const;
    // Revisions go on from this one (each server numbers its own).
    void SetLastRevision(int32_t revision);
    // The version of the event update reply: 1 carries no revision, 2 the
    // revision, 3 (the default) the attendees' flag too.
    void SetUpdateReplyVersion(int32_t version);
    // Names the users it knows (their login names) with its own server name,
    // whatever server name a client sent for them, as a server may that
    // holds such a user's login too. Names AddName gave stay as given.
    void SetOwnNamesFor(std::set<std::string> users);
    // The attendees' user names an update reply of version 3 carries (none:
    // the flag is 0).
    void SetUpdateReplyAttendees(std::vector<std::string> users);

    // Every request received so far, in order.
    std::vector<LoggedRequest> Requests() const;
    std::vector<LoggedRequest> RequestsFor(int32_t command) const;
    void ClearRequests();
    // Waits until at least count requests have arrived; false on time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    int ConnectionCount() const { return m_connections.load(); }

private:
    struct Reply {
        uint32_t tag = wire::kTagReply;
        std::vector<uint8_t> body;
        bool hasResult = false;  // the int32 at body offset 4 is a result code
    };

    void AcceptLoop();
    void JoinEnded();
    void Serve(CTcpSocket socket, int connection);
    Reply Answer(const LoggedRequest& request);
    int32_t NextRevision() { return ++m_lastRevision; }
    // The full form of a name a client sent in short form.
    std::vector<uint8_t> LongName(std::span<const uint8_t> user) const;
    // A person's name carries the text held for that user (SetUser, a
    // password change), as the names reply of a real server does.
    std::vector<uint8_t> WithHeldPassword(const std::vector<uint8_t>& name) const;
    struct Decoded;
    std::optional<Decoded> DecodeEvent(std::span<const uint8_t> sent, int32_t revision) const;
    wire::FindReply SearchEvents(std::span<const uint8_t> request) const;
    std::optional<Decoded> DecodeContact(std::span<const uint8_t> sent, int32_t revision) const;
    std::optional<Decoded> DecodeAlarm(std::span<const uint8_t> sent, int32_t revision) const;
    std::optional<Fault> TakeFault(int32_t command);
    // Another client's update of a stored object, under m_lock; false when
    // the server holds no such object or the bytes did not decode.
    bool TakeUpdate(std::map<std::string, StoredObject>& store, const std::string& uniqueID,
                    const std::optional<Decoded>& decoded, Counter counter);
    void SendReply(CTcpSocket& socket, Reply reply, const std::optional<Fault>& fault);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::vector<LoggedRequest> m_requests;

    std::string m_serverName = "TestServer";
    bool m_emailConfigured = false;
    std::map<std::string, std::string> m_users;
    std::array<int32_t, kCounterCount> m_counters{};
    int32_t m_counterVersion = 3;
    std::map<std::string, StoredObject> m_events;
    std::map<std::string, StoredObject> m_contacts;
    std::map<std::string, StoredObject> m_alarms;
    std::vector<std::vector<uint8_t>> m_names;
    std::map<std::string, std::vector<uint8_t>> m_namesByUser;
    int32_t m_lastRevision = 1000;
    int32_t m_updateReplyVersion = 3;
    std::set<std::string> m_ownNamesFor;
    std::vector<std::string> m_updateReplyAttendees;
    std::map<int32_t, std::pair<int64_t, std::vector<uint8_t>>> m_slips;
    std::map<uint32_t, std::map<int32_t, std::vector<uint8_t>>> m_catalogue;
    std::map<std::pair<int32_t, int16_t>, std::vector<uint8_t>> m_customFields;
    std::map<uint32_t, int64_t> m_syncMarks;
    std::map<int32_t, std::vector<uint8_t>> m_messages;
    std::vector<std::vector<uint8_t>> m_sentMessages;
    std::map<std::string, std::string> m_addresses;
    std::multiset<std::string> m_sessions;
    struct HeldLock {
        std::string holder;  // the user name shown to others
        std::string clientID;
        bool otherUser = false;  // set by SetLock: no client of this server
    };
    // True when the client holds the contact locked.
    bool HoldsLock(const std::string& clientID, const std::string& uniqueID) const;
    void ConnectionEnded(const std::string& clientID);
    std::map<std::string, HeldLock> m_locks;
    std::map<std::string, int> m_clientConnections;
    int m_unlockedChangesRefused = 0;
    int m_lockedTransfersRefused = 0;
    bool m_locksOutliveConnections = false;
    std::optional<wire::FindReply> m_findReply;
    wire::NextTimeReply m_nextTimeReply;
    wire::DoubleBookingReply m_doubleBookingReply;
    uint8_t m_transferResult = 1;
    std::map<int32_t, Fault> m_faults;
    std::map<int32_t, std::function<void()>> m_beforeReply;
    std::map<int32_t, std::function<void()>> m_beforeAnswer;

    CTcpListener m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_threadsLock;
    // The connections' threads by connection number, and those whose
    // connection ended, joined at the next accept: a long run makes many
    // thousands, whose stacks stay mapped until joined.
    std::map<int, std::thread> m_threads;
    std::vector<int> m_ended;
};

// Writes an object through its own stream writer.
std::vector<uint8_t> ObjectBytes(IStreamable& object);

}  // namespace testserver
