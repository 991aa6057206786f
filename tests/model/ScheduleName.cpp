/*
 * Checks how a schedule name is written to and read from a byte stream, turned into a cache row
 * and back, compared, and stored with notices to the document. Expected streams are built by hand
 * with Bytes, so they pin the exact layout. A group writes its members inside its own long form,
 * and reading registers them with the server, whose ids then form the member list. The fixture's
 * mock server and application stand behind the names without being passed to them, so they must
 * exist before a name needs a lookup or scrambles a password.
 */
#include "model/ScheduleName.h"

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/DataDesc.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/HexScrambler.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using Notice = CRecordingDoc::Notice;

constexpr uint32_t kRoom = FourCC("Room");
constexpr uint32_t kPers = FourCC("Pers");
constexpr uint32_t kGrup = FourCC("Grup");

// Scrambles visibly, so that tests see which way a password went.
class CScramblingQuendra : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;
    std::string ScrambleText(const std::string& text) override { return "<" + text + ">"; }
    std::string UnscrambleText(const std::string& text) override
    {
        // Drops the bracket at each end. A text under two characters has no such pair, and size()
        // - 2 would wrap around for it, so it gives an empty result.
        return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    }
};

// Builds a name on the heap for the mock server to return. For a group, members holds the ids of
// its members; for a person the same list holds the groups it belongs to.
CScheduleName* NewName(int32_t id, const std::string& login, uint32_t kind, CIDList members = {})
{
    auto* name = new CScheduleName;
    name->SetID(id);
    name->SetUser(CUser(login, "north"));
    name->SetKind(kind);
    name->GetGroupIDs() = std::move(members);
    return name;
}

// The long form of a name without password or information text.
Bytes LongForm(const std::string& login, uint32_t kind, bool guest, const std::string& mail, int32_t memberCount,
               const ByteVector& members, int64_t revision)
{
    Bytes b;
    // The order is version, login and server in fixed widths, kind, guest flag, mail, password,
    // show-info flag. The 0 is the length of an empty password. An information text would follow
    // only a true flag, so after false the member count comes at once.
    b.I32(4).Fixed(login, 64).Fixed("north", 32).I32(kind).Bool(guest).Text(mail).I32(0).Bool(false);
    b.I32(memberCount).Append(members).I64(revision);
    return b;
}

// Provides the server, application and cache for the name tests. The server is a nice mock and
// tolerates unplanned lookups, while the cache is strict and fails a test on an unplanned call.
class ScheduleNameTest : public ::testing::Test {
protected:
    ScheduleNameTest()
    {
        // Rows store the server as a number, so ToRow needs this lookup; "north" is 7 throughout
        // the class.
        ON_CALL(server, GetServerIDByName("north", _)).WillByDefault(DoAll(SetArgReferee<1>(7), Return(true)));
    }

    // The order of these members matters: the server takes a pointer to the document and the
    // application one to the server, so each must be constructed after what it points to.
    CRecordingDoc doc;
    ::testing::NiceMock<CMockScheduleServer> server{&doc};
    CScramblingQuendra app{&server};
    ::testing::StrictMock<CMockNativeDB> db;
};

// A name without a server must not ask for a server id, and its row then says 0. It also starts as
// a real resource of kind 0, with one reference even when it lives on the stack.
TEST_F(ScheduleNameTest, NewNameDefaultsAndItsRowHasNoServer)
{
    CScheduleName name;
    EXPECT_EQ(name.GetKind(), 0u);
    EXPECT_TRUE(name.IsRealResource());
    EXPECT_FALSE(name.HasServerName());
    EXPECT_FALSE(name.IsGroup());
    EXPECT_FALSE(name.IsPerson());
    EXPECT_EQ(name.GetRefCount(), 1);

    EXPECT_CALL(server, GetServerIDByName(_, _)).Times(0);
    ResourceRow row;
    name.ToRow(row);
    EXPECT_EQ(row.ServerID, 0);
    EXPECT_EQ(row.RealResource, 1);
    EXPECT_EQ(row.ResourceType, 0);
}

