// The schedule frame's event commands over a day view of in-memory names and
// events: what they hand to the client, what they refuse, and the paste from
// hand-written clipboard bytes.
#include "views/FrameCommands.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "app/FrameMessages.h"
#include "editing/WebLink.h"
#include "model/DataDesc.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "platform/Clipboard.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/QtApp.h"
#include "platform/TextEncoding.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/support/DayFixture.h"
#include "views/FrameMenus.h"
#include "views/framework/ViewData.h"

namespace {

using ::testing::_;

// Drives the frame's commands through its entry points (menu commands, window messages, double
// clicks, direct calls) and checks what reaches a recording host that stands in for the client.
// The fixture opens a day view on in-memory names and events, selects something and sets the
// clipboard. The test then runs a command and reads the host's lists and the questions a scripted
// prompt caught. Two tests call the time calculations directly, and the last ones check the menus
// built for a menu bar and for a view. The host, the clipboard and the link opener are shared by
// the process, so the fixture puts them back.
constexpr int64_t kFrameCmdDay = 86400;
constexpr int64_t kFrameCmdHour = 3600;

// A name in the long form of the clipboard: version, user and server
// buffers, kind, guest flag, mail address, password, no information, no
// members, revision.
Bytes& FrameClipName(Bytes& b, const std::string& user)
{
    // The buffers for user and server have a fixed width, so a name's size does not depend on its
    // text. With one byte for a flag and four for an empty text it is 4 + 64 + 32 + 4 + 1 + 4 + 4
    // + 1 + 4 + 8 = 126 bytes. The test with damaged data finds its offsets from that number, so a
    // change here must be followed there.
    b.I32(4).Fixed(user, 64).Fixed("north", 32).I32(static_cast<int32_t>(CScheduleName::kKindPerson));
    return b.Bool(false).Text("").Text("").Bool(false).I32(0).I64(0);
}

// "Lunch" of carl from start to end (UTC seconds), one attendee (bob), as
// another client put it on the clipboard.
std::vector<uint8_t> LunchClip(int64_t start, int64_t end, const std::string& link = "",
                               const std::string& attendee = "bob", const std::string& title = "Lunch")
{
    Bytes b;
    // These are the first four bytes of the format, low byte first: 8943 is 0x22EF, written as EF
    // 22 00 00. The copy test looks for the same four bytes in what the frame itself puts on the
    // clipboard.
    b.I32(8943);
    b.I32(9).I32(3).I64(start).I64(end).I32(0).I32(static_cast<int32_t>(end - start)).I64(start).I64(start);
    b.Fixed(title, 256).Bool(false).Text("uid-lunch");
    b.I32(4).I32(0).I64(0).I32(62).I32(0).I32(31).I32(0).I32(0).Text("UTC");
    b.Text("").Text("").Text("").Text(link);
    b.Bool(false).I32(0).I32(999).Bool(false).I32(0).I32(999).Bool(false);
    b.I16(0).Bool(false);
    b.I32(static_cast<int32_t>(kDescNull)).I32(0);
    // The second number is the attendee count. One attendee with its one-byte mark follows, then
    // two more names without a mark and a contact count of zero. The order matters, since the
    // damaged-data test counts back from the end to reach this count.
    b.I32(77).I32(1);
    FrameClipName(b, attendee).Bool(false);
    FrameClipName(b, "carl");
    FrameClipName(b, "carl");
    b.I32(0);
    return b.Get();
}

// Records what the commands hand to the client.
class CRecordingCommandHost : public IFrameCommandHost {
public:
    // Installing the host returns the one that was there, and the destructor puts that one back.
    // Hosts therefore nest, provided they are destroyed in the reverse order of their creation.
    CRecordingCommandHost() : m_previous(SetFrameCommandHost(this)) {}
    ~CRecordingCommandHost() override { SetFrameCommandHost(m_previous); }

    // Keeps the values a test compares later. The second list of names and the recurrence are
    // dropped, so no test here can say anything about them.
    bool NewEvent(CScheduleName& owner, const CIDList& names, const CIDList&, bool keepSpan, int64_t start,
                  int64_t end, bool fromOpenTime, const CRecurringInfo*) override
    {
        newEvents.push_back({owner.GetID(), names, keepSpan, start, end, fromOpenTime});
        return true;
    }
    bool DuplicateEvent(CScheduleName&, const CScheduleEvent& event, const EventInstance&) override
    {
        log.push_back("duplicate " + std::to_string(event.GetID()));
        return true;
    }
    void EditEvent(int kind, CScheduleName&, CScheduleEvent& event, const EventInstance&) override
    {
        log.push_back("edit " + std::to_string(kind) + " " + std::to_string(event.GetID()));
    }
    void EditEventReminder(CScheduleName&, CAlarm&, CScheduleEvent& event, const EventInstance&) override
    {
        log.push_back("reminder " + std::to_string(event.GetID()));
    }
    void DeleteEvent(CScheduleName&, int32_t eventID, const EventInstance&) override
    {
        log.push_back("delete " + std::to_string(eventID));
    }
    void EditEmailAddress(CScheduleName&) override { log.push_back("mail"); }
    void EditPassword(CScheduleName&) override { log.push_back("password"); }
    bool IsServerConnected(const std::string&) override { return connected; }
    bool SavePastedEvent(CScheduleName& owner, CScheduleEvent& event, bool check) override
    {
        // The values are copied out because the event belongs to the command that is pasting. Both
        // the local and the UTC times are kept: around a clock change two different instants can
        // share one local time, and only the UTC values tell them apart.
        Pasted p;
        p.owner = owner.GetID();
        p.names = event.GetAttendees();
        p.start = event.GetInfo().GetStart();
        p.end = event.GetInfo().GetEnd();
        p.startUtc = event.GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
        p.endUtc = event.GetInfo().EndIn(CScheduleEventInfo::kUtcTimes);
        p.title = event.GetInfo().GetTitle();
        p.check = check;
        p.recurring = event.GetInfo().IsRecurring();
        pasted.push_back(p);
        // Gives the event an ID as a save would. The paste selects the event under this ID
        // afterwards, which is how a test recognises the new event in the view.
        event.SetID(500);
        return true;
    }
    bool FindOpenTime(const TimeRange&, const CIDList& names, FoundOpenTime& found) override
    {
        // The names are noted before the answer is decided, so a test can check what was asked for
        // even when the search counts as cancelled.
        openTimeNames = names;
        if (!openTime)
            return false;
        found = *openTime;
        return true;
    }
    class CNoDialog : public IFindEventsDialog {
    public:
        bool Run(FindQuery&) override { return true; }
    };
    std::unique_ptr<IFindEventsDialog> MakeFindDialog(const TimeRange&, const CIDList&, int mode) override
    {
        // The mode is recorded even when no dialog follows. With no outcome left the answer is
        // null, which ends the command's search loop and also keeps RunFind from reading the front
        // of an empty queue.
        findModes.push_back(mode);
        return outcomes.empty() ? nullptr : std::make_unique<CNoDialog>();
    }
    FindOutcome RunFind(IFindEventsDialog&, HWND) override
    {
        // Each run of the dialog uses up one scripted outcome. A queue that is empty afterwards
        // shows that the dialog ran as often as planned.
        FindOutcome outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }
    bool IsFindRunning() override { return findRunning; }
    void SetFindRunning(bool running) override { findRunning = running; }
    bool ShowFoundEvents(CScheduleFrame&, const std::string& text, const CFoundEventInfoList& found) override
    {
        log.push_back("found " + text + " " + std::to_string(found.size()));
        return true;
    }
    void ShowFoundContacts(const CIDList& contacts) override
    {
        log.push_back("contacts " + std::to_string(contacts.size()));
    }
    void BringToFront(CScheduleFrame&) override { log.push_back("front"); }
    bool AskNewFind() override
    {
        log.push_back("ask new find");
        return newFind;
    }

