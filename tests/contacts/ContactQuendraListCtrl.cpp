// The list pane over a real cache and over a counting data service: fills in
// batches, the two tabs, changes passed on by the view, filters and names.
#include "contacts/ContactQuendraListCtrl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <utility>

#include "cache/commands/RowRecords.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "platform/Clipboard.h"
#include "model/ScheduleName.h"
#include "res/StringTable.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/RandomPieces.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScheduleObjects.h"
#include "views/CommonView.h"

namespace {

class CRecordingPaneHost : public IContactQuendraListCtrlHost {
public:
    bool GetShownContactIDs(CIDList& ids) override
    {
        ids.insert(ids.end(), shownIDs.begin(), shownIDs.end());
        return transfer;
    }
    bool GetShownOwners(CIDList& names, CIDList& privateOwners, bool& answer) override
    {
        if (!byOwners)
            return false;
        names.Append(shownNames);
        privateOwners.Append(privateNames);
        answer = transfer;
        return true;
    }
    bool CanShowContact(const CContact& contact) override { return !contact.Private; }
    bool MayTransferContactsOf(int32_t) override { return transfer; }
    int32_t CurrentUserNameID() override { return me; }
    bool IsServerConnected() override { return connected; }
    int32_t CurrentContactID() override { return current; }
    void ShowContact(int32_t contactId) override
    {
        current = contactId;
        shown.push_back(contactId);
    }
    void OnListMarkChanged(int32_t contactId, bool marked) override { marks.emplace_back(contactId, marked); }
    void OnSortChanged(int, bool) override {}
    void OnRowDoubleClick() override {}
    void ShowError(uint32_t textID, uint32_t captionID) override
    {
        errors.push_back(textID);
        captions.push_back(captionID);
        // A message box runs the event loop: queued changes arrive here
        // (once).
        if (whileErrorShows)
            std::exchange(whileErrorShows, nullptr)();
    }
    void OnTransferClicked() override {}

    CIDList shownIDs;
    // A host that names owners: the list reads their rows in one pass.
    bool byOwners = false;
    CIDList shownNames;
    CIDList privateNames;
    bool transfer = false;
    bool connected = true;
    int32_t me = 0;
    int32_t current = -1;
    std::vector<int32_t> shown;
    std::vector<std::pair<int32_t, bool>> marks;
    std::vector<uint32_t> errors;
    std::vector<uint32_t> captions;
    std::function<void()> whileErrorShows;
};

ContactColumnOrder DefaultOrder()
{
    ContactColumnOrder order{};
    for (int i = 0; i < kContactListColumns; ++i)
        order[static_cast<size_t>(i)] = i;
    return order;
}

class ContactQuendraListCtrlTest : public ServiceTest {
protected:
    ContactQuendraListCtrlTest()
    {
        ann = AddName("ann");
        bob = AddName("bob");
        pane.resize(400, 300);
        pane.ApplyDocumentLayout(DefaultOrder(), kFullNameColumn, true);
    }

    int32_t Contact(int32_t owner, const std::string& last, const std::function<void(CContact&)>& edit = {})
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, owner));
        contact->LastName = last;
        if (edit)
            edit(*contact);
        EXPECT_TRUE(service.AddContact(*contact));
        host.shownIDs.Add(contact->GetID());
        return contact->GetID();
    }
    void Change(int32_t id, const std::function<void(CContact&)>& edit)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        ASSERT_TRUE(contact);
        edit(*contact);
        EXPECT_TRUE(service.UpdateContact(*contact));
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        const CContactListModel& model = pane.List().Model();
        for (int row = 0; row < model.Count(); ++row)
            names.push_back(model.data(model.index(row, kFullNameColumn), Qt::DisplayRole).toString().toStdString());
        return names;
    }

    QApplication& qt = TestQtApp();
    int32_t ann = 0;
    int32_t bob = 0;
    CRecordingPaneHost host;
    CContactQuendraListCtrl pane{service, host};
};

TEST(ContactFullName, OrderZeroPutsTheLastNameFirst)
{
    const struct {
        std::string given, last;
        int32_t order;
        std::string expected;
    } cases[] = {
        {"Ada B ", "Lovelace", 0, "Lovelace, Ada B "},
        {"", "Lovelace", 0, "Lovelace"},
        {"Ada ", "", 0, "Ada "},
        {"Ada B ", "Lovelace", 1, "Ada B Lovelace"},
        {"", "", 0, ""},
    };
    for (const auto& c : cases) {
        CONTACT_INFO info;
        info.SetText(CONTACT_INFO::kGivenNames, c.given);
        info.SetText(CONTACT_INFO::kLastName, c.last);
        EXPECT_EQ(FormatContactFullName(info, c.order), c.expected);
    }
}

