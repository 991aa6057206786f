/*
 * Checks permission slips, which pair an owner and a grantee with a 32-bit mask of rights, from
 * construction through streaming to the database cache. The user tests fix the bounded text
 * buffers that slips embed in their stream form. The rights tests set masks directly and ask the
 * slip's query methods about them. The cache tests run against mocks: the schedule server
 * translates users to name ids and back, the database supplies or receives rows, and the document
 * records the notices that follow a successful write.
 */
#include "model/PermissionSlip.h"

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/ScheduleName.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using Notice = CRecordingDoc::Notice;

// Made of bits 0x1, 0x2, 0x4, 0x10, 0x100 and 0x200: viewing and scheduling are in, while private
// events (0x8), deleting (0x80) and the edit bits are out.
constexpr uint32_t kStartupRights = 0x317;

// Sets the default rights, which are shared by all slips, for one scope and puts the former value
// back at its end. The old value is read in the initializer list, before the constructor body
// overwrites it; without the restore, later tests would start from this test's defaults.
class DefaultRights {
public:
    explicit DefaultRights(uint32_t rights) : m_saved(CPermissionSlip::GetDefaultRights())
    {
        CPermissionSlip::SetDefaultRights(rights);
    }
    ~DefaultRights() { CPermissionSlip::SetDefaultRights(m_saved); }

private:
    uint32_t m_saved;
};

// --- users -----------------------------------------------------------------

TEST(User, TextsAreBoundedAndCompareExactly)
{
    // The buffers hold 64 and 32 bytes including the terminator, so 70 and 40 characters are cut
    // to 63 and 31.
    const CUser user(std::string(70, 'n'), std::string(40, 's'));
    EXPECT_EQ(std::string(user.GetName()), std::string(63, 'n'));
    EXPECT_EQ(std::string(user.GetServer()), std::string(31, 's'));

    EXPECT_EQ(CUser("ann", "north"), CUser("ann", "north"));
    EXPECT_NE(CUser("Ann", "north"), CUser("ann", "north"));
    EXPECT_NE(CUser("ann", "North"), CUser("ann", "north"));
    EXPECT_EQ(CUser("ann"), CUser("ann", ""));
}

TEST(User, StreamFormIsBothBuffersZeroFilled)
{
    CUser user("ann", "north");
    user.SetName("a much longer name");
    user.SetName("bob");  // no remains of the longer name go out
    // Both buffers go out whole, 64 + 32 = 96 bytes, with no length prefix. Equal users therefore
    // give equal bytes only if SetName clears what follows the terminator.
    const ByteVector expected = Bytes().Fixed("bob", 64).Fixed("north", 32);
    EXPECT_EQ(WriteToBytes(user), expected);

    CUser copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy, user);
    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CUser u;
        u.Read(s);
    });
}

TEST(User, ReadKeepsAtMost63And31CharactersAndDropsBytesAfterTheTerminator)
{
    // Neither text has a terminator: all 64 and 32 bytes are characters. Read must end the strings
    // itself, which costs the last character of each.
    ByteVector bytes = Bytes().Raw(std::string(64, 'x')).Raw(std::string(32, 'y'));
    CUser user;
    ReadFromBytes(user, bytes);
    EXPECT_EQ(std::string(user.GetName()), std::string(63, 'x'));
    EXPECT_EQ(std::string(user.GetServer()), std::string(31, 'y'));

    // "eve", its terminator and "stale" take 3 + 1 + 5 = 9 bytes, and the zeros fill the name up
    // to 64. The server is one letter and 31 zeros.
    bytes = Bytes().Raw("eve").U8(0).Raw("stale").Zeros(64 - 9).Raw("s").Zeros(31);
    ReadFromBytes(user, bytes);
    EXPECT_EQ(std::string(user.GetName()), "eve");
    // Writing the user again shows that "stale" was dropped from the buffer and not merely hidden
    // behind the terminator.
    EXPECT_EQ(WriteToBytes(user), Bytes().Fixed("eve", 64).Fixed("s", 32).Get());
}

// --- rights ----------------------------------------------------------------

