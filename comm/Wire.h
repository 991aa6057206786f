// The byte layout of the server protocol: request and reply headers, the
// primitive encodings, the command table and the errors of an exchange.
//
// Integers are little-endian. A four-character code is the 32-bit constant
// of its letters, first letter most significant, so on the wire its bytes
// come in reverse ("getd" travels as "dteg"). Short texts carry a one-byte
// length, long texts an int32 length; neither is terminated, and both carry
// the text's outside bytes (TextForOutside: Windows-1252). Times are int64
// UTC seconds on the wire and CDateTime local seconds in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/DataDesc.h"
#include "model/DateTime.h"

namespace wire {

constexpr int32_t kRequestMark = 2;
constexpr int32_t kReplyMark = 10;
constexpr size_t kRequestHeaderSize = 40;
constexpr size_t kReplyHeaderSize = 20;
constexpr size_t kClientIDSize = 16;
// Every request that fits is built in the connection's own buffer.
constexpr size_t kRequestBufferSize = 0x6800;
// The largest reply accepted; a header announcing more is never a reason to
// allocate. Up to kMaxSkippedReply the body is read past (the reply was too
// large for one request, which may be asked for in parts); beyond, the header
// is taken for corrupt.
constexpr uint32_t kMaxReplyLength = 64u * 1024 * 1024;
constexpr uint32_t kMaxSkippedReply = 4 * kMaxReplyLength;
// The longest short text.
constexpr size_t kMaxShortText = 255;
// Fields that receive texts from replies.
constexpr size_t kMaxUniqueID = 255;
constexpr size_t kMaxUserName = 63;
constexpr size_t kMaxServerName = 31;

// Request tags and object class codes.
constexpr uint32_t kTagGetData = FourCC("getd");
constexpr uint32_t kTagIsName = FourCC("isNM");
constexpr uint32_t kTagOpenSession = FourCC("IvOp");
constexpr uint32_t kTagCloseSession = FourCC("IvCl");
constexpr uint32_t kTagEventSummary = FourCC("evSm");
constexpr uint32_t kTagCreate = FourCC("crel");
constexpr uint32_t kTagSetData = FourCC("setd");
constexpr uint32_t kTagDelete = FourCC("delo");
constexpr uint32_t kTagSlipSummary = FourCC("pmSm");
constexpr uint32_t kTagMessageSummary = FourCC("ntSm");
constexpr uint32_t kTagFindEvents = FourCC("FndE");
constexpr uint32_t kTagFindTime = FourCC("FnTm");
constexpr uint32_t kTagCheckFree = FourCC("chkF");
constexpr uint32_t kTagLock = FourCC("lock");
constexpr uint32_t kTagContactSummary = FourCC("ctSm");
constexpr uint32_t kTagCustomFieldSummary = FourCC("cuSm");
constexpr uint32_t kTagCategorySummary = FourCC("caSm");
constexpr uint32_t kTagLabelSummary = FourCC("laSm");
constexpr uint32_t kTagKeywordSummary = FourCC("kySm");
constexpr uint32_t kTagAlarmSummary = FourCC("alSm");
constexpr uint32_t kTagTransfer = FourCC("trcn");
constexpr uint32_t kTagHeartbeat = FourCC("htbt");
constexpr uint32_t kTagReply = FourCC("rply");

constexpr uint32_t kCodeServerName = FourCC("SvNm");
constexpr uint32_t kCodeEnd = FourCC("capp");
constexpr uint32_t kCodeCounters = FourCC("svcs");
constexpr uint32_t kCodeByID = FourCC("pcnt");
constexpr uint32_t kCodeNames = FourCC("Schn");
constexpr uint32_t kCodeContactAddress = FourCC("Cota");
constexpr uint32_t kCodePassword = FourCC("pswd");
constexpr uint32_t kClassEvent = FourCC("Shvt");
constexpr uint32_t kClassContact = FourCC("ctct");
constexpr uint32_t kClassAlarm = FourCC("alrm");
constexpr uint32_t kClassSlip = FourCC("slip");
constexpr uint32_t kClassCustomField = FourCC("ccst");
constexpr uint32_t kClassCategory = FourCC("ccat");
constexpr uint32_t kClassLabel = FourCC("labl");
constexpr uint32_t kClassKeyword = FourCC("kywd");
constexpr uint32_t kClassMessage = FourCC("NtMG");
constexpr uint32_t kKindPerson = FourCC("Pers");

// One row of the command table: what the request header carries.
struct Command {
    int32_t number;
    uint32_t tag;
    int32_t bodyKind;
};

constexpr Command kHello{1, kTagGetData, 1};
constexpr Command kQueryName{2, kTagIsName, 1};
constexpr Command kOpenSession{3, kTagOpenSession, 1};
constexpr Command kCloseSession{4, kTagCloseSession, 1};
constexpr Command kChangeCounters{5, kTagGetData, 1};
constexpr Command kEventSummary{6, kTagEventSummary, 3};
constexpr Command kFetchEvent{7, kTagGetData, 2};
constexpr Command kFetchEvents{7, kTagGetData, 1};
constexpr Command kCreateEvent{8, kTagCreate, 2};
constexpr Command kUpdateEvent{9, kTagSetData, 1};
constexpr Command kDeleteEvent{10, kTagDelete, 1};
constexpr Command kFetchNames{11, kTagGetData, 1};
constexpr Command kSlipSummary{12, kTagSlipSummary, 2};
constexpr Command kFetchSlips{13, kTagGetData, 1};
constexpr Command kSendMessage{16, kTagCreate, 1};
constexpr Command kMessageSummary{17, kTagMessageSummary, 1};
constexpr Command kFetchMessage{18, kTagGetData, 1};
constexpr Command kFindEvents{19, kTagFindEvents, 8};
constexpr Command kFindTime{20, kTagFindTime, 6};
constexpr Command kContactAddress{21, kTagSetData, 1};
constexpr Command kCheckDoubleBooking{22, kTagCheckFree, 3};
constexpr Command kLockContact{23, kTagLock, 1};
constexpr Command kCreateContact{24, kTagCreate, 2};
constexpr Command kUpdateContact{25, kTagSetData, 1};
constexpr Command kDeleteContact{26, kTagDelete, 1};
constexpr Command kFetchContact{27, kTagGetData, 2};
constexpr Command kFetchContacts{27, kTagGetData, 1};
constexpr Command kContactSummary{28, kTagContactSummary, 1};
constexpr Command kCustomFieldSummary{30, kTagCustomFieldSummary, 1};
constexpr Command kFetchCustomFields{31, kTagGetData, 1};
constexpr Command kCategorySummary{32, kTagCategorySummary, 1};
constexpr Command kFetchCategories{33, kTagGetData, 1};
constexpr Command kLabelSummary{35, kTagLabelSummary, 1};
constexpr Command kFetchLabels{36, kTagGetData, 1};
constexpr Command kKeywordSummary{37, kTagKeywordSummary, 1};
constexpr Command kFetchKeywords{38, kTagGetData, 1};
constexpr Command kCreateAlarm{39, kTagCreate, 1};
constexpr Command kUpdateAlarm{40, kTagSetData, 2};
constexpr Command kDeleteAlarm{41, kTagDelete, 1};
constexpr Command kFetchAlarm{42, kTagGetData, 1};
constexpr Command kAlarmSummary{43, kTagAlarmSummary, 1};
constexpr Command kChangePassword{44, kTagSetData, 1};
constexpr Command kTransferContacts{45, kTagTransfer, 1};
constexpr Command kHeartbeat{99, kTagHeartbeat, 1};

}  // namespace wire