TEST_F(ContactQuendraListCtrlTest, FillsSortedRowsAndSelectsTheFirst)
{
    Contact(ann, "Stone", [](CContact& c) {
        c.FirstName = "Ada";
        c.MiddleInitial = "B";
        c.Address1 = "1 Elm";
        c.Address2 = "Flat 2";
    });
    Contact(bob, "adams");
    pane.InitialLoad();
    EXPECT_EQ(Names(), (std::vector<std::string>{"adams", "Stone, Ada B "}));
    const CContactListModel& model = pane.List().Model();
    EXPECT_EQ(model.data(model.index(1, 5), Qt::DisplayRole).toString(), QStringLiteral("1 Elm, Flat 2"));
    EXPECT_EQ(model.data(model.index(1, 16), Qt::DisplayRole).toString(), QStringLiteral(" None"));
    EXPECT_EQ(host.current, host.shownIDs[1]);
    EXPECT_EQ(pane.GetRowNumber(host.shownIDs[1]), 1);
    EXPECT_EQ(pane.GetRowNumber(999), 0);
}

TEST_F(ContactQuendraListCtrlTest, NoShownNamesLeaveAnEmptyListAndNoRecord)
{
    host.transfer = true;
    pane.InitialLoad();
    EXPECT_EQ(pane.GetRowCount(), 0);
    EXPECT_EQ(host.shown, (std::vector<int32_t>{-1}));
    EXPECT_FALSE(pane.TransferLink().isVisibleTo(&pane));
}

// A row dragged out carries the contact's link block (its id, four bytes
// low first), which a day view reads; a contact gone from the cache drags
// nothing.
TEST_F(ContactQuendraListCtrlTest, ADraggedRowCarriesTheContactsLink)
{
    const int32_t ada = Contact(ann, "Lovelace");
    pane.InitialLoad();
    std::unique_ptr<QMimeData> data = pane.DragData(ada);
    ASSERT_TRUE(data);
    const QByteArray link = data->data(QString::fromStdString(kContactLinkClipFormat));
    const char expected[] = {static_cast<char>(ada & 0xFF), static_cast<char>((ada >> 8) & 0xFF),
                             static_cast<char>((ada >> 16) & 0xFF), static_cast<char>((ada >> 24) & 0xFF)};
    EXPECT_EQ(link, QByteArray(expected, 4));
    int32_t dropped = 0;
    EXPECT_TRUE(ReadDroppedContactID(CDropData(data.get()), dropped));
    EXPECT_EQ(dropped, ada);
    EXPECT_FALSE(pane.DragData(987654));
}

TEST_F(ContactQuendraListCtrlTest, FoundTabAndRemovalsWhileAContactIsCurrent)
{
    const int32_t a = Contact(ann, "A");
    const int32_t b = Contact(ann, "B");
    Contact(ann, "C");
    pane.InitialLoad();
    // An empty found set: the message, and the Contacts tab stays.
    pane.Tabs().setCurrentIndex(CContactQuendraListCtrl::kFoundTab);
    EXPECT_EQ(host.errors, (std::vector<uint32_t>{33383}));
    EXPECT_EQ(LoadStringResource(host.captions.at(0)), "No Found Contacts");
    EXPECT_EQ(pane.GetShownTab(), CContactQuendraListCtrl::kContactsTab);
    EXPECT_EQ(pane.Tabs().currentIndex(), CContactQuendraListCtrl::kContactsTab);

    pane.ShowFoundContacts({b});
    EXPECT_EQ(pane.GetShownTab(), CContactQuendraListCtrl::kFoundTab);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(host.current, b);
    // Each tab owns its own info.
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kFoundTab), 1u);
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kContactsTab), 3u);

    // The current found contact goes: back to the Contacts tab, filled.
    ASSERT_TRUE(service.RemoveContact(b));
    EXPECT_FALSE(pane.UpdateContact(b));
    EXPECT_EQ(pane.GetShownTab(), CContactQuendraListCtrl::kContactsTab);
    EXPECT_EQ(pane.Tabs().currentIndex(), CContactQuendraListCtrl::kContactsTab);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kFoundTab), 0u);
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kContactsTab), 2u);

    // A refill while a contact is current keeps it selected.
    pane.SelectContact(a);
    pane.Reload(a);
    EXPECT_EQ(host.current, a);
    EXPECT_EQ(pane.List().GetSelectedRow(), 0);
}