TEST(PermissionSlipRights, OwnAndOtherSlipsStartFromTheDefaults)
{
    DefaultRights defaults(kStartupRights);
    const CPermissionSlip own(CUser("ann", "north"), CUser("ann", "north"));
    // A slip whose owner and grantee are equal gets far more than the defaults. Up to 0x4000000
    // only 0x40, 0x8000 and 0x10000 are clear, which is why TestRight8000 and CanDoubleBook fail
    // below.
    EXPECT_EQ(own.GetRights(), 0x7FE7FBFu);
    EXPECT_TRUE(own.CanViewPrivateEvents());
    EXPECT_TRUE(own.CanEditEventTime());
    EXPECT_TRUE(own.CanDeleteEvents());
    EXPECT_TRUE(own.CanEditEventNames());
    EXPECT_TRUE(own.CanEditEventCustomFields());
    EXPECT_FALSE(own.CanDoubleBook());
    EXPECT_FALSE(own.IsDoubleBookingFree());
    EXPECT_FALSE(own.TestRight8000());
    // This needs bit 0x8000000, which lies above the highest bit in 0x7FE7FBF.
    EXPECT_FALSE(own.CanEditPeopleLimits());

    const CPermissionSlip other("ann", "bob");
    EXPECT_EQ(other.GetRights(), kStartupRights);
    EXPECT_TRUE(other.CanViewEvents());
    EXPECT_TRUE(other.TestRight4());
    EXPECT_TRUE(other.CanScheduleEvents());
    EXPECT_FALSE(other.CanViewPrivateEvents());
    EXPECT_FALSE(other.CanDeleteEvents());
    // The view bit is set in 0x317, but no bit that allows editing a part of an event.
    EXPECT_FALSE(other.CanEditAnyEventPart());

    // Two names that differ in letter case are different users.
    EXPECT_EQ(CPermissionSlip("ann", "Ann").GetRights(), kStartupRights);
    // The empty slip gets no own rights although its users are equal.
    EXPECT_EQ(CPermissionSlip().GetRights(), kStartupRights);
    EXPECT_EQ(CPermissionSlip().GetMoreFlags(), 0u);
}

// Runs each query against three masks: its bit alone, its bit with the view bit 0x2, and
// everything except its bit. CanDeleteEvents, for example, is false for 0x80, true for 0x82 and
// false for 0xFFFFFF7F.
TEST(PermissionSlipRights, EachTestAsksItsBitAndViewWhereNeeded)
{
    struct Case {
        const char* name;
        bool (CPermissionSlip::*test)() const;
        uint32_t bit;
        // True when the right counts only together with the view bit 0x2.
        bool needsView;
    };
    const Case cases[] = {
        {"CanViewEvents", &CPermissionSlip::CanViewEvents, 0x2, false},
        {"TestRight4", &CPermissionSlip::TestRight4, 0x4, true},
        {"CanViewPrivateEvents", &CPermissionSlip::CanViewPrivateEvents, 0x8, true},
        {"CanScheduleEvents", &CPermissionSlip::CanScheduleEvents, 0x10, false},
        {"CanEditEventTime", &CPermissionSlip::CanEditEventTime, 0x20, true},
        {"CanDeleteEvents", &CPermissionSlip::CanDeleteEvents, 0x80, true},
        {"CanViewOwnerContacts", &CPermissionSlip::CanViewOwnerContacts, 0x200, false},
        {"CanAddContacts", &CPermissionSlip::CanAddContacts, 0x400, false},
        {"CanEditContacts", &CPermissionSlip::CanEditContacts, 0x800, false},
        {"CanDeleteContacts", &CPermissionSlip::CanDeleteContacts, 0x1000, false},
        {"CanViewPrivateContacts", &CPermissionSlip::CanViewPrivateContacts, 0x2000, false},
        {"CanSetReminders", &CPermissionSlip::CanSetReminders, 0x4000, false},
        {"TestRight8000", &CPermissionSlip::TestRight8000, 0x8000, false},
        {"CanDoubleBook", &CPermissionSlip::CanDoubleBook, 0x10000, false},
        {"CanEditEventTitle", &CPermissionSlip::CanEditEventTitle, 0x20000, true},
        {"CanEditEventNames", &CPermissionSlip::CanEditEventNames, 0x40000, true},
        {"CanEditEventLabel", &CPermissionSlip::CanEditEventLabel, 0x80000, true},
        {"CanEditEventKeyword", &CPermissionSlip::CanEditEventKeyword, 0x100000, true},
        {"CanEditEventAgenda", &CPermissionSlip::CanEditEventAgenda, 0x200000, true},
        {"CanEditEventWebLink", &CPermissionSlip::CanEditEventWebLink, 0x400000, true},
        {"CanEditEventContacts", &CPermissionSlip::CanEditEventContacts, 0x800000, true},
        {"CanEditEventCustomFields", &CPermissionSlip::CanEditEventCustomFields, 0x1000000, true},
        {"TestContactRight0x2000000", &CPermissionSlip::TestContactRight0x2000000, 0x2000000, false},
        {"TestRight4000000", &CPermissionSlip::TestRight4000000, 0x4000000, false},
        {"IsWebAvailable", &CPermissionSlip::IsWebAvailable, 0x20000000, false},
    };
    CPermissionSlip slip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slip.SetRights(c.bit);
        EXPECT_EQ((slip.*c.test)(), !c.needsView);
        slip.SetRights(c.bit | 0x2);
        EXPECT_TRUE((slip.*c.test)());
        // All other bits are set here, so a query that looked at a wrong or additional bit as an
        // alternative would answer true.
        slip.SetRights(~c.bit);
        EXPECT_FALSE((slip.*c.test)());
    }
    // This query has the opposite sense: it is true while bit 0x100 is clear. The default and own
    // rights both contain that bit.
    slip.SetRights(0);
    EXPECT_TRUE(slip.IsDoubleBookingFree());
    slip.SetRights(0x100);
    EXPECT_FALSE(slip.IsDoubleBookingFree());
}

