// The running client against the test server: ann's events with her
// reminders, one-time events and daily series, are moved by her (a drag in
// the day view or the week view, of an event, a series or a series'
// occurrence alone; the event dialog's times with its OK), and by other
// users on the server, before a poll or before she drags or opens it,
// a drag's view switched just before it with the answer to its request
// landing as the drop is stored, polled, and the program started again on
// its file, on the same day or the next, in seeded walks. After every
// step's poll the law holds: each event is where its last mover left it,
// here and on the server, and each occurrence dragged off alone where it was
// dropped; each reminder is due at its event's start (for a series, the
// next occurrence when it was last timed) less its lead, here and on the
// server, once; the event carries its bell; and nothing was asked, as only
// one side changed each time.
//
// The walk runs under a wall clock it moves (tests/support/MovableClock.h):
// the test program runs it again under one when started without.
//
// QUENDRA_REMINDER_MOVES_SEEDS=<n> walks n seeds (a long run);
// QUENDRA_REMINDER_MOVES_SEED=<s> starts from seed s.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/EventEditors.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/SyncEvent.h"
#include "comm/Wire.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "editing/EventEditors.h"
#include "model/Alarm.h"
#include "model/OccurrenceInstants.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/MovableClock.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"
#include "tests/views/support/ClientFixture.h"
#include "tests/views/support/DayFixture.h"
#include "views/ColumnView.h"
#include "views/WeekView.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kMovesHour = 3600;
constexpr int64_t kMovesDay = 86400;
// Rights on one's own schedule without the double-booking check.
constexpr uint32_t kOwnRights = 0x3FFFFFFF & ~0x100u;

// An event of ann's with her reminder, as its last mover left it.
struct MovedEvent {
    std::string uniqueID;
    std::string title;
    bool series = false;
    // A series whose occurrence on the walk's day was dragged off alone: it
    // begins the next day, with the reminder.
    bool split = false;
    int64_t start = 0;  // UTC; a series' first occurrence
    int64_t length = 0;
    int32_t lead = 0;
    // The clock when the reminder was last timed: it is for the first
    // occurrence that had not ended then.
    int64_t timedAt = 0;
    // Days (local midnights) whose occurrence was dragged off alone when
    // the series had begun a day before: the series leaves them out.
    std::vector<int64_t> skippedDays;
};

// The step a walk takes.
enum MoveStep {
    kDragged,
    kDraggedOne,
    kDialog,
    kOthersMove,
    kOthersThenDragged,
    kOthersThenOpened,
    kRestart,
    kMoveStepCount,
    // Not picked: what ann's drag of an event of the day before becomes in
    // the week view.
    kDraggedAcross = kMoveStepCount
};
constexpr const char* kMoveStepNames[] = {"ann drags",
                                          "ann drags the series' occurrence alone",
                                          "ann types the times",
                                          "another moves",
                                          "another moves, then ann drags before a poll",
                                          "another moves, then ann opens it before a poll and cancels",
                                          "restart on the file",
                                          "ann drags it from the day before in the week view"};

// "h:mm AM" as the time pickers take it.
QString TypedTime(int64_t local)
{
    const int64_t minutes = (local % kMovesDay) / 60;
    const int64_t hour = minutes / 60;
    return QString("%1:%2 %3")
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(minutes % 60, 2, 10, QChar('0'))
        .arg(hour < 12 ? "AM" : "PM");
}

