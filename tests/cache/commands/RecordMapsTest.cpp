// Every field of every record through its insert, its update and its read by
// id: each field gets a value no other field has, the stored columns are
// checked by name, and the read gives each field back. A parameter or column
// bound to the wrong field, or with the wrong type, shows up here.
#include "cache/CacheSchema.h"
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"
#include "cache/commands/NameQueries.h"
#include "cache/commands/NameWrites.h"
#include "tests/cache/commands/support/CacheTestDb.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A record field seen without its type: kind says what p points to and size how many bytes it
// takes. The pointer leads into the record given to Fields, so a list may be used only while that
// record lives and stays in place.
struct FieldRef {
    enum Kind { I4, I2, R8, STR } kind;
    const char* name;
    void* p;
    size_t size;
};
// The overloads choose the kind from the declared type of the field. A non-const reference binds
// only to its exact type, so a field of another type stops the build instead of being read with
// the wrong width.
FieldRef Ref(const char* n, int32_t& v) { return {FieldRef::I4, n, &v, 4}; }
FieldRef Ref(const char* n, int16_t& v) { return {FieldRef::I2, n, &v, 2}; }
FieldRef Ref(const char* n, double& v) { return {FieldRef::R8, n, &v, 8}; }
// N is the whole buffer with its terminator, so a text of at most N - 1 characters fits.
template <size_t N> FieldRef Ref(const char* n, char (&v)[N]) { return {FieldRef::STR, n, v, N}; }