TEST_F(ContactQuendraListCtrlTest, ChangesMoveRowsAndNewOnesGoInPlace)
{
    const int32_t a = Contact(ann, "Adams");
    Contact(ann, "Cole");
    Contact(ann, "Eve");
    pane.InitialLoad();
    Change(a, [](CContact& c) { c.LastName = "Dorn"; });
    EXPECT_TRUE(pane.UpdateContact(a));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cole", "Dorn", "Eve"}));
    const int32_t added = Contact(bob, "cole");
    EXPECT_TRUE(pane.AddContact(added));
    EXPECT_EQ(Names(), (std::vector<std::string>{"cole", "Cole", "Dorn", "Eve"}));
    // A private one the user may not see gets no row.
    const int32_t hidden = Contact(bob, "Hidden", [](CContact& c) { c.Private = true; });
    EXPECT_FALSE(pane.AddContact(hidden));
    EXPECT_EQ(pane.GetRowCount(), 4);
    pane.RemoveContactsOfOwners({bob});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cole", "Dorn", "Eve"}));
    // Added in a batch: appended, then one sort, which keeps equal rows' order.
    pane.AddContactsOfOwners({bob});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cole", "cole", "Dorn", "Eve"}));
}

// A tick or a change in another column keeps a row among its equals.
TEST_F(ContactQuendraListCtrlTest, TickingOrChangingARowKeepsItsPlaceAmongEquals)
{
    const int32_t first = Contact(ann, "Cole");
    const int32_t second = Contact(ann, "Cole");
    const int32_t third = Contact(ann, "Cole");
    pane.InitialLoad();
    const std::vector<int32_t> order{first, second, third};
    ASSERT_EQ(pane.GetRowCount(), 3);
    const std::function<void(CContact&)> edits[] = {
        [this](CContact& c) { service.SetContactMarked(c, true); },
        [](CContact& c) { c.CompanyName = "Acme"; },
    };
    for (const int32_t id : {third, second}) {
        for (const auto& edit : edits) {
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContact(id));
            edit(*contact);
            if (contact->CompanyName == "Acme") {
                EXPECT_TRUE(service.UpdateContact(*contact));
            }
            EXPECT_TRUE(pane.UpdateContact(id));
            const CContactListModel& model = pane.List().Model();
            std::vector<int32_t> ids;
            for (int row = 0; row < model.Count(); ++row)
                ids.push_back(model.RowAt(row).info->contactId);
            EXPECT_EQ(ids, order) << id;
        }
    }
}

// Rows and infos show the contact date's local day, however they were made:
// filled from list rows, added, or updated from a loaded contact.
TEST_F(ContactQuendraListCtrlTest, DatesShowTheLocalDayInEveryZone)
{
    struct ZoneScope {
        ~ZoneScope() { SetDefaultTimeZoneByID(""); }
    } restore;
    constexpr int64_t kMarch4 = 1'709'510'400;  // 2024-03-04 00:00 local
    const struct {
        const char* zone;
        int hour;
    } cases[] = {{"America/New_York", 1}, {"Asia/Tokyo", 23}, {"UTC", 12}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetDefaultTimeZoneByID(c.zone));
        const int64_t date = kMarch4 + c.hour * 3600;
        const std::string day = CDateTime(date).FormatShortDate();
        const auto dated = [date](CContact& contact) { contact.ContactDate = date; };
        const int32_t listed = Contact(ann, "Listed", dated);
        const int32_t updated = Contact(ann, "Updated", dated);
        pane.Reload(-1);
        const int32_t added = Contact(ann, "Added", dated);
        EXPECT_TRUE(pane.AddContact(added));
        Change(updated, [](CContact& contact) { contact.FirstName = "Now"; });
        EXPECT_TRUE(pane.UpdateContact(updated));
        const CContactListModel& model = pane.List().Model();
        for (const int32_t id : {listed, added, updated}) {
            const QModelIndex cell = model.index(pane.List().FindRowOf(id), kDateColumn);
            EXPECT_EQ(model.data(cell, Qt::DisplayRole).toString().toStdString(), day) << c.zone << " " << id;
            EXPECT_EQ(model.RowAt(cell.row()).info->dateValue, date) << c.zone << " " << id;
        }
    }
}

