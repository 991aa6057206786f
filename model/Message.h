// CMessage: a short notification that a user sends to other users through
// the server; kept in the cache while pending (Notifications, Recipients).
//
// Written (client to server), little-endian:
//   offset  size  field
//   0       4     version, 3
//   4       8     created, UTC seconds
//   12      8     modified, UTC seconds
//   20      8     received, UTC seconds
//   28      1     use mail, 0x00 or 0xFF
//   29      256   sender, zero-terminated, zero-filled (at most 255 bytes)
//   285     32    subject, zero-terminated, zero-filled (at most 31 bytes)
//   317     4+n   names (CEString)
//   ...     4+n   mail addresses (CEString)
//   ...     4+n   text (CEString)
// Read (server to client): version (any), created, modified, received (UTC),
// sender (256), subject (32), each taken up to its first zero byte, names,
// text. The server sends no use-mail flag and no addresses.
//
// Texts cut to a byte limit are cut on a UTF-8 character boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/EString.h"
#include "model/Streamable.h"

struct NotificationRow;

class CMessage : public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 3;
    static constexpr size_t kSenderField = 256;
    static constexpr size_t kSubjectField = 32;

    // All three times now; texts empty; use mail false (only meaningful for
    // messages built to be sent).
    CMessage();
    // The three times now; use mail from the "NotifyMail" setting.
    CMessage(const std::string& sender, const std::string& subject, const std::string& names,
             const std::string& mailAddresses, const std::string& text);
    virtual ~CMessage() = default;

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    // Names text: "(login)" entries separated by ","; a recipient whose name
    // no longer loads is left out. Addresses separated by ",".
    void FromRow(const NotificationRow& row);
    // Recipients by login on the current server (entries not found are left
    // out), then one row per mail address; each recipient once.
    void ToRow(NotificationRow& row) const;

    // A login as it stands between the "(" and ")" of a names text: "(",
    // ")", ",", "[" and "]" become "%40", "%41", "%44", "%91" and "%93".
    static std::string EscapeRecipient(std::string_view login);
    // The reverse: each of those five codes becomes its character.
    static std::string UnescapeRecipient(std::string_view text);
    // What the subject field holds of text: at most 31 bytes, cut on a
    // character boundary.
    static std::string CutSubject(std::string_view text);
    // A message text as received from a server: the curly double quotes of
    // another platform's character set (0xD2, 0xD3) become plain ones and the
    // rest is read as Windows-1252. Only for the wire: a cache row is read as
    // it was stored, where those bytes are the letters Ò and Ó.
    static std::string TextFromOutside(std::string_view bytes);

    int64_t GetCreated() const { return m_created; }
    void SetCreated(int64_t t) { m_created = t; }
    int64_t GetModified() const { return m_modified; }
    void SetModified(int64_t t) { m_modified = t; }
    int64_t GetReceived() const { return m_received; }
    void SetReceived(int64_t t) { m_received = t; }
    const std::string& GetSender() const { return m_sender; }
    void SetSender(std::string s) { m_sender = std::move(s); }
    const std::string& GetSubject() const { return m_subject; }
    void SetSubject(std::string s) { m_subject = std::move(s); }
    const std::string& GetNames() const { return m_names.GetString(); }
    void SetNames(std::string s) { m_names.SetString(std::move(s)); }
    const std::string& GetMailAddresses() const { return m_mailAddresses.GetString(); }
    void SetMailAddresses(std::string s) { m_mailAddresses.SetString(std::move(s)); }
    const std::string& GetText() const { return m_text.GetString(); }
    void SetText(std::string s) { m_text.SetString(std::move(s)); }
    bool GetUseMail() const { return m_useMail; }
    void SetUseMail(bool useMail) { m_useMail = useMail; }

private:
    int64_t m_created = 0;
    int64_t m_modified = 0;
    int64_t m_received = 0;
    std::string m_sender;
    std::string m_subject;
    CEString m_names;
    CEString m_mailAddresses;
    CEString m_text;
    bool m_useMail = false;
};
