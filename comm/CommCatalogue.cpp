// The poll's catalogue loaders: labels, keywords, custom fields and
// categories (summary since a sync mark, then the changed objects in
// batches), permission slips and reminders.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "cache/NativeDB.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/CommThread.h"
#include "comm/ReconcileStates.h"
#include "comm/Requests.h"
#include "comm/SentChanges.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "platform/Archive.h"

namespace {

using worker::Service;

constexpr size_t kCatalogueBatch = 100;

// Fetches keys in batches, reading every object of each reply with readOne;
// false at the first batch that failed or could not be read (what earlier
// batches stored stays).
template <class Key, class MakeBody, class ReadOne>
bool FetchInBatches(CCommThread& worker, const wire::Command& command, const std::vector<Key>& keys,
                    MakeBody makeBody, ReadOne readOne)
{
    for (size_t first = 0; first < keys.size(); first += kCatalogueBatch) {
        const std::vector<Key> batch(keys.begin() + static_cast<std::ptrdiff_t>(first),
                                     keys.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(keys.size(), first + kCatalogueBatch)));
        if (!worker.Call(CCommThread::RequestConnection, command, makeBody(batch)))
            return false;
        const wire::BodyView data = wire::FetchData(worker.ReplyBody(CCommThread::RequestConnection));
        try {
            MemoryArchive archive(data.data(), data.size());
            CQDStream stream(&archive);
            while (archive.Remaining() > 0)
                readOne(stream);
        } catch (const ArchiveError&) {
            return false;
        }
    }
    return true;
}

// Reads one object of a catalogue reply, bound to the server it came from.
template <class Object>
TAutoPtr<Object> ReadCatalogueObject(IQDStream& stream, const std::string& serverName)
{
    TAutoPtr<Object> object;
    object.Reset(new Object());
    object->Read(stream);
    object->SetServerName(serverName);
    return object;
}

// The cached id of a label, keyword or category with that unique number:
// the copy bound to the server first, else an unbound one.
template <class Lookup, class Unbound>
int32_t FindCatalogueID(int32_t uniqueID, const std::string& serverName, Lookup byServer, Unbound unbound)
{
    int32_t id = 0;
    if ((Service().*byServer)(uniqueID, serverName, id) && id != 0)
        return id;
    id = 0;
    if ((Service().*unbound)(uniqueID, id))
        return id;
    return 0;
}

}  // namespace

// ---- labels, keywords, custom fields, categories ----

namespace {

// One catalogue kind: the summary since the stored sync mark, then the fetch
// of what it lists; the new mark is kept only when every batch was stored.
template <class KeysOf, class MakeBody, class ReadOne>
bool CatalogueStep(CCommThread& worker, uint32_t statusID, const wire::Command& summaryCommand,
                   wire::CatalogueSummary (*decode)(wire::BodyView), SyncMarkKind markKind,
                   const wire::Command& fetchCommand, KeysOf keysOf, MakeBody makeBody, ReadOne readOne)
{
    CWorkerStatusScope status(worker, WM_QD_REQUESTSTATUS, statusID);
    CRemoteServer& server = worker.GetServer();
    const auto summary = worker.CallAndDecode(CCommThread::RequestConnection, summaryCommand,
                                              wire::SyncMarkBody(server.GetSyncMark(markKind)), decode);
    if (!summary)
        return false;
    CFetchedDataScope fetched;
    if (!FetchInBatches(worker, fetchCommand, keysOf(*summary), makeBody, readOne))
        return false;
    server.SetSyncMark(markKind, summary->mark);
    return true;
}

const std::vector<int32_t>& CatalogueIDs(const wire::CatalogueSummary& summary)
{
    return summary.ids;
}

// Copies a received label or category into its cached copy (found by unique
// number, the server's copy first) and stores it, or adds the received one;
// beforeUpdate sees the cached copy just before it is stored. The object
// stored.
template <class Object, class BeforeUpdate>
TAutoPtr<Object> StoreOverCached(const TAutoPtr<Object>& received, const std::string& serverName,
                                 bool (IScheduleServer::*byServer)(int32_t, const std::string&, int32_t&),
                                 bool (IScheduleServer::*unbound)(int32_t, int32_t&),
                                 Object* (IScheduleServer::*get)(int32_t), bool (IScheduleServer::*update)(Object&),
                                 bool (IScheduleServer::*add)(Object&), BeforeUpdate beforeUpdate)
{
    IScheduleServer& service = Service();
    const int32_t id = FindCatalogueID(received->GetUniqueID(), serverName, byServer, unbound);
    TAutoPtr<Object> cached;
    if (id != 0)
        cached.Reset((service.*get)(id));
    if (!cached) {
        (service.*add)(*received);
        return received;
    }
    cached->CopyFrom(*received);
    beforeUpdate(*cached);
    (service.*update)(*cached);
    return cached;
}

}  // namespace

