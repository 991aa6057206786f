// The main frame's event operations, with the dialogs answered by the test's
// script and the server's sends recorded.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLineEdit>
#include <QTimer>

#include "app/DoubleBooking.h"
#include "app/FrameMessages.h"
#include "app/IdentityDlgs.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/DateTime.h"
#include "model/Label.h"
#include "model/Message.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "platform/ui/Dialog.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

// Each test drives one operation of the main frame from call to outcome. It queues the dialogs'
// answers first, then calls the frame or puts a window message in its queue, and last compares
// what the fake editors were shown, what the cache holds and what the server "north" was sent. The
// frame and the test share the same editors object, so answers queued in the test body reach the
// dialogs the frame opens later. An empty queue of answers counts as Cancel, and several tests
// rely on that.
class FrameEventTest : public EventFixture {
protected:
    FrameEventTest()
    {
        frame = app->GetMainFrame();
        // Done in the constructor so that the scripted editors are in place before a test body
        // makes its first call.
        frame->SetEventEditors(editors);
    }

    // A stored event of owner's (ann's by default) with ann as its one name.
    TAutoPtr<CScheduleEvent> Stored(const std::string& title, int64_t start, int64_t end,
                                    int16_t recurrence = CRecurringInfo::none, int64_t until = 0)
    {
        // The caller gets back the instance that was added, with its ID filled in, so tests can
        // pass it to the frame and look the cache up by the same ID.
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, start, end);
        // A one-time event skips this block and keeps the rule that MakeEvent gave it.
        if (recurrence != CRecurringInfo::none) {
            CRecurringInfo& rule = event->GetInfo().GetRecurrence();
            rule.SetType(recurrence);
            // 127 sets all seven weekday bits, so the mask itself leaves out no day.
            rule.SetWeekdayMask(127);
            rule.SetUntil(until);
            // A monthly rule needs a day of the month, with day n at bit n - 1. Day 2 gives 1u <<
            // 1, which is 2.
            if (recurrence == CRecurringInfo::monthly)
                rule.SetDayOfMonthMask(1u << (2 - 1));
            if (recurrence == CRecurringInfo::yearly)
                rule.SetInterval(1);
        }
        app->AddEvent("north", ann->GetID(), *event, false);
        // From here the event counts as one the server already knows. A later change therefore
        // shows up as a move away from RS_InStep, and the tests compare against that.
        service->SetEventReconciled(*event, RS_InStep);
        // Comes last so that adding the event leaves no trace in the record. It empties the whole
        // list, so calling Stored halfway through a test also drops whatever was sent before.
        north->sent.clear();
        return event;
    }
    // WM_APP+102 as the control channel sends it: the record shared through
    // the payload, the frame's changes copied back.
    LRESULT SendHostEvent(WPARAM edit, HostEventRecord& record)
    {
        // The handler works on this shared copy and not on the caller's record, which is why the
        // copy back below is needed.
        auto shared = std::make_shared<HostEventRecord>(record);
        WindowMessage message{WM_QD_HOST_EVENT, edit, 0, std::make_unique<HostEventPayload>(shared)};
        // Send returns the handler's result directly, so the dialog's answer must already be
        // queued when this is called.
        const LRESULT result = GetMessageQueue().Send(frame->GetSafeHwnd(), message);
        // Copied back whatever the result was. This is how a newly stored event's uniqueID gets
        // into the test's request, to be used for a lookup or a later edit.
        record = *shared;
        return result;
    }
    // ann's new reminder of event, shown on the screen notice seconds
    // ahead, set through the frame's reminder dialog; its id (0: not kept).
    int32_t RemindThroughTheFrame(CScheduleEvent& event, int32_t notice)
    {
        TAutoPtr<CAlarm> reminder;
        reminder.Reset(new CAlarm());
        // Type and ID together tie the reminder to the event, and both must be set before the
        // frame is asked to edit it.
        reminder->AssociatedItemType = 1;
        reminder->AssociatedItemID = event.GetID();
        // The notice is captured by value because the answer sits in the editors' queue and could
        // outlive this call.
        editors->reminderDialogs.push_back([notice](CAlarm& values) {
            values.DisplayAlarm = 1;
            values.AdvanceNotice = notice;
            return IDOK;
        });
        frame->EditEventReminder(*ann, *reminder, event, {});
        // The frame writes the new ID into the object it was given. An ID still at 0 means that
        // nothing was stored.
        return reminder->GetID();
    }
    // Collects the texts of all questions the present prompt has been asked, oldest first. The
    // list grows through a test, so an unchanged size after a second operation proves that it
    // asked nothing new; replacing the prompt starts an empty list.
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompt->Questions())
            texts.push_back(question.text);
        return texts;
    }

    // Created by its initialiser, which runs before the constructor's body hands it to the frame.
    std::shared_ptr<CFakeEventEditors> editors = std::make_shared<CFakeEventEditors>();
    // Borrowed from the application and not deleted here.
    CMainFrame* frame = nullptr;
};

// Accepts a dialog as it was filled in, so what gets stored is what the frame itself proposed.
int Ok(CEventDialog&)
{
    return IDOK;
}

}  // namespace

