// The contact list on caches of 20,000 and 2,000 contacts of 20 owners,
// offscreen. Each figure is sampled several times (thread CPU time, the two
// sides of a comparison taking turns) and printed as min / median; a ratio
// is the ratio of medians:
// - opening the list (InitialLoad: one read of the owners' list rows, the
//   fill with its sort by Full Name)
//   against a lean raw side: the same list-row columns of the same contacts
//   in one SQL read, the same texts built into one record per contact in a
//   reserved vector, and the row numbers sorted by the same Full Name keys
//   (the rows checked to be the list's); and the 20,000 : 2,000 ratio of the
//   opening;
// - 2,000 changed contacts whose Full Name changed, passed to the pane, on
//   the 20,000-row list against the same on the 2,000-row list: 11 turns of
//   the two sizes, each sample the 2,000 changes repeated to 100 ms or more
//   (the same count on both), the ratio read by the median of the turns'
//   ratios (7 samples of one round each, read by the ratio of the medians,
//   read 0.99 / 1.50 / 1.07 in three runs);
// - removing the contacts of half the owners (every other row) on the
//   20,000-row list against the 2,000-row list;
// - a "contains" search over the 20,000 candidates against loading the same
//   contacts as the search loads them, GetContacts in slices of 500, the
//   contacts cache cleared before each sample of either side.
// Goals: opening within 2x of the raw side and a size ratio of at most 15
// (linear is 10); a change costs O(log rows): ratio at most 1.5 (the median
// of the turns' ratios); the removal
// at most 15 (n log n is 13); the search within 1.3x. A missed goal, or a
// raw side that read other rows than the list shows, fails the program.
// A removal from 2,000 rows takes about 0.3 ms and an opening 8 ms: each is
// repeated within its sample to 40 ms or more. The two sizes take turns
// sample by sample: measured one size after the other, a change of load
// between them moved the opening's ratio (6.8 / 15.8 / 14.1 in three runs).
// The search and its load take turns as well; their ratio of minimums, which
// the goal read before, took one side's luckiest sample and read 1.04 to
// 1.52. Three runs one after another on one core, the other cores building
// the project (load 15-17), ratios of the medians (before the changed names
// had turns of their own):
//   open 20,000, list : raw          1.83 / 1.82 / 1.64
//   open, 20,000 : 2,000             11.1 / 12.3 / 12.4
//   a changed name, 20,000 : 2,000   1.07 / 1.10 / 1.11
//   removal, 20,000 : 2,000          8.7 / 8.2 / 8.3
//   search : GetContacts in slices   0.93 / 1.27 / 0.98
#include <QApplication>

#include <sqlcipher/sqlite3.h>

#include "cache/OLEDBImpl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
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
constexpr int kSamples = 7;
// The changed names: turns of the two sizes, each sample at least
// kMinChangeSample of work (the 2,000 changes repeated), read by the median
// of the turns' ratios.
constexpr int kChangeTurns = 11;
constexpr double kMinChangeSample = 0.100;

// The samples of one figure.
struct Samples {
    std::vector<double> seconds;

    void Add(double value) { seconds.push_back(value); }
    Timing Figure() const { return SecondsOf(seconds); }
    operator Timing() const { return Figure(); }
    double Min() const { return Figure().min; }
    double Median() const { return Figure().median; }
};

// Times body in thread CPU seconds.
double Time(const std::function<void()>& body)
{
    const double start = ThreadCpuSeconds();
    body();
    return ThreadCpuSeconds() - start;
}