// Every failure of an exchange or of decoding a reply. The worker catches
// this family and gives the connection up.
class CProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sending or receiving failed, ran out of time, or the peer went away.
class CConnectionLost : public CProtocolError {
public:
    using CProtocolError::CProtocolError;
};

// A reply whose header or body does not hold what it announces.
class CBadReply : public CProtocolError {
public:
    using CProtocolError::CProtocolError;
};

// A reply longer than kMaxReplyLength whose body the exchange read past: the
// connection is still in step, and less may be asked for.
class CReplyTooLarge : public CBadReply {
public:
    using CBadReply::CBadReply;
};

// A reply header without the reply mark: the server speaks another version
// of the protocol.
class CBadReplyMark : public CBadReply {
public:
    explicit CBadReplyMark(int32_t mark);
    int32_t Mark() const { return m_mark; }

private:
    int32_t m_mark;
};

// An error reply: its tag was not "rply"; the code is the body's first int32.
class CServerError : public CProtocolError {
public:
    explicit CServerError(int32_t code);
    int32_t Code() const { return m_code; }

private:
    int32_t m_code;
};

namespace wire {

// Appends the encodings to a byte vector.
class CWireWriter {
public:
    explicit CWireWriter(std::vector<uint8_t>& out) : m_out(out) {}

