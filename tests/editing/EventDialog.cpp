// The event dialog opened by the main frame's event operations: it creates
// and edits events through the frame, which stores them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "cache/ScheduleServer.h"
#include "editing/AgendaDlg.h"
#include "editing/EventTimes.h"
#include "editing/NamesPicker.h"
#include "model/DataDesc.h"
#include "model/CustomField.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/StoredTextEdits.h"
#include "tests/support/TimeUnits.h"
#include "tests/support/TypeKeys.h"

namespace {

// Tests register a hook with OnEventDialog, then call a frame operation that opens the dialog. The
// hook plays the user and has to end the dialog by OK, Cancel, Delete or session end. Afterwards
// the test compares the cached event, the messages recorded in north->sent and the questions the
// scripted prompt was asked.
class EventDialogTest : public EditingTest {
protected:
    // The first name owns the schedule and the second receives the rights, so ann may do here what
    // kFreeRights allows on her own events.
    EventDialogTest() { Grant(*ann, *ann, kFreeRights); }

    // A stored event of ann's.
    TAutoPtr<CScheduleEvent> Stored(const std::string& title, int64_t start, int64_t end)
    {
        // Both stamps lie 604800 seconds, one week, before the start, so they differ from the
        // event's own times.
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, start, end);
        event->GetInfo().SetCreated(start - 7 * 86400);
        event->GetInfo().SetModified(start - 7 * 86400);
        app->AddEvent("north", ann->GetID(), *event, false);
        // Marked as in step with the server, and the record of sent messages emptied after the
        // add, so that a test counts just the messages its own edit causes.
        service->SetEventReconciled(*event, RS_InStep);
        north->sent.clear();
        return event;
    }
    // The next message boxes answer these, in order.
    void Answer(std::vector<int> answers)
    {
        // The old prompt is destroyed before the new one is built. Assignment alone would build
        // the new one first and destroy the old one after it. The new prompt also starts with an
        // empty list of questions, which tests comparing the whole list rely on.
        prompt.reset();
        prompt = std::make_unique<CScriptedPrompt>(std::move(answers));
    }
    // Returns the new event's ID, or 0 when the dialog ended without storing, as after Cancel.
    int32_t NewEvent(int64_t start, int64_t end)
    {
        CIDList names;
        names.Add(ann->GetID());
        return frame->NewEvent(*ann, names, {}, false, start, end, EDM_New, nullptr);
    }
};

TEST_F(EventDialogTest, NewEventIsCreatedWithTheTypedValuesAndSent)
{
    // Proves that the dialog opened at all; the expectations inside the hook would otherwise be
    // skipped without a failure.
    bool seen = false;
    OnEventDialog([&](CEventDlgWnd& window) {
        seen = true;
        EXPECT_EQ(window.windowTitle().toStdString(), "New Event");
        EXPECT_TRUE(window.GetDlgItem(IDC_EV_DELETE)->isHidden());
        // Without named custom fields their group is not shown.
        EXPECT_TRUE(window.GetDlgItem(IDC_EV_CUSTOM_GROUP)->isHidden());
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_DAYS), "0");
        // The blanks and the line break around the title are there to be trimmed: the agenda's
        // caption still shows the blanks but not the break, while the stored title is "Budget
        // review".
        TypeText(window, IDC_EV_TITLE, "  Budget review \n");
        // The agenda is captioned with the title typed so far.
        std::string caption;
        // Registered before the click, because the agenda runs inside the click and has to be
        // closed from within.
        WhenShown<CAgendlg>([&caption](CAgendlg& agenda) {
            caption = agenda.windowTitle().toStdString();
            agenda.OnCancel();
        });
        Click(window, IDC_EV_AGENDA);
        EXPECT_EQ(caption, "Agenda for \"  Budget review \"");
        Click(window, IDC_EV_PRIVATE);
        SaveScreenshot(window, "event-new");
        window.OnOK();
    });
    const int32_t id = NewEvent(kMonday9, kMonday9 + 2 * kHour);
    ASSERT_TRUE(seen);
    // A refused OK leaves its reason with the prompt, so the questions are printed when no event
    // came back.
    ASSERT_NE(id, 0) << ::testing::PrintToString(Questions());
    TAutoPtr<CScheduleEvent> stored = Cached(id);
    // Read back from the cache, so the checks see what the frame stored and not what the window
    // held.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetInfo().GetTitle(), "Budget review");
    EXPECT_TRUE(stored->GetInfo().IsPrivate());
    EXPECT_EQ(stored->GetInfo().GetStart(), kMonday9);
    EXPECT_EQ(stored->GetInfo().GetEnd(), kMonday9 + 2 * kHour);
    EXPECT_EQ(stored->GetInfo().GetDuration(), 2 * kHour);
    // One message in all: setting several values in the dialog still results in a single create.
    ASSERT_EQ(north->sent.size(), 1u);
    EXPECT_EQ(north->sent[0], "create " + stored->GetInfo().GetUniqueID());
}