    struct NewCall {
        int32_t owner;
        CIDList names;
        bool keepSpan;
        int64_t start;
        int64_t end;
        bool fromOpenTime;
    };
    struct Pasted {
        int32_t owner = 0;
        CIDList names;
        int64_t start = 0;
        int64_t end = 0;
        int64_t startUtc = 0;
        int64_t endUtc = 0;
        std::string title;
        bool check = false;
        bool recurring = false;
    };
    std::vector<NewCall> newEvents;
    std::vector<Pasted> pasted;
    std::vector<std::string> log;
    std::vector<int> findModes;
    // Empty means that the search for an open time was cancelled or is not available. A value is
    // handed back as the period found.
    std::optional<FoundOpenTime> openTime;
    std::deque<FindOutcome> outcomes;
    CIDList openTimeNames;
    bool connected = true;
    bool findRunning = false;
    bool newFind = false;

private:
    IFrameCommandHost* m_previous;
};

class FrameCommandsTest : public ::testing::Test {
protected:
    FrameCommandsTest()
    {
        // These names join ann, whom the day fixture already has. Both are added before a document
        // is made, because the documents list names by their IDs.
        bob = fx.AddName("bob");
        carl = fx.AddName("carl");
        // Names read from the clipboard are the book's names.
        ON_CALL(fx.events.names.server, FindOrCreateNameLike(_, _))
            .WillByDefault([this](const CScheduleName& like, bool) -> CScheduleName* {
                // Looks the name up by user and server and ignores the flag that asks for
                // creation. An unknown name gives null rather than a new entry, and each name
                // handed out carries one more reference.
                const int32_t id = fx.events.names.Find(like.GetUser().GetName(), like.GetUser().GetServer());
                if (id == 0)
                    return nullptr;
                CScheduleName& name = fx.events.names.Get(id);
                name.AddRef();
                return &name;
            });
        // The clipboard outlives a single test. It is emptied before and after, so a paste command
        // starts disabled and no bytes leak into the next test.
        GetClipboard().Clear();
    }
    ~FrameCommandsTest() override
    {
        GetClipboard().Clear();
        // A test's opener captures that test's local variables by reference, so it must not stay
        // installed once the test is over.
        SetWebLinkOpener({});
    }

    // A day view of ann and bob with one selected event of theirs.
    CScheduleEvent& OpenWithSelection(const std::string& link = "", int32_t owner = 0)
    {
        // The times are minutes of the shown day, so 9 * 60 to 10 * 60 is 9:00 to 10:00. An owner
        // of 0 stands for ann, as 0 is not the ID of a name.
        CScheduleEvent& event = fx.AddEvent("Budget", 9 * 60, 10 * 60, {fx.ann, bob});
        event.SetOwner(&fx.events.names.Get(owner == 0 ? fx.ann : owner));
        event.GetInfo().SetWebLink(link);
        fx.MakeDocument({fx.ann, bob});
        fx.OpenFrame();
        // The selection needs an open view, so it comes after the document and the frame. It holds
        // an instance copied from the event: a test that changes the link, the owner or the
        // attendees selects the event again so that the view sees the change.
        fx.View().SelectEvent(CEventBook::Instance(event));
        return event;
    }
    void SetClip(const std::vector<uint8_t>& bytes)
    {
        // The bytes go in as a data source under the event format, the same way another program's
        // data would arrive. The paste therefore has to parse them and cannot reach an event
        // object behind them.
        auto source = std::make_unique<COleDataSource>();
        source->SetData(kEventClipFormat, bytes);
        GetClipboard().SetDataSource(std::move(source));
    }
    CFrameCommands& Commands() { return fx.frame->GetCommands(); }
    bool Enabled(uint32_t id)
    {
        // With a CCmdUI the frame is asked about the command's state instead of running it. A
        // command that nobody answers for leaves the value unset and counts as disabled.
        CCmdUI ui(id);
        fx.frame->OnCmdMsg(id, &ui);
        return ui.enabled.value_or(false);
    }

