// Another client's bytes for the byte-for-byte laws: texts of any byte
// (Windows-1252's unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D often among
// them, a zero now and then), instants at the calendar's ends and in a
// repeated hour, and a reader that names each field of a form it walks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/Wire.h"
#include "model/DateTime.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/TimeUnits.h"

namespace othersbytes {

inline std::string Hex(const std::string& bytes)
{
    std::ostringstream out;
    for (unsigned char c : bytes)
        out << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    return out.str();
}

// A text up to its first zero byte: what the stream form means by it.
inline std::string UpToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Bytes of another client's text, at most longest of them: none, all, or
// any length between; any byte, the code page's unassigned ones often, a
// zero now and then when asked (what follows it means nothing).
inline std::string Text(std::mt19937_64& random, size_t longest, bool zeros = true)
{
    static const unsigned char unassigned[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    size_t length = 0;
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0: length = 0; break;
    case 1: length = longest; break;
    default: length = std::uniform_int_distribution<size_t>(std::min<size_t>(1, longest), longest)(random);
    }
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> which(0, 7);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(which(random) == 0 ? unassigned[byte(random) % std::size(unassigned)] : byte(random));
    if (zeros && length > 0 && std::uniform_int_distribution<int>(0, 4)(random) == 0)
        bytes[std::uniform_int_distribution<size_t>(0, length - 1)(random)] = '\0';
    return bytes;
}

// An instant of any second: often at an end of the calendar or in the first
// or second copy of New York's repeated hour (1 Nov 2026, 1:00-2:00) or
// Kolkata's (14 Oct 1945, 23:00-24:00 as +6:30 became +5:30) or Lord
// Howe's repeated half hour (5 Apr 2026, 1:30-2:00); else
// anywhere from 1900 to 2100.
inline int64_t Instant(std::mt19937_64& random)
{
    constexpr int64_t kNewYorkRepeated = 1793509200;  // 2026-11-01 05:00 UTC, 1:00 EDT
    constexpr int64_t kKolkataRepeated = -764148600;  // 1945-10-14 16:30 UTC, 23:00 +6:30
    constexpr int64_t kLordHoweRepeated = 1775313000;  // 2026-04-04 14:30 UTC, 1:30 +11
    const int64_t edges[] = {kFirstCalendarSecond,
                             kFirstCalendarSecond + 59,
                             kFirstCalendarSecond + kDay - 1,
                             kEndCalendarSecond - 1,
                             kEndCalendarSecond - kHour,
                             kEndCalendarSecond - kDay,
                             0,
                             -1};
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0: return edges[std::uniform_int_distribution<size_t>(0, std::size(edges) - 1)(random)];
    case 1: return kNewYorkRepeated + std::uniform_int_distribution<int64_t>(0, 2 * kHour - 1)(random);
    case 2: return kKolkataRepeated + std::uniform_int_distribution<int64_t>(0, 2 * kHour - 1)(random);
    case 3: return kLordHoweRepeated + std::uniform_int_distribution<int64_t>(0, kHour - 1)(random);
    default: return std::uniform_int_distribution<int64_t>(-2208988800, 4102444800)(random);
    }
}