TEST_F(FrameEventTest, ANewEventOverSeveralDaysBecomesAWeeklySeries)
{
    editors->dialogs.push_back(Ok);
    // Monday 9:00 to Wednesday 10:00, with the argument before the times false, so the span may be
    // turned into a series. The first day's 9:00 to 10:00 becomes the occurrence, and the original
    // end becomes the rule's until.
    const int32_t id = frame->NewEvent(*ann, {ann->GetID()}, {}, false, kMonday9, kMonday9 + 2 * kDay + 3600,
                                       EDM_New, nullptr);
    ASSERT_EQ(editors->shown.size(), 1u);
    const CFakeEventEditors::Shown& shown = editors->shown[0];
    EXPECT_EQ(shown.mode, EDM_New);
    EXPECT_EQ(shown.labelText, " None");
    EXPECT_EQ(shown.keywordText, " None");
    EXPECT_EQ(shown.scheduledBy, "ann");
    EXPECT_EQ(shown.start, kMonday9);
    EXPECT_EQ(shown.end, kMonday9 + 3600);
    EXPECT_EQ(shown.recurrence.GetType(), CRecurringInfo::weekly);
    // Bit 0 is Sunday, so Monday, Tuesday and Wednesday are bits 1, 2 and 3: 2 + 4 + 8 = 14.
    EXPECT_EQ(shown.recurrence.GetWeekdayMask(), 0b1110u);  // Monday to Wednesday
    // 31 has the five lowest bits set, so no week of the month is left out.
    EXPECT_EQ(shown.recurrence.GetWeekOfMonthMask(), 31u);
    EXPECT_EQ(shown.recurrence.GetUntil(), kMonday9 + 2 * kDay + 3600);
    // The flag that marks an open event dialog must be down again once NewEvent has returned.
    EXPECT_FALSE(frame->IsModalEventDialog());

    ASSERT_NE(id, 0);
    TAutoPtr<CScheduleEvent> stored = Cached(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetOwner()->GetID(), ann->GetID());
    EXPECT_EQ(stored->GetReconcileState(), RS_Created);
    EXPECT_EQ(north->sent, std::vector<std::string>{"create " + stored->GetInfo().GetUniqueID()});

    // Cancel, or OK without names, makes nothing; a kept span stays one event.
    editors->dialogs.push_back([](CEventDialog& dialog) {
        // One answer serves the two calls below. The first gets OK with an empty name list, the
        // second finds the queue empty and is cancelled; both return 0.
        dialog.names.clear();
        return IDOK;
    });
    // With true in place of false the span is kept: the dialog shows a one-time event that ends
    // two days later instead of a weekly rule.
    EXPECT_EQ(frame->NewEvent(*ann, {ann->GetID()}, {}, true, kMonday9, kMonday9 + 2 * kDay, EDM_New, nullptr), 0);
    EXPECT_EQ(editors->shown.back().recurrenceType, CRecurringInfo::none);
    EXPECT_EQ(editors->shown.back().end, kMonday9 + 2 * kDay);
    EXPECT_EQ(frame->NewEvent(*ann, {ann->GetID()}, {}, false, kMonday9, kMonday9 + 3600, EDM_New, nullptr), 0);
}