bool CCommThread::GetLabelSummary()
{
    const std::string serverName = ContactedName();
    return CatalogueStep(
        *this, 33486, wire::kLabelSummary, wire::DecodeCatalogueSummary, SM_Labels, wire::kFetchLabels, CatalogueIDs,
        [](const std::vector<int32_t>& ids) { return wire::FetchByIDsBody(wire::kClassLabel, ids); },
        [&](IQDStream& stream) {
            StoreOverCached(ReadCatalogueObject<CLabel>(stream, serverName), serverName,
                            &IScheduleServer::GetLabelIDByUniqueIDAndServer, &IScheduleServer::GetLabelIDByUniqueID,
                            &IScheduleServer::GetLabel, &IScheduleServer::UpdateLabel, &IScheduleServer::AddLabel,
                            [](CLabel&) {});
        });
}

bool CCommThread::GetKeywordSummary()
{
    IScheduleServer& service = Service();
    const std::string serverName = ContactedName();
    bool updated = false;
    const bool ok = CatalogueStep(
        *this, 33487, wire::kKeywordSummary, wire::DecodeCatalogueSummary, SM_Keywords, wire::kFetchKeywords,
        CatalogueIDs, [](const std::vector<int32_t>& ids) { return wire::FetchByIDsBody(wire::kClassKeyword, ids); },
        [&](IQDStream& stream) {
            TAutoPtr<CKeyword> received = ReadCatalogueObject<CKeyword>(stream, serverName);
            const int32_t id = FindCatalogueID(received->GetUniqueID(), serverName,
                                               &IScheduleServer::GetKeywordIDByUniqueIDAndServer,
                                               &IScheduleServer::GetKeywordIDByUniqueID);
            if (id != 0) {
                received->SetID(id);
                service.UpdateKeyword(*received);
                updated = true;
            } else {
                service.AddKeyword(*received);
            }
        });
    // Cached events show keyword names.
    if (updated)
        service.ClearEventCache();
    return ok;
}

bool CCommThread::GetCustomFieldSummary()
{
    IScheduleServer& service = Service();
    const std::string serverName = ContactedName();
    return CatalogueStep(
        *this, 7, wire::kCustomFieldSummary, wire::DecodeCustomFieldSummary, SM_CustomFields,
        wire::kFetchCustomFields,
        [](const wire::CatalogueSummary& summary) {
            std::vector<wire::CustomFieldKey> keys;
            for (const auto& field : summary.fields)
                keys.push_back({field.number, field.type});
            return keys;
        },
        [](const std::vector<wire::CustomFieldKey>& keys) { return wire::FetchCustomFieldsBody(keys); },
        [&](IQDStream& stream) {
            TAutoPtr<CCustomField> received = ReadCatalogueObject<CCustomField>(stream, serverName);
            TAutoPtr<CCustomField> cached;
            cached.Reset(service.GetCustomField(static_cast<int16_t>(received->GetFieldNumber()),
                                                received->GetFieldType(), serverName));
            if (cached)
                service.UpdateCustomField(*received);
            else
                service.AddCustomField(*received);
        });
}

bool CCommThread::GetCategorySummary()
{
    IScheduleServer& service = Service();
    const std::string serverName = ContactedName();
    return CatalogueStep(
        *this, 8, wire::kCategorySummary, wire::DecodeCatalogueSummary, SM_Categories, wire::kFetchCategories,
        CatalogueIDs, [](const std::vector<int32_t>& ids) { return wire::FetchByIDsBody(wire::kClassCategory, ids); },
        [&](IQDStream& stream) {
            TAutoPtr<CCategory> received = ReadCatalogueObject<CCategory>(stream, serverName);
            const TAutoPtr<CCategory> stored = StoreOverCached(
                received, serverName, &IScheduleServer::GetCategoryIDByUniqueIDAndServer,
                &IScheduleServer::GetCategoryIDByUniqueID, &IScheduleServer::GetCategory,
                &IScheduleServer::UpdateCategory, &IScheduleServer::AddCategory, [&](CCategory& cached) {
                    if (received->IsDeleted() && m_server.GetDefaultCategoryID() == cached.GetID()) {
                        m_server.SetDefaultCategoryID(0);
                        service.UpdateServer(m_server);
                    }
                });
            if (received->IsDefault() && !received->IsDeleted() && stored->GetID() != 0) {
                m_server.SetDefaultCategoryID(stored->GetID());
                service.UpdateServer(m_server);
            }
        });
}

