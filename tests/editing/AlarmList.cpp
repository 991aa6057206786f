// The reminders list palette over the cache: whose reminders it lists, its
// hints, sorting, and Edit and Delete.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "app/AlarmsDoc.h"
#include "cache/ScheduleServer.h"
#include "editing/AlarmDlg.h"
#include "editing/AlarmListPal.h"
#include "model/Alarm.h"
#include "model/DBDoc.h"
#include "res/StringTable.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

class AlarmListTest : public EditingTest {
protected:
    AlarmListTest() : palette(*app) {}

    // A stored event of owner's with a reminder for person at time.
    int32_t Reminder(const std::string& title, int64_t time, CScheduleName& person, int32_t* eventID = nullptr)
    {
        // The event begins an hour after its reminder and lasts an hour. It is added under ann
        // even when the reminder is for bob.
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, time + 3600, time + 7200);
        app->AddEvent("north", ann->GetID(), *event, false);
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->RebuildRecipients(*event, false);
        alarm->SetScheduledFor(&person);
        alarm->NextOccurance = time;
        EXPECT_TRUE(service->AddAlarm(*alarm));
        // The marks are taken from the stored reminder and put on the event object, so the event
        // has to be written once more.
        event->UpdateReminderMarks(alarm.get());
        service->UpdateEvent(*event);
        if (eventID != nullptr)
            *eventID = event->GetID();
        return alarm->GetID();
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const AlarmListRow* row : palette.ShownRows())
            titles.push_back(row->description);
        return titles;
    }
    // Notifies the attached views as an edit elsewhere would; the null sender leaves no view out.
    // The tests send 1 for an added reminder, 2 for a changed one and 3 for one that goes.
    void Hint(int64_t hint, int32_t id)
    {
        CDBDoc::Hint_objID object(static_cast<uint32_t>(id));
        document.UpdateAllViews(nullptr, hint, &object);
    }
    void Select(int row) { palette.GetList()->setCurrentItem(palette.GetList()->topLevelItem(row)); }
    bool Enabled(int id) const { return palette.GetDlgItem(id)->isEnabled(); }
    void Click(int id) { static_cast<QPushButton*>(palette.GetDlgItem(id))->click(); }

    // Declared before the palette and so destroyed after it, as the palette may still be attached
    // to it.
    CAlarmsDoc document;
    CAlarmListPal palette;
};

}  // namespace

TEST_F(AlarmListTest, ListsThePersonsRemindersFollowsHintsAndSorts)
{
    // Ten days ahead, so that no reminder falls due during the test. Budget comes later than
    // Standup but first by name, so sorting by time and sorting by name give opposite orders.
    const int64_t base = CDateTime().value + 10 * 86400;
    Reminder("Budget", base + 2 * 3600, *ann);
    const int32_t early = Reminder("Standup", base, *ann);
    const int32_t bobs = Reminder("Bob's own", base + 3600, *bob);
    palette.AttachDocument(&document);
    // bob's reminder is never listed, even when its id is passed.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Budget", "Standup"}));
    // The time column shows each time with its AM/PM.
    const QTreeWidget& timed = *palette.GetList();
    // Measured in the list's own font, with more than 8 pixels to spare, so that the AM/PM at the
    // end is not cut off.
    for (int row = 0; row < timed.topLevelItemCount(); ++row)
        EXPECT_GT(timed.columnWidth(1),
                  QFontMetrics(timed.font()).horizontalAdvance(timed.topLevelItem(row)->text(1)) + 8)
            << timed.topLevelItem(row)->text(1).toStdString();
    Hint(1, bobs);
    EXPECT_EQ(Titles().size(), 2u);
    EXPECT_FALSE(Enabled(IDC_ALARMLIST_EDIT));
    EXPECT_FALSE(Enabled(IDC_ALARMLIST_DELETE));
    Select(0);
    EXPECT_TRUE(Enabled(IDC_ALARMLIST_EDIT));
    EXPECT_TRUE(Enabled(IDC_ALARMLIST_DELETE));

    // "Next Occurance": ascending, then descending; "Name" then ascending.
    QHeaderView* header = palette.GetList()->header();
    // The signal is sent directly in place of a mouse click. A second click on the same column
    // turns the order round; a click on another column starts ascending again.
    emit header->sectionClicked(1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Standup", "Budget"}));
    emit header->sectionClicked(1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Budget", "Standup"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Budget", "Standup"}));
    SaveScreenshot(palette, "reminders-list");

    // A reminder that moved to bob keeps its row until the next reload.
    TAutoPtr<CAlarm> moved;
    // The change is made on a separate copy and stored, so the list learns of it only through the
    // hint.
    moved.Reset(service->GetAlarm(early));
    moved->SetScheduledFor(bob.get());
    service->UpdateAlarm(*moved);
    Hint(2, early);
    EXPECT_EQ(Titles().size(), 2u);
    EXPECT_FALSE(Enabled(IDC_ALARMLIST_EDIT)) << "a refill leaves nothing selected";
    // No reminder has id 0, so this drops no row by id but has the list read again, and Standup,
    // now bob's, is gone.
    Hint(3, 0);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Budget"});
    const int32_t added = Reminder("Review", base + 5 * 3600, *ann);
    Hint(1, added);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Budget", "Review"}));
    // Review is still in the cache and still ann's: with an id, this hint takes the row out
    // without asking the cache.
    Hint(3, added);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Budget"});
}

