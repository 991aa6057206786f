// Edits of a series change only the occurrences they name. Every occurrence
// of the series (and of what the edit split off it) is taken as instants
// before and after an edit made through the frame's own paths: the ones not
// named keep their instants, none vanishes, none appears, and the named ones
// land where the edit says. The rows below are days where this went wrong;
// the sweep after them generates series around every clock change of a set
// of zones.
#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QLineEdit>
#include <QString>
#include <QTimer>

#include "app/DoubleBooking.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "editing/RecurDlg.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int16_t kUtcBasis = CScheduleEventInfo::kUtcTimes;
using OccurrenceSpan = std::pair<int64_t, int64_t>;
using Spans = std::vector<OccurrenceSpan>;

// Midnight of a date as seconds counted like local ones (UTC's clock).
int64_t MakeLocalSecondsUtc(int32_t year, int32_t month, int32_t day)
{
    const ScopedTimeZone utc("UTC");
    return MakeLocalSeconds(year, month, day, 0, 0, 0);
}

int64_t FloorMod7(int64_t day)
{
    return day - FloorDiv(day, 7) * 7;
}

// The occurrences of an event as instants, walked over its whole life.
Spans OccurrencesOf(const CScheduleEventInfo& info)
{
    if (!info.IsRecurring())
        return {{info.StartIn(kUtcBasis), info.EndIn(kUtcBasis)}};
    Spans found;
    RecurInstance m;
    CDateTime from(info.GetStart() - 2 * kDay);
    while (found.size() < 1000 && info.GetInstances(from, CDateTime(CRecurringInfo::kNoLimit), m)) {
        if (!found.empty() && m.startUtc <= found.back().first)
            break;
        found.emplace_back(m.startUtc, m.endUtc);
        from = CDateTime(std::max(m.start, m.end) + 1);
    }
    return found;
}

// A zone's wall clock.
struct ZoneClock {
    explicit ZoneClock(const std::string& id) : zone(CreateTimeZoneByID(id)) {}
    int64_t Local(int64_t utc) const { return UtcToLocalSeconds(utc, zone.get()); }
    // A typed time: the second instant of a repeated one, a skipped one later.
    int64_t Utc(int64_t local) const { return LocalToUtcSeconds(local, zone.get()); }
    int64_t Day(int64_t utc) const { return FloorDiv(Local(utc), kDay); }
    int64_t TimeOfDay(int64_t utc) const { return Local(utc) - Day(utc) * kDay; }
    // Whether utc is the first of two instants its local time names.
    bool FirstCopy(int64_t utc) const { return Utc(Local(utc)) != utc; }
    // local on this clock in the copy of a repeated time that utc was in.
    int64_t KeepingCopy(int64_t utc, int64_t local) const
    {
        const int64_t typed = Utc(local);
        if (!FirstCopy(utc))
            return typed;
        for (int64_t back : {1800, 3600}) {
            if (Local(typed - back) == local)
                return typed - back;
        }
        return typed;
    }
    std::unique_ptr<icu::TimeZone> zone;
};

// The dialog's typing: a start typed a quarter hour earlier, an end a
// quarter hour later, or both a quarter hour later.
enum SeriesEdit {
    kDeleteThis,
    kDeleteLater,
    kChangeThis,
    kChangeLater,
    kChangeAll,
    kNamesLater,
    kDialogLater,
    kStartTypedThis,
    kEndTypedThis,
    kBothTypedThis,
    kStartTypedLater,
    kEndTypedLater,
    kBothTypedLater,
    kStartTypedAll,
    kEndTypedAll,
    kBothTypedAll,
    kDragThis,
    kDragThisToNextDay,
    kDragAll,
    kDragAllToNextDay,
    kRuleLater,
    kDragLater,
    kEditCount
};
const char* const kEditNames[] = {
    "delete this",
    "delete this and later",
    "agenda of this",
    "agenda of this and later",
    "agenda of all",
    "names of this and later",
    "dialog, this and later, title",
    "dialog, this, start typed",
    "dialog, this, end typed",
    "dialog, this, both typed",
    "dialog, this and later, start typed",
    "dialog, this and later, end typed",
    "dialog, this and later, both typed",
    "dialog, all, start typed",
    "dialog, all, end typed",
    "dialog, all, both typed",
    "drag this a quarter hour",
    "drag this to the next day",
    "drag all a quarter hour",
    "drag all to the next day",
    "recurrence sheet, this and later, rule unchanged",
    "drag this and later a quarter hour",
};
static_assert(std::size(kEditNames) == kEditCount);

bool IsTyped(SeriesEdit edit)
{
    return edit >= kStartTypedThis && edit <= kBothTypedAll;
}

// "9:15 AM": a local time as typed into a time picker.
QString TimeText(int64_t local)
{
    const int64_t minutes = (local - FloorDiv(local, kDay) * kDay) / 60;
    const int64_t hour = minutes / 60;
    return QString("%1:%2 %3")
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(minutes % 60, 2, 10, QChar('0'))
        .arg(hour < 12 ? "AM" : "PM");
}

// The fake choices and part editors with the real event dialog and the real
// recurrence sheet, each scripted on its window once it is open.
class CSweepEditors : public CFakeEventEditors {
public:
    explicit CSweepEditors(CQuendraApp& app) : m_app(app) {}
    std::unique_ptr<CEventDialog> MakeEventDialog(CWnd*) override
    {
        shown.emplace_back();
        return std::make_unique<CDlgEvent>(m_app, *this, nullptr);
    }
    PartEdit EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly) override
    {
        log.push_back("recurrence");
        CRecurDlg sheet;
        sheet.rule = &rule;
        sheet.start = start;
        sheet.readOnly = readOnly;
        QTimer::singleShot(0, &sheet, [this, &sheet] {
            if (sheetScript)
                sheetScript(sheet);
            if (sheet.IsOpen() && sheet.isVisible())
                sheet.OnCancel();
        });
        const bool ok = sheet.DoModal() == IDOK;
        return {ok, ok && sheet.changed};
    }
    // Runs on the next event dialogs once open; a dialog it leaves open is
    // cancelled.
    static void OnDialog(std::function<void(CEventDlgWnd&)> script)
    {
        CDlgEvent::SetOpenHook([script](CEventDlgWnd& window) {
            if (script)
                script(window);
            if (window.IsOpen() && window.isVisible())
                QTimer::singleShot(0, &window, [&window] { window.OnCancel(); });
        });
    }
    std::function<void(CRecurDlg&)> sheetScript;

private:
    CQuendraApp& m_app;
};

struct SeriesShape {
    int16_t type = CRecurringInfo::daily;
    int64_t start = 0, length = 0;  // UTC, seconds
    int64_t until = 0;              // UTC: the last occurrence's start
    int exceptionAt = -1;           // the occurrence an exception date leaves out
    std::string ruleZone;
};

// Day numbers (days since 1970-01-01) of calendar dates.
int64_t DayNumber(int32_t year, int32_t month, int32_t day)
{
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                          std::chrono::day{unsigned(day)}};
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

int32_t DaysIn(int32_t year, int32_t month)
{
    const std::chrono::year_month_day_last last{std::chrono::year{year},
                                                std::chrono::month_day_last{std::chrono::month{unsigned(month)}}};
    return static_cast<int32_t>(unsigned(last.day()));
}

// The day of an occurrence's place in the rule on its clock: a yearly
// series' own date in the occurrence's year (not the 31 December that
// Apia's skipped 30 December 2011 moved one to); else the occurrence's day.
int64_t PlaceDay(const SeriesShape& shape, const ZoneClock& there, int64_t utc)
{
    if (shape.type != CRecurringInfo::yearly)
        return there.Day(utc);
    const std::chrono::year_month_day own{std::chrono::sys_days{std::chrono::days{there.Day(shape.start)}}};
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{there.Day(utc)}}};
    const int32_t year = static_cast<int32_t>(date.year());
    const int32_t month = static_cast<int32_t>(unsigned(own.month()));
    return DayNumber(year, month, std::min(static_cast<int32_t>(unsigned(own.day())), DaysIn(year, month)));
}