// ---- permission slips ----

namespace {

// Stores a slip received from the server over the cached slip of the same
// owner and grantee, creating both names when the cache lacks them.
void StoreReceivedSlip(const CPermissionSlip& received, const std::string& serverName)
{
    IScheduleServer& service = Service();
    CUser owner = received.GetOwner();
    CUser grantee = received.GetGrantee();
    if (*owner.GetServer() == '\0')
        owner = CUser(owner.GetName(), serverName);
    if (*grantee.GetServer() == '\0')
        grantee = CUser(grantee.GetName(), serverName);
    for (const CUser* user : {&owner, &grantee}) {
        TAutoPtr<CScheduleName> name;
        name.Reset(TheQuendraApp().GetPersonName(user->GetServer(), user->GetName()));
    }
    StorePermissionFromServer(service, owner, grantee, received);
}

}  // namespace

bool CCommThread::GetPermissionSummary(const std::string& identity)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33009);
    const auto entries =
        CallAndDecode(RequestConnection, wire::kSlipSummary, wire::SlipSummaryBody(identity), wire::DecodeSlipSummary);
    if (!entries)
        return false;
    bool ok = true;
    ApplyPermissionSummary(identity, *entries, ok);
    return ok;
}

void CCommThread::ApplyPermissionSummary(const std::string& identity, const std::vector<wire::SlipEntry>& entries,
                                         bool& ok)
{
    CFetchedDataScope fetched;
    IScheduleServer& service = Service();
    CQuendra& app = TheQuendraApp();
    // The slips of the identity's names on this server: the summary lists
    // no other server's.
    const std::string serverName = ContactedName();
    auto nameID = [&](const std::string& user) {
        TAutoPtr<CScheduleName> name;
        name.Reset(app.GetPersonName(serverName, user));
        return name ? name->GetID() : 0;
    };
    const int32_t own = nameID(identity);
    const int32_t everyone = nameID("Everyone");
    std::vector<PERMSUMMARY> cached;
    service.GetPermissionSummary(own, everyone, 0, cached);

    std::map<int32_t, size_t> byID;
    for (size_t i = 0; i < entries.size(); ++i)
        byID.emplace(entries[i].slipID, i);
    std::vector<bool> handled(entries.size(), false);
    size_t handledCount = 0;
    uint32_t progressKey = 0;
    auto progress = [&] {
        ++handledCount;
        if (progressKey != 0)
            Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey, -1);
        progressKey = NextSequenceNumber();
        Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey,
             static_cast<LPARAM>(handledCount * 100 / entries.size()) * 65536 + 1);
    };
    std::vector<int32_t> batch;
    auto fetch = [&] {
        if (batch.empty() || !ok)
            return;
        ok = FetchInBatches(
            *this, wire::kFetchSlips, batch, [](const std::vector<int32_t>& ids) { return wire::FetchSlipsBody(ids); },
            [&](IQDStream& stream) {
                TAutoPtr<CPermissionSlip> slip;
                slip.Reset(new CPermissionSlip());
                slip->Read(stream);
                StoreReceivedSlip(*slip, serverName);
            });
        batch.clear();
    };
    auto add = [&](int32_t slipID) {
        batch.push_back(slipID);
        if (batch.size() >= kCatalogueBatch)
            fetch();
    };
    for (const PERMSUMMARY& row : cached) {
        if (!ok)
            break;
        const auto found = byID.find(row.UniqueID);
        if (found == byID.end()) {
            service.RemovePermission(row.PermissionID);
            continue;
        }
        if (handled[found->second])
            continue;
        handled[found->second] = true;
        progress();
        if (static_cast<double>(entries[found->second].mark) > row.LastChanged)
            add(row.UniqueID);
    }
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        if (handled[i])
            continue;
        progress();
        add(entries[i].slipID);
    }
    fetch();
    if (progressKey != 0)
        Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey, -1);
}

// ---- reminders ----

bool CCommThread::LoadAlarm(CAlarm& alarm, bool& found)
{
    return LoadOne(alarm, wire::kFetchAlarm, wire::FetchAlarmBody(alarm.UniqueID), RequestConnection, found);
}

bool CCommThread::GetAlarmSummary(const std::string& identity, bool retryLeftOut, bool& settled)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33496);
    auto entries = CallAndDecode(RequestConnection, wire::kAlarmSummary, wire::AlarmSummaryBody(identity),
                                 wire::DecodeAlarmSummary);
    if (!entries)
        return false;
    settled = ApplyAlarmSummary(*entries, retryLeftOut);
    return settled || !IsStopping();
}