// The id list means groups for a person but members for a group, so GetGroupID answers only for a
// non-group with a filled list. Given {5, 9} a person yields 5. A group yields false and leaves
// the caller's variable at -1.
TEST_F(ScheduleNameTest, GroupIdIsTheFirstGroupOfANonGroup)
{
    CScheduleName person;
    person.SetKind(kPers);
    int32_t id = -1;
    EXPECT_FALSE(person.GetGroupID(id));
    person.GetGroupIDs() = {5, 9};
    EXPECT_TRUE(person.GetGroupID(id));
    EXPECT_EQ(id, 5);

    CScheduleName group;
    group.SetKind(kGrup);
    group.GetGroupIDs() = {5, 9};
    id = -1;
    EXPECT_FALSE(group.GetGroupID(id));
    EXPECT_EQ(id, -1);
}

// The short form identifies a name and no more: kind and password are set here and must not
// appear. Plain writing uses this form, so callers who want the rest have to ask for longForm.
TEST_F(ScheduleNameTest, ShortFormIsVersionAndUser)
{
    CScheduleName name;
    name.SetUser(CUser("ann", "north"));
    name.SetKind(kRoom);
    name.SetPassword("secret");
    const ByteVector expected = Bytes().I32(4).Fixed("ann", 64).Fixed("north", 32);
    EXPECT_EQ(WriteToBytes(name), expected);
    EXPECT_EQ(WriteExToBytes(name, CScheduleName::shortForm), expected);
}

// The group has three member ids but writes a count of 2, because 22 can no longer be found. The
// count has to match the members that follow, or a reader would lose its place. The password goes
// out with length 0 and the information not at all, though both are set.
TEST_F(ScheduleNameTest, LongFormOfAGroupCarriesMembersInLongFormWithoutSecrets)
{
    EXPECT_CALL(server, FindName(21)).WillOnce([](int32_t) { return NewName(21, "bob", kPers); });
    EXPECT_CALL(server, FindName(22)).WillOnce(Return(nullptr));  // removed meanwhile
    EXPECT_CALL(server, FindName(23)).WillOnce([](int32_t) { return NewName(23, "room 1", kRoom); });

    CScheduleName group;
    group.SetID(20);
    group.SetUser(CUser("team", "north"));
    group.SetKind(kGrup);
    group.SetGuest(true);
    group.SetMailAddress("team@example.org");
    group.SetPassword("secret");
    group.SetShowInfo(true);
    group.SetInformation("internal note");
    group.SetRevision(0x1122334455);
    group.GetGroupIDs() = {21, 22, 23};

    const ByteVector members = Bytes()
                                   .Append(LongForm("bob", kPers, false, "", 0, {}, 0))
                                   .Append(LongForm("room 1", kRoom, false, "", 0, {}, 0));
    const ByteVector expected = LongForm("team", kGrup, true, "team@example.org", 2, members, 0x1122334455);
    EXPECT_EQ(WriteExToBytes(group, CScheduleName::longForm), expected);
}

// Group a contains b, and b contains a. While a is being written, its second appearance inside b
// gets a member count of 0, which ends what would be an endless recursion.
TEST_F(ScheduleNameTest, GroupsThatContainEachOtherAreWrittenOnce)
{
    ON_CALL(server, FindName(1)).WillByDefault([](int32_t) { return NewName(1, "a", kGrup, {2}); });
    ON_CALL(server, FindName(2)).WillByDefault([](int32_t) { return NewName(2, "b", kGrup, {1}); });
    TAutoPtr<CScheduleName> a;
    a.Reset(NewName(1, "a", kGrup, {2}));

    // The expected bytes are built from the inside out: the empty a, then b around it, then the
    // outer a.
    const ByteVector innerA = LongForm("a", kGrup, false, "", 0, {}, 0);
    const ByteVector b = LongForm("b", kGrup, false, "", 1, innerA, 0);
    EXPECT_EQ(WriteExToBytes(*a, CScheduleName::longForm), LongForm("a", kGrup, false, "", 1, b, 0).Get());
}