TEST_F(FrameEventTest, EditingStoresTheDialogsValuesOrTakesBackLinkedContacts)
{
    TAutoPtr<CScheduleEvent> event = Stored("Sync", kMonday9, kMonday9 + 3600);
    editors->dialogs.push_back([](CEventDialog& dialog) {
        dialog.title = "Sync moved";
        dialog.changed = true;
        return IDOK;
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    ASSERT_EQ(editors->shown.size(), 1u);
    EXPECT_EQ(editors->shown[0].mode, EDM_Edit);
    EXPECT_FALSE(editors->shown[0].readOnly);
    EXPECT_EQ(editors->shown[0].title, "Sync");
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetTitle(), "Sync moved");
    EXPECT_EQ(north->sent, std::vector<std::string>{"update " + event->GetInfo().GetUniqueID()});

    // Cancel: the contacts linked while the dialog was open are unlinked.
    event->GetLinkedContacts() = {501, 502};
    // 502 is pending, as if linked while the dialog was open, whereas 501 was linked before.
    // Cancel removes the pending ones from the linked list, so {501, 502} becomes {501}, and then
    // empties the pending list.
    event->GetAddedContacts() = {502};
    north->sent.clear();
    // No answer is queued, so this dialog is cancelled.
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    EXPECT_EQ(event->GetLinkedContacts(), CIDList{501});
    EXPECT_TRUE(event->GetAddedContacts().empty());
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(FrameEventTest, WithoutTheRightTheDialogIsReadOnlyAndNothingIsStored)
{
    TAutoPtr<CScheduleEvent> event = Stored("Bob's", kMonday9, kMonday9 + 3600);
    // Changes the owner on the test's own instance, which is the one handed to the frame below.
    event->SetOwner(bob.get());
    // The first argument holds the rights the user has. With none of them ann may not change bob's
    // event, while 0x40 is enough.
    EXPECT_FALSE(frame->CanEditEventPart(0, *event, ann->GetID()));
    EXPECT_TRUE(frame->CanEditEventPart(0x40, *event, ann->GetID()));
    event->SetOwner(nullptr);
    // An event without an owner may be edited even with no rights at all. Deleting is stricter and
    // refuses such an event.
    EXPECT_TRUE(frame->CanEditEventPart(0, *event, ann->GetID()));
    // The reconcile state is checked as well: in state 7 the event stays locked although 0x40 is
    // given and it has no owner.
    event->SetReconcileState(7);
    EXPECT_FALSE(frame->CanEditEventPart(0x40, *event, ann->GetID()));
    event->SetReconcileState(RS_InStep);
    // Puts bob back as owner, since the ownerless event would be editable and the dialog below
    // would not be read-only.
    event->SetOwner(bob.get());

    // The script changes the title and answers OK on purpose. The frame must drop the values of a
    // read-only dialog itself and not count on the dialog to refuse them.
    editors->dialogs.push_back([](CEventDialog& dialog) {
        dialog.title = "Mine now";
        dialog.changed = true;
        return IDOK;
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    ASSERT_EQ(editors->shown.size(), 1u);
    EXPECT_TRUE(editors->shown[0].readOnly);
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetTitle(), "Bob's");
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(FrameEventTest, EditingAnOccurrenceWithoutNamesCutsItOutOfTheSeries)
{
    TAutoPtr<CScheduleEvent> series = Stored("Daily", kMonday9, kMonday9 + 3600, CRecurringInfo::daily,
                                             kMonday9 + 4 * kDay);
    // Answers the question whether the edit is for this occurrence, the future ones or all of
    // them; each such question takes its answer from this list.
    editors->scopes = {kScopeThis};
    editors->dialogs.push_back([](CEventDialog& dialog) {
        dialog.names.clear();
        return IDOK;
    });
    // The third day of the series, Wednesday 9:00 to 10:00.
    const CEventOccurance occurrence{kMonday9 + 2 * kDay, kMonday9 + 2 * kDay + 3600};
    frame->EditEvent(*ann, *series, occurrence, false, 0, nullptr);
    ASSERT_EQ(editors->shown.size(), 1u);
    const CFakeEventEditors::Shown& shown = editors->shown[0];
    EXPECT_EQ(shown.scope, OS_This);
    EXPECT_EQ(shown.start, occurrence.start);
    // The dialog gets the occurrence as a one-time event of its own, so its times are Wednesday's
    // and it carries no rule.
    EXPECT_EQ(shown.recurrenceType, CRecurringInfo::none);
    EXPECT_TRUE(shown.changed);
    // While the dialog shows the detached occurrence, the identity held is still that of the
    // series.
    EXPECT_EQ(shown.heldUniqueID, series->GetInfo().GetUniqueID());
    // The occurrence leaves the series as an exception date equal to its start. With no names left
    // there is no event to take its place, so the day is simply gone.
    EXPECT_EQ(Cached(series->GetID())->GetInfo().GetRecurrence().GetExceptionDates(),
              std::vector<int64_t>{occurrence.start});
    // Only the series' update went out: no new event.
    EXPECT_EQ(north->sent, std::vector<std::string>{"update " + series->GetInfo().GetUniqueID()});
}

TEST_F(FrameEventTest, CancellingTheOccurrenceQuestionTakesBackADroppedContact)
{
    TAutoPtr<CScheduleEvent> series = Stored("Daily", kMonday9, kMonday9 + 3600, CRecurringInfo::daily,
                                             kMonday9 + 4 * kDay);
    // The views link the dropped contact on the cache's instance, pending.
    TAutoPtr<CScheduleEvent> shared;
    shared.Reset(service->GetEvent(series->GetID()));
    // Both lists must be filled: the first links the contact, the second marks the link as one
    // that can still be taken back.
    shared->GetLinkedContacts().Add(601);
    shared->GetAddedContacts().Add(601);
    editors->scopes.clear();  // the question is cancelled
    // Cancelling the question ends the edit before any event dialog opens, so the frame has to
    // undo the pending link on this early way out too.
    frame->EditEvent(*ann, *shared, {kMonday9 + kDay, kMonday9 + kDay + 3600}, true, 0, nullptr);
    EXPECT_TRUE(editors->shown.empty());
    EXPECT_FALSE(shared->HasContact(601));
    EXPECT_TRUE(shared->GetAddedContacts().empty());
    EXPECT_FALSE(Cached(series->GetID())->HasContact(601));
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(FrameEventTest, DeletingNeedsTheRightAndAsksWhatToDelete)
{
    TAutoPtr<CScheduleEvent> owned = Stored("Bob's", kMonday9, kMonday9 + 3600);
    owned->SetOwner(bob.get());
    // DeleteEvent takes an ID and finds the event in the cache, so the new owner has to be stored
    // there; changing the local instance would have no effect.
    service->UpdateEvent(*owned);
    TAutoPtr<CScheduleEvent> orphan = Stored("Nobody's", kMonday9, kMonday9 + 3600);
    orphan->SetOwner(nullptr);
    service->UpdateEvent(*orphan);
    // The last argument asks for confirmation. The refusal is the one question recorded for each
    // event, so the right is checked before the user is asked to confirm.
    frame->DeleteEvent(*ann, owned->GetID(), {}, 0, true);
    frame->DeleteEvent(*ann, orphan->GetID(), {}, 0, true);
    EXPECT_EQ(Questions(),
              (std::vector<std::string>{"You cannot delete this event because\n\"bob\" has not given you permission.",
                                        "You cannot delete this event because\n\"unknown user\" has not given you "
                                        "permission."}));
    EXPECT_TRUE(Cached(owned->GetID()));

    // A series' first occurrence with "this and future": all of it goes.
    TAutoPtr<CScheduleEvent> series = Stored("Daily", kMonday9, kMonday9 + 3600, CRecurringInfo::daily,
                                             kMonday9 + 4 * kDay);
    // Nothing comes before the first occurrence, so "this and future" covers the whole series. The
    // server gets a delete and not an update with an earlier until.
    editors->scopes = {kScopeFuture};
    frame->DeleteEvent(*ann, series->GetID(), {kMonday9, kMonday9 + 3600}, 0, false);
    EXPECT_EQ(editors->log, std::vector<std::string>{"delete"});
    EXPECT_EQ(north->sent, std::vector<std::string>{"delete " + series->GetInfo().GetUniqueID()});

    // Confirmation refused: nothing.
    TAutoPtr<CScheduleEvent> kept = Stored("Kept", kMonday9, kMonday9 + 3600);
    // The old prompt is destroyed before the new one is built. Assigning directly would build the
    // new one first, and both would exist for a moment.
    prompt.reset();
    prompt = std::make_unique<CScriptedPrompt>(std::vector<int>{IDNO});
    frame->DeleteEvent(*ann, kept->GetID(), {}, 0, true);
    // The state shows that the refusal left no deletion waiting to be sent: the event is still in
    // step.
    EXPECT_EQ(Cached(kept->GetID())->GetReconcileState(), RS_InStep);
    // A missing event is no error.
    frame->DeleteEvent(*ann, 98765, {}, 0, true);
}

TEST_F(FrameEventTest, MovingAMonthlyOccurrenceToAnotherDayNeedsTheEventDialog)
{
    const int64_t until = kMonday9 + 120 * kDay;
    TAutoPtr<CScheduleEvent> monthly = Stored("Monthly", kMonday9, kMonday9 + 3600, CRecurringInfo::monthly, until);
    const CEventOccurance first{kMonday9, kMonday9 + 3600};
    editors->scopes = {kScopeAll};
    // A monthly rule is bound to days of the month, so dragging all occurrences one day on is not
    // done by shifting times. The frame explains this and opens the event dialog for the whole
    // series instead.
    frame->MoveEvent(*ann, *monthly, first, kMonday9 + kDay, kMonday9 + kDay + 3600, 0, 0);
    ASSERT_EQ(Questions().size(), 1u);
    // The box is titled "Move Recurring"; its text is the explanation alone.
    EXPECT_EQ(prompt->Questions()[0].caption, "Move Recurring");
    EXPECT_EQ(Questions()[0].rfind("Moving this type of repeating event", 0), 0u);
    ASSERT_EQ(editors->shown.size(), 1u);
    EXPECT_EQ(editors->shown[0].mode, EDM_Edit);
    EXPECT_EQ(editors->shown[0].scope, OS_All);
    // No answer was queued for that dialog, so it was cancelled and the series keeps its start.
    EXPECT_EQ(Cached(monthly->GetID())->GetInfo().GetStart(), kMonday9);

    // The same move of this occurrence alone moves it.
    editors->scopes = {kScopeThis};
    // Without a connection the move is stored with no double-booking query, which the test's
    // server would leave unanswered.
    north->connected = false;
    frame->MoveEvent(*ann, *monthly, first, kMonday9 + kDay, kMonday9 + kDay + 3600, 0, 0);
    // Still the one question from the first move, so moving a single occurrence needs no
    // explanation.
    EXPECT_EQ(Questions().size(), 1u);
    // The moved occurrence is an event of its own with an ID the test does not know, so all of
    // ann's events are searched for the new start.
    CIDList ids;
    service->GetEventIDsOfName(ann->GetID(), ids);
    bool moved = false;
    for (int32_t id : ids)
        moved = moved || Cached(id)->GetInfo().GetStart() == kMonday9 + kDay;
    EXPECT_TRUE(moved);
}

TEST_F(FrameEventTest, MovingAYearlyOccurrenceWithScopeAllMovesTheSeries)
{
    north->connected = false;
    TAutoPtr<CScheduleEvent> yearly =
        Stored("Yearly", kMonday9, kMonday9 + 3600, CRecurringInfo::yearly, kMonday9 + 3 * 365 * kDay);
    editors->scopes = {kScopeAll};
    // The series' second occurrence, 365 days after the first.
    const CEventOccurance second{kMonday9 + 365 * kDay, kMonday9 + 365 * kDay + 3600};
    ASSERT_TRUE(yearly->GetInfo().IsRecurring());
    // What counts is how far the occurrence is dragged, here three days and half an hour, and not
    // where it lands.
    frame->MoveEvent(*ann, *yearly, second, second.start + 3 * kDay + 1800, second.end + 3 * kDay + 1800, 0, 0);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(editors->log, std::vector<std::string>{"drop"});
    TAutoPtr<CScheduleEvent> stored = Cached(yearly->GetID());
    // The series' own start moves by that distance from the first year's date: 3 * kDay + 1800.
    // The end was 3600 after the start and so lands on 3 * kDay + 5400.
    EXPECT_EQ(stored->GetInfo().GetStart(), kMonday9 + 3 * kDay + 1800);
    EXPECT_EQ(stored->GetInfo().GetEnd(), kMonday9 + 3 * kDay + 5400);
}

// Another client's one-time event, moved: the rule it does not use (until,
// masks, dates out of order, zone) goes back as it came.
TEST_F(FrameEventTest, AMovedOneTimeEventKeepsItsUnusedRule)
{
    north->connected = false;
    // Built by hand and not with Stored, because the rule must be filled in before the event goes
    // into the cache. Its type stays none, so these values are carried along without being used.
    TAutoPtr<CScheduleEvent> event = MakeEvent("Gate check", kMonday9, kMonday9 + 3600);
    CRecurringInfo& unused = event->GetInfo().GetRecurrence();
    unused.SetUntil(UtcToLocalSeconds(40 * kDay));
    unused.SetWeekdayMask(62);
    unused.SetInterval(3);
    // The later date comes first on purpose: sorting the list on the way would make the comparison
    // below fail.
    unused.GetExceptionDates() = {UtcToLocalSeconds(9 * kDay), UtcToLocalSeconds(2 * kDay)};
    unused.SetTimeZoneID("Europe/Berlin");
    app->AddEvent("north", ann->GetID(), *event, false);
    // Taken from the cache, so the move is compared with what was really stored. It is a copy
    // because the pointer Cached returns lasts only for this statement.
    const CRecurringInfo before = Cached(event->GetID())->GetInfo().GetRecurrence();
    ASSERT_EQ(before.GetTimeZoneID(), "Europe/Berlin");
    frame->MoveEvent(*ann, *event, {}, kMonday9 + kDay + 1800, kMonday9 + kDay + 5400, 0, 0);
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    EXPECT_EQ(stored->GetInfo().GetStart(), kMonday9 + kDay + 1800);
    EXPECT_TRUE(stored->GetInfo().GetRecurrence() == before);
    EXPECT_EQ(stored->GetInfo().GetRecurrence().GetUntil(), before.GetUntil());
}

TEST_F(FrameEventTest, ASeriesWhoseOccurrencesWouldOverlapIsRefused)
{
    TAutoPtr<CScheduleEvent> daily = Stored("Daily", kMonday9, kMonday9 + 3600, CRecurringInfo::daily,
                                            kMonday9 + 10 * kDay);
    // A daily event lasting 25 hours would run one hour into the next day's occurrence.
    MoveConflictChecker longer(kMonday9, kMonday9 + 25 * 3600, 0, 0);
    // The overlap is found before the server is asked: the one question is about the overlap, not
    // about a failed connection, and the stored end stays at one hour.
    EXPECT_FALSE(frame->CheckDoubleBookings(longer, *ann, *daily, {}, false));
    EXPECT_EQ(Questions(), std::vector<std::string>{"Recurring event overlaps itself, unable to complete changes."});
    EXPECT_EQ(Cached(daily->GetID())->GetInfo().GetEnd(), kMonday9 + 3600);
}

// A series moved later in the day ends at its last day's instance at the new
// time, on the rule's clock: where the editor's clock has moved against the
// rule's since the series began, the new start's time of day on the editor's
// clock falls before that instance, and it used to be lost.
TEST_F(FrameEventTest, AMovedSeriesKeepsItsLastOccurrence)
{
    north->connected = false;
    // One series and how far it is moved. The UTC values let the same instants be checked whatever
    // zone the editor's clock is in.
    struct Case {
        const char* zone;  // the editor's
        const char* ruleZone;
        // until is the start of the last occurrence, which is why the last one after the move is
        // expected at until + by.
        int64_t start, end, until;  // UTC
        int64_t by;
        size_t occurrences;
        const char* what;
    };
    // In the first case until lies nine days and one hour after the start, the extra hour being
    // New York's change to standard time. Moved an hour, the series starts at 19:30 in Kolkata but
    // its last occurrence starts there at 20:30, so an until taken from the start's 19:30 would
    // cut that one off. Lord Howe's clock changes by half an hour, hence three days and 1800
    // seconds in the second case.
    const Case cases[] = {
        {"Asia/Kolkata", "America/New_York", 1825074000, 1825077600, 1825855200, 3600, 10,
         "New York's 9:00 from November 1 (EDT) to November 10 (EST), an hour later"},
        {"Asia/Kolkata", "Australia/Lord_Howe", 1806504300, 1806506100, 1806765300, 600, 4,
         "Lord Howe's 1:45 from April 1 to the second 1:45 of April 4, ten minutes later"},
        {"America/New_York", "America/New_York", 1825047000, 1825050600, 1825569000, 900, 7,
         "1:30 to the second 1:30 of the day the clocks go back, a quarter hour later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", moved in " + c.zone);
        // Pinned before the series is built, since its times are converted with the zone in force.
        // It lasts for one round of the loop.
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> series = StoredDailySeries(c.start, c.end, c.ruleZone, c.until);
        // Makes sure the series has its full count before the move, so that a lower count
        // afterwards can be put down to the move.
        ASSERT_EQ(SeriesInstants(series->GetInfo()).size(), c.occurrences);
        const CScheduleEventInfo& before = series->GetInfo();
        // Both ends shift by the same amount, so the length of the occurrences stays the same.
        MoveConflictChecker later(before.GetStart() + c.by, before.GetEnd() + c.by, 0, 0);
        EXPECT_TRUE(frame->CheckDoubleBookings(later, *ann, *series, {}, false));
        TAutoPtr<CScheduleEvent> stored = Cached(series->GetID());
        const CScheduleEventInfo& info = stored->GetInfo();
        // Compared in UTC, because a time on the editor's clock can stand for two instants in the
        // hour that repeats. In the first case 1825855200 becomes 1825858800.
        EXPECT_EQ(info.Convert(info.GetRecurrence().GetUntil(), CScheduleEventInfo::kUtcTimes), c.until + c.by);
        const auto moved = SeriesInstants(info);
        EXPECT_EQ(moved.size(), c.occurrences);
        // Stops here if nothing is left, since back() must not be called on an empty vector.
        ASSERT_FALSE(moved.empty());
        EXPECT_EQ(moved.back(), std::make_pair(c.until + c.by, c.until + c.by + (c.end - c.start)));
    }
}

TEST_F(FrameEventTest, OfflineTheChangeIsStoredWithoutACheck)
{
    TAutoPtr<CScheduleEvent> event = Stored("Single", kMonday9, kMonday9 + 3600);
    north->connected = false;
    MoveConflictChecker later(kMonday9 + 7200, kMonday9 + 10800, 0, 0);
    EXPECT_TRUE(frame->CheckDoubleBookings(later, *ann, *event, {}, false));
    // Not even the progress window was opened, so no query was tried.
    EXPECT_TRUE(editors->log.empty());
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    EXPECT_EQ(stored->GetInfo().GetStart(), kMonday9 + 7200);
    // The stored change is marked as not yet matched with the server.
    EXPECT_EQ(stored->GetReconcileState(), RS_Changed);
}

TEST_F(FrameEventTest, NamesThatMayBeDoubleBookedNeedNoQuery)
{
    // A slip without the double-booking check: nothing to ask the server.
    Grant(*ann, *ann, 0x3FFFFFFF & ~RIGHT_DoubleBookingChecked);
    TAutoPtr<CScheduleEvent> event = Stored("Free", kMonday9, kMonday9 + 3600);
    MoveConflictChecker later(kMonday9 + 3600, kMonday9 + 7200, 0, 0);
    EXPECT_TRUE(frame->CheckDoubleBookings(later, *ann, *event, {}, false));
    // Gives the right back, so that the next move does need the server's answer.
    Grant(*ann, *ann, 0x3FFFFFFF);
    EXPECT_TRUE(editors->log.empty());
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetStart(), kMonday9 + 3600);

    // Checked names and a server that does not answer: nothing is stored.
    MoveConflictChecker again(kMonday9 + 7200, kMonday9 + 10800, 0, 0);
    EXPECT_FALSE(frame->CheckDoubleBookings(again, *ann, *event, {}, false));
    // The progress window is stopped and closed on the failing path too; otherwise it would stay
    // in front of the user.
    EXPECT_EQ(editors->log,
              (std::vector<std::string>{"progress Checking for double-bookings...", "stop", "close"}));
    EXPECT_EQ(Questions(), std::vector<std::string>{"Please try again, communication with server was interrupted"});
    // The event is still where the first, unchecked move put it, at 10:00; the failed move to
    // 11:00 left nothing behind.
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetStart(), kMonday9 + 3600);
}

TEST_F(FrameEventTest, APastedEventIsStoredNewOrNotAtAllWhenTheCheckFails)
{
    TAutoPtr<CScheduleEvent> pasted = MakeEvent("Pasted", kMonday9, kMonday9 + 3600);
    // A server that does not answer the check: nothing is stored.
    EXPECT_FALSE(frame->AddPastedEvent(*ann, *pasted, true));
    // The failed attempt must not give the event an ID, so the same object can be pasted again
    // below as a new one.
    EXPECT_EQ(pasted->GetID(), 0);
    EXPECT_EQ(Questions(), std::vector<std::string>{"Please try again, communication with server was interrupted"});
    EXPECT_TRUE(north->sent.empty());

    // Without a check it is created on the owner's server.
    ASSERT_TRUE(frame->AddPastedEvent(*ann, *pasted, false));
    // Storing wrote the ID into the pasted object, which is what makes this lookup possible.
    TAutoPtr<CScheduleEvent> stored = Cached(pasted->GetID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetReconcileState(), RS_Created);
    EXPECT_EQ(north->sent, std::vector<std::string>{"create " + stored->GetInfo().GetUniqueID()});
}

// Applies the checkers straight to an event, with no frame, cache or server, to pin down what each
// of them changes.
TEST(ConflictCheckers, EachAppliesItsChange)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    event->GetAttendees() = {1, 2, 3};
    // The rule's type is left alone, so the event stays a one-time event with an until it does not
    // use.
    event->GetInfo().GetRecurrence().SetUntil(20 * kDay + 9 * 3600);

    // A move from name 2's column to name 4's.
    MoveConflictChecker move(kMonday9 + 1800, kMonday9 + 5400, 2, 4);
    // Name 2 is taken out and name 4 added at the end, which turns {1, 2, 3} into {1, 3, 4}.
    move.Apply(*event);
    EXPECT_EQ(event->GetInfo().GetStart(), kMonday9 + 1800);
    EXPECT_EQ(event->GetInfo().GetDuration(), 3600);
    EXPECT_EQ(event->GetAttendees(), (CIDList{1, 3, 4}));
    // A one-time event does not use its rule: it stays as it came.
    EXPECT_EQ(event->GetInfo().GetRecurrence().GetUntil(), 20 * kDay + 9 * 3600);
    // One id alone changes no names.
    MoveConflictChecker(kMonday9, kMonday9 + 60, 3, 0).Apply(*event);
    // Names change when both IDs are given. With 3 and 0 the times are set and name 3 stays.
    EXPECT_EQ(event->GetAttendees(), (CIDList{1, 3, 4}));

    // Replaces the whole list of names and does not merge with the old one.
    EditAttendeesConflictChecker({7, 8}).Apply(*event);
    EXPECT_EQ(event->GetAttendees(), (CIDList{7, 8}));
    CRecurringInfo rule;
    rule.SetType(CRecurringInfo::weekly);
    EditRecurringConflictChecker(rule).Apply(*event);
    EXPECT_EQ(event->GetInfo().GetRecurrence(), rule);
}

TEST_F(FrameEventTest, PartEditorsStoreTheirPartOrSplitTheOccurrenceOff)
{
    TAutoPtr<CScheduleEvent> event = Stored("Notes", kMonday9, kMonday9 + 3600);
    // The spaces around the link are there to be trimmed; the link is stored without them.
    editors->newText = "  http://example.test/x  ";
    frame->EditEventLink(*ann, *event, {});
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetWebLink(), "http://example.test/x");
    editors->newText = "Agenda";
    frame->EditEventAgenda(*ann, *event, {});
    EXPECT_EQ(Cached(event->GetID())->GetAgendaText(), "Agenda");

    // On an occurrence with "this": a copy carries the change.
    TAutoPtr<CScheduleEvent> series = Stored("Daily", kMonday9, kMonday9 + 3600, CRecurringInfo::daily,
                                             kMonday9 + 4 * kDay);
    editors->scopes = {kScopeThis};
    editors->newText = "Only today";
    // The second day of the series. The original keeps its empty agenda, and the new text goes to
    // a separate event made for that day.
    frame->EditEventAgenda(*ann, *series, {kMonday9 + kDay, kMonday9 + kDay + 3600});
    EXPECT_EQ(Cached(series->GetID())->GetAgendaText(), "");
    ASSERT_EQ(north->sent.size(), 2u);
    // The order matters: first the series is updated, then the copy is created.
    EXPECT_EQ(north->sent[0], "update " + series->GetInfo().GetUniqueID());
    EXPECT_EQ(north->sent[1].rfind("create ", 0), 0u);

    // Without the right the editor is read-only and nothing changes.
    event->SetOwner(bob.get());
    editors->newText = "Bob's agenda";
    frame->EditEventAgenda(*ann, *event, {});
    // The editor still opens so that the text can be read, but the text it hands back is thrown
    // away.
    EXPECT_EQ(editors->log.back(), "agenda read-only");
    EXPECT_EQ(Cached(event->GetID())->GetAgendaText(), "Agenda");
    frame->EditEventAttendees(*ann, *event, {});
    // Names that may not be changed are shown through a separate, view-only call instead of the
    // attendee editor.
    EXPECT_EQ(editors->log.back(), "show attendees");
}

TEST_F(FrameEventTest, WorkerResultsReachTheEventsAndReminders)
{
    // Records each notice, so the test can count what reached the user.
    auto notices = std::make_shared<CRecordingNotices>();
    app->SetNotificationWindows(notices);
    TAutoPtr<CScheduleEvent> event = MakeEvent("Refused", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    const std::string uid = event->GetInfo().GetUniqueID();

    // Posting only puts the message and its payload in the queue; nothing is handled until Pump
    // runs. The server's ID travels with it, as the unique ID is reported for a particular server.
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTREJECTED, 0, north->GetID(), std::make_unique<CUniqueIDPayload>(uid));
    PostMessage(frame->GetSafeHwnd(), WM_QD_NOTIFICATION, 0, 0,
                std::make_unique<CNotificationPayload>(std::make_unique<CMessage>()));
    // A payload of the wrong kind is freed and ignored.
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTIDREFUSED, 0, north->GetID(), std::make_unique<CTextPayload>("x"));
    Pump();
    // A rejected event is taken out of the cache and does not stay behind as an unsent one.
    EXPECT_FALSE(Cached(event->GetID()));
    EXPECT_EQ(notices->shown.size(), 1u);
}

TEST_F(FrameEventTest, TheHostCreatesAnEventFromItsRequest)
{
    editors->dialogs.push_back(Ok);
    // Start, end and names are left unset, so that the dialog shows what the frame fills in for
    // them.
    HostEventRecord request;
    request.title = "From host";
    request.custom1Name = "Case";
    const LRESULT result =
        SendHostEvent(0, request);
    ASSERT_EQ(editors->shown.size(), 1u);
    const CFakeEventEditors::Shown& shown = editors->shown[0];
    EXPECT_EQ(shown.title, "From host");
    EXPECT_EQ(shown.custom1Name, "Case");
    // No start: today at midnight, ending when it starts.
    std::tm fields{};
    // The three fields add up to zero seconds only at midnight, so one comparison covers them all
    // and the test does not depend on the day it runs.
    CDateTime(shown.start).ToTm(&fields);
    EXPECT_EQ(fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec, 0);
    EXPECT_EQ(shown.end, shown.start);
    EXPECT_EQ(shown.scheduledBy, "ann");
    // No names were chosen: nothing stored.
    EXPECT_EQ(result, kHostEventCancelled);

    // The first request was answered OK without names and came back as cancelled. This answer
    // picks ann, which is what lets the same request be stored.
    editors->dialogs.push_back([&](CEventDialog& dialog) {
        dialog.names = {ann->GetID()};
        return IDOK;
    });
    EXPECT_EQ(SendHostEvent(0, request),
              kHostEventStored);
    TAutoPtr<CScheduleEvent> created;
    // The request now carries the unique ID that SendHostEvent copied back from the frame.
    created.Reset(service->GetEventByUniqueID(request.uniqueID));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetInfo().GetTitle(), "From host");

    // Editing: unknown events are refused without a dialog; Cancel answers
    // cancelled.
    HostEventRecord missing;
    missing.uniqueID = "no-such-event";
    EXPECT_EQ(SendHostEvent(1, missing),
              kHostEventNotFound);
    // Still two dialogs, both from creating: the unknown event was turned away before one was
    // opened.
    EXPECT_EQ(editors->shown.size(), 2u);
    // Finds the stored event by the unique ID in the request. No answer is queued, so the dialog
    // opens in edit mode and is cancelled.
    EXPECT_EQ(SendHostEvent(1, request),
              kHostEventCancelled);
    EXPECT_EQ(editors->shown.back().mode, EDM_Edit);
}

