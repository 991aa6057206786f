/*
 * Plays the scheduling server over loopback TCP: an acceptor thread starts one thread per
 * connection, which reads framed requests, logs them and has Answer read or change the stored
 * objects. Objects are kept as the bytes a fetch returns. A change sent by a client, or made by a
 * test through ChangeEvent or ChangeContact, is decoded and rewritten into that form with a new
 * revision. Tests and connection threads share this state under m_lock, while m_threadsLock guards
 * the list of threads. Faults and one-time actions set per command disturb or time the replies.
 * Stop joins the threads before the object goes.
 */
#include "tests/comm/support/TestServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/Archive.h"
#include "platform/TextEncoding.h"

namespace testserver {

using wire::CWireReader;
using wire::CWireWriter;

namespace {

constexpr uint32_t kTagError = FourCC("errr");
constexpr int32_t kErrorUnknownCommand = 1;
// A contact change from a client that does not hold the contact locked.
constexpr int32_t kResultNotLocked = 3000;
// Longest a request may take to arrive once it has begun.
constexpr std::chrono::seconds kRequestLimit{10};
// The longest a thread waits before it looks at m_stopping again, so Stop is held up by about this
// much for an idle connection.
constexpr std::chrono::milliseconds kStopSlice{50};

// Reads texts as the bytes that came, as a server keeps and compares them:
// what other clients wrote in Windows-1252 matches only those bytes.
class CHeldBytesReader : public CWireReader {
public:
    using CWireReader::CWireReader;
    // The size argument is ignored: the length comes from the byte in front of the text, and a
    // limit passed by a caller is not enforced here.
    std::string ShortText(size_t = 0) { return Bytes(Byte()); }
    std::string LongText(size_t = 0)
    {
        const int32_t length = Int32();
        if (length < 0)
            throw CBadReply("negative text length");
        return Bytes(static_cast<size_t>(length));
    }

private:
    std::string Bytes(size_t length)
    {
        // Taken before Skip moves the position, so the span still begins at the text's first byte.
        const auto rest = Rest();
        Skip(length);
        return std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    }
};

// Writes a text the server holds as its bytes.
CWireWriter& HeldShortText(CWireWriter& out, const std::string& bytes)
{
    // The length has to fit the single byte in front, so a longer text is cut. The cut counts
    // bytes and may fall inside a multi-byte character.
    const size_t length = std::min<size_t>(bytes.size(), wire::kMaxShortText);
    return out.Byte(static_cast<uint8_t>(length)).Raw(bytes.data(), length);
}

// Writes a counted text the server holds as its bytes.
CWireWriter& HeldLongText(CWireWriter& out, const std::string& bytes)
{
    return out.Int32(static_cast<int32_t>(bytes.size())).Raw(bytes.data(), bytes.size());
}

// A counted text as the bytes that came: an id is matched by its bytes.
std::string ReadCountedText(CHeldBytesReader& in) { return in.LongText(); }

// Sizes of the stream forms the decoders walk.
constexpr size_t kUserSize = 64 + 32;            // a name's user: name, then server
// 4 + 96 = 100 bytes; WithHeldPassword relies on it to find the kind right behind the user.
constexpr size_t kShortNameSize = 4 + kUserSize;  // format, user
constexpr size_t kCategorySize = 4 + 4 + 1 + 25 + 8 + 1;
constexpr uint32_t kKindPerson = FourCC("Pers");

// The text of a zero-padded field.
std::string FieldText(std::span<const uint8_t> field)
{
    // A field filled to its last byte has no zero, and then the whole field is the text.
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

// Rewrites a request form into the form the server keeps: what the two
// share is copied as read, the rest written anew.
class CFormRewriter {
public:
    // Keeps a view of the request, not a copy, so the bytes have to outlive the rewriter. What is
    // read stays pending until Copy or Drop; text written through Out before that would land ahead
    // of the pending bytes and break the order of the form.
    explicit CFormRewriter(std::span<const uint8_t> sent) : m_sent(sent), m_in(sent) {}
    CHeldBytesReader& In() { return m_in; }
    CWireWriter Out() { return CWireWriter(m_out); }
    // Copies what was read since the last copy or drop.
    void Copy()
    {
        m_out.insert(m_out.end(), m_sent.begin() + static_cast<std::ptrdiff_t>(m_copied),
                     m_sent.begin() + static_cast<std::ptrdiff_t>(m_in.Position()));
        m_copied = m_in.Position();
    }
    // Leaves out what was read since the last copy or drop.
    void Drop() { m_copied = m_in.Position(); }
    // Copies up to here, reads the revision and writes the server's instead.
    void StampRevision(int32_t revision)
    {
        // With tag and version read (8 bytes), this copies bytes 0 to 7, passes over the sent
        // revision in bytes 8 to 11 and writes the new one there. The revision therefore stays at
        // offset 8 in the kept form, which StampStoredRevision counts on.
        Copy();
        m_in.Int32();
        Drop();
        Out().Int32(revision);
    }
    // The user of a short-form name (read and left out of the copy).
    std::span<const uint8_t> ShortName()
    {
        // Copies what came before the name first, then drops the name's 100 bytes, so the caller
        // can write the long form in its place. The span returned covers the 96 bytes of user and
        // server and points into the request.
        Copy();
        m_in.Int32();  // format
        const size_t at = m_in.Position();
        m_in.Skip(kUserSize);
        Drop();
        return m_sent.subspan(at, kUserSize);
    }
    // The rewritten form; nothing when bytes are left over.
    std::optional<std::vector<uint8_t>> Finish()
    {
        // Bytes left over mean the walk did not match the form, so the request is refused instead
        // of kept half understood. The result is moved out, so this is called once, at the end.
        if (m_in.Remaining() != 0)
            return std::nullopt;
        Copy();
        return std::move(m_out);
    }

private:
    std::span<const uint8_t> m_sent;
    CHeldBytesReader m_in;
    std::vector<uint8_t> m_out;
    size_t m_copied = 0;
};

void SkipKeyword(CWireReader& in)
{
    in.Skip(8);
    in.LongText(0);
    in.Skip(9);
}

void SkipLabel(CWireReader& in)
{
    in.Skip(8);
    in.LongText(0);
    in.Skip(12 + 9);
}

void SkipRecurrence(CWireReader& in)
{
    // 32 fixed bytes: version, repeat type, until date and four more numbers. Then come a counted
    // list of 8-byte entries and a text. ReadSearchedEvent walks the same layout field by field,
    // so the two have to change together.
    in.Skip(4 + 4 + 8 + 4 * 4);
    in.Skip(static_cast<size_t>(in.Count(8)) * 8);
    in.LongText(0);
}

void SkipTexts(CWireReader& in, int count)
{
    for (int i = 0; i < count; ++i)
        in.LongText(0);
}

// Puts the server's revision into stored bytes whose revision sits at
// offset 8, as in every object form the server stamps.
void StampStoredRevision(std::vector<uint8_t>& bytes, int32_t revision)
{
    // The revision takes bytes 8 to 11, so a form of fewer than 12 bytes has no room for it and is
    // left as it is.
    if (bytes.size() < 12)
        return;
    std::vector<uint8_t> value;
    CWireWriter(value).Int32(revision);
    std::copy(value.begin(), value.end(), bytes.begin() + 8);
}

}  // namespace

// What a request's object comes to once it is accepted: the bytes to keep, with the revision
// already stamped into them, and the keys the server files and lists it by. The names are an
// event's attendees by user name; for contacts and reminders the set stays empty.
struct CTestServer::Decoded {
    int32_t revision = 0;
    std::vector<uint8_t> bytes;
    std::string uniqueID;
    std::string owner;
    std::set<std::string> names;
};

std::vector<uint8_t> ObjectBytes(IStreamable& object)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    object.Write(stream);
    return archive.Detach();
}

// Reads an object from the bytes a fetch returns, changes it and gives the
// bytes a client sends for it; none when the bytes do not read.
template <class Object>
std::optional<std::vector<uint8_t>> EditedBytes(const std::vector<uint8_t>& stored, Object& object,
                                                const std::function<void(Object&)>& edit)
{
    // The edit runs on an object read in full or not at all. A fixture may have stored bytes that
    // are no real object, and for those the caller gets nothing and decides what to do.
    try {
        MemoryArchive archive(stored.data(), stored.size());
        CQDStream stream(&archive);
        object.Read(stream);
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
    edit(object);
    return ObjectBytes(object);
}


// Turns the 96-byte user of a short name into the full name the server returns. A name added with
// AddName or AddNameForm wins, matched by user name alone, whatever server the request gave.
// Otherwise a plain person's name is built, with empty mail address and password. It reads
// m_namesByUser, m_ownNamesFor and m_users, so m_lock has to be held.
std::vector<uint8_t> CTestServer::LongName(std::span<const uint8_t> user) const
{
    const std::string login = FieldText(user.first(64));
    const auto known = m_namesByUser.find(login);
    if (known != m_namesByUser.end())
        return WithHeldPassword(known->second);
    std::vector<uint8_t> name;
    CWireWriter out(name);
    out.Int32(4);
    if (m_ownNamesFor.count(login) > 0) {
        // At most 31 of the field's 32 bytes are used, so a closing zero remains. The name
        // "Second" gives 6 bytes and 26 zeros.
        const size_t length = std::min<size_t>(m_serverName.size(), 31);
        out.Raw(user.first(64)).Raw(m_serverName.data(), length).Zeros(32 - length);
    } else {
        out.Raw(user);
    }
    out.Code(kKindPerson).Byte(0).Int32(0).Int32(0).Byte(0).Int32(0).Int64(0);
    return WithHeldPassword(name);
}

// Puts the text held for the user in m_users into a name form in place of the password it carries.
// A name that is no person, or whose user is not held, comes back unchanged. The user is read at
// offset 4, behind the version. Called with m_lock held.
std::vector<uint8_t> CTestServer::WithHeldPassword(const std::vector<uint8_t>& name) const
{
    // version, user, kind, guest, mail address, then the password.
    CWireReader in(name);
    in.Skip(kShortNameSize);
    const std::string user = FieldText(std::span<const uint8_t>(name).subspan(4, 64));
    const uint32_t kind = in.Code();
    in.Skip(1);
    in.Skip(static_cast<size_t>(in.Count(1)));
    const size_t passwordAt = in.Position();
    // Covers the old password with its 4-byte length. With the length field at 110 and a 6-byte
    // password, bytes 110 to 119 are replaced and the copy goes on at 120, so the form may grow or
    // shrink.
    const size_t passwordEnd = passwordAt + 4 + static_cast<size_t>(in.Count(1));
    const auto held = m_users.find(user);
    if (kind != kKindPerson || held == m_users.end())
        return name;
    std::vector<uint8_t> full(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(passwordAt));
    CWireWriter(full).Int32(static_cast<int32_t>(held->second.size())).Raw(held->second.data(), held->second.size());
    full.insert(full.end(), name.begin() + static_cast<std::ptrdiff_t>(passwordEnd), name.end());
    return full;
}

// Walks an event as a client sends it and gives the form kept, with short names made long. Nothing
// is stored here: the caller passes m_lastRevision + 1, and that number is used up only if the
// change is accepted, so a refused request leaves no gap. Bytes that end early, hold a bad count
// or leave a rest give no result.
std::optional<CTestServer::Decoded> CTestServer::DecodeEvent(std::span<const uint8_t> sent, int32_t revision) const
{
    Decoded decoded;
    decoded.revision = revision;
    try {
        CFormRewriter form(sent);
        auto& in = form.In();
        in.Int32();  // tag
        in.Int32();  // info version
        form.StampRevision(revision);
        in.Skip(8 + 8 + 4 + 4 + 8 + 8 + 256);
        if (in.Byte() != 0)
            SkipKeyword(in);
        decoded.uniqueID = ReadCountedText(in);
        SkipRecurrence(in);
        SkipTexts(in, 4);
        in.Skip(1 + 8 + 1 + 8 + 1);
        in.Int16();  // reconcile state
        if (in.Byte() != 0)
            SkipLabel(in);
        in.Skip(4);
        in.Skip(static_cast<size_t>(in.Count(1)));  // agenda
        in.Int32();                                 // owner id
        const int32_t attendees = in.Count(kShortNameSize + 1);
        // An attendee is a short name and one byte more. ShortName drops the name and the long
        // form is written in its place; the byte is read afterwards and goes out unchanged with
        // the next copy. The user name is also noted, so that a summary for that attendee lists
        // the event.
        for (int32_t i = 0; i < attendees; ++i) {
            const auto user = form.ShortName();
            form.Out().Raw(LongName(user));
            decoded.names.insert(FieldText(user.first(64)));
            in.Byte();
        }
        const auto owner = form.ShortName();
        form.Out().Raw(LongName(owner));
        decoded.owner = FieldText(owner.first(64));
        form.Out().Raw(LongName(form.ShortName()));  // last modified by
        SkipTexts(in, in.Count(4));                  // linked contacts
        auto bytes = form.Finish();
        if (!bytes)
            return std::nullopt;
        decoded.bytes = std::move(*bytes);
    } catch (const CProtocolError&) {
        return std::nullopt;
    }
    return decoded;
}

namespace {

// What a find looks at in a stored event form.
struct SearchedEvent {
    CDateTime start{int64_t{0}};
    int64_t startUtc = 0;  // the instant start stands for
    CDateTime end{int64_t{0}};
    std::string title;
    std::string custom1;
    std::string custom2;
    std::string agenda;
    int32_t keyword = 0;  // unique ids, 0 for none
    int32_t label = 0;
    int32_t howOften = 0;  // the repeat's type, 0 for none
    int64_t until = 0;     // local seconds
};

std::optional<SearchedEvent> ReadSearchedEvent(std::span<const uint8_t> bytes)
{
    constexpr size_t kTitleSize = 256;
    constexpr size_t kLongest = 1 << 20;
    SearchedEvent event;
    try {
        CHeldBytesReader in(bytes);
        in.Skip(4 + 4 + 4);  // tag, info version, revision
        event.startUtc = in.Int64();
        // The form holds the start as an instant; the range and search tests compare local times,
        // so it is converted here. The instant is kept as well for the find reply.
        event.start = CDateTime(UtcToLocalSeconds(event.startUtc));
        event.end = in.Time();
        in.Skip(4 + 4 + 8 + 8);
        // Checked by hand because taking the first 256 bytes of a shorter span is undefined.
        if (in.Remaining() < kTitleSize)
            return std::nullopt;
        event.title = FieldText(in.Rest().first(kTitleSize));
        in.Skip(kTitleSize);
        // Read field by field, not with SkipKeyword, because the unique id in the second number is
        // what a find compares.
        if (in.Byte() != 0) {
            in.Int32();
            event.keyword = in.Int32();
            in.LongText(0);
            in.Skip(9);
        }
        ReadCountedText(in);
        in.Int32();  // rule version
        event.howOften = in.Int32();
        event.until = in.Int64();
        in.Skip(4 * 4);
        in.Skip(static_cast<size_t>(in.Count(8)) * 8);
        in.LongText(0);
        event.custom1 = in.LongText(kLongest);
        event.custom2 = in.LongText(kLongest);
        SkipTexts(in, 2);
        in.Skip(1 + 8 + 1 + 8 + 1);
        in.Int16();
        if (in.Byte() != 0) {
            in.Int32();
            event.label = in.Int32();
            in.LongText(0);
            in.Skip(12 + 9);
        }
        in.Skip(4);
        const auto agendaSize = static_cast<size_t>(in.Count(1));
        event.agenda = FieldText(in.Rest().first(agendaSize));
    } catch (const CProtocolError&) {
        return std::nullopt;
    }
    return event;
}

// Whether a summary of the range lists the stored event: only what overlaps
// it, as a strict server counts (touching is no overlap, so neither an event
// ending at the range's start nor one of no length there is listed); a
// repeat reaches to its until date plus its length. An event the server
// cannot read is listed.
bool EventMeetsRange(std::span<const uint8_t> bytes, const CDateTime& from, const CDateTime& to)
{
    const auto event = ReadSearchedEvent(bytes);
    if (!event)
        return true;
    // For a repeat, the until date gives the last start, so the event's length is added. One that
    // lasts an hour, with an until date of day 7 at 09:00, reaches to day 7 at 10:00.
    const int64_t reach = event->howOften == 0 ? event->end.value
                                               : event->until + (event->end.value - event->start.value);
    // Both comparisons are strict: an event from 09:00 to 10:00 is not in a range that starts at
    // 10:00 or ends at 09:00. A repeat is tested as one stretch from its first start to its reach,
    // so a weekly one is listed even for a range between two occurrences.
    return event->start.value < to.value && reach > from.value;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// 0 asks for nothing; 1 stands for a criterion the client holds as negative
// ("any"), which narrows nothing either.
bool UniqueCriterionPasses(int32_t wanted, int32_t held) { return wanted == 0 || wanted == 1 || wanted == held; }

}  // namespace

// A plain search of the stored events: one entry per event of the names
// asked for that overlaps the range and holds the text in a chosen field.
// Repeats are not expanded and contact criteria find no contacts.
wire::FindReply CTestServer::SearchEvents(std::span<const uint8_t> request) const
{
    CHeldBytesReader body(request);
    wire::FindReply reply;
    const std::string text = UpperAscii(body.ShortText());
    std::array<uint8_t, 3> fields{};
    for (uint8_t& field : fields)
        field = body.Byte();
    const int32_t label = body.Int32();
    const int32_t keyword = body.Int32();
    const CDateTime start = body.Time();
    const CDateTime end = body.Time();
    body.ShortText();
    std::set<std::string> names;
    for (int32_t n = body.Count(4); n > 0; --n)
        names.insert(body.ShortText());
    // With no field chosen the text is not looked for at all, so the events are narrowed by names,
    // range, label and keyword alone.
    const bool anyField = fields[0] != 0 || fields[1] != 0 || fields[2] != 0;
    const auto holds = [&](const std::string& field) { return UpperAscii(field).find(text) != std::string::npos; };
    for (const auto& [uniqueID, object] : m_events) {
        // The owner counts as well as the attendees, since an event put by a test may carry no
        // attendee names. A request without names finds nothing.
        const bool named = names.count(object.owner) > 0 ||
                           std::any_of(object.names.begin(), object.names.end(),
                                       [&](const std::string& name) { return names.count(name) > 0; });
        if (!named)
            continue;
        const auto event = ReadSearchedEvent(object.bytes);
        // The range is tested against the first occurrence: a daily event that starts on day 1 is
        // not found by a search of day 3, although a summary of day 3 lists it. An event that
        // cannot be read is passed over here, again unlike the summary.
        if (!event || event->end.value <= start.value || event->start.value >= end.value)
            continue;
        if (!UniqueCriterionPasses(label, event->label) || !UniqueCriterionPasses(keyword, event->keyword))
            continue;
        const bool textFound = text.empty() || !anyField || (fields[0] != 0 && holds(event->title)) ||
                               (fields[1] != 0 && holds(event->agenda)) ||
                               (fields[2] != 0 && (holds(event->custom1) || holds(event->custom2)));
        if (textFound)
            reply.events.push_back({event->title, uniqueID, event->start, event->startUtc});
    }
    std::sort(reply.events.begin(), reply.events.end(),
              [](const wire::FoundEvent& a, const wire::FoundEvent& b) { return a.start.value < b.start.value; });
    return reply;
}

// The contact's counterpart of DecodeEvent, with the same rule for the revision. Creator, owner
// and modifier are all made long names, but the owner alone is noted, since a summary of contacts
// goes by it. The counts of texts follow the order of the form, so one too many or too few shifts
// everything behind it.
std::optional<CTestServer::Decoded> CTestServer::DecodeContact(std::span<const uint8_t> sent, int32_t revision) const
{
    Decoded decoded;
    decoded.revision = revision;
    try {
        CFormRewriter form(sent);
        auto& in = form.In();
        in.Int32();  // format
        in.Int32();  // version
        form.StampRevision(revision);
        SkipTexts(in, 29);
        if (in.Byte() != 0)
            in.Skip(kCategorySize);
        in.Skip(8);
        SkipTexts(in, 1);
        in.Skip(1);
        SkipTexts(in, 13);
        SkipTexts(in, in.Count(4));  // linked events
        in.Skip(24);
        decoded.uniqueID = in.LongText(254);
        form.Out().Raw(LongName(form.ShortName()));  // creator
        const auto owner = form.ShortName();
        form.Out().Raw(LongName(owner));
        decoded.owner = FieldText(owner.first(64));
        form.Out().Raw(LongName(form.ShortName()));  // modifier
        in.Int16();
        SkipTexts(in, 1);
        in.Byte();
        auto bytes = form.Finish();
        if (!bytes)
            return std::nullopt;
        decoded.bytes = std::move(*bytes);
    } catch (const CProtocolError&) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<CTestServer::Decoded> CTestServer::DecodeAlarm(std::span<const uint8_t> sent, int32_t revision) const
{
    Decoded decoded;
    decoded.revision = revision;
    try {
        CFormRewriter form(sent);
        auto& in = form.In();
        in.Int32();
        in.Int32();
        form.StampRevision(revision);
        in.Skip(8 + 8 + 3);
        SkipTexts(in, 1);  // sound
        in.Skip(4);
        decoded.uniqueID = in.LongText(254);
        in.Int16();
        SkipTexts(in, 1);  // the event's unique id
        const int32_t recipients = in.Count(6);
        for (int32_t i = 0; i < recipients; ++i) {
            in.LongText(0);
            in.Int16();
        }
        in.Skip(8);
        // Copied before the two names are read, so that the Drop after them leaves out exactly
        // those two texts and nothing of the reminder before them.
        form.Copy();
        // The request names its two names by user name; the reply carries
        // them in full, on this server.
        std::vector<uint8_t> users[2];
        for (auto& user : users) {
            // Builds the 96-byte user that LongName expects from a bare user name: 64 bytes of
            // name and 32 of server, zero-padded. For "ann" that is 3 bytes and 61 zeros, then
            // this server's name.
            const std::string name = in.LongText(wire::kMaxUserName);
            CWireWriter(user).Raw(name.data(), name.size()).Zeros(64 - name.size());
            CWireWriter(user).Raw(m_serverName.data(), std::min<size_t>(m_serverName.size(), 31)).Zeros(
                32 - std::min<size_t>(m_serverName.size(), 31));
        }
        form.Drop();
        for (const auto& user : users)
            form.Out().Raw(LongName(user));
        // The second of the two names is the owner, by which command 43 lists the reminder.
        decoded.owner = FieldText(std::span<const uint8_t>(users[1]).first(64));
        // The request ends with the two names; the kept form has this 16-bit number behind them,
        // so it is added here and not copied.
        form.Out().Int16(0);
        auto bytes = form.Finish();
        if (!bytes)
            return std::nullopt;
        decoded.bytes = std::move(*bytes);
    } catch (const CProtocolError&) {
        return std::nullopt;
    }
    return decoded;
}

CTestServer::CTestServer() = default;

CTestServer::~CTestServer() { Stop(); }

bool CTestServer::Start(uint16_t port)
{
    // Binds to loopback only, so nothing outside the machine reaches the test server.
    m_listener = CTcpListener::Listen("127.0.0.1", port);
    if (!m_listener.IsOpen())
        return false;
    m_port = m_listener.Port();
    // Cleared before the acceptor starts: after an earlier Stop it is still set, and the new
    // thread would leave its loop at once.
    m_stopping = false;
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void CTestServer::Stop()
{
    // The order matters: the flag ends the loops, then the acceptor is joined, and from there on
    // no connection thread can be added while the list is emptied. A second call finds nothing to
    // join, so a test may stop the server itself before the destructor does.
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    m_listener.Close();
    std::map<int, std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        threads.swap(m_threads);
        m_ended.clear();
    }
    // Joined without m_threadsLock, because a serving thread takes that lock as its last step;
    // waiting for it with the lock held would never end.
    for (auto& [connection, thread] : threads)
        thread.join();
}

void CTestServer::JoinEnded()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        for (int connection : m_ended) {
            const auto it = m_threads.find(connection);
            // A thread that ended during Stop may have noted its number after m_ended was cleared,
            // and after a new Start that number is still here. Its thread is joined already, so it
            // is passed over. Connection numbers go on counting across a restart and do not meet
            // an old one.
            if (it == m_threads.end())
                continue;
            ended.push_back(std::move(it->second));
            m_threads.erase(it);
        }
        m_ended.clear();
    }
    for (auto& thread : ended)
        thread.join();
}

void CTestServer::AcceptLoop()
{
    while (!m_stopping) {
        CTcpSocket peer = m_listener.Accept(CTcpSocket::Clock::now() + kStopSlice);
        JoinEnded();
        if (!peer.IsOpen())
            continue;
        const int connection = ++m_connections;
        // Taken before the thread starts, so a connection that ends at once cannot note its number
        // in m_ended before its thread is in m_threads.
        std::lock_guard<std::mutex> guard(m_threadsLock);
        std::thread serving([this, connection](CTcpSocket socket) { Serve(std::move(socket), connection); },
                            std::move(peer));
        m_threads.emplace(connection, std::move(serving));
    }
}

void CTestServer::Serve(CTcpSocket socket, int connection)
{
    // Last of all, the thread is left to be joined.
    struct Joinable {
        CTestServer& server;
        int connection;
        ~Joinable()
        {
            std::lock_guard<std::mutex> guard(server.m_threadsLock);
            server.m_ended.push_back(connection);
        }
    } joinable{*this, connection};
    // The client of the connection is known by its first request; its locks
    // go with its last connection.
    std::optional<std::string> client;
    // Declared after joinable, so it is destroyed first: the client's locks are released before
    // the thread is noted as ended. Whichever return is taken, both run. A connection that closed
    // without a whole request has no client and was not counted, so there is nothing to undo.
    struct Ended {
        CTestServer& server;
        std::optional<std::string>& client;
        ~Ended()
        {
            if (client)
                server.ConnectionEnded(*client);
        }
    } ended{*this, client};
    while (!m_stopping) {
        // A connection may stay quiet for as long as it likes; the slices serve only to notice
        // Stop. Once bytes are there, the whole request has to arrive within kRequestLimit.
        const NetStatus ready = socket.WaitFor(POLLIN, CTcpSocket::Clock::now() + kStopSlice);
        if (ready == NetStatus::Timeout)
            continue;
        if (ready != NetStatus::Ok)
            return;
        const auto deadline = CTcpSocket::Clock::now() + kRequestLimit;
        uint8_t header[wire::kRequestHeaderSize];
        if (socket.RecvAll(header, sizeof header, deadline) != NetStatus::Ok)
            return;
        LoggedRequest request;
        CWireReader in(std::span<const uint8_t>(header, sizeof header));
        request.connection = connection;
        request.mark = in.Int32();
        request.totalLength = in.Int32();
        const auto* id = reinterpret_cast<const char*>(header + 8);
        request.clientID.assign(id, std::find(id, id + wire::kClientIDSize, '\0'));
        in.Skip(wire::kClientIDSize);
        request.tag = in.Code();
        request.command = in.Int32();
        request.commandAgain = in.Int32();
        request.bodyKind = in.Int32();
        // The signed comparison comes first and rejects negative lengths as well, so the cast
        // behind it and the subtraction for the body size cannot wrap. A bad length closes the
        // connection without a reply or an entry in the log.
        if (request.totalLength < static_cast<int32_t>(wire::kRequestHeaderSize) ||
            static_cast<uint32_t>(request.totalLength) > wire::kMaxReplyLength)
            return;
        request.body.resize(static_cast<size_t>(request.totalLength) - wire::kRequestHeaderSize);
        if (socket.RecvAll(request.body.data(), request.body.size(), deadline) != NetStatus::Ok)
            return;

        // Runs before the request is logged or handled, so what the action changes on the server
        // is what the request meets. It is moved out of the map under the lock, which makes it run
        // once, and called without the lock, since the server's own methods take m_lock.
        std::function<void()> beforeAnswer;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (const auto action = m_beforeAnswer.find(request.command); action != m_beforeAnswer.end()) {
                beforeAnswer = std::move(action->second);
                m_beforeAnswer.erase(action);
            }
        }
        if (beforeAnswer)
            beforeAnswer();
        Reply reply;
        std::optional<Fault> fault;
        std::function<void()> beforeReply;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Counted at the first request, because the client id comes with it. Later requests on
            // the connection do not change whose connection it is.
            if (!client) {
                client = request.clientID;
                ++m_clientConnections[*client];
            }
            m_requests.push_back(request);
            fault = TakeFault(request.command);
            if (const auto action = m_beforeReply.find(request.command); action != m_beforeReply.end()) {
                beforeReply = std::move(action->second);
                m_beforeReply.erase(action);
            }
            // The request is logged but not carried out, so the server's state is as before. That
            // is the difference from resetAfter, where the change is made and only the reply is
            // cut. A beforeReply action taken for this request is dropped with it.
            if (fault && fault->drop) {
                m_arrived.notify_all();
                socket.Close(true);
                return;
            }
            // A silent fault leaves the request undone too, but keeps the connection open for the
            // next one.
            if (!fault || !fault->silent) {
                try {
                    reply = Answer(request);
                } catch (const CProtocolError&) {
                    // Made afresh, since Answer may have written part of a reply before it raised.
                    reply = Reply{kTagError, {}, false};
                    CWireWriter(reply.body).Int32(kErrorUnknownCommand);
                }
            }
        }
        // Logging and answering happen under one hold of m_lock, so a test woken here finds the
        // request in the log and its effect already in the stored objects.
        m_arrived.notify_all();
        // The change is made but the client does not know it yet: an action here can alter the
        // server between the two.
        if (beforeReply)
            beforeReply();
        if (fault && fault->silent)
            continue;
        // Sent without m_lock, so a client that is slow to read does not hold up the other
        // connections or the test.
        SendReply(socket, std::move(reply), fault);
        if (fault && fault->resetAfter)
            return;
    }
}

