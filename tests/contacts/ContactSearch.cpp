// The contact search over a real cache: candidates of the owners, private
// contacts only with the right, each criterion, the progress reports, and the
// candidates (and an export of the found ones) read together.
#include "contacts/ContactSearch.h"

#include <gtest/gtest.h>

#include <functional>

#include "contacts/ContactExport.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kSearchDay = 1767571200;  // 2026-01-05 00:00 UTC

class ContactSearchTest : public ServiceTest {
protected:
    ContactSearchTest()
    {
        ann = AddName("ann");
        bob = AddName("bob");
        names.owners = {ann, bob};
    }

    int32_t Contact(int32_t owner, const std::function<void(CContact&)>& edit = {})
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, owner));
        contact->LastName = "Stone";
        if (edit)
            edit(*contact);
        EXPECT_TRUE(service.AddContact(*contact));
        return contact->GetID();
    }

    CIDList Search(const PrivateContactsRight& right = {})
    {
        return SearchContacts(service, criteria, names, right);
    }

    int32_t ann = 0;
    int32_t bob = 0;
    ContactSearchNames names;
    ContactFindCriteria criteria;
};

TEST_F(ContactSearchTest, PrivateContactsOnlyOfOwnersThatGrantTheRight)
{
    const int32_t annPublic = Contact(ann);
    const int32_t annPrivate = Contact(ann, [](CContact& c) { c.Private = true; });
    const int32_t bobPublic = Contact(bob);
    const int32_t bobPrivate = Contact(bob, [](CContact& c) { c.Private = true; });
    Contact(AddName("cy"));

    // Without any right: the public contacts of the owners only.
    EXPECT_EQ(Search(), (CIDList{annPublic, bobPublic}));
    // Public ones first, then the private ones of the names that grant it.
    const auto annOnly = [&](const CScheduleName& owner) { return owner.GetID() == ann; };
    EXPECT_EQ(Search(annOnly), (CIDList{annPublic, bobPublic, annPrivate}));
    EXPECT_EQ(Search([](const CScheduleName&) { return true; }),
              (CIDList{annPublic, bobPublic, annPrivate, bobPrivate}));
    names.owners = {};
    EXPECT_TRUE(Search([](const CScheduleName&) { return true; }).empty());
}

TEST_F(ContactSearchTest, FieldTestsOfTextDateAndNumber)
{
    const int32_t ada = Contact(ann, [](CContact& c) {
        c.FirstName = "Ada";
        c.ContactNumber = "12abc";
        c.ContactDate = kSearchDay + 23 * 3600 + 59 * 60;
    });
    const int32_t abab = Contact(ann, [](CContact& c) {
        c.LastName = "ABAB";
        c.ContactNumber = "";
        // A birthday before 1970, entered at 10:00.
        c.ContactDate = -2 * kDay + 10 * 3600;
    });
    const int32_t xab = Contact(bob, [](CContact& c) {
        c.LastName = "xab";
        c.ContactNumber = "20";
        c.ContactDate = kSearchDay + 2 * kDay;
    });
    const struct {
        int32_t field, compare;
        std::string text;
        int64_t dateFrom, dateTo;
        double numberFrom, numberTo;
        CIDList expected;
    } cases[] = {
        // Contains with an empty text: everything that passes the rest.
        {1, 0, "", 0, 0, 0, 0, {ada, abab, xab}},
        {-1, 0, "zzz", 0, 0, 0, 0, {ada, abab, xab}},
        {1, -1, "zzz", 0, 0, 0, 0, {ada, abab, xab}},
        // Ends with tests the end of the field, also where the text occurs
        // earlier: ABAB ends with AB.
        {1, 4, "ab", 0, 0, 0, 0, {abab, xab}},
        {1, 3, "ab", 0, 0, 0, 0, {abab}},
        {1, 1, "STONE", 0, 0, 0, 0, {ada}},
        {2, 2, "ada", 0, 0, 0, 0, {abab, xab}},
        // Date =: whole days, 23:59 is the same day as 00:00.
        {22, 0, "", kSearchDay, 0, 0, 0, {ada}},
        {22, 0, "", -2 * kDay, 0, 0, 0, {abab}},
        {22, 0, "", -kDay, 0, 0, 0, {}},
        {22, 2, "", kSearchDay, 0, 0, 0, {abab}},
        // In range includes both end days.
        {22, 5, "", kSearchDay, kSearchDay + 2 * kDay, 0, 0, {ada, xab}},
        // Numbers: 12abc is 12, an empty text 0; in range includes both bounds.
        {26, 0, "", 0, 0, 12, 0, {ada}},
        {26, 0, "", 0, 0, 0, 0, {abab}},
        {26, 5, "", 0, 0, 12, 20, {ada, xab}},
        {26, 1, "", 0, 0, 12, 0, {xab}},
        {26, 9, "", 0, 0, 12, 0, {}},
    };
    for (const auto& c : cases) {
        criteria.fieldCode = c.field;
        criteria.compareCode = c.compare;
        criteria.text = c.text;
        criteria.dateBounds = TimeRange(CDateTime(c.dateFrom), CDateTime(c.dateTo));
        criteria.numberBounds = {c.numberFrom, c.numberTo};
        EXPECT_EQ(Search(), c.expected) << c.field << " " << c.compare << " '" << c.text << "'";
    }
}