TEST_F(FrameEventTest, ContactsEditedAreListedAsLinkedAndUnlinked)
{
    TAutoPtr<CScheduleEvent> event = Stored("Clients", kMonday9, kMonday9 + 3600);
    event->GetLinkedContacts() = {501, 502};
    // Puts the first pair of contacts into the cache as the starting point, so the edit is a real
    // change from {501, 502}.
    service->UpdateEvent(*event);
    // Compared with the starting pair, 501 is unlinked, 502 stays and 503 is newly linked.
    editors->newContacts = CIDList{502, 503};
    // The lists live on the event the application stores; seen through its
    // update of the cache.
    frame->EditEventContacts(*ann, *event, {});
    EXPECT_EQ(Cached(event->GetID())->GetLinkedContacts(), (CIDList{502, 503}));
    EXPECT_EQ(north->sent, std::vector<std::string>{"update " + event->GetInfo().GetUniqueID()});
}

TEST_F(FrameEventTest, ANewReminderIsKeptAfterOkAndAPassedOneIsAskedAgain)
{
    // Decades ahead, so the occurrence stays in the future whenever the test runs.
    const int64_t ahead = kMonday9 + 50 * 52 * 7 * kDay;
    // 50 * 52 * 7 is 18200 days, a whole number of weeks, so the event still falls on the same
    // weekday.
    TAutoPtr<CScheduleEvent> later = Stored("Later", ahead, ahead + 3600);
    TAutoPtr<CAlarm> reminder;
    reminder.Reset(new CAlarm());
    reminder->AssociatedItemType = 1;
    reminder->AssociatedItemID = later->GetID();
    editors->reminderDialogs.push_back([](CAlarm& values) {
        values.DisplayAlarm = 1;
        return IDOK;
    });
    frame->EditEventReminder(*ann, *reminder, *later, {});
    EXPECT_EQ(editors->reminderCaption, "Later");
    // The names offered as recipients are those on the event, here ann alone.
    EXPECT_EQ(editors->offered, CIDList{ann->GetID()});
    ASSERT_NE(reminder->GetID(), 0);
    TAutoPtr<CAlarm> stored;
    stored.Reset(service->GetAlarm(reminder->GetID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DisplayAlarm, 1);
    // Keeping a reminder also marks the event for ann. The mark is read from the cache, since the
    // frame has to store it there and not just on the instance passed in.
    EXPECT_TRUE(Cached(later->GetID())->HasReminderMark(ann->GetID()));

    // An occurrence already past: the user is told and asked again.
    TAutoPtr<CScheduleEvent> earlier = Stored("Earlier", kMonday9, kMonday9 + 3600);
    TAutoPtr<CAlarm> late;
    late.Reset(new CAlarm());
    late->AssociatedItemType = 1;
    late->AssociatedItemID = earlier->GetID();
    editors->reminderDialogs.push_back([](CAlarm& values) {
        values.DisplayAlarm = 1;
        return IDOK;
    });
    // The one queued answer leads to the message about the passed time. The dialog then opens a
    // second time, finds no answer and is cancelled, which ends the loop.
    frame->EditEventReminder(*ann, *late, *earlier, {});
    EXPECT_EQ(Questions(), std::vector<std::string>{"The time for the reminder you are trying to create has "
                                                    "already passed.\nPlease enter another time."});
    // One opening for the later event and two for the earlier one.
    EXPECT_EQ(std::count(editors->log.begin(), editors->log.end(), "reminder"), 3);
    EXPECT_EQ(late->GetID(), 0);

    // Both choices cleared: the reminder goes.
    editors->reminderDialogs.push_back([](CAlarm& values) {
        // OK with neither a display nor a send left over means removal, and the event's mark goes
        // with the reminder.
        values.DisplayAlarm = 0;
        values.SendAlarm = 0;
        return IDOK;
    });
    // The event comes from a temporary pointer, which lives until the end of this statement and so
    // for the whole call.
    frame->EditEventReminder(*ann, *stored, *Cached(later->GetID()), {});
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(reminder->GetID()));
    EXPECT_FALSE(gone);
    EXPECT_FALSE(Cached(later->GetID())->HasReminderMark(ann->GetID()));
}