std::optional<Fault> CTestServer::TakeFault(int32_t command)
{
    const auto it = m_faults.find(command);
    if (it == m_faults.end())
        return std::nullopt;
    // A fault with skip 2 and times 1 lets two requests of the command pass, meets the third and
    // is then gone. With times 0 it is not counted down and stays until ClearFaults or a new
    // SetFault. The counts live in the stored fault, so m_lock has to be held.
    if (it->second.skip > 0) {
        --it->second.skip;
        return std::nullopt;
    }
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        m_faults.erase(it);
    return fault;
}

void CTestServer::SendReply(CTcpSocket& socket, Reply reply, const std::optional<Fault>& fault)
{
    // Replaces the whole reply, though the command was carried out: the client is told of an error
    // while the change stands on the server. The new reply has no result, so a result set in the
    // same fault has no effect.
    if (fault && fault->errorCode) {
        reply = Reply{kTagError, {}, false};
        CWireWriter(reply.body).Int32(*fault->errorCode);
    }
    if (fault && fault->result && reply.hasResult && reply.body.size() >= 8) {
        // Overwrites bytes 4 to 7 of the body, the code behind the leading number. Replies without
        // hasResult keep their bytes, as something else may stand at that place.
        std::vector<uint8_t> code;
        CWireWriter(code).Int32(*fault->result);
        std::copy(code.begin(), code.end(), reply.body.begin() + 4);
    }
    std::vector<uint8_t> header;
    CWireWriter out(header);
    out.Int32(fault && fault->replyMark ? *fault->replyMark : wire::kReplyMark);
    out.Int32(fault && fault->totalLength ? *fault->totalLength
                                          : static_cast<int32_t>(wire::kReplyHeaderSize + reply.body.size()));
    out.Code(reply.tag).Int32(0).Int32(0);
    // The header, then the body as it is (not copied behind the header).
    size_t length = header.size() + reply.body.size();
    // Counted over header and body together. The header has 20 bytes, so a value of 24 sends it
    // whole with 4 bytes of the body, while 10 sends half a header and no body. A value beyond the
    // reply sends it whole, and the connection is closed all the same.
    if (fault && fault->resetAfter)
        length = std::min(length, *fault->resetAfter);
    const auto deadline = CTcpSocket::Clock::now() + kRequestLimit;
    const size_t headerPart = std::min(length, header.size());
    // MSG_MORE: the header waits for the body (else it would go alone and
    // the body wait for its acknowledgement).
    const bool more = length > headerPart;
    if (socket.SendAll(header.data(), headerPart, deadline, more ? MSG_MORE : 0) == NetStatus::Ok && more)
        socket.SendAll(reply.body.data(), length - headerPart, deadline);
    if (fault && fault->resetAfter)
        socket.Close(true);
}