class CBenchListHost : public IContactQuendraListCtrlHost {
public:
    CBenchListHost(IScheduleServer& service, CIDList owners) : m_service(service), m_owners(std::move(owners)) {}
    bool GetShownContactIDs(CIDList& ids) override
    {
        m_service.GetPublicContactIDs(m_owners, ids);
        return false;
    }
    // As the contacts window: the list read in one pass over the owners' rows
    // (QUENDRA_CONTACTS_BY_IDS: by the ids' load and batched fill instead).
    bool GetShownOwners(CIDList& names, CIDList&, bool& transfer) override
    {
        if (std::getenv("QUENDRA_CONTACTS_BY_IDS") != nullptr)
            return false;
        names.Append(m_owners);
        transfer = false;
        return true;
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

std::string Text(sqlite3_stmt* statement, int column)
{
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return value != nullptr ? std::string(value) : std::string();
}

// The raw side of the opening: the list-row columns of the owners' public
// contacts in one read, one record per contact with the same texts, and the
// row numbers sorted by the Full Name keys. The contacts' ids in sorted
// order (taken after the clock stops).
std::vector<int32_t> RawOpen(CDataSource& ds, const CIDList& owners, double& seconds)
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
    const std::string none = LoadStringResource(33453);
    std::vector<CONTACT_INFO> infos;
    std::vector<int> order;
    seconds = Time([&] {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(ds.Handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        infos.reserve(static_cast<size_t>(kLarge));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            CONTACT_INFO& info = infos.emplace_back();
            info.contactId = sqlite3_column_int(statement, 0);
            // The same texts in the same record form as the list's.
            std::array<std::string, CONTACT_INFO::kTexts> texts;
            std::string& given = texts[CONTACT_INFO::kGivenNames];
            if (std::string first = Text(statement, 1); !first.empty())
                given = std::move(first.append(" "));
            if (const std::string middle = Text(statement, 2); !middle.empty())
                given.append(middle).append(" ");
            texts[CONTACT_INFO::kLastName] = Text(statement, 3);
            texts[4] = Text(statement, 4);
            texts[2] = Text(statement, 5);
            texts[5] = Text(statement, 6);
            if (const std::string line2 = Text(statement, 7); !line2.empty())
                texts[5].append(", ").append(line2);
            texts[6] = Text(statement, 8);
            texts[7] = Text(statement, 9);
            texts[9] = Text(statement, 10);
            texts[8] = Text(statement, 11);
            texts[3] = Text(statement, 12);
            texts[11] = Text(statement, 13);
            texts[12] = Text(statement, 14);
            texts[13] = Text(statement, 15);
            texts[14] = Text(statement, 16);
            texts[15] = Text(statement, 17);
            texts[16] = none;  // every bench contact is without a category
            if (const auto date = static_cast<int64_t>(sqlite3_column_double(statement, 19)); date != 0) {
                info.dateValue = UtcToLocalSeconds(date);
                texts[kDateColumn] = CDateTime(info.dateValue).FormatShortDate();
            }
            std::array<std::string_view, CONTACT_INFO::kTexts> views;
            for (size_t i = 0; i < views.size(); ++i)
                views[i] = texts[i];
            info.SetTexts(views);
            info.ownerId = sqlite3_column_int(statement, 21);
        }
        sqlite3_finalize(statement);
        std::vector<std::string> keys;
        keys.reserve(infos.size());
        for (const CONTACT_INFO& info : infos)
            keys.push_back(TextSortKey(FormatContactFullName(info, 0)));
        order.resize(infos.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        });
    });
    std::vector<int32_t> ids;
    for (const int row : order)
        ids.push_back(infos[static_cast<size_t>(row)].contactId);
    return ids;
}

struct Figures {
    Samples open;
    Samples raw;
    Samples changes;
    Samples removal;
    size_t rows = 0;
    // Runs timed in one sample.
    int opens = 1;
    int removals = 1;
    int changeRounds = 1;
};

std::vector<int32_t> ListedIDs(CContactQuendraListCtrl& pane)
{
    std::vector<int32_t> ids;
    const CContactListModel& model = pane.List().Model();
    for (int row = 0; row < model.Count(); ++row)
        ids.push_back(model.RowAt(row).info->contactId);
    return ids;
}