// A reminder fires its notice before the start instant of the occurrence
// it names, whatever the reader's clock shows there: New York's 1:30 comes
// twice on 7 November 2027 and its 2:00-3:00 is skipped on 12 March 2028.
// Set through the frame, it names the event's first occurrence (the clock
// is today's); computed as the frame computes it from a later time, a
// series' occurrence in the repeated or skipped hour.
TEST_F(FrameEventTest, ARemindersFiringTimeIsTheOccurrencesStartInstantLessTheNotice)
{
    struct Shape {
        const char* what;
        const char* ruleZone;  // nullptr: a one-off
        int64_t first;         // the series' first start (UTC)
        // Equal to first for the one-off events. For a series it is the next occurrence, the one
        // whose clock time is hard to resolve.
        int64_t start;         // the occurrence of interest (UTC)
        int64_t length;
    };
    // The gap between first and start shows whose clock the series follows. New York's 1:30 series
    // is 90000 seconds apart, 25 hours, over the repeated hour, and its series after the skipped
    // hour 82800, 23 hours. Kolkata and Regina do not change their clocks, so theirs are 86400
    // apart.
    const Shape shapes[] = {
        {"one-off at the first 1:30", nullptr, 1825565400, 1825565400, 3600},
        {"one-off at the second 1:30", nullptr, 1825569000, 1825569000, 3600},
        {"one-off 1:00 EDT to 1:00 EST", nullptr, 1825563600, 1825563600, 3600},
        {"one-off across the skipped hour", nullptr, 1836455400, 1836455400, 3600},
        {"one-off just after the skipped hour", nullptr, 1836457800, 1836457800, 3600},
        {"one-off at 9:00", nullptr, 1825682400, 1825682400, 3600},
        // Its own clock's 1:30 on the day it comes twice: the expansion
        // takes the second.
        {"New York series, then its 1:30 on the day it repeats", "America/New_York", 1825479000, 1825569000, 3600},
        {"Kolkata series, then the first 1:30", "Asia/Kolkata", 1825479000, 1825565400, 3600},
        {"Kolkata series, then the second 1:30", "Asia/Kolkata", 1825482600, 1825569000, 3600},
        {"Regina series, then the first 1:30", "America/Regina", 1825479000, 1825565400, 3600},
        {"Regina series, then the second 1:30", "America/Regina", 1825482600, 1825569000, 3600},
        {"New York series, then just after the skipped hour", "America/New_York", 1836375000, 1836457800, 3600},
        {"New York series at 9:00", "America/New_York", 1825596000, 1825682400, 3600},
    };
    // Three readers with different clock changes must get the same instants, so a time worked out
    // on the reader's clock would fail in at least some of them.
    for (const char* reader : {"America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"}) {
        const ScopedTimeZone pinned(reader);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.what) + ", read in " + reader);
            TAutoPtr<CScheduleEvent> event;
            if (shape.ruleZone == nullptr) {
                event = MakeEvent("Night round", 0, 0);
                // The basis has to be set before the times, so that the numbers are taken as UTC.
                // On a local clock the first and the second 1:30 would look the same.
                event->GetInfo().AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
                event->GetInfo().SetTimes(shape.first, shape.first + shape.length);
                StoreFetched(*event);
            } else {
                // The series runs two days beyond the occurrence of interest, so that occurrence
                // is not at the edge where until could cut it off.
                event = StoredDailySeries(shape.first, shape.first + shape.length, shape.ruleZone,
                                          shape.start + 2 * 86400);
            }
            // 900 seconds is a quarter of an hour. For an event at 1825565400 the reminder must
            // fire at 1825564500.
            const int32_t reminderID = RemindThroughTheFrame(*event, 900);
            ASSERT_NE(reminderID, 0);
            TAutoPtr<CAlarm> stored;
            stored.Reset(service->GetAlarm(reminderID));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->EventOccuranceUtc(), shape.first);
            EXPECT_EQ(stored->NextOccuranceUtc(), shape.first - 900);
            EXPECT_EQ(stored->LastOccuranceUtc(), shape.first + shape.length);
            // One-off events are finished here, as they have no later occurrence to look for.
            if (shape.start == shape.first)
                continue;
            TAutoPtr<CScheduleEvent> cached = Cached(event->GetID());
            ASSERT_TRUE(cached);
            // The clock passed in is two hours after the first start, when the one-hour occurrence
            // is over, so the reminder has to go on to the next one. It is given in local time,
            // hence the conversion from UTC.
            stored->RebuildRecipients(*cached, true, CDateTime(UtcToLocalSeconds(shape.first + 7200)));
            EXPECT_EQ(stored->EventOccuranceUtc(), shape.start);
            EXPECT_EQ(stored->NextOccuranceUtc(), shape.start - 900);
            EXPECT_EQ(stored->LastOccuranceUtc(), shape.start + shape.length);
        }
    }
}