// The member name becomes the column name as well, which is why a field is looked up in the schema
// under the name it has in the record. The macro expects the record to be called r.
#define F(x) Ref(#x, r.x)
// The lists are kept by hand: a field missing from its list is neither filled nor compared. The
// order decides only which value Fill gives a field, since the checks look fields up by name.
std::vector<FieldRef> Fields(ALARMSBASE& r)
{
    return {F(AlarmID), F(NextOccurance), F(LastOccurance), F(EventOccurance), F(SoundAlarm), F(DisplayAlarm),
            F(SendAlarm), F(SoundToPlay), F(AdvanceNotice), F(RepeatInterval), F(IgnoreAfter), F(MsgToSend),
            F(UniqueID), F(ScheduledByID), F(ScheduledForID), F(ScheduledOn), F(Revision), F(Reconciled),
            F(AssociatedItemType), F(AssociatedItemID)};
}
std::vector<FieldRef> Fields(EVENTSBASE& r)
{
    return {F(EventID), F(Revision), F(ResourceID), F(EventName), F(EventLocation), F(EventUniqueID),
            F(PrivateEvent), F(WebAvailable), F(DTStatus), F(CreateDate), F(ModifiedDate), F(EventStart),
            F(EventEnd), F(HowOften), F(RepeatUntil), F(DaylyExceptions), F(MonthlyExceptions),
            F(WeeklyExceptions), F(Frequency), F(EventAgenda), F(EventLabel), F(Link), F(LastModByID), F(Deleted),
            F(Reconciled), F(EventScript), F(TimeZone), F(LabelID), F(KeywordID), F(Custom1), F(Custom1Name),
            F(Custom2), F(MinMaxPeople), F(MinPeople), F(MaxPeople), F(MinMaxContacts), F(MinContacts),
            F(MaxContacts)};
}
std::vector<FieldRef> Fields(NOTIFICATIONSBASE& r)
{
    return {F(NotificationID), F(ServerID), F(NotificationText), F(Subject), F(Created), F(Modified), F(Received),
            F(SenderResourceName), F(UseEmail)};
}
std::vector<FieldRef> Fields(RESOURCESBASE& r)
{
    return {F(IsGuest), F(MailAddress), F(RealResource), F(ResourceID), F(ResourceName), F(ResourceType),
            F(ServerID), F(ServerName), F(Revision), F(MyPassword), F(ShowInfo), F(Information)};
}
std::vector<FieldRef> Fields(PERMISSIONSBASE& r)
{
    return {F(PermissionID), F(UniqueID), F(OwnerID), F(ResourceID), F(PermissionFlags), F(MoreFlags),
            F(LastChanged)};
}
std::vector<FieldRef> Fields(SERVERSBASE& r)
{
    return {F(Active), F(LastPermissionUpdate), F(OldChangeCount), F(OldNameCount), F(OldNotifyCount),
            F(OldPermissionCount), F(OldContactCount), F(OldCategoryCount), F(OldCustomFieldCount),
            F(OldLabelCount), F(OldKeywordCount), F(OldAlarmCount), F(LastCustomFieldUpdate),
            F(LastCategoryUpdate), F(LastLabelUpdate), F(LastKeywordUpdate), F(LastNameUpdate),
            F(DefaultCategoryID), F(Port), F(ServerAddress), F(ServerID), F(ServerName), F(EmailConfigured)};
}
std::vector<FieldRef> Fields(CATEGORIESBASE& r)
{
    return {F(CategoryID), F(UniqueID), F(ServerID), F(CategoryName), F(IsDefault), F(Revision), F(Deleted),
            F(ServerName)};
}
std::vector<FieldRef> Fields(CUSTOMFIELDSBASE& r)
{
    return {F(ServerID), F(FieldType), F(FieldNumber), F(FieldName), F(ServerName), F(Revision)};
}
std::vector<FieldRef> Fields(LABELSBASE& r)
{
    return {F(LabelID), F(UniqueID), F(ServerID), F(LabelName), F(ColorRed), F(ColorGreen), F(ColorBlue),
            F(Revision), F(Deleted), F(ServerName)};
}
std::vector<FieldRef> Fields(KEYWORDSBASE& r)
{
    return {F(KeywordID), F(UniqueID), F(ServerID), F(KeywordName), F(Revision), F(Deleted), F(ServerName)};
}
std::vector<FieldRef> Fields(CONTACTSBASE& r)
{
    return {F(ContactID), F(Salutation), F(FirstName), F(MiddleInitial), F(LastName), F(Title), F(CompanyName),
            F(Address1), F(Address2), F(City), F(State), F(Country), F(Zipcode), F(SalutationShip),
            F(FirstNameShip), F(MiddleInitialShip), F(LastNameShip), F(TitleShip), F(CompanyNameShip),
            F(Address1Ship), F(Address2Ship), F(CityShip), F(StateShip), F(CountryShip), F(ZipcodeShip),
            F(BusinessPh), F(HomePh), F(Fax), F(MobilePh), F(Email), F(Status), F(CategoryID), F(ContactDate),
            F(Notes), F(Private), F(Web), F(Info), F(ContactNumber), F(Custom1), F(Custom2), F(Custom3), F(Custom4),
            F(Custom5), F(Custom6), F(Custom7), F(Custom8), F(Custom9), F(Custom10), F(ResourceID), F(CreatedOn),
            F(LastModified), F(UniqueID), F(Reconciled), F(Revision), F(Marked), F(OwnerID), F(ModifierID),
            F(OwnerChangedOn), F(MyPassword), F(EnableLogin)};
}
// ExpectRead looks up each of these names in the list for CONTACTSBASE, so a name added here must
// be there too. The positions may differ between the two lists.
std::vector<FieldRef> Fields(CONTACTSLISTINFO& r)
{
    return {F(ContactID), F(Salutation), F(FirstName), F(MiddleInitial), F(LastName), F(Title), F(CompanyName),
            F(Address1), F(Address2), F(City), F(State), F(Country), F(Zipcode), F(BusinessPh), F(HomePh), F(Fax),
            F(MobilePh), F(Email), F(Status), F(CategoryID), F(ContactDate), F(OwnerID), F(Marked)};
}
std::vector<FieldRef> Fields(CONTACTSUIDREV& r) { return {F(ContactID), F(UniqueID), F(Reconciled), F(Revision)}; }
#undef F

