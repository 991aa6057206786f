// The running client against the test server: a time zone chosen in Edit >
// Preferences reaches every open schedule window at once. Each view kind
// (day, week, month, planner) shows its events at the new zone's times, on
// the days those times fall on, without a date change or a view switch.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "editing/EventEditors.h"
#include "editing/FoundEventsList.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/ui/Dialog.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/ClientFixture.h"
#include "tests/views/support/DayFixture.h"
#include "views/DayView.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/ScheduleFrame.h"
#include "views/WeekView.h"
#include "views/framework/PrintSettings.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kZoneDay = 86400;

// One shown occurrence: its event's title, its local start and end, and
// the date of the cell or column that shows it (0 where a row spans days).
struct ShownOccurrence {
    std::string title;
    int64_t start = 0;
    int64_t end = 0;
    int64_t cellDate = 0;
    bool operator<(const ShownOccurrence& other) const
    {
        return std::tie(title, start, end, cellDate) < std::tie(other.title, other.start, other.end, other.cellDate);
    }
};

class ClientZoneChangeTest : public ClientOnServerTest {
protected:
    // Every occurrence a schedule view holds, whatever its kind.
    std::vector<ShownOccurrence> Shown(CScheduleView* view)
    {
        std::vector<ShownOccurrence> shown;
        const auto add = [&](const CEventsSet& set, int64_t cellDate) {
            for (const auto& [instance, data] : set.GetEvents()) {
                TAutoPtr<CScheduleEvent> event;
                event.Reset(app->GetScheduleServer()->GetEvent(instance.eventID));
                shown.push_back({event ? event->GetInfo().GetTitle() : "?", instance.start, instance.end,
                                 cellDate});
            }
        };
        if (auto* columns = dynamic_cast<CColumnView*>(view)) {
            for (int32_t i = 0; i < columns->GetGrid()->GetColumnCount(); ++i)
                add(columns->GetGrid()->GetColumn(i), columns->GetGrid()->GetColumn(i).GetDate());
        } else if (auto* month = dynamic_cast<CMonthView*>(view)) {
            for (int32_t i = 0; i < kMonthCells; ++i)
                add(month->GetGrid()->GetDay(i), month->GetGrid()->GetDay(i).GetDate());
        } else if (auto* planner = dynamic_cast<CPlannerView*>(view)) {
            for (int32_t i = 0; i < planner->GetGrid()->GetRowCount(); ++i)
                add(planner->GetGrid()->GetRow(i), 0);
        }
        return shown;
    }

    // What must hold for a view in the zone now chosen: every occurrence it
    // holds is at its event's instants as this zone tells them, in the
    // cell of its own date; and each event of the server whose start falls
    // in the view's range is there. Empty when it holds.
    std::string Check(CScheduleView* view, const std::vector<std::pair<std::string, int64_t>>& events)
    {
        std::ostringstream failed;
        const TimeRange range = view->GetShownRange();
        std::set<std::string> seen;
        for (const ShownOccurrence& each : Shown(view)) {
            bool known = false;
            for (const auto& [title, utc] : events) {
                if (title != each.title)
                    continue;
                known = true;
                if (each.start != UtcToLocalSeconds(utc) || each.end != UtcToLocalSeconds(utc + 3600))
                    failed << each.title << " shows " << CDateTime(each.start).FormatTime() << ", not "
                           << CDateTime(UtcToLocalSeconds(utc)).FormatTime() << "; ";
            }
            if (!known)
                failed << "unknown " << each.title << "; ";
            if (each.cellDate != 0 && each.cellDate != each.start - FloorMod(each.start, kZoneDay))
                failed << each.title << " in the cell of another day; ";
            seen.insert(each.title);
        }
        // The planner shows the hours of its day window only.
        const bool hours = dynamic_cast<CPlannerView*>(view) != nullptr;
        const int64_t dayStart = FloorMod(range.start.value, kZoneDay);
        const int64_t dayEnd = FloorMod(range.end.value - 1, kZoneDay) + 1;
        for (const auto& [title, utc] : events) {
            const int64_t start = UtcToLocalSeconds(utc);
            const bool inHours = !hours || (FloorMod(start, kZoneDay) >= dayStart && FloorMod(start, kZoneDay) < dayEnd);
            if (start >= range.start.value && start < range.end.value && inHours && seen.count(title) == 0)
                failed << title << " is missing; ";
        }
        return failed.str();
    }

    // Check's findings for the day, week, month and planner views.
    std::string Report(const std::vector<CScheduleView*>& views,
                       const std::vector<std::pair<std::string, int64_t>>& events)
    {
        std::string text;
        const char* const kinds[] = {"day: ", "week: ", "month: ", "planner: "};
        for (size_t i = 0; i < views.size() && i < 4; ++i)
            text += kinds[i] + Check(views[i], events) + "\n";
        return text;
    }

    static int64_t FloorMod(int64_t value, int64_t by) { return ((value % by) + by) % by; }

