/*
 * Checks a message in its two wire layouts, in its cache row and in its lists of recipients.
 * Written and ReadFrom run the object through a memory archive; what it writes follows the client
 * layout and what it reads follows the server layout, so written bytes can't simply be read back.
 * The row tests use a mock data service to turn resource IDs into names and logins into IDs, and
 * each sets up the fake application first, with a server name where logins are looked up. Times
 * are held as local seconds and travel as UTC.
 */
#include "model/Message.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "cache/commands/RowRecords.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "settings/Settings.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"

namespace {

using ByteVector = std::vector<uint8_t>;
using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

// Local seconds in New York and the UTC seconds they travel as.
constexpr int64_t kCreatedLocal = 1768489200 - 5 * 3600;    // 2026-01-15 10:00 EST
constexpr int64_t kModifiedLocal = 1768491000 - 5 * 3600;   // 2026-01-15 10:30 EST
// July falls in daylight time, so the offset is four hours, not five; a fixed offset would fail
// one of the two seasons.
constexpr int64_t kReceivedLocal = 1782921600 - 4 * 3600;   // 2026-07-01 12:00 EDT

void Append(ByteVector& bytes, std::initializer_list<uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

void AppendText(ByteVector& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

ByteVector Written(CMessage& message)
{
    MemoryArchive ar;
    CQDStream s(&ar);
    message.Write(s);
    return ar.Detach();
}

void ReadFrom(CMessage& message, const ByteVector& bytes)
{
    MemoryArchive ar(bytes);
    CQDStream s(&ar);
    message.Read(s);
}

// 31 characters, which fill the 32-byte subject field together with its terminator.
const std::string kSubject31 = "abcdefghijklmnopqrstuvwxyz01234";

TEST(MessageStream, WritesTheClientLayout)
{
    // The expected bytes are UTC, so the zone must be fixed for the conversion to give the same
    // result on each machine.
    ScopedTimeZone zone("America/New_York");
    CMessage message;
    message.SetCreated(kCreatedLocal);
    message.SetModified(kModifiedLocal);
    message.SetReceived(kReceivedLocal);
    message.SetUseMail(true);
    message.SetSender("ann");
    message.SetSubject(kSubject31);
    message.SetNames("(bob)");
    message.SetMailAddresses("a@x.org");
    message.SetText("hi");

    // Numbers are little-endian: 0x696900F0 is 1768489200, the UTC seconds of the creation time.
    // The local value held in the object is 18000 less, so writing must add the five hours back.
    ByteVector expected = {3, 0, 0, 0,
                      0xF0, 0x00, 0x69, 0x69, 0, 0, 0, 0,   // created, UTC
                      0xF8, 0x07, 0x69, 0x69, 0, 0, 0, 0,   // modified, UTC
                      0x80, 0x39, 0x45, 0x6A, 0, 0, 0, 0,   // received, UTC
                      0xFF};                                // use mail
    AppendText(expected, "ann");
    expected.resize(expected.size() + 253, 0);              // sender field, 256 bytes
    AppendText(expected, kSubject31);
    Append(expected, {0});                                  // subject field, 32 bytes
    Append(expected, {5, 0, 0, 0});
    AppendText(expected, "(bob)");
    Append(expected, {7, 0, 0, 0});
    AppendText(expected, "a@x.org");
    Append(expected, {2, 0, 0, 0, 'h', 'i'});
    EXPECT_EQ(Written(message), expected);
}

TEST(MessageStream, LongSenderAndSubjectAreCutToTheirWindows1252BytesAndZeroFilled)
{
    CMessage message;
    // The é takes two bytes in UTF-8 and one in Windows-1252. Converting before cutting lets 254 +
    // 1 bytes fill the field up to its terminator; cutting the UTF-8 at 255 bytes would split the
    // letter.
    message.SetSender(std::string(254, 's') + "\xC3\xA9" + "tail");  // 255 bytes fit before the terminator
    message.SetSubject(std::string(40, 'j'));
    const ByteVector bytes = Written(message);
    // The sender starts at 4 + 3 * 8 + 1 = 29, after version, times and mail flag; the subject
    // starts at 29 + 256 = 285.
    const ByteVector sender(bytes.begin() + 29, bytes.begin() + 29 + 256);
    const ByteVector subject(bytes.begin() + 285, bytes.begin() + 285 + 32);
    ByteVector expectedSender(254, 's');
    expectedSender.push_back(0xE9);
    expectedSender.resize(256, 0);
    ByteVector expectedSubject(31, 'j');
    expectedSubject.push_back(0);
    EXPECT_EQ(sender, expectedSender);
    EXPECT_EQ(subject, expectedSubject);
}

// The server's layout: no use-mail flag, no addresses.
ByteVector ServerFixture()
{
    // Without the mail flag the sender starts at 28, one byte earlier than in the written layout.
    ByteVector bytes = {99, 0, 0, 0,                                // any version
                   0xF0, 0x00, 0x69, 0x69, 0, 0, 0, 0,
                   0xF8, 0x07, 0x69, 0x69, 0, 0, 0, 0,
                   0x80, 0x39, 0x45, 0x6A, 0, 0, 0, 0};
    AppendText(bytes, "bob");
    Append(bytes, {0, 'x', 'y'});                              // bytes after the terminator
    bytes.resize(bytes.size() + 250, 0);
    // All 32 bytes are text here, so the reader must stop at the end of the field and not look for
    // a zero.
    AppendText(bytes, kSubject31 + "5");                       // 32 bytes, no terminator
    Append(bytes, {10, 0, 0, 0});
    AppendText(bytes, "(ann),(cy)");
    Append(bytes, {5, 0, 0, 0});
    AppendText(bytes, "hello");
    return bytes;
}

TEST(MessageStream, ReadsTheServerLayout)
{
    ScopedTimeZone zone("America/New_York");
    CMessage message;
    // Set beforehand to show that a read leaves the addresses alone, since the layout has no field
    // for them.
    message.SetMailAddresses("kept@x.org");
    ReadFrom(message, ServerFixture());
    EXPECT_EQ(message.GetCreated(), kCreatedLocal);
    EXPECT_EQ(message.GetModified(), kModifiedLocal);
    EXPECT_EQ(message.GetReceived(), kReceivedLocal);
    EXPECT_EQ(message.GetSender(), "bob");
    EXPECT_EQ(message.GetSubject(), kSubject31 + "5");
    EXPECT_EQ(message.GetNames(), "(ann),(cy)");
    EXPECT_EQ(message.GetText(), "hello");
    EXPECT_EQ(message.GetMailAddresses(), "kept@x.org") << "the server sends none";
}

// A message's text is Windows-1252, even where its bytes would read as
// UTF-8; the curly quotes of an older client's character set become plain.
TEST(MessageStream, TheTextIsWindows1252AndOlderCurlyQuotesBecomePlain)
{
    // 0xD2 and 0xD3 are letters in Windows-1252 but become plain quotes here, while 0x92, a curly
    // apostrophe in that code page, stays curly.
    EXPECT_EQ(CMessage::TextFromOutside("say \xD2hi\xD3 \xE9"), "say \"hi\" \xC3\xA9");
    EXPECT_EQ(CMessage::TextFromOutside("JOS\xC9\x92S"), "JOS\xC3\x89\xE2\x80\x99S");
    EXPECT_EQ(CMessage::TextFromOutside("caf\xC3\xA9"), "caf\xC3\x83\xC2\xA9");
}

TEST(MessageStream, TimesOutsideTheCalendarYearsAreHeldToThem)
{
    // So far out, a read's and a write's zone conversions did not undo each
    // other: in New York a time moved on every round trip.
    ScopedTimeZone zone("America/New_York");
    const auto put = [](ByteVector& bytes, size_t at, int64_t value) {
        for (int i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    };
    for (const auto& [sent, held] : TimesOutsideTheCalendarYears()) {
        ByteVector bytes = ServerFixture();
        // The three times sit at 4, 12 and 20 in both layouts, as they come before the mail flag.
        for (size_t at : {4, 12, 20})
            put(bytes, at, sent);
        CMessage message;
        ReadFrom(message, bytes);
        // Written back, each is the held time, in the same place.
        const ByteVector written = Written(message);
        // Starting from the written bytes limits the comparison to the three times.
        ByteVector expected = written;
        for (size_t at : {4, 12, 20})
            put(expected, at, held);
        EXPECT_EQ(written, expected) << sent;
    }
}

TEST(MessageStream, EmptyTextsReadAsEmpty)
{
    ByteVector bytes = ServerFixture();
    // Cuts off both length-prefixed texts, 23 bytes, before two zero lengths take their place.
    bytes.resize(bytes.size() - (4 + 10 + 4 + 5));
    Append(bytes, {0, 0, 0, 0, 0, 0, 0, 0});
    CMessage message;
    message.SetNames("old");
    message.SetText("old");
    ReadFrom(message, bytes);
    EXPECT_EQ(message.GetNames(), "");
    EXPECT_EQ(message.GetText(), "");
}

TEST(MessageStream, TruncatedInputIsRefusedAndLeavesTheMessage)
{
    const ByteVector fixture = ServerFixture();
    // Each shorter prefix must throw with the sender and text untouched, so Read can't assign them
    // until the last field has arrived.
    for (size_t n = 0; n < fixture.size(); ++n) {
        CMessage message;
        message.SetSender("before");
        message.SetText("before");
        EXPECT_THROW(ReadFrom(message, ByteVector(fixture.begin(), fixture.begin() + static_cast<long>(n))),
                     ArchiveError)
            << n;
        EXPECT_EQ(message.GetSender(), "before") << n;
        EXPECT_EQ(message.GetText(), "before") << n;
    }
}

TEST(Message, SendingConstructorStampsOneTimeAndTakesTheMailSetting)
{
    // The setting outlives this test, so it is put back at the end; the checks in between are
    // EXPECTs, which let the test reach that line after a failure.
    const int32_t saved = MailSettings[idxNotifyMail];
    for (int32_t setting : {1, 0}) {
        MailSettings.Write(idxNotifyMail, setting);
        CMessage message("ann", "subject", "(bob)", "a@x.org", "text");
        EXPECT_EQ(message.GetUseMail(), setting != 0);
        // Equal times need one clock reading; separate readings could fall in different seconds.
        EXPECT_EQ(message.GetCreated(), message.GetModified());
        EXPECT_EQ(message.GetCreated(), message.GetReceived());
        EXPECT_EQ(message.GetNames(), "(bob)");
        EXPECT_EQ(message.GetMailAddresses(), "a@x.org");
    }
    MailSettings.Write(idxNotifyMail, saved);
}

// In these tests a recipient row is either a name, with a nonzero resource ID, or a mail address,
// with ID 0. The zeroed struct and the size less one keep the address terminated.
RECIPIENTSBASE Recipient(int32_t id, const char* address)
{
    RECIPIENTSBASE r{};
    r.ResourceID = id;
    std::strncpy(r.EmailAddress, address, sizeof r.EmailAddress - 1);
    return r;
}

TEST(MessageRow, FromRowTakesAddressesAndLeavesOutNamesThatAreGone)
{
    testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app(&server);
    EXPECT_CALL(server, FindName(8)).WillOnce(Return(nullptr));

    NotificationRow row{};
    // Row times are doubles and lose their fraction toward zero: 1700000000.9 gives 1700000000 and
    // -12.5 gives -12, not -13. NaN has no integer value and becomes 0.
    row.Created = 1.7e9 + 0.9;
    row.Modified = std::nan("");
    row.Received = -12.5;
    std::strcpy(row.Subject, "sub");
    std::strcpy(row.SenderResourceName, "ann");
    std::memset(row.NotificationText, 'x', sizeof row.NotificationText);  // no terminator
    // ID 8 resolves to no name and the third entry is empty, so neither leaves anything in the
    // lists, not even a comma.
    row.Recipients = {Recipient(8, ""), Recipient(0, "a@x.org"), Recipient(0, ""), Recipient(0, "b@y.org")};

    CMessage message;
    message.SetNames("old");
    message.FromRow(row);
    EXPECT_EQ(message.GetCreated(), 1700000000);
    EXPECT_EQ(message.GetModified(), 0);
    EXPECT_EQ(message.GetReceived(), -12);
    EXPECT_EQ(message.GetSubject(), "sub");
    EXPECT_EQ(message.GetSender(), "ann");
    EXPECT_EQ(message.GetText(), std::string(sizeof row.NotificationText, 'x'));
    EXPECT_EQ(message.GetNames(), "");
    EXPECT_EQ(message.GetMailAddresses(), "a@x.org,b@y.org");
}

// Only a text from the wire has its other platform's quotes made plain; the
// cache holds what this client wrote, where 0xD2 and 0xD3 are letters.
TEST(MessageRow, TheCachedTextComesBackAsStored)
{
    testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app(&server);
    NotificationRow row{};
    // The letters d and a are written as \x64\x61 because a hex escape takes in as many hex digits
    // as follow; "\xD2da" would be one oversized escape.
    const char stored[] = "\xD2\x64\x61 \xD3la \x93q\x94 \"p\"";
    std::memcpy(row.NotificationText, stored, sizeof stored);
    CMessage message;
    message.FromRow(row);
    EXPECT_EQ(message.GetText(), "\xC3\x92\x64\x61 \xC3\x93la \xE2\x80\x9Cq\xE2\x80\x9D \"p\"");

    NotificationRow back{};
    message.ToRow(back);
    EXPECT_STREQ(back.NotificationText, stored);
}

// A name with one reference, handed over as the data service does.
CScheduleName* NewName(const std::string& login)
{
    auto* name = new CScheduleName();
    name->SetUser(CUser(login, "srv"));
    return name;
}

TEST(MessageRow, NamesAndAddressesGoThroughTheRowAndBack)
{
    testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app(&server);
    app.serverName = "srv";
    EXPECT_CALL(server, FindName(7)).WillOnce(Return(NewName("ann")));
    EXPECT_CALL(server, FindName(9)).WillOnce(Return(NewName("cy")));
    EXPECT_CALL(server, FindNameID("ann", "srv", _)).WillOnce(DoAll(SetArgReferee<2>(7), Return(true)));
    EXPECT_CALL(server, FindNameID("cy", "srv", _)).WillOnce(DoAll(SetArgReferee<2>(9), Return(true)));

    NotificationRow row{};
    // Names and addresses alternate here, but the message holds them in two lists, so ToRow gives
    // back the names first and then the addresses.
    row.Recipients = {Recipient(7, ""), Recipient(0, "a@x.org"), Recipient(9, ""), Recipient(0, "b@y.org")};
    CMessage message;
    message.FromRow(row);
    EXPECT_EQ(message.GetNames(), "(ann),(cy)");
    EXPECT_EQ(message.GetMailAddresses(), "a@x.org,b@y.org");

    NotificationRow back{};
    message.ToRow(back);
    ASSERT_EQ(back.Recipients.size(), 4u);
    EXPECT_EQ(back.Recipients[0].ResourceID, 7);
    EXPECT_EQ(back.Recipients[1].ResourceID, 9);
    EXPECT_STREQ(back.Recipients[2].EmailAddress, "a@x.org");
    EXPECT_STREQ(back.Recipients[3].EmailAddress, "b@y.org");
}

TEST(MessageRow, ToRowLooksUpLoginsOnTheCurrentServerAndAddsEachAddress)
{
    testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app(&server);
    app.serverName = "srv";
    EXPECT_CALL(server, FindNameID("ann", "srv", _)).WillOnce(DoAll(SetArgReferee<2>(7), Return(true)));
    EXPECT_CALL(server, FindNameID("cy", "srv", _)).WillOnce(DoAll(SetArgReferee<2>(9), Return(true)));
    EXPECT_CALL(server, FindNameID("gone", "srv", _)).WillOnce(Return(false));

    CMessage message;
    message.SetCreated(100);
    message.SetModified(200);
    message.SetReceived(300);
    // The space after the comma is skipped and the unknown login drops out without an error, which
    // leaves IDs 7 and 9.
    message.SetNames("(ann), (gone),(cy)");
    message.SetMailAddresses("a@x.org, b@y.org,");
    message.SetSubject(std::string(40, 'j'));
    message.SetSender(std::string(70, 's'));
    message.SetText(std::string(2000, 't'));

    NotificationRow row{};
    std::memset(row.Subject, '?', sizeof row.Subject);
    // An old recipient must be replaced, not added to: four rows are expected below, not five.
    row.Recipients = {Recipient(1, "stale")};
    message.ToRow(row);
    EXPECT_EQ(row.Created, 100.0);
    EXPECT_EQ(row.Modified, 200.0);
    EXPECT_EQ(row.Received, 300.0);
    EXPECT_EQ(std::string(row.Subject), std::string(31, 'j'));
    EXPECT_EQ(row.Subject[31], '\0');
    EXPECT_EQ(std::string(row.SenderResourceName), std::string(63, 's'));
    EXPECT_EQ(std::string(row.NotificationText), std::string(1023, 't'));
    ASSERT_EQ(row.Recipients.size(), 4u);
    EXPECT_EQ(row.Recipients[0].ResourceID, 7);
    EXPECT_EQ(row.Recipients[1].ResourceID, 9);
    for (int i : {0, 1})
        EXPECT_EQ(row.Recipients[i].EmailAddress[0], '\0');
    EXPECT_EQ(row.Recipients[2].ResourceID, 0);
    EXPECT_STREQ(row.Recipients[2].EmailAddress, "a@x.org");
    EXPECT_STREQ(row.Recipients[3].EmailAddress, "b@y.org");
}

TEST(MessageRow, ToRowGivesEachRecipientOneRow)
{
    // Recipients are keyed by name, address and message in the cache: a
    // second row for one of them would fail the whole write.
    testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app(&server);
    app.serverName = "srv";
    EXPECT_CALL(server, FindNameID("ann", "srv", _)).WillRepeatedly(DoAll(SetArgReferee<2>(7), Return(true)));
    // Both spellings resolve to 7, so duplicates are found by resource ID and not by login text.
    EXPECT_CALL(server, FindNameID("Ann", "srv", _)).WillRepeatedly(DoAll(SetArgReferee<2>(7), Return(true)));
    EXPECT_CALL(server, FindNameID("cy", "srv", _)).WillRepeatedly(DoAll(SetArgReferee<2>(9), Return(true)));

    CMessage message;
    message.SetNames("(ann),(cy),(ann),(Ann)");
    const std::string longAddress(254, 'a');
    message.SetMailAddresses("a@x.org,b@y.org, a@x.org," + longAddress + "1," + longAddress + "2,A@x.org");

    NotificationRow row{};
    // ToRow copies this ID into each recipient row.
    row.NotificationID = 5;
    message.ToRow(row);
    ASSERT_EQ(row.Recipients.size(), 6u);
    EXPECT_EQ(row.Recipients[0].ResourceID, 7);
    EXPECT_EQ(row.Recipients[1].ResourceID, 9);
    EXPECT_STREQ(row.Recipients[2].EmailAddress, "a@x.org");
    EXPECT_STREQ(row.Recipients[3].EmailAddress, "b@y.org");
    EXPECT_EQ(std::string(row.Recipients[4].EmailAddress), longAddress) << "cut to the field, then kept once";
    EXPECT_STREQ(row.Recipients[5].EmailAddress, "A@x.org") << "the key compares addresses exactly";
    for (const RECIPIENTSBASE& recipient : row.Recipients)
        EXPECT_EQ(recipient.NotificationID, 5);
}

}  // namespace

// The escape is a percent sign and the character's decimal ASCII code: '(' is 40, so "a(b" travels
// as "a%40b". The message holds the escaped form inside parentheses, and ToRow must undo it before
// FindNameID sees the login.
TEST(MessageRow, RecipientNamesTravelEscapedAndAreLookedUpPlain)
{
    // Each of the five characters that would break the "(name)," list.
    const std::pair<std::string, std::string> cases[] = {
        {"a(b", "(a%40b)"}, {"a)b", "(a%41b)"}, {"a,b", "(a%44b)"}, {"a[b", "(a%91b)"}, {"a]b", "(a%93b)"},
    };
    for (const auto& [login, escaped] : cases) {
        testing::NiceMock<CMockScheduleServer> server;
        CFakeQuendra app(&server);
        app.serverName = "srv";
        EXPECT_CALL(server, FindName(7)).WillOnce(Return(NewName(login)));
        EXPECT_CALL(server, FindNameID(login, "srv", _)).WillOnce(DoAll(SetArgReferee<2>(7), Return(true)));

        NotificationRow row{};
        row.Recipients = {Recipient(7, "")};
        CMessage message;
        message.FromRow(row);
        EXPECT_EQ(message.GetNames(), escaped);
        EXPECT_EQ(CMessage::UnescapeRecipient(escaped.substr(1, escaped.size() - 2)), login);
        EXPECT_EQ(CMessage::EscapeRecipient(login), escaped.substr(1, escaped.size() - 2));

        NotificationRow back{};
        message.ToRow(back);
        ASSERT_EQ(back.Recipients.size(), 1u) << login;
        EXPECT_EQ(back.Recipients[0].ResourceID, 7) << login;
    }
}