    // The members' order matters. The zone is pinned before the fixture builds its day, and in UTC
    // local seconds equal UTC seconds, so most tests can add hours to the day freely. The host
    // comes after the fixture and is therefore removed first, while the fixture still exists.
    ScopedTimeZone zone{"UTC"};
    CDayFixture fx;
    CRecordingCommandHost host;
    int32_t bob = 0;
    int32_t carl = 0;
};

TEST(FrameCommandsTimesTest, PastedTimesFollowTheViewAndTheSelection)
{
    ScopedTimeZone zone("UTC");
    const int64_t d = kFrameCmdDay;
    const int64_t h = kFrameCmdHour;
    // Monday 2026-01-12 00:00.
    const int64_t monday = MakeLocalSeconds(2026, 1, 12, 0, 0, 0);
    // The afternoon hour is there to be ignored. A paste into a month view takes only the day from
    // this date and the time of day from the event, so 22:00 lands on Thursday at 22:00 and not at
    // 15:00 or at some sum of both.
    const int64_t date = monday + 3 * d + 15 * h;  // Thursday afternoon
    GridSelection none;
    GridSelection occurrence;
    occurrence.kind = GridSelection::kEvent;
    occurrence.instance = EventInstance(5, false, TimeRange(CDateTime(monday + 8 * h), CDateTime(monday + 9 * h)));
    GridSelection range;
    range.kind = GridSelection::kTimeRange;
    range.instance.start = monday + 9 * h;
    // The range runs from Monday 9:00 to Wednesday 11:00. Read as a series it means 9:00 to 11:00
    // on three days, and read as one span it means a single event of 50 hours. The flag set on the
    // copy below makes the difference.
    range.instance.end = monday + 2 * d + 11 * h;
    GridSelection span = range;
    span.flags = kSelectionWholeSpan;
    GridSelection shortRange = range;
    // This is the limit between one event and a series: a range of exactly 86400 seconds still
    // counts as one event, so the comparison must not include equality on the side of the series.
    shortRange.instance.end = monday + d + 9 * h;  // exactly a day
    struct Case {
        const char* what;
        int32_t kind;
        GridSelection selection;
        int64_t start, end;  // the event's own times
        bool pasted;
        int64_t newStart, newEnd;
        bool recurring;
    };
    // The kinds are 1 for day, 2 for week, 3 for month and 4 for planner, as the labels say. In
    // the second row Monday 9:00 to Wednesday 17:00 becomes Thursday 9:00 to Friday 17:00: both
    // times of day stay, but the end moves to the next day at the latest. Rows that stop still
    // fill in new times, which the loop does not compare.
    const Case cases[] = {
        {"month: 22:00 to 01:00 goes to the date, ending the next day", 3, none, monday - 2 * h, monday + h, true,
         monday + 3 * d + 22 * h, monday + 4 * d + h, false},
        {"month: three days last one day at most", 3, none, monday + 9 * h, monday + 2 * d + 17 * h, true,
         monday + 3 * d + 9 * h, monday + 4 * d + 17 * h, false},
        {"day: the selected occurrence", 1, occurrence, 0, h, true, monday + 8 * h, monday + 9 * h, false},
        {"week: a range of days becomes a series", 2, range, 0, h, true, monday + 9 * h, monday + 11 * h, true},
        {"week: one span stays one event", 2, span, 0, h, true, monday + 9 * h, monday + 2 * d + 11 * h, false},
        {"day: a range of a day stays one event", 1, shortRange, 0, h, true, monday + 9 * h, monday + d + 9 * h,
         false},
        {"day: nothing selected stops", 1, none, 0, h, false, 0, h, false},
        {"day: a range selection without its range stops", 1, GridSelection{GridSelection::kTimeRange, {}, 0}, 0, h,
         false, 0, h, false},
        {"planner: nothing selected stops", 4, none, 0, h, false, 0, h, false},
    };
    for (const Case& c : cases) {
        PastedTimes times;
        CRecurringInfo rule;
        EXPECT_EQ(PasteTimes(c.kind, c.selection, date, c.start, c.end, times, rule), c.pasted) << c.what;
        // A refused paste promises nothing about the times or the rule, so they are not looked at.
        if (!c.pasted)
            continue;
        EXPECT_EQ(times.start, c.newStart) << c.what;
        EXPECT_EQ(times.end, c.newEnd) << c.what;
        EXPECT_EQ(times.recurring, c.recurring) << c.what;
        EXPECT_EQ(rule.GetType(), c.recurring ? CRecurringInfo::weekly : CRecurringInfo::none) << c.what;
        if (c.recurring) {
            // Bit 0 is Sunday, so bits 1 to 3 are the days the range touches. The series ends with
            // the range itself, on Wednesday at 11:00, and not at the end of that day.
            EXPECT_EQ(rule.GetWeekdayMask(), 0b0001110u) << c.what;  // Monday to Wednesday
            EXPECT_EQ(rule.GetUntil(), c.selection.instance.end) << c.what;
        }
    }
}

TEST(FrameCommandsTimesTest, ANewEventStartsOnTheNextHalfHour)
{
    // The date is passed with 5 hours added, to show that its own time of day is dropped. Only the
    // clock's time of day counts: 10:10 gives 10:30, 10:30 is already a half hour and stays, and
    // 23:59 rounds up to midnight, which is the start of the following day.
    const int64_t date = 20 * kFrameCmdDay;
    const struct {
        int64_t now;
        int64_t start;
    } cases[] = {
        {3 * kFrameCmdDay + 10 * 3600 + 600, date + 10 * 3600 + 1800},
        {3 * kFrameCmdDay + 10 * 3600 + 1800, date + 10 * 3600 + 1800},
        {3 * kFrameCmdDay + 23 * 3600 + 59 * 60, date + kFrameCmdDay},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultNewEventStart(date + 5 * 3600, c.now), c.start) << c.now;
}

TEST_F(FrameCommandsTest, PasteReadsTheClipboardBytesOntoTheSelectionForTheShownNames)
{
    CScheduleEvent& selected = OpenWithSelection();
    // The clipboard is still empty here, so a selection alone does not enable the command.
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour, "http://lunch"));
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
    CScriptedPrompt prompt;

    ASSERT_TRUE(Commands().Paste());
    ASSERT_EQ(host.pasted.size(), 1u);
    const auto& pasted = host.pasted[0];
    EXPECT_EQ(pasted.title, "Lunch");
    EXPECT_EQ(pasted.owner, fx.ann) << "the pasting user owns the copy";
    EXPECT_EQ(pasted.names, (CIDList{fx.ann, bob})) << "the shown names, not the copied event's";
    // The clipboard's event runs from 12:00 to 13:00, while the selected one runs from 9:00 to
    // 10:00. Comparing with the selected event shows that the selection decides the times.
    EXPECT_EQ(pasted.start, selected.GetInfo().GetStart());
    EXPECT_EQ(pasted.end, selected.GetInfo().GetEnd());
    EXPECT_TRUE(pasted.check) << "the names' slips ask for the double-booking check";
    EXPECT_TRUE(prompt.Questions().empty());
    // The view shows the new event selected.
    GridSelection now;
    fx.View().GetSelection(now);
    EXPECT_EQ(now.instance.eventID, 500);
    // The link came in with the clipboard bytes, so the mark on the new instance shows that it
    // survived the paste.
    EXPECT_EQ(now.instance.hasWebLink, 1);
}

// An event around a clock change pasted on the next day of a month view
// lands at its local time there with its real length (the second copy of a
// repeated time).
TEST_F(FrameCommandsTest, PastedOnAnotherDayAnEventKeepsItsLength)
{
    using namespace clock_shapes;
    for (const Shape& shape : kShapes) {
        // The clipboard bytes describe a single event, so the shapes that are series have no place
        // here.
        if (shape.IsSeries())
            continue;
        for (const char* reader : kReaderZones) {
            SCOPED_TRACE(Trace(shape, reader));
            const ScopedTimeZone pinned(reader);
            // The target start is the same local time one day later, worked out as an instant in
            // the reader's zone. The zone must be pinned before this line, because the conversions
            // below depend on it as well.
            const int64_t to = MovedStart(shape.start, kShapeDay);
            // The frame of the round before is dropped first, so each round opens a new frame on a
            // new document under the zone now in force.
            fx.frame.reset();
            fx.MakeDocument({fx.ann});
            fx.document->SetViewKind(ViewDocData::kindMonth);
            fx.document->GetViewDateDoc().SetDate(CDateTime(UtcToLocalSeconds(to)));
            fx.OpenFrame();
            SetClip(LunchClip(shape.start, shape.end));
            CScriptedPrompt prompt;
            // The host lives as long as the whole test, so its list is emptied in each round.
            // Otherwise the first entry would still be that of the first shape.
            host.pasted.clear();
            ASSERT_TRUE(Commands().Paste());
            ASSERT_EQ(host.pasted.size(), 1u);
            EXPECT_EQ(host.pasted[0].startUtc, to);
            // The length is compared in UTC seconds, which no clock change can stretch. Local
            // times that differ by an hour more or less than the real length would still have to
            // pass here.
            EXPECT_EQ(host.pasted[0].endUtc, to + shape.Length());
        }
    }
}

