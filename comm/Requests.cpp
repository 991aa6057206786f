/*
 * Turns request fields into the bytes of a request body. Most builders start with an empty Body,
 * or with the leading codes from Codes, then put a CWireWriter over it and append the fields.
 * Nothing is shared between calls, so the order of the writer calls is the wire layout, and moving
 * one changes the format. Counts go ahead of the variable lists, while fixed arrays go without
 * one.
 */
#include "comm/Requests.h"

#include "model/ClockSpan.h"
#include "platform/TextEncoding.h"

namespace wire {

namespace {

// The returned body can be written on: callers put a second CWireWriter over it, and their fields
// follow the codes.
Body Codes(std::initializer_list<uint32_t> codes)
{
    Body body;
    CWireWriter out(body);
    for (uint32_t code : codes)
        out.Code(code);
    return body;
}

// pcnt, the class, the fetch mode, then the counted ids.
Body FetchIDs(uint32_t objectClass, int32_t mode, const std::vector<int32_t>& ids)
{
    // Ids 7 and 9 with mode 3 give kCodeByID, the class, 3, 2, 7, 9. With no ids the body ends at
    // a count of 0.
    Body body = Codes({kCodeByID, objectClass});
    CWireWriter out(body);
    out.Int32(mode).Int32(static_cast<int32_t>(ids.size()));
    for (int32_t id : ids)
        out.Int32(id);
    return body;
}

// An empty list still writes its count of 0, so the fields after it keep their place.
void ShortTexts(CWireWriter& out, const std::vector<std::string>& texts)
{
    out.Int32(static_cast<int32_t>(texts.size()));
    for (const auto& text : texts)
        out.ShortText(text);
}

}  // namespace

Body HelloBody() { return Codes({kCodeServerName, kCodeEnd}); }

// SessionBody and AlarmSummaryBody return this same layout, so a change here changes their
// requests too.
Body QueryNameBody(const std::string& userName)
{
    Body body;
    CWireWriter(body).ShortText(userName);
    return body;
}

Body SessionBody(const std::string& sessionName) { return QueryNameBody(sessionName); }

Body ChangeCountersBody() { return Codes({kCodeCounters, kCodeEnd}); }

// Both ends go out through Int64 because FirstInstantOf has already turned the clock time into an
// instant.
Body EventSummaryBody(const TimeRange& range, const std::vector<std::string>& userNames)
{
    Body body;
    CWireWriter out(body);
    // A range of clock times: from the first instant of its start to the
    // first of its end.
    out.Int64(FirstInstantOf(range.start.value)).Int64(FirstInstantOf(range.end.value));
    ShortTexts(out, userNames);
    return body;
}

// The 1 is followed directly by a single text, with no count between them.
Body FetchOneBody(uint32_t objectClass, const std::string& uniqueID)
{
    Body body = Codes({kCodeByID, objectClass});
    CWireWriter(body).Int32(1).ShortText(uniqueID);
    return body;
}

Body FetchManyBody(uint32_t objectClass, const std::vector<std::string>& uniqueIDs)
{
    Body body = Codes({kCodeByID, objectClass});
    CWireWriter out(body);
    // FetchByIDsBody writes the same 2 ahead of numeric ids, so the mode alone does not tell texts
    // from numbers.
    out.Int32(2);
    ShortTexts(out, uniqueIDs);
    return body;
}

// The object bytes come last, with no length written here ahead of them.
Body CreateBody(uint32_t objectClass, std::span<const uint8_t> object)
{
    Body body = Codes({objectClass});
    CWireWriter(body).Raw(object);
    return body;
}

Body UpdateBody(uint32_t objectClass, const std::string& uniqueID, std::span<const uint8_t> object)
{
    Body body = Codes({objectClass});
    CWireWriter(body).ShortText(uniqueID).Raw(object);
    return body;
}

Body DeleteBody(uint32_t objectClass, const std::string& uniqueID)
{
    Body body = Codes({objectClass});
    CWireWriter(body).ShortText(uniqueID);
    return body;
}

Body NamesBody() { return Codes({kCodeNames, kCodeEnd}); }

Body SlipSummaryBody(const std::string& identity)
{
    Body body;
    CWireWriter(body).LongText(identity);
    return body;
}

Body FetchSlipsBody(const std::vector<int32_t>& slipIDs) { return FetchIDs(kClassSlip, 3, slipIDs); }

Body MessageSummaryBody(const std::string& identity)
{
    // The length counts the bytes the name goes as, and its terminator.
    const size_t length = TextForOutsideCut(identity, kMaxShortText).size();
    // The length has to be measured on the converted and cut text, since identity.size() can
    // differ from it. A name that goes as 5 bytes is announced as 6.
    Body body;
    CWireWriter(body).Int32(-1).Int32(1).Int32(static_cast<int32_t>(length) + 1).ShortText(identity);
    return body;
}

// Unlike FetchIDs, this writes neither a mode nor a count: the id follows the class at once.
Body FetchMessageBody(int32_t messageID)
{
    Body body = Codes({kCodeByID, kClassMessage});
    CWireWriter(body).Int32(messageID);
    return body;
}

Body FindBody(const FindFields& fields)
{
    Body body;
    CWireWriter out(body);
    out.ShortText(fields.text);
    for (uint8_t flag : fields.flags)
        out.Byte(flag);
    out.Int32(fields.label).Int32(fields.keyword).Time(fields.start).Time(fields.end).ShortText(fields.secondText);
    ShortTexts(out, fields.userNames);
    // This byte says whether the contact block follows. At 0 the body ends here, and the early
    // return also keeps the empty optional from being dereferenced below.
    out.Byte(fields.contact ? 1 : 0);
    if (!fields.contact)
        return body;
    const FindContactFields& contact = *fields.contact;
    out.Int32(contact.value1).Int32(contact.value2).ShortText(contact.text).Time(contact.start).Time(contact.end);
    out.Int32(contact.categoryUniqueID);
    // The three pairs go without a count because their number is fixed. The three user lists after
    // them each carry their own, so three empty lists give three zeros.
    for (const auto& [value, time] : contact.pairs)
        out.Int32(value).Time(time);
    for (const auto& list : contact.userLists)
        ShortTexts(out, list);
    out.Byte(contact.idsOnly ? 1 : 0);
    return body;
}

Body NextTimeBody(const NextTimeFields& fields)
{
    Body body;
    CWireWriter out(body);
    out.Int32(fields.first).Time(fields.start).Time(fields.end).Int32(fields.second).Int32(fields.third);
    const CRecurringInfo& rule = fields.rule;
    // The version is the class's constant, not a value held by the rule, so it has to match the
    // rule fields written below.
    out.Int16(static_cast<int16_t>(CRecurringInfo::kFormatVersion)).Int16(rule.GetType());
    // "No limit" is a marker, not a time of day to convert.
    if (rule.GetUntil() == CRecurringInfo::kNoLimit)
        out.Int64(CRecurringInfo::kNoLimit);
    else
        out.Time(CDateTime(rule.GetUntil()));
    out.Int32(static_cast<int32_t>(rule.GetWeekdayMask()))
        .Int32(static_cast<int32_t>(rule.GetDayOfMonthMask()))
        .Int32(static_cast<int32_t>(rule.GetWeekOfMonthMask()))
        .Int32(rule.GetInterval())
        .LongText(rule.GetTimeZoneID());
    out.Int32(fields.fourth).Byte(fields.fifth);
    // The count is of names, not of values: each name adds a text, a kind code and a flag.
    out.Int32(static_cast<int32_t>(fields.names.size()));
    for (const auto& name : fields.names)
        out.ShortText(name.userName).Code(name.kind).Int32(name.flag);
    return body;
}

Body ContactAddressBody(const std::string& identity, const std::string& address)
{
    Body body = Codes({kCodeContactAddress});
    CWireWriter(body).ShortText(identity).LongText(address);
    return body;
}

// The event bytes go alone, with no code ahead. They are copied, so the span need only last for
// the call.
Body DoubleBookingBody(std::span<const uint8_t> event) { return Body(event.begin(), event.end()); }

// Locking and unlocking differ only in the byte, which goes before the unique id.
Body LockBody(const std::string& contactUniqueID, bool lock)
{
    Body body = Codes({kClassContact});
    CWireWriter(body).Byte(lock ? 1 : 0).ShortText(contactUniqueID);
    return body;
}

Body ContactSummaryBody(const std::vector<std::string>& ownerUserNames)
{
    Body body;
    CWireWriter out(body);
    // ShortTexts does not fit here, because a kind code follows each owner. Two owners give 2,
    // first, kKindPerson, second, kKindPerson.
    out.Int32(static_cast<int32_t>(ownerUserNames.size()));
    for (const auto& owner : ownerUserNames)
        out.ShortText(owner).Code(kKindPerson);
    return body;
}

Body SyncMarkBody(int64_t mark)
{
    Body body;
    CWireWriter(body).Int64(mark);
    return body;
}

Body FetchCustomFieldsBody(const std::vector<CustomFieldKey>& keys)
{
    Body body = Codes({kCodeByID, kClassCustomField});
    CWireWriter out(body);
    out.Int32(2).Int32(static_cast<int32_t>(keys.size()));
    for (const auto& key : keys)
        out.Int32(key.number).Int16(key.type);
    // A pair takes 4 + 2 = 6 bytes but is counted as 8. Three keys write 18 bytes, and 6 zeros
    // bring them to 24. Padding inside the loop would shift every pair after the first.
    out.Zeros(2 * keys.size());
    return body;
}

Body FetchByIDsBody(uint32_t objectClass, const std::vector<int32_t>& ids) { return FetchIDs(objectClass, 2, ids); }

// The flag sits between the unique id and the object bytes. DeleteAlarmBody has the same start and
// stops after the flag.
Body UpdateAlarmBody(const std::string& uniqueID, uint8_t flag, std::span<const uint8_t> object)
{
    Body body = Codes({kClassAlarm});
    CWireWriter(body).ShortText(uniqueID).Byte(flag).Raw(object);
    return body;
}

Body DeleteAlarmBody(const std::string& uniqueID, uint8_t flag)
{
    Body body = Codes({kClassAlarm});
    CWireWriter(body).ShortText(uniqueID).Byte(flag);
    return body;
}

Body FetchAlarmBody(const std::string& uniqueID)
{
    Body body = Codes({kCodeByID, kClassAlarm});
    CWireWriter(body).ShortText(uniqueID);
    return body;
}

Body AlarmSummaryBody(const std::string& identity) { return QueryNameBody(identity); }

Body PasswordBody(const std::string& identity, const std::string& password)
{
    Body body = Codes({kCodePassword});
    CWireWriter(body).ShortText(identity).LongText(password);
    return body;
}

// Each contact goes with its revision, and the count is of such entries: two contacts give the
// owner, 2, then id, revision, id, revision.
Body TransferBody(const std::string& ownerUserName, const std::vector<TransferEntry>& contacts)
{
    Body body;
    CWireWriter out(body);
    out.ShortText(ownerUserName).Int32(static_cast<int32_t>(contacts.size()));
    for (const auto& contact : contacts)
        out.ShortText(contact.uniqueID).Int32(contact.revision);
    return body;
}

}  // namespace wire