class SeriesEditTest : public EventFixture {
protected:
    // The cases store thousands of edits, each committed with a sync; what
    // they check is the occurrences, not the sync, so the client's folders
    // (its cache among them) live in memory where the machine has a
    // writable /dev/shm. On a busy disk the syncs took most of the sweep.
    static void SetUpTestSuite()
    {
        const char* tmp = std::getenv("TMPDIR");
        s_savedTmpDir = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
        if (::access("/dev/shm", W_OK | X_OK) == 0)
            setenv("TMPDIR", "/dev/shm", 1);
    }
    static void TearDownTestSuite()
    {
        if (s_savedTmpDir)
            setenv("TMPDIR", s_savedTmpDir->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    static inline std::optional<std::string> s_savedTmpDir;

    SeriesEditTest()
    {
        frame = app->GetMainFrame();
        frame->SetEventEditors(editors);
        // Names that may be double-booked: no question to the server.
        Grant(*ann, *ann, 0x3FFFFFFF & ~RIGHT_DoubleBookingChecked);
    }
    ~SeriesEditTest() override { CDlgEvent::SetOpenHook({}); }

    // A series as a server holds one, read into the reader's zone.
    TAutoPtr<CScheduleEvent> StoredSeries(const SeriesShape& shape)
    {
        TAutoPtr<CScheduleEvent> event = MakeEvent("Round", 0, 0);
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(kUtcBasis);
        info.SetTimes(shape.start, shape.start + shape.length);
        if (shape.type == CRecurringInfo::none) {
            StoreFetched(*event);
            return Cached(event->GetID());
        }
        CRecurringInfo& rule = info.GetRecurrence();
        rule.SetType(shape.type);
        rule.SetTimeZoneID(shape.ruleZone);
        rule.SetUntil(shape.until);
        const ZoneClock there(shape.ruleZone);
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        SplitLocalSeconds(there.Local(shape.start), y, mo, d, h, mi, s);
        switch (shape.type) {
        case CRecurringInfo::daily:
            rule.SetInterval(1);
            rule.SetWeekdayMask(127);
            break;
        case CRecurringInfo::weekly:
            rule.SetInterval(1);
            rule.SetWeekdayMask(1u << FloorMod7(there.Day(shape.start) + 4));  // day 0 was a Thursday
            break;
        case CRecurringInfo::monthly:
            rule.SetInterval(1);
            rule.SetWeekdayMask(0);
            rule.SetWeekOfMonthMask(0);
            rule.SetDayOfMonthMask(1u << (d - 1));
            break;
        default:
            rule.SetInterval(1);
            rule.SetWeekdayMask(0);
            break;
        }
        StoreFetched(*event);
        if (shape.exceptionAt >= 0) {
            const Spans all = OccurrencesOf(event->GetInfo());
            if (static_cast<size_t>(shape.exceptionAt) < all.size()) {
                CScheduleEventInfo& stored = event->GetInfo();
                stored.GetRecurrence().AddExceptionDate(
                    stored.ExceptionDateFor(CDateTime(UtcToLocalSeconds(all[shape.exceptionAt].first))));
                service->UpdateEvent(*event);
            }
        }
        return Cached(event->GetID());
    }

    void RemoveAnnsEvents()
    {
        for (int32_t id : AnnsEvents())
            service->RemoveEvent(id);
        north->sent.clear();
        north->sentInfos.clear();
    }

    std::set<int32_t> AnnsEvents()
    {
        CIDList ids;
        service->GetEventIDsOfName(ann->GetID(), ids);
        return {ids.begin(), ids.end()};
    }

    // The occurrences of the series and of every event the edit added.
    Spans SeriesNow(int32_t id, const std::set<int32_t>& before)
    {
        Spans all;
        for (int32_t other : AnnsEvents()) {
            if (other != id && before.count(other) != 0)
                continue;
            TAutoPtr<CScheduleEvent> event = Cached(other);
            if (!event || event->IsDeleted() || event->GetReconcileState() == RS_Deleted)
                continue;
            const Spans these = OccurrencesOf(event->GetInfo());
            all.insert(all.end(), these.begin(), these.end());
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    // Drags the whole series from occurrence k by the seconds given and
    // sets what the law expects.
    void DragAll(CScheduleEvent& series, const SeriesShape& shape, const Spans& before, size_t k, int64_t by,
                 Spans& expected)
    {
        const auto [startUtc, endUtc] = before[k];
        const CEventOccurance occurrence{UtcToLocalSeconds(startUtc), UtcToLocalSeconds(endUtc), true, startUtc,
                                         endUtc};
        const ZoneClock here(GetDefaultTimeZoneID());
        const ZoneClock there(shape.ruleZone);
        const size_t shown = editors->shown.size();
        frame->MoveEvent(*ann, series, occurrence, occurrence.start + by, occurrence.end + by, 0, 0);
        auto dayOfMonth = [](int64_t local) {
            int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            SplitLocalSeconds(local, y, mo, d, h, mi, s);
            return d;
        };
        if (shape.type != CRecurringInfo::yearly && dayOfMonth(occurrence.start + by) != dayOfMonth(occurrence.start)) {
            // Refused: the event dialog opens instead, and is cancelled.
            EXPECT_EQ(editors->shown.size(), shown + 1);
            return;
        }
        // Each occurrence from its place in the rule (the series' time of
        // day on its day), moved on the rule's clock as the dropped one
        // moved from its place to the instant dropped.
        // The series then takes its new start's time of day (a start
        // moved onto a skipped time takes the time the clocks moved it to).
        // The dropped one keeps the copy of a repeated time it was in.
        const int64_t reference = there.TimeOfDay(shape.start);
        const int64_t dropped = here.KeepingCopy(startUtc, here.Local(startUtc) + by);
        const int64_t delta = there.Local(dropped) - (there.Day(startUtc) * kDay + reference);
        const int64_t startThere = there.Local(shape.start) + delta;
        const int64_t start =
            before[0].first == shape.start ? there.KeepingCopy(shape.start, startThere) : there.Utc(startThere);
        const int64_t timeOfDay = there.TimeOfDay(start);
        for (size_t j = 0; j < expected.size(); ++j) {
            const int64_t day = FloorDiv(PlaceDay(shape, there, before[j].first) * kDay + reference + delta, kDay);
            const int64_t moved = j == 0 ? start : there.Utc(day * kDay + timeOfDay);
            expected[j] = {moved, moved + shape.length};
        }
    }

    // The times typed in the event dialog opened on the occurrence first of
    // before (in the scope the edit names), and what the law expects: what
    // is typed lands where typed, a time left alone keeps its instant; the
    // later ones of a series take the new time of day and length, each
    // moved from its place in the rule as the first moved from its place.
    // nullopt where the law leaves the edit out.
    std::optional<Spans> TypeAndExpect(CScheduleEvent& series, const SeriesShape& shape, const Spans& before, size_t k,
                                       SeriesEdit edit)
    {
        const int which = (edit - kStartTypedThis) % 3;  // start, end, both
        const bool startTyped = which != 1, endTyped = which != 0;
        const int64_t startBy = which == 0 ? -900 : 900, endBy = 900;
        const bool recurring = shape.type != CRecurringInfo::none;
        int scope = edit <= kBothTypedThis ? kScopeThis : edit <= kBothTypedLater ? kScopeFuture : kScopeAll;
        if (!recurring || (scope == kScopeFuture && k == 0))
            scope = kScopeAll;
        // The dialog opens on the occurrence, or for the whole series on its
        // own times (its first occurrence).
        const size_t first = scope == kScopeAll ? 0 : k;
        if (scope == kScopeAll && before[0].first != shape.start)
            return std::nullopt;
        const auto [startUtc, endUtc] = before[first];
        const ZoneClock here(GetDefaultTimeZoneID());
        // A time typed past midnight needs its date typed too: left out.
        const auto wraps = [](int64_t local, int64_t by) { return FloorDiv(local + by, kDay) != FloorDiv(local, kDay); };
        if ((startTyped && wraps(here.Local(startUtc), startBy)) || (endTyped && wraps(here.Local(endUtc), endBy)))
            return std::nullopt;
        const int64_t typedStart = here.Local(startUtc) + startBy;
        const int64_t typedEnd = here.Local(endUtc) + endBy;
        const int64_t start = startTyped ? here.Utc(typedStart) : startUtc;
        const int64_t end = endTyped ? here.Utc(typedEnd) : endUtc;
        editors->scopes = {scope};
        CSweepEditors::OnDialog([&](CEventDlgWnd& window) {
            if (endTyped)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME), TimeText(typedEnd));
            if (startTyped)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME), TimeText(typedStart));
            window.OnOK();
        });
        const CEventOccurance occurrence{UtcToLocalSeconds(before[k].first), UtcToLocalSeconds(before[k].second),
                                         true, before[k].first, before[k].second};
        frame->EditEvent(*ann, series, occurrence, false, 0, nullptr);
        Spans expected = before;
        // Refused (a time the clocks skip, less than the dialog's five
        // minutes): the dialog is cancelled.
        const auto exists = [&](int64_t local) { return here.Local(here.Utc(local)) == local; };
        if ((startTyped && !exists(typedStart)) || (endTyped && !exists(typedEnd)) || end - start < 300)
            return expected;
        if (scope == kScopeThis || !recurring) {
            expected[first] = {start, end};
            return expected;
        }
        const ZoneClock there(shape.ruleZone);
        const int64_t reference = there.TimeOfDay(shape.start);
        const int64_t delta = there.Local(start) - (there.Day(startUtc) * kDay + reference);
        const int64_t timeOfDay = there.TimeOfDay(start);
        for (size_t j = first; j < expected.size(); ++j) {
            const int64_t day = FloorDiv(there.Day(before[j].first) * kDay + reference + delta, kDay);
            // A time typed over the rule's midnight: its days are the rule's
            // other fields' (a weekday, a day of the month), left out.
            if (day != there.Day(before[j].first) && shape.type != CRecurringInfo::daily)
                return std::nullopt;
            const int64_t moved = j == first ? start : !startTyped ? before[j].first : there.Utc(day * kDay + timeOfDay);
            expected[j] = {moved, moved + (end - start)};
        }
        return expected;
    }