// Both sides read the same contacts and sort them by the same keys (rows
// whose keys are equal may stand in either order).
void CheckSameRows(std::vector<int32_t> raw, std::vector<int32_t> listed)
{
    std::sort(raw.begin(), raw.end());
    std::sort(listed.begin(), listed.end());
    if (raw.empty() || raw != listed) {
        std::printf("FAILED: the list shows %zu rows, the raw side read %zu other rows\n", listed.size(), raw.size());
        std::exit(1);
    }
}

// Sides of a figure that take well under kMinSample are repeated: each
// sample times `repeats` runs and gives the time of one. Short figures are
// then not lost in the clock's grain or a moment's load.
constexpr double kMinSample = 0.020;

// Runs a side once to see how long it takes; how many runs fill a sample.
int RepeatsFor(double once)
{
    return std::max(1, static_cast<int>(std::ceil(kMinSample * 2 / std::max(once, 1e-6))));
}

// Lists of the owners' contacts, laid out as the view lays them out.
std::vector<std::unique_ptr<CContactQuendraListCtrl>> MakePanes(int count, IScheduleServer& service,
                                                                 CBenchListHost& host)
{
    std::vector<std::unique_ptr<CContactQuendraListCtrl>> panes;
    for (int i = 0; i < count; ++i) {
        auto pane = std::make_unique<CContactQuendraListCtrl>(service, host);
        pane->resize(800, 600);
        pane->ApplyDocumentLayout(NaturalOrder(), kFullNameColumn, true);
        panes.push_back(std::move(pane));
    }
    return panes;
}

void Open(CContactQuendraListCtrl& pane)
{
    pane.InitialLoad();
}

// One size's list: its cache, data service and application, and the pane
// whose changes and removals are timed. The two sizes' figures are taken in
// turns, sample by sample, so that a change of load on the machine moves
// both sides of their ratio alike.
class CListSide {
public:
    CListSide(const std::filesystem::path& file, CIDList owners)
        : m_service(OpenViewBenchService(file)), m_app(m_service.get()), m_host(*m_service, owners),
          m_owners(std::move(owners))
    {
        if (FAILED(m_ds.Open(file.string(), kKey)))
            std::abort();
    }

    // Runs body with this side's application as the current one.
    template <class Body>
    auto With(Body&& body)
    {
        struct Current {
            CQuendra* previous;
            ~Current() { SetQuendraApp(previous); }
        } current{SetQuendraApp(&m_app)};
        return body();
    }

    // How many opens fill a sample, from one trial run.
    void PlanOpens()
    {
        With([&] {
            auto trial = MakePanes(1, *m_service, m_host);
            figures.opens = RepeatsFor(Time([&] { Open(*trial.front()); }));
        });
    }

    // One sample of the opening and of its raw side; counted unless warmUp.
    void SampleOpen(bool warmUp)
    {
        With([&] {
            double raw = 0;
            const std::vector<int32_t> rawIDs = RawOpen(m_ds, m_owners, raw);
            auto panes = MakePanes(figures.opens, *m_service, m_host);
            const double open = Time([&] {
                                    for (auto& pane : panes)
                                        Open(*pane);
                                }) /
                                figures.opens;
            for (auto& pane : panes)
                CheckSameRows(rawIDs, ListedIDs(*pane));
            figures.rows = static_cast<size_t>(panes.front()->GetRowCount());
            if (!warmUp) {
                figures.raw.Add(raw);
                figures.open.Add(open);
            }
        });
    }

    // One opening of a fresh pane, for a profiler: its rows.
    int OpenOnce()
    {
        return With([&] {
            auto pane = MakePanes(1, *m_service, m_host);
            Open(*pane.front());
            return pane.front()->GetRowCount();
        });
    }

    // The pane of the changes and removals, opened; the contacts whose names
    // the samples change.
    void OpenPane()
    {
        With([&] {
            m_pane = std::make_unique<CContactQuendraListCtrl>(*m_service, m_host);
            m_pane->resize(800, 600);
            m_pane->ApplyDocumentLayout(NaturalOrder(), kFullNameColumn, true);
            Open(*m_pane);
            CIDList ids;
            m_service->GetPublicContactIDs(m_owners, ids);
            for (size_t i = 0; i < ids.size() && m_changed.size() < static_cast<size_t>(kChanges);
                 i += ids.size() / kChanges)
                m_changed.push_back(ids[i]);
            for (size_t i = 0; i < m_owners.size(); i += 2)
                m_half.Add(m_owners[i]);
        });
    }