// Carries out one request and writes its reply's body; the header is added by SendReply. Runs with
// m_lock held, so a request is one step for the other connections and for the tests. Bytes it
// cannot read raise CProtocolError, which Serve turns into an error reply.
CTestServer::Reply CTestServer::Answer(const LoggedRequest& request)
{
    Reply reply;
    CWireWriter out(reply.body);
    CHeldBytesReader in(request.body);
    auto result = [&](int32_t code) {
        out.Int32(0).Int32(code);
        reply.hasResult = true;
    };
    auto objectsByUniqueID = [&](std::map<std::string, StoredObject>& store) {
        in.Code();  // pcnt
        in.Code();  // class
        out.Int32(0);
        // Two forms of request. For a single id the reply is the object alone, or nothing behind
        // the leading zero if the server has none. For several it is a count and the objects
        // found; ids not found are left out, so the client has to match the objects by their own
        // ids.
        if (in.Int32() == 1) {
            const auto it = store.find(in.ShortText());
            if (it != store.end())
                out.Raw(it->second.bytes);
            return;
        }
        // Written in place, each once: replies of tens of megabytes are slow
        // to copy on a sanitizer build.
        std::vector<const std::vector<uint8_t>*> found;
        // The number written already, 4 bytes for the count and the objects themselves. The
        // pointers stay good, as nothing changes the store while m_lock is held.
        size_t total = reply.body.size() + 4;
        const int32_t count = in.Count(1);
        for (int32_t i = 0; i < count; ++i) {
            const auto it = store.find(in.ShortText());
            if (it != store.end()) {
                found.push_back(&it->second.bytes);
                total += it->second.bytes.size();
            }
        }
        reply.body.reserve(total);
        out.Int32(static_cast<int32_t>(found.size()));
        for (const std::vector<uint8_t>* bytes : found)
            out.Raw(*bytes);
    };
    // A create: refusedID answers a unique id the server holds already,
    // refusedData bytes it cannot decode.
    auto create = [&](std::map<std::string, StoredObject>& store, const std::optional<Decoded>& decoded,
                      Counter counter, int32_t refusedID, int32_t refusedData) {
        // An empty id is refused like unreadable bytes, since nothing could name the object later.
        // Both refusals come before m_lastRevision moves, so a refused create uses up no revision
        // and leaves the counter alone.
        if (!decoded || decoded->uniqueID.empty())
            return result(refusedData);
        if (store.count(decoded->uniqueID))
            return result(refusedID);
        m_lastRevision = decoded->revision;
        store[decoded->uniqueID] = StoredObject{decoded->bytes, decoded->revision, decoded->owner, decoded->names};
        ++m_counters[counter];
        result(0);
    };
    // An update of the object of that unique id; null when the server has
    // none. Bytes it cannot decode are refused with an error reply.
    auto update = [&](std::map<std::string, StoredObject>& store, const std::string& uniqueID,
                      const std::optional<Decoded>& decoded, Counter counter) -> StoredObject* {
        // The id is looked up first, so an unknown object is answered as missing even when its
        // bytes would not decode. The pointer returned leads to the object as updated, from which
        // the callers take the new revision; it is valid while m_lock is held.
        const auto it = store.find(uniqueID);
        if (it == store.end())
            return nullptr;
        if (!TakeUpdate(store, uniqueID, decoded, counter))
            throw CProtocolError("update bytes do not decode");
        return &it->second;
    };
    auto remove = [&](std::map<std::string, StoredObject>& store, const std::string& uniqueID, Counter counter) {
        const bool found = store.erase(uniqueID) > 0;
        // Only a real removal moves the counter; a delete of something already gone is answered
        // with 1 and changes nothing for other clients.
        if (found)
            ++m_counters[counter];
        result(found ? 0 : 1);
    };
    // listed: nothing for every object of the owners.
    auto summary = [&](const std::map<std::string, StoredObject>& store, const std::set<std::string>& owners,
                       const std::function<bool(const StoredObject&)>& listed = {}) {
        std::vector<std::pair<std::string, int32_t>> entries;
        for (const auto& [uniqueID, object] : store) {
            // An event of ann with dave among its attendees is listed for a request that names
            // either. An object without an owner is listed for everyone, as the contacts put by a
            // test are.
            const bool named = std::any_of(object.names.begin(), object.names.end(),
                                           [&](const std::string& name) { return owners.count(name) > 0; });
            if ((object.owner.empty() || owners.count(object.owner) || named) && (!listed || listed(object)))
                entries.emplace_back(uniqueID, object.revision);
        }
        // The count goes ahead of the entries, which is why they are gathered first.
        out.Int32(0).Int32(static_cast<int32_t>(entries.size()));
        for (const auto& [uniqueID, revision] : entries)
            HeldShortText(out, uniqueID).Int32(revision);
    };
    auto catalogue = [&](uint32_t objectClass) {
        in.Int64();
        // The mark in the request is read past: the full list of ids is given each time, with the
        // server's own mark in front.
        const auto& objects = m_catalogue[objectClass];
        out.Int32(0).Int64(m_syncMarks[objectClass]).Int32(static_cast<int32_t>(objects.size()));
        for (const auto& [id, bytes] : objects)
            out.Int32(id);
    };
    auto fetchByIDs = [&](uint32_t objectClass) {
        in.Skip(12);  // pcnt, class, 2
        const auto& objects = m_catalogue[objectClass];
        const int32_t count = in.Count(4);
        out.Int32(0);
        for (int32_t i = 0; i < count; ++i) {
            const auto it = objects.find(in.Int32());
            if (it != objects.end())
                out.Raw(it->second);
        }
    };

    switch (request.command) {
    case 1:
        out.Int32(0).Int32(0).LongText(m_serverName).Int32(0).Int64(0).Byte(0).Byte(m_emailConfigured ? 1 : 0);
        break;
    case 2: {
        const auto it = m_users.find(in.ShortText());
        out.Int32(0).Int32(it != m_users.end() ? 1 : 0);
        if (it != m_users.end())
            HeldShortText(out, it->second);
        break;
    }
    case 3:
        m_sessions.insert(in.ShortText());
        out.Int32(0).Int32(0);
        break;
    case 4: {
        const auto it = m_sessions.find(in.ShortText());
        // Erased by position: the same name may have several sessions open, and erasing by value
        // would close them all. After two opens and one close, one entry remains.
        if (it != m_sessions.end())
            m_sessions.erase(it);
        out.Int32(0).Int32(0);
        break;
    }
    case 5: {
        // The reply grows with its version: 16 bytes are 4 counters, 28 are 7 and 40 are 10. A
        // version other than 1 or 2 gets the longest form.
        const int32_t size = m_counterVersion == 1 ? 16 : m_counterVersion == 2 ? 28 : 40;
        out.Int32(m_counterVersion).Int32(0).Int32(size);
        for (int i = 0; i < size / 4; ++i)
            out.Int32(m_counters[i]);
        break;
    }
    case 6: {
        const CDateTime from = in.Time();
        const CDateTime to = in.Time();
        std::set<std::string> owners;
        const int32_t count = in.Count(1);
        for (int32_t i = 0; i < count; ++i)
            owners.insert(in.ShortText());
        summary(m_events, owners,
                [&](const StoredObject& object) { return EventMeetsRange(object.bytes, from, to); });
        break;
    }
    case 7:
        objectsByUniqueID(m_events);
        break;
    case 8:
        in.Code();
        create(m_events, DecodeEvent(in.Rest(), m_lastRevision + 1), kEvents, 2000, 3000);
        break;
    case 9: {
        in.Code();
        const std::string uniqueID = in.ShortText();
        StoredObject* stored = update(m_events, uniqueID, DecodeEvent(in.Rest(), m_lastRevision + 1), kEvents);
        // Version 1 ends after the result, 2 adds the new revision, and 3 adds a byte telling
        // whether a list of attendees follows. An event the server does not have gives result 1
        // and revision 0.
        out.Int32(m_updateReplyVersion).Int32(stored ? 0 : 1);
        if (m_updateReplyVersion >= 2)
            out.Int32(stored ? stored->revision : 0);
        if (m_updateReplyVersion >= 3) {
            out.Byte(m_updateReplyAttendees.empty() ? 0 : 1);
            if (!m_updateReplyAttendees.empty()) {
                out.Int32(static_cast<int32_t>(m_updateReplyAttendees.size()));
                for (const std::string& user : m_updateReplyAttendees)
                    out.LongText(user);
            }
        }
        // Set by hand, as the reply was not written with result(); its code is at bytes 4 to 7 as
        // well, so a fault may replace it.
        reply.hasResult = true;
        break;
    }
    case 10:
        in.Code();
        remove(m_events, in.ShortText(), kEvents);
        break;
    case 11:
        out.Int32(0).Int32(static_cast<int32_t>(m_names.size()));
        for (const auto& name : m_names)
            out.Raw(WithHeldPassword(name));
        break;
    case 12:
        in.LongText(wire::kMaxUserName);
        out.Int32(0).Int32(static_cast<int32_t>(m_slips.size()));
        for (const auto& [id, slip] : m_slips)
            out.Int32(id).Int64(slip.first);
        break;
    case 13: {
        in.Skip(12);
        const int32_t count = in.Count(4);
        out.Int32(0);
        for (int32_t i = 0; i < count; ++i) {
            const auto it = m_slips.find(in.Int32());
            if (it != m_slips.end())
                out.Raw(it->second.second);
        }
        break;
    }
    case 16:
        in.Code();
        m_sentMessages.emplace_back(in.Rest().begin(), in.Rest().end());
        result(0);
        break;
    case 17:
        out.Int32(0).Int32(static_cast<int32_t>(m_messages.size()));
        for (const auto& [id, bytes] : m_messages)
            out.Int32(id);
        break;
    case 18: {
        in.Skip(8);
        const auto it = m_messages.find(in.Int32());
        out.Int32(0);
        if (it != m_messages.end())
            out.Raw(it->second);
        break;
    }
    case 19: {
        const wire::FindReply found = m_findReply ? *m_findReply : SearchEvents(in.Rest());
        // Contact ids and events do not go in one reply: if there are contact ids, the events are
        // left out and not counted.
        const bool idsOnly = !found.contactIDs.empty();
        const size_t count = idsOnly ? found.contactIDs.size() : found.events.size();
        out.Int32(0).Int32(static_cast<int32_t>(count)).Byte(found.more ? 1 : 0);
        for (const auto& uniqueID : found.contactIDs)
            out.ShortText(uniqueID);
        for (size_t i = 0; !idsOnly && i < found.events.size(); ++i) {
            const wire::FoundEvent& event = found.events[i];
            HeldShortText(out, event.title).ShortText(event.uniqueID);
            // A canned reply may give the local start alone.
            if (event.startUtc != 0)
                out.Int64(event.startUtc);
            else
                out.Time(event.start);
        }
        break;
    }
    case 20:
        out.Int32(0).Time(m_nextTimeReply.start).Time(m_nextTimeReply.end);
        out.Int32(static_cast<int32_t>(m_nextTimeReply.freeUserNames.size()));
        for (const auto& name : m_nextTimeReply.freeUserNames)
            out.ShortText(name);
        break;
    case 21: {
        in.Code();
        const std::string identity = in.ShortText();
        m_addresses[identity] = in.LongText(1 << 20);
        out.Int32(0).Int32(0);
        break;
    }
    case 22:
        out.Int32(0).Int32(m_doubleBookingReply.conflicts ? 1 : 0);
        out.Int32(static_cast<int32_t>(m_doubleBookingReply.records.size()));
        for (const auto& record : m_doubleBookingReply.records) {
            // Instants where the reply names them (a copy of a repeated hour).
            out.LongText(record.uniqueID);
            (record.startUtc != 0 ? out.Int64(record.startUtc) : out.Time(record.start));
            (record.endUtc != 0 ? out.Int64(record.endUtc) : out.Time(record.end));
            // A record with a title and a single name takes another form: a zero where the count
            // of names would be, then the title, the user name and the kind. Other records give
            // the count and the names, and a title they may have is not sent.
            if (!record.title.empty() && record.names.size() == 1) {
                out.Int32(0).ShortText(record.title).ShortText(record.names[0].userName).Code(record.names[0].kind);
                continue;
            }
            out.Int32(static_cast<int32_t>(record.names.size()));
            for (const auto& name : record.names)
                out.ShortText(name.userName).Code(name.kind);
        }
        break;
    case 23: {
        in.Code();
        const bool lock = in.Byte() != 0;
        const std::string uniqueID = in.ShortText();
        const auto held = m_locks.find(uniqueID);
        const auto contact = m_contacts.find(uniqueID);
        const int32_t revision = contact != m_contacts.end() ? contact->second.revision : 0;
        // True for another client's lock and for one a test set with SetLock. The refusals below
        // go in order: 1000 with the holder when it is taken by another, 4000 when there is no
        // such contact, 2000 for letting go of another's lock and 3000 when there is none to let
        // go.
        const bool byOther = held != m_locks.end() && !HoldsLock(request.clientID, uniqueID);
        out.Int32(0);
        if (lock && byOther) {
            out.Byte(0).Int32(1000).LongText(held->second.holder);
            break;
        }
        if (lock && contact == m_contacts.end()) {
            out.Byte(0).Int32(4000);
            break;
        }
        // An unlock is granted only to the holder of the lock, on a contact
        // the server has: a contact deleted under its lock lets it go.
        if (!lock && contact == m_contacts.end()) {
            if (held != m_locks.end() && !byOther)
                m_locks.erase(held);
            out.Byte(0).Int32(4000);
            break;
        }
        if (!lock && byOther) {
            out.Byte(0).Int32(2000);
            break;
        }
        if (!lock && held == m_locks.end()) {
            out.Byte(0).Int32(3000);
            break;
        }
        // One client's connections share its lock: a second lock is granted
        // and one unlock releases it.
        if (lock)
            m_locks[uniqueID] = HeldLock{request.clientID, request.clientID, false};
        else
            m_locks.erase(held);
        // A grant gives the contact's present revision, so the client can tell whether its copy is
        // behind.
        out.Byte(1).Int32(revision);
        break;
    }
    case 24:
        in.Code();
        create(m_contacts, DecodeContact(in.Rest(), m_lastRevision + 1), kContacts, 1000, 2000);
        break;
    case 25: {
        in.Code();
        const std::string uniqueID = in.ShortText();
        // A contact the server has must be locked by the sending client, whichever of its
        // connections it uses; a contact nobody has locked is refused too. One the server does not
        // have passes this check and is answered with 1 by the update.
        if (m_contacts.count(uniqueID) && !HoldsLock(request.clientID, uniqueID)) {
            ++m_unlockedChangesRefused;
            result(kResultNotLocked);
            out.Int32(0);
            break;
        }
        const StoredObject* stored =
            update(m_contacts, uniqueID, DecodeContact(in.Rest(), m_lastRevision + 1), kContacts);
        result(stored ? 0 : 1);
        out.Int32(stored ? stored->revision : 0);
        break;
    }
    case 26: {
        in.Code();
        const std::string uniqueID = in.ShortText();
        if (m_contacts.count(uniqueID) && !HoldsLock(request.clientID, uniqueID)) {
            ++m_unlockedChangesRefused;
            result(kResultNotLocked);
            break;
        }
        // The lock is not removed with the contact: it stays until its holder unlocks, which
        // command 23 handles for a missing contact, or until the client's last connection ends.
        remove(m_contacts, uniqueID, kContacts);
        break;
    }
    case 27:
        objectsByUniqueID(m_contacts);
        break;
    case 28: {
        std::set<std::string> owners;
        const int32_t count = in.Count(5);
        for (int32_t i = 0; i < count; ++i) {
            owners.insert(in.ShortText());
            in.Code();
        }
        summary(m_contacts, owners);
        break;
    }
    case 30:
        in.Int64();
        out.Int32(0).Int64(m_syncMarks[wire::kClassCustomField]).Int32(static_cast<int32_t>(m_customFields.size()));
        for (const auto& [key, bytes] : m_customFields)
            out.Int32(key.first).Int16(key.second);
        break;
    case 31: {
        in.Skip(12);
        const int32_t count = in.Count(6);
        out.Int32(0);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t number = in.Int32();
            const int16_t type = in.Int16();
            const auto it = m_customFields.find({number, type});
            if (it != m_customFields.end())
                out.Raw(it->second);
        }
        break;
    }
    case 32:
        catalogue(wire::kClassCategory);
        break;
    case 33:
        fetchByIDs(wire::kClassCategory);
        break;
    case 35:
        catalogue(wire::kClassLabel);
        break;
    case 36:
        fetchByIDs(wire::kClassLabel);
        break;
    case 37:
        catalogue(wire::kClassKeyword);
        break;
    case 38:
        fetchByIDs(wire::kClassKeyword);
        break;
    case 39:
        in.Code();
        create(m_alarms, DecodeAlarm(in.Rest(), m_lastRevision + 1), kReminders, 2000, 3000);
        break;
    case 40: {
        in.Code();
        const std::string uniqueID = in.ShortText();
        in.Byte();
        const StoredObject* stored =
            update(m_alarms, uniqueID, DecodeAlarm(in.Rest(), m_lastRevision + 1), kReminders);
        result(stored ? 0 : 1);
        out.Int32(stored ? stored->revision : 0);
        break;
    }
    case 41:
        in.Code();
        remove(m_alarms, in.ShortText(), kReminders);
        break;
    case 42: {
        in.Skip(8);
        const auto it = m_alarms.find(in.ShortText());
        out.Int32(0);
        if (it != m_alarms.end())
            out.Raw(it->second.bytes);
        break;
    }
    case 43: {
        const std::string identity = in.ShortText();
        std::vector<std::pair<std::string, int32_t>> entries;
        // Goes by the owner alone, as reminders carry no attendee names. Unlike the other
        // summaries, this reply starts directly with the count.
        for (const auto& [uniqueID, object] : m_alarms)
            if (object.owner.empty() || object.owner == identity)
                entries.emplace_back(uniqueID, object.revision);
        out.Int32(static_cast<int32_t>(entries.size()));
        for (const auto& [uniqueID, revision] : entries)
            HeldLongText(out, uniqueID).Int32(revision);
        break;
    }
    case 44: {
        in.Code();
        const std::string identity = in.ShortText();
        m_users[identity] = in.LongText(1 << 20);
        out.Int32(0).Int32(0);
        break;
    }
    case 45: {
        const std::string owner = in.ShortText();
        const int32_t count = in.Count(5);
        std::vector<std::pair<std::string, int32_t>> moved;
        bool refusedAny = false;
        for (int32_t i = 0; i < count; ++i) {
            const std::string uniqueID = in.ShortText();
            const int32_t revision = in.Int32();
            const auto it = m_contacts.find(uniqueID);
            if (it == m_contacts.end())
                continue;
            // A transfer changes the contact: one that another client holds
            // locked for its edit is not moved under it, as an update is not.
            const auto held = m_locks.find(uniqueID);
            // A contact nobody has locked may be moved, where an update would need the sender's
            // own lock. One refused contact does not stop the rest of the list.
            if (held != m_locks.end() && !HoldsLock(request.clientID, uniqueID)) {
                ++m_lockedTransfersRefused;
                refusedAny = true;
                continue;
            }
            // The contact itself names its new owner and when it changed.
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            TAutoPtr<CContact> contact;
            contact.Reset(new CContact());
            // The stored contact is read, changed and written as a client would send it, then
            // decoded again below, so the moved contact goes through the same rewriting as an
            // ordinary update.
            const auto sent = EditedBytes<CContact>(it->second.bytes, *contact, [&](CContact& moving) {
                TAutoPtr<CScheduleName> target;
                target.Reset(new CScheduleName());
                // Named as the contact names its owner, on this server.
                CUser user;
                if (moving.GetOwner() != nullptr)
                    user = moving.GetOwner()->GetUser();
                user.SetName(owner);
                target->SetUser(user);
                moving.SetOwner(target.get());
                moving.OwnerChangedOn = now;
            });
            // The new revision must lie above the one the client named as well as the server's
            // last. If the server would give 12 next but the client names 50, the contact gets 51,
            // and later changes count on from there.
            const int32_t next = std::max(NextRevision(), revision + 1);
            const auto decoded = sent ? DecodeContact(*sent, next) : std::nullopt;
            if (decoded) {
                it->second = StoredObject{decoded->bytes, next, owner, decoded->names};
            } else {
                // Bytes of a fixture that are no contact: only the record moves.
                it->second.owner = owner;
                it->second.revision = next;
                StampStoredRevision(it->second.bytes, next);
            }
            m_lastRevision = next;
            moved.emplace_back(uniqueID, it->second.revision);
        }
        // One locked contact turns the result to 0, whatever SetTransferResult chose, but the
        // contacts that were moved are still listed with their new revisions.
        out.Int32(0).Byte(refusedAny ? 0 : m_transferResult).Int32(static_cast<int32_t>(moved.size()));
        for (const auto& [uniqueID, revision] : moved)
            out.ShortText(uniqueID).Time(CDateTime()).Int32(revision);
        break;
    }
    case 99:
        out.Int32(0);
        break;
    default:
        reply.tag = kTagError;
        out.Int32(kErrorUnknownCommand);
        break;
    }
    return reply;
}

