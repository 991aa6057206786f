// Texts where they leave the program and come back: every edge takes a typed
// text to Windows-1252 bytes and those bytes back to the typed text, checked
// against hand-written bytes; the edges kept in the cache are read back as a
// start reads them, and their stored bytes are looked at directly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/AppHelpers.h"
#include "app/ControlChannel.h"
#include "cache/ScheduleServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerMessages.h"
#include "editing/FoundEventsList.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/LogFont.h"
#include "platform/TextEncoding.h"
#include "settings/Settings.h"
#include "tests/app/support/EventFixture.h"
#include "tests/cache/support/CacheFile.h"
#include "views/framework/PrintSettings.h"

namespace {

using RawBytes = std::vector<uint8_t>;

// Packs the low 32 bits of n, least significant byte first, as the hand-built forms below need for
// lengths and numbers: 300 becomes 2C 01 00 00.
std::string Le32Text(size_t n)
{
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((n >> shift) & 0xFF);
    return out;
}

// Comparisons go through hex so that a failure can be read even where the bytes are not valid
// UTF-8. The digits are upper-case to match what SQLite's hex() returns in the queries further
// down.
std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned: where char is signed, 0xC9 would be negative and its shift would index in
    // front of the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Copies byte for byte, zeros included and with no conversion, so that a binary block can be cut
// up with the string functions.
std::string TextOfBytes(const RawBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

RawBytes BytesOfText(const std::string& text)
{
    return RawBytes(text.begin(), text.end());
}

// Typed text and the Windows-1252 bytes it leaves as.
struct TextCase {
    const char* what;
    std::string typed;
    std::string bytes;
};

// One edge: the bytes a text leaves as, and the text read from such bytes
// (null where the edge only writes). limit: the bytes the edge keeps whole
// (0: no fixed field).
struct TextEdge {
    const char* name;
    size_t limit;
    std::function<std::string(const std::string&)> out;
    std::function<std::string(const std::string&)> in;
};

// A text at the limit ending in an upper-case accent, ’ and ®.
TextCase CaseAtLimit(size_t limit)
{
    // The typed ending takes 2 + 3 + 2 = 7 bytes of UTF-8 but only 3 in the code page. With a
    // limit of 31 the typed text has 35 bytes and the text sent exactly 31, so an edge that
    // measured the typed form would cut it. The limit must be at least 3, as the subtraction is
    // unsigned.
    return {"at its byte limit", std::string(limit - 3, 'x') + "\xC3\x89\xE2\x80\x99\xC2\xAE",
            std::string(limit - 3, 'x') + "\xC9\x92\xAE"};
}

const std::vector<TextCase>& EdgeCases()
{
    // In the last two cases the code-page bytes C9 92 and C9 AE also form valid UTF-8 pairs, so a
    // reader that guessed the encoding from the bytes would take each pair for one letter. FC and
    // 93 cannot be read that way. The literals are split before the 5 because a hex escape
    // swallows the hex digits that follow it.
    static const std::vector<TextCase> cases = {
        {"accented", "M\xC3\xBCller1", "M\xFCller1"},
        {"euro and curly quotes", "\xE2\x80\x9C" "5 \xE2\x82\xAC\xE2\x80\x9D", "\x93" "5 \x80\x94"},
        {"upper-case accent then \xE2\x80\x99", "JOS\xC3\x89\xE2\x80\x99S", "JOS\xC9\x92S"},
        {"upper-case accent then \xC2\xAE", "NESCAF\xC3\x89\xC2\xAE", "NESCAF\xC9\xAE"},
    };
    return cases;
}

class TextEdgesTest : public EventFixture {
protected:
    // Starts the client a second time over the cache the test has filled. The names and the server
    // pointer are let go before the application is replaced, and nothing here fills them again.
    // The service pointer must be fetched anew, since it belongs to the application.
    void Restart()
    {
        ann.Reset();
        bob.Reset();
        north = nullptr;
        MakeApp();
        ASSERT_TRUE(app->InitInstance(""));
        service = app->GetScheduleServer();
    }
    static std::string CachePath() { return OLEDBStringSettings[idxOLEDBDBPath]; }
};

// Each direction is compared with the hand-written bytes, not with the output of the other one, so
// two conversion mistakes that cancel out still fail. An edge with a null function is checked in
// its other direction only.
TEST_F(TextEdgesTest, EveryEdgeSendsAndKeepsTheCodePageAndReadsItBack)
{
    const std::vector<TextEdge> edges = {
        {"contact password sent", kMaxPasswordBytes,
         [this](const std::string& text) {
             CContact contact;
             contact.SetCreator(ann.get());
             contact.SetOwner(ann.get());
             contact.SetModifier(ann.get());
             contact.MyPassword = text;
             MemoryArchive archive;
             CQDStream stream(&archive);
             contact.WriteEx(stream, 0);
             const std::string sent = TextOfBytes(archive.Detach());
             // The password is the last text, before the one-byte EnableLogin.
             const size_t n = TextForOutside(text).size();
             // Counted from the end: one closing byte, n bytes of password, then four of length.
             // For a 7-byte password the length starts 12 bytes before the end and the text 8
             // bytes before it.
             EXPECT_EQ(sent.substr(sent.size() - 5 - n, 4), Le32Text(n));
             return sent.substr(sent.size() - 1 - n, n);
         },
         nullptr},
        {"name password received", kMaxPasswordBytes, nullptr,
         [](const std::string& bytes) {
             // The letter and 63 zeros fill a field of 64 bytes, the server name and 27 zeros one
             // of 32. The password has no fixed field: the length in front of it counts code-page
             // bytes, not typed ones.
             std::string form = Le32Text(4) + "a" + std::string(63, '\0') + "north" + std::string(27, '\0') +
                                Le32Text(0x50657273) + std::string(1, '\0') + Le32Text(0) + Le32Text(bytes.size()) + bytes +
                                std::string(1, '\0') + Le32Text(0) + std::string(8, '\0');
             MemoryArchive archive(BytesOfText(form));
             CQDStream stream(&archive);
             CScheduleName name;
             name.Read(stream);
             // Nothing may be left over: a field read at the wrong width would shift the ones
             // after it and show here.
             EXPECT_EQ(archive.Remaining(), 0u);
             return name.GetPassword();
         }},
        {"host link", hostlink::kMaxPassword,
         [this](const std::string& text) {
             TAutoPtr<CScheduleEvent> event = MakeEvent(text, 1772442000, 1772445600);
             const std::string block = TextOfBytes(hostlink::EventDataBlock(*event, 0));
             // Header, status, unique id, then the title.
             const size_t idLength = event->GetInfo().GetUniqueID().size();
             // 16 bytes of header, 4 of status and 4 for the length of the unique id, then the id.
             // With an id of 20 characters the title's length is at 44 and its text at 48.
             const size_t at = 16 + 4 + 4 + idLength;
             const size_t n = TextForOutside(text).size();
             EXPECT_EQ(block.substr(at, 4), Le32Text(n));
             return block.substr(at + 4, n);
         },
         [](const std::string& bytes) {
             // The way in uses a log-in body, a different message from the way out; the text
             // travels as its second length-prefixed field.
             hostlink::LoginBody login;
             EXPECT_TRUE(hostlink::DecodeLogin(BytesOfText(Le32Text(3) + "ann" + Le32Text(bytes.size()) + bytes), login));
             return login.password;
         }},
        {"view face name", LF_FACESIZE - 1,
         [](const std::string& text) {
             LOGFONT font;
             EXPECT_TRUE(font.SetFaceName(text));
             MemoryArchive archive;
             StoreFontBlock(archive, font);
             const std::string block = TextOfBytes(archive.Detach());
             // Five longs and eight bytes, then the name as an archive string.
             EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(block[28])), block.size() - 29);
             return block.substr(29);
         },
         [](const std::string& bytes) {
             MemoryArchive storing;
             LOGFONT blank;
             // A blank font supplies the 28 bytes in front of the name. The length and the name
             // are then added by hand, so that this direction does not depend on how a name is
             // stored.
             StoreFontBlock(storing, blank);
             std::string block = TextOfBytes(storing.Detach()).substr(0, 28);
             block += static_cast<char>(bytes.size());
             block += bytes;
             MemoryArchive archive(BytesOfText(block));
             LOGFONT font;
             LoadFontBlock(archive, font);
             return std::string(font.FaceName());
         }},
        {"found events export", 0,
         [this](const std::string& text) {
             TAutoPtr<CScheduleEvent> event = MakeEvent(text, 1772442000, 1772445600);
             EXPECT_TRUE(service->AddEvent(*event));
             const CFoundEventInfo record{event->GetInfo().GetUniqueID(), text, CDateTime(int64_t{1772442000}),
                                          3600};
             const std::string file = BuildFoundEventsExport(*service, "north", {record});
             // Drops the first line, then steps past five tabs to the sixth field. For a field of
             // 5 characters, quotes included, the start moves one on and the length becomes 3. The
             // cases hold no tab, line end or straight quote that could upset this.
             const std::string line = file.substr(file.find("\r\n") + 2);
             size_t at = 0;
             for (int field = 0; field < 5; ++field)
                 at = line.find('\t', at) + 1;
             // The description is quoted.
             return line.substr(at + 1, line.find('\t', at) - at - 2);
         },
         nullptr},
        {"contacts export", 0,
         [](const std::string& text) {
             CContact contact;
             contact.Title = text;
             const std::string line = contact.GetExportLine(false);
             // The title is the second field, between the first two tabs, and has no quotes to
             // strip.
             const size_t at = line.find('\t') + 1;
             return line.substr(at, line.find('\t', at) - at);
         },
         nullptr},
    };