    // How many rounds of the changes fill a sample, from one trial round.
    void PlanChanges()
    {
        figures.changeRounds = 1;
        const double once = ChangeRound(0);
        figures.changeRounds = std::max(1, static_cast<int>(std::ceil(kMinChangeSample / std::max(once, 1e-6))));
    }

    // One sample: the changes' rounds, each with the Full Names changed in
    // the cache first and the pane's part timed.
    void SampleChanges(int sample, bool warmUp)
    {
        double seconds = 0;
        for (int round = 0; round < figures.changeRounds; ++round)
            seconds += ChangeRound(sample * figures.changeRounds + round + 1);
        if (!warmUp)
            figures.changes.Add(seconds / figures.changeRounds);
    }

    // How many removals fill a sample, from one trial run.
    void PlanRemovals()
    {
        With([&] { figures.removals = RepeatsFor(RemoveHalf()); });
    }

    // One sample of removing every other owner's contacts; the removals of
    // a sample are timed one by one and summed.
    void SampleRemoval(bool warmUp)
    {
        With([&] {
            double seconds = 0;
            for (int repeat = 0; repeat < figures.removals; ++repeat)
                seconds += RemoveHalf();
            if (!warmUp)
                figures.removal.Add(seconds / figures.removals);
        });
    }

    Figures figures;

private:
    // The kChanges contacts renamed in the cache (off the clock), then passed
    // to the pane: its seconds.
    double ChangeRound(int round)
    {
        return With([&] {
            // Stored as a poll stores what it fetched (no sync a commit): the
            // cache's part is not what is measured.
            CFetchedDataScope fetched;
            for (const int32_t id : m_changed) {
                TAutoPtr<CContact> contact;
                contact.Reset(m_service->GetContact(id));
                contact->LastName = "Renamed" + std::to_string((id * 31 + round * 7) % 1000);
                contact->UpdateMode = CContact::UM_Full;
                m_service->UpdateContact(*contact);
            }
            return Time([&] {
                for (const int32_t id : m_changed)
                    m_pane->UpdateContact(id);
            });
        });
    }

    // Every other owner's contacts leave the list, loaded again first with
    // its last row selected (the list the user looks at).
    double RemoveHalf()
    {
        m_pane->Reload(-1);
        m_pane->SelectContact(ListedIDs(*m_pane).back());
        const int before = m_pane->GetRowCount();
        const double seconds = Time([&] { m_pane->RemoveContactsOfOwners(m_half); });
        if (m_pane->GetRowCount() != before - before / 2) {
            std::printf("FAILED: %d of %d rows left after removing half the owners\n", m_pane->GetRowCount(), before);
            std::exit(1);
        }
        return seconds;
    }

    CDataSource m_ds;
    std::unique_ptr<CScheduleServerCache> m_service;
    CViewBenchApp m_app;
    CBenchListHost m_host;
    CIDList m_owners;
    std::unique_ptr<CContactQuendraListCtrl> m_pane;
    std::vector<int32_t> m_changed;
    CIDList m_half;
};