void CTestServer::SetServerName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_serverName = name;
}

void CTestServer::SetEmailConfigured(bool configured)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_emailConfigured = configured;
}

void CTestServer::SetUser(const std::string& userName, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_users[userName] = text;
}

void CTestServer::RemoveUser(const std::string& userName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_users.erase(userName);
}

std::optional<std::string> CTestServer::GetUserText(const std::string& userName) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_users.find(userName);
    return it == m_users.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void CTestServer::SetCounter(Counter which, int32_t value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_counters[which] = value;
}

int32_t CTestServer::GetCounter(Counter which) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counters[which];
}

void CTestServer::SetCounterVersion(int32_t version)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_counterVersion = version;
}

void CTestServer::PutEvent(const std::string& uniqueID, StoredObject object)
{
    // Stored as given: neither m_lastRevision nor the counter moves, and the revision in the
    // object has to agree with the one in its bytes. A client that goes by the counters needs
    // SetCounter to notice it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_events[uniqueID] = std::move(object);
}

void CTestServer::PutEvent(const CScheduleEvent& event, const std::string& owner)
{
    // The owner is the one passed in, and the attendee names stay empty, so until the event is
    // changed a summary lists it for that owner only. A change decodes the bytes, and from then on
    // owner and names are those the event itself carries. m_lock is left to the other PutEvent, as
    // the mutex cannot be taken twice.
    MemoryArchive archive;
    CQDStream stream(&archive);
    event.WriteEx(stream, CScheduleEvent::WM_Clipboard);
    // Filed by the id's bytes, as every request names it.
    PutEvent(TextForOutside(event.GetInfo().GetUniqueID()),
             StoredObject{archive.Detach(), event.GetInfo().GetRevision(), owner});
}