// Gives null for a field that is no column of the table, such as ServerName in Categories. Fill
// then treats the field as a plain value, and ExpectStored passes over it. Names are compared with
// their case.
const CacheColumn* Column(const char* table, const char* name)
{
    for (const CacheTable& t : CacheSchemaTables())
        if (std::strcmp(t.name, table) == 0)
            for (const CacheColumn& c : t.columns)
                if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// Fills every field but the keys with a value of its own for the given pass.
// BIT columns can only hold 0 and -1: they alternate, and flip between passes.
template <class R>
void Fill(R& r, const char* table, int pass, const std::set<std::string>& keep = {})
{
    int i = 0;
    for (const FieldRef& f : Fields(r)) {
        // Counted before the skip, so a kept field does not shift the others: the field at
        // position 5 has the value of position 5 in both passes.
        ++i;
        if (keep.count(f.name)) continue;
        const CacheColumn* c = Column(table, f.name);
        bool bit = c && std::strcmp(c->type, "BIT") == 0;
        switch (f.kind) {
        // The third field gets 100031 in pass 1 and 200031 in pass 2. Neither fits in 16 bits, so
        // a parameter or column bound too narrow changes the value and is noticed.
        case FieldRef::I4: *static_cast<int32_t*>(f.p) = pass * 100000 + i * 10 + 1; break;
        // The longest list has 60 fields, so pass * 100 + i never meets a value of the other pass:
        // position 60 gives 160, then 260. For a BIT, position 5 gives 0 in pass 1 because 5 + 1
        // is even, and -1 in pass 2.
        case FieldRef::I2:
            *static_cast<int16_t*>(f.p) = bit ? static_cast<int16_t>((i + pass) % 2 ? -1 : 0)
                                              : static_cast<int16_t>(pass * 100 + i);
            break;
        // Whole numbers of this size are exact in a double, so the checks can ask for equality
        // without a tolerance. Position 12 in pass 1 gives 1700012001.
        case FieldRef::R8: *static_cast<double*>(f.p) = 1'700'000'000.0 + i * 1000 + pass; break;
        case FieldRef::STR: {
            // Position 8 of the alarm list gives "18SoundToPlay" in pass 1 and "28SoundToPlay" in
            // pass 2.
            std::string text = std::to_string(pass) + std::to_string(i) + f.name;
            // Long buffers get a text that fills them, to show nothing is cut.
            if (f.size > 300) text.resize(f.size - 1, 'x');
            // The checks compare with what the buffer holds after this copy, not with the text
            // built above, so a buffer too short for the whole text does no harm.
            CopyTextCut(static_cast<char*>(f.p), f.size, text.data(), text.size());
            break;
        }
        }
    }
}

class RecordMaps : public ::testing::Test {
protected:
    // The names, categories, labels, keywords and custom fields have no server name of their own
    // in their tables. Their reads are expected to give back "Srv", so this server row has to
    // exist before any of them runs.
    void SetUp() override
    {
        SERVERSBASE s{};
        s.ServerID = kServer;
        std::strcpy(s.ServerName, "Srv");
        CInsertServer insert(&s);
        ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    }

    // Each field that is a column of the table, as stored in the row.
    template <class R>
    void ExpectStored(R& r, const char* table, const std::string& where)
    {
        // The condition must pick out a single row, as only the first row of the result is looked
        // at. The text of the query names one column, so a value stored under a neighbouring name
        // cannot pass.
        for (const FieldRef& f : Fields(r)) {
            if (!Column(table, f.name)) continue;
            SCOPED_TRACE(std::string(table) + "." + f.name);
            std::string sql = std::string("SELECT ") + f.name + " FROM " + table + " WHERE " + where;
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db.Source().Handle(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW) << sql;
            switch (f.kind) {
            // Read as 64 bits, so a stored value wider than the field is not cut down to a match.
            case FieldRef::I4: EXPECT_EQ(sqlite3_column_int64(s, 0), *static_cast<int32_t*>(f.p)); break;
            case FieldRef::I2: EXPECT_EQ(sqlite3_column_int64(s, 0), *static_cast<int16_t*>(f.p)); break;
            case FieldRef::R8: EXPECT_EQ(sqlite3_column_double(s, 0), *static_cast<double*>(f.p)); break;
            case FieldRef::STR:
                EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), static_cast<char*>(f.p));
                break;
            }
            // The text returned by sqlite3_column_text belongs to the statement and ends with it,
            // so the comparison has to come before this call.
            sqlite3_finalize(s);
        }
    }

    // Each field of `read` equals the same field of `expected`, but those left out.
    template <class R, class E>
    void ExpectRead(R& read, E& expected, const std::set<std::string>& notSelected = {})
    {
        // The two records may be of different types, as when a list row is checked against the
        // full contact. Fields are paired by name, and each one of `read` needs a partner of the
        // same kind in `expected`; further fields of `expected` are not looked at.
        auto got = Fields(read);
        auto want = Fields(expected);
        for (const FieldRef& g : got) {
            if (notSelected.count(g.name)) continue;
            SCOPED_TRACE(g.name);
            const FieldRef* w = nullptr;
            for (const FieldRef& c : want)
                if (std::strcmp(c.name, g.name) == 0) w = &c;
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(g.kind, w->kind);
            // Texts are compared up to their terminator, since the bytes behind it may differ. For
            // numbers the equal kind also means equal size, so comparing g.size bytes stays within
            // both fields.
            if (g.kind == FieldRef::STR)
                EXPECT_STREQ(static_cast<char*>(g.p), static_cast<char*>(w->p));
            else
                EXPECT_EQ(std::memcmp(g.p, w->p, g.size), 0);
        }
    }

    // The caller sets the key fields of q first. A failed ASSERT leaves only this helper and marks
    // the test as failed; the caller still goes on with its next line.
    template <class Q>
    void ReadFirst(Q& q)
    {
        ASSERT_EQ(q.Prepare(db.Session()), S_OK);
        ASSERT_EQ(q.Open(db.Session()), S_OK);
        ASSERT_EQ(q.MoveFirst(), S_OK);
    }

    // Insert, check, update, check, read: for the records keyed by one id.
    template <class R, class Insert, class Update, class Read>
    void RoundTrip(const char* table, const char* key, int32_t R::*id, const std::set<std::string>& keys,
                   const std::set<std::string>& notSelected, void (*prepare)(R&) = nullptr)
    {
        // One record object serves the whole trip: it is what the insert and the update write, and
        // what the row and the read are measured against. The key is 7 throughout, so one
        // condition finds the row before and after the update.
        SCOPED_TRACE(table);
        auto r = std::make_unique<R>();
        // No field is kept in this pass, so the id gets a made-up value too and has to be set to 7
        // afterwards.
        Fill(*r, table, 1);
        (*r).*id = 7;
        // Runs after each Fill, which would otherwise overwrite the values it sets, such as the id
        // and name of the server.
        if (prepare) prepare(*r);
        std::string where = std::string(key) + " = 7";
        Insert insert(r.get());
        ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK) << db.Session().ErrorDescription();
        ExpectStored(*r, table, where);

        // The keys keep their values, or the update would look for a row that does not exist. The
        // other fields all change, so a column the update leaves out still shows its value from
        // pass 1, unless prepare fixes it.
        Fill(*r, table, 2, keys);
        if (prepare) prepare(*r);
        // An update copies the record when it is built, so it can be made only after the fill and
        // prepare.
        auto update = std::make_unique<Update>(*r);
        ASSERT_EQ(RunTransaction(db.Session(), {update.get()}), S_OK) << db.Session().ErrorDescription();
        ExpectStored(*r, table, where);

        auto read = std::make_unique<Read>();
        // The id is both the search key and a field of the record that is read, so it goes into
        // the record part of the query before it is opened.
        static_cast<R&>(*read).*id = 7;
        ReadFirst(*read);
        ExpectRead(static_cast<R&>(*read), *r, notSelected);
    }

    // The custom field test also writes this number as a literal in its condition; the two must
    // change together.
    static constexpr int32_t kServer = 3;
    CacheTestDb db;
};