// "Web Available" needs the right and the first server's e-mail flag.
TEST_F(EventDialogTest, WebAvailableFollowsTheFirstServersMailFlag)
{
    for (const bool mail : {false, true}) {
        north->SetEmailConfigured(mail);
        // Starts as the opposite of the expected value, so the comparison fails if the hook never
        // ran.
        bool enabled = !mail;
        OnEventDialog([&](CEventDlgWnd& window) {
            enabled = window.GetDlgItem(IDC_EV_WEB_AVAILABLE)->isEnabled();
            window.OnCancel();
        });
        NewEvent(kMonday9, kMonday9 + kHour);
        EXPECT_EQ(enabled, mail);
    }
}

TEST_F(EventDialogTest, CustomFieldLabelsComeFromTheServersEventFields)
{
    // A contact field of the same number must not label the event's field.
    for (const auto& [kind, name] : {std::pair{CCustomField::contactField, "Birthday"},
                                     std::pair{CCustomField::eventField, "Room"}}) {
        // Both fields carry number 1 on the same server and differ just in kind. The contact field
        // is added first, so a lookup by number alone could come up with "Birthday" for the label.
        CCustomField field(1, kind, "north");
        field.SetFieldName(name);
        ASSERT_TRUE(service->AddCustomField(field));
    }
    bool seen = false;
    OnEventDialog([&](CEventDlgWnd& window) {
        seen = true;
        EXPECT_FALSE(window.GetDlgItem(IDC_EV_CUSTOM_GROUP)->isHidden());
        // The colon is added by the dialog; the field's name is stored without it.
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_CUSTOM1_LABEL), "Room:");
        window.OnCancel();
    });
    NewEvent(kMonday9, kMonday9 + kHour);
    EXPECT_TRUE(seen);
}