void CTestServer::RemoveEvent(const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.erase(uniqueID);
}

bool CTestServer::ChangeAlarmAdvance(const std::string& uniqueID, int32_t advance)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_alarms.find(uniqueID);
    if (it == m_alarms.end())
        return false;
    std::vector<uint8_t>& bytes = it->second.bytes;
    // Tag, version and revision; the firing and occurrence instants; three
    // flags and the sound file, then the advance notice.
    const size_t revisionAt = 8, firesAt = 12, occursAt = 20;
    // Reading starts at the occurrence, offset 20, so the flags lie at 28 and the sound's length
    // at 31. With an empty sound the advance notice is at 35; a longer file name moves it on by as
    // much, which is why its place is read and not fixed.
    CWireReader in(bytes, occursAt);
    const int64_t occurs = in.Int64();
    in.Skip(3);
    in.LongText(bytes.size());
    const size_t advanceAt = in.Position();
    // Overwrites a number where it stands. The width follows the type of the value, so the firing
    // time has to be passed as 64 bits and the other two as 32.
    const auto put = [&](size_t at, auto value) {
        std::vector<uint8_t> written;
        wire::CWireWriter writer(written);
        if constexpr (sizeof value == 8)
            writer.Int64(value);
        else
            writer.Int32(value);
        std::copy(written.begin(), written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(advanceAt, advance);
    // The firing time is kept beside the advance notice and has to move with it: an occurrence at
    // 1000 with 300 seconds' notice fires at 700.
    put(firesAt, static_cast<int64_t>(occurs - advance));
    it->second.revision = ++m_lastRevision;
    put(revisionAt, it->second.revision);
    ++m_counters[kReminders];
    return true;
}

void CTestServer::RemoveAlarm(const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Unlike RemoveEvent and RemoveContact, this moves the counter, so a client sees the removal
    // at its next poll.
    if (m_alarms.erase(uniqueID) > 0)
        ++m_counters[kReminders];
}

void CTestServer::RemoveContact(const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_contacts.erase(uniqueID);
}

void CTestServer::PutContact(const std::string& uniqueID, StoredObject object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_contacts[uniqueID] = std::move(object);
}

void CTestServer::PutContact(const CContact& contact)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    contact.WriteEx(stream, 1);
    // Filed without an owner, so a summary lists it for whichever users are asked for, until a
    // change takes the owner from the bytes.
    PutContact(TextForOutside(contact.UniqueID), StoredObject{archive.Detach(), contact.Revision, {}});
}