// Reading accepts the password and information that writing leaves out. A member in the stream
// carries no id, so the server finds or creates a matching name and the group stores that name's
// id, here 812.
TEST_F(ScheduleNameTest, ReadTakesInformationAndRegistersMembersByTheirCacheId)
{
    Bytes member;
    member.I32(4).Fixed("bob", 64).Fixed("north", 32).I32(kPers).Bool(false).Text("bob@x").Text("pw");
    member.Bool(true).Text("on leave").I32(0).I64(3);
    Bytes bytes;
    // The version is 99 where writing puts 4; reading does not refuse it and follows the same
    // layout.
    bytes.I32(99).Fixed("team", 64).Fixed("north", 32).I32(kGrup).U8(1).Text("t@x").Text("secret");
    bytes.Bool(true).Text("info").I32(1).Append(member).I64(-5);

    EXPECT_CALL(server, FindOrCreateNameLike(_, true)).WillOnce([](const CScheduleName& like, bool) {
        EXPECT_EQ(like.GetUser(), CUser("bob", "north"));
        EXPECT_EQ(like.GetInformation(), "on leave");
        EXPECT_EQ(like.GetPassword(), "pw");
        return NewName(812, "bob", kPers);
    });

    CScheduleName name;
    // These ids must be gone after reading, since the list in the stream replaces the old one.
    name.GetGroupIDs() = {1, 2};
    EXPECT_EQ(ReadFromBytes(name, bytes), 0u);
    EXPECT_EQ(name.GetUser(), CUser("team", "north"));
    EXPECT_TRUE(name.IsGroup());
    EXPECT_TRUE(name.IsGuest());
    EXPECT_EQ(name.GetMailAddress(), "t@x");
    EXPECT_EQ(name.GetPassword(), "secret");
    EXPECT_TRUE(name.GetShowInfo());
    EXPECT_EQ(name.GetInformation(), "info");
    EXPECT_EQ(name.GetRevision(), -5);
    EXPECT_EQ(name.GetGroupIDs(), CIDList({812}));
}

// Members take two different paths: writing fetches them by id with FindName, and reading passes
// them to FindOrCreateNameLike. The group has no password here, because one would not be written
// and the copy would then differ.
TEST_F(ScheduleNameTest, LongFormReadsBackWhatItWrote)
{
    ON_CALL(server, FindName(21)).WillByDefault([](int32_t) {
        CScheduleName* member = NewName(21, "bob", kPers);
        member->SetMailAddress("bob@x");
        return member;
    });
    EXPECT_CALL(server, FindOrCreateNameLike(_, true)).WillOnce([](const CScheduleName& like, bool) {
        EXPECT_EQ(like.GetMailAddress(), "bob@x");
        return NewName(21, "bob", kPers);
    });
    CScheduleName group;
    group.SetUser(CUser("team", "north"));
    group.SetKind(kGrup);
    group.SetMailAddress("team@x");
    group.SetRevision(8);
    group.GetGroupIDs() = {21};
    const ByteVector bytes = WriteExToBytes(group, CScheduleName::longForm);

    CScheduleName copy;
    EXPECT_EQ(ReadFromBytes(copy, bytes), 0u);
    EXPECT_EQ(copy, group);
    // Equality does not look at the group list, so it needs a check of its own.
    EXPECT_EQ(copy.GetGroupIDs(), group.GetGroupIDs());
}