// Both sizes' figures, the sizes taking turns: which goes first alternates
// from sample to sample, and a first sample of each is not counted.
void MeasureLists(CListSide& little, CListSide& big)
{
    const auto inTurns = [&](const std::function<void(CListSide&, int, bool)>& sample, int turns = kSamples) {
        for (int n = 0; n <= turns; ++n) {
            const bool warmUp = n == 0;
            CListSide& first = n % 2 == 0 ? little : big;
            CListSide& second = n % 2 == 0 ? big : little;
            sample(first, n, warmUp);
            sample(second, n, warmUp);
        }
    };
    little.PlanOpens();
    big.PlanOpens();
    inTurns([](CListSide& side, int, bool warmUp) { side.SampleOpen(warmUp); });
    little.OpenPane();
    big.OpenPane();
    little.PlanChanges();
    big.PlanChanges();
    little.figures.changeRounds = big.figures.changeRounds =
        std::max(little.figures.changeRounds, big.figures.changeRounds);
    inTurns([](CListSide& side, int n, bool warmUp) { side.SampleChanges(n, warmUp); }, kChangeTurns);
    little.PlanRemovals();
    big.PlanRemovals();
    inTurns([](CListSide& side, int, bool warmUp) { side.SampleRemoval(warmUp); });
}

// The search over every contact of the owners against loading them as it
// does, in turns (the search's figure first), the contacts cache cleared
// before each run of either.
TurnTimings MeasureSearch(const std::filesystem::path& file, const CIDList& owners)
{
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    CIDList ids;
    service->GetPublicContactIDs(owners, ids);
    ContactFindCriteria criteria;
    criteria.fieldCode = 1;
    criteria.compareCode = 0;
    criteria.text = "ams1";
    ContactSearchNames names;
    names.owners = owners;
    const auto check = [&](size_t loaded, size_t found) {
        if (loaded != ids.size() || found == 0) {
            std::printf("FAILED: loaded %zu of %zu contacts, found %zu\n", loaded, ids.size(), found);
            std::exit(1);
        }
    };
    return TakeTurns(
        kSamples,
        [&] {
            service->ClearContactCache();
            CIDList found;
            const double seconds = Time([&] {
                found = SearchContacts(*service, criteria, names, [](const CScheduleName&) { return false; });
            });
            check(ids.size(), found.size());
            return seconds;
        },
        [&] {
            service->ClearContactCache();
            size_t loaded = 0;
            const double seconds = Time([&] {
                std::vector<TAutoPtr<CContact>> contacts;
                for (size_t first = 0; first < ids.size(); first += kContactSearchSlice) {
                    const auto from = ids.begin() + static_cast<std::ptrdiff_t>(first);
                    const std::vector<int32_t> slice(
                        from, from + static_cast<std::ptrdiff_t>(std::min(kContactSearchSlice, ids.size() - first)));
                    service->GetContacts(slice, contacts);
                    for (const TAutoPtr<CContact>& contact : contacts)
                        loaded += contact ? 1 : 0;
                }
            });
            check(loaded, 1);
            return seconds;
        });
}

void PrintFigure(const char* what, const Timing& figure, int repeats = 1)
{
    std::printf("  %-46s %8.4f / %8.4f s  spread %3.0f %%", what, figure.min, figure.median, figure.Spread() * 100);
    if (repeats > 1)
        std::printf("  (%d in a sample)", repeats);
    std::printf("\n");
}

bool Goal(const char* what, double ratio, double goal)
{
    const bool met = ratio <= goal;
    std::printf("  %-46s %6.2f  goal <= %.2f  %s\n", what, ratio, goal, met ? "met" : "MISSED");
    return met;
}

}  // namespace

