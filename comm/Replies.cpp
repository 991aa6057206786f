/*
 * Turns reply bodies into plain structs, with no state shared between calls. Apart from FetchData,
 * the decoders run a CWireReader of their own over the body, starting at offset 0, 4 or 8 as the
 * layout demands. The order of the reads is the layout: a read that is moved, added or dropped
 * shifts everything behind it. List counts are checked against the smallest size of an entry
 * before a vector is sized from them. FetchData and DecodeCountedObjects hand back views into the
 * caller's bytes, so those bytes must outlive the result. The fuzz entry at the end drives all the
 * decoders from one buffer.
 */
#include "comm/Replies.h"

namespace wire {

namespace {

// The smallest entries, so that a count is checked against what is left
// before anything is reserved.
constexpr size_t kMinShortText = 1;
constexpr size_t kMinLongText = 4;
constexpr size_t kTimeSize = 8;

// The two summary layouts differ only in how the id is stored, so longTexts has to match the
// command that was sent; nothing in the entries tells them apart.
std::vector<RevisionEntry> ReadRevisions(CWireReader& in, bool longTexts)
{
    // An entry takes at least 5 bytes with a short text (1 + 4) and 8 with a long one (4 + 4), so
    // a count of 10 needs 50 or 80 bytes behind it.
    const int32_t count = in.Count((longTexts ? kMinLongText : kMinShortText) + 4);
    std::vector<RevisionEntry> entries(static_cast<size_t>(count));
    for (auto& entry : entries) {
        entry.uniqueID = longTexts ? in.LongText(kMaxUniqueID) : in.ShortText(kMaxUniqueID);
        entry.revision = in.Int32();
    }
    return entries;
}

// Does not check count itself: the caller must have tested it against the bytes left, as
// DecodeFind and DecodeNextTime do, because the vector is sized before the first text is read.
std::vector<std::string> ReadShortTexts(CWireReader& in, int32_t count, size_t maxLength)
{
    std::vector<std::string> texts(static_cast<size_t>(count));
    for (auto& text : texts)
        text = in.ShortText(maxLength);
    return texts;
}

}  // namespace

HelloReply DecodeHello(BodyView body)
{
    CWireReader in(body, 8);
    HelloReply reply;
    reply.serverName = in.LongText(kMaxServerName);
    in.Skip(4 + 8);
    // The byte read here is the length of a block that is passed over; the flag that follows can
    // only be found by reading that length first.
    in.Skip(in.Byte());
    reply.emailConfigured = in.Byte() != 0;
    return reply;
}

NameQueryReply DecodeQueryName(BodyView body)
{
    CWireReader in(body, 4);
    NameQueryReply reply;
    reply.found = in.Int32() != 0;
    // The text is read only after a non-zero found value; otherwise it stays empty and the body
    // may end here.
    if (reply.found)
        reply.text = in.ShortText();
    return reply;
}

ChangeCounters DecodeChangeCounters(BodyView body)
{
    CWireReader in(body);
    ChangeCounters counters;
    counters.version = in.Int32();
    in.Skip(4);
    const int32_t size = in.Int32();
    // The size follows from the version: 1 gives 16 bytes (4 counters), 2 gives 28 (7) and 3 or
    // later 40 (10). Versions below 1 give -1 and are refused. The exact match also keeps the loop
    // below within the ten pointers of the table.
    const int32_t expected = counters.version == 1 ? 16 : counters.version == 2 ? 28 : counters.version >= 3 ? 40 : -1;
    if (expected < 0 || size != expected)
        throw CBadReply("change counters of version " + std::to_string(counters.version) + " with size " +
                        std::to_string(size));
    // In reply order, where permissions come before names. ChangeKind has these two the other way
    // round, so the index here cannot be used as a ChangeKind.
    int32_t* const fields[] = {&counters.events,   &counters.permissions, &counters.names,
                               &counters.notifications, &counters.contacts, &counters.categories,
                               &counters.customFields, &counters.labels,  &counters.keywords,
                               &counters.reminders};
    for (int32_t i = 0; i < size / 4; ++i)
        *fields[i] = in.Int32();
    return counters;
}

std::vector<RevisionEntry> DecodeRevisionSummary(BodyView body)
{
    CWireReader in(body, 4);
    return ReadRevisions(in, false);
}

std::vector<RevisionEntry> DecodeAlarmSummary(BodyView body)
{
    CWireReader in(body);
    return ReadRevisions(in, true);
}

// The result is a view, not a copy. A body of exactly 4 bytes also gives an empty one, so subspan
// is never asked to start behind the end.
BodyView FetchData(BodyView body) { return body.size() <= 4 ? BodyView() : body.subspan(4); }

CountedObjects DecodeCountedObjects(BodyView body)
{
    CountedObjects result;
    // A body with nothing behind its first 4 bytes counts as an empty list here rather than as a
    // reply cut short.
    if (body.size() <= 4)
        return result;
    CWireReader in(body, 4);
    result.count = in.Count(1);
    // With a count of 0 objects stays empty, even if more bytes follow; otherwise it takes the
    // whole rest, which the caller has to split.
    if (result.count > 0)
        result.objects = in.Rest();
    return result;
}

int32_t DecodeResult(BodyView body)
{
    CWireReader in(body, 4);
    return in.Int32();
}

StoredReply DecodeStored(BodyView body)
{
    CWireReader in(body, 4);
    StoredReply reply;
    reply.result = in.Int32();
    reply.revision = in.Int32();
    return reply;
}

UpdateEventReply DecodeUpdateEvent(BodyView body)
{
    CWireReader in(body);
    UpdateEventReply reply;
    reply.version = in.Int32();
    reply.result = in.Int32();
    // Versions add to each other: 2 appends the revision, 3 the attendee part behind it. An older
    // reply leaves the later fields at their defaults, so a revision of 0 may just mean version 1.
    if (reply.version >= 2)
        reply.revision = in.Int32();
    if (reply.version >= 3) {
        reply.hasAttendees = in.Byte() != 0;
        if (reply.hasAttendees) {
            const int32_t count = in.Count(kMinLongText);
            reply.attendees.resize(static_cast<size_t>(count));
            for (auto& name : reply.attendees)
                name = in.LongText(kMaxUserName);
        }
    }
    return reply;
}

std::vector<SlipEntry> DecodeSlipSummary(BodyView body)
{
    CWireReader in(body, 4);
    // 12 is the fixed size of an entry, a 4-byte id and an 8-byte mark: 3 entries need 36 bytes.
    std::vector<SlipEntry> entries(static_cast<size_t>(in.Count(12)));
    for (auto& entry : entries) {
        entry.slipID = in.Int32();
        entry.mark = in.Int64();
    }
    return entries;
}

std::vector<int32_t> DecodeMessageSummary(BodyView body)
{
    CWireReader in(body, 4);
    std::vector<int32_t> ids(static_cast<size_t>(in.Count(4)));
    for (auto& id : ids)
        id = in.Int32();
    return ids;
}

CatalogueSummary DecodeCatalogueSummary(BodyView body)
{
    CWireReader in(body, 4);
    CatalogueSummary summary;
    summary.mark = in.Int64();
    // Fills ids and leaves fields empty; DecodeCustomFieldSummary does the reverse with the same
    // struct.
    summary.ids.resize(static_cast<size_t>(in.Count(4)));
    for (auto& id : summary.ids)
        id = in.Int32();
    return summary;
}

CatalogueSummary DecodeCustomFieldSummary(BodyView body)
{
    CWireReader in(body, 4);
    CatalogueSummary summary;
    summary.mark = in.Int64();
    // A custom field takes 6 bytes, 4 for the number and 2 for the type.
    summary.fields.resize(static_cast<size_t>(in.Count(6)));
    for (auto& field : summary.fields) {
        field.number = in.Int32();
        field.type = in.Int16();
    }
    return summary;
}

FindReply DecodeFind(BodyView body, bool idsOnly)
{
    CWireReader in(body, 4);
    FindReply reply;
    const int32_t count = in.Int32();
    reply.more = in.Byte() != 0;
    // Checked by hand because the more byte stands between the count and the entries, so what is
    // left is known only now. An entry takes at least 1 byte as an id alone and 10 as an event
    // (two short texts and a time): 3 events need 30 bytes. The product is formed in 64 bits so
    // that a large count cannot wrap round and pass.
    if (count < 0 || static_cast<uint64_t>(count) * (idsOnly ? 1 : 2 + kTimeSize) > in.Remaining())
        throw CBadReply("find reply counts " + std::to_string(count) + " entries in " +
                        std::to_string(in.Remaining()) + " bytes");
    if (idsOnly) {
        reply.contactIDs = ReadShortTexts(in, count, kMaxUniqueID);
        return reply;
    }
    reply.events.resize(static_cast<size_t>(count));
    for (auto& event : reply.events) {
        event.title = in.ShortText();
        event.uniqueID = in.ShortText(kMaxUniqueID);
        // The instant is kept as sent beside the local time derived from it, so callers need not
        // convert back.
        event.startUtc = in.Int64();
        event.start = CDateTime(UtcToLocalSeconds(event.startUtc));
    }
    return reply;
}

NextTimeReply DecodeNextTime(BodyView body)
{
    CWireReader in(body, 4);
    NextTimeReply reply;
    // Both ends are read before either is converted, as the comparison that decides on the
    // conversion needs the raw values.
    const int64_t start = in.Int64();
    const int64_t end = in.Int64();
    // Equal ends mean "nothing found" and are kept as sent.
    reply.start = start == end ? CDateTime(start) : CDateTime(UtcToLocalSeconds(start));
    reply.end = start == end ? CDateTime(end) : CDateTime(UtcToLocalSeconds(end));
    reply.freeUserNames = ReadShortTexts(in, in.Count(kMinShortText), kMaxUserName);
    return reply;
}

DoubleBookingReply DecodeDoubleBooking(BodyView body)
{
    CWireReader in(body, 4);
    DoubleBookingReply reply;
    reply.conflicts = in.Int32() != 0;
    // The smallest record is 24 bytes: a long text (4), two times (16) and the count of names (4).
    // A record without names is longer, which its own reads check.
    const int32_t count = in.Count(kMinLongText + 2 * kTimeSize + 4);
    reply.records.resize(static_cast<size_t>(count));
    for (auto& record : reply.records) {
        record.uniqueID = in.LongText(kMaxUniqueID);
        record.startUtc = in.Int64();
        record.endUtc = in.Int64();
        record.start = CDateTime(UtcToLocalSeconds(record.startUtc));
        record.end = CDateTime(UtcToLocalSeconds(record.endUtc));
        const int32_t names = in.Count(kMinShortText + 4);
        // No name list means another layout: a title and one name with its code follow directly.
        // The record is complete after them, hence the continue.
        if (names == 0) {
            record.title = in.ShortText();
            // The braces matter: a braced list is evaluated from left to right, so the name is
            // read before the code. As ordinary function arguments the two reads could happen in
            // either order.
            record.names.push_back({in.ShortText(kMaxUserName), in.Code()});
            record.ownerOnly = true;
            continue;
        }
        record.names.resize(static_cast<size_t>(names));
        for (auto& name : record.names) {
            name.userName = in.ShortText(kMaxUserName);
            name.kind = in.Code();
        }
    }
    return reply;
}

LockReply DecodeLock(BodyView body, bool lockRequest)
{
    CWireReader in(body, 4);
    LockReply reply;
    reply.granted = in.Byte() != 0;
    // The two outcomes have different layouts: a granted reply goes on with the revision, a
    // refused one with a code. The field that was not sent stays 0.
    if (reply.granted) {
        reply.revision = in.Int32();
        return reply;
    }
    reply.code = in.Int32();
    if (reply.code == 1000 && lockRequest)
        reply.holder = in.LongText(kMaxUserName);
    return reply;
}

TransferReply DecodeTransfer(BodyView body)
{
    CWireReader in(body, 4);
    TransferReply reply;
    reply.result = in.Byte();
    // A contact takes at least 13 bytes: 1 for the id, 8 for the time and 4 for the revision.
    reply.contacts.resize(static_cast<size_t>(in.Count(kMinShortText + kTimeSize + 4)));
    for (auto& contact : reply.contacts) {
        contact.uniqueID = in.ShortText(kMaxUniqueID);
        contact.time = in.Time();
        contact.revision = in.Int32();
    }
    return reply;
}

}  // namespace wire