    // A one-time event: the edits that name it change it, whatever scope
    // they would name in a series.
    std::optional<Spans> EditOneTimeAndExpect(CScheduleEvent& event, const Spans& before, SeriesEdit edit)
    {
        const auto [startUtc, endUtc] = before[0];
        const CEventOccurance occurrence{UtcToLocalSeconds(startUtc), UtcToLocalSeconds(endUtc), true, startUtc,
                                         endUtc};
        const ZoneClock here(GetDefaultTimeZoneID());
        const auto dragBy = [&](int64_t by) {
            frame->MoveEvent(*ann, event, occurrence, occurrence.start + by, occurrence.end + by, 0, 0);
            const int64_t moved = here.KeepingCopy(startUtc, here.Local(startUtc) + by);
            return Spans{{moved, moved + (endUtc - startUtc)}};
        };
        switch (edit) {
        case kDeleteThis:
        case kDeleteLater:
            frame->DeleteEvent(*ann, event.GetID(), occurrence, 0, false);
            return Spans{};
        case kChangeThis:
        case kChangeLater:
        case kChangeAll:
            editors->newText = "Bring the figures";
            frame->EditEventAgenda(*ann, event, occurrence);
            return before;
        case kNamesLater:
            editors->newNames = CIDList{ann->GetID(), bob->GetID()};
            frame->EditEventAttendees(*ann, event, occurrence);
            return before;
        case kDialogLater:
            CSweepEditors::OnDialog([](CEventDlgWnd& window) {
                TypeText(window, IDC_EV_TITLE, "Round (moved)");
                window.OnOK();
            });
            frame->EditEvent(*ann, event, occurrence, false, 0, nullptr);
            return before;
        case kDragThis:
        case kDragAll:
        case kDragLater:
            return dragBy(900);
        case kDragThisToNextDay:
        case kDragAllToNextDay:
            return dragBy(kDay);
        default:
            return std::nullopt;  // the recurrence sheet makes a series
        }
    }

    // Makes the edit on occurrence k and returns what the law expects;
    // nullopt where the law leaves the edit out.
    std::optional<Spans> EditAndExpect(CScheduleEvent& series, const SeriesShape& shape, const Spans& before,
                                       size_t k, SeriesEdit edit)
    {
        editors->scopes.clear();
        editors->dialogs.clear();
        CSweepEditors::OnDialog(nullptr);
        if (IsTyped(edit))
            return TypeAndExpect(series, shape, before, k, edit);
        if (shape.type == CRecurringInfo::none)
            return EditOneTimeAndExpect(series, before, edit);
        const auto [startUtc, endUtc] = before[k];
        const CEventOccurance occurrence{UtcToLocalSeconds(startUtc), UtcToLocalSeconds(endUtc), true, startUtc,
                                         endUtc};
        const ZoneClock here(GetDefaultTimeZoneID());
        const ZoneClock there(shape.ruleZone);
        Spans expected = before;
        switch (edit) {
        case kDeleteThis:
            frame->DeleteEvent(*ann, series.GetID(), occurrence, kScopeThis, false);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        case kDeleteLater:
            frame->DeleteEvent(*ann, series.GetID(), occurrence, kScopeFuture, false);
            expected.resize(k);
            break;
        case kChangeThis:
        case kChangeLater:
        case kChangeAll:
            editors->scopes = {edit == kChangeThis ? kScopeThis : edit == kChangeLater ? kScopeFuture : kScopeAll};
            editors->newText = "Bring the figures";
            frame->EditEventAgenda(*ann, series, occurrence);
            break;
        case kNamesLater:
            editors->scopes = {kScopeFuture};
            editors->newNames = CIDList{ann->GetID(), bob->GetID()};
            frame->EditEventAttendees(*ann, series, occurrence);
            break;
        case kDialogLater:
            editors->scopes = {kScopeFuture};
            CSweepEditors::OnDialog([](CEventDlgWnd& window) {
                TypeText(window, IDC_EV_TITLE, "Round (moved)");
                window.OnOK();
            });
            frame->EditEvent(*ann, series, occurrence, false, 0, nullptr);
            break;
        case kDragThisToNextDay: {
            editors->scopes = {kScopeThis};
            frame->MoveEvent(*ann, series, occurrence, occurrence.start + kDay, occurrence.end + kDay, 0, 0);
            const int64_t moved = here.KeepingCopy(startUtc, here.Local(startUtc) + kDay);
            expected[k] = {moved, moved + (endUtc - startUtc)};
            break;
        }
        case kDragThis: {
            editors->scopes = {kScopeThis};
            frame->MoveEvent(*ann, series, occurrence, occurrence.start + 900, occurrence.end + 900, 0, 0);
            // The dropped time names its instant (a repeated one the copy
            // the occurrence was in), and the occurrence keeps its real length.
            const int64_t moved = here.KeepingCopy(startUtc, here.Local(startUtc) + 900);
            expected[k] = {moved, moved + (endUtc - startUtc)};
            break;
        }
        case kDragAll:
        case kDragAllToNextDay:
            editors->scopes = {kScopeAll};
            DragAll(series, shape, before, k, edit == kDragAll ? 900 : kDay, expected);
            break;
        case kRuleLater:
            // The sheet's number typed again as it was: OK with the rule as
            // it was.
            editors->scopes = {kScopeFuture};
            editors->sheetScript = [](CRecurDlg& sheet) {
                CRecurPage* page = sheet.GetRecurPage(sheet.GetActiveIndex());
                if (auto* number = page != nullptr ? page->GetDlgItemAs<QLineEdit>(IDC_RC_NUMBER) : nullptr) {
                    number->setText(number->text());
                    emit number->editingFinished();
                }
                sheet.OnOK();
            };
            frame->EditEventRecurring(*ann, series, occurrence);
            editors->sheetScript = nullptr;
            break;
        case kDragLater: {
            editors->scopes = {kScopeFuture};
            if (k == 0) {  // from the first on: the whole series
                DragAll(series, shape, before, k, 900, expected);
                break;
            }
            const size_t shown = editors->shown.size();
            frame->MoveEvent(*ann, series, occurrence, occurrence.start + 900, occurrence.end + 900, 0, 0);
            if (editors->shown.size() != shown)
                break;  // refused (another day): the dialog opens, and is cancelled
            // Each from its place in the rule (the series' time of day on its
            // day) as the dropped one moved from its place, on the rule's
            // clock; the dropped one where it was dropped, in the copy it was
            // in, where it was at its place, else a quarter hour after its place.
            const int64_t reference = there.TimeOfDay(shape.start);
            const int64_t place = PlaceDay(shape, there, startUtc) * kDay + reference;
            const bool atPlace = there.Local(startUtc) == place;
            const int64_t dropped =
                atPlace ? here.KeepingCopy(startUtc, here.Local(startUtc) + 900) : there.Utc(place + 900);
            const int64_t delta = atPlace ? there.Local(dropped) - place : 900;
            const int64_t timeOfDay = atPlace ? there.TimeOfDay(dropped) : reference + 900 - FloorDiv(reference + 900, kDay) * kDay;
            expected[k] = {dropped, dropped + (endUtc - startUtc)};
            for (size_t j = k + 1; j < expected.size(); ++j) {
                const int64_t day = FloorDiv(PlaceDay(shape, there, before[j].first) * kDay + reference + delta, kDay);
                const int64_t moved = there.Utc(day * kDay + timeOfDay);
                expected[j] = {moved, moved + shape.length};
            }
            break;
        }
        default:
            break;
        }
        std::sort(expected.begin(), expected.end());
        return expected;
    }