TEST_F(RecordMaps, EventsAndReminders)
{
    // Neither record has a server reference, so no prepare step is needed. Both trips use id 7,
    // each in its own table.
    RoundTrip<ALARMSBASE, CInsertAlarm, CUpdateAlarm, CAlarmByID>("Alarms", "AlarmID", &ALARMSBASE::AlarmID,
                                                                 {"AlarmID"}, {});
    RoundTrip<EVENTSBASE, CInsertEvent, CUpdateEvent, CEventByID>("Events", "EventID", &EVENTSBASE::EventID,
                                                                 {"EventID"}, {});
}

TEST_F(RecordMaps, NamesPermissionsAndServers)
{
    // The id and the name must both agree with the row from SetUp: the id is stored in the name's
    // row, while the name is compared with what the read returns.
    auto onServer = [](RESOURCESBASE& r) {
        r.ServerID = kServer;
        std::strcpy(r.ServerName, "Srv");
    };
    // ServerID is not among the fields this read returns, so it is left out there, but
    // ExpectStored still checks its column. The plus turns the lambda, which captures nothing,
    // into the function pointer RoundTrip takes.
    RoundTrip<RESOURCESBASE, CInsertResource, CUpdateResource, CResourceByID>(
        "Resources", "ResourceID", &RESOURCESBASE::ResourceID, {"ResourceID"}, {"ServerID"}, +onServer);
    // This server gets id 7 and stands beside server 3 from SetUp, so the update also has a second
    // row it must not hit.
    RoundTrip<SERVERSBASE, CInsertServer, CUpdateServer, CServerByID>("Servers", "ServerID", &SERVERSBASE::ServerID,
                                                                     {"ServerID"}, {});

    // A slip is found by owner and grantee; its id and unique id are rewritten.
    PERMISSIONSBASE p{};
    Fill(p, "Permissions", 1);
    const std::string where = "OwnerID = " + std::to_string(p.OwnerID) + " AND ResourceID = " +
                              std::to_string(p.ResourceID);
    CInsertPerm insert(&p);
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    ExpectStored(p, "Permissions", where);
    // Owner and grantee are kept because the update finds its row by them and the condition above
    // was built from them. PermissionID and UniqueID do change.
    Fill(p, "Permissions", 2, {"OwnerID", "ResourceID"});
    CUpdatePerm update(p);
    ASSERT_EQ(RunTransaction(db.Session(), {&update}), S_OK);
    ExpectStored(p, "Permissions", where);
    CPermByID read;
    // Holds the id from the second pass, so the read finds the slip only if the update has
    // rewritten the id.
    read.PermissionID = p.PermissionID;
    ReadFirst(read);
    ExpectRead(static_cast<PERMISSIONSBASE&>(read), p);
}