// The list reads its rows from the cache, which holds other clients' bytes
// (Windows-1252); a contact added or changed later comes as a loaded one.
TEST_F(ContactQuendraListCtrlTest, AccentedTextsShowRightFromRowsAndLoadedContacts)
{
    const auto accented = [](CContact& contact) {
        contact.FirstName = "Zo\xC3\xAB";
        contact.MiddleInitial = "\xC3\x89";
        contact.CompanyName = "Caf\xC3\xA9 & S\xC3\xB8ren \xE2\x82\xAC";
    };
    const int32_t listed = Contact(ann, "M\xC3\xBCller", accented);
    pane.Reload(-1);
    const int32_t added = Contact(ann, "No\xC3\xABl", accented);
    EXPECT_TRUE(pane.AddContact(added));
    const CContactListModel& model = pane.List().Model();
    const auto shown = [&](int32_t id, int column) {
        return model.data(model.index(pane.List().FindRowOf(id), column), Qt::DisplayRole).toString().toStdString();
    };
    EXPECT_EQ(shown(listed, kFullNameColumn), "M\xC3\xBCller, Zo\xC3\xAB \xC3\x89 ");
    EXPECT_EQ(shown(added, kFullNameColumn), "No\xC3\xABl, Zo\xC3\xAB \xC3\x89 ");
    for (const int32_t id : {listed, added})
        EXPECT_EQ(shown(id, 2), "Caf\xC3\xA9 & S\xC3\xB8ren \xE2\x82\xAC") << id;
}

// A found contact whose owner is not shown has no Contacts info; deleted, it
// leaves the Found tab and the found set all the same.
TEST_F(ContactQuendraListCtrlTest, ADeletedContactLeavesEveryTab)
{
    const int32_t shown = Contact(ann, "Shown");
    const int32_t other = Contact(bob, "Other");
    const int32_t third = Contact(bob, "Third");
    host.shownIDs = {shown};
    pane.InitialLoad();
    pane.ShowFoundContacts({other, third});
    ASSERT_TRUE(service.RemoveContact(other));
    pane.RemoveContact(other);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Third"}));
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kFoundTab), 1u);

    pane.ShowContactsTab();
    pane.RefreshList(-1);
    ASSERT_TRUE(service.RemoveContact(third));
    pane.RemoveContact(third);
    CIDList found;
    pane.CollectFoundContactIDs(found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Shown"}));
}

// A found contact whose owner is not shown is on the Found tab only; its
// changes reach that row all the same, and once the user may no longer see
// it, it leaves the tab.
TEST_F(ContactQuendraListCtrlTest, AFoundContactOfANameNotShownFollowsItsChanges)
{
    const int32_t shown = Contact(ann, "Shown");
    const int32_t brown = Contact(bob, "Brown");
    const int32_t cole = Contact(bob, "Cole");
    host.shownIDs = {shown};
    pane.InitialLoad();
    pane.ShowFoundContacts({brown, cole});
    ASSERT_EQ(Names(), (std::vector<std::string>{"Brown", "Cole"}));

    Change(brown, [](CContact& c) { c.LastName = "Dorn"; });
    EXPECT_TRUE(pane.UpdateContact(brown));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cole", "Dorn"}));

    Change(cole, [](CContact& c) { c.Private = true; });
    EXPECT_FALSE(pane.UpdateContact(cole));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Dorn"}));
    CIDList found;
    pane.CollectFoundContactIDs(found);
    EXPECT_EQ(found, CIDList{brown});
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kContactsTab), 1u);
}

// A removed name's rows go in one change of the list; a kept current
// contact stays selected and the view is not told again.
TEST_F(ContactQuendraListCtrlTest, RemovingANamesContactsIsOneChangeAndKeepsTheSelection)
{
    CIDList kept;
    for (int i = 0; i < 12; ++i) {
        const int32_t id = Contact(i % 2 == 0 ? ann : bob, "N" + std::to_string(10 + i));
        if (i % 2 == 0)
            kept.Add(id);
    }
    pane.InitialLoad();
    pane.ShowFoundContacts({kept[1], host.shownIDs[1], host.shownIDs[3]});
    pane.ShowContactsTab();
    pane.RefreshList(kept[4]);
    const size_t reports = host.shown.size();
    int changes = 0;
    // The counting ends with the test body: the pane clears its list again
    // when the fixture goes.
    QObject counting;
    QObject::connect(&pane.List().Model(), &QAbstractItemModel::rowsRemoved, &counting, [&changes] { ++changes; });
    QObject::connect(&pane.List().Model(), &QAbstractItemModel::modelReset, &counting, [&changes] { ++changes; });

    pane.RemoveContactsOfOwners({bob});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"N10", "N12", "N14", "N16", "N18", "N20"}));
    EXPECT_EQ(pane.List().GetSelectedRow(), 4);
    EXPECT_EQ(host.shown.size(), reports);
    EXPECT_EQ(pane.InfoCount(CContactQuendraListCtrl::kContactsTab), 6u);
    CIDList found;
    pane.CollectFoundContactIDs(found);
    EXPECT_EQ(found, CIDList{kept[1]});
}