    // The series' occurrences as stored, with nothing left in the cache.
    Spans Before(const SeriesShape& shape)
    {
        TAutoPtr<CScheduleEvent> probe = StoredSeries(shape);
        const Spans before = SeriesNow(probe->GetID(), {});
        RemoveAnnsEvents();
        return before;
    }

    struct Outcome {
        Spans expected, after;
        bool checked = true;
    };
    // The edit on occurrence k of a freshly stored series, and what came of it.
    Outcome Edited(const SeriesShape& shape, const Spans& before, size_t k, SeriesEdit edit)
    {
        TAutoPtr<CScheduleEvent> series = StoredSeries(shape);
        const std::set<int32_t> earlier = AnnsEvents();
        Outcome outcome;
        const std::optional<Spans> expected = EditAndExpect(*series, shape, before, k, edit);
        outcome.checked = expected.has_value();
        outcome.expected = expected.value_or(Spans{});
        std::sort(outcome.expected.begin(), outcome.expected.end());
        outcome.after = SeriesNow(series->GetID(), earlier);
        RemoveAnnsEvents();
        return outcome;
    }

    std::shared_ptr<CSweepEditors> editors = std::make_shared<CSweepEditors>(*app);
    CMainFrame* frame = nullptr;
};

std::string ShowSpans(const Spans& spans)
{
    std::ostringstream text;
    for (const auto& [start, end] : spans)
        text << " [" << start << "," << end << ")";
    return text.str();
}

// The hard days of a zone: each change of its offset in the years given,
// with the wall-clock span it skips or repeats.
struct ZoneChange {
    int64_t utc = 0;
    int64_t before = 0, after = 0;  // offsets, seconds
};

std::vector<ZoneChange> ChangesOf(const std::string& zone, int firstYear, int lastYear)
{
    std::vector<ZoneChange> changes;
    std::unique_ptr<icu::TimeZone> tz = CreateTimeZoneByID(zone);
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(tz.get());
    if (basic == nullptr)
        return changes;
    const ScopedTimeZone utc("UTC");
    UDate at = static_cast<UDate>(MakeLocalSeconds(firstYear, 1, 1, 0, 0, 0)) * 1000.0;
    const UDate end = static_cast<UDate>(MakeLocalSeconds(lastYear + 1, 1, 1, 0, 0, 0)) * 1000.0;
    icu::TimeZoneTransition transition;
    while (basic->getNextTransition(at, false, transition) && transition.getTime() < end) {
        const icu::TimeZoneRule* from = transition.getFrom();
        const icu::TimeZoneRule* to = transition.getTo();
        const int64_t before = (from->getRawOffset() + from->getDSTSavings()) / 1000;
        const int64_t after = (to->getRawOffset() + to->getDSTSavings()) / 1000;
        at = transition.getTime();
        if (before != after)
            changes.push_back({static_cast<int64_t>(transition.getTime() / 1000), before, after});
    }
    return changes;
}

// The kinds of series the sweep generates. CI's sample takes some of each
// kind read in the rule's own zone and some read in another.
enum ShapeClass {
    kAroundChange,
    kLeapDay,
    kEndOfMarch,
    kLateInMonth,
    kSkippedDay,
    kAcrossMidnight,
    kOneTime,
    kShapeClassCount
};
const char* const kShapeNames[] = {
    "around a clock change",
    "yearly on 29 February",
    "yearly on 31 March",
    "monthly on the 29th to the 31st",
    "over the day Apia skipped",
    "across the reader's midnight at a change of either zone",
    "one-time",
};
static_assert(std::size(kShapeNames) == kShapeClassCount);

struct SweepCase {
    SeriesShape shape;
    std::string reader;
    ShapeClass shapeClass = kAroundChange;
    // A variant CI's sample takes apart from the others of its class: a
    // series at most a quarter hour before its own clock's midnight (a
    // quarter-hour drag takes it to the next day there), one whose
    // occurrence on the skipped day is left out.
    bool variant = false;
    bool ReadInItsZone() const { return reader == shape.ruleZone; }
    std::string Describe() const
    {
        std::ostringstream text;
        text << kShapeNames[shapeClass] << ": rule zone " << shape.ruleZone << ", read in " << reader << ", type "
             << shape.type << ", start " << shape.start << ", length " << shape.length << ", until " << shape.until
             << ", exception at " << shape.exceptionAt;
        return text.str();
    }
};