TEST_F(RecordMaps, ReferenceData)
{
    // Here and for labels and keywords the server is set again after each fill, because the read
    // takes ServerName from the server row. ServerID is checked in the table alone.
    RoundTrip<CATEGORIESBASE, CInsertCategory, CUpdateCategory, CCategoryByID>(
        "Categories", "CategoryID", &CATEGORIESBASE::CategoryID, {"CategoryID"}, {"ServerID"},
        [](CATEGORIESBASE& r) {
            r.ServerID = kServer;
            std::strcpy(r.ServerName, "Srv");
        });
    RoundTrip<LABELSBASE, CInsertLabel, CUpdateLabel, CLabelByID>(
        "Labels", "LabelID", &LABELSBASE::LabelID, {"LabelID"}, {"ServerID"}, [](LABELSBASE& r) {
            r.ServerID = kServer;
            std::strcpy(r.ServerName, "Srv");
        });
    RoundTrip<KEYWORDSBASE, CInsertKeyword, CUpdateKeyword, CKeywordByID>(
        "Keywords", "KeywordID", &KEYWORDSBASE::KeywordID, {"KeywordID"}, {"ServerID"}, [](KEYWORDSBASE& r) {
            r.ServerID = kServer;
            std::strcpy(r.ServerName, "Srv");
        });

    // Custom fields are keyed by number, type and server.
    CUSTOMFIELDSBASE f{};
    Fill(f, "CustomFields", 1);
    f.ServerID = kServer;
    std::strcpy(f.ServerName, "Srv");
    CInsertCustomField insert(&f);
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    // FieldType is left out of the condition because this test stores a single custom field.
    const std::string where = "ServerID = 3 AND FieldNumber = " + std::to_string(f.FieldNumber);
    ExpectStored(f, "CustomFields", where);
    // The first three are the key the update searches by. ServerName is no column of this table
    // and must go on matching the server row.
    Fill(f, "CustomFields", 2, {"ServerID", "FieldNumber", "FieldType", "ServerName"});
    CUpdateCustomField update(f);
    ASSERT_EQ(RunTransaction(db.Session(), {&update}), S_OK);
    ExpectStored(f, "CustomFields", where);
    CCustomFieldByNumberAndServerName byName;
    byName.FieldNumber = f.FieldNumber;
    byName.FieldType = f.FieldType;
    // The server is stored as "Srv", so the search must ignore case. The check below compares with
    // case, so the read must also replace this spelling by the stored one.
    std::strcpy(byName.ServerName, "srv");
    ReadFirst(byName);
    ExpectRead(static_cast<CUSTOMFIELDSBASE&>(byName), f, {"ServerID"});
    // The same row through its other key. ServerName is not set here, so the "Srv" expected below
    // can come only from the read.
    CCustomFieldByNumberAndServerID byID;
    byID.FieldNumber = f.FieldNumber;
    byID.FieldType = f.FieldType;
    byID.ServerID = kServer;
    ReadFirst(byID);
    ExpectRead(static_cast<CUSTOMFIELDSBASE&>(byID), f, {"ServerID"});
}

