// User message: stream forms and cache rows.
#include "model/Message.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/QDStream.h"
#include "model/QDBlob.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "model/User.h"
#include "platform/TextEncoding.h"
#include "settings/Settings.h"

namespace {

// Copies the outside bytes of text into a fixed field: at most size - 1
// bytes, the rest zero.
template <size_t N>
void FillField(char (&field)[N], std::string_view text)
{
    CopyToBuffer(field, N, std::string(text));
}

// The text of a fixed field up to its first zero byte, never past its end.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return TextOfBuffer(field, N);
}

// Whole seconds of a date column; a value that is no 64-bit count reads as 0.
int64_t ColumnSeconds(double value)
{
    if (!std::isfinite(value) || value <= -9.2e18 || value >= 9.2e18)
        return 0;
    return static_cast<int64_t>(value);
}

void WriteField(IQDStream& stream, const std::string& text, size_t size)
{
    // The last byte stays zero: the field always ends in a terminator.
    std::string field = TextForOutsideCut(text, size - 1);
    field.resize(size, '\0');
    stream.Write(field.data(), static_cast<uint32_t>(size));
}

std::string ReadField(IQDStream& stream, size_t size)
{
    std::string field(size, '\0');
    stream.Read(field.data(), static_cast<uint32_t>(size));
    return TextOfBuffer(field.data(), size);
}

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The non-empty entries of a ","-separated text, blanks around them removed.
std::vector<std::string_view> SplitList(std::string_view text)
{
    std::vector<std::string_view> entries;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view entry = Trim(text.substr(begin, end - begin));
        if (!entry.empty())
            entries.push_back(entry);
        begin = end + 1;
    }
    return entries;
}

// An entry of the names text is "(login)"; a bare login is taken as it is.
std::string_view LoginOf(std::string_view entry)
{
    if (entry.size() >= 2 && entry.front() == '(' && entry.back() == ')')
        return Trim(entry.substr(1, entry.size() - 2));
    return entry;
}

}  // namespace

CMessage::CMessage()
{
    m_created = m_modified = m_received = CDateTime().value;
}

CMessage::CMessage(const std::string& sender, const std::string& subject, const std::string& names,
                   const std::string& mailAddresses, const std::string& text)
    : m_sender(sender), m_subject(subject), m_names(names), m_mailAddresses(mailAddresses), m_text(text)
{
    m_created = m_modified = m_received = CDateTime().value;
    m_useMail = MailSettings[idxNotifyMail] != 0;
}

void CMessage::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLongLong(LocalToUtcSeconds(m_created));
    stream.WriteLongLong(LocalToUtcSeconds(m_modified));
    stream.WriteLongLong(LocalToUtcSeconds(m_received));
    stream.WriteBool(m_useMail);
    WriteField(stream, m_sender, kSenderField);
    WriteField(stream, m_subject, kSubjectField);
    m_names.Write(stream);
    m_mailAddresses.Write(stream);
    m_text.Write(stream);
}

void CMessage::Read(IQDStream& stream)
{
    // Into a copy, so that a failed read leaves the message as it was; the
    // texts start empty (a stored empty text would otherwise keep the old one).
    CMessage read(*this);
    read.m_names = CEString();
    read.m_text = CEString();
    stream.ReadLong();  // version
    read.m_created = ReadLocalTime(stream);
    read.m_modified = ReadLocalTime(stream);
    read.m_received = ReadLocalTime(stream);
    read.m_sender = ReadField(stream, kSenderField);
    read.m_subject = ReadField(stream, kSubjectField);
    read.m_names.Read(stream);
    CQDBlob text;
    text.Read(stream);
    read.m_text.SetString(TextFromOutside(
        std::string_view(reinterpret_cast<const char*>(text.GetData()), static_cast<size_t>(text.GetSize()))));
    *this = std::move(read);
}

namespace {
constexpr std::pair<char, std::string_view> kRecipientEscapes[] = {
    {'(', "%40"}, {')', "%41"}, {',', "%44"}, {'[', "%91"}, {']', "%93"},
};
}  // namespace

