// The contact list on caches of 20,000 and 2,000 contacts of 20 owners,
// offscreen, each side measured in one run:
// - opening the list (LoadContactIDs, FillList with its sort by Full Name)
//   against the raw SQL of the same ids and list-row columns, the same date
//   and category texts built, and std::sort of the same full names by the
//   same comparison; and the 20,000 : 2,000 ratio of the opening;
// - 2,000 changed contacts whose Full Name changed, passed to the pane, on
//   the 20,000-row list against the same on the 2,000-row list;
// - a "contains" search over the 20,000 candidates against loading the same
//   contacts through GetContact alone, the contacts cache cleared before
//   each side.
// Goals: opening within 2x of the raw side and a size ratio of at most 15;
// the change ratio at most 3; the search within 1.3x.
#include <QApplication>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ViewBench.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactSearch.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/ScheduleName.h"
#include "res/StringTable.h"

namespace {

constexpr int kOwners = 20;
constexpr int kLarge = 20'000;
constexpr int kSmall = 2'000;
constexpr int kChanges = 2'000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class CBenchListHost : public IContactQuendraListCtrlHost {
public:
    CBenchListHost(IScheduleServer& service, CIDList owners) : m_service(service), m_owners(std::move(owners)) {}
    bool GetShownContactIDs(CIDList& ids) override
    {
        m_service.GetPublicContactIDs(m_owners, ids);
        return false;
    }
    bool CanShowContact(const CContact&) override { return true; }
    bool MayTransferContactsOf(int32_t) override { return false; }
    int32_t CurrentUserNameID() override { return 0; }
    bool IsServerConnected() override { return false; }
    int32_t CurrentContactID() override { return current; }
    void ShowContact(int32_t id) override { current = id; }
    void OnListMarkChanged(int32_t, bool) override {}
    void OnSortChanged(int, bool) override {}
    void OnRowDoubleClick() override {}
    void ShowError(uint32_t, uint32_t) override {}
    void OnTransferClicked() override {}

    int32_t current = -1;

private:
    IScheduleServer& m_service;
    CIDList m_owners;
};

ContactColumnOrder NaturalOrder()
{
    ContactColumnOrder order{};
    for (int i = 0; i < kContactListColumns; ++i)
        order[static_cast<size_t>(i)] = i;
    return order;
}

// A fresh cache of `count` contacts of kOwners owners; the owners' ids.
CIDList BuildContacts(const std::filesystem::path& file, int count)
{
    {
        CDataSource ds;
        FreshCache(ds, file);
    }
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    std::vector<TAutoPtr<CScheduleName>> owners;
    CIDList ids;
    for (int n = 0; n < kOwners; ++n) {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser("user" + std::to_string(n), "bench"));
        name->SetKind(CScheduleName::kKindPerson);
        service->AddName(*name);
        ids.Add(name->GetID());
        owners.push_back(name);
    }
    std::unique_ptr<CStoreBatch> batch = service->BeginStoreBatch(DBOT_Contact);
    for (int i = 0; i < count; ++i) {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact);
        CScheduleName* owner = owners[static_cast<size_t>(i % kOwners)].get();
        contact->SetOwner(owner);
        contact->SetCreator(owner);
        contact->SetModifier(owner);
        FillBenchContact(*contact, i, count);
        service->AddContact(*contact);
        if (i % 5000 == 4999) {
            batch->Commit();
            batch = service->BeginStoreBatch(DBOT_Contact);
        }
    }
    batch->Commit();
    return ids;
}