TEST_F(RecordMaps, ContactsAndTheirProjections)
{
    RoundTrip<CONTACTSBASE, CInsertContact, CUpdateContact, CContactByID>(
        "Contacts", "ContactID", &CONTACTSBASE::ContactID, {"ContactID"}, {});

    // The trip above leaves contact 7 in the table. It is read once more in full and serves as the
    // expected value for the two narrower reads.
    auto c = std::make_unique<CContactByID>();
    c->ContactID = 7;
    ReadFirst(*c);
    // The status tells a stored category from a null one. Fill gave the contact a category other
    // than zero, so it must be reported as present.
    EXPECT_EQ(c->m_CategoryIDStatus, DBSTATUS_S_OK);
    auto list = std::make_unique<CContactListInfosInRange>();
    // Equal bounds make a range of one contact, so the first row must be contact 7.
    list->m_First = list->m_Last = 7;
    ASSERT_EQ(list->Open(db.Session()), S_OK);
    ASSERT_EQ(list->MoveFirst(), S_OK);
    ExpectRead(static_cast<CONTACTSLISTINFO&>(*list), static_cast<CONTACTSBASE&>(*c));
    EXPECT_EQ(list->m_CategoryIDStatus, DBSTATUS_S_OK);

    // The query gets the address of this set, so the set is declared ahead of it and outlives it.
    const IDSet owners{static_cast<uint32_t>(c->OwnerID)};
    auto revs = std::make_unique<CContactUIDRevsByResourceIDs>(&owners);
    ASSERT_EQ(revs->Execute(db.Session()), S_OK);
    ASSERT_EQ(revs->MoveFirst(), S_OK);
    ExpectRead(static_cast<CONTACTSUIDREV&>(*revs), static_cast<CONTACTSBASE&>(*c));
}

TEST_F(RecordMaps, NotificationsAndRecipients)
{
    std::vector<NotificationRow> rows(1);
    Fill(static_cast<NOTIFICATIONSBASE&>(rows[0]), "Notifications", 1);
    // Replaces the value from Fill, since the query below looks for the notifications of this
    // server.
    rows[0].ServerID = kServer;
    // The zero is the notification id of each recipient, which the insert fills in.
    rows[0].Recipients = {{11, "a@example.org", 0}, {12, "b@example.org", 0}};
    CInsertNotifications insert(&rows);
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    // The id from Fill is gone: the table was empty, so the insert assigned 1 and wrote it back
    // into the row. The column check below relies on that.
    ASSERT_EQ(rows[0].NotificationID, 1);
    ExpectStored(static_cast<NOTIFICATIONSBASE&>(rows[0]), "Notifications", "NotificationID = 1");

    auto read = std::make_unique<CNotificationsByServerID>();
    read->ServerID = kServer;
    ReadFirst(*read);
    ExpectRead(static_cast<NOTIFICATIONSBASE&>(*read), static_cast<NOTIFICATIONSBASE&>(rows[0]));

    CRecipientsByNotificationID recipients;
    recipients.NotificationID = 1;
    ReadFirst(recipients);
    std::set<std::string> got;
    // ReadFirst already stands on the first row, so the loop starts with S_OK and moves only after
    // using a row. Any other result ends it.
    for (HRESULT hr = S_OK; hr == S_OK; hr = recipients.MoveNext()) {
        EXPECT_EQ(recipients.NotificationID, 1);
        // Id and address are joined into one text, so an address given to the wrong recipient is
        // noticed. The set makes the order of the rows irrelevant.
        got.insert(std::to_string(recipients.ResourceID) + recipients.EmailAddress);
    }
    EXPECT_EQ(got, (std::set<std::string>{"11a@example.org", "12b@example.org"}));
}

}  // namespace