TEST(PermissionSlipRights, CombinedTests)
{
    struct Case {
        uint32_t rights;
        bool anyPart;
        bool peopleLimits;
        bool contactLimits;
    };
    // People limits need three bits at once: 0x8040002 is 0x8000000 + 0x40000 (edit names) + 0x2
    // (view). Contact limits work alike with 0x10000000 + 0x800000 + 0x2. The limit bits do not
    // count as an editable part by themselves, so 0x8000002 and 0x10000002 give false throughout.
    const Case cases[] = {
        {0x20, false, false, false},                  // edit time without view
        {0x22, true, false, false},
        {0x20000002, true, false, false},             // web availability counts
        {0x20000000, false, false, false},
        {0x8000002, false, false, false},             // people limits without edit names
        {0x8040002, true, true, false},
        {0x8040000, false, false, false},
        {0x10800002, true, false, true},
        {0x10000002, false, false, false},
        {0xDFFFFFFD, false, false, false},            // everything but view
    };
    CPermissionSlip slip;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.rights);
        slip.SetRights(c.rights);
        EXPECT_EQ(slip.CanEditAnyEventPart(), c.anyPart);
        EXPECT_EQ(slip.CanEditPeopleLimits(), c.peopleLimits);
        EXPECT_EQ(slip.CanEditContactLimits(), c.contactLimits);
    }
}

// --- stream and cache ------------------------------------------------------

CPermissionSlip MakeSlip()
{
    CPermissionSlip slip(CUser("ann", "north"), CUser("Everyone", "north"));
    slip.SetUniqueID(0x0A0B0C0D);
    // The top bit is set so that a signed 32-bit field on the way would show up as a sign problem.
    slip.SetRights(0x80000317);
    slip.SetMoreFlags(0x55);
    // Eight different bytes make a wrong byte order or a truncation visible.
    slip.SetLastChanged(0x0102030405060708);
    return slip;
}

