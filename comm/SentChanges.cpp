#include "comm/SentChanges.h"

#include <algorithm>

#include "cache/ScheduleServer.h"
#include "comm/WorkerHelpers.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DBObject.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "platform/Archive.h"

namespace worker {

static_assert(kSentEvent == DBOT_Event && kSentContact == DBOT_Contact);

namespace {

// Two 64-bit FNV-1a sums with different starts, as 32 hex digits.
std::string Digest(const std::vector<uint8_t>& bytes)
{

    uint64_t first = 0xcbf29ce484222325ull;
    uint64_t second = 0x84222325cbf29ce4ull;
    for (uint8_t byte : bytes) {
        first = (first ^ byte) * 0x100000001b3ull;
        second = (second ^ static_cast<uint8_t>(byte + 0x5a)) * 0x100000001b3ull;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint64_t sum : {first, second})
        for (int shift = 60; shift >= 0; shift -= 4)
            text += kHex[(sum >> shift) & 0xF];
    return text;
}

// Links as cached ids, looked up by the unique ids read.
bool CachedLinkIDs(const std::vector<std::string>& uniqueIDs, CIDList& ids, bool events)
{
    IScheduleServer& service = Service();
    for (const std::string& uniqueID : uniqueIDs) {
        const int32_t id = events ? service.GetEventIDByUniqueID(uniqueID) : service.GetContactIDByUniqueID(uniqueID);
        if (id == 0)
            return false;
        ids.Add(id);
    }
    return true;
}

// Read back as a server's copy is: with the long form of its names, which
// the server gives them.
template <class Object>
bool ReadBack(const Object& object, Object& copy)
{
    MemoryArchive written;
    {
        CQDStream stream(&written);
        object.WriteEx(stream, 1);
    }
    written.Flush();
    const std::vector<uint8_t> bytes = written.Detach();
    try {
        MemoryArchive archive(bytes.data(), bytes.size());
        CQDStream stream(&archive);
        copy.Read(stream);
    } catch (const ArchiveError&) {
        return false;
    }
    return true;
}

}  // namespace

std::string ReadForm(CScheduleEvent& fetched)
{
    CIDList ids;
    if (!CachedLinkIDs(fetched.GetUnresolvedContacts(), ids, false))
        return kNoForm;
    fetched.GetUnresolvedContacts().clear();
    for (int32_t id : ids)
        fetched.GetLinkedContacts().Add(id);
    fetched.GetInfo().SetRevision(0);
    fetched.SetReconcileState(0);
    return Digest(StreamBytes(fetched));
}

std::string ReadForm(CContact& fetched)
{
    CIDList ids = fetched.LinkedEventIDs;
    if (!CachedLinkIDs(fetched.UnresolvedLinkedEvents, ids, true))
        return kNoForm;
    fetched.UnresolvedLinkedEvents.clear();
    fetched.LinkedEventIDs = ids;
    fetched.Revision = 0;
    fetched.Reconciled = 0;
    return Digest(StreamBytes(fetched));
}

std::string SentForm(const CScheduleEvent& event, const std::string& serverName)
{
    (void)serverName;
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    if (!ReadBack(event, *copy))
        return kNoForm;
    // As a fetch leaves it.
    copy->GetInfo().RoundTimesToMinutes();
    return ReadForm(*copy);
}

std::string SentForm(const CContact& contact, const std::string& serverName)
{
    TAutoPtr<CContact> copy;
    copy.Reset(new CContact());
    if (!ReadBack(contact, *copy))
        return kNoForm;
    BindReceivedCategory(*copy, serverName);
    // The long form leaves the password behind; the server keeps it.
    copy->MyPassword = contact.MyPassword;
    return ReadForm(*copy);
}

void NoteSent(int16_t kind, const std::string& uniqueID, const std::string& serverName, const std::string& form)
{
    Service().NoteChangeSent(kind, uniqueID, serverName, form);
}

std::vector<std::string> Unanswered(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    return Service().GetChangesSent(kind, uniqueID, serverName);
}

void Settle(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    Service().SettleChangesSent(kind, uniqueID, serverName);
}

}  // namespace worker