// Series around each change of each zone: daily, weekly, monthly and yearly;
// at a skipped time, in the first and the second copy of a repeated one, at
// an ordinary time and across midnight; of no length, half an hour, an hour;
// the change on their first day or a later one; some with an exception.
std::vector<SweepCase> SweepCases(std::mt19937& random)
{
    struct ZoneYears {
        const char* zone;
        int first, last;
    };
    const ZoneYears zones[] = {
        {"America/New_York", 2026, 2028}, {"Asia/Kolkata", 2026, 2026},     {"America/Santiago", 2026, 2028},
        {"Australia/Lord_Howe", 2026, 2028}, {"America/Havana", 2026, 2028}, {"Atlantic/Azores", 2026, 2028},
        {"Australia/Sydney", 2026, 2028},  {"Pacific/Apia", 2011, 2011},    {"Asia/Kathmandu", 2026, 2026},
        {"Africa/Casablanca", 2026, 2027},
    };
    std::vector<std::string> readers;
    for (const ZoneYears& z : zones)
        readers.emplace_back(z.zone);
    std::vector<SweepCase> cases;
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (const ZoneYears& z : zones) {
        const ZoneClock there(z.zone);
        std::vector<ZoneChange> changes = ChangesOf(z.zone, z.first, z.last);
        if (changes.empty())  // a zone without changes: an ordinary day of the first year
            changes.push_back({MakeLocalSeconds(z.first, 6, 15, 12, 0, 0), 0, 0});
        for (const ZoneChange& change : changes) {
            const int64_t span = std::abs(change.after - change.before);
            const int64_t wall = change.utc + change.before;  // the clock's reading at the change
            const int64_t day = FloorDiv(wall, kDay);
            // Times of day on the change's day, with the instant of the first
            // day when the series begins there.
            struct Time {
                int64_t local;
                int64_t firstUtc;  // 0: as typed
            };
            std::vector<Time> times = {{day * kDay + 9 * 3600, 0}, {day * kDay + 23 * 3600 + 30 * 60, 0}};
            const int64_t third = FloorDiv(span / 3, 60) * 60;
            if (change.after > change.before) {
                times.push_back({wall + third, 0});
            } else if (change.after < change.before) {
                times.push_back({wall - third, change.utc - third});      // first copy
                times.push_back({wall - third, change.utc + span - third});  // second copy
            }
            for (const Time& time : times) {
                const int64_t timeOfDay = time.local - FloorDiv(time.local, kDay) * kDay;
                const int64_t changeDay = FloorDiv(time.local, kDay);
                // The 02:00 rule (model/RecurringInfo.h) sets another day.
                if (timeOfDay == 7200 || timeOfDay + 900 == 7200)
                    continue;
                for (int16_t type : {CRecurringInfo::daily, CRecurringInfo::weekly, CRecurringInfo::monthly,
                                     CRecurringInfo::yearly}) {
                    const int count = type == CRecurringInfo::daily ? 8 : type == CRecurringInfo::weekly ? 5
                                      : type == CRecurringInfo::monthly ? 4 : 3;
                    // Which occurrence falls on the change's day.
                    const int at = time.firstUtc != 0 ? 0 : static_cast<int>(pick(count));
                    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
                    SplitLocalSeconds(changeDay * kDay, y, mo, d, h, mi, sec);
                    if (type >= CRecurringInfo::monthly && d > 28)
                        continue;
                    const auto stepDay = [&](int steps) -> int64_t {
                        switch (type) {
                        case CRecurringInfo::daily: return changeDay + steps;
                        case CRecurringInfo::weekly: return changeDay + 7 * steps;
                        case CRecurringInfo::monthly: {
                            const int32_t months = y * 12 + (mo - 1) + steps;
                            return FloorDiv(MakeLocalSecondsUtc(months / 12, months % 12 + 1, d), kDay);
                        }
                        default: return FloorDiv(MakeLocalSecondsUtc(y + steps, mo, d), kDay);
                        }
                    };
                    SeriesShape shape;
                    shape.type = type;
                    shape.ruleZone = z.zone;
                    shape.start = time.firstUtc != 0 ? time.firstUtc : there.Utc(stepDay(-at) * kDay + timeOfDay);
                    shape.until = there.Utc(stepDay(count - 1 - at) * kDay + timeOfDay);
                    const int64_t lengths[] = {0, 1800, 3600};
                    shape.length = lengths[pick(3)];
                    shape.exceptionAt = pick(3) == 0 ? 1 + static_cast<int>(pick(count - 2)) : -1;
                    cases.push_back({shape, readers[pick(readers.size())]});
                }
            }
        }
    }
    return cases;
}

// One-time events around each change of some zones: at an ordinary time,
// across midnight, at a skipped time, in the first and the second copy of a
// repeated one; of no length and half an hour.
std::vector<SweepCase> OneTimeCases(std::mt19937& random)
{
    struct ZoneYears {
        const char* zone;
        int year;
    };
    const ZoneYears zones[] = {{"America/New_York", 2027}, {"Australia/Lord_Howe", 2027}, {"America/Santiago", 2027},
                               {"Asia/Kolkata", 2027},     {"Pacific/Apia", 2011}};
    const char* const readers[] = {"America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "America/Santiago"};
    std::vector<SweepCase> cases;
    for (const ZoneYears& z : zones) {
        std::vector<ZoneChange> changes = ChangesOf(z.zone, z.year, z.year);
        if (changes.empty())
            changes.push_back({MakeLocalSeconds(z.year, 6, 15, 12, 0, 0), 0, 0});
        const ZoneClock there(z.zone);
        for (const ZoneChange& change : changes) {
            const int64_t span = std::abs(change.after - change.before);
            const int64_t wall = change.utc + change.before;
            const int64_t day = FloorDiv(wall, kDay) * kDay;
            std::vector<std::pair<int64_t, int64_t>> starts = {  // UTC start, length
                {there.Utc(day + 9 * 3600), 1800},
                {there.Utc(day + 23 * 3600 + 30 * 60), 3600},
                {there.Utc(day + 9 * 3600), 0}};
            const int64_t third = FloorDiv(span / 3, 60) * 60;
            if (change.after > change.before) {
                starts.push_back({there.Utc(wall + third), 1800});
            } else if (change.after < change.before) {
                starts.push_back({change.utc - third, 1800});         // first copy
                starts.push_back({change.utc + span - third, 0});     // second copy
                starts.push_back({change.utc - third, 0});
            }
            for (const auto& [start, length] : starts) {
                SeriesShape shape;
                shape.type = CRecurringInfo::none;
                shape.ruleZone = z.zone;
                shape.start = start;
                shape.length = length;
                cases.push_back({shape, random() % 2 == 0 ? z.zone : readers[random() % std::size(readers)], kOneTime});
            }
        }
    }
    return cases;
}

// The day steps on from day on a rule of that type: a monthly or yearly date
// the month lacks is taken back to its last day.
int64_t StepDay(int16_t type, int64_t day, int steps)
{
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    const int32_t y = static_cast<int32_t>(date.year());
    const int32_t m = static_cast<int32_t>(unsigned(date.month()));
    const int32_t d = static_cast<int32_t>(unsigned(date.day()));
    const auto on = [d](int32_t year, int32_t month) {
        return DayNumber(year, month, std::min(d, DaysIn(year, month)));
    };
    switch (type) {
    case CRecurringInfo::daily: return day + steps;
    case CRecurringInfo::weekly: return day + 7 * int64_t{steps};
    case CRecurringInfo::monthly: {
        const int32_t months = y * 12 + (m - 1) + steps;
        return on(months / 12, months % 12 + 1);
    }
    default: return on(y + steps, m);
    }
}

// The 02:00 rule (model/RecurringInfo.h) sets another day: a series at 2:00
// or dragged onto it is left out.
bool ClearOfTwoAM(int64_t timeOfDay)
{
    return timeOfDay != 7200 && timeOfDay + 900 != 7200;
}

// A series of count occurrences of the type in zone, from firstDay at the
// time of day on its clock, of a random length, some with an exception.
SeriesShape ShapeFrom(std::mt19937& random, int16_t type, const std::string& zone, int64_t firstDay,
                      int64_t timeOfDay, int count)
{
    const ZoneClock there(zone);
    SeriesShape shape;
    shape.type = type;
    shape.ruleZone = zone;
    shape.start = there.Utc(firstDay * kDay + timeOfDay);
    shape.until = there.Utc(StepDay(type, firstDay, count - 1) * kDay + timeOfDay);
    const int64_t lengths[] = {0, 1800, 3600};
    shape.length = lengths[random() % 3];
    shape.exceptionAt = random() % 3 == 0 ? 1 + static_cast<int>(random() % static_cast<uint32_t>(count - 2)) : -1;
    return shape;
}

const char* const kReaders[] = {
    "America/New_York", "Asia/Kolkata",  "America/Santiago", "Australia/Lord_Howe", "America/Havana",
    "Atlantic/Azores",  "Australia/Sydney", "Pacific/Apia",  "Asia/Kathmandu",     "Africa/Casablanca",
};

// The shape read in its rule's zone and in another one.
void AddReadTwice(std::vector<SweepCase>& cases, std::mt19937& random, ShapeClass shapeClass, const SeriesShape& shape,
                  bool variant = false)
{
    cases.push_back({shape, shape.ruleZone, shapeClass, variant});
    std::string other = shape.ruleZone;
    while (other == shape.ruleZone)
        other = kReaders[random() % std::size(kReaders)];
    cases.push_back({shape, other, shapeClass, variant});
}

// Dates that not every year or month has, and a day the clock skipped:
// yearly on 29 February and on 31 March (Azores skips 0:00 to 1:00 on 31
// March 2030), monthly on the 29th to the 31st over short months and clock
// changes, and series over 30 December 2011, which Apia skipped.
std::vector<SweepCase> DateCases(std::mt19937& random)
{
    std::vector<SweepCase> cases;
    const int64_t times[] = {9 * 3600, 23 * 3600 + 1800, 1800};
    for (const char* zone : {"America/New_York", "Australia/Sydney", "Asia/Kolkata", "Pacific/Apia"}) {
        for (int64_t time : times)
            AddReadTwice(cases, random, kLeapDay,
                         ShapeFrom(random, CRecurringInfo::yearly, zone, DayNumber(2028, 2, 29), time, 5));
    }
    for (const char* zone : {"Atlantic/Azores", "Africa/Casablanca", "Australia/Sydney", "America/Santiago"}) {
        for (int64_t time : times)
            AddReadTwice(cases, random, kEndOfMarch,
                         ShapeFrom(random, CRecurringInfo::yearly, zone, DayNumber(2027, 3, 31), time, 4));
    }
    for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "Atlantic/Azores"}) {
        for (int32_t day : {29, 30, 31}) {
            for (int32_t month : {1, 8}) {  // over February; over the changes of the autumns
                const int64_t time = times[random() % std::size(times)];
                AddReadTwice(cases, random, kLateInMonth,
                             ShapeFrom(random, CRecurringInfo::monthly, zone, DayNumber(2027, month, day), time, 5));
            }
        }
    }
    const int64_t skipped = DayNumber(2011, 12, 30);
    for (int64_t time : times) {
        const std::pair<int16_t, int64_t> firstDays[] = {
            {CRecurringInfo::daily, skipped - 3},
            {CRecurringInfo::weekly, skipped - 14},
            {CRecurringInfo::monthly, DayNumber(2011, 10, 30)},
            {CRecurringInfo::yearly, DayNumber(2010, 12, 30)},
        };
        for (const auto& [type, first] : firstDays) {
            const int count = type == CRecurringInfo::daily ? 7 : type == CRecurringInfo::weekly ? 5 : 4;
            SeriesShape shape = ShapeFrom(random, type, "Pacific/Apia", first, time, count);
            AddReadTwice(cases, random, kSkippedDay, shape);
            if (type == CRecurringInfo::yearly) {
                shape.exceptionAt = 1;  // 2011's, on the 31st
                AddReadTwice(cases, random, kSkippedDay, shape, true);
            }
        }
    }
    return cases;
}