// Pasted onto a selected occurrence an event takes its instants, onto a
// selected range the instants the range's times name as typed ones: a time
// of the clipboard's event that equals the selection's names another copy of
// a repeated hour (it made the first 1:30 to the second pasted on the second
// 1:30 to 2:30 two hours long, and on a quarter from the second 1:30 an hour
// and a quarter).
TEST_F(FrameCommandsTest, PastedOnASelectionAnEventTakesItsInstants)
{
    using namespace clock_shapes;
    constexpr int64_t kQuarter = kShapeHour / 4;
    for (const Shape& shape : kShapes) {
        if (shape.IsSeries())
            continue;
        for (const char* reader : kReaderZones) {
            for (const bool onRange : {false, true}) {
                SCOPED_TRACE(Trace(shape, reader) + (onRange ? ", on a range" : ", on the event"));
                const ScopedTimeZone pinned(reader);
                const int64_t start = UtcToLocalSeconds(shape.start);
                CScheduleEvent& target = fx.events.Add("Target", start, UtcToLocalSeconds(shape.end), {fx.ann});
                // The line before sets the event by local times, which cannot say which copy of a
                // repeated hour is meant. This call fixes the exact instants, so that a target on
                // the second 1:30 really lies there.
                target.GetInfo().SetTimesAt(shape.start, shape.end);
                fx.frame.reset();
                fx.MakeDocument({fx.ann});
                fx.document->GetViewDateDoc().SetDate(CDateTime(start));
                fx.OpenFrame();
                // The double remainder keeps the result between 0 and 86399 for times before 1970
                // too. For -3600 the first remainder is -3600, and adding a day gives 82800, which
                // is 23:00.
                const int64_t timeOfDay = (start % kShapeDay + kShapeDay) % kShapeDay;
                if (onRange)
                    fx.View().SelectTimeRange(timeOfDay, timeOfDay + kQuarter);
                else
                    fx.View().SelectEvent(CEventBook::Instance(target));
                // In New York this event starts and ends at a local 1:30, an hour apart in real
                // time. That makes it the hard case: a paste that compared local times could take
                // its end for the wrong copy.
                SetClip(LunchClip(kFirstHalfPastOne, kSecondHalfPastOne));
                CScriptedPrompt prompt;
                host.pasted.clear();
                ASSERT_TRUE(Commands().Paste());
                ASSERT_EQ(host.pasted.size(), 1u);
                // A selected event brings its own instants along. A range brings only times of
                // day, so the expected instants are those the ordinary conversion gives for typed
                // local times, even where the shape itself lies on the other copy.
                const int64_t startUtc = onRange ? LocalToUtcSeconds(start) : shape.start;
                const int64_t endUtc = onRange ? LocalToUtcSeconds(start + kQuarter) : shape.end;
                EXPECT_EQ(host.pasted[0].startUtc, startUtc);
                EXPECT_EQ(host.pasted[0].endUtc, endUtc);
            }
        }
    }
    // A range that starts in the hour the clocks skip (2:00 to 3:00 on the
    // night in New York) starts past the gap and keeps its length, also one
    // whose end is where its start lands (2:00-3:00 made an event of none).
    const ScopedTimeZone newYork("America/New_York");
    const int64_t halfPastOne = UtcToLocalSeconds(kBeforeSkip);
    // Counted from 1:30, the rows select 2:45 to 3:00, 2:00 to 3:00 and 2:30 to 3:30. The starts
    // do not exist that night and move on by the skipped hour, to 3:45, 3:00 and 3:30. In the last
    // two rows the end as typed is exactly where the start lands, so an end that did not move
    // along would leave a length of zero.
    const struct {
        int64_t from;  // after 1:30 EST
        int64_t length;
    } ranges[] = {{kShapeHour + kQuarter, kQuarter}, {2 * kQuarter, kShapeHour}, {kShapeHour, kShapeHour}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.from);
        const int64_t skipped = halfPastOne + range.from;
        fx.frame.reset();
        fx.MakeDocument({fx.ann});
        fx.document->GetViewDateDoc().SetDate(CDateTime(skipped));
        fx.OpenFrame();
        const int64_t timeOfDay = (skipped % kShapeDay + kShapeDay) % kShapeDay;
        fx.View().SelectTimeRange(timeOfDay, timeOfDay + range.length);
        SetClip(LunchClip(kFirstHalfPastOne, kSecondHalfPastOne));
        CScriptedPrompt prompt;
        host.pasted.clear();
        ASSERT_TRUE(Commands().Paste());
        ASSERT_EQ(host.pasted.size(), 1u);
        // Adding the offset to the instant of 1:30 gives the moved start without any conversion:
        // 75 minutes after 1:30 is 2:45 by the old clock and 3:45 by the new one. The end follows
        // from the length in the same way.
        EXPECT_EQ(host.pasted[0].startUtc, kBeforeSkip + range.from);
        EXPECT_EQ(host.pasted[0].endUtc, kBeforeSkip + range.from + range.length);
    }
}

// Clipboard bytes are outside input: reading them changes no cached name
// and creates none; the paste stores only the event it makes.
TEST_F(FrameCommandsTest, ReadingTheClipboardChangesNothingInTheCache)
{
    OpenWithSelection();
    // The clipboard's bob carries an empty mail address. If reading wrote names back to the cache,
    // this address would be gone after the paste.
    fx.events.names.Get(bob).SetMailAddress("bob@example.org");
    // These expectations set no action of their own, so the lookup from the fixture's constructor
    // still answers. The flag separates looking up from creating: any number of lookups is fine,
    // but one request to create fails the test.
    EXPECT_CALL(fx.events.names.server, FindOrCreateNameLike(_, false)).Times(::testing::AnyNumber());
    EXPECT_CALL(fx.events.names.server, FindOrCreateNameLike(_, true)).Times(0);
    EXPECT_CALL(fx.events.names.server, UpdateName(_)).Times(0);
    CScriptedPrompt prompt;
    SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour));
    ASSERT_TRUE(Commands().Paste());
    EXPECT_EQ(fx.events.names.Get(bob).GetMailAddress(), "bob@example.org");
    // An attendee the cache lacks is left out; the paste goes on.
    SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour, "", "zed"));
    // The day view needs a target for this paste as well. The event that the first paste made is
    // still selected and serves as one.
    ASSERT_TRUE(Commands().Paste());
    EXPECT_EQ(fx.events.names.Find("zed", "north"), 0);
    ASSERT_EQ(host.pasted.size(), 2u);
    EXPECT_EQ(host.pasted[1].names, (CIDList{fx.ann, bob}));
}

