/*
 * Feeds arbitrary bytes to the object, registry, view and contacts readers, drops what they refuse
 * and checks what they accept. Most object entries go through ReadEntry: read into a new object,
 * run an optional extra check, then write, read back and write again to compare the bytes. Entries
 * with another input layout, or whose written form differs from the one read, carry out their own
 * steps. A refusal is an ArchiveError caught in Accepted, while a broken expectation leaves
 * through Check as a FuzzFailure. The entries here run InitFuzzProcess before they build a world
 * or call a reader.
 */
#include "fuzz/FuzzEntries.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "comm/Replies.h"
#include "fuzz/FuzzWorld.h"
#include "model/Alarm.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DataDesc.h"
#include "model/DataDescBlob.h"
#include "model/EString.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/Message.h"
#include "model/PermissionSlip.h"
#include "model/QDBlob.h"
#include "model/QDStream.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleEventInfo.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/Archive.h"
#include "platform/Registry.h"
#include "platform/TextEncoding.h"
#include "views/framework/ViewFile.h"
#include "contacts/ContactsState.h"

namespace {

using ByteVector = std::vector<uint8_t>;

// SetFuzzTimeLimit stores this count and FuzzRecurrence loads it once per input, so a change
// applies from the next input on.
std::atomic<int64_t> g_timeLimitMicroseconds{10'000};

// Local seconds of 0001-01-01 and of 10000-01-01, a day's slack either side
// for the zone offset applied on reading.
constexpr int64_t kFirstTime = -62'135'596'800 - 86'400;
constexpr int64_t kPastLastTime = 253'402'300'800 + 86'400;
// "Now" for texts that depend on it, so that an input always gives the same text.
constexpr int64_t kFixedNow = 1'780'000'000;

// FuzzFailure is a logic_error, so neither the ArchiveError handler in Accepted nor the
// runtime_error handlers in the alarm entry swallow it.
void Check(bool ok, const std::string& what)
{
    if (!ok)
        throw FuzzFailure(what);
}

// Runs a read; false when the reader refuses the bytes.
// QUENDRA_FUZZ_VERBOSE in the environment tells why, to check seeds with.
template <class Read>
bool Accepted(Read&& read)
{
    // An ArchiveError alone counts as a refusal. Another exception type passes through to the
    // caller and shows up as a failure.
    try {
        read();
    } catch (const ArchiveError& e) {
        // The environment is looked up once, at the first refusal, and the answer is kept for the
        // rest of the run.
        static const bool verbose = std::getenv("QUENDRA_FUZZ_VERBOSE") != nullptr;
        if (verbose)
            std::fprintf(stderr, "read refused: %s\n", e.what());
        return false;
    }
    return true;
}

// Reads with read from the stream; false when the reader refuses the bytes.
template <class Read>
bool TryRead(IQDStream& stream, Read&& read)
{
    return Accepted([&] { read(stream); });
}

// Archive and stream live for this one call, so read must not keep a pointer to the stream. Bytes
// left over after the read are not looked at here, so an object followed by extra data still
// counts as accepted.
template <class Read>
bool TryRead(const uint8_t* data, size_t size, Read&& read)
{
    MemoryArchive ar(data, size);
    CQDStream stream(&ar);
    return TryRead(stream, read);
}

// Collects what write puts into a fresh archive. Exceptions from write are not caught, so a writer
// that fails on an accepted object ends the run unless the caller's lambda handles it.
template <class Write>
ByteVector Written(Write&& write)
{
    MemoryArchive ar;
    CQDStream stream(&ar);
    write(stream);
    return ar.Detach();
}

// Value types destroyed as what they are (some have virtual functions but no
// virtual destructor).
template <class T>
struct Owned final : T {};

// A new object; domain objects are reference counted.
template <class T>
std::shared_ptr<T> Make()
{
    // The pointer stands for one reference and gives it back with Release instead of delete, so an
    // object that other code still holds outlives it.
    if constexpr (std::is_base_of_v<CPersistentObject, T>)
        return std::shared_ptr<T>(new T, [](T* p) { p->Release(); });
    else
        return std::make_shared<Owned<T>>();
}

// DefaultRead and DefaultWrite give the member calls one plain signature, so their addresses can
// serve as default arguments of ReadEntry. Types whose writer needs a further argument pass their
// own pair.
template <class T>
void DefaultRead(T& object, IQDStream& stream)
{
    object.Read(stream);
}

template <class T>
void DefaultWrite(T& object, IQDStream& stream)
{
    object.Write(stream);
}

// What an accepted read wrote must read back into a new object, and that
// object must write the same bytes again.
template <class T, class Read, class Write>
void CheckRoundTrip(T& object, Read read, Write write)
{
    // The object is written first because the fuzz input is no fair reference: a reader may accept
    // bytes that the writer would put differently. What has to be stable is the writer's own
    // output, so first is compared with second and not with the input.
    const ByteVector first = Written([&](IQDStream& s) { write(object, s); });
    auto again = Make<T>();
    Check(TryRead(first.data(), first.size(), [&](IQDStream& s) { read(*again, s); }),
          "what was written from an accepted read does not read back");
    const ByteVector second = Written([&](IQDStream& s) { write(*again, s); });
    Check(second == first, "the bytes changed on a second round trip");
}

// Reads a T; when it is accepted, runs after on it and checks the round trip.
template <class T, class Read = decltype(&DefaultRead<T>), class Write = decltype(&DefaultWrite<T>),
          class After = void (*)(T&)>
int ReadEntry(const uint8_t* data, size_t size, Read read = &DefaultRead<T>, Write write = &DefaultWrite<T>,
              After after = [](T&) {})
{
    // The set-up runs again for each input, so InitFuzzProcess has to bear repeated calls. The
    // world is declared before the object because locals are destroyed in reverse order, which
    // keeps the world alive until the object's pointer is gone.
    InitFuzzProcess();
    FuzzWorld world;
    auto object = Make<T>();
    if (!TryRead(data, size, [&](IQDStream& s) { read(*object, s); }))
        return 0;
    // This runs before the round trip, so whatever after changes in the object is part of what
    // gets written and compared.
    after(*object);
    CheckRoundTrip(*object, read, write);
    return 0;
}

// The range is half open: kFirstTime itself passes and kPastLastTime itself fails. The value goes
// into the message so that a failing input can be understood without a debugger.
void CheckTime(int64_t value, const char* what)
{
    Check(value >= kFirstTime && value < kPastLastTime,
          std::string("read accepted an event ") + what + " outside the years 1 to 9999: " + std::to_string(value));
}

void CheckInfoTimes(const CScheduleEventInfo& info)
{
    CheckTime(info.GetStart(), "start");
    CheckTime(info.GetEnd(), "end");
}

void CheckEvent(const CScheduleEvent& event)
{
    CheckInfoTimes(event.GetInfo());
    const CScheduleEventInfo& info = event.GetInfo();
    // With a negative duration an occurrence ends before it starts, so its last end says nothing
    // about the until time and the comparison is left out.
    if (info.IsRecurring() && info.GetDuration() >= 0)
        Check(event.GetLastEndTime() >= info.GetRecurrence().GetUntil(),
              "the last end of a recurring event lies before its until time");
    // Copies recompute what they keep of the times.
    auto copy = Make<CScheduleEvent>();
    // The copy is thrown away; the point is that CopyFrom copes with whatever times the read
    // accepted.
    copy->CopyFrom(event);
}

// This pair and the two after it exist because events, names and contacts are written with
// WriteEx, which takes a form argument: WM_Clipboard for events, 1 for names and contacts. Read
// and write must stay on matching forms, or the round trip compares unlike things.
void ReadEvent(CScheduleEvent& event, IQDStream& stream)
{
    event.Read(stream);
}

void WriteEvent(CScheduleEvent& event, IQDStream& stream)
{
    event.WriteEx(stream, CScheduleEvent::WM_Clipboard);
}

void ReadName(CScheduleName& name, IQDStream& stream)
{
    name.Read(stream);
}

void WriteName(CScheduleName& name, IQDStream& stream)
{
    name.WriteEx(stream, 1);
}

void ReadContact(CContact& contact, IQDStream& stream)
{
    contact.Read(stream);
}

void WriteContact(CContact& contact, IQDStream& stream)
{
    contact.WriteEx(stream, 1);
}

// Every text and number a descriptor gives, its items and their items.
void WalkDesc(const DataDesc& desc, int depth)
{
    std::array<char, 256> text{};
    // Passing 255 for a buffer of 256 leaves room for a terminating zero.
    desc.GetText(text.data(), static_cast<int32_t>(text.size() - 1));
    (void)desc.GetBool();
    (void)desc.GetEnum();
    (void)desc.GetLong();
    (void)desc.GetColor();
    // The cap on items and the depth test bound the work on nested input. One descriptor leads to
    // at most 16 items in 4 types plus 5 record lists, which is 69 further walks. Walks happen at
    // depths 0 to 3, so the total stays within 1 + 69 + 4,761 + 328,509 = 333,340 calls.
    const int32_t count = std::min<int32_t>(desc.CountListItems(), 16);
    // List positions count from 1, so the loop includes count itself.
    for (int32_t i = 1; i <= count; ++i) {
        for (uint32_t type : {kDescText, kDescLong, kDescList, kDescRecord}) {
            DataDesc item;
            if (desc.GetListItem(i, type, item) == kDescOk && depth < 3)
                WalkDesc(item, depth + 1);
        }
    }
    // The results are dropped on purpose: a key may be absent or hold another type, and the
    // getters must cope with both. The fixed keys give records in the input a chance to match.
    for (uint32_t key : {FourCC("name"), FourCC("kind"), FourCC("colr"), FourCC("rect"), FourCC("when")}) {
        uint32_t found = 0;
        int32_t copied = 0;
        std::array<uint8_t, 64> buffer{};
        (void)desc.GetRecordItem(key, kDescText, found, buffer.data(), static_cast<int32_t>(buffer.size()), copied);
        (void)desc.GetRecordText(key, text.data(), static_cast<int32_t>(text.size() - 1));
        int32_t number = 0;
        (void)desc.GetRecordLong(key, number);
        RGBColor16 color;
        (void)desc.GetRecordColor(key, color);
        DescRect rect{};
        (void)desc.GetRecordRect(key, rect);
        (void)desc.GetRecordDateTime(key, number);
        DataDesc inner;
        if (desc.GetRecordDesc(key, kDescList, inner) == kDescOk && depth < 3)
            WalkDesc(inner, depth + 1);
    }
}

// Reads eight bytes, lowest first; the caller makes sure that they exist. Going from byte 7 down,
// each step moves the value up by eight bits: bytes 01 02 followed by zeros reach 2 at byte 1,
// then 2 * 256 + 1 = 513 at byte 0. The sum is built unsigned so that the shifts are well defined
// when the top bit is set.
int64_t Int64At(const uint8_t* data)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | data[i];
    return static_cast<int64_t>(value);
}

// The form of std::equal with both ends also compares the lengths, so a lost or added value is a
// difference. Order counts too: the same values in another sequence do not match.
bool SameValues(const std::vector<RegistryValue>& a, const std::vector<RegistryValue>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RegistryValue& x, const RegistryValue& y) {
        return x.name == y.name && x.kind == y.kind && x.dword == y.dword && x.qword == y.qword && x.sz == y.sz;
    });
}