    CWireWriter& Byte(uint8_t value);
    CWireWriter& Int16(int16_t value);
    CWireWriter& Int32(int32_t value);
    CWireWriter& Int64(int64_t value);
    CWireWriter& Code(uint32_t code) { return Int32(static_cast<int32_t>(code)); }
    // Texts go as their outside bytes; a short text over 255 of them is cut
    // to its first 255, on a character boundary.
    CWireWriter& ShortText(const std::string& text);
    CWireWriter& LongText(const std::string& text);
    // A local time, sent as UTC seconds.
    CWireWriter& Time(const CDateTime& local);
    CWireWriter& Raw(const void* data, size_t size);
    CWireWriter& Raw(std::span<const uint8_t> bytes) { return Raw(bytes.data(), bytes.size()); }
    CWireWriter& Zeros(size_t count);

    size_t Size() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
};

// Reads the encodings from a reply body. Every read is checked against the
// end of the body: reading past it, a negative length or a count whose
// entries cannot fit in what is left throws CBadReply.
class CWireReader {
public:
    explicit CWireReader(std::span<const uint8_t> data, size_t offset = 0);

    uint8_t Byte();
    int16_t Int16();
    int32_t Int32();
    int64_t Int64();
    uint32_t Code() { return static_cast<uint32_t>(Int32()); }
    // Texts are taken as TextFromOutside takes them; one longer than
    // maxLength outside bytes keeps what fits, cut on a character boundary. The
    // position still moves past the whole text.
    std::string ShortText(size_t maxLength = kMaxShortText);
    std::string LongText(size_t maxLength);
    // A UTC time from the wire, as local seconds.
    CDateTime Time();
    void Skip(size_t count);
    // A count of entries that take at least minEntrySize bytes each.
    int32_t Count(size_t minEntrySize);
    std::span<const uint8_t> Rest() const { return m_data.subspan(m_pos); }

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_data.size() - m_pos; }

private:
    const uint8_t* Take(size_t count);

    std::span<const uint8_t> m_data;
    size_t m_pos;
};

// Writes the 40-byte request header at out. The client identifier fills at
// most 16 bytes; the rest stays zero, and 16 characters carry no terminator.
void WriteRequestHeader(uint8_t* out, int32_t totalLength, const Command& command, const std::string& clientID);

struct ReplyHeader {
    int32_t mark = 0;
    int32_t totalLength = 0;
    uint32_t tag = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;

    bool IsSuccess() const { return tag == kTagReply; }
};

ReplyHeader ParseReplyHeader(const uint8_t* bytes);
// The body length a header announces. A mark other than 10 throws
// CBadReplyMark; a total length below 20 (0 included) or above
// kMaxSkippedReply throws CBadReply, one above kMaxReplyLength CReplyTooLarge.
size_t CheckReplyHeader(const ReplyHeader& header);
// The code of an error reply: the body's first int32 (CBadReply when the body
// is shorter).
int32_t ErrorCode(std::span<const uint8_t> body);

}  // namespace wire