void CTestServer::PutAlarm(const std::string& uniqueID, StoredObject object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_alarms[uniqueID] = std::move(object);
}

namespace {

std::optional<StoredObject> Find(const std::map<std::string, StoredObject>& store, const std::string& uniqueID)
{
    const auto it = store.find(uniqueID);
    return it == store.end() ? std::nullopt : std::optional<StoredObject>(it->second);
}

}  // namespace

std::optional<StoredObject> CTestServer::GetEvent(const std::string& uniqueID) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_events, uniqueID);
}

std::optional<StoredObject> CTestServer::GetContact(const std::string& uniqueID) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_contacts, uniqueID);
}

namespace {

std::set<std::string> KeysOf(const std::map<std::string, StoredObject>& objects)
{
    std::set<std::string> ids;
    for (const auto& [uniqueID, object] : objects)
        ids.insert(uniqueID);
    return ids;
}

}  // namespace

std::set<std::string> CTestServer::ContactIDs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return KeysOf(m_contacts);
}

std::set<std::string> CTestServer::EventIDs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return KeysOf(m_events);
}

std::optional<StoredObject> CTestServer::GetAlarm(const std::string& uniqueID) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_alarms, uniqueID);
}

size_t CTestServer::EventCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
}


bool CTestServer::ChangeEvent(const std::string& uniqueID, const std::function<void(CScheduleEvent&)>& edit)
{
    // Works on a copy, so the edit runs without m_lock and may call the server. The lock is taken
    // again for storing, and the revision is chosen only then, so it follows whatever clients
    // changed meanwhile. If the event was removed in between, TakeUpdate finds nothing and the
    // answer is false.
    const auto stored = GetEvent(uniqueID);
    if (!stored)
        return false;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    const auto sent = EditedBytes(stored->bytes, *event, edit);
    if (!sent)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return TakeUpdate(m_events, uniqueID, DecodeEvent(*sent, m_lastRevision + 1), kEvents);
}