bool CCommThread::ApplyAlarmSummary(std::vector<wire::RevisionEntry>& entries, bool retryLeftOut)
{
    CFetchedDataScope fetched;
    IScheduleServer& service = Service();
    std::map<std::string, size_t> byID;
    for (size_t i = 0; i < entries.size(); ++i)
        byID.emplace(entries[i].uniqueID, i);
    std::vector<bool> handled(entries.size(), false);
    std::set<std::string> cachedIDs;
    bool ok = true;

    // Reads the server's copy over alarm, fills its references and sets it in
    // step; false when any of that failed.
    auto take = [&](CAlarm& alarm) {
        bool found = false;
        if (!LoadAlarm(alarm, found) || !found || !ResolveAlarmReferences(alarm))
            return false;
        alarm.Reconciled = RS_InStep;
        return true;
    };
    // A reminder left out at this revision by an earlier pass is tried again
    // only when retryLeftOut: what it lacked may have come since.
    std::map<std::string, int32_t> leftOut;
    auto tryTake = [&](CAlarm& alarm, const wire::RevisionEntry& entry) {
        const auto earlier = m_remindersLeftOut.find(entry.uniqueID);
        const bool skip = !retryLeftOut && earlier != m_remindersLeftOut.end() && earlier->second == entry.revision;
        if (!skip && take(alarm))
            return true;
        if (!IsStopping())
            leftOut.emplace(entry.uniqueID, entry.revision);
        return false;
    };

    // The summary lists the reminders of this server's names only.
    const std::string serverName = ContactedName();
    const std::unordered_set<std::string> sentOnRecord = worker::WithSendsOnRecord(worker::kSentAlarm);
    // Timed again by the upgrade: sent once the server's copy is known here.
    const std::unordered_set<std::string> retimed = worker::WithSendsOnRecord(kRetimedReminderKind);
    IDVector ids;
    service.GetAlarmIDs(ids);
    for (uint32_t id : ids) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarm(static_cast<int32_t>(id)));
        if (!alarm)
            continue;
        cachedIDs.insert(alarm->UniqueID);
        if (alarm->GetScheduledFor() == nullptr || alarm->GetScheduledFor()->GetUser().GetServer() != serverName)
            continue;
        const auto found = byID.find(alarm->UniqueID);
        if (found != byID.end()) {
            if (handled[found->second])
                continue;
            handled[found->second] = true;
            if (alarm->Revision < entries[found->second].revision && !HasLocalChange(alarm->Reconciled)) {
                if (tryTake(*alarm, entries[found->second])) {
                    worker::MarkReminderOnEvent(*alarm, true);
                    service.UpdateAlarm(*alarm);
                } else {
                    ok = false;
                }
            }
            // In step: a create of ours still on record was answered (a
            // program ended between storing the answer and settling it).
            if (alarm->Reconciled == RS_InStep && sentOnRecord.count(alarm->UniqueID))
                worker::Settle(worker::kSentAlarm, alarm->UniqueID, serverName);
            // Only over the copy read here: a newer one not taken yet keeps
            // the mark for the pass that takes it.
            if (retimed.count(alarm->UniqueID))
                worker::RetimedReminderRead(*alarm, entries[found->second].revision);
            continue;
        }
        if (retimed.count(alarm->UniqueID))
            worker::RetimedReminderRead(*alarm, std::nullopt);
        if (IsStopping())
            continue;
        if (alarm->Reconciled != RS_InStep) {
            alarm->SendPendingChange();
        } else {
            // Unmarked first: a program ended in between leaves the
            // reminder, which the next pass removes.
            worker::MarkReminderOnEvent(*alarm, false);
            worker::RemoveReminder(*alarm);
        }
    }
    // A reminder that can't be taken (the server lacks it or its event, or
    // it does not read) is left out: it would stop every reminder listed
    // after it. A lost connection ends the pass.
    for (size_t i = 0; i < entries.size() && !IsStopping(); ++i) {
        if (handled[i] || cachedIDs.count(entries[i].uniqueID))
            continue;
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->UniqueID = entries[i].uniqueID;
        if (!tryTake(*alarm, entries[i])) {
            ok = false;
            continue;
        }
        // The mark goes first: a program ended before the reminder is stored
        // fetches the reminder again, but would not mark its event again.
        worker::MarkReminderOnEvent(*alarm, true);
        alarm->PendingAction = CAlarm::PA_Add;
        alarm->ApplyToDataService();
    }
    m_remindersLeftOut = std::move(leftOut);
    // Contacts and events the reminders named, fetched alone.
    TellContactsNotHeld();
    return ok && !IsStopping();
}