int FuzzReplyDecoders(const uint8_t* data, size_t size)
{
    using namespace wire;
    // Ensures a selector byte and a full header, which also keeps the subtraction below from
    // wrapping round.
    if (size < 1 + kReplyHeaderSize)
        return 0;
    const uint8_t which = data[0];
    const ReplyHeader header = ParseReplyHeader(data + 1);
    try {
        const size_t length = CheckReplyHeader(header);
        // The header's length must fit in what the input holds; bytes beyond it are left out of
        // the body.
        if (size - 1 - kReplyHeaderSize < length)
            return 0;
        const BodyView body(data + 1 + kReplyHeaderSize, length);
        if (!header.IsSuccess()) {
            (void)ErrorCode(body);
            return 0;
        }
        // For example 0x8E gives 14 with the top bit set, so DecodeFind runs with idsOnly. A
        // remainder of 19 reaches the default. Only CProtocolError is caught below, so any other
        // exception ends the run visibly.
        switch ((which & 0x7F) % 20) {
        case 0: (void)DecodeHello(body); break;
        case 1: (void)DecodeQueryName(body); break;
        case 2: (void)DecodeChangeCounters(body); break;
        case 3: (void)DecodeRevisionSummary(body); break;
        case 4: (void)DecodeAlarmSummary(body); break;
        case 5: (void)FetchData(body); break;
        case 6: (void)DecodeCountedObjects(body); break;
        case 7: (void)DecodeResult(body); break;
        case 8: (void)DecodeStored(body); break;
        case 9: (void)DecodeUpdateEvent(body); break;
        case 10: (void)DecodeSlipSummary(body); break;
        case 11: (void)DecodeMessageSummary(body); break;
        case 12: (void)DecodeCatalogueSummary(body); break;
        case 13: (void)DecodeCustomFieldSummary(body); break;
        case 14: (void)DecodeFind(body, which & 0x80); break;
        case 15: (void)DecodeNextTime(body); break;
        case 16: (void)DecodeDoubleBooking(body); break;
        case 17: (void)DecodeLock(body, which & 0x80); break;
        case 18: (void)DecodeTransfer(body); break;
        default: (void)DecodeFind(body, false); break;
        }
    } catch (const CProtocolError&) {
        // Refused input is the expected outcome for most inputs.
    }
    return 0;
}