// Whether an occurrence lies on another date than the rule names: a weekly
// one on another weekday, a monthly or yearly one on another day of the
// month (a date the month lacks, a day the clock skipped).
bool OffItsDate(const SeriesShape& shape, const ZoneClock& there, int64_t utc)
{
    const auto dayOfMonth = [](int64_t local) {
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        SplitLocalSeconds(local, y, mo, d, h, mi, s);
        return d;
    };
    switch (shape.type) {
    case CRecurringInfo::weekly: return FloorMod7(there.Day(utc)) != FloorMod7(there.Day(shape.start));
    case CRecurringInfo::monthly:
    case CRecurringInfo::yearly: return dayOfMonth(there.Local(utc)) != dayOfMonth(there.Local(shape.start));
    default: return false;
    }
}

// The stratum of a case in CI's sample: its shape class (and variant), its
// kind of rule, its hardest occurrence (one a skipped hour moved, one in the
// first copy of a repeated hour, one in the second, one off the rule's date,
// one across the reader's midnight, or none), and whether it is read on its
// own rule's clock. hard: that occurrence.
std::string ClassOf(const SweepCase& c, const Spans& before, size_t& hard)
{
    const ZoneClock here(c.reader);
    const ZoneClock there(c.shape.ruleZone);
    const int64_t reference = there.TimeOfDay(c.shape.start);
    const auto isRepeated = [](const ZoneClock& clock, int64_t utc) {
        return clock.Utc(clock.Local(utc)) == utc &&
               (clock.Local(utc - 1800) == clock.Local(utc) || clock.Local(utc - 3600) == clock.Local(utc));
    };
    const std::pair<const char*, std::function<bool(const OccurrenceSpan&)>> kinds[] = {
        {"skipped", [&](const OccurrenceSpan& o) {
             return c.shape.type != CRecurringInfo::none ? there.TimeOfDay(o.first) != reference
                                                         : here.Utc(here.Local(o.first)) != o.first &&
                                                               !here.FirstCopy(o.first);
         }},
        {"first copy", [&](const OccurrenceSpan& o) { return here.FirstCopy(o.first) || there.FirstCopy(o.first); }},
        {"second copy", [&](const OccurrenceSpan& o) { return isRepeated(here, o.first) || isRepeated(there, o.first); }},
        {"off its date", [&](const OccurrenceSpan& o) { return OffItsDate(c.shape, there, o.first); }},
        {"midnight", [&](const OccurrenceSpan& o) { return here.Day(o.first) != here.Day(o.second); }},
    };
    std::string kind = "ordinary";
    hard = 0;
    for (const auto& [name, has] : kinds) {
        const auto found = std::find_if(before.begin(), before.end(), has);
        if (found != before.end()) {
            kind = name;
            hard = static_cast<size_t>(found - before.begin());
            break;
        }
    }
    return std::string(kShapeNames[c.shapeClass]) + (c.variant ? " (variant) " : " ") + std::to_string(c.shape.type) +
           " " + kind + (c.ReadInItsZone() ? " same" : " other");
}

// Series whose time lies next to the reader's midnight so that a change of
// either zone's clock moves it over: before the change on one side of it,
// after the change on the other; daily and weekly, the change on a random
// occurrence's day.
std::vector<SweepCase> AcrossMidnightCases(std::mt19937& random)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"Asia/Kolkata", "America/New_York"},        {"America/Santiago", "America/New_York"},
        {"Australia/Sydney", "Australia/Lord_Howe"}, {"Australia/Lord_Howe", "Australia/Sydney"},
        {"America/New_York", "Asia/Kolkata"},        {"America/Havana", "America/New_York"},
    };
    std::vector<SweepCase> cases;
    for (const auto& [ruleZone, reader] : pairs) {
        const ZoneClock there(ruleZone);
        const ZoneClock here(reader);
        std::vector<ZoneChange> changes = ChangesOf(ruleZone, 2027, 2027);
        const std::vector<ZoneChange> readers = ChangesOf(reader, 2027, 2027);
        changes.insert(changes.end(), readers.begin(), readers.end());
        for (const ZoneChange& change : changes) {
            // The reader's clock less the rule's, just before and after.
            const auto apart = [&](int64_t utc) { return (here.Local(utc) - utc) - (there.Local(utc) - utc); };
            const int64_t before = apart(change.utc - 1);
            const int64_t shift = apart(change.utc + 1) - before;
            if (shift == 0)
                continue;
            // Half the shift from the reader's midnight, on the side it moves from.
            const int64_t readerTime = shift < 0 ? -shift / 2 : kDay - shift / 2;
            const int64_t time = readerTime - before - FloorDiv(readerTime - before, kDay) * kDay;
            if (!ClearOfTwoAM(time))
                continue;
            const int64_t changeDay = there.Day(change.utc);
            for (int16_t type : {CRecurringInfo::daily, CRecurringInfo::weekly}) {
                const int count = type == CRecurringInfo::daily ? 7 : 5;
                const int at = 1 + static_cast<int>(random() % static_cast<uint32_t>(count - 2));
                SeriesShape shape = ShapeFrom(random, type, ruleZone, StepDay(type, changeDay, -at), time, count);
                cases.push_back({shape, reader, kAcrossMidnight, time + 900 >= kDay});
            }
        }
    }
    return cases;
}