// Damaged input must not leave traces on the server. Members are registered only once the whole
// name has been read, and so a stream that breaks off after a complete member still registers
// nothing.
TEST_F(ScheduleNameTest, BadLongFormsAreRefusedWithoutRegisteringMembers)
{
    EXPECT_CALL(server, FindOrCreateNameLike(_, _)).Times(0);

    const ByteVector valid = LongForm("team", kGrup, false, "m", 1, LongForm("bob", kPers, false, "", 0, {}, 0), 1);
    ExpectEveryPrefixRefused(valid, [](IQDStream& s) {
        CScheduleName n;
        n.Read(s);
    });

    Bytes negativePassword;
    // The -1 stands where the password's length belongs, right after the mail address.
    negativePassword.I32(4).Fixed("a", 64).Fixed("north", 32).I32(kPers).Bool(false).Text("").I32(-1);
    Bytes longPassword;  // more than the cache keeps
    // One byte over the longest password accepted elsewhere in these tests, which is 255. The rest
    // of the form is complete, so only the length can be the cause.
    longPassword.I32(4).Fixed("a", 64).Fixed("north", 32).I32(kPers).Bool(false).Text("").Text(std::string(256, 'p'));
    longPassword.Bool(false).I32(0).I64(0);
    Bytes negativeMembers;
    negativeMembers.I32(4).Fixed("a", 64).Fixed("north", 32).I32(kGrup).Bool(false).Text("").Text("");
    negativeMembers.Bool(false).I32(-1).I64(0);
    Bytes manyMembers;  // more members announced than bytes could hold
    manyMembers.I32(4).Fixed("a", 64).Fixed("north", 32).I32(kGrup).Bool(false).Text("").Text("");
    // After this count only the eight bytes of the revision follow. The read must end with
    // endOfFile instead of setting aside room for a million members.
    manyMembers.Bool(false).I32(1000000).I64(0);

    ByteVector nested = LongForm("leaf", kGrup, false, "", 0, {}, 0);
    // The loop includes the limit itself, so it wraps the leaf in kMaxGroupNesting + 1 groups, one
    // more than is accepted.
    for (int depth = 0; depth <= CScheduleName::kMaxGroupNesting; ++depth)
        nested = LongForm("g", kGrup, false, "", 1, nested, 0);

    const struct {
        const char* what;
        ByteVector bytes;
        ArchiveError::Cause cause;
    } cases[] = {
        {"negative password length", negativePassword, ArchiveError::badLength},
        {"password of 256 bytes", longPassword, ArchiveError::badLength},
        {"negative member count", negativeMembers, ArchiveError::badLength},
        {"member count beyond the data", manyMembers, ArchiveError::endOfFile},
        {"members nested too deep", nested, ArchiveError::badLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScheduleName name;
        // An overlong password and too deep nesting arrive as CRefusedObject, which this handler
        // for ArchiveError catches as well. The next test tells the two apart.
        try {
            ReadFromBytes(name, c.bytes);
            FAIL() << "must throw";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
}

// A name carrying what the cache cannot keep is refused only once it is read
// whole, so that the object carrying it, and the objects after that, read on;
// texts of any length are read whole.
TEST_F(ScheduleNameTest, ANameThatCannotBeHeldIsReadWholeBeforeItIsRefused)
{
    // One byte over the limit and exactly at the limit, to show that the limit itself still
    // belongs to the accepted lengths.
    const std::string tooLong(kMaxPasswordBytes + 1, 'p');
    const std::string kept(kMaxPasswordBytes, 'p');
    const std::string wide(40000, 'm');
    const auto person = [](const std::string& mail, const std::string& password, const std::string& information) {
        Bytes b;
        b.I32(4).Fixed("bob", 64).Fixed("north", 32).I32(kPers).Bool(false).Text(mail).Text(password);
        // The flag says whether a text follows. Writing true without a text would make the reader
        // take the member count for a text length.
        b.Bool(!information.empty());
        if (!information.empty())
            b.Text(information);
        b.I32(0).I64(3);
        return b.Get();
    };
    const auto group = [](const ByteVector& member) {
        Bytes b;
        b.I32(4).Fixed("team", 64).Fixed("north", 32).I32(kGrup).Bool(false).Text("").Text("");
        b.Bool(false).I32(1).Append(member).I64(4);
        return b.Get();
    };
    // Groups of groups, levels deep around a person.
    const auto nested = [&](int levels) {
        // With 0 levels this is the person alone; with 2 it is a group holding a group that holds
        // the person.
        ByteVector bytes = person("", "", "");
        for (int i = 0; i < levels; ++i)
            bytes = group(bytes);
        return bytes;
    };
    const char* const tooDeep = "group members nested too deep";
    const struct {
        const char* what;
        ByteVector bytes;
        const char* refused;  // why, or nullptr: held
    } cases[] = {
        {"its password one byte too long", person("", tooLong, ""), "password too long"},
        {"a member's password one byte too long", group(person("", tooLong, "")), "password too long"},
        {"a password as long as the cache keeps", person("", kept, ""), nullptr},
        {"a mail address of 40,000 bytes", person(wide, "", ""), nullptr},
        {"an information text of 40,000 bytes", person("", "", wide), nullptr},
        {"a member's mail address of 40,000 bytes", group(person(wide, "", "")), nullptr},
        {"members nested as deep as the cache keeps", nested(CScheduleName::kMaxGroupNesting), nullptr},
        {"members nested one level deeper", nested(CScheduleName::kMaxGroupNesting + 1), tooDeep},
        {"members nested 60 levels deep", nested(60), tooDeep},
    };
    // The expectations set in the loop have no action of their own, so accepted cases get their
    // result from here. Clearing the expectations after each case leaves this default in place.
    ON_CALL(server, FindOrCreateNameLike(_, true)).WillByDefault([](const CScheduleName& like, bool) {
        return NewName(5, like.GetUser().GetName(), like.GetKind());
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused name must not register its members, even those already read without trouble.
        // For accepted names the number of calls depends on the nesting, so it is left open.
        EXPECT_CALL(server, FindOrCreateNameLike(_, _))
            .Times(c.refused != nullptr ? ::testing::Exactly(0) : ::testing::AnyNumber());
        Bytes bytes;
        // The extra number stands in for whatever follows the name in a stream. If the refusal
        // came too early or read too far, ReadLong below would return something other than 0x1234.
        bytes.Append(c.bytes).I32(0x1234);  // the next object
        MemoryArchive archive(bytes.Get());
        CQDStream stream(&archive);
        CScheduleName name;
        std::string refused;
        try {
            // The refusal is thrown at the end of the read, so the stream can still be used
            // afterwards. An ordinary ArchiveError is not caught here and would fail the test.
            name.Read(stream);
        } catch (const CRefusedObject& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, c.refused != nullptr ? c.refused : "");
        EXPECT_EQ(stream.ReadLong(), 0x1234) << "the stream stands after the name";
        EXPECT_EQ(archive.Remaining(), 0u);
        ::testing::Mock::VerifyAndClearExpectations(&server);
    }

    // Far deeper is damage: the read ends there, refusing nothing.
    EXPECT_CALL(server, FindOrCreateNameLike(_, _)).Times(0);
    // 60 levels are read to the end and then refused, but at 100 the read gives up partway with a
    // plain ArchiveError. A caller must not continue with the stream after that.
    const ByteVector deepest = nested(100);
    MemoryArchive archive(deepest.data(), deepest.size());
    CQDStream stream(&archive);
    CScheduleName name;
    try {
        name.Read(stream);
        ADD_FAILURE() << "read";
    } catch (const CRefusedObject& e) {
        ADD_FAILURE() << "refused: " << e.what();
    } catch (const ArchiveError&) {
    }
}

// Exactly kMaxGroupNesting groups around a person are accepted. Only the direct member ends up in
// the outer group's list, hence the single id 5.
TEST_F(ScheduleNameTest, NestingUpToTheLimitReads)
{
    ON_CALL(server, FindOrCreateNameLike(_, true)).WillByDefault([](const CScheduleName& like, bool) {
        return NewName(5, like.GetUser().GetName(), like.GetKind());
    });
    ByteVector nested = LongForm("leaf", kPers, false, "", 0, {}, 0);
    for (int depth = 0; depth < CScheduleName::kMaxGroupNesting; ++depth)
        nested = LongForm("g", kGrup, false, "", 1, nested, 0);
    CScheduleName name;
    EXPECT_EQ(ReadFromBytes(name, nested), 0u);
    EXPECT_EQ(name.GetGroupIDs(), CIDList({5}));
}

// Each text has its own bound: the mail address shrinks from 2000 to 1023 characters and the
// information from 300 to 254. The password is stored scrambled and must come back plain.
TEST_F(ScheduleNameTest, RowScramblesThePasswordAndBoundsTexts)
{
    CScheduleName group;
    group.SetID(30);
    group.SetUser(CUser("team", "north"));
    group.SetKind(kGrup);
    group.SetGuest(true);
    group.SetRealResource(false);
    group.SetMailAddress(std::string(2000, 'm'));
    group.SetPassword("pw");
    group.SetShowInfo(true);
    group.SetInformation(std::string(300, 'i'));
    group.SetRevision(1234567890123);
    group.GetGroupIDs() = {31, 32};

    ResourceRow row;
    group.ToRow(row);
    EXPECT_EQ(row.ResourceID, 30);
    EXPECT_EQ(std::string(row.ResourceName), "team");
    EXPECT_EQ(row.ResourceType, static_cast<int32_t>(kGrup));
    EXPECT_EQ(row.ServerID, 7);
    EXPECT_EQ(row.IsGuest, 1);
    EXPECT_EQ(row.RealResource, 0);
    EXPECT_EQ(std::string(row.MailAddress), std::string(1023, 'm'));
    EXPECT_EQ(std::string(row.MyPassword), "<pw>");
    EXPECT_EQ(row.ShowInfo, 1);
    EXPECT_EQ(std::string(row.Information).size(), 254u);
    // The column is a double. A revision of this size is below 2 to the power of 53 and is
    // therefore kept exactly.
    EXPECT_EQ(row.Revision, 1234567890123.0);
    ASSERT_EQ(row.GroupMembers.size(), 2u);
    // In the rows of a group, GroupID repeats the group's own id and MemberID names the member.
    EXPECT_EQ(row.GroupMembers[1].GroupID, 30);
    EXPECT_EQ(row.GroupMembers[1].MemberID, 32);

    CScheduleName loaded;
    loaded.FromRow(row);
    EXPECT_EQ(loaded.GetPassword(), "pw");
    EXPECT_EQ(loaded.GetUser(), CUser("team", "north"));
    EXPECT_EQ(loaded.GetRevision(), 1234567890123);
    EXPECT_EQ(loaded.GetGroupIDs(), CIDList({31, 32}));

    // A person's groups come from the rows that list it, never from itself.
    CScheduleName person;
    person.SetKind(kPers);
    person.GetGroupIDs() = {31};
    // The row still holds the two members of the group above. ToRow has to empty the list for a
    // person, or those entries would be stored under the wrong name.
    person.ToRow(row);
    EXPECT_TRUE(row.GroupMembers.empty());
    // The pairs are group and member. A person takes the first number of each, giving 40 and 41,
    // where a group would take the second.
    row.GroupMembers = {{40, 9}, {41, 9}};
    person.FromRow(row);
    EXPECT_EQ(person.GetGroupIDs(), CIDList({40, 41}));
}

// Scrambles as wide as the application does: 2 + 2 x bytes.
class CHexScramblingNameQuendra : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;
    std::string ScrambleText(const std::string& text) override { return HexScramble(text); }
    std::string UnscrambleText(const std::string& text) override { return HexUnscramble(text); }
};

// Scrambling makes the password longer, so the row needs room for the result and not just for the
// password. 48 bytes become 98, 49 become 100 and 255 become 512. A text cut in the column could
// not be unscrambled to the original.
TEST_F(ScheduleNameTest, PasswordsAsLongAsAStreamCarriesComeBackWholeFromTheRow)
{
    CHexScramblingNameQuendra hex{&server};
    for (const size_t length : {48u, 49u, 255u}) {
        const std::string password(length, 'p');
        Bytes form;
        // The password comes in through a stream, which shows that a length the reader accepts is
        // also one the row can keep.
        form.I32(4).Fixed("a", 64).Fixed("north", 32).I32(kPers).Bool(false).Text("").Text(password);
        form.Bool(false).I32(0).I64(0);
        CScheduleName name;
        ASSERT_EQ(ReadFromBytes(name, form.Get()), 0u) << length;
        ResourceRow row;
        name.ToRow(row);
        CScheduleName back;
        back.FromRow(row);
        EXPECT_EQ(back.GetPassword(), password) << length;
    }
}

// Equality covers user, kind, guest flag, mail address, password and revision. It leaves out the
// information, the show-info and real-resource flags and the group list, so code looking for
// changes in those must compare them itself.
TEST_F(ScheduleNameTest, EqualityIgnoresInformationAndGroups)
{
    auto make = [] {
        CScheduleName name;
        name.SetUser(CUser("ann", "north"));
        name.SetKind(kPers);
        name.SetMailAddress("a@x");
        name.SetPassword("pw");
        name.SetRevision(3);
        return name;
    };
    CScheduleName a = make();
    CScheduleName b = make();
    b.SetInformation("other");
    b.SetShowInfo(true);
    b.SetRealResource(false);
    b.GetGroupIDs() = {4};
    EXPECT_EQ(a, b);

    // Each entry changes one compared field. Password and login differ only in case in two of
    // them, so the comparison must respect case.
    const std::function<void(CScheduleName&)> changes[] = {
        [](CScheduleName& n) { n.SetPassword("PW"); },
        [](CScheduleName& n) { n.SetMailAddress("a@y"); },
        [](CScheduleName& n) { n.SetUser(CUser("Ann", "north")); },
        [](CScheduleName& n) { n.SetGuest(true); },
        [](CScheduleName& n) { n.SetKind(kRoom); },
        [](CScheduleName& n) { n.SetRevision(4); },
    };
    for (const auto& change : changes) {
        CScheduleName c = make();
        change(c);
        EXPECT_NE(a, c);
    }
}

// Names have no store mode in this test: adding, updating and deleting each send one notice, in
// the order of the calls. The id assigned by the insert is used by the notices that follow.
TEST_F(ScheduleNameTest, CacheOperationsNotify)
{
    CScheduleName name;
    name.SetKind(kPers);
    EXPECT_CALL(db, InsertResource(_)).WillOnce([](ResourceRow& row) { row.ResourceID = 50; });
    name.AddToDB(db);
    EXPECT_EQ(name.GetID(), 50);
    EXPECT_CALL(db, UpdateResource(_));
    name.UpdateInDB(db);
    EXPECT_CALL(db, DeleteResource(50));
    name.DeleteFromDB(db);
    // The name keeps id 50 after its deletion and asks for that row again. Finding none,
    // LoadFromDB throws, and the list below shows that the failed load adds no notice.
    EXPECT_CALL(db, GetResource(50, _)).WillOnce(Return(false));
    EXPECT_THROW(name.LoadFromDB(db), INativeDB::Cdb_error);

    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_Name, 50},
        {Notice::Changed, DBOT_Name, 50},
        {Notice::Deleted, DBOT_Name, 50},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

}  // namespace