    // Edit > Preferences, the zone chosen in its list, OK.
    void ChooseZone(const std::string& zone)
    {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* prefs = dynamic_cast<CPrefSheet*>(open)) {
                    auto* list = prefs->General().GetDlgItemAs<QComboBox>(CGeneralPrefsPage::IDC_TIMEZONE);
                    list->setCurrentIndex(list->findText(QString::fromStdString(zone)));
                    answered = true;
                    prefs->OnCommand(IDOK, BN_CLICKED);
                }
        });
        app->GetCommandRouter().Execute(ID_PREFERENCES);
        EXPECT_TRUE(answered);
    }

    void PollNow()
    {
        EXPECT_TRUE(PumpUntil([&] {
            CRemoteServer* remote = Remote();
            return remote != nullptr && remote->IsConnected() && remote->GetQueue().IsEmpty() && !remote->IsBusy();
        })) << "the worker never became idle";
        app->GetMainFrame()->OnPollNow(false);
    }
};

TEST_F(ClientZoneChangeTest, EveryOpenViewFollowsTheZoneChosenInPreferences)
{
    const ScopedTimeZone kolkata("Asia/Kolkata");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr; })) << "start-up opened no schedule window";

    // Today's 8:00 and 20:30 in Kolkata: in New York the first is on the
    // day before, the second in the morning.
    const int64_t now = CDateTime().value;
    const int64_t today = now - FloorMod(now, kZoneDay);
    const std::vector<std::pair<std::string, int64_t>> events = {
        {"Early call", LocalToUtcSeconds(today + 8 * 3600)},
        {"Evening review", LocalToUtcSeconds(today + 20 * 3600 + 1800)},
    };
    CFoundEventInfoList found;
    for (const auto& [title, utc] : events) {
        const std::string id = PutOnServer(title, UtcToLocalSeconds(utc));
        found.push_back(CFoundEventInfo{id, title, CDateTime(UtcToLocalSeconds(utc)), 3600, utc});
    }
    PollNow();

    // A window of each kind.
    std::vector<CScheduleFrame*> frames{Frame()};
    for (const uint32_t command : {ID_VIEW_WEEKLY, ID_VIEW_MONTHLY, ID_VIEW_PLANNER}) {
        app->NewScheduleView(false);
        ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame() != frames.back(); }));
        frames.push_back(Frame());
        frames.back()->OnCmdMsg(command, nullptr);
        Pump();
    }
    const auto views = [&] {
        std::vector<CScheduleView*> shown;
        for (CScheduleFrame* frame : frames)
            shown.push_back(dynamic_cast<CScheduleView*>(frame->GetActiveView()));
        return shown;
    };
    ASSERT_TRUE(dynamic_cast<CDayView*>(views()[0]) != nullptr);
    ASSERT_TRUE(dynamic_cast<CWeekView*>(views()[1]) != nullptr);
    ASSERT_TRUE(dynamic_cast<CMonthView*>(views()[2]) != nullptr);
    ASSERT_TRUE(dynamic_cast<CPlannerView*>(views()[3]) != nullptr);
    const auto allHold = [&] {
        for (CScheduleView* view : views())
            if (!Check(view, events).empty())
                return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil([&] {
        return allHold() && Shown(views()[0]).size() == 2;
    })) << "before the change:\n" << Report(views(), events);

    // A found-events palette lists them too.
    app->SetEventEditors(std::make_shared<CEventEditorWindows>(*app));
    auto* palette = dynamic_cast<CFoundEventListFrame*>(app->GetMainFrame()->GetEventEditors().OpenFoundEvents(
        frames[0]->GetSafeHwnd(), found, "call", CIDList{}, CPrintSettings()));
    ASSERT_NE(palette, nullptr);
    const auto listed = [&] {
        std::string problems;
        QListWidget* list = palette->GetList().GetList();
        int row = 0;
        for (const auto& [title, utc] : events) {
            const CDateTime local(UtcToLocalSeconds(utc));
            const std::string when = local.FormatShortDate() + " " + local.FormatTime();
            const std::string text = row < list->count() ? list->item(row)->text().toStdString() : std::string();
            if (text.find(title) == std::string::npos || text.find(when) == std::string::npos)
                problems += "row " + std::to_string(row) + " \"" + text + "\" is not " + title + " at " + when + "; ";
            ++row;
        }
        return problems;
    };
    EXPECT_EQ(listed(), "");

    ChooseZone("America/New_York");
    ASSERT_EQ(GetDefaultTimeZoneID(), "America/New_York");
    // The day view keeps its date: the early call is now on the day before.
    EXPECT_TRUE(PumpUntil([&] { return allHold() && Shown(views()[0]).size() == 1; })) << Report(views(), events);
    EXPECT_EQ(listed(), "");
    palette->close();
    SaveScreenshot(frames[2]->GetFrameWindow()->grab().toImage(), "client-zone-month");
}

}  // namespace