TEST_F(EventDialogTest, EditChangesTheStoredEventAndCancelChangesNothing)
{
    TAutoPtr<CScheduleEvent> event = Stored("Standup", kMonday9, kMonday9 + kHour);
    OnEventDialog([&](CEventDlgWnd& window) {
        EXPECT_EQ(window.windowTitle().toStdString(), "Edit Event");
        EXPECT_FALSE(window.GetDlgItem(IDC_EV_DELETE)->isHidden());
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_TITLE), "Standup");
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_SCHEDULED_BY), "ann");
        // The same title is typed again in the second half, so the two runs differ in how the
        // dialog is ended: Cancel leaves "Standup" in the cache and sends nothing, OK stores the
        // change.
        TypeText(window, IDC_EV_TITLE, "Standup (moved)");
        window.OnCancel();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    // Checked on the cached copy, since the event object held here is the one handed to the
    // dialog.
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetTitle(), "Standup");
    EXPECT_TRUE(north->sent.empty());

    OnEventDialog([&](CEventDlgWnd& window) {
        TypeText(window, IDC_EV_TITLE, "Standup (moved)");
        SaveScreenshot(window, "event-edit");
        window.OnOK();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    EXPECT_EQ(stored->GetInfo().GetTitle(), "Standup (moved)");
    // Still a single message after two dialogs, an update under the event's existing unique ID and
    // not a create.
    ASSERT_EQ(north->sent.size(), 1u);
    EXPECT_EQ(north->sent[0], "update " + stored->GetInfo().GetUniqueID());
}

TEST_F(EventDialogTest, ReadOnlyDialogDisablesTheValuesAndStoresNothing)
{
    TAutoPtr<CScheduleEvent> event = Stored("Board", kMonday9, kMonday9 + kHour);
    // bob may only view ann's events.
    Grant(*ann, *bob, 0x2);
    // The event is ann's but is opened as bob, so his rights on her schedule decide the dialog's
    // mode.
    OnEventDialog([&](CEventDlgWnd& window) {
        EXPECT_EQ(window.windowTitle().toStdString(), "View Event");
        EXPECT_FALSE(window.GetDlgItem(IDC_EV_PROMPT)->isHidden());
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_PROMPT), LoadStringResource(74));
        // The title box is read-only where the controls in the loop below are disabled.
        EXPECT_TRUE(window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE)->isReadOnly());
        for (int id : {IDC_EV_START_DATE, IDC_EV_END_TIME, IDC_EV_ALLDAY, IDC_EV_DAYS, IDC_EV_LABEL, IDC_EV_PRIVATE})
            EXPECT_FALSE(window.GetDlgItem(id)->isEnabled()) << id;
        SaveScreenshot(window, "event-view");
        // OK is pressed on purpose: in the view mode it has to end the dialog without storing or
        // sending.
        window.OnOK();
    });
    frame->EditEvent(*bob, *event, {}, false, 0, nullptr);
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(EventDialogTest, ChecksOfOkKeepTheDialogOpenWithTheirMessage)
{
    // One start and end pair OK refuses, with the string resource number of the message it shows.
    struct Case {
        const char* what;
        int64_t start, end;
        uint32_t message;
    };
    // A start after the end has a message of its own. A length of zero shares 33291 with one that
    // is too short, such as the 240 seconds of the last case.
    const Case cases[] = {
        {"start after end", kMonday9 + kHour, kMonday9, 33344},
        {"start equal to end", kMonday9, kMonday9, 33291},
        {"four minutes", kMonday9, kMonday9 + 4 * 60, 33291},
    };
    for (const Case& c : cases) {
        bool stayed = false;
        OnEventDialog([&](CEventDlgWnd& window) {
            window.OnOK();
            // Read between OK and Cancel, because after Cancel the dialog is closed whatever OK
            // did.
            stayed = window.IsOpen();
            window.OnCancel();
        });
        // The prompt is shared by the cases and its list keeps growing, so each case checks that
        // exactly one question was added.
        const size_t asked = prompt->Questions().size();
        EXPECT_EQ(NewEvent(c.start, c.end), 0) << c.what;
        EXPECT_TRUE(stayed) << c.what;
        ASSERT_EQ(prompt->Questions().size(), asked + 1) << c.what;
        EXPECT_EQ(prompt->Questions().back().text, LoadStringResource(c.message)) << c.what;
    }
    EXPECT_TRUE(north->sent.empty());
}

// A title typed with a character Windows-1252 lacks keeps the dialog open
// with the message naming it: nothing is stored or sent.
TEST_F(EventDialogTest, ATitleWithACharacterTheCodePageLacksIsRefusedAtOk)
{
    // The message names the first character that does not fit: in "Łódź" that is Ł, although ź is
    // missing from Windows-1252 as well, while ó is present. The party emoji takes two UTF-16
    // units in the QString but is reported as one code point. The curly quotes, the dash and the
    // euro sign of the last title are in the code page. That accepted title has to stay last,
    // since its create would break the later checks for an empty north->sent.
    const struct {
        QString typed;
        const char* named;  // nullptr: stored
    } cases[] = {
        {QStringLiteral("Łódź trip"), "\"Ł\" (U+0141)"},
        {QStringLiteral("Plan → act"), "\"→\" (U+2192)"},
        {QStringLiteral("会议"), "\"会\" (U+4F1A)"},
        {QStringLiteral("Party 🎉"), "\"🎉\" (U+1F389)"},
        {QStringLiteral("Café “Noël” – €5"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        bool stayed = false;
        QString kept;
        OnEventDialog([&](CEventDlgWnd& window) {
            auto* title = window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE);
            // The text goes in as key strokes, so it passes through the box the way a user's
            // typing does.
            title->setFocus();
            TypeKeys(title, c.typed);
            window.OnOK();
            stayed = window.IsOpen();
            kept = title->toPlainText();
            // The accepted title has already closed the dialog through OK; a refused one needs
            // Cancel to end it.
            if (c.named != nullptr)
                window.OnCancel();
        });
        const size_t asked = prompt->Questions().size();
        const int32_t id = NewEvent(kMonday9, kMonday9 + kHour);
        if (c.named == nullptr) {
            ASSERT_NE(id, 0);
            EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), c.typed.toStdString());
            EXPECT_EQ(prompt->Questions().size(), asked);
            continue;
        }
        EXPECT_EQ(id, 0);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, c.typed) << "the typing stays";
        ASSERT_EQ(prompt->Questions().size(), asked + 1);
        EXPECT_EQ(prompt->Questions().back().text,
                  std::string("The character ") + c.named +
                      " cannot be stored: other clients of the server could not read it.");
        EXPECT_TRUE(north->sent.empty());
    }
}