// Both lookups below read this table, so a new entry has to be added here to be found. The name
// must match its corpus folder.
constexpr FuzzEntry kEntries[] = {
    {"alarm", &FuzzAlarmRead},
    {"category", &FuzzCategoryRead},
    {"contact", &FuzzContactRead},
    {"custom_field", &FuzzCustomFieldRead},
    {"data_desc_blob", &FuzzDataDescBlobRead},
    {"estring", &FuzzEStringRead},
    {"keyword", &FuzzKeywordRead},
    {"label", &FuzzLabelRead},
    {"message", &FuzzMessageRead},
    {"permission_slip", &FuzzPermissionSlipRead},
    {"qdblob", &FuzzQDBlobRead},
    {"recurring_info", &FuzzRecurringInfoRead},
    {"event", &FuzzEventRead},
    {"event_info", &FuzzEventInfoRead},
    {"name", &FuzzNameRead},
    {"user", &FuzzUserRead},
    {"data_desc", &FuzzDataDesc},
    {"registry_file", &FuzzRegistryFile},
    {"recurrence", &FuzzRecurrence},
    {"reply_decoders", &FuzzReplyDecoders},
    {"view_file", &FuzzViewFileRead},
    {"contacts_state", &FuzzContactsStateRead},
};

}

// The table has static storage, so the span, and the pointers from FindFuzzEntry, stay valid for
// the whole run.
std::span<const FuzzEntry> FuzzEntries()
{
    return kEntries;
}