// A moved event's reminder is found by the reminder itself: an event whose
// mark was lost (a server's copy taken without it) still has its reminder
// moved with it, and gets its bell back.
TEST_F(FrameEventTest, AMovedEventsReminderFollowsItThoughItsMarkWasLost)
{
    const int64_t ahead = kMonday9 + 50 * 52 * 7 * kDay;
    TAutoPtr<CScheduleEvent> event = Stored("Review", ahead, ahead + 3600);
    const int32_t reminderID = RemindThroughTheFrame(*event, 1800);
    ASSERT_NE(reminderID, 0);
    // Takes the cache's copy, which carries the mark set along with the reminder, before the mark
    // is removed and the event stored again.
    event = Cached(event->GetID());
    event->SetReminderMark(ann->GetID(), 0);
    service->UpdateEvent(*event);
    // Without this check the test could pass with the mark still there and prove nothing about
    // finding the reminder by itself.
    ASSERT_FALSE(Cached(event->GetID())->HasReminderMark(ann->GetID()));

    // Offline, the move is stored without waiting for a double-booking answer.
    north->connected = false;
    const int64_t moved = ahead + 2 * kDay + 5400;
    frame->MoveEvent(*ann, *event, {}, moved, moved + 3600, 0, 0);
    ASSERT_EQ(Cached(event->GetID())->GetInfo().GetStart(), moved);
    TAutoPtr<CAlarm> stored;
    stored.Reset(service->GetAlarm(reminderID));
    ASSERT_TRUE(stored);
    // The event's start is local time while the reminder counts in UTC, so the start is converted
    // before the half hour is taken off.
    EXPECT_EQ(stored->NextOccuranceUtc(), LocalToUtcSeconds(moved) - 1800);
    EXPECT_TRUE(Cached(event->GetID())->HasReminderMark(ann->GetID()));
}