// A stored title holding a character the code page lacks (an earlier build
// stored it) does not block saving another change, and is kept byte for
// byte; typing into it checks it again.
TEST_F(EventDialogTest, AnUntouchedStoredTitleDoesNotBlockAnotherChange)
{
    // The literal is split before the "d" because d is a hex digit and would otherwise be read as
    // part of the escape \xB3.
    const std::string title = "\xC5\x81\xC3\xB3" "d\xC5\xBA trip";  // "Łódź trip"
    TAutoPtr<CScheduleEvent> event = Stored(title, kMonday9, kMonday9 + kHour);
    // The later comparisons use the title as the cache returned it before the edit, so they test
    // that saving left it alone.
    const std::string cachedBefore = Cached(event->GetID())->GetInfo().GetTitle();
    OnEventDialog([&](CEventDlgWnd& window) {
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_TITLE), title);
        // Gives the dialog a change to save without touching the title.
        Click(window, IDC_EV_PRIVATE);
        window.OnOK();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    EXPECT_TRUE(Questions().empty()) << ::testing::PrintToString(Questions());
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    EXPECT_TRUE(stored->GetInfo().IsPrivate());
    EXPECT_EQ(stored->GetInfo().GetTitle(), cachedBefore);
    ASSERT_EQ(north->sent.size(), 1u);
    EXPECT_EQ(north->sent[0], "update " + stored->GetInfo().GetUniqueID());

    // Typed into, the title is checked whole.
    north->sent.clear();
    bool stayed = false;
    OnEventDialog([&](CEventDlgWnd& window) {
        auto* box = window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE);
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        // The two added characters can be stored themselves. The refusal names the old Ł, which
        // shows that typing anywhere in the title has the whole of it checked.
        TypeKeys(box, QStringLiteral(" 2"));
        window.OnOK();
        stayed = window.IsOpen();
        window.OnCancel();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    EXPECT_TRUE(stayed);
    // The prompt was not replaced between the two halves, so a count of one also confirms that the
    // first save asked nothing.
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0], "The character \"\xC5\x81\" (U+0141) cannot be stored: other clients of the server could not "
                              "read it.");
    EXPECT_TRUE(north->sent.empty());
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetTitle(), cachedBefore);
}

