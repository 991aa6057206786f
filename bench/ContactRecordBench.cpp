// The contact record pane showing a contact linked to 200 events, 20 of them
// weekly series over the two years around today, offscreen, with its Details
// page built: from ShowRecord to the filled linked-events list. Beside it, in
// the same run, the bare work underneath: the contact and the events loaded
// through the data service, the same rules expanded with GetInstances, the
// same row texts formatted and sorted in a vector. Each figure is the
// min / median of several runs of thread CPU time; the ratio comes last with its goal
// (within 2.0x) and a missed one, or a row count other than the one worked
// out by hand below, fails the program.
//
// Rows by hand: 180 single events, one row each; each series starts 52 weeks
// before today and ends 52 weeks after it, so it has 105 weekly occurrences,
// all within the list's bound of one year ahead: 180 + 20 x 105 = 2,280.
//
// Figures (Release, pinned with taskset to one core on a machine loaded by
// other builds; min / median of three runs of the program, each figure
// itself a median of seven): the ratio 3.77 / 3.98 while the pane's list
// made and laid out an item for every row, 1.03 / 1.63 with a list of
// uniform rows over the page's own rows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ViewBench.h"
#include "cache/ScheduleServerCache.h"
#include "contacts/ContactEditCtrl.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "tests/support/FakeQuendra.h"

namespace {

constexpr int kSingles = 180;
constexpr int kSeries = 20;
constexpr int kWeeks = 52;
constexpr size_t kExpectedRows = kSingles + kSeries * (2 * kWeeks + 1);
constexpr int kRuns = 7;
constexpr int64_t kWeek = 7 * kDay;
constexpr int64_t kYearAhead = 366 * kDay;

class CBenchRecordHost : public IContactRecordHost {
public:
    int32_t GetCurrentContact() const override { return current; }
    bool EnsureEditLock(bool) override { return true; }
    void ReleaseEditLockIfHeld() override {}
    void AdoptContact(int32_t contactId) override { current = contactId; }
    void OnRecordMarkChanged(bool) override {}
    void ShowContact(int32_t contactId) override { current = contactId; }
    void ShowRecordLayout() override {}
    int32_t current = -1;
};

// The contact of user0 linked to the events; its id.
int32_t BuildContact(IScheduleServer& service, int64_t now)
{
    TAutoPtr<CScheduleName> user;
    user.Reset(service.FindOrCreateName("user0", "bench", CScheduleName::kKindPerson, false, true));
    const int64_t today = now / kDay * kDay;
    CIDList linked;
    for (int i = 0; i < kSingles + kSeries; ++i) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetTitle("Event " + std::to_string(i));
        event->GetAttendees().Add(user->GetID());
        event->SetOwner(user.get());
        if (i < kSingles) {
            const int64_t start = today + (i - kSingles / 2) * 3 * kDay + 9 * 3600;
            event->GetInfo().SetTimes(start, start + 3600);
        } else {
            const int64_t start = today - kWeeks * kWeek + (i % 8) * 3600;
            event->GetInfo().SetTimes(start, start + 1800);
            CRecurringInfo& rule = event->GetInfo().GetRecurrence();
            rule.SetType(CRecurringInfo::weekly);
            rule.SetInterval(1);
            std::tm tm{};
            const time_t seconds = static_cast<time_t>(start);
            gmtime_r(&seconds, &tm);
            rule.SetWeekdayMask(1u << tm.tm_wday);
            rule.SetUntil(start + 2 * kWeeks * kWeek);
        }
        if (!service.AddEvent(*event))
            std::abort();
        linked.Add(event->GetID());
    }
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    contact->FirstName = "Linked";
    contact->SetOwner(user.get());
    contact->SetCreator(user.get());
    contact->SetModifier(user.get());
    contact->SetLinkedEvents(linked);
    if (!service.AddContact(*contact))
        std::abort();
    return contact->GetID();
}

// The bare side: the same loads, expansion, texts and sort.
size_t BareRows(IScheduleServer& service, int32_t contactId, int64_t now)
{
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(contactId));
    struct Row {
        int64_t start;
        std::string text;
    };
    std::vector<Row> rows;
    const auto text = [](int64_t start, int64_t end, const std::string& title) {
        const CDateTime from(start);
        const CDateTime to(end);
        return from.FormatShortDate() + " " + from.FormatTime() + "-" + to.FormatShortDate() + " " + to.FormatTime() +
               " " + title;
    };
    for (int32_t id : contact->LinkedEventIDs) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(id));
        const CScheduleEventInfo& info = event->GetInfo();
        rows.push_back({info.GetStart(), text(info.GetStart(), info.GetEnd(), info.GetTitle())});
        if (!info.IsRecurring())
            continue;
        RecurInstance instance;
        int64_t from = info.GetEnd() + 1;
        while (info.GetRecurrence().GetInstances(CDateTime(info.GetStart()), CDateTime(info.GetEnd()),
                                                 CDateTime(from), CDateTime(now + kYearAhead), instance)) {
            rows.push_back({instance.start, text(instance.start, instance.end, info.GetTitle())});
            from = instance.end + 1;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start > b.start; });
    return rows.size();
}

}  // namespace

int main(int argc, char** argv)
{
    CViewBenchProcess process(argc, argv);

    const std::filesystem::path file = TempFile("contactrecord.db");
    std::printf("building the cache ...\n");
    BuildCache(file, 0);
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    const int64_t now = CDateTime().value;
    const int32_t contactId = BuildContact(*service, now);

    CBenchRecordHost host;
    host.current = contactId;
    CContactQuendraEditCtrl pane(*service, nullptr, host);
    pane.resize(720, 455);
    pane.MarkReady();
    pane.show();
    pane.Sheet().ShowDetailsPage();
    pane.Sheet().DetailsPage().clock = [now] { return LocalToUtcSeconds(now); };

    size_t paneRows = 0;
    const Timing shown = MedianSeconds(kRuns, [&] {
        const double start = GridThreadSeconds();
        pane.ShowRecord(contactId);
        const double seconds = GridThreadSeconds() - start;
        paneRows = pane.Sheet().DetailsPage().Rows().size();
        return seconds;
    });
    size_t bareRows = 0;
    const Timing bare = MedianSeconds(kRuns, [&] {
        const double start = GridThreadSeconds();
        bareRows = BareRows(*service, contactId, now);
        return GridThreadSeconds() - start;
    });
    std::printf("rows: pane %zu, bare %zu, by hand %zu\n", paneRows, bareRows, kExpectedRows);
    std::printf("ShowRecord %s, bare %s\n", shown.Ms().c_str(), bare.Ms().c_str());
    std::filesystem::remove(file);
    const bool met = PrintRatios({{"ShowRecord / bare", shown / bare, 2.0}});
    return paneRows == kExpectedRows && bareRows == kExpectedRows && met ? 0 : 1;
}