TEST_F(FrameCommandsTest, PasteRefusesWholeWhenAnyNameMayNotTakeIt)
{
    OpenWithSelection();
    SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour));
    {
        // bob gives ann no rights.
        fx.app.hidden = {bob};
        CScriptedPrompt prompt;
        EXPECT_FALSE(Commands().Paste());
        // There is one question for the whole paste. ann could have taken the event, but nothing
        // is stored for part of the names, as the empty list at the end of the test confirms.
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(33294), {"bob"}));
        // The rights are given back so that the next refusal can only come from the name that
        // fails to load.
        fx.app.hidden.clear();
    }
    {
        // A shown name that no longer loads is refused as well.
        ON_CALL(fx.events.names.server, GetName(bob)).WillByDefault(::testing::Return(nullptr));
        CScriptedPrompt prompt;
        EXPECT_FALSE(Commands().Paste());
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(33294), {"unknown user"}));
    }
    EXPECT_TRUE(host.pasted.empty());
}

// The event format's texts are Windows-1252, whatever their bytes look like:
// UTF-8 that another program put there (a character the code page lacks
// included) is pasted as those bytes read, and nothing is refused.
// LunchClip writes the title's bytes as they are given.
TEST_F(FrameCommandsTest, PasteReadsAnEventsTextsAsWindows1252)
{
    OpenWithSelection();
    // The first texts hold UTF-8 with bytes such as 0x81, to which Windows-1252 assigns no
    // character, and they must still be pasted. The last title is real Windows-1252. Its literal
    // is split after \x80 because a hex escape takes as many digits as it finds, and the 5 that
    // follows would become part of it.
    const struct {
        std::string title;
        std::string link;
    } cases[] = {
        {"Łódź trip", ""},
        {"Lunch", "http://example.org/a→b"},
        {"Lunch 🍕", ""},
        {"Caf\xE9 \x93No\xEBl\x94 \x96 \x80" "5 JOS\xC9\x92S", "http://example.org/\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + c.link);
        host.pasted.clear();
        CScriptedPrompt prompt;
        SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour, c.link, "bob", c.title));
        EXPECT_TRUE(Commands().Paste());
        ASSERT_EQ(host.pasted.size(), 1u);
        // The expected title is what the converter makes of the raw bytes, not the text as it
        // appears in the table. The link is not compared; here it only has to be accepted.
        EXPECT_EQ(host.pasted[0].title, TextFromWindows1252(c.title));
        EXPECT_TRUE(prompt.Questions().empty());
    }
}

TEST_F(FrameCommandsTest, DamagedOrMissingClipboardDataPastesNothing)
{
    OpenWithSelection();
    CScriptedPrompt prompt;
    std::vector<uint8_t> bytes = LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour);
    // Cut inside the names; then an attendee count far beyond the data.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 150);
    SetClip(cut);
    EXPECT_FALSE(Commands().Paste());
    std::vector<uint8_t> huge = bytes;
    // The count comes before three names of 126 bytes, bob's mark and the
    // contact count.
    const size_t countAt = bytes.size() - 4 - 2 * 126 - (126 + 1) - 4;
    // Low byte first, this makes the count 0x00FFFFFF, or 16777215 attendees. The number is
    // positive, so a check for negative counts would not catch it; the reader has to notice that
    // the data runs out.
    huge[countAt] = 0xFF;
    huge[countAt + 1] = 0xFF;
    huge[countAt + 2] = 0xFF;
    huge[countAt + 3] = 0x00;
    SetClip(huge);
    EXPECT_FALSE(Commands().Paste());
    GetClipboard().Clear();
    EXPECT_FALSE(Commands().Paste());
    EXPECT_TRUE(host.pasted.empty());
    // Unreadable data is refused without a message, unlike a refusal over rights, which asks a
    // question.
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(FrameCommandsTest, PasteWithNoNameShownStops)
{
    CScheduleEvent& event = fx.AddEvent("Budget", 9 * 60, 10 * 60, {fx.ann});
    event.SetOwner(&fx.events.names.Get(fx.ann));
    // The selection and the clipboard are both good here, so the empty list of names is the only
    // thing that can stop the paste.
    fx.MakeDocument({});
    fx.OpenFrame();
    fx.View().SelectEvent(CEventBook::Instance(event));
    SetClip(LunchClip(fx.day + 12 * kFrameCmdHour, fx.day + 13 * kFrameCmdHour));
    EXPECT_FALSE(Commands().Paste());
    EXPECT_TRUE(host.pasted.empty());
}

TEST_F(FrameCommandsTest, CopyAndCutPutTheEventOnTheClipboardAsTheirRightsAllow)
{
    CScheduleEvent& event = OpenWithSelection("", 0);
    CScriptedPrompt prompt;
    fx.frame->OnCommand(ID_EDIT_COPY, 0);
    std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject();
    ASSERT_TRUE(data);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(data->GetData(kEventClipFormat, bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xEF, 0x22, 0, 0}));

    // Cut with the delete right deletes through the client.
    GetClipboard().Clear();
    fx.frame->OnCommand(ID_EDIT_CUT, 0);
    EXPECT_TRUE(GetClipboard().GetDataObject());
    EXPECT_EQ(host.log, std::vector<std::string>{"delete " + std::to_string(event.GetID())});

    // Without it the event stays on the clipboard and the user is told.
    GetClipboard().Clear();
    host.log.clear();
    // Hiding ann takes away the right to delete her event but not the right to see it. The cut
    // then does its first half, the copy, and reports that the second half was refused.
    fx.app.hidden = {fx.ann};
    fx.View().SelectEvent(CEventBook::Instance(event));
    fx.frame->OnCommand(ID_EDIT_CUT, 0);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(GetClipboard().GetDataObject()) << "a viewable event stays on the clipboard";
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(33298), {event.GetScheduledByText()}));
}

TEST_F(FrameCommandsTest, EditCommandsNeedASelectionAndTheViewRight)
{
    CScheduleEvent& event = OpenWithSelection();
    const std::string id = std::to_string(event.GetID());
    CScriptedPrompt prompt;
    // The order of this list is that of the expected log below. Each edit command passes its own
    // number to the same host call, and the reminder has a call of its own.
    for (uint32_t command : {ID_EDIT_EVENT, ID_EDIT_RECURRING, ID_EDIT_NAMES, ID_EDIT_AGENDA, ID_EDIT_CONTACTS,
                             ID_EDIT_LINK, ID_EDIT_REMINDER}) {
        // Each command clears the selection when it runs, so the event must be selected anew for
        // the next one.
        fx.View().SelectEvent(CEventBook::Instance(event));
        EXPECT_TRUE(Enabled(command)) << command;
        fx.frame->OnCommand(command, 0);
        EXPECT_FALSE(Enabled(command)) << command << ": the selection is cleared";
    }
    EXPECT_EQ(host.log, (std::vector<std::string>{"edit 0 " + id, "edit 1 " + id, "edit 2 " + id, "edit 3 " + id,
                                                  "edit 5 " + id, "edit 6 " + id, "reminder " + id}));
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));

    // An event the user may not see is refused with its owner's name.
    host.log.clear();
    // The owner and the attendees must both change. With ann still on the event, bob's missing
    // rights alone would not make it one she may not see.
    event.SetOwner(&fx.events.names.Get(bob));
    event.GetAttendees() = {bob};
    fx.app.hidden = {bob};
    fx.View().SelectEvent(CEventBook::Instance(event));
    fx.frame->OnCommand(ID_EDIT_EVENT, 0);
    EXPECT_TRUE(host.log.empty());
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(33296), {event.GetScheduledByText()}));
}