// Walks a form, naming each field it takes. A text is compared up to its
// first zero byte; a name by its user alone (the rest of a long form is
// the server's).
class CFieldReader {
public:
    explicit CFieldReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return m_fields; }

    std::string Raw(int64_t count)
    {
        if (!m_ok || count < 0 || static_cast<uint64_t>(count) > m_bytes.size() - m_at) {
            m_ok = false;
            return {};
        }
        std::string bytes(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                          m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + static_cast<size_t>(count)));
        m_at += static_cast<size_t>(count);
        return bytes;
    }
    void Put(const std::string& name, const std::string& value)
    {
        if (m_ok && !name.empty())
            m_fields.emplace_back(name, value);
    }
    void Take(const std::string& name, int64_t count) { Put(name, Raw(count)); }
    int32_t Int32(const std::string& name)
    {
        const std::string bytes = Raw(4);
        Put(name, bytes);
        int32_t value = 0;
        if (bytes.size() == 4)
            std::memcpy(&value, bytes.data(), 4);
        return value;
    }
    int16_t Int16(const std::string& name)
    {
        const std::string bytes = Raw(2);
        Put(name, bytes);
        int16_t value = 0;
        if (bytes.size() == 2)
            std::memcpy(&value, bytes.data(), 2);
        return value;
    }
    void Text(const std::string& name) { Put(name, UpToZero(Raw(Int32("")))); }
    // A name: format, user, server; a long form's further fields.
    void Name(const std::string& name, bool longForm)
    {
        Raw(4);
        Put(name, UpToZero(Raw(64)));
        Raw(32);
        if (!longForm)
            return;
        Raw(4 + 1);
        Raw(Int32(""));
        Raw(Int32(""));
        Raw(1 + 4 + 8);
    }
    // Called last: bytes left over are a field of their own.
    void End()
    {
        if (m_ok && m_at != m_bytes.size())
            Put("bytes after the end", std::to_string(m_bytes.size() - m_at));
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// The fields of what was sent against the server's, in order; the first
// difference of each field is a failure naming it.
inline void ExpectSameFields(const CFieldReader& want, const CFieldReader& got)
{
    ASSERT_TRUE(want.ok());
    ASSERT_TRUE(got.ok()) << "the sent form does not read";
    const auto& held = want.Fields();
    const auto& sent = got.Fields();
    for (size_t f = 0; f < std::max(held.size(), sent.size()); ++f) {
        if (f >= held.size() || f >= sent.size()) {
            ADD_FAILURE() << "the sent form has " << sent.size() << " fields, the server's " << held.size();
            return;
        }
        EXPECT_EQ(sent[f].first, held[f].first);
        if (sent[f].first != held[f].first)
            return;
        EXPECT_EQ(Hex(sent[f].second), Hex(held[f].second)) << "field " << held[f].first;
    }
}

// A law's run: CI's own seed and count; with QUENDRA_FULL_SWEEP set, ten
// times as many objects of a fresh seed; QUENDRA_BYTES_SEED=<n> replays a
// seed a failure printed.
struct LawRun {
    uint64_t seed = 0;
    int count = 0;
};
inline LawRun RunOf(uint64_t ciSeed, int ciCount)
{
    const bool deep = std::getenv("QUENDRA_FULL_SWEEP") != nullptr;
    LawRun run{deep ? std::random_device{}() : ciSeed, deep ? 10 * ciCount : ciCount};
    if (const char* given = std::getenv("QUENDRA_BYTES_SEED"))
        run.seed = std::strtoull(given, nullptr, 10);
    return run;
}

// A form read field by field: the server's (true, as held) or a client's
// (false, as sent).
using FormReader = std::function<CFieldReader(const std::vector<uint8_t>&, bool)>;

// The last form the requests sent of each object, by its unique id: a form
// is a request's body past its head (a code, the object's id as a short
// text and, where the command has one, a flag byte).
inline std::map<std::string, std::vector<uint8_t>> LastSentForms(const std::vector<testserver::LoggedRequest>& requests,
                                                                 bool flagByte, const FormReader& read)
{
    std::map<std::string, std::vector<uint8_t>> sent;
    for (const testserver::LoggedRequest& request : requests) {
        wire::CWireReader in(request.body);
        in.Code();
        in.ShortText();
        if (flagByte)
            in.Byte();
        const std::span<const uint8_t> form = in.Rest();
        std::vector<uint8_t> bytes(form.begin(), form.end());
        const CFieldReader fields = read(bytes, false);
        for (const auto& [name, value] : fields.Fields())
            if (name == "unique id")
                sent[value] = bytes;
    }
    return sent;
}

// The form sent of the object of uniqueID against the form the server held.
inline void ExpectSentAsHeld(const std::map<std::string, std::vector<uint8_t>>& sent, const std::string& uniqueID,
                             const std::vector<uint8_t>& held, const FormReader& read)
{
    const auto found = sent.find(uniqueID);
    if (found == sent.end()) {
        ADD_FAILURE() << "never sent";
        return;
    }
    ExpectSameFields(read(held, true), read(found->second, false));
}

}  // namespace othersbytes