bool CTestServer::ChangeContact(const std::string& uniqueID, const std::function<void(CContact&)>& edit)
{
    const auto stored = GetContact(uniqueID);
    if (!stored)
        return false;
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    const auto sent = EditedBytes(stored->bytes, *contact, edit);
    if (!sent)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto lock = m_locks.find(uniqueID);
    // The change stands for another user's. A lock held by a client keeps it out, as the server
    // would; a lock set by SetLock belongs to such a user and lets it through.
    if (lock != m_locks.end() && !lock->second.otherUser)
        return false;
    return TakeUpdate(m_contacts, uniqueID, DecodeContact(*sent, m_lastRevision + 1), kContacts);
}

bool CTestServer::TakeUpdate(std::map<std::string, StoredObject>& store, const std::string& uniqueID,
                             const std::optional<Decoded>& decoded, Counter counter)
{
    const auto it = store.find(uniqueID);
    // An update may not change the unique id: the object would then be filed under a key its own
    // bytes contradict. The checks come before the first change, so a refusal leaves revision,
    // object and counter alone. The caller holds m_lock.
    if (!decoded || decoded->uniqueID != uniqueID || it == store.end())
        return false;
    m_lastRevision = decoded->revision;
    it->second = StoredObject{decoded->bytes, decoded->revision, decoded->owner, decoded->names};
    ++m_counters[counter];
    return true;
}