// The raw side of the opening: the same ids and list-row columns, the same
// texts built, and the full names sorted by the same comparison.
size_t RawOpen(CDataSource& ds, const CIDList& owners)
{
    std::string in;
    for (const int32_t id : owners) {
        if (!in.empty())
            in += ',';
        in += std::to_string(id);
    }
    const std::string sql =
        "SELECT ContactID, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2, City, State, "
        "Country, Zipcode, BusinessPh, HomePh, Fax, MobilePh, Email, Status, CategoryID, ContactDate, Marked, "
        "OwnerID FROM Contacts WHERE OwnerID IN (" +
        in + ") AND Reconciled <> 2 AND Reconciled <> 4 AND Private = 0";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(ds.Handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    const std::string none = LoadStringResource(33453);
    struct Row {
        CONTACT_INFO info;
        std::string key;
    };
    std::vector<Row> rows;
    const auto text = [&](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return value != nullptr ? std::string(value) : std::string();
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        CONTACT_INFO& info = row.info;
        info.contactId = sqlite3_column_int(statement, 0);
        const std::string first = text(1);
        const std::string middle = text(2);
        for (const std::string* part : {&first, &middle})
            if (!part->empty())
                info.givenNames.append(*part).append(" ");
        info.lastName = text(3);
        info.title = text(4);
        info.company = text(5);
        const std::string line2 = text(7);
        info.address = line2.empty() ? text(6) : text(6) + ", " + line2;
        info.city = text(8);
        info.state = text(9);
        info.country = text(10);
        info.zip = text(11);
        info.businessPhone = text(12);
        info.homePhone = text(13);
        info.fax = text(14);
        info.mobile = text(15);
        info.email = text(16);
        info.status = text(17);
        info.category = none;  // every bench contact is without a category
        const auto date = static_cast<int64_t>(sqlite3_column_double(statement, 19));
        if (date != 0) {
            info.dateValue = UtcToLocalSeconds(date);
            info.date = CDateTime(info.dateValue).FormatShortDate();
        }
        info.ownerId = sqlite3_column_int(statement, 21);
        row.key = TextSortKey(FormatContactFullName(info, 0));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    return rows.size();
}

struct Figures {
    double open = 0;
    double raw = 0;
    double changes = 0;
    size_t rows = 0;
};

Figures MeasureList(const std::filesystem::path& file, const CIDList& owners)
{
    Figures figures;
    {
        CDataSource ds;
        if (FAILED(ds.Open(file.string(), kKey)))
            std::abort();
        const auto started = std::chrono::steady_clock::now();
        figures.rows = RawOpen(ds, owners);
        figures.raw = Seconds(started);
    }

    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    CBenchListHost host(*service, owners);
    CContactQuendraListCtrl pane(*service, host);
    pane.resize(800, 600);
    pane.ApplyDocumentLayout(NaturalOrder(), kFullNameColumn, true);
    auto started = std::chrono::steady_clock::now();
    pane.LoadContactIDs();
    pane.FillList();
    figures.open = Seconds(started);
    if (static_cast<size_t>(pane.GetRowCount()) != figures.rows) {
        std::printf("FAILED: the list has %d rows, the raw side read %zu\n", pane.GetRowCount(), figures.rows);
        std::exit(1);
    }

    // Full names changed in the cache first; the pane's part is timed.
    CIDList ids;
    service->GetPublicContactIDs(owners, ids);
    std::vector<int32_t> changed;
    for (size_t i = 0; i < ids.size() && changed.size() < static_cast<size_t>(kChanges); i += ids.size() / kChanges)
        changed.push_back(ids[i]);
    for (const int32_t id : changed) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        contact->LastName = "Renamed" + std::to_string((id * 31) % 1000);
        contact->UpdateMode = CContact::UM_Full;
        service->UpdateContact(*contact);
    }
    started = std::chrono::steady_clock::now();
    for (const int32_t id : changed)
        pane.UpdateContact(id);
    figures.changes = Seconds(started);
    return figures;
}

// The search over every contact of the owners against loading them alone.
void MeasureSearch(const std::filesystem::path& file, const CIDList& owners)
{
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    CIDList ids;
    service->GetPublicContactIDs(owners, ids);

    service->ClearContactCache();
    auto started = std::chrono::steady_clock::now();
    size_t loaded = 0;
    for (const int32_t id : ids) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        loaded += contact ? 1 : 0;
    }
    const double load = Seconds(started);

    ContactFindCriteria criteria;
    criteria.fieldCode = 1;
    criteria.compareCode = 0;
    criteria.text = "ams1";
    ContactSearchNames names;
    names.owners = owners;
    service->ClearContactCache();
    started = std::chrono::steady_clock::now();
    const CIDList found = SearchContacts(*service, criteria, names, [](const CScheduleName&) { return false; });
    const double search = Seconds(started);
    std::printf("search of %zu candidates: %.3f s (found %zu); GetContact alone: %.3f s (%zu); ratio %.2f (goal 1.3)\n",
                ids.size(), search, found.size(), load, loaded, search / load);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const std::filesystem::path large = TempFile("contacts-large.db");
    const std::filesystem::path small = TempFile("contacts-small.db");
    const CIDList largeOwners = BuildContacts(large, kLarge);
    const CIDList smallOwners = BuildContacts(small, kSmall);

    // A first pass warms what starts once per process (fonts, the locale's
    // date patterns); its figures are dropped.
    MeasureList(small, smallOwners);
    const std::filesystem::path fresh = TempFile("contacts-small2.db");
    const CIDList freshOwners = BuildContacts(fresh, kSmall);
    const Figures little = MeasureList(fresh, freshOwners);
    const Figures big = MeasureList(large, largeOwners);
    std::printf("open %zu rows: list %.3f s, raw %.3f s, ratio %.2f (goal 2)\n", big.rows, big.open, big.raw,
                big.open / big.raw);
    std::printf("open %zu rows: list %.3f s, raw %.3f s, ratio %.2f\n", little.rows, little.open, little.raw,
                little.open / little.raw);
    std::printf("open %d : %d ratio %.2f (goal 15)\n", kLarge, kSmall, big.open / little.open);
    std::printf("%d changed names: %.3f s on %zu rows, %.3f s on %zu rows, ratio %.2f (goal 3)\n", kChanges,
                big.changes, big.rows, little.changes, little.rows, big.changes / little.changes);
    MeasureSearch(large, largeOwners);
    return 0;
}