const FuzzEntry* FindFuzzEntry(const std::string& name)
{
    for (const FuzzEntry& entry : kEntries) {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

void SetFuzzTimeLimit(std::chrono::microseconds limit)
{
    g_timeLimitMicroseconds = limit.count();
}

int FuzzAlarmRead(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    FuzzWorld world;
    auto alarm = Make<CAlarm>();
    MemoryArchive ar(data, size);
    // One stream serves both reads, so the event is taken from where the alarm's read stopped.
    CQDStream stream(&ar);
    if (!TryRead(stream, [&](IQDStream& s) { alarm->Read(s); }))
        return 0;
    // What remains is the event reminded of, in its clipboard form.
    if (alarm->AssociatedItemType == 1 && ar.Remaining() > 0) {
        auto event = Make<CScheduleEvent>();
        if (!TryRead(stream, [&](IQDStream& s) { event->Read(s); }))
            return 0;
        CheckEvent(*event);
        // Hands the event to the world's server and points the alarm at its ID, which gives
        // GetDescription below an event to look up.
        world.server.KeepEvent(*event);
        alarm->AssociatedItemID = event->GetID();
    }
    try {
        (void)alarm->GetDescription(CDateTime(kFixedNow));
    } catch (const std::runtime_error&) {
        // The event is not in the cache: the service's own error.
    }
    (void)Written([&](IQDStream& s) {
        // The handler sits inside the lambda, so Written still returns normally after a
        // runtime_error. The bytes are dropped: an alarm is tested for getting through a write,
        // not for a round trip.
        try {
            alarm->Write(s);
        } catch (const std::runtime_error&) {
        }
    });
    return 0;
}

int FuzzCategoryRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CCategory>(data, size);
}

int FuzzContactRead(const uint8_t* data, size_t size)
{
    // Far-out times convert differently on either side of UTC.
    ReadEntry<CContact>(data, size, &ReadContact, &WriteContact);
    InitFuzzProcess();
    // The zone must be a named local that lasts until the second ReadEntry returns; a temporary
    // would be gone before the read began.
    CFuzzZone west("America/New_York");
    return ReadEntry<CContact>(data, size, &ReadContact, &WriteContact);
}

int FuzzCustomFieldRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CCustomField>(data, size);
}

int FuzzDataDescBlobRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CDataDescBlob>(data, size);
}

int FuzzEStringRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CEString>(data, size);
}

int FuzzKeywordRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CKeyword>(data, size);
}

int FuzzLabelRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CLabel>(data, size);
}

int FuzzMessageRead(const uint8_t* data, size_t size)
{
    // The server's form is not the one written: no round trip.
    InitFuzzProcess();
    FuzzWorld world;
    CMessage message;
    if (TryRead(data, size, [&](IQDStream& s) { message.Read(s); }))
        (void)Written([&](IQDStream& s) { message.Write(s); });
    return 0;
}

int FuzzPermissionSlipRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CPermissionSlip>(data, size);
}

int FuzzQDBlobRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CQDBlob>(data, size);
}

int FuzzRecurringInfoRead(const uint8_t* data, size_t size)
{
    // The description and the expansion test run for their own sake on whatever rule was accepted,
    // before the round trip.
    return ReadEntry<CRecurringInfo>(data, size, &DefaultRead<CRecurringInfo>, &DefaultWrite<CRecurringInfo>,
                                     [](CRecurringInfo& rule) {
                                         (void)rule.GetDescription();
                                         (void)rule.CanExpand();
                                     });
}

int FuzzEventRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CScheduleEvent>(data, size, &ReadEvent, &WriteEvent, &CheckEvent);
}

int FuzzEventInfoRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CScheduleEventInfo>(data, size, &DefaultRead<CScheduleEventInfo>,
                                         &DefaultWrite<CScheduleEventInfo>, &CheckInfoTimes);
}

int FuzzNameRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CScheduleName>(data, size, &ReadName, &WriteName);
}

int FuzzUserRead(const uint8_t* data, size_t size)
{
    return ReadEntry<CUser>(data, size);
}