void CTestServer::AddName(CScheduleName& name)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    name.WriteEx(stream, 1);
    AddNameForm(archive.Detach());
}

void CTestServer::AddNameForm(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Keyed by the user field's bytes, as requests carry it.
    m_namesByUser[FieldText(std::span<const uint8_t>(bytes).subspan(4, 64))] = bytes;
    m_names.push_back(std::move(bytes));
}

void CTestServer::PutSlip(int32_t slipID, int64_t mark, IStreamable& slip)
{
    auto bytes = ObjectBytes(slip);
    std::lock_guard<std::mutex> guard(m_lock);
    // The mark goes out with the list of command 12, the bytes with the fetch of command 13.
    m_slips[slipID] = {mark, std::move(bytes)};
}

void CTestServer::PutCatalogueObject(uint32_t objectClass, int32_t id, IStreamable& object)
{
    auto bytes = ObjectBytes(object);
    std::lock_guard<std::mutex> guard(m_lock);
    m_catalogue[objectClass][id] = std::move(bytes);
}

void CTestServer::PutCustomField(int32_t number, int16_t type, IStreamable& field)
{
    auto bytes = ObjectBytes(field);
    std::lock_guard<std::mutex> guard(m_lock);
    m_customFields[{number, type}] = std::move(bytes);
}

void CTestServer::SetSyncMark(uint32_t objectClass, int64_t mark)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_syncMarks[objectClass] = mark;
}

void CTestServer::PutMessage(int32_t messageID, IStreamable& message)
{
    auto bytes = ObjectBytes(message);
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages[messageID] = std::move(bytes);
}

std::vector<std::vector<uint8_t>> CTestServer::SentMessages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sentMessages;
}

std::map<std::string, std::string> CTestServer::ContactAddresses() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_addresses;
}

std::multiset<std::string> CTestServer::OpenSessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions;
}

void CTestServer::SetLock(const std::string& contactUniqueID, const std::string& holder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty holder releases the lock. A lock set here has no client id and is marked as another
    // user's, so no client counts as holding it, and it stays when connections end.
    if (holder.empty())
        m_locks.erase(contactUniqueID);
    else
        m_locks[contactUniqueID] = HeldLock{holder, {}, true};
}

std::optional<std::string> CTestServer::GetLock(const std::string& contactUniqueID) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_locks.find(contactUniqueID);
    // For a lock a client took, the holder is its client id; for one set by a test, the name given
    // to SetLock.
    return it == m_locks.end() ? std::nullopt : std::optional<std::string>(it->second.holder);
}

int CTestServer::UnlockedChangesRefused() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_unlockedChangesRefused;
}

int CTestServer::LockedTransfersRefused() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lockedTransfersRefused;
}

void CTestServer::SetLocksOutliveConnections(bool outlive)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_locksOutliveConnections = outlive;
}

bool CTestServer::HoldsLock(const std::string& clientID, const std::string& uniqueID) const
{
    // Reads m_locks without taking m_lock, which its callers hold already.
    const auto it = m_locks.find(uniqueID);
    return it != m_locks.end() && !it->second.otherUser && it->second.clientID == clientID;
}

void CTestServer::ConnectionEnded(const std::string& clientID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A client with two connections keeps its locks when the first ends (2 to 1) and loses them
    // with the second. The entry is erased at zero even if locks are to outlive connections, so a
    // client that returns is counted from one.
    if (--m_clientConnections[clientID] > 0)
        return;
    m_clientConnections.erase(clientID);
    if (m_locksOutliveConnections)
        return;
    std::erase_if(m_locks, [&](const auto& entry) { return !entry.second.otherUser && entry.second.clientID == clientID; });
}

void CTestServer::SetFindReply(const wire::FindReply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // From here on command 19 gives this reply whatever is asked; before it is set, the stored
    // events are searched.
    m_findReply = reply;
}

void CTestServer::SetNextTimeReply(const wire::NextTimeReply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nextTimeReply = reply;
}

void CTestServer::SetDoubleBookingReply(const wire::DoubleBookingReply& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_doubleBookingReply = reply;
}

void CTestServer::SetTransferResult(uint8_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_transferResult = result;
}

void CTestServer::SetFault(int32_t command, const Fault& fault)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One fault per command: a new one replaces the old together with what was left of its counts.
    m_faults[command] = fault;
}

void CTestServer::ClearFaults()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.clear();
}

bool CTestServer::HasFault(int32_t command) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_faults.count(command) != 0;
}

void CTestServer::BeforeReply(int32_t command, std::function<void()> action)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One action per command is kept; setting another before the first was used replaces it. It
    // runs once, on a connection's thread and not the test's, so what it touches has to be fit for
    // that.
    m_beforeReply[command] = std::move(action);
}

void CTestServer::BeforeAnswer(int32_t command, std::function<void()> action)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_beforeAnswer[command] = std::move(action);
}

int32_t CTestServer::LastRevision() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastRevision;
}

void CTestServer::SetLastRevision(int32_t revision)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The next accepted change gets this plus one. Objects already stored keep their revisions.
    m_lastRevision = revision;
}

void CTestServer::SetUpdateReplyVersion(int32_t version)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_updateReplyVersion = version;
}

void CTestServer::SetOwnNamesFor(std::set<std::string> users)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Affects names built for users who were not added with AddName; an added name keeps the
    // server it came with.
    m_ownNamesFor = std::move(users);
}

void CTestServer::SetUpdateReplyAttendees(std::vector<std::string> users)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Sent only while the update reply's version is 3 or more, and for an update of an unknown
    // event too.
    m_updateReplyAttendees = std::move(users);
}

std::vector<LoggedRequest> CTestServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::vector<LoggedRequest> CTestServer::RequestsFor(int32_t command) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<LoggedRequest> found;
    for (const auto& request : m_requests)
        if (request.command == command)
            found.push_back(request);
    return found;
}

void CTestServer::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

bool CTestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Counts the whole log since the last ClearRequests, not what arrives from now on: with three
    // requests logged, a wait for one more has to ask for four. The lock is let go while waiting,
    // so connections go on. False when the time runs out first.
    return m_arrived.wait_for(guard, timeout, [&] { return m_requests.size() >= count; });
}

}  // namespace testserver