TEST_F(FrameCommandsTest, GoToLinkOpensOnlyWebAndMailLinks)
{
    std::vector<std::string> opened;
    bool opens = true;
    // Both variables are captured by reference, so each case below can change the opener's answer
    // without installing a new one.
    SetWebLinkOpener([&](const std::string& url) {
        opened.push_back(url);
        return opens;
    });
    CScheduleEvent& event = OpenWithSelection("  https://example.org/a b  ");
    EXPECT_TRUE(Enabled(ID_GO_TO_LINK));
    CScriptedPrompt prompt;
    fx.frame->OnCommand(ID_GO_TO_LINK, 0);
    // Spaces around the link are cut off, while the one inside it stays as it is.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a b"});

    const struct {
        std::string link;
        bool opens;
        std::string message;
    } cases[] = {
        {"file:///etc/passwd", true, LoadStringResource(296)},
        {"javascript:alert(1)", true, LoadStringResource(296)},
        {"mailto:bob@example.org", false,
         FormatText(LoadStringResource(33423), {LoadStringResource(33474), LoadStringResource(33476)})},
    };
    for (const auto& c : cases) {
        opened.clear();
        opens = c.opens;
        event.GetInfo().SetWebLink(c.link);
        fx.View().SelectEvent(CEventBook::Instance(event));
        // This prompt is the inner one and takes the questions while it lives, so each case starts
        // its count at zero.
        CScriptedPrompt refusals;
        fx.frame->OnCommand(ID_GO_TO_LINK, 0);
        ASSERT_EQ(refusals.Questions().size(), 1u) << c.link;
        EXPECT_EQ(refusals.Questions()[0].text, c.message) << c.link;
        EXPECT_EQ(refusals.Questions()[0].style & MB_ICONMASK, MB_ICONSTOP) << c.link;
        // The table pairs the two values on purpose. The schemes to be refused have an opener that
        // would succeed, so an empty list shows that it was not reached. The mail link has an
        // opener that fails, so it must have been called before the message appears.
        EXPECT_EQ(opened.empty(), c.opens) << c.link << ": refused schemes never reach the desktop";
    }

    // An occurrence without a link disables the command.
    CScheduleEvent& plain = fx.AddEvent("Plain", 11 * 60, 12 * 60, {fx.ann});
    fx.View().SelectEvent(CEventBook::Instance(plain));
    EXPECT_FALSE(Enabled(ID_GO_TO_LINK));
}

TEST_F(FrameCommandsTest, NewEventKeepsTheNamesTheUserMaySchedule)
{
    fx.MakeDocument({fx.ann, bob, carl});
    fx.OpenFrame();
    fx.app.hidden = {carl};
    {
        // Cancel on the question ends it.
        CScriptedPrompt prompt({IDCANCEL});
        // The 1 asks for all the names shown. carl is hidden, so the command first asks whether to
        // go on without him, and the answer decides between the two halves of this test.
        WindowMessage request{WM_QD_NEW_EVENT, 1, 0, nullptr};
        fx.frame->WindowProc(request);
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(277), {"carl"}));
        EXPECT_TRUE(host.newEvents.empty());
    }
    CScriptedPrompt prompt({IDOK});
    WindowMessage request{WM_QD_NEW_EVENT, 1, 0, nullptr};
    fx.frame->WindowProc(request);
    ASSERT_EQ(host.newEvents.size(), 1u);
    EXPECT_EQ(host.newEvents[0].names, (CIDList{fx.ann, bob}));
    EXPECT_TRUE(host.newEvents[0].keepSpan);
    EXPECT_EQ(host.newEvents[0].end - host.newEvents[0].start, 3600);
    // The start depends on the clock at the time of the run, so only what holds at each hour is
    // checked: a length of one hour and a start on a half hour.
    EXPECT_EQ((host.newEvents[0].start - fx.day) % 1800, 0);

    // Several names shown, none selected, no "all names": the user's own.
    host.newEvents.clear();
    fx.frame->OnCommand(ID_NEW_EVENT, 0);
    ASSERT_EQ(host.newEvents.size(), 1u);
    EXPECT_EQ(host.newEvents[0].names, CIDList{fx.ann});
}

TEST_F(FrameCommandsTest, ANewEventInAViewOfOthersIsForAllItShows)
{
    fx.MakeDocument({bob, carl});
    fx.OpenFrame();
    fx.frame->OnCommand(ID_NEW_EVENT, 0);
    ASSERT_EQ(host.newEvents.size(), 1u);
    // ann is not shown here, so there is no name of the user's own to choose, and the event goes
    // to both names on view.
    EXPECT_EQ(host.newEvents[0].names, (CIDList{bob, carl}));
}

TEST_F(FrameCommandsTest, FindRepliesEndTheSearchAndShowWhatCame)
{
    fx.MakeDocument({fx.ann});
    fx.OpenFrame();
    host.findRunning = true;
    EXPECT_FALSE(Enabled(ID_FIND_EVENTS));

    auto results = std::make_unique<CFindResultsPayload>();
    results->searchText = "budget";
    results->found.events.push_back(CFoundEventInfo{"u1", "Budget", CDateTime(fx.day), 3600});
    // The message owns its payload. The results are moved in, so the local pointer is empty
    // afterwards and must not be used again.
    WindowMessage reply{WM_QD_FIND_REPLY, 0, 0, std::move(results)};
    fx.frame->WindowProc(reply);
    EXPECT_FALSE(host.findRunning);
    EXPECT_TRUE(Enabled(ID_FIND_EVENTS));
    EXPECT_EQ(host.log, std::vector<std::string>{"found budget 1"});

    // Nothing found: the user is asked, and "New Find" opens the dialog again.
    host.log.clear();
    host.findRunning = true;
    host.newFind = true;
    WindowMessage empty{WM_QD_FIND_CONTACTS_REPLY, 0, 0, std::make_unique<CIDListPayload>()};
    fx.frame->WindowProc(empty);
    EXPECT_FALSE(host.findRunning);
    EXPECT_EQ(host.log, std::vector<std::string>{"ask new find"});
    // The dialog was asked for once, in mode 0. No outcomes are queued, so the host gives no
    // dialog and the loop ends there instead of going round again.
    EXPECT_EQ(host.findModes, std::vector<int>{0});
}