// Another client's title and agenda, left alone or edited with keys: each
// line break and no-break space the user did not touch is saved as it came.
TEST_F(EventDialogTest, TheTitleAndAgendaKeepTheLineBreaksAndSpacesTheUserLeftAlone)
{
    // Each stored text is combined with each kind of edit, on a new event, so no edit builds on
    // the result of another.
    for (const StoredTextCase& c : StoredTextCases()) {
        for (StoredTextEdit edit : kEveryStoredTextEdit) {
            SCOPED_TRACE(std::string(c.what) + ", " + StoredTextEditName(edit));
            TAutoPtr<CScheduleEvent> event = MakeEvent(c.stored, kMonday9, kMonday9 + kHour);
            event->SetAgendaText(c.stored);
            app->AddEvent("north", ann->GetID(), *event, false);
            OnEventDialog([&](CEventDlgWnd& window) {
                if (edit == StoredTextEdit::Untouched) {
                    // An untouched text still needs some change elsewhere, or OK would have
                    // nothing to save and the check would prove little.
                    Click(window, IDC_EV_PRIVATE);
                } else {
                    EditStoredText(window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE), edit);
                    // The agenda gets the same edit as the title, and its hook is set before the
                    // click that opens it.
                    WhenShown<CAgendlg>([edit](CAgendlg& agenda) {
                        EditStoredText(agenda.GetDlgItemAs<QPlainTextEdit>(IDC_AGENDA_TEXT), edit);
                        agenda.OnOK();
                    });
                    Click(window, IDC_EV_AGENDA);
                }
                window.OnOK();
            });
            frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
            EXPECT_TRUE(Questions().empty()) << ::testing::PrintToString(Questions());
            TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
            // After(edit) is the text expected once that edit is applied. Title and agenda started
            // out equal, so both have to match it.
            EXPECT_EQ(stored->GetInfo().GetTitle(), c.After(edit));
            EXPECT_EQ(stored->GetAgendaText(), c.After(edit));
        }
    }
    // Blanks and breaks around a stored title or agenda stay while untouched.
    const std::string blanked = "\r\n Board\xC2\xA0 \r\n";
    TAutoPtr<CScheduleEvent> event = MakeEvent(blanked, kMonday9, kMonday9 + kHour);
    event->SetAgendaText(blanked);
    app->AddEvent("north", ann->GetID(), *event, false);
    OnEventDialog([&](CEventDlgWnd& window) {
        Click(window, IDC_EV_PRIVATE);
        window.OnOK();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    EXPECT_TRUE(stored->GetInfo().IsPrivate());
    EXPECT_EQ(stored->GetInfo().GetTitle(), blanked);
    EXPECT_EQ(stored->GetAgendaText(), blanked);
}

// Another client's one-time event, retitled: its unused rule (until, masks,
// dates out of order, zone), its agenda and link with blanks around them go
// back as they came, in both zones.
TEST_F(EventDialogTest, ARetitledOneTimeEventKeepsEverythingElseAsItCame)
{
    // Builds the little-endian bytes of a number, lowest byte first: le(13, 4) gives 0D 00 00 00.
    const auto le = [](uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    // The rule as the event's stream holds it: version 4, type 0, until,
    // weekday, day-of-month and week masks, interval, two dates, the zone.
    const std::string ruleBytes = le(4, 4) + le(0, 4) + le(40 * kDay, 8) + le(62, 4) + le(0, 4) + le(31, 4) +
                                  le(3, 4) + le(2, 4) + le(9 * kDay, 8) + le(2 * kDay, 8) + le(13, 4) + "Europe/Berlin";
    // Everything the event's details write after the title.
    const auto afterTitle = [](const CScheduleEventInfo& info) {
        MemoryArchive archive;
        CQDStream stream(&archive);
        info.Write(stream);
        const std::vector<uint8_t> bytes = archive.Detach();
        return std::string(bytes.begin() + 4 + 4 + 8 + 8 + 4 + 4 + 8 + 8 + CScheduleEventInfo::kTitleFieldSize,
                           bytes.end());
    };
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        // Has to be in force before the conversions below, which use the current zone.
        ScopedTimeZone here(zone);
        TAutoPtr<CScheduleEvent> event = MakeEvent("Gate check", kMonday9, kMonday9 + kHour);
        CRecurringInfo& unused = event->GetInfo().GetRecurrence();
        // The setters take local seconds while the stream holds UTC, so each time is converted
        // here to end up as the plain number in ruleBytes.
        unused.SetUntil(UtcToLocalSeconds(40 * kDay));
        unused.SetWeekdayMask(62);
        unused.SetDayOfMonthMask(0);
        unused.SetWeekOfMonthMask(31);
        unused.SetInterval(3);
        // Deliberately out of order: sorting the dates on the way through the dialog would change
        // the bytes.
        unused.GetExceptionDates() = {UtcToLocalSeconds(9 * kDay), UtcToLocalSeconds(2 * kDay)};
        unused.SetTimeZoneID("Europe/Berlin");
        const std::string agenda = "\r\n 1. Budget\r\n";
        const std::string link = " example.org ";
        event->SetAgendaText(agenda);
        event->GetInfo().SetWebLink(link);
        app->AddEvent("north", ann->GetID(), *event, false);
        const std::string before = afterTitle(Cached(event->GetID())->GetInfo());
        // Makes sure the rule is in the bytes to begin with; without this, two equal texts that
        // both lack it would pass.
        ASSERT_NE(before.find(ruleBytes), std::string::npos);
        OnEventDialog([&](CEventDlgWnd& window) {
            // This edit appends " OK", so the title becomes "Gate check OK".
            EditStoredText(window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE), StoredTextEdit::TypedAtEnd);
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        EXPECT_TRUE(Questions().empty()) << ::testing::PrintToString(Questions());
        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        EXPECT_EQ(stored->GetInfo().GetTitle(), "Gate check OK");
        // Covers the fields behind the title in one comparison. The agenda and the link are
        // checked separately below, blanks included.
        EXPECT_EQ(afterTitle(stored->GetInfo()), before);
        EXPECT_NE(afterTitle(stored->GetInfo()).find(ruleBytes), std::string::npos);
        EXPECT_EQ(stored->GetAgendaText(), agenda);
        EXPECT_EQ(stored->GetInfo().GetWebLink(), link);
    }
}

// Stamps another client left at 0 show nothing, not the last day of 1969.
TEST_F(EventDialogTest, StampsOfZeroShowNothing)
{
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone here(zone);
        TAutoPtr<CScheduleEvent> event = MakeEvent("Gate check", kMonday9, kMonday9 + kHour);
        // A stamp of 0 is not 0 in local seconds: it becomes -18000 in New York and 19800 in
        // Kolkata. Testing one zone west and one east of UTC covers both signs.
        event->GetInfo().SetCreated(UtcToLocalSeconds(0));
        // A real stamp for contrast, so a dialog that leaves both boxes blank fails.
        event->GetInfo().SetModified(kMonday9 - kDay);
        app->AddEvent("north", ann->GetID(), *event, false);
        OnEventDialog([&](CEventDlgWnd& window) {
            EXPECT_EQ(window.GetDlgItemText(IDC_EV_CREATED), "");
            EXPECT_NE(window.GetDlgItemText(IDC_EV_EDITED_TIME), "");
            window.OnCancel();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    }
}

TEST_F(EventDialogTest, ANewEventNeedsNamesAndAnEditWithoutNamesAsksBeforeDeleting)
{
    OnEventDialog([&](CEventDlgWnd& window) {
        window.OnOK();
        EXPECT_TRUE(window.IsOpen());
        window.OnCancel();
    });
    // The list of names is empty, so OK is refused with 33428 and the call returns 0 after Cancel.
    EXPECT_EQ(frame->NewEvent(*ann, {}, {}, false, kMonday9, kMonday9 + kHour, EDM_New, nullptr), 0);
    EXPECT_EQ(Questions().back(), LoadStringResource(33428));

    TAutoPtr<CScheduleEvent> event = Stored("Lunch", kMonday9, kMonday9 + kHour);
    // The names are emptied; the question is answered Cancel, then OK.
    Answer({IDCANCEL, IDOK});
    OnEventDialog([&](CEventDlgWnd& window) {
        // The values are changed directly instead of through the names dialog, so the changed flag
        // has to be set by hand as well.
        window.Values().names.clear();
        window.Values().changed = true;
        window.OnOK();
        EXPECT_TRUE(window.IsOpen());
        // The first OK was answered with Cancel and kept the dialog open. This one is answered
        // with OK and ends it, so no further call is needed.
        window.OnOK();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    // The same question comes twice, once per OK. The earlier 33428 is absent because Answer put a
    // new prompt in place.
    EXPECT_EQ(Questions(), (std::vector<std::string>{LoadStringResource(33347), LoadStringResource(33347)}));
    ASSERT_EQ(north->sent.size(), 1u);
    // Saving an event without names turns into a delete; no update is sent alongside it.
    EXPECT_EQ(north->sent[0], "delete " + event->GetInfo().GetUniqueID());
}

// The names the event will be saved with are on the dialog's face, as the
// names dialog shows them (a room too), and follow a change made there.
TEST_F(EventDialogTest, TheDialogShowsTheNamesItWillSave)
{
    north->connected = false;
    TAutoPtr<CScheduleName> room;
    room.Reset(service->FindOrCreateName("room 4", "north", FourCC("Rsrc"), false, true));
    TAutoPtr<CScheduleName> carol;
    carol.Reset(service->FindOrCreateName("carol", "north", CScheduleName::kKindPerson, false, true));
    for (CScheduleName* name : {bob.get(), room.get(), carol.get()})
        Grant(*name, *ann, kFreeRights);
    // Reads the label's text as shown, which would include any shortening; the few names used here
    // fit in full.
    auto shown = [](CEventDlgWnd& window) {
        return window.GetDlgItemAs<QLabel>(IDC_EV_ATTENDEES)->text().toStdString();
    };

    std::string atOpen;
    OnEventDialog([&](CEventDlgWnd& window) {
        atOpen = shown(window);
        window.OnCancel();
    });
    NewEvent(kMonday9, kMonday9 + kHour);
    EXPECT_EQ(atOpen, "ann");

    // Several names, then bob taken out and carol put in through the names dialog.
    std::string afterNames;
    // Set before the event dialog opens, because the names command further down runs the picker to
    // its end before it returns.
    WhenShown<CAttendDlg>([&](CAttendDlg& picker) {
        // Two moves, each in its own list: bob is selected among the included names and excluded,
        // then carol among the available ones and included.
        for (auto [list, name] : {std::pair{IDC_NP_INCLUDED, "bob"}, std::pair{IDC_NP_AVAILABLE, "carol"}}) {
            auto& box = *picker.GetDlgItemAs<CDListBox>(list);
            // Sets the selection of each row, clearing the others, so the button moves just the
            // wanted name.
            for (int row = 0; row < box.count(); ++row)
                box.item(row)->setSelected(box.item(row)->text().toStdString() == name);
            Click(picker, list == IDC_NP_INCLUDED ? IDC_NP_EXCLUDE : IDC_NP_INCLUDE);
        }
        picker.OnOK();
    });
    OnEventDialog([&](CEventDlgWnd& window) {
        atOpen = shown(window);
        window.OnCommand(IDC_EV_NAMES, 0);
        // The picker has closed by now, so the label must already show its result before the event
        // is saved.
        afterNames = shown(window);
        SaveScreenshot(window, "event-names");
        window.OnOK();
    });
    const int32_t id = frame->NewEvent(*ann, CIDList{ann->GetID(), bob->GetID(), room->GetID()}, {}, false, kMonday9,
                                       kMonday9 + kHour, EDM_New, nullptr);
    EXPECT_EQ(atOpen, "ann, bob, room 4");
    // The remaining names keep their order and carol comes last; the stored attendee IDs have to
    // follow the same order.
    EXPECT_EQ(afterNames, "ann, room 4, carol");
    ASSERT_NE(id, 0);
    EXPECT_EQ(Cached(id)->GetAttendees(), (CIDList{ann->GetID(), room->GetID(), carol->GetID()}));
}

TEST_F(EventDialogTest, ALongListOfNamesIsCutWithoutGrowingTheDialog)
{
    // Thirteen names in all, ann and twelve rooms; the text is built alongside with the same
    // separator the label uses.
    CIDList many{ann->GetID()};
    std::string all = "ann";
    for (int i = 1; i <= 12; ++i) {
        TAutoPtr<CScheduleName> name;
        const std::string text = "Conference room " + std::to_string(i) + " (second floor)";
        name.Reset(service->FindOrCreateName(text, "north", FourCC("Rsrc"), false, true));
        many.Add(name->GetID());
        all += ", " + text;
    }
    QSize oneName;
    OnEventDialog([&](CEventDlgWnd& window) {
        // The size with one name is taken first and serves as the measure for the long list.
        oneName = window.size();
        window.OnCancel();
    });
    NewEvent(kMonday9, kMonday9 + kHour);

    OnEventDialog([&](CEventDlgWnd& window) {
        EXPECT_EQ(window.size(), oneName);
        auto* label = window.GetDlgItemAs<QLabel>(IDC_EV_ATTENDEES);
        const std::string text = label->text().toStdString();
        EXPECT_EQ(text.rfind("ann, Conference room 1 (second floor), ", 0), 0u) << text;
        // U+2026 is the ellipsis, the sign that the text was cut and not merely clipped by the
        // label's edge.
        EXPECT_EQ(label->text().back(), QChar(0x2026)) << text;
        // Checks the width of the drawn text and then the label's place, since a label that fits
        // its text could still reach past the window.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_LE(label->geometry().right(), window.rect().right());
        // The whole list is in the tooltip.
        EXPECT_NE(label->toolTip().toStdString().find(all), std::string::npos);
        SaveScreenshot(window, "event-many-names");
        window.OnCancel();
    });
    frame->NewEvent(*ann, many, {}, false, kMonday9, kMonday9 + kHour, EDM_New, nullptr);
}

TEST_F(EventDialogTest, DeleteAsksAndTheFrameDeletes)
{
    TAutoPtr<CScheduleEvent> event = Stored("Retro", kMonday9, kMonday9 + kHour);
    // The first click on Delete is answered No and leaves the dialog open. The second is answered
    // Yes and closes it, so the hook needs neither OK nor Cancel.
    Answer({IDNO, IDYES});
    OnEventDialog([&](CEventDlgWnd& window) {
        Click(window, IDC_EV_DELETE);
        EXPECT_TRUE(window.IsOpen());
        Click(window, IDC_EV_DELETE);
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    EXPECT_EQ(Questions().size(), 2u);
    ASSERT_EQ(north->sent.size(), 1u);
    EXPECT_EQ(north->sent[0], "delete " + event->GetInfo().GetUniqueID());
}

TEST_F(EventDialogTest, TimeControlsKeepTheEndAfterTheStart)
{
    OnEventDialog([&](CEventDlgWnd& window) {
        // Values() returns a reference, so the fields read below are the dialog's current ones
        // after each control.
        CDlgEvent& values = window.Values();
        // All Day with the working day of the settings (8:00 to 20:00).
        Click(window, IDC_EV_ALLDAY);
        EXPECT_EQ(values.start, DayOf(kMonday9) + 8 * kHour);
        EXPECT_EQ(values.end, DayOf(kMonday9) + 20 * kHour);
        // Twelve hours within one day count as 0 days.
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_DAYS), "0");
        // The up-down adds whole days; the shown days follow.
        window.OnDurationSpin(-1);
        // A step of -1 is the up direction and adds a day. The end moves from 20 to 44 hours after
        // Monday's midnight while the start stays at 8:00, so the length is 36 hours and the days
        // read 1.
        EXPECT_EQ(values.end, DayOf(kMonday9) + 86400 + 20 * kHour);
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_DAYS), "1");
        window.OnOK();
    });
    EXPECT_NE(NewEvent(kMonday9, kMonday9 + kHour), 0);
}

TEST_F(EventDialogTest, SessionEndEndsAsOkOnlyWithValuesOkWouldAccept)
{
    // Starts true because the first answer has to be false; the second dialog then has to turn it
    // back to true.
    bool answer = true;
    OnEventDialog([&](CEventDlgWnd& window) {
        // The start lies an hour after the end, so the session end is refused and the dialog
        // stays, to be closed by Cancel.
        answer = window.QueryEndSession();
        EXPECT_TRUE(window.isVisible());
        window.OnCancel();
    });
    EXPECT_EQ(NewEvent(kMonday9 + kHour, kMonday9), 0);
    EXPECT_FALSE(answer);
    // No message is shown while the session ends.
    EXPECT_TRUE(Questions().empty());

    OnEventDialog([&](CEventDlgWnd& window) {
        TypeText(window, IDC_EV_TITLE, "Saved at logout");
        // With valid values this call alone ends the dialog as OK would, which is why no OnOK
        // follows and the event is still stored.
        answer = window.QueryEndSession();
    });
    const int32_t id = NewEvent(kMonday9, kMonday9 + kHour);
    EXPECT_TRUE(answer);
    ASSERT_NE(id, 0);
    EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), "Saved at logout");
}

}  // namespace