    for (const TextEdge& edge : edges) {
        // A copy, because the list is shared and static while the case at the limit differs from
        // edge to edge.
        std::vector<TextCase> cases = EdgeCases();
        if (edge.limit != 0)
            cases.push_back(CaseAtLimit(edge.limit));
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(edge.name) + ", " + c.what);
            if (edge.out) {
                EXPECT_EQ(HexOf(edge.out(c.typed)), HexOf(c.bytes));
            }
            if (edge.in) {
                EXPECT_EQ(edge.in(c.bytes), c.typed);
            }
        }
    }
}

// The cache's edges: a contact's and a name's password (kept scrambled), the
// server's own row, and the key of the changes sent without an answer.
TEST_F(TextEdgesTest, TextsKeptInTheCacheAreItsCodePageAndComeBackAfterARestart)
{
    std::vector<TextCase> passwords = EdgeCases();
    passwords.push_back(CaseAtLimit(kMaxPasswordBytes));
    std::vector<TextCase> servers = EdgeCases();
    servers.push_back(CaseAtLimit(CRemoteServer::kMaxName));

    std::vector<int32_t> contactIDs;
    std::vector<int32_t> nameIDs;
    for (size_t i = 0; i < passwords.size(); ++i) {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        contact->SetCreator(ann.get());
        contact->SetOwner(ann.get());
        contact->SetModifier(ann.get());
        contact->MyPassword = passwords[i].typed;
        ASSERT_TRUE(service->AddContact(*contact));
        contactIDs.push_back(contact->GetID());
        TAutoPtr<CScheduleName> name;
        // A user of its own for each case: a repeated name would be found instead of created, and
        // the cases would share one row.
        name.Reset(service->FindOrCreateName("user" + std::to_string(i), "north", CScheduleName::kKindPerson, false,
                                             true));
        ASSERT_TRUE(name);
        name->SetPassword(passwords[i].typed);
        // The password was set on the object only; this writes it to the row.
        service->UpdateName(*name);
        nameIDs.push_back(name->GetID());
    }
    // A start keeps only the servers of its list: the server rows are read
    // back into fresh objects, as a start reads them.
    {
        CPlainDb db(CachePath(), false, OLEDBStringSettings[idxOLEDBDBKey]);
        for (const TextCase& c : servers) {
            SCOPED_TRACE(std::string("server, ") + c.what);
            CRemoteServer server(c.typed, "127.0.0.1", 1, 0);
            // Checks that the constructor kept the name whole before anything is stored, so that a
            // later difference points to the cache.
            ASSERT_EQ(server.GetName(), c.typed);
            ASSERT_TRUE(service->AddServer(server));
            // The number, key and form are the same in each round, so only the server's name tells
            // these changes apart. The count of 1 and the single form read back below depend on
            // that.
            service->NoteChangeSent(1, "sent-1", c.typed, "form");
            const std::string id = std::to_string(server.GetID());
            EXPECT_EQ(db.Text("SELECT hex(ServerName) FROM Servers WHERE ServerID = " + id), HexOf(c.bytes));
            EXPECT_EQ(db.Int("SELECT COUNT(*) FROM SentChanges WHERE hex(ServerName) = '" + HexOf(c.bytes) + "'"), 1);
            CRemoteServer stored;
            ASSERT_TRUE(service->LoadServer(server.GetID(), stored));
            EXPECT_EQ(stored.GetName(), c.typed);
            int32_t found = 0;
            EXPECT_TRUE(service->GetServerIDByName(c.typed, found));
            EXPECT_EQ(found, server.GetID());
            EXPECT_EQ(service->GetChangesSent(1, "sent-1", c.typed), std::vector<std::string>{"form"});
        }
    }

    Restart();
    CPlainDb db(CachePath(), false, OLEDBStringSettings[idxOLEDBDBKey]);
    for (size_t i = 0; i < passwords.size(); ++i) {
        const TextCase& c = passwords[i];
        SCOPED_TRACE(std::string("passwords, ") + c.what);
        const std::string id = std::to_string(contactIDs[i]);
        // The column holds scrambled text. Unscrambling gives the code-page bytes, not the typed
        // text, which is why they are compared with the hand-written ones.
        EXPECT_EQ(HexOf(UnscrambleText(db.Text("SELECT MyPassword FROM Contacts WHERE ContactID = " + id))),
                  HexOf(c.bytes));
        const std::string nameID = std::to_string(nameIDs[i]);
        EXPECT_EQ(HexOf(UnscrambleText(db.Text("SELECT MyPassword FROM Resources WHERE ResourceID = " + nameID))),
                  HexOf(c.bytes));
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(contactIDs[i]));
        ASSERT_TRUE(contact);
        // Read through the service of the new application into a new object, so the typed text can
        // only have come from the stored row.
        EXPECT_EQ(contact->MyPassword, c.typed);
        TAutoPtr<CScheduleName> name;
        name.Reset(service->FindName(nameIDs[i]));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->GetPassword(), c.typed);
    }
}

}  // namespace