TEST_F(ContactQuendraListCtrlTest, MarkedFilterKeepsAnUnmarkedRowUntilTheNextFill)
{
    const int32_t marked = Contact(ann, "Marked", [](CContact& c) { c.Marked = true; });
    Contact(ann, "Plain");
    const int32_t mine = Contact(bob, "Mine");
    host.me = bob;
    pane.InitialLoad();
    pane.SetViewFilter(CContactQuendraListCtrl::kMarkedContacts);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Marked"}));
    // The view stored the user's unmark and sets the row: no second report.
    CContactListModel& model = pane.List().Model();
    model.setData(model.index(0, kMarkColumn), Qt::Unchecked, Qt::CheckStateRole);
    pane.SetContactMarked(marked, false);
    EXPECT_EQ(host.marks, (std::vector<std::pair<int32_t, bool>>{{marked, false}}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Marked"}));
    pane.SetViewFilter(CContactQuendraListCtrl::kMyContacts);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(host.current, mine);
}

TEST_F(ContactQuendraListCtrlTest, TransferLinkNeedsTheRightAConnectionAndRows)
{
    Contact(ann, "A");
    const struct {
        bool transfer, connected;
        bool visible;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        host.transfer = c.transfer;
        host.connected = c.connected;
        pane.Reload(-1);
        EXPECT_EQ(pane.TransferLink().isVisibleTo(&pane), c.visible) << c.transfer << c.connected;
    }
}

// A batch left empty (no new public contacts, or a count that fills its
// batches exactly) is no query and no error: the store refuses an empty set.
TEST_F(ContactQuendraListCtrlTest, AddingNamesWithNoNewPublicContactsReportsNothing)
{
    // bob's one contact is private; ann's is listed already.
    const int32_t ash = Contact(ann, "Ash");
    Contact(bob, "Birch", [](CContact& c) { c.Private = true; });
    host.shownIDs = CIDList{ash};
    pane.InitialLoad();
    for (const int32_t name : {bob, ann}) {
        pane.AddContactsOfOwners(CIDList{name});
        EXPECT_EQ(host.errors, std::vector<uint32_t>{}) << name;
        EXPECT_EQ(Names(), std::vector<std::string>{"Ash"}) << name;
    }
}

// Contacts read in list-row queries of at most 5,001 ids; a count that fills
// its batches exactly leaves no empty query (the store refuses an empty set).
TEST(ContactQuendraListCtrlBatches, ContactsAreReadInBatchesWithoutAnEmptyOne)
{
    TestQtApp();
    struct Case {
        int32_t contacts;
        std::vector<size_t> batches;
    };
    for (const Case& c : {Case{12000, {5001, 5001, 1998}}, Case{10002, {5001, 5001}}}) {
        SCOPED_TRACE(c.contacts);
        ::testing::NiceMock<CMockScheduleServer> service;
        std::vector<size_t> batches;
        ON_CALL(service, GetContactListInfos(::testing::_, ::testing::_))
            .WillByDefault([&](const IDSet& ids, const std::function<void(const CONTACTSLISTINFO&)>& onRow) {
                batches.push_back(ids.size());
                for (uint32_t id : ids) {
                    CONTACTSLISTINFO row{};
                    row.ContactID = static_cast<int32_t>(id);
                    std::snprintf(row.LastName, sizeof row.LastName, "N%05u", 20000 - id);
                    onRow(row);
                }
                return !ids.empty();
            });
        CRecordingPaneHost host;
        for (int32_t id = 1; id <= c.contacts; ++id)
            host.shownIDs.Add(id);
        CContactQuendraListCtrl pane(service, host);
        pane.ApplyDocumentLayout(DefaultOrder(), kFullNameColumn, true);
        pane.InitialLoad();
        EXPECT_EQ(batches, c.batches);
        EXPECT_EQ(host.errors, std::vector<uint32_t>{});
        EXPECT_EQ(pane.GetRowCount(), c.contacts);
        EXPECT_EQ(host.current, c.contacts);
        EXPECT_EQ(pane.GetRowNumber(1), c.contacts);
    }
}

// A batch whose contacts are all gone from the cache is reported in a message
// box, whose event loop passes on changes that came meanwhile: a contact of
// another batch deleted or added there, or a refill there, leaves the
// filled list whole, in order, each contact once, without the deleted one's
// row.
TEST(ContactQuendraListCtrlBatches, ChangesWhileAFailedBatchIsReportedLeaveTheFillWhole)
{
    TestQtApp();
    constexpr int32_t kShown = CContactQuendraListCtrl::kBatchSize + 1;  // the second batch holds one
    constexpr int32_t kAdded = 9000;
    enum Change { kDeleteFirstShown, kDeleteLastShown, kAdd, kRefill };
    for (const Change change : {kDeleteFirstShown, kDeleteLastShown, kAdd, kRefill}) {
        SCOPED_TRACE(change);
        ::testing::NiceMock<CMockScheduleServer> service;
        std::set<int32_t> read;  // the ids of the batch read whole
        int32_t gone = 0;         // the one contact of the batch found gone
        ON_CALL(service, GetContactListInfos(::testing::_, ::testing::_))
            .WillByDefault([&](const IDSet& ids, const std::function<void(const CONTACTSLISTINFO&)>& onRow) {
                if (ids.size() == 1) {
                    gone = static_cast<int32_t>(*ids.begin());
                    return false;
                }
                for (uint32_t id : ids) {
                    CONTACTSLISTINFO row{};
                    row.ContactID = static_cast<int32_t>(id);
                    std::snprintf(row.LastName, sizeof row.LastName, "N%05u", 20000 - id);
                    onRow(row);
                    read.insert(row.ContactID);
                }
                return true;
            });
        ON_CALL(service, GetContact(kAdded)).WillByDefault([](int32_t id) {
            auto* contact = new CContact();
            contact->SetID(id);
            contact->LastName = "N17500a";  // amid the others
            return contact;
        });
        CRecordingPaneHost host;
        for (int32_t id = 1; id <= kShown; ++id)
            host.shownIDs.Add(id);
        CContactQuendraListCtrl pane(service, host);
        pane.ApplyDocumentLayout(DefaultOrder(), kFullNameColumn, true);
        int32_t deleted = 0;
        host.whileErrorShows = [&] {
            if (change == kAdd) {
                EXPECT_TRUE(pane.AddContact(kAdded));
                return;
            }
            if (change == kRefill) {
                pane.RefreshList(-1);
                return;
            }
            // Names fall as ids rise.
            deleted = change == kDeleteFirstShown ? *read.rbegin() : *read.begin();
            pane.RemoveContact(deleted);
        };
        pane.InitialLoad();
        // A refill meets the gone contact again.
        ASSERT_EQ(host.errors.size(), change == kRefill ? 2u : 1u);
        ASSERT_NE(gone, 0);
        EXPECT_EQ(pane.GetRowCount(), change == kAdd ? kShown : (change == kRefill ? kShown - 1 : kShown - 2));
        EXPECT_EQ(pane.GetRowNumber(gone), 0);
        if (deleted != 0) {
            EXPECT_EQ(pane.GetRowNumber(deleted), 0);
        }
        const CContactListModel& model = pane.List().Model();
        std::vector<std::string> names;
        for (int row = 0; row < model.Count(); ++row)
            names.push_back(model.data(model.index(row, kFullNameColumn), Qt::DisplayRole).toString().toStdString());
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
        if (change == kAdd) {
            EXPECT_EQ(names[static_cast<size_t>(pane.GetRowNumber(kAdded) - 1)], "N17500a");
        }
    }
}

// Law: a contact's list row and the same contact loaded give the same
// seventeen texts, in the pane's layout (given names "first middle " each
// only when set, "address1, address2" only with a second line), whatever
// the texts are: empty, plain, or with letters the cache holds in its own
// code page. QUENDRA_FULL_SWEEP runs ten times the contacts.
TEST_F(ContactQuendraListCtrlTest, AListRowAndTheLoadedContactShowTheSameTexts)
{
    const int contacts = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 1500 : 150;
    const std::vector<std::string> pieces = {"", "a", "Zo\xC3\xAB", "M\xC3\xBCller", "\xE2\x82\xAC", " ", "Ab", "\xC3\x98"};
    std::mt19937 random(11);
    const auto draw = [&](int most) { return DrawPieces(random, pieces, most); };
    for (int i = 0; i < contacts; ++i) {
        std::string steps;
        const int32_t id = Contact(i % 2 == 0 ? ann : bob, draw(3), [&](CContact& c) {
            c.FirstName = draw(2);
            c.MiddleInitial = random() % 2 == 0 ? "" : "\xC3\x89";
            c.ContactDate = 1'709'510'400 + static_cast<int64_t>(random() % 900) * 86'400 + 3600;
            for (std::string* text : {&c.CompanyName, &c.BusinessPh, &c.Title, &c.Address1, &c.Address2, &c.City,
                                      &c.State, &c.Zipcode, &c.Country, &c.HomePh, &c.Fax, &c.MobilePh, &c.Email,
                                      &c.Status})
                *text = draw(2);
            steps = "'" + c.FirstName + "' '" + c.MiddleInitial + "' '" + c.LastName + "' '" + c.Address1 + "' '" +
                    c.Address2 + "'";
        });
        SCOPED_TRACE("contact " + std::to_string(i) + ": " + steps);
        TAutoPtr<CContact> loaded;
        loaded.Reset(service.GetContact(id));
        ASSERT_TRUE(loaded);
        CONTACT_INFO fromContact;
        FillInfoFromContact(service, *loaded, fromContact);
        CONTACT_INFO fromRow;
        int rows = 0;
        ASSERT_TRUE(service.GetContactListInfos({static_cast<uint32_t>(id)}, [&](const CONTACTSLISTINFO& row) {
            FillInfoFromListRow(service, row, fromRow);
            ++rows;
        }));
        ASSERT_EQ(rows, 1);
        const CContact& c = *loaded;
        const std::string given =
            (c.FirstName.empty() ? "" : c.FirstName + " ") + (c.MiddleInitial.empty() ? "" : c.MiddleInitial + " ");
        const std::string address = c.Address2.empty() ? c.Address1 : c.Address1 + ", " + c.Address2;
        const std::string expected[CONTACT_INFO::kTexts] = {
            given, c.LastName, c.CompanyName, c.BusinessPh, c.Title, address, c.City, c.State, c.Zipcode, c.Country,
            CDateTime(c.ContactDate).FormatShortDate(), c.HomePh, c.Fax, c.MobilePh, c.Email, c.Status, LoadStringResource(33453)};
        for (int text = 0; text < CONTACT_INFO::kTexts; ++text) {
            EXPECT_EQ(fromRow.Text(text), expected[text]) << "text " << text;
            EXPECT_EQ(fromContact.Text(text), expected[text]) << "text " << text;
        }
        EXPECT_EQ(fromRow.contactId, id);
        EXPECT_EQ(fromRow.ownerId, fromContact.ownerId);
    }
}

// Law: the list read in one pass over the shown names' rows is the list the
// ids' load and its batched fill give: the same rows in the same order (ties
// included, which keep the order the fill gathered them in), the same texts,
// marks and held infos, for any mix of owners, private and deleted contacts,
// marks, filters and sort columns, after the first load and after a reload.
// The ids come as the contacts window gets them: the shown names' public
// contacts, then the private ones of the names that grant the right. Names
// are drawn from few pieces, so ties are many; seed 1 holds more contacts
// than a batch of the fill. QUENDRA_FULL_SWEEP runs ten times the seeds.
TEST_F(ContactQuendraListCtrlTest, OnePassLoadListsWhatTheIdsLoadLists)
{
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 120 : 12;
    const int32_t carol = AddName("carol");
    const std::vector<int32_t> owners = {ann, bob, carol};
    const std::vector<std::string> pieces = {"", "a", "A", "M\xC3\xBCller", "\xC3\x98", " ", "b"};
    const int columns[] = {kFullNameColumn, kCompanyColumn, kDateColumn, 16};
    std::vector<int32_t> added;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto draw = [&](int most) { return DrawPieces(random, pieces, most); };
        // Each seed adds to the contacts of the seeds before.
        const int count = seed == 1 ? static_cast<int>(CContactQuendraListCtrl::kBatchSize) + 700
                                    : 1 + static_cast<int>(random() % 60);
        std::string steps;
        // One transaction: a batch of the fill's size stores in seconds.
        const auto batch = service.BeginStoreBatch(DBOT_Contact);
        for (int i = 0; i < count; ++i) {
            const int32_t owner = owners[random() % owners.size()];
            const bool isPrivate = random() % 4 == 0;
            const bool marked = random() % 3 == 0;
            const int16_t state = static_cast<int16_t>(random() % 8 < 5 ? 0 : random() % 5);
            const int32_t id = Contact(owner, draw(2), [&](CContact& c) {
                c.FirstName = draw(1);
                c.CompanyName = draw(1);
                c.Status = draw(2);
                c.Private = isPrivate;
                c.Marked = marked;
                c.Reconciled = state;
                if (random() % 2 == 0)
                    c.ContactDate = 1'709'510'400 + static_cast<int64_t>(random() % 4) * 86'400;
            });
            added.push_back(id);
            if (count < 100) {
                TAutoPtr<CContact> contact;
                contact.Reset(service.GetContact(id));
                ASSERT_TRUE(contact);
                ASSERT_EQ(static_cast<int16_t>(contact->Reconciled), state);
                steps += " [" + std::to_string(id) + " o" + std::to_string(owner) + (isPrivate ? " p" : "") +
                         (marked ? " m" : "") + " s" + std::to_string(state) + "]";
            }
        }
        batch->Commit();
        CIDList names;
        CIDList privateNames;
        for (const int32_t owner : owners) {
            if (random() % 4 != 0)
                names.Add(owner);
            if (random() % 2 == 0)
                privateNames.Add(owner);
        }
        CIDList privateShown;
        for (const int32_t owner : privateNames)
            if (std::find(names.begin(), names.end(), owner) != names.end())
                privateShown.Add(owner);
        const int filter = static_cast<int>(random() % 3);
        const int column = columns[random() % std::size(columns)];
        const bool ascending = random() % 2 == 0;
        steps += " names";
        for (const int32_t owner : names)
            steps += " " + std::to_string(owner);
        steps += " private";
        for (const int32_t owner : privateShown)
            steps += " " + std::to_string(owner);
        steps += " filter " + std::to_string(filter) + " sort " + std::to_string(column) + (ascending ? "+" : "-");
        SCOPED_TRACE("seed " + std::to_string(seed) + ":" + steps);

        CRecordingPaneHost byIDs;
        service.GetPublicContactIDs(names, byIDs.shownIDs);
        service.GetPrivateContactIDs(privateShown, byIDs.shownIDs);
        CRecordingPaneHost byOwners;
        byOwners.byOwners = true;
        byOwners.shownNames = names;
        byOwners.privateNames = privateShown;
        byIDs.me = byOwners.me = bob;
        CContactQuendraListCtrl oldPane{service, byIDs};
        CContactQuendraListCtrl newPane{service, byOwners};
        for (CContactQuendraListCtrl* p : {&oldPane, &newPane}) {
            p->ApplyDocumentLayout(DefaultOrder(), column, ascending);
            p->SetViewFilter(filter);
        }
        const auto same = [&](const char* when) {
            SCOPED_TRACE(when);
            const CContactListModel& a = oldPane.List().Model();
            const CContactListModel& b = newPane.List().Model();
            ASSERT_EQ(a.Count(), b.Count());
            EXPECT_EQ(oldPane.InfoCount(CContactQuendraListCtrl::kContactsTab),
                      newPane.InfoCount(CContactQuendraListCtrl::kContactsTab));
            for (int row = 0; row < a.Count(); ++row) {
                const CContactListModel::Row& x = a.RowAt(row);
                const CContactListModel::Row& y = b.RowAt(row);
                ASSERT_EQ(x.info->contactId, y.info->contactId) << "row " << row;
                EXPECT_EQ(x.marked, y.marked) << "row " << row;
                EXPECT_EQ(x.info->ownerId, y.info->ownerId) << "row " << row;
                EXPECT_EQ(x.info->dateValue, y.info->dateValue) << "row " << row;
                for (int text = 0; text < CONTACT_INFO::kTexts; ++text)
                    ASSERT_EQ(x.info->Text(text), y.info->Text(text)) << "row " << row << " text " << text;
            }
            EXPECT_EQ(byIDs.current, byOwners.current);
        };
        oldPane.InitialLoad();
        newPane.InitialLoad();
        same("first load");
        // A changed filter refills from the held infos.
        oldPane.SetViewFilter((filter + 1) % 3);
        newPane.SetViewFilter((filter + 1) % 3);
        same("refilled");
        const int32_t pick = added[random() % added.size()];
        oldPane.Reload(pick);
        newPane.Reload(pick);
        same("reloaded");
    }
}

}  // namespace