TEST_F(FrameCommandsTest, GoingToAFoundOccurrenceSelectsItOnItsDay)
{
    CScheduleEvent& event = OpenWithSelection();
    // Opening the view left the event selected. Clearing it makes sure that the selection seen at
    // the end comes from the message.
    fx.View().ClearSelection();
    const int64_t start = fx.day + 3 * kFrameCmdDay + 14 * kFrameCmdHour;
    WindowMessage go{WM_QD_FOUND_GOTO, static_cast<WPARAM>(event.GetID()), 0,
                     std::make_unique<DateTimePayload>(start)};
    fx.frame->WindowProc(go);
    // The payload says 14:00, but the document keeps only the day, so the date is the midnight
    // before it.
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, fx.day + 3 * kFrameCmdDay);
    // The window comes to the front to show it.
    EXPECT_EQ(host.log, std::vector<std::string>{"front"});
    GridSelection selection;
    fx.View().GetSelection(selection);
    // The start comes from the message and the length from the event, whose 9:00 to 10:00 gives
    // the hour added here.
    EXPECT_EQ(selection.instance, EventInstance(event.GetID(), false,
                                                TimeRange(CDateTime(start), CDateTime(start + kFrameCmdHour))));
    // An event that is gone: nothing happens.
    WindowMessage gone{WM_QD_FOUND_GOTO, 4242, 0, std::make_unique<DateTimePayload>(start + kFrameCmdDay)};
    // The payload points to the following day, so an unchanged date shows that the missing event
    // was noticed before the view moved.
    fx.frame->WindowProc(gone);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, fx.day + 3 * kFrameCmdDay);
}

TEST_F(FrameCommandsTest, FindOpenTimeAndPrintHandTheirWorkOn)
{
    fx.MakeDocument({fx.ann, bob});
    fx.OpenFrame();
    host.connected = false;
    EXPECT_FALSE(Enabled(ID_FIND_OPEN_TIME));
    EXPECT_FALSE(Enabled(ID_SET_PASSWORD));
    host.connected = true;
    EXPECT_TRUE(Enabled(ID_FIND_OPEN_TIME));

    // Cancelled (or not available): nothing.
    fx.frame->OnCommand(ID_FIND_OPEN_TIME, 0);
    // No period has been set on the host, so the search fails, but the names it was asked about
    // are still the shown ones.
    EXPECT_EQ(host.openTimeNames, (CIDList{fx.ann, bob}));
    EXPECT_TRUE(host.newEvents.empty());
    // A found period becomes a new event made from an open time.
    FoundOpenTime found;
    found.names = {bob};
    found.start = fx.day + 15 * kFrameCmdHour;
    found.end = found.start + kFrameCmdHour;
    host.openTime = found;
    fx.frame->OnCommand(ID_FIND_OPEN_TIME, 0);
    ASSERT_EQ(host.newEvents.size(), 1u);
    // Only bob is in the period that was found, while ann and bob are shown. The new event must
    // take its names from the result and not from the view.
    EXPECT_EQ(host.newEvents[0].names, CIDList{bob});
    EXPECT_TRUE(host.newEvents[0].fromOpenTime);
    EXPECT_EQ(host.newEvents[0].start, found.start);

    // Without printing installed the user is told.
    CScriptedPrompt prompt;
    fx.frame->OnCommand(ID_FRAME_PRINT, 0);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("not available"), std::string::npos);
}

TEST_F(FrameCommandsTest, TheFindLoopRunsUntilSomethingIsFoundOrTheUserStops)
{
    fx.MakeDocument({fx.ann});
    fx.OpenFrame();
    FindOutcome none;
    none.kind = FindOutcome::Searched;
    FindOutcome found = none;
    found.searchText = "lunch";
    found.found.push_back(CFoundEventInfo{"u1", "Lunch", CDateTime(fx.day), 3600});
    // From the contacts window: nothing found, "New Find" reopens the dialog
    // in the same mode, which finds something.
    host.outcomes = {none, found};
    host.newFind = true;
    fx.frame->OnFind(true);
    // Two entries mean two openings. A search that finds something ends the loop, otherwise a
    // third entry would show up before the host ran out of outcomes.
    EXPECT_EQ(host.findModes, (std::vector<int>{1, 1}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"ask new find", "found lunch 1"}));
    // A search queued on the server ends the loop at once.
    FindOutcome queued;
    queued.kind = FindOutcome::Queued;
    host.outcomes = {queued};
    host.log.clear();
    fx.frame->OnCommand(ID_FIND_EVENTS, 0);
    // No question and no result appear, because the reply arrives later as a message. The used-up
    // queue shows that the dialog did run.
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.outcomes.empty());
}

// A contact search that found nothing has asked for New Find itself: the
// dialog opens again in contacts mode without a second question.
TEST_F(FrameCommandsTest, AContactSearchAskingAgainReopensTheDialogForContacts)
{
    fx.MakeDocument({fx.ann});
    fx.OpenFrame();
    FindOutcome again;
    again.kind = FindOutcome::FindAgain;
    FindOutcome found;
    found.kind = FindOutcome::Searched;
    found.searchText = "lunch";
    found.found.push_back(CFoundEventInfo{"u1", "Lunch", CDateTime(fx.day), 3600});
    host.outcomes = {again, found};
    fx.frame->OnCommand(ID_FIND_EVENTS, 0);
    // The host's own answer to a new search is still false here, so the second opening can only
    // come from the outcome. It also changes the mode from 0 to 1, although the command started in
    // mode 0.
    EXPECT_EQ(host.findModes, (std::vector<int>{0, 1}));
    EXPECT_EQ(host.log, std::vector<std::string>{"found lunch 1"});
}

TEST_F(FrameCommandsTest, DuplicateNeedsTheViewAndTheNamesRights)
{
    CScheduleEvent& event = OpenWithSelection();
    CScriptedPrompt prompt;
    fx.frame->OnCommand(ID_DUPLICATE_EVENT, 0);
    EXPECT_EQ(host.log, std::vector<std::string>{"duplicate " + std::to_string(event.GetID())});
    // A name the user may not schedule stops it.
    host.log.clear();
    fx.app.hidden = {bob};
    fx.View().SelectEvent(CEventBook::Instance(event));
    fx.frame->OnCommand(ID_DUPLICATE_EVENT, 0);
    EXPECT_TRUE(host.log.empty());
    // One prompt serves the whole test, so the counts add up: one question after this refusal and
    // two after the next.
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, FormatText(LoadStringResource(33294), {"bob"}));
    // A private event the user may not see names the owner.
    event.SetOwner(&fx.events.names.Get(bob));
    event.GetAttendees() = {bob};
    // Set before the event is selected again, together with the new owner and attendees, so that
    // the command meets the event in its final state.
    event.GetInfo().SetPrivate(true);
    fx.View().SelectEvent(CEventBook::Instance(event));
    fx.frame->OnCommand(ID_DUPLICATE_EVENT, 0);
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(prompt.Questions()[1].text, FormatText(LoadStringResource(33443), {event.GetScheduledByText()}));
    EXPECT_TRUE(host.log.empty());
}