TEST_F(ContactSearchTest, MarkCreatorModifierAndDateTests)
{
    const int32_t cy = AddName("cy");
    const int32_t marked = Contact(ann, [](CContact& c) {
        c.Marked = true;
        c.CreatedOn = kSearchDay;
    });
    const int32_t byCy = Contact(bob, [&](CContact& c) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(cy));
        c.SetCreator(name.get());
        c.CreatedOn = kSearchDay + kDay;
    });
    criteria.markedOnly = true;
    EXPECT_EQ(Search(), (CIDList{marked}));
    criteria.markedOnly = false;
    names.creators = {cy};
    EXPECT_EQ(Search(), (CIDList{byCy}));
    names.creators = {};
    names.modifiers = {cy};
    EXPECT_TRUE(Search().empty());
    names.modifiers = {};
    criteria.created = {2, CDateTime(kSearchDay)};
    EXPECT_EQ(Search(), (CIDList{byCy}));
}

TEST_F(ContactSearchTest, ProgressIsReportedWhenTheWholePercentChanges)
{
    for (int i = 0; i < 3; ++i)
        Contact(ann);
    std::vector<int> shown;
    SearchContacts(service, criteria, names, {}, [&](int percent) { shown.push_back(percent); });
    EXPECT_EQ(shown, (std::vector<int>{33, 66, 100}));
    // Nothing to search: no report, no division by zero.
    shown.clear();
    names.owners = {};
    SearchContacts(service, criteria, names, {}, [&](int percent) { shown.push_back(percent); });
    EXPECT_TRUE(shown.empty());
}

// A service over the same store that counts the contacts got one by one.
class CCountingGetsService : public CScheduleServerCache {
public:
    using CScheduleServerCache::CScheduleServerCache;
    CContact* GetContact(int32_t id) override
    {
        ++gets;
        return CScheduleServerCache::GetContact(id);
    }
    int gets = 0;
};

TEST_F(ContactSearchTest, FindAndExportReadTheContactsTogetherAndKeepThoseLoaded)
{
    const int32_t first = Contact(ann, [](CContact& c) { c.FirstName = "Ada"; });
    const int32_t changed = Contact(ann, [](CContact& c) { c.FirstName = "Bea"; });
    const int32_t third = Contact(bob, [](CContact& c) { c.FirstName = "Cy"; });
    CCountingGetsService counting(OpenTestStore(db));
    app.SetScheduleServer(&counting);
    struct Restore {
        CFakeQuendra& app;
        IScheduleServer& service;
        ~Restore() { app.SetScheduleServer(&service); }
    } restore{app, service};
    // Loaded and changed in memory only: the loaded instance is what counts.
    TAutoPtr<CContact> held;
    held.Reset(counting.GetContact(changed));
    held->LastName = "Quarry";
    counting.gets = 0;

    criteria.fieldCode = 1;
    criteria.compareCode = 0;
    criteria.text = "stone";
    EXPECT_EQ(SearchContacts(counting, criteria, names, {}), (CIDList{first, third}));
    EXPECT_EQ(counting.gets, 0) << "the candidates read together";
    EXPECT_EQ(counting.CachedContacts(), 3u);
    counting.ClearContactCache();
    counting.gets = 0;
    const std::string text = BuildContactExport(counting, "north", CIDList{third, changed, 999999, first}, false);
    EXPECT_EQ(counting.gets, 0) << "the found set read together";
    EXPECT_NE(text.find("Ada Stone\t"), std::string::npos);
    EXPECT_NE(text.find("Cy Stone\t"), std::string::npos);
    EXPECT_LT(text.find("Ada Stone"), text.find("Cy Stone"));
    // Read from the store, now that no instance holds the change.
    EXPECT_NE(text.find("Bea Stone\t"), std::string::npos);
}

}  // namespace