// QUENDRA_CONTACTS_PROFILE=<file>[:<owners shown>[:<opens>]], for a profiler
// (e.g. callgrind --toggle-collect on InitialLoad): the first run builds the
// cache of 20,000 contacts into the file; each later run opens the list of
// the first owners (all when not given) on it, once or `opens` times on one
// connection (the later opens find its page cache warm), printing the rows.
int ProfileOpen(const std::string& request)
{
    const size_t colon = request.find(':');
    const std::filesystem::path file = request.substr(0, colon);
    if (!std::filesystem::exists(file)) {
        BuildContacts(file, kLarge);
        std::printf("built %s\n", file.c_str());
        return 0;
    }
    CIDList owners;
    {
        CDataSource ds;
        if (FAILED(ds.Open(file.string(), kKey)))
            return 1;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(ds.Handle(), "SELECT DISTINCT OwnerID FROM Contacts ORDER BY OwnerID", -1, &statement,
                               nullptr) != SQLITE_OK)
            return 1;
        while (sqlite3_step(statement) == SQLITE_ROW)
            owners.Add(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
    }
    const size_t second = colon == std::string::npos ? colon : request.find(':', colon + 1);
    const int opens = second == std::string::npos ? 1 : std::max(1, std::atoi(request.c_str() + second + 1));
    if (colon != std::string::npos && second != colon + 1) {
        CIDList first;
        const int shown = std::atoi(request.c_str() + colon + 1);
        for (int i = 0; i < shown && i < static_cast<int>(owners.size()); ++i)
            first.Add(owners[static_cast<size_t>(i)]);
        owners = first;
    }
    CListSide side(file, owners);
    for (int open = 0; open < opens; ++open)
        std::printf("%d rows of %zu owners\n", side.OpenOnce(), owners.size());
    return 0;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    if (const char* profile = std::getenv("QUENDRA_CONTACTS_PROFILE"))
        return ProfileOpen(profile);
    const std::filesystem::path large = TempFile("contacts-large.db");
    const std::filesystem::path small = TempFile("contacts-small.db");
    const CIDList largeOwners = BuildContacts(large, kLarge);
    const CIDList smallOwners = BuildContacts(small, kSmall);

    CListSide littleSide(small, smallOwners);
    CListSide bigSide(large, largeOwners);
    MeasureLists(littleSide, bigSide);
    const Figures& little = littleSide.figures;
    const Figures& big = bigSide.figures;
    const auto [search, load] = MeasureSearch(large, largeOwners);

    std::printf("figures, min / median of %d samples (the changed names: of %d), thread CPU, spread (max - min) / "
                "median:\n",
                kSamples, kChangeTurns);
    const std::string bigRows = std::to_string(big.rows) + " rows";
    const std::string littleRows = std::to_string(little.rows) + " rows";
    PrintFigure(("open, list, " + bigRows).c_str(), big.open, big.opens);
    PrintFigure(("open, raw, " + bigRows).c_str(), big.raw);
    PrintFigure(("open, list, " + littleRows).c_str(), little.open, little.opens);
    PrintFigure(("open, raw, " + littleRows).c_str(), little.raw);
    PrintFigure(("2,000 changed names, " + bigRows).c_str(), big.changes, big.changeRounds);
    PrintFigure(("2,000 changed names, " + littleRows).c_str(), little.changes, little.changeRounds);
    PrintFigure(("half the owners removed, " + bigRows).c_str(), big.removal, big.removals);
    PrintFigure(("half the owners removed, " + littleRows).c_str(), little.removal, little.removals);
    PrintFigure("search of 20,000 candidates", search);
    PrintFigure("GetContacts in slices of the same", load);

    std::printf("ratios (medians):\n");
    bool met = true;
    met = Goal("open 20,000, list : raw", big.open.Median() / big.raw.Median(), 2.0) && met;
    std::printf("  %-46s %6.2f  (for information)\n", "open 2,000, list : raw", little.open.Median() / little.raw.Median());
    met = Goal("open, 20,000 : 2,000", big.open.Median() / little.open.Median(), 15.0) && met;
    // Read by the median of its turns' ratios (each turn both sizes, one after
    // the other), the ratio of the medians beside.
    met = Goal("a changed name, 20,000 : 2,000 rows", MedianOfRatios(big.changes.seconds, little.changes.seconds),
               1.5) &&
          met;
    std::printf("  %-46s %6.2f  (of the medians, for information)\n", "a changed name, 20,000 : 2,000 rows",
                big.changes.Median() / little.changes.Median());
    met = Goal("removing half the owners, 20,000 : 2,000", big.removal.Median() / little.removal.Median(), 15.0) && met;
    met = Goal("search : GetContacts in slices", search.median / load.median, 1.3) && met;
    return met ? 0 : 1;
}