// The entries of a menu by text, sub-menus included.
QAction* FrameMenuEntry(QMenu& menu, const QString& text)
{
    // Searches depth first and returns the first match. The text must be equal to the last
    // character, including the & of the shortcut. Null means no such entry, so callers check
    // before they use the result.
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu() != nullptr)
            if (QAction* inner = FrameMenuEntry(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

TEST_F(FrameCommandsTest, TheViewsMenuOffersWhatTheSelectionAllows)
{
    CScheduleEvent& event = OpenWithSelection();
    // The menu has no parent, so the pointer here is its only owner.
    std::unique_ptr<QMenu> menu = MakeViewContextMenu(nullptr, *fx.frame);
    // Paste is off because the fixture emptied the clipboard, and the link entry is off because
    // the event has no link. The remaining entries depend on the selection, or on neither.
    const struct {
        const char* text;
        bool enabled;
    } entries[] = {{"&Edit Event...", true}, {"Cu&t", true},  {"&Paste", false},
                   {"Go to &Link", false},   {"Help...", false}, {"30 Minutes", true}};
    for (const auto& entry : entries) {
        QAction* action = FrameMenuEntry(*menu, entry.text);
        ASSERT_NE(action, nullptr) << entry.text;
        EXPECT_EQ(action->isEnabled(), entry.enabled) << entry.text;
    }
    SaveScreenshot(menu->grab().toImage(), "frame-context-menu");
    FrameMenuEntry(*menu, "&Edit Event...")->trigger();
    EXPECT_EQ(host.log, std::vector<std::string>{"edit 0 " + std::to_string(event.GetID())});
}

TEST_F(FrameCommandsTest, ADoubleClickOnTheFrameOutsideItsViewEditsTheSelectedEvent)
{
    CScheduleEvent& event = OpenWithSelection();
    // The view leaves a strip of the frame at the right uncovered.
    fx.View().setGeometry(0, 0, fx.frame->width() - 40, fx.frame->height());
    // The view ends 40 pixels before the frame's right edge, so 20 pixels from that edge is the
    // middle of the uncovered strip.
    const QPoint strip(fx.frame->width() - 20, fx.frame->height() / 2);
    QTest::mouseDClick(fx.frame.get(), Qt::LeftButton, {}, strip);
    EXPECT_EQ(host.log, std::vector<std::string>{"edit 0 " + std::to_string(event.GetID())});
    // The edit cleared the selection: another double click has nothing to edit.
    QTest::mouseDClick(fx.frame.get(), Qt::LeftButton, {}, strip);
    EXPECT_EQ(host.log.size(), 1u);

    // Double clicks on the view, also where it leaves them to its parent,
    // are the view's.
    for (const QPoint& point : {QPoint(5, 5), QPoint(20, fx.frame->height() / 2), QPoint(300, 300)}) {
        // Selected again each time, so that an unchanged log means the click was left to the view
        // and not that there was nothing to edit.
        fx.View().SelectEvent(CEventBook::Instance(event));
        QTest::mouseDClick(fx.frame.get(), Qt::LeftButton, {}, point);
        EXPECT_EQ(host.log.size(), 1u) << point.x() << "," << point.y();
    }
    // Right of the grid's last column the view only drops its selection.
    CDayMultiColCtrl& grid = *fx.View().GetDayGrid();
    fx.View().SelectEvent(CEventBook::Instance(event));
    // Columns count from zero, so the column count names the place just past the last one. The
    // check that follows makes sure the point is still on the grid; outside it the click would
    // prove nothing.
    const QPoint beside = GridPixelAt(grid, grid.GetColumnCount(), 10 * kFrameCmdHour, 10);
    ASSERT_LT(beside.x(), grid.width());
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, beside);
    GridSelection selection;
    fx.View().GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    EXPECT_EQ(host.log.size(), 1u);
}

TEST(FrameMenusTest, TheWindowsCommandsJoinTheMenuBarOnce)
{
    // Qt needs its application object before the first widget, so this comes ahead of the menu
    // bar.
    TestQtApp();
    CCommandRouter router;
    QMenuBar bar;
    QMenu* edit = bar.addMenu("&Edit");
    // An entry that is there beforehand shows where the installed ones go. The editing commands
    // are put in front of it, and it stays last.
    edit->addAction(router.GetAction(32813, "&Preferences..."));
    bar.addMenu("&Server");
    InstallFrameMenus(router, bar);
    // The second call is the point of the test. It must find the menus already in place and add
    // nothing, or the list of top menus would hold entries twice.
    InstallFrameMenus(router, bar);
    QStringList tops;
    for (QAction* top : bar.actions())
        tops << top->text();
    EXPECT_EQ(tops, (QStringList{"&Edit", "&Schedule", "&Server"}));
    EXPECT_EQ(edit->actions().first()->text(), "Cu&t");
    EXPECT_EQ(edit->actions().last()->text(), "&Preferences...");
    EXPECT_EQ(router.GetAction(ID_EDIT_PASTE)->shortcut(), QKeySequence(QKeySequence::Paste));
}

// Every entry that opens a dialog ends in three dots written close to its
// text, in the menu bar and in a view's floating menu.
TEST(FrameMenusTest, EntriesThatOpenADialogEndInCloseDots)
{
    TestQtApp();
    CCommandRouter router;
    QMenuBar bar;
    InstallFrameMenus(router, bar);
    CCmdTarget target;
    std::unique_ptr<QMenu> floating = MakeViewContextMenu(nullptr, target);
    QStringList texts;
    // The function calls itself for sub-menus, which a lambda kept in an auto variable could not
    // do by name. It is captured by reference, so it may only run while this variable lives.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            texts << action->text();
            if (action->menu() != nullptr)
                walk(action->menu()->actions());
        }
    };
    walk(bar.actions());
    walk(floating->actions());
    int dotted = 0;
    for (const QString& text : texts) {
        // An entry without a dot opens no dialog by this rule and is passed over. A single dot
        // anywhere, or a fourth one at the end, is enough to fail the check below.
        if (!text.contains(u'.'))
            continue;
        ++dotted;
        EXPECT_TRUE(text.endsWith(QStringLiteral("...")) && !text.endsWith(QStringLiteral(" ...")) &&
                    !text.endsWith(QStringLiteral("....")))
            << text.toStdString();
    }
    // Without a lower limit the loop would also pass on empty menus. The two texts looked up
    // afterwards make sure that known entries were among those visited.
    EXPECT_GE(dotted, 10);
    EXPECT_TRUE(texts.contains(QStringLiteral("&Edit Event...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&Find...")));
}

}  // namespace