TEST_F(AlarmListTest, DeleteRemovesTheReminderAndItsMarkAndEditOpensTheReminderDialog)
{
    const int64_t base = CDateTime().value + 10 * 86400;
    int32_t eventID = 0;
    const int32_t id = Reminder("Budget", base, *ann, &eventID);
    palette.AttachDocument(nullptr);  // no schedule view: the palette's own document
    ASSERT_EQ(Titles(), std::vector<std::string>{"Budget"});

    Select(0);
    bool edited = false;
    // Set up before the click, because Edit does not return until its dialog has closed. The
    // dialog is cancelled, so the reminder stays as it was for the deletion.
    WhenShown<CDlgAlarm>([&](CDlgAlarm& dialog) {
        edited = true;
        dialog.OnCancel();
    });
    Click(IDC_ALARMLIST_EDIT);
    EXPECT_TRUE(edited);

    // Selected again, since a refill of the list after the edit would leave nothing selected.
    Select(0);
    Click(IDC_ALARMLIST_DELETE);
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(id));
    EXPECT_FALSE(gone) << "a reminder only made here goes at once";
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(eventID));
    ASSERT_TRUE(event);
    int32_t alarmID = 0;
    // The event itself must survive; only the link from the event and ann to the reminder is gone.
    EXPECT_FALSE(service->GetAlarmIDByItemAndName(eventID, ann->GetID(), alarmID));
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(Questions().empty());
}

TEST_F(AlarmListTest, EditAndDeleteOfAReminderThatNoLongerLoadsOrHasNoEvent)
{
    const int64_t base = CDateTime().value + 10 * 86400;
    int32_t eventID = 0;
    const int32_t id = Reminder("Budget", base, *ann, &eventID);
    palette.AttachDocument(&document);
    // The event goes behind the list's back: Edit says so.
    ASSERT_TRUE(service->RemoveEvent(eventID));
    Select(0);
    Click(IDC_ALARMLIST_EDIT);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0], LoadStringResource(162));

    // The reminder goes too: Delete does nothing (no hint came to the list).
    ASSERT_TRUE(service->RemoveAlarm(id));
    // Making the event and reminder may have sent something already; only what the two clicks send
    // is to count.
    north->sent.clear();
    Select(0);
    Click(IDC_ALARMLIST_DELETE);
    Click(IDC_ALARMLIST_EDIT);
    EXPECT_TRUE(north->sent.empty());
    // Still the one question from before: for a reminder that no longer loads, Edit stays silent
    // too.
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Budget"});
}