int FuzzDataDesc(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    if (size < 4)
        return 0;
    // The type code has its highest byte first: 00 00 01 02 gives 258. Each byte is widened before
    // its shift, since a plain uint8_t would be promoted to a signed int.
    const uint32_t type = static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                          static_cast<uint32_t>(data[2]) << 8 | data[3];
    DataDesc desc;
    // SetData takes a signed 32-bit length, so the size is capped first; a larger one would turn
    // negative in the cast. Input of exactly four bytes gives a length of 0.
    desc.SetData(type, data + 4, static_cast<int32_t>(std::min<size_t>(size - 4, INT32_MAX)));
    WalkDesc(desc, 0);
    // Changes to a container read from anywhere keep it walkable.
    DataDesc copy;
    // The edits work on a duplicate, which leaves desc as it was read. Duplicating must succeed
    // for any type and payload, while the edits after it may fail, since the input need not be a
    // list or a record.
    Check(DataDesc::DuplicateDescriptor(desc, copy) == kDescOk, "a descriptor could not be duplicated");
    DataDesc first;
    if (copy.GetListItem(1, kDescText, first) == kDescOk)
        copy.PutListItem(0, first);
    (void)copy.DeleteListItem(1);
    copy.PutRecordLong(FourCC("kind"), 7);
    (void)copy.DeleteRecordItem(FourCC("name"));
    copy.PutRecordText(FourCC("name"), "fuzz");
    // Walks whatever the edits left behind, including the results of those that were refused
    // halfway through the sequence.
    WalkDesc(copy, 0);
    return 0;
}

int FuzzRegistryFile(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    const std::string keyPath = "Software\\Fuzz\\Key";
    const std::filesystem::path file = RegistryKeyFile(RegistryHive::CurrentUser, keyPath);
    std::filesystem::create_directories(file.parent_path());
    {
        // The inner block closes the stream, and with that flushes it, before the key is opened.
        // Without it Open could find a partly written file. Truncating removes the bytes of the
        // previous input.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good(), "the key file could not be written");
    }
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, keyPath, false);
    if (!key)
        return 0;
    // What was accepted is written back and reads as the same values.
    const std::vector<RegistryValue> values = key->Values();
    Check(key->Flush(), "an accepted key could not be written back");
    // Opens the path a second time instead of asking key again, so that the comparison covers the
    // way back in as well as the writing.
    auto again = CRegistryKey::Open(RegistryHive::CurrentUser, keyPath, false);
    Check(again.has_value(), "a key written back does not open");
    Check(SameValues(again->Values(), values), "a key written back reads other values");
    return 0;
}

int FuzzRecurrence(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    constexpr size_t kHead = 32;
    // The head is four 8-byte numbers at offsets 0, 8, 16 and 24, hence 32 bytes; the rule's
    // stream follows. Shorter input is dropped before Int64At could read past its end.
    if (size < kHead)
        return 0;
    const CDateTime start(Int64At(data)), end(Int64At(data + 8)), limit(Int64At(data + 24));
    // Kept apart from the other three because the walk below moves it forward.
    CDateTime from(Int64At(data + 16));
    CRecurringInfo rule;
    if (!TryRead(data + kHead, size - kHead, [&](IQDStream& s) { rule.Read(s); }))
        return 0;
    const auto allowed = std::chrono::microseconds(g_timeLimitMicroseconds.load());
    // A few steps of a walk through the window, as a view does.
    for (int step = 0; step < 3; ++step) {
        RecurInstance instance;
        // The clock covers the GetInstances call and nothing else. A steady clock is used because
        // a change of the system time must not look like a slow call.
        const auto begun = std::chrono::steady_clock::now();
        const bool found = rule.GetInstances(start, end, from, limit, instance);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
        // The limit itself is allowed: at 10,000 us a call of 10,000 passes and one of 10,001
        // fails. The duration is cut to whole microseconds beforehand.
        Check(took <= allowed, "one expansion call took " + std::to_string(took.count()) + " us, more than " +
                                   std::to_string(allowed.count()) + " us");
        // The walk goes on only if the instance ends after from; otherwise the next call would ask
        // the same question or step back. With from at 100, an end of 160 moves from to 160, while
        // an end of 100 stops the loop.
        if (!found || instance.end <= from.value)
            break;
        from = CDateTime(instance.end);
    }
    return 0;
}

