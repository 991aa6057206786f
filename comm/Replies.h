// Decoders of the success replies, one per reply layout. Each reads the
// reply body (the bytes after the 20-byte header) and throws CBadReply when
// the body ends before what it announces or holds a negative count or
// length. Texts longer than the field that receives them are cut; the
// fields behind them are still read in place. Times come back as local.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "comm/Wire.h"

namespace wire {

using BodyView = std::span<const uint8_t>;

struct HelloReply {
    std::string serverName;
    bool emailConfigured = false;
};
HelloReply DecodeHello(BodyView body);  // 1 and the short handshake

struct NameQueryReply {
    bool found = false;
    std::string text;
};
NameQueryReply DecodeQueryName(BodyView body);  // 2

// The ten counters of command 5 in reply order; those the version does not
// carry are 0.
struct ChangeCounters {
    int32_t version = 0;
    int32_t events = 0;
    int32_t permissions = 0;
    int32_t names = 0;
    int32_t notifications = 0;
    int32_t contacts = 0;
    int32_t categories = 0;
    int32_t customFields = 0;
    int32_t labels = 0;
    int32_t keywords = 0;
    int32_t reminders = 0;
};
ChangeCounters DecodeChangeCounters(BodyView body);  // 5

struct RevisionEntry {
    std::string uniqueID;
    int32_t revision = 0;
};
// 6 and 28: +4 count, entries {short text uid, int32 revision}.
std::vector<RevisionEntry> DecodeRevisionSummary(BodyView body);
// 43: count at offset 0, entries {long text uid, int32 revision}.
std::vector<RevisionEntry> DecodeAlarmSummary(BodyView body);

// The data of a fetch: the body from offset 4; empty when nothing was found.
BodyView FetchData(BodyView body);

// A counted list of object bytes: 7 and 27 by several ids (+4 count, +8
// objects) and 11 (+4 count, +8 objects when the count is positive).
struct CountedObjects {
    int32_t count = 0;
    BodyView objects;
};
CountedObjects DecodeCountedObjects(BodyView body);

// +4 int32: the result of creates, deletes and the message send.
int32_t DecodeResult(BodyView body);

// 25 and 40: +4 result, +8 new revision.
struct StoredReply {
    int32_t result = 0;
    int32_t revision = 0;
};
StoredReply DecodeStored(BodyView body);

// 9.
struct UpdateEventReply {
    int32_t version = 0;
    int32_t result = 0;
    int32_t revision = 0;  // read from version 2
    bool hasAttendees = false;  // read from version 3
    std::vector<std::string> attendees;
};
UpdateEventReply DecodeUpdateEvent(BodyView body);

// 12: +4 count, entries {int32 slip id, int64 change mark}.
struct SlipEntry {
    int32_t slipID = 0;
    int64_t mark = 0;
};
std::vector<SlipEntry> DecodeSlipSummary(BodyView body);

// 17: +4 count, int32 message ids.
std::vector<int32_t> DecodeMessageSummary(BodyView body);

// 30, 32, 35, 37: +4 new sync mark, +12 count, entries.
struct CatalogueSummary {
    int64_t mark = 0;
    std::vector<int32_t> ids;  // categories, labels, keywords
    struct Field {
        int32_t number = 0;
        int16_t type = 0;
    };
    std::vector<Field> fields;  // custom fields
};
CatalogueSummary DecodeCatalogueSummary(BodyView body);
CatalogueSummary DecodeCustomFieldSummary(BodyView body);

// 19.
struct FoundEvent {
    std::string title;
    std::string uniqueID;
    CDateTime start{int64_t{0}};
    int64_t startUtc = 0;
};
struct FindReply {
    bool more = false;
    std::vector<FoundEvent> events;        // without idsOnly
    std::vector<std::string> contactIDs;   // with idsOnly
};
FindReply DecodeFind(BodyView body, bool idsOnly);

// 20: equal start and end mean nothing was found.
struct NextTimeReply {
    CDateTime start{int64_t{0}};
    CDateTime end{int64_t{0}};
    std::vector<std::string> freeUserNames;
};
NextTimeReply DecodeNextTime(BodyView body);

// 22.
struct ConflictName {
    std::string userName;
    uint32_t kind = 0;
};
struct Conflict {
    std::string uniqueID;
    CDateTime start{int64_t{0}};
    CDateTime end{int64_t{0}};
    std::string title;  // only for a record without a name list
    std::vector<ConflictName> names;
    bool ownerOnly = false;  // no name list: names holds the event's owner alone
    // The instants start and end are read from.
    int64_t startUtc = 0;
    int64_t endUtc = 0;
};
struct DoubleBookingReply {
    bool conflicts = false;
    std::vector<Conflict> records;
};
DoubleBookingReply DecodeDoubleBooking(BodyView body);

// 23. holder is read only for code 1000 in answer to a lock.
struct LockReply {
    bool granted = false;
    int32_t code = 0;
    std::string holder;
    int32_t revision = 0;
};
LockReply DecodeLock(BodyView body, bool lockRequest);

// 45.
struct TransferredContact {
    std::string uniqueID;
    CDateTime time{int64_t{0}};
    int32_t revision = 0;
};
struct TransferReply {
    uint8_t result = 0;
    std::vector<TransferredContact> contacts;
};
TransferReply DecodeTransfer(BodyView body);

}  // namespace wire

// Fuzzing entry: the first byte picks a decoder (low 7 bits; the top bit is
// the ids-only or lock flag where a decoder takes one), the rest is a whole reply
// (header and body) as it comes off the wire. Returns 0.
int FuzzReplyDecoders(const uint8_t* data, size_t size);