TEST_F(FrameEventTest, ANewMailAddressIsStoredAndSentToTheNamesServer)
{
    // The address dialog answers with typed, or is cancelled when typed is
    // null; shown is what it showed first.
    std::string shown;
    // Must be called before the dialog is opened, because EditEmailAddress returns only after the
    // dialog has been answered.
    const auto answer = [&shown](const char* typed) {
        // A timer of zero runs once the dialog's own event loop is turning. The typed text is
        // captured by value, as this call has returned by then.
        QTimer::singleShot(0, [&shown, typed] {
            // The dialog opened last is at the back of the list. The pointer is null if none is
            // open or if it is of another kind.
            auto* dialog = GetOpenDialogs().empty() ? nullptr : dynamic_cast<CDLGAddress*>(GetOpenDialogs().back());
            ASSERT_NE(dialog, nullptr);
            // Read before anything is typed, so it holds what the frame put into the field.
            shown = dialog->GetDlgItemText(CDLGAddress::IDC_ADDRESS);
            if (typed != nullptr)
                dialog->GetDlgItemAs<QLineEdit>(CDLGAddress::IDC_ADDRESS)->setText(QString::fromUtf8(typed));
            dialog->OnCommand(typed != nullptr ? IDOK : IDCANCEL, BN_CLICKED);
        });
    };
    answer("bob@example.test");
    frame->EditEmailAddress(*bob);
    TAutoPtr<CScheduleName> stored;
    stored.Reset(service->GetName(bob->GetID()));
    EXPECT_EQ(stored->GetMailAddress(), "bob@example.test");
    // Cancel changes nothing.
    answer(nullptr);
    frame->EditEmailAddress(*bob);
    // The second dialog starts from the address stored by the first.
    EXPECT_EQ(shown, "bob@example.test");
    // The name object passed in was updated along with the cache, and the cancelled dialog left it
    // alone.
    EXPECT_EQ(bob->GetMailAddress(), "bob@example.test");
}