TEST(PermissionSlipStream, MatchesFixtureAndReadsBack)
{
    CPermissionSlip slip = MakeSlip();
    // The cache ID is not part of the stream; the copy read back below still has ID 0.
    slip.SetID(77);
    // The layout is fixed at 216 bytes: 8 for the two leading numbers, 96 for each user, 8 for
    // rights and flags, 8 for the time stamp.
    const ByteVector expected = Bytes()
                                    .I32(2)
                                    .I32(0x0A0B0C0D)
                                    .Fixed("ann", 64)
                                    .Fixed("north", 32)
                                    .Fixed("Everyone", 64)
                                    .Fixed("north", 32)
                                    .I32(0x80000317)
                                    .I32(0x55)
                                    .I64(0x0102030405060708);
    EXPECT_EQ(WriteToBytes(slip), expected);

    CPermissionSlip copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy, slip);
    // These fields need checks of their own, since slip equality does not look at them.
    EXPECT_EQ(copy.GetUniqueID(), 0x0A0B0C0D);
    EXPECT_EQ(copy.GetMoreFlags(), 0x55u);
    EXPECT_EQ(copy.GetLastChanged(), 0x0102030405060708);
    EXPECT_EQ(copy.GetID(), 0);

    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CPermissionSlip p;
        p.Read(s);
    });
}

TEST(PermissionSlipStream, EqualityIgnoresIdsFlagsAndStamp)
{
    CPermissionSlip a = MakeSlip();
    CPermissionSlip b = MakeSlip();
    b.SetID(5);
    b.SetUniqueID(6);
    b.SetMoreFlags(7);
    b.SetLastChanged(8);
    EXPECT_EQ(a, b);
    // Flips just the view bit, 0x80000317 to 0x80000315. Each later step starts again from a fresh
    // slip, so only one of rights, grantee and owner differs at a time.
    b.SetRights(a.GetRights() ^ 0x2);
    EXPECT_NE(a, b);
    b = MakeSlip();
    b.SetGrantee(CUser("Guest", "north"));
    EXPECT_NE(a, b);
    b = MakeSlip();
    b.SetOwner(CUser("ann", "south"));
    EXPECT_NE(a, b);
}

// Gives the cache tests a server that knows two users, ann as name id 11 and Everyone as 12. For
// other users FindNameID falls back to the mock's default and returns false. The database mock is
// strict, so a call that a test did not announce fails it.
class PermissionSlipCache : public ::testing::Test {
protected:
    PermissionSlipCache()
    {
        ON_CALL(server, FindNameID("ann", "north", _)).WillByDefault(DoAll(SetArgReferee<2>(11), Return(true)));
        ON_CALL(server, FindNameID("Everyone", "north", _))
            .WillByDefault(DoAll(SetArgReferee<2>(12), Return(true)));
    }

    // Allocates a new name on every call and keeps no pointer to it, so successive lookups yield
    // separate objects.
    static CScheduleName* NewName(const CUser& user)
    {
        auto* name = new CScheduleName;
        name->SetUser(user);
        return name;
    }

    // The order of these members matters: the server is built with a pointer to the document and
    // the app with one to the server, so each target is constructed earlier and destroyed later
    // than its user.
    CRecordingDoc doc;
    ::testing::NiceMock<CMockScheduleServer> server{&doc};
    CFakeQuendra app{&server};
    ::testing::StrictMock<CMockNativeDB> db;
};

TEST_F(PermissionSlipCache, RowCarriesNameIdsAndColumns)
{
    CPermissionSlip slip = MakeSlip();
    slip.SetID(3);
    PERMISSIONSBASE row;
    slip.ToRow(row);
    EXPECT_EQ(row.PermissionID, 3);
    EXPECT_EQ(row.UniqueID, 0x0A0B0C0D);
    EXPECT_EQ(row.OwnerID, 11);
    EXPECT_EQ(row.ResourceID, 12);
    // Compared as unsigned, because as a signed 32-bit number this mask is negative.
    EXPECT_EQ(static_cast<uint32_t>(row.PermissionFlags), 0x80000317u);
    EXPECT_EQ(row.MoreFlags, 0x55);
    // The row keeps the stamp as a double. This value needs more than the 53 bits a double holds
    // exactly, so the expected side goes through the same conversion and rounding.
    EXPECT_EQ(row.LastChanged, static_cast<double>(0x0102030405060708));
}