// Every generated series.
std::vector<SweepCase> AllSweepCases(std::mt19937& random)
{
    std::vector<SweepCase> cases = SweepCases(random);
    for (auto more : {OneTimeCases(random), DateCases(random), AcrossMidnightCases(random)})
        cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}


// Days the edits went wrong: a skipped hour, a repeated one, a series of no
// length, the rule's clock against the reader's.
TEST_F(SeriesEditTest, EditsOfASeriesChangeOnlyWhatTheyName)
{
    struct Case {
        const char* reader;
        SeriesShape shape;
        size_t occurrence;
        SeriesEdit edit;
        const char* what;
    };
    // New York 2:30 from 10 March 2027 (EST); the 14th has no 2:30.
    const SeriesShape newYorkGap{CRecurringInfo::daily, 1804663800, 3600, 1805351400, -1, "America/New_York"};
    // Santiago 0:30 from 2 September 2027; the 5th has no 0:30.
    const SeriesShape santiagoGap{CRecurringInfo::daily, 1819859400, 1800, 1820460600, -1, "America/Santiago"};
    // Lord Howe 2:15 from 30 September 2027; 3 October has no 2:15.
    const SeriesShape lordHoweGap{CRecurringInfo::daily, 1822232700, 1800, 1822835700, -1, "Australia/Lord_Howe"};
    // New York 2:30 weekly from Sunday 7 March 2027; the next Sunday has no 2:30.
    const SeriesShape weeklyGap{CRecurringInfo::weekly, 1804404600, 3600, 1806820200, -1, "America/New_York"};
    // New York 2:30 daily from the 12th, with the 13th (the day before the gap) left out.
    const SeriesShape daysBeforeGap{CRecurringInfo::daily, 1804836600, 3600, 1805351400, 1, "America/New_York"};
    // A milestone of no length, 9:00 daily from 1 June 2027 for a week.
    const SeriesShape milestone{CRecurringInfo::daily, 1811854800, 0, 1812373200, -1, "America/New_York"};
    // Kolkata's 11:00 from New York's first 1:30 of 7 November 2027.
    const SeriesShape kolkataStandUp{CRecurringInfo::daily, 1825565400, 1800, 1826343000, -1, "Asia/Kolkata"};
    // Santiago 0:30 over 5 September 2027, read in New York.
    const SeriesShape santiagoNight{CRecurringInfo::daily, 1819773000, 1800, 1820374200, -1,
                              "America/Santiago"};
    // 9:00 to 10:00 daily in New York from 1 June 2027 for a week.
    const SeriesShape mornings{CRecurringInfo::daily, 1811854800, 3600, 1812373200, -1, "America/New_York"};
    // New York's first 1:15 of 7 November 2027, a one-time half hour.
    const SeriesShape firstQuarterPastOne{CRecurringInfo::none, 1825564500, 1800, 0, -1, "America/New_York"};
    // Sydney 2:20 weekly from 10 September 2028, the 24th left out; 1
    // October has no 2:20.
    const SeriesShape sydneyGapAfterLeftOut{CRecurringInfo::weekly, 1852129200, 1800, 1854544800, 2,
                                            "Australia/Sydney"};
    // New York 9:00 yearly on 29 February 2028 to 2032: the 28th in common years.
    const SeriesShape leapDay{CRecurringInfo::yearly, 1835445600, 3600, 1961676000, -1, "America/New_York"};
    // Apia 9:00 yearly on 30 December 2010 to 2013; Apia skipped 30 December 2011.
    const SeriesShape skippedDay{CRecurringInfo::yearly, 1293735600, 1800, 1388343600, -1, "Pacific/Apia"};
    // The same without 2011's occurrence (on the 31st).
    const SeriesShape skippedDayLeftOut{CRecurringInfo::yearly, 1293735600, 1800, 1388343600, 1, "Pacific/Apia"};
    // Lord Howe 23:45 on Sundays from 28 March 2027, read in Sydney: dragged a
    // quarter hour from 23:15 Sydney on 4 April it starts on Mondays there.
    const SeriesShape lordHoweSundays{CRecurringInfo::weekly, 1806237900, 1800, 1808658900, -1,
                                      "Australia/Lord_Howe"};
    // Lord Howe 1:50 monthly on the 4th from 4 April 2027 to 4 July, read in
    // Kolkata, where it is the 3rd.
    const SeriesShape lordHoweFourths{CRecurringInfo::monthly, 1806763800, 1800, 1814628000, -1,
                                      "Australia/Lord_Howe"};
    const Case cases[] = {
        {"Asia/Kolkata", lordHoweFourths, 1, kRuleLater, "a monthly rule OK'd unchanged on another date here"},
        {"America/New_York", mornings, 3, kStartTypedLater, "later ones with the start typed"},
        {"America/New_York", mornings, 3, kBothTypedAll, "all with both times typed"},
        {"America/New_York", firstQuarterPastOne, 0, kDragThis, "a one-time event dragged in the repeated hour"},
        {"America/New_York", firstQuarterPastOne, 0, kStartTypedThis, "a one-time event's start typed"},
        {"Australia/Sydney", sydneyGapAfterLeftOut, 2, kEndTypedLater,
         "later ones from the skipped 2:20, the week before left out, end typed"},
        {"Australia/Sydney", lordHoweSundays, 1, kDragAll, "a weekly series dragged over its clock's midnight"},
        {"America/Santiago", skippedDayLeftOut, 0, kDragAllToNextDay, "a skipped day's date left out, moved on"},
        {"Pacific/Apia", skippedDay, 0, kDeleteThis, "the first before a skipped day deleted"},
        {"Pacific/Apia", skippedDay, 0, kChangeThis, "the first before a skipped day changed alone"},
        {"Pacific/Apia", skippedDay, 0, kDragThis, "the first before a skipped day dragged alone"},
        {"America/New_York", skippedDay, 0, kEndTypedThis, "the first before a skipped day, its end typed"},
        {"Pacific/Apia", skippedDay, 1, kChangeLater, "later ones from the day after the skipped one"},
        {"America/New_York", skippedDay, 1, kDialogLater, "later ones from the day after the skipped one, dialog"},
        {"America/New_York", leapDay, 0, kDeleteThis, "the first leap day deleted"},
        {"America/New_York", leapDay, 0, kChangeThis, "the first leap day changed alone"},
        {"America/New_York", leapDay, 0, kDragThis, "the first leap day dragged alone"},
        {"Asia/Kolkata", leapDay, 0, kEndTypedThis, "the first leap day, its end typed, read in Kolkata"},
        {"America/New_York", leapDay, 1, kChangeLater, "later ones from a 28 February"},
        {"America/New_York", leapDay, 2, kDialogLater, "later ones from a 28 February in the dialog"},
        {"America/New_York", leapDay, 1, kStartTypedLater, "later ones from a 28 February, start typed"},
        {"Pacific/Apia", skippedDay, 1, kBothTypedLater, "later ones from the day after the skipped one, both typed"},
        {"America/New_York", newYorkGap, 4, kChangeLater, "later ones from New York's skipped 2:30"},
        {"America/New_York", newYorkGap, 4, kDialogLater, "later ones from the skipped 2:30 in the dialog"},
        {"America/New_York", newYorkGap, 4, kDeleteLater, "deleted from the skipped 2:30 on"},
        {"America/New_York", newYorkGap, 4, kRuleLater, "later ones from the skipped 2:30, rule unchanged"},
        {"America/New_York", newYorkGap, 4, kDragLater, "later ones from the skipped 2:30 dragged"},
        {"America/Santiago", santiagoGap, 3, kChangeLater, "later ones from Santiago's skipped 0:30"},
        {"Australia/Lord_Howe", lordHoweGap, 3, kChangeLater, "later ones from Lord Howe's skipped 2:15"},
        {"America/New_York", weeklyGap, 0, kDeleteThis, "the first deleted before a skipped 2:30"},
        {"America/New_York", weeklyGap, 0, kChangeThis, "the first changed alone before a skipped 2:30"},
        {"America/New_York", weeklyGap, 0, kDragThis, "the first dragged alone before a skipped 2:30"},
        {"America/New_York", daysBeforeGap, 0, kDeleteThis, "the first deleted, the day before the gap left out"},
        {"America/New_York", milestone, 5, kDeleteThis, "the last of no length deleted"},
        {"America/New_York", milestone, 3, kDeleteLater, "of no length, deleted from the middle on"},
        {"America/New_York", kolkataStandUp, 3, kDragAll, "the whole series from the first 1:30, dragged"},
        {"America/New_York", kolkataStandUp, 0, kDragThis, "the first 1:30 dragged alone within the repeated hour"},
        {"America/New_York", santiagoNight, 1, kDragAll, "Santiago's 0:30 dragged in New York"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + kEditNames[c.edit] + ", read in " + c.reader + ")");
        const ScopedTimeZone pinned(c.reader);
        const Spans before = Before(c.shape);
        ASSERT_GT(before.size(), c.occurrence) << ShowSpans(before);
        const Outcome outcome = Edited(c.shape, before, c.occurrence, c.edit);
        EXPECT_EQ(outcome.after, outcome.expected) << "before:" << ShowSpans(before);
    }
}