TEST_F(AlarmListTest, ATimeInTheRepeatedHourSaysWhichCopyAndSortsByItsInstant)
{
    // The first copy of a time the clock shows twice: 1:15 EDT on New York's
    // fall-back night, 1:45 at +11 on Lord Howe's (its clocks go back half
    // an hour).
    struct Night {
        const char* zone;
        int64_t first, second;
        const char *firstMark, *secondMark;
    };
    const Night nights[] = {
        {"America/New_York", 1825564500, 1825564500 + 3600, " EDT", " EST"},
        {"Australia/Lord_Howe", 1806763500, 1806763500 + 1800, " GMT+11", " GMT+10:30"},
    };
    for (const Night& night : nights) {
        SCOPED_TRACE(night.zone);
        const ScopedTimeZone pinned(night.zone);
        // Both instants must read the same on the clock. In New York 05:15 UTC at four hours
        // behind and 06:15 UTC at five are both 1:15; on Lord Howe the copies are 1,800 seconds
        // apart.
        const int64_t local = UtcToLocalSeconds(night.first);
        ASSERT_EQ(UtcToLocalSeconds(night.second), local);
        // A local time set anew names the second copy.
        const int32_t second = Reminder("Second", local, *ann);
        // Stored after Second and with the same local time, so neither the order of storing nor
        // the local time would put it first.
        const int32_t first = Reminder("First", local, *ann);
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service->GetAlarm(first));
        // Ties the local time to the earlier instant. Only the first of the three entries is
        // filled.
        alarm->SetInstants({{local, night.first, true}, {}, {}});
        ASSERT_TRUE(service->UpdateAlarm(*alarm));
        // A palette of its own: a click on the time sorts it ascending.
        CAlarmListPal shown(*app);
        shown.AttachDocument(&document);
        emit shown.GetList()->header()->sectionClicked(1);
        std::vector<std::string> titles;
        for (const AlarmListRow* row : shown.ShownRows())
            titles.push_back(row->description);
        EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second"}));
        const QTreeWidget& list = *shown.GetList();
        ASSERT_EQ(list.topLevelItemCount(), 2);
        // Both rows begin with this same text; only the mark after it tells them apart.
        const std::string time = CDateTime(local).FormatShortDate() + " " + CDateTime(local).FormatTime();
        EXPECT_EQ(list.topLevelItem(0)->text(1).toStdString(), time + night.firstMark);
        EXPECT_EQ(list.topLevelItem(1)->text(1).toStdString(), time + night.secondMark);
        for (int row = 0; row < 2; ++row)
            EXPECT_GT(list.columnWidth(1),
                      QFontMetrics(list.font()).horizontalAdvance(list.topLevelItem(row)->text(1)) + 8);
        // The cache is shared by both rounds, so reminders left behind would show up in the next
        // zone's list of two.
        for (const int32_t id : {first, second})
            service->RemoveAlarm(id);
    }
}

TEST(AlarmListRows, ComparisonByColumn)
{
    // The rows disagree between columns: Alpha is first by name, but has the later time and the
    // later third text. A column outside 0 to 2 and a null row both compare as equal.
    const AlarmListRow a{1, "Alpha", "zed", 200};
    const AlarmListRow b{2, "Beta", "amy", 100};
    EXPECT_LT(CompareAlarmListRows(&a, &b, 0), 0);
    EXPECT_GT(CompareAlarmListRows(&a, &b, 1), 0);
    EXPECT_GT(CompareAlarmListRows(&a, &b, 2), 0);
    EXPECT_EQ(CompareAlarmListRows(&a, &a, 1), 0);
    EXPECT_EQ(CompareAlarmListRows(&a, &b, 3), 0);
    EXPECT_EQ(CompareAlarmListRows(&a, nullptr, 0), 0);
}