uint32_t SeedsFromEnvironment(const char* name, uint32_t fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

// The client's event windows, where the user answers the choice of a
// series' occurrences with all of them, or for a drop as told.
class CWholeSeriesEditors : public CEventEditorWindows {
public:
    using CEventEditorWindows::CEventEditorWindows;
    int AskRecurEdit() override { return kScopeAll; }
    int AskRecurDrop() override { return dropScope; }
    int dropScope = kScopeAll;
};

class ReminderMovesLawTest : public ClientOnServerTest {
protected:
    ReminderMovesLawTest()
    {
        adjustHooks = [this](CQuendraApp::Hooks& hooks) {
            hooks.eventChangeStored = [this](const CScheduleEvent& event) {
                if (onChangeStored)
                    onChangeStored(event);
            };
        };
        const int64_t now = CDateTime().value;
        // Two days on: every occurrence and its reminder lie ahead.
        firstDay = now - now % kMovesDay + 2 * kMovesDay;
        day = firstDay;
    }
    ~ReminderMovesLawTest() override
    {
        CDlgEvent::SetOpenHook({});
        if (heldRelease)
            heldRelease->Set();
    }

    // The client started as ann, with her slip on herself, the real event
    // editors, and the day view on the walk's day; again is a start on the
    // file the last one left (its servers stored).
    bool StartClient(bool again = false)
    {
        TAutoPtr<CPermissionSlip> own;
        own.Reset(new CPermissionSlip(CUser("ann", "south"), CUser("ann", "south")));
        own->SetUniqueID(1);
        own->SetRights(kOwnRights);
        own->SetLastChanged(1);
        server.PutSlip(1, 1, *own);
        server.SetCounter(testserver::kPermissions, 1);
        if (again) {
            LoginPassword = "secret";
            MakeApp(adjustHooks);
            InstallViewDocuments(app->GetDocManager());
            InstallScheduleViews(*app);
            if (!app->InitInstance(""))
                return false;
        } else if (!Start()) {
            return false;
        }
        if (!PumpUntil([&] { return View() != nullptr && Idle(); }))
            return false;
        editors = std::make_shared<CWholeSeriesEditors>(*app);
        app->SetEventEditors(editors);
        IScheduleServer& service = *app->GetScheduleServer();
        annName.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        if (!annName || !PumpUntil([&] {
                TAutoPtr<CPermissionSlip> slip;
                slip.Reset(service.GetPermissionFor(annName->GetID(), annName->GetID()));
                return slip && slip->GetRights() == kOwnRights;
            }))
            return false;
        app->GetMainFrame()->resize(1200, 1400);
        Frame()->GetFrameWindow()->showMaximized();
        Frame()->GetDocument().GetViewDateDoc().SetDate(CDateTime(day + 9 * kMovesHour));
        Pump();
        return PumpUntil([&] { return Idle(); });
    }
    void Quit()
    {
        questions += AskedQuestions();
        app->GetMainFrame()->CloseFrame();
        Finish();
        annName.Reset();
    }
    void Restart()
    {
        Quit();
        ASSERT_TRUE(StartClient(true)) << "the start on the file failed";
    }
    // ann quits, and the program starts again on her file the day after the
    // walk's day, half an hour past midnight: every occurrence of that day
    // has ended, and the next day's reminders (at 4:00 at the earliest) lie
    // ahead. The walk goes on on the new day.
    void RestartNextDay()
    {
        Quit();
        day += kMovesDay;
        aside.clear();
        ASSERT_TRUE(movableclock::MoveTo(LocalToUtcSeconds(day + 1800))) << "the clock did not move";
        ASSERT_TRUE(StartClient(true)) << "the start on the file the next day failed";
    }

    CColumnView* View()
    {
        CScheduleFrame* frame = Frame();
        return frame == nullptr ? nullptr : dynamic_cast<CColumnView*>(frame->GetActiveView());
    }
    bool Idle()
    {
        CRemoteServer* remote = Remote();
        return remote != nullptr && remote->IsConnected() && remote->GetQueue().IsEmpty() && !remote->IsBusy() &&
               !remote->QueuedEvent().IsSet();
    }
    // A poll as Poll Now asks for it, waited for to its end.
    void PollAndWait()
    {
        ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << "the worker never became idle";
        app->GetMainFrame()->OnPollNow(false);
        ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << "the poll never ended";
        Pump();
    }
    size_t AskedQuestions() const
    {
        size_t asked = 0;
        for (const auto& question : prompt->Questions())
            if ((question.style & 0xF) == MB_YESNO || (question.style & 0xF) == MB_YESNOCANCEL)
                ++asked;
        return asked;
    }

    // An event of ann's another user made on the server: one-time, or daily
    // for four days.
    std::string PutEvent(const std::string& title, int64_t start, int64_t length, bool series)
    {
        IScheduleServer& service = *app->GetScheduleServer();
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(service, {annName->GetID()}, start, length, title, true));
        if (series) {
            CRecurringInfo& rule = event->GetInfo().GetRecurrence();
            rule.SetType(CRecurringInfo::daily);
            rule.SetInterval(1);
            rule.SetWeekdayMask(127);
            rule.SetUntil(start + 3 * kMovesDay);
        }
        server.PutEvent(*event, "ann");
        server.SetCounter(testserver::kEvents, server.GetCounter(testserver::kEvents) + 1);
        return event->GetInfo().GetUniqueID();
    }
    TAutoPtr<CScheduleEvent> Cached(const std::string& uniqueID)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(app->GetScheduleServer()->GetEventByUniqueID(uniqueID));
        return event;
    }
    // The server's copy's start (UTC); 0 when it holds none.
    int64_t StartOnServer(const std::string& uniqueID)
    {
        const auto stored = server.GetEvent(uniqueID);
        if (!stored)
            return 0;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
        try {
            MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
            CQDStream stream(&archive);
            event->Read(stream);
        } catch (const ArchiveError&) {
            return 0;
        }
        return event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
    }
    // The unique id of the cached event of that title, other than the
    // event's own, starting then (UTC); empty when there is none.
    std::string SplitOffAt(const MovedEvent& moved, int64_t start)
    {
        IScheduleServer& service = *app->GetScheduleServer();
        CIDList ids;
        // Around the drop, not the walk's day: a restart may have moved on.
        const int64_t at = UtcToLocalSeconds(start);
        service.GetEventIDsInRange(TimeRange(CDateTime(at - kMovesDay), CDateTime(at + kMovesDay)), ids);
        for (int32_t id : ids) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(service.GetEvent(id));
            if (event && event->GetInfo().GetTitle() == moved.title &&
                event->GetInfo().GetUniqueID() != moved.uniqueID &&
                event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes) == start)
                return event->GetInfo().GetUniqueID();
        }
        return {};
    }
    // ann's reminder of the cached event, made as the frame makes one.
    void AddReminder(const MovedEvent& moved)
    {
        IScheduleServer& service = *app->GetScheduleServer();
        TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
        ASSERT_TRUE(event) << moved.title << " never reached the cache";
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->AdvanceNotice = moved.lead;
        alarm->DisplayAlarm = 1;
        alarm->RebuildRecipients(*event, true);
        event->UpdateReminderMarks(alarm.get());
        service.UpdateEvent(*event);
        app->SaveAlarm(*alarm);
    }

    // The window shows the day or its week as the user switched it; the
    // switch asks the server for the shown days' events, waited for.
    void ShowView(bool inWeek)
    {
        if ((dynamic_cast<CWeekView*>(View()) != nullptr) == inWeek)
            return;
        Frame()->OnCmdMsg(inWeek ? ID_VIEW_WEEKLY : ID_VIEW_DAILY, nullptr);
        Pump();
        ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << "the switched view's request never ended";
    }

    // The view is switched with the server holding back the answer to one
    // of the switch's requests (command: the summary, or the fetch the
    // summary asks for), asked by now: the boxes stand where the cache has
    // them until it is let go. Another's move to be fetched is made with
    // the other view shown already, else that view's switch fetches it.
    void SwitchWithReplyHeld(bool inWeek, int32_t command)
    {
        if ((dynamic_cast<CWeekView*>(View()) != nullptr) == inWeek)
            ShowView(!inWeek);
        heldRelease = std::make_shared<CSyncEvent>();
        heldLetGo = false;
        const size_t asked = server.RequestsFor(command).size();
        // (Bounded: the server's thread goes on by itself at the latest then.)
        server.BeforeReply(command, [release = heldRelease] { release->Wait(20000); });
        Frame()->OnCmdMsg(inWeek ? ID_VIEW_WEEKLY : ID_VIEW_DAILY, nullptr);
        if (!PumpUntil([&] { return server.RequestsFor(command).size() > asked; })) {
            server.BeforeReply(command, {});
            FAIL() << "the switched view never asked the server (command " << command << ")";
        }
    }
    // Once ann's change that stored picks out is in the cache, before it is
    // sent, the held reply is let go and the worker does what it brings;
    // then then runs.
    void LetGoAtTheChange(std::function<bool(const CScheduleEvent&)> stored, std::function<void()> then = {})
    {
        onChangeStored = [this, stored, then](const CScheduleEvent& event) {
            if (heldLetGo || !stored(event))
                return;
            heldLetGo = true;
            heldRelease->Set();
            // The worker is busy until the held request's work is done; the
            // window thread is not pumped in the middle of the drop.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!Idle() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!Idle())
                ADD_FAILURE() << "the worker never ended the held request's work";
            if (then)
                then();
        };
    }

    // The held reply goes now if the change never let it go; whether the
    // change did.
    bool EndHold()
    {
        const bool landed = heldLetGo;
        heldRelease->Set();
        onChangeStored = {};
        return landed;
    }

    // ann drags the event's box on the walk's day by, in the day or the
    // week view; a series' occurrence alone, or the series. With held, the
    // view is switched just before, its request's answer (that command's)
    // landing while the drop is stored; then runs after it landed.
    void Drag(MovedEvent& moved, int64_t by, bool inWeek, bool alone = false, int32_t held = 0,
              std::function<void()> then = {})
    {
        if (held != 0)
            SwitchWithReplyHeld(inWeek, held);
        else
            ShowView(inWeek);
        if (::testing::Test::HasFatalFailure())
            return;
        CColumnView* view = View();
        ASSERT_TRUE(view != nullptr && (dynamic_cast<CWeekView*>(view) != nullptr) == inWeek);
        TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
        ASSERT_TRUE(event);
        const int32_t id = event->GetID();
        // Where the box stood: the whole event moves from there, whichever
        // of a series' occurrences is dragged.
        const int64_t firstStart = event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
        CCVMultiColCtrl& grid = *view->GetGrid();
        // The box stands where the view last showed it, in the day's column.
        int64_t shown = -1;
        int32_t column = -1;
        ASSERT_TRUE(PumpUntil([&] {
            for (int32_t c = 0; c < grid.GetColumnCount(); ++c)
                for (const auto& [instance, data] : grid.GetColumn(c).GetEvents())
                    if (instance.eventID == id && instance.start >= day && instance.start < day + kMovesDay) {
                        shown = instance.start;
                        column = c;
                    }
            return shown >= 0;
        })) << moved.title << " is not shown";
        const int64_t at = shown - day + 900;
        // The change stored: the occurrence where it was dropped, or the
        // whole event moved from its first start (a series begun a day
        // before moves from that day).
        const int64_t dropAt = (alone ? LocalToUtcSeconds(shown) : firstStart) + by;
        if (held != 0)
            LetGoAtTheChange(
                [dropAt](const CScheduleEvent& event) {
                    return event.GetInfo().StartIn(CScheduleEventInfo::kUtcTimes) == dropAt;
                },
                then);
        // Painted, so that the boxes the press looks for are laid out.
        grid.grab();
        editors->dropScope = alone ? kScopeThis : kScopeAll;
        DragOnGrid(grid, GridPixelAt(grid, column, at), GridPixelAt(grid, column, at + by));
        editors->dropScope = kScopeAll;
        if (held != 0) {
            ASSERT_TRUE(EndHold()) << moved.title << ": no drop to " << (shown - day + by) / kMovesHour
                                << ":00 was stored";
        }
        Pump();
        moved.timedAt = NowUtcSeconds();
        if (!alone) {
            moved.start = firstStart + by;
            return;
        }
        // The occurrence goes its own way, without the reminder; the series
        // goes on from its next one, which the reminder is for. A series
        // begun a day before keeps its start and leaves the day out.
        aside.push_back((shown - day + by) / kMovesHour);
        splitOff.emplace_back(moved, LocalToUtcSeconds(shown) + by);
        if (firstStart < LocalToUtcSeconds(day)) {
            moved.skippedDays.push_back(day);
            return;
        }
        moved.start = LocalToUtcSeconds(shown) + kMovesDay;
        moved.split = true;
    }

    // ann drags the box of an event of a day before from its column of the
    // week view to the walk's day at the hour; false when the week does
    // not show both days or another box stands beside it (a series moved
    // to its hour: the press could take either).
    bool DragAcross(MovedEvent& moved, int64_t to)
    {
        ShowView(true);
        CColumnView* view = View();
        TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
        if (view == nullptr || !event) {
            ADD_FAILURE() << "no week view or no " << moved.title;
            return true;
        }
        CCVMultiColCtrl& grid = *view->GetGrid();
        int32_t from = -1;
        int32_t onto = -1;
        int64_t shown = -1;
        for (int32_t c = 0; c < grid.GetColumnCount(); ++c) {
            if (grid.GetColumn(c).GetDate() == day)
                onto = c;
            for (const auto& [instance, data] : grid.GetColumn(c).GetEvents())
                if (instance.eventID == event->GetID()) {
                    from = c;
                    shown = instance.start;
                }
        }
        if (from < 0 || onto < 0)
            return false;
        for (const auto& [instance, data] : grid.GetColumn(from).GetEvents())
            if (instance.eventID != event->GetID() && instance.start < shown + moved.length && instance.end > shown)
                return false;
        grid.grab();
        const int64_t at = (shown % kMovesDay + kMovesDay) % kMovesDay + 900;
        // A drop that opens the event dialog is one too many: it is
        // cancelled and named.
        bool opened = false;
        CDlgEvent::SetOpenHook([&](CEventDlgWnd& window) {
            opened = true;
            window.OnCancel();
        });
        DragOnGrid(grid, GridPixelAt(grid, from, at), GridPixelAt(grid, onto, to * kMovesHour + 900));
        CDlgEvent::SetOpenHook({});
        Pump();
        EXPECT_FALSE(opened) << "the drop of " << moved.title << " opened the event dialog";
        moved.start = LocalToUtcSeconds(day + to * kMovesHour);
        moved.timedAt = NowUtcSeconds();
        return true;
    }

    // The occurrence ann opens, of the series or event that begins at
    // first: a series begun a day before at the occurrence of the walk's
    // day, where it has one.
    int64_t OpenedOnDay(const MovedEvent& moved, int64_t first) const
    {
        int64_t shown = first;
        while (moved.series && OnDay(moved) && shown < LocalToUtcSeconds(day))
            shown += kMovesDay;
        return shown;
    }

    // ann opens the event and cancels: the check before the open takes
    // the server's copy.
    void OpenAndCancel(const MovedEvent& moved)
    {
        TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
        ASSERT_TRUE(event);
        bool opened = false;
        CDlgEvent::SetOpenHook([&](CEventDlgWnd& window) {
            opened = true;
            window.OnCancel();
        });
        const int64_t start = OpenedOnDay(moved, event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes));
        const int64_t end = start + moved.length;
        const CEventOccurance occurrence{UtcToLocalSeconds(start), UtcToLocalSeconds(end), true, start, end};
        app->GetMainFrame()->EditEvent(*annName, *event, occurrence, false, 0, nullptr);
        CDlgEvent::SetOpenHook({});
        Pump();
        ASSERT_TRUE(opened) << "the event dialog never opened";
    }

    // ann opens the event and types its new start and end, then OK.
    void TypeTimes(MovedEvent& moved, int64_t by)
    {
        TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
        ASSERT_TRUE(event);
        const int64_t shown = OpenedOnDay(moved, moved.start);
        const int64_t start = UtcToLocalSeconds(shown) + by;
        const int64_t end = start + moved.length;
        bool opened = false;
        CDlgEvent::SetOpenHook([&](CEventDlgWnd& window) {
            opened = true;
            auto* startPicker = window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME);
            auto* endPicker = window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME);
            // The end never goes before the start on the way.
            if (by > 0) {
                TypeTime(*endPicker, TypedTime(end));
                TypeTime(*startPicker, TypedTime(start));
            } else {
                TypeTime(*startPicker, TypedTime(start));
                TypeTime(*endPicker, TypedTime(end));
            }
            window.OnOK();
        });
        const CEventOccurance occurrence{UtcToLocalSeconds(shown), UtcToLocalSeconds(shown + moved.length), true,
                                         shown, shown + moved.length};
        app->GetMainFrame()->EditEvent(*annName, *event, occurrence, false, 0, nullptr);
        CDlgEvent::SetOpenHook({});
        Pump();
        ASSERT_TRUE(opened) << "the event dialog never opened";
        moved.start += by;
        moved.timedAt = NowUtcSeconds();
    }

    // Another user moves the event (a series whole) on the server.
    void OthersMove(MovedEvent& moved, int64_t by)
    {
        ASSERT_TRUE(server.ChangeEvent(moved.uniqueID, [&](CScheduleEvent& event) {
            CScheduleEventInfo& info = event.GetInfo();
            info.SetTimesAt(info.StartIn(CScheduleEventInfo::kUtcTimes) + by,
                            info.EndIn(CScheduleEventInfo::kUtcTimes) + by);
            if (info.IsRecurring())
                info.GetRecurrence().SetUntil(info.GetRecurrence().GetUntil() + by);
        }));
        moved.start += by;
        moved.timedAt = NowUtcSeconds();
    }

    // The window shows a day of its own, which no series of an earlier
    // walk reaches.
    void NewDay()
    {
        day = firstDay + 5 * kMovesDay * walks++;
        splitOff.clear();
        Frame()->GetDocument().GetViewDateDoc().SetDate(CDateTime(day + 9 * kMovesHour));
        Pump();
    }

    // What breaks the law now; empty when it holds.
    std::string Broken(const std::vector<MovedEvent>& events, size_t expectedQuestions = 0)
    {
        std::ostringstream broken;
        IScheduleServer& service = *app->GetScheduleServer();
        for (const MovedEvent& moved : events) {
            TAutoPtr<CScheduleEvent> event = Cached(moved.uniqueID);
            if (!event) {
                broken << moved.title << ": gone from the cache\n";
                continue;
            }
            const int64_t start = event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
            if (start != moved.start)
                broken << moved.title << ": starts at " << start << ", not " << moved.start << "\n";
            if (const int64_t there = StartOnServer(moved.uniqueID); there != moved.start)
                broken << moved.title << ": the server's copy starts at " << there << ", not " << moved.start << "\n";
            std::vector<TAutoPtr<CAlarm>> own;
            IDVector ids;
            service.GetAlarmIDsOfEvent(event->GetID(), ids);
            for (uint32_t id : ids) {
                TAutoPtr<CAlarm> alarm;
                alarm.Reset(service.GetAlarm(static_cast<int32_t>(id)));
                if (alarm && alarm->PendingAction != CAlarm::PA_Remove && alarm->GetScheduledFor() != nullptr &&
                    alarm->GetScheduledFor()->GetID() == annName->GetID())
                    own.push_back(std::move(alarm));
            }
            if (own.size() != 1) {
                broken << moved.title << ": " << own.size() << " reminders of ann\n";
                continue;
            }
            const CAlarm& alarm = *own.front();
            int64_t occurrence = moved.start;
            while (moved.series && (occurrence + moved.length <= moved.timedAt || Skipped(moved, occurrence)))
                occurrence += kMovesDay;
            const int64_t due = occurrence - moved.lead;
            if (alarm.NextOccuranceUtc() != due || alarm.EventOccuranceUtc() != occurrence)
                broken << moved.title << ": the reminder fires at " << alarm.NextOccuranceUtc() << " for "
                       << alarm.EventOccuranceUtc() << ", not at " << due << " for " << occurrence << "\n";
            if (!event->HasReminderMark(annName->GetID()))
                broken << moved.title << ": the event lost its bell\n";
            // The server's copy fires then too (the firing time's instant is
            // the fourth field of its form).
            const auto stored = server.GetAlarm(alarm.UniqueID);
            int64_t onServer = 0;
            if (stored && stored->bytes.size() >= 20)
                std::memcpy(&onServer, stored->bytes.data() + 12, 8);
            if (onServer != due)
                broken << moved.title << ": the server's reminder fires at " << onServer << ", not at " << due
                       << "\n";
        }
        // Each occurrence dragged off alone stands where it was dropped.
        for (const auto& [series, at] : splitOff) {
            const std::string off = SplitOffAt(series, at);
            if (off.empty())
                broken << series.title << ": the occurrence dragged off alone to " << at << " is gone\n";
            else if (const int64_t there = StartOnServer(off); there != at)
                broken << series.title << ": the server's copy of the occurrence dragged off alone starts at "
                       << there << ", not " << at << "\n";
        }
        const size_t asked = questions + AskedQuestions();
        if (asked != expectedQuestions)
            broken << asked << " questions asked, not " << expectedQuestions << "\n";
        return broken.str();
    }

    // One seed's walk; what broke, with the steps taken, or empty.
    std::string Walk(uint32_t seed, int stepCount)
    {
        NewDay();
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        // Whether a drag's view is switched just before it, the answer to
        // its request landing as the drop is stored (three drags in four):
        // a stream of its own, so that the steps of a seed are the ones they
        // were without it.
        std::mt19937 heldRandom(seed ^ 0x5eedu);
        std::vector<MovedEvent> events;
        const int32_t leads[] = {900, 1800, 3600, 4 * 3600};
        for (int n = 0; n < 3; ++n) {
            MovedEvent moved;
            moved.series = n == 2 || pick(3) == 0;
            moved.title = "s" + std::to_string(seed) + (moved.series ? " series " : " event ") + std::to_string(n);
            moved.start = LocalToUtcSeconds(day + (9 + 3 * n) * kMovesHour);
            moved.length = moved.series ? 2700 : kMovesHour;
            moved.lead = leads[pick(4)];
            moved.uniqueID = PutEvent(moved.title, UtcToLocalSeconds(moved.start), moved.length, moved.series);
            events.push_back(moved);
        }
        PollAndWait();
        for (const MovedEvent& moved : events)
            AddReminder(moved);
        PollAndWait();
        std::string steps = "seed " + std::to_string(seed) + ":\n";
        for (const MovedEvent& moved : events)
            steps += "  " + moved.title + " at " +
                     std::to_string(UtcToLocalSeconds(moved.start) % kMovesDay / kMovesHour) + ":00, reminder " +
                     std::to_string(moved.lead / 60) + " min before\n";
        std::string broken = Broken(events);
        if (!broken.empty())
            return steps + "before any step:\n" + broken;
        aside.clear();
        for (MovedEvent& moved : events)
            moved.timedAt = NowUtcSeconds();
        // The step to the next day comes before a step of its own stream's
        // choosing, so that the steps before it run as they would without.
        std::mt19937 dayRandom(seed ^ 0x5eedda7u);
        const int nextDayAt = 1 + static_cast<int>(dayRandom() % static_cast<uint32_t>(stepCount - 1));
        for (int n = 0; n < stepCount; ++n) {
            if (n == nextDayAt) {
                // Before ann quits, another user may move an event to an
                // hour of the next day (one event of the walk's day onto
                // it, a series within it), unpolled: the start's own pass on
                // the next day takes the move in.
                MovedEvent* away = nullptr;
                if (dayRandom() % 2 == 0) {
                    away = &events[dayRandom() % events.size()];
                    if (away->split)
                        away = nullptr;
                }
                const int pickedAway = 8 + static_cast<int>(dayRandom() % 10);
                steps += "  restart on the file the next day";
                if (away != nullptr) {
                    day += kMovesDay;
                    const int64_t to = FreeHourFrom(events, *away, pickedAway);
                    OthersMove(*away, ByTo(*away, to));
                    day -= kMovesDay;
                    steps += ", another having moved " + away->title + " to " + std::to_string(to) + ":00 before";
                }
                steps += "\n";
                RestartNextDay();
                if (away != nullptr)
                    away->timedAt = NowUtcSeconds();
                broken = Settled(events);
                if (!broken.empty())
                    return steps + broken;
            }
            auto step = static_cast<MoveStep>(pick(kMoveStepCount));
            const MoveStep picked = step;
            // A split series is left as it is: before the next day it begins
            // after the days the windows show, whose polls no longer bring
            // it.
            size_t which = static_cast<size_t>(pick(static_cast<int>(events.size())));
            for (size_t tries = 0; tries < events.size() && events[which].split; ++tries)
                which = (which + 1) % events.size();
            if (events[which].split)
                step = kRestart;
            MovedEvent& moved = events[which];
            // An event of a day before the walk's (it restarted on the next
            // day) has no box there, and a move within its own day would
            // leave nothing to remind of: another user moves it onto the
            // walk's day; so too a series whose occurrence of the day went
            // its own way. One event has no occurrence to drag alone.
            if (!OnDay(moved) && step != kOthersThenOpened)
                step = kOthersMove;
            if (step == kDraggedOne && !moved.series)
                step = kDragged;
            // On the next day a series split off the day before stands there
            // too, maybe at the hour of another box: a press there could
            // take either, so ann moves the event in the dialog.
            const bool sharesItsHour = std::any_of(events.begin(), events.end(), [&](const MovedEvent& other) {
                return &other != &moved && OnDay(other) && OnDay(moved) && HourOf(other) == HourOf(moved);
            });
            if (sharesItsHour && (step == kDragged || step == kDraggedOne || step == kOthersThenDragged))
                step = kDialog;
            const auto free = [&](int64_t at) { return FreeHour(events, moved, at); };
            const int64_t hour = HourOf(moved);
            const int64_t to = FreeHourFrom(events, moved, 8 + pick(10));
            const int64_t by = ByTo(moved, to);
            // Another's move first: an hour to a free place that ann's drag
            // does not take.
            int64_t byOther = 0;
            for (int64_t step : {int64_t{1}, int64_t{-1}})
                if (byOther == 0 && OnDay(moved) && hour + step != to && free(hour + step))
                    byOther = step * kMovesHour;
            const bool inWeek = pick(2) == 0;
            // ann's own move of an event of the day before: a drag to the
            // walk's day in the week view.
            if (picked != kOthersMove && picked != kOthersThenOpened && picked != kRestart && step == kOthersMove &&
                !moved.series && inWeek)
                step = kDraggedAcross;
            // The fetch of another's move, else the summary.
            int32_t held = 0;
            if ((step == kDraggedOne || step == kOthersThenDragged) && heldRandom() % 4 != 0)
                held = step == kOthersThenDragged && byOther != 0 ? wire::kFetchEvents.number
                                                                   : wire::kEventSummary.number;
            steps += "  " + std::string(kMoveStepNames[step]);
            if (step == kDragged || step == kDraggedOne || step == kOthersThenDragged)
                steps += inWeek ? " in the week view" : " in the day view";
            if (held != 0)
                steps += held == wire::kFetchEvents.number
                             ? ", just switched to, the fetch of the move landing as the drop is stored"
                             : ", just switched to, the summary landing as the drop is stored";
            if (step == kOthersThenOpened)
                steps += ": " + moved.title + " to " + std::to_string(byOther != 0 ? hour + byOther / kMovesHour : to) + ":00";
            else if (step != kRestart)
                steps += ": " + moved.title + " to " + std::to_string(to) + ":00";
            steps += "\n";
            switch (step) {
            case kDragged:
                Drag(moved, by, inWeek);
                break;
            case kDraggedAcross:
                if (!DragAcross(moved, to)) {
                    steps += "  (no box of it to press alone: another moves it)\n";
                    OthersMove(moved, by);
                }
                break;
            case kDraggedOne:
                Drag(moved, by, inWeek, true, held);
                break;
            case kDialog:
                TypeTimes(moved, by);
                break;
            case kOthersMove:
                OthersMove(moved, by);
                break;
            case kOthersThenDragged: {
                // Another's move the cache has not seen: the box still
                // stands at the old time, and ann drags it from there. The
                // view is switched first (its request to the server would
                // bring the move), or just before the drag with the answer
                // held until the drop is stored (the other view shown before
                // the move).
                ShowView(held == 0 ? inWeek : !inWeek);
                if (byOther != 0)
                    OthersMove(moved, byOther);
                Drag(moved, by, inWeek, false, held);
                break;
            }
            case kOthersThenOpened:
                OthersMove(moved, byOther != 0 ? byOther : by);
                OpenAndCancel(moved);
                break;
            case kRestart:
                Restart();
                break;
            default:
                break;
            }
            broken = Settled(events);
            if (!broken.empty())
                return steps + broken;
        }
        return {};
    }
    // The hour of the day the event stands at.
    int64_t HourOf(const MovedEvent& event) const
    {
        return ((event.start - LocalToUtcSeconds(day)) % kMovesDay + kMovesDay) % kMovesDay / kMovesHour;
    }
    // Whether the event has an occurrence on the walk's day.
    bool OnDay(const MovedEvent& event) const
    {
        const int64_t dayStart = LocalToUtcSeconds(day);
        const int64_t last = event.start + (event.series ? 3 * kMovesDay : 0);
        return event.start < dayStart + kMovesDay && last >= dayStart && !Skipped(event, dayStart);
    }
    static bool Skipped(const MovedEvent& event, int64_t utc)
    {
        const int64_t local = UtcToLocalSeconds(utc);
        return std::find(event.skippedDays.begin(), event.skippedDays.end(), local - local % kMovesDay) !=
               event.skippedDays.end();
    }
    // Whole hours within 8:00 to 17:00 of the walk's day, where no other
    // event has an occurrence: a drag takes the box it is pressed on.
    bool FreeHour(const std::vector<MovedEvent>& events, const MovedEvent& moved, int64_t at) const
    {
        if (at < 8 || at > 17)
            return false;
        for (const MovedEvent& other : events)
            if (&other != &moved && OnDay(other) && HourOf(other) == at)
                return false;
        return std::find(aside.begin(), aside.end(), at) == aside.end();
    }
    // The first free hour from the one picked on, not where the event stands.
    int64_t FreeHourFrom(const std::vector<MovedEvent>& events, const MovedEvent& moved, int64_t to) const
    {
        while ((to == HourOf(moved) && OnDay(moved)) || !FreeHour(events, moved, to))
            to = to == 17 ? 8 : to + 1;
        return to;
    }
    // How far a move to the hour goes: a series keeps its first day; one
    // event goes to the walk's.
    int64_t ByTo(const MovedEvent& moved, int64_t to) const
    {
        return moved.series ? (to - HourOf(moved)) * kMovesHour
                            : LocalToUtcSeconds(day) + to * kMovesHour - moved.start;
    }

    // After a step: its poll, then what breaks the law.
    std::string Settled(const std::vector<MovedEvent>& events)
    {
        if (::testing::Test::HasFatalFailure())
            return "a step failed";
        PollAndWait();
        PumpUntil([&] { return Broken(events).empty(); });
        return Broken(events);
    }

    // Half past midnight here, where the next day begins, is still the day
    // before in UTC; no summer time moves a day's hours.
    ScopedTimeZone zone{"Asia/Kolkata"};
    int64_t firstDay = 0;
    int64_t day = 0;
    int64_t walks = 0;
    // Hours of the walk's day where occurrences dragged off alone stand.
    std::vector<int64_t> aside;
    // The series and where (UTC) each occurrence dragged off alone was dropped.
    std::vector<std::pair<MovedEvent, int64_t>> splitOff;
    std::shared_ptr<CWholeSeriesEditors> editors;
    TAutoPtr<CScheduleName> annName;
    size_t questions = 0;
    // The reply held back, and whether the drop let it go.
    std::shared_ptr<CSyncEvent> heldRelease;
    bool heldLetGo = false;
    std::function<void(const CScheduleEvent&)> onChangeStored;
};