TEST_F(PermissionSlipCache, SlipWithoutCachedNameIsNotWritten)
{
    for (const char* missing : {"owner", "grantee"}) {
        SCOPED_TRACE(missing);
        CPermissionSlip slip = MakeSlip();
        if (std::string(missing) == "owner")
            slip.SetOwner(CUser("nobody", "north"));
        else
            slip.SetGrantee(CUser("nobody", "north"));
        try {
            slip.AddToDB(db);  // strict mock: no insert may happen
            FAIL() << "must throw";
        } catch (const INativeDB::Cdb_error& e) {
            EXPECT_EQ(e.Message(), "Can't find schedule name");
        }
        EXPECT_THROW(slip.UpdateInDB(db), INativeDB::Cdb_error);
    }
    // A write that fails on a missing name must not announce a change to the document.
    EXPECT_TRUE(doc.Notices().empty());
}

TEST_F(PermissionSlipCache, CacheOperationsNotify)
{
    CPermissionSlip slip = MakeSlip();
    // The database assigns the ID by writing it into the row, and AddToDB copies it back into the
    // slip. The update and delete below depend on it.
    EXPECT_CALL(db, InsertPermission(_)).WillOnce([](PERMISSIONSBASE& row) { row.PermissionID = 40; });
    slip.AddToDB(db);
    EXPECT_EQ(slip.GetID(), 40);
    EXPECT_CALL(db, UpdatePermission(::testing::Field(&PERMISSIONSBASE::OwnerID, 11)));
    slip.UpdateInDB(db);
    EXPECT_CALL(db, DeletePermission(40));
    slip.DeleteFromDB(db);
    // The Added entry already carries 40, so the notice has to be sent after the new ID was taken
    // over from the row.
    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_PermissionSlip, 40},
        {Notice::Changed, DBOT_PermissionSlip, 40},
        {Notice::Deleted, DBOT_PermissionSlip, 40},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

TEST_F(PermissionSlipCache, LoadTakesUsersFromNamesAndRefusesRowsOfMissingNames)
{
    PERMISSIONSBASE stored{};
    stored.PermissionID = 8;
    stored.UniqueID = 21;
    stored.OwnerID = 11;
    stored.ResourceID = 12;
    stored.PermissionFlags = 0x2;
    stored.MoreFlags = 4;
    // The fraction is dropped on loading: 99.75 becomes 99.
    stored.LastChanged = 99.75;
    EXPECT_CALL(db, GetPermission(8, _)).WillRepeatedly(DoAll(SetArgReferee<1>(stored), Return(true)));
    EXPECT_CALL(server, FindName(11)).WillRepeatedly([this](int32_t) {
        return NewName(CUser(std::string(70, 'o'), "north"));
    });
    // The first load finds bob, the second gets null after the owner was found. This catches a
    // load that fills in the slip before both names are known.
    EXPECT_CALL(server, FindName(12))
        .WillOnce([this](int32_t) { return NewName(CUser("bob", "north")); })
        .WillOnce(Return(nullptr));

    CPermissionSlip slip;
    slip.SetID(8);
    slip.LoadFromDB(db);
    EXPECT_EQ(slip.GetOwner(), CUser(std::string(63, 'o'), "north"));
    EXPECT_EQ(slip.GetGrantee(), CUser("bob", "north"));
    EXPECT_EQ(slip.GetUniqueID(), 21);
    EXPECT_EQ(slip.GetRights(), 0x2u);
    EXPECT_EQ(slip.GetMoreFlags(), 4u);
    EXPECT_EQ(slip.GetLastChanged(), 99);

    // The grantee's name is gone meanwhile: the load fails, the slip stays.
    CPermissionSlip other = MakeSlip();
    other.SetID(8);
    try {
        other.LoadFromDB(db);
        FAIL() << "must throw";
    } catch (const INativeDB::Cdb_error& e) {
        EXPECT_EQ(e.Message(), "Can't find schedule name");
    }
    // The stored row has rights 0x2 and other users, so a partly applied load would break this
    // equality. The unique ID is compared separately because equality ignores it.
    EXPECT_EQ(other, MakeSlip());
    EXPECT_EQ(other.GetUniqueID(), MakeSlip().GetUniqueID());

    // Here the row itself is absent, which must also throw and leave the slip as it was.
    EXPECT_CALL(db, GetPermission(9, _)).WillOnce(Return(false));
    CPermissionSlip missing = MakeSlip();
    missing.SetID(9);
    EXPECT_THROW(missing.LoadFromDB(db), INativeDB::Cdb_error);
    EXPECT_EQ(missing, MakeSlip());
}

}  // namespace