std::string CMessage::EscapeRecipient(std::string_view login)
{
    std::string text;
    text.reserve(login.size());
    for (char c : login) {
        const auto* escape = std::find_if(std::begin(kRecipientEscapes), std::end(kRecipientEscapes),
                                          [c](const auto& entry) { return entry.first == c; });
        if (escape != std::end(kRecipientEscapes))
            text += escape->second;
        else
            text += c;
    }
    return text;
}

std::string CMessage::CutSubject(std::string_view text)
{
    return TruncateText(std::string(text), kSubjectField - 1);
}

std::string CMessage::TextFromOutside(std::string_view bytes)
{
    std::string quoted(bytes);
    for (char& c : quoted)
        if (static_cast<unsigned char>(c) == 0xD2 || static_cast<unsigned char>(c) == 0xD3)
            c = '"';
    return TextFromWindows1252(quoted);
}

std::string CMessage::UnescapeRecipient(std::string_view text)
{
    std::string login;
    login.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto* escape = std::find_if(std::begin(kRecipientEscapes), std::end(kRecipientEscapes),
                                          [&](const auto& entry) { return text.substr(at, 3) == entry.second; });
        if (escape != std::end(kRecipientEscapes)) {
            login += escape->first;
            at += 3;
        } else {
            login += text[at++];
        }
    }
    return login;
}

void CMessage::FromRow(const NotificationRow& row)
{
    m_created = ColumnSeconds(row.Created);
    m_modified = ColumnSeconds(row.Modified);
    m_received = ColumnSeconds(row.Received);
    m_sender = FieldText(row.SenderResourceName);
    m_subject = FieldText(row.Subject);
    // The cache holds the text as this client wrote it (a received one with
    // its quotes already made plain): 0xD2 and 0xD3 here are the letters.
    m_text.SetString(FieldText(row.NotificationText));
    std::string names;
    std::string addresses;
    for (const RECIPIENTSBASE& recipient : row.Recipients) {
        if (recipient.ResourceID != 0) {
            TAutoPtr<CScheduleName> name;
            name.Reset(TheScheduleServer().FindName(recipient.ResourceID));
            if (name.get() == nullptr)
                continue;
            if (!names.empty())
                names += ",";
            names += "(" + EscapeRecipient(name->GetUser().GetName()) + ")";
        } else {
            const std::string address = FieldText(recipient.EmailAddress);
            if (address.empty())
                continue;
            if (!addresses.empty())
                addresses += ",";
            addresses += address;
        }
    }
    m_names.SetString(std::move(names));
    m_mailAddresses.SetString(std::move(addresses));
}

void CMessage::ToRow(NotificationRow& row) const
{
    row.Created = static_cast<double>(m_created);
    row.Modified = static_cast<double>(m_modified);
    row.Received = static_cast<double>(m_received);
    FillField(row.Subject, m_subject);
    FillField(row.NotificationText, m_text.GetString());
    FillField(row.SenderResourceName, m_sender);
    row.Recipients.clear();
    // Recipients form the key of their table: a name or an address given
    // twice would fail the insert and with it the whole write of the server.
    const auto add = [&row](const RECIPIENTSBASE& recipient) {
        for (const RECIPIENTSBASE& other : row.Recipients) {
            if (other.ResourceID == recipient.ResourceID &&
                std::strncmp(other.EmailAddress, recipient.EmailAddress, sizeof other.EmailAddress) == 0)
                return;
        }
        row.Recipients.push_back(recipient);
    };
    const std::string serverName = CurrentServerName();
    for (std::string_view entry : SplitList(m_names.GetString())) {
        int32_t id = 0;
        if (!TheScheduleServer().FindNameID(UnescapeRecipient(LoginOf(entry)), serverName, id))
            continue;
        RECIPIENTSBASE recipient{};
        recipient.ResourceID = id;
        recipient.NotificationID = row.NotificationID;
        add(recipient);
    }
    for (std::string_view address : SplitList(m_mailAddresses.GetString())) {
        RECIPIENTSBASE recipient{};
        FillField(recipient.EmailAddress, address);
        recipient.NotificationID = row.NotificationID;
        add(recipient);
    }
}