// ann's drop is stored just as the answer to the switched view's request
// lands (the fetch of another's move, or the summary): it stays, reaches the
// server and moves the reminder; where another changed the server's copy
// again before it was sent, one question comes and "No" keeps ann's.
TEST_F(ReminderMovesLawTest, ADropStoredAsTheSwitchedViewsAnswerLandsIsNeitherOverwrittenNorDropped)
{
    ASSERT_TRUE(StartClient());
    struct Case {
        const char* what;
        bool series;
        bool alone;  // the occurrence on the day alone
        bool inWeek;
        bool othersFirst;  // another moved it an hour later first: the summary asks for a fetch
        bool othersAgain;  // and again while ann's drop waits to be sent
    };
    const Case cases[] = {
        {"an event in the week view, the fetch of another's move landing", false, false, true, true, false},
        {"an event in the day view, the fetch of another's move landing", false, false, false, true, false},
        {"a series in the week view, the fetch of another's move landing", true, false, true, true, false},
        {"a series in the day view, the fetch of another's move landing", true, false, false, true, false},
        {"a series' occurrence alone in the week view, the summary landing", true, true, true, false, false},
        {"a series' occurrence alone in the day view, the summary landing", true, true, false, false, false},
        {"an event another moves again before the drop is sent", false, false, true, true, true},
        {"a series another moves again before the drop is sent", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDay();
        MovedEvent moved;
        moved.series = c.series;
        moved.title = std::string("held ") + c.what;
        moved.start = LocalToUtcSeconds(day + 11 * kMovesHour);
        moved.length = c.series ? 2700 : kMovesHour;
        moved.lead = 1800;
        moved.uniqueID = PutEvent(moved.title, UtcToLocalSeconds(moved.start), moved.length, moved.series);
        PollAndWait();
        AddReminder(moved);
        PollAndWait();
        questions += AskedQuestions();
        prompt.reset();
        prompt = std::make_unique<CScriptedPrompt>(std::vector<int>{IDNO});
        const size_t asked = questions;
        ASSERT_EQ(Broken({moved}, asked), "");
        // The other view is shown before another's move: the switch back
        // asks for the move.
        ShowView(!c.inWeek);
        if (c.othersFirst)
            OthersMove(moved, kMovesHour);
        std::function<void()> again;
        if (c.othersAgain)
            again = [&] {
                EXPECT_TRUE(server.ChangeEvent(moved.uniqueID, [](CScheduleEvent& event) {
                    CScheduleEventInfo& info = event.GetInfo();
                    info.SetTimesAt(info.StartIn(CScheduleEventInfo::kUtcTimes) + kMovesHour,
                                    info.EndIn(CScheduleEventInfo::kUtcTimes) + kMovesHour);
                    if (info.IsRecurring())
                        info.GetRecurrence().SetUntil(info.GetRecurrence().GetUntil() + kMovesHour);
                }));
            };
        // The box still stands at 11:00; ann drops it at 9:00.
        Drag(moved, -2 * kMovesHour, c.inWeek, c.alone,
             c.othersFirst ? wire::kFetchEvents.number : wire::kEventSummary.number, again);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        PollAndWait();
        const size_t expected = asked + (c.othersAgain ? 1 : 0);
        PumpUntil([&] { return Broken({moved}, expected).empty(); });
        EXPECT_EQ(Broken({moved}, expected), "");
    }
}

// ann deletes an event as the fetch of another's move lands, and the
// delete's connection is lost before the server carried it out: the
// connect after sends it again, and the event leaves the server and the
// cache.
TEST_F(ReminderMovesLawTest, ADeleteStoredAsTheFetchLandsGoesAgainAfterItsSendWasLost)
{
    ASSERT_TRUE(StartClient());
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series ? "a series" : "an event");
        NewDay();
        const std::string uniqueID = PutEvent(series ? "deleted series" : "deleted event",
                                              day + 11 * kMovesHour, kMovesHour, series);
        PollAndWait();
        TAutoPtr<CScheduleEvent> event = Cached(uniqueID);
        ASSERT_TRUE(event);
        const size_t asked = questions + AskedQuestions();
        ShowView(false);
        MovedEvent moved;
        moved.uniqueID = uniqueID;
        OthersMove(moved, kMovesHour);
        SwitchWithReplyHeld(true, wire::kFetchEvents.number);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        LetGoAtTheChange([&](const CScheduleEvent& stored) {
            return stored.IsDeleted() && stored.GetInfo().GetUniqueID() == uniqueID;
        });
        server.SetFault(wire::kDeleteEvent.number, testserver::Fault::Drop().Times(1));
        app->GetMainFrame()->DeleteEvent(*annName, event->GetID(), {}, 0, false);
        ASSERT_TRUE(EndHold()) << "the delete was never stored";
        CRemoteServer* remote = Remote();
        ASSERT_TRUE(remote != nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !remote->IsConnected() && !remote->IsBusy(); }))
            << "the delete's connection was not lost";
        remote->Disconnect();
        server.ClearFaults();
        const size_t sessions = server.RequestsFor(wire::kOpenSession.number).size();
        ASSERT_TRUE(remote->Connect());
        ASSERT_TRUE(PumpUntil([&] {
            return server.RequestsFor(wire::kOpenSession.number).size() > sessions && Idle();
        })) << "the connect after never ended its work";
        PollAndWait();
        EXPECT_FALSE(server.GetEvent(uniqueID).has_value()) << "the server still holds it";
        EXPECT_FALSE(Cached(uniqueID)) << "the cache still holds it";
        EXPECT_EQ(questions + AskedQuestions(), asked);
    }
}

TEST_F(ReminderMovesLawTest, RemindersFollowTheirEventsWhoeverMovesThem)
{
    if (!movableclock::Movable()) {
        // Within the test entry's own bound, so that this run ends the other.
        movableclock::RunThisTestUnderMovableClock(540);
        return;
    }
    ASSERT_TRUE(StartClient());
    const bool fromOne = std::getenv("QUENDRA_REMINDER_MOVES_SEED") != nullptr;
    const uint32_t first = SeedsFromEnvironment("QUENDRA_REMINDER_MOVES_SEED", 1);
    const uint32_t seeds = SeedsFromEnvironment("QUENDRA_REMINDER_MOVES_SEEDS", fromOne ? 1 : 4);
    for (uint32_t seed = first; seed < first + seeds; ++seed) {
        const std::string broken = Walk(seed, 8);
        ASSERT_EQ(broken, "");
    }
}

}  // namespace