// From New York's 2:30 that the spring gap moved to 3:30 on 14 March 2027,
// the later ones made every other day, in the recurrence editor or from the
// event dialog's rule: the 14th stays at 3:30 EDT and the 16th and 18th are at
// 2:30, the series' time of day. The split begins them the day before the
// 14th, which an every-other-day rule does not reach the 14th from.
TEST_F(SeriesEditTest, LaterOnesEveryOtherDayFromASkippedTimeKeepTheSeriesTimeOfDay)
{
    const ScopedTimeZone pinned("America/New_York");
    const SeriesShape newYorkGap{CRecurringInfo::daily, 1804663800, 3600, 1805351400, -1, "America/New_York"};
    const Spans before = Before(newYorkGap);
    ASSERT_EQ(before.size(), 9u) << ShowSpans(before);
    const size_t k = 4;  // the 14th, 07:30Z
    ASSERT_EQ(before[k].first, 1805009400);
    const auto everyOtherDay = [](CRecurDlg& sheet) {
        CRecurPage* page = sheet.GetRecurPage(sheet.GetActiveIndex());
        ASSERT_NE(page, nullptr);
        auto* number = page->GetDlgItemAs<QLineEdit>(IDC_RC_NUMBER);
        ASSERT_NE(number, nullptr);
        number->setText("2");
        emit number->editingFinished();
        sheet.OnOK();
    };
    Spans expected(before.begin(), before.begin() + k);
    for (int64_t start : {1805009400, 1805178600, 1805351400})  // 14th 3:30 EDT, 16th and 18th 2:30 EDT
        expected.push_back({start, start + 3600});
    for (const char* path : {"recurrence editor", "event dialog's rule"}) {
        SCOPED_TRACE(path);
        TAutoPtr<CScheduleEvent> series = StoredSeries(newYorkGap);
        const std::set<int32_t> earlier = AnnsEvents();
        const CEventOccurance occurrence{UtcToLocalSeconds(before[k].first), UtcToLocalSeconds(before[k].second),
                                         true, before[k].first, before[k].second};
        editors->scopes = {kScopeFuture};
        editors->sheetScript = everyOtherDay;
        if (path[0] == 'r') {
            frame->EditEventRecurring(*ann, *series, occurrence);
        } else {
            CSweepEditors::OnDialog([](CEventDlgWnd& window) {
                window.OnCommand(IDC_EV_RECUR, 0);
                window.OnOK();
            });
            frame->EditEvent(*ann, *series, occurrence, false, 0, nullptr);
        }
        editors->sheetScript = nullptr;
        EXPECT_EQ(SeriesNow(series->GetID(), earlier), expected) << "before:" << ShowSpans(before);
        RemoveAnnsEvents();
    }
}

// The law over generated series and one-time events, every occurrence and
// every edit. CI checks a seeded sample stratified by class (ClassOf: shape
// class, rule type, hardest occurrence, read on the rule's clock or not):
// one case of each class that the generators make, with every edit on its
// hardest occurrence and a quarter of them on one more; QUENDRA_FULL_SWEEP=1 checks every case and occurrence,
// and QUENDRA_SWEEP_SEED=<n> replays another sample.
TEST_F(SeriesEditTest, EveryEditOfEveryGeneratedSeriesChangesOnlyWhatItNames)
{
    const char* seedText = std::getenv("QUENDRA_SWEEP_SEED");
    const uint32_t seed = seedText != nullptr ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20270314u;
    std::mt19937 random(seed);
    std::vector<SweepCase> cases = AllSweepCases(random);
    const bool full = std::getenv("QUENDRA_FULL_SWEEP") != nullptr;
    std::shuffle(cases.begin(), cases.end(), random);
    std::set<std::string> classes;
    size_t checked = 0, failed = 0, series = 0;
    for (const SweepCase& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + c.Describe());
        const ScopedTimeZone pinned(c.reader);
        const Spans before = Before(c.shape);
        size_t hard = 0;
        if (!classes.insert(ClassOf(c, before, hard)).second && !full)
            continue;
        ++series;
        // Every edit on the hardest occurrence; a quarter of them, picked by
        // the seed, on one more (the first, or another where the first is
        // the hardest); the full sweep every edit on every occurrence.
        const size_t other = hard != 0 ? 0 : static_cast<size_t>(random() % before.size());
        const int quarter = static_cast<int>(random() % 4);
        for (size_t k = 0; k < before.size(); ++k) {
            if (!full && k != hard && k != other)
                continue;
            for (int edit = 0; edit < kEditCount && failed < 10; ++edit) {
                if (!full && k != hard && edit % 4 != quarter)
                    continue;
                const Outcome outcome = Edited(c.shape, before, k, static_cast<SeriesEdit>(edit));
                if (!outcome.checked)
                    continue;
                ++checked;
                if (outcome.after != outcome.expected) {
                    ++failed;
                    ADD_FAILURE() << "seed " << seed << ": " << c.Describe() << "; occurrence " << k << ", "
                                  << kEditNames[edit] << "\n before:  " << ShowSpans(before) << "\n expected:"
                                  << ShowSpans(outcome.expected) << "\n after:   " << ShowSpans(outcome.after);
                }
            }
        }
    }
    std::printf("seed %u: %zu events of %zu classes, %zu edits checked\n", seed, series, classes.size(), checked);
}

}  // namespace