int FuzzViewFileRead(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    FuzzWorld world;
    const LegacyScreenMetrics metrics;
    // Both lambdas are used twice, so the input and the bytes written from it pass through the
    // same reader with the same metrics.
    auto read = [&](const ByteVector& bytes, ViewDocData& into) {
        return Accepted([&] { ReadViewFile(bytes, into, metrics); });
    };
    auto written = [](const ViewDocData& from) {
        MemoryArchive ar;
        WriteViewFile(ar, from);
        return ar.Detach();
    };
    ViewDocData first;
    if (!read(ByteVector(data, data + size), first))
        return 0;
    // Pointers to the common ViewData part let one loop check four members of different types.
    for (const ViewData* options : std::initializer_list<const ViewData*>{
             &first.dayData, &first.weekData, &first.monthData, &first.plannerData}) {
        // Codes and flags are matched by position, so one being longer than the other would leave
        // entries without a partner.
        Check(options->eventFieldCodes.size() == options->eventFieldFlags.size() &&
                  options->contactFieldCodes.size() == options->contactFieldFlags.size(),
              "a field text and its flags differ in length after reading");
    }
    for (const ColumnViewData* column : {static_cast<const ColumnViewData*>(&first.dayData),
                                         static_cast<const ColumnViewData*>(&first.weekData)}) {
        // The day is measured in seconds, so 86,400 is its end. A start of 28,800 with an end of
        // 64,800 passes; equal values fail because the day would be empty. An increment of 0 is
        // refused too, as it would give a column no steps.
        Check(column->timeIncrement > 0 && column->timeIncrement <= 86400 && column->zoomLevel >= 1 &&
                  column->zoomLevel <= 6 && column->dayStart >= 0 && column->dayStart < column->dayEnd &&
                  column->dayEnd <= 86400,
              "an unusable column option was read");
    }
    const ByteVector once = written(first);
    ViewDocData second;
    // The second read goes into a new ViewDocData, so a field that the writer left out cannot hide
    // behind the value from the first read.
    Check(read(once, second), "what was written from an accepted view file does not read back");
    Check(written(second) == once, "the view file bytes changed on a second round trip");
    return 0;
}

int FuzzContactsStateRead(const uint8_t* data, size_t size)
{
    InitFuzzProcess();
    FuzzWorld world;
    auto read = [](const ByteVector& bytes, ContactsState& into) {
        MemoryArchive ar(bytes);
        return Accepted([&] { ReadContactsState(ar, into); });
    };
    auto written = [](const ContactsState& from) {
        MemoryArchive ar;
        WriteContactsState(ar, from);
        return ar.Detach();
    };
    ContactsState first;
    // The result is kept instead of returning at once, because the reader may have filled part of
    // first before it refused. The range check below therefore applies to refused input as well.
    const bool accepted = read(ByteVector(data, data + size), first);
    // Also what a damaged file leaves behind is used by the window.
    ContactsState::ColumnOrder sorted = first.columnOrder;
    // Sorting a copy tests that the order is a rearrangement of the default columns. With three
    // columns, 3 1 2 sorts to 1 2 3 and passes, while 3 1 1 sorts to 1 1 3 and fails for a
    // repeated and a missing column.
    std::sort(sorted.begin(), sorted.end());
    const ContactPrintOptions& options = first.printOptions;
    // The font name is measured after conversion by TextForOutside, since its length in bytes can
    // differ from that of the internal text. It must stay below LF_FACESIZE to leave room for the
    // terminating zero.
    Check(sorted == ContactsState::DefaultColumnOrder() && first.sortColumn >= 1 && first.sortColumn <= 16 &&
              (options.records == 0 || options.records == 2) && options.format >= 0 && options.format <= 3 &&
              (options.address == 0 || options.address == 1) && options.startRow >= 1 && options.startRow <= 10 &&
              options.startColumn >= 1 && options.startColumn <= 3 && options.pointSize > 0 &&
              TextForOutside(options.font.FaceName()).size() < LF_FACESIZE,
          "an unusable contacts state value was read");
    if (!accepted)
        return 0;
    // The round trip is left to accepted input, as a state that was refused halfway need not match
    // any file.
    const ByteVector once = written(first);
    ContactsState second;
    Check(read(once, second), "what was written from an accepted contacts state does not read back");
    Check(written(second) == once, "the contacts state bytes changed on a second round trip");
    return 0;
}