TEST_F(FrameEventTest, TheHostsLabelPresetGivesTheDialogItsColourAndTheEventItsLabel)
{
    TAutoPtr<CLabel> label;
    label.Reset(new CLabel());
    label->SetLabelName("Urgent");
    label->SetServerName("north");
    label->SetColor(0x12, 0x34, 0x56);
    // The label has to be stored before the request is built, which refers to it by ID.
    ASSERT_TRUE(service->AddLabel(*label));
    editors->dialogs.push_back([&](CEventDialog& dialog) {
        dialog.names = {ann->GetID()};
        return IDOK;
    });
    HostEventRecord request;
    request.title = "Labelled";
    request.labelID = label->GetID();
    request.start = kMonday9;
    request.end = kMonday9 + 3600;
    // Calls the handler directly and not through a message, so the unique ID is written straight
    // into this request.
    ASSERT_EQ(frame->OnHostEvent(false, request), kHostEventStored);
    ASSERT_EQ(editors->shown.size(), 1u);
    // The first component is in the lowest byte: 0x12, then 0x34, then 0x56, with 0x02 in the
    // highest byte.
    EXPECT_EQ(editors->shown[0].labelColor, 0x02563412u);
    EXPECT_EQ(editors->shown[0].labelText, "Urgent");
    EXPECT_EQ(editors->shown[0].start, kMonday9);
    TAutoPtr<CScheduleEvent> created;
    created.Reset(service->GetEventByUniqueID(request.uniqueID));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetLabelID(), label->GetID());
}
