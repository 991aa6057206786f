// The running client against the test server: ann's events with her
// reminders, one-time events and daily series, are moved by her (a drag in
// the day view or the week view, of an event, a series or a series'
// occurrence alone; the event dialog's times with its OK), and by other
// users on the server, before a poll or before she drags or opens it,
// a drag's view switched just before it with the answer to its request
// landing as the drop is stored, polled, and the program started again on
// its file, in seeded walks. After every step's poll the law holds: each
// event is where its last mover left it, here and on the server, and each
// occurrence dragged off alone where it was dropped; each reminder is due at
// its event's start (for a series, its next occurrence) less its lead, here
// and on the server, once; the event carries its bell; and nothing was
// asked, as only one side changed each time.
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
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "tests/comm/support/TestServer.h"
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
    kMoveStepCount
};
constexpr const char* kMoveStepNames[] = {"ann drags",
                                          "ann drags the series' occurrence alone",
                                          "ann types the times",
                                          "another moves",
                                          "another moves, then ann drags before a poll",
                                          "another moves, then ann opens it before a poll and cancels",
                                          "restart on the file"};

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
    void Restart()
    {
        questions += AskedQuestions();
        app->GetMainFrame()->CloseFrame();
        Finish();
        annName.Reset();
        ASSERT_TRUE(StartClient(true)) << "the start on the file failed";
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
        service.GetEventIDsInRange(TimeRange(CDateTime(day), CDateTime(day + kMovesDay)), ids);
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
        if (held != 0)
            LetGoAtTheChange(
                [dropAt = LocalToUtcSeconds(shown) + by](const CScheduleEvent& event) {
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
        if (!alone) {
            moved.start = LocalToUtcSeconds(shown) + by;
            return;
        }
        // The occurrence goes its own way, without the reminder; the series
        // goes on from its next one, which the reminder is for.
        aside.push_back((shown - day + by) / kMovesHour);
        splitOff.emplace_back(moved, LocalToUtcSeconds(shown) + by);
        moved.start = LocalToUtcSeconds(shown) + kMovesDay;
        moved.split = true;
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
        const int64_t start = event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
        const int64_t end = event->GetInfo().EndIn(CScheduleEventInfo::kUtcTimes);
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
        const int64_t start = UtcToLocalSeconds(moved.start) + by;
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
        const CEventOccurance occurrence{UtcToLocalSeconds(moved.start), UtcToLocalSeconds(moved.start + moved.length),
                                         true, moved.start, moved.start + moved.length};
        app->GetMainFrame()->EditEvent(*annName, *event, occurrence, false, 0, nullptr);
        CDlgEvent::SetOpenHook({});
        Pump();
        ASSERT_TRUE(opened) << "the event dialog never opened";
        moved.start += by;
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
            const int64_t due = moved.start - moved.lead;
            if (alarm.NextOccuranceUtc() != due || alarm.EventOccuranceUtc() != moved.start)
                broken << moved.title << ": the reminder fires at " << alarm.NextOccuranceUtc() << " for "
                       << alarm.EventOccuranceUtc() << ", not at " << due << " for " << moved.start << "\n";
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
            steps += "  " + moved.title + " at " + std::to_string((moved.start % kMovesDay) / kMovesHour) +
                     ":00, reminder " + std::to_string(moved.lead / 60) + " min before\n";
        std::string broken = Broken(events);
        if (!broken.empty())
            return steps + "before any step:\n" + broken;
        aside.clear();
        for (int n = 0; n < stepCount; ++n) {
            auto step = static_cast<MoveStep>(pick(kMoveStepCount));
            // A split series is left as it is: it begins after the days the
            // windows show, whose polls no longer bring it.
            size_t which = static_cast<size_t>(pick(static_cast<int>(events.size())));
            for (size_t tries = 0; tries < events.size() && events[which].split; ++tries)
                which = (which + 1) % events.size();
            if (events[which].split)
                step = kRestart;
            MovedEvent& moved = events[which];
            // One event has no occurrence to drag alone.
            if (step == kDraggedOne && !moved.series)
                step = kDragged;
            // Whole hours within 8:00 to 17:00 of the walk's day, where no
            // other event stands: a drag takes the box it is pressed on.
            const auto hourOf = [&](const MovedEvent& event) {
                return (event.start - LocalToUtcSeconds(day)) % kMovesDay / kMovesHour;
            };
            const auto free = [&](int64_t at) {
                if (at < 8 || at > 17)
                    return false;
                for (const MovedEvent& other : events)
                    if (&other != &moved && !other.split && hourOf(other) == at)
                        return false;
                return std::find(aside.begin(), aside.end(), at) == aside.end();
            };
            const int64_t hour = hourOf(moved);
            int64_t to = 8 + pick(10);
            while (to == hour || !free(to))
                to = to == 17 ? 8 : to + 1;
            const int64_t by = (to - hour) * kMovesHour;
            // Another's move first: an hour to a free place that ann's drag
            // does not take.
            int64_t byOther = 0;
            for (int64_t step : {int64_t{1}, int64_t{-1}})
                if (byOther == 0 && hour + step != to && free(hour + step))
                    byOther = step * kMovesHour;
            const bool inWeek = pick(2) == 0;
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
            if (::testing::Test::HasFatalFailure())
                return steps + "a step failed";
            PollAndWait();
            PumpUntil([&] { return Broken(events).empty(); });
            broken = Broken(events);
            if (!broken.empty())
                return steps + broken;
        }
        return {};
    }

    ScopedTimeZone zone{"UTC"};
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
