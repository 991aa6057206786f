// The event dialog's satellite buttons: names, agenda, web link, recurrence,
// linked contacts and reminder. Each opens its sub-dialog on a copy of the
// dialog's values and takes the result back only on OK with a change.
#include <QApplication>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "editing/EventEditors.h"
#include "model/Alarm.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

// What the reminder dialog and the recipients rebuild may change of a
// reminder, to put back when the user gives up.
struct ReminderSnapshot {
    // Copies by value the fields that Restore puts back, so it has to be built before the dialog
    // or RebuildRecipients touches the alarm. A field added to what those two change needs a
    // member here and a line in Restore.
    explicit ReminderSnapshot(const CAlarm& alarm)
        : sound(alarm.SoundAlarm), display(alarm.DisplayAlarm), send(alarm.SendAlarm), soundFile(alarm.SoundToPlay),
          notice(alarm.AdvanceNotice), pending(alarm.PendingAction), next(alarm.NextOccurance),
          last(alarm.LastOccurance), occurrence(alarm.EventOccurance), instants(alarm.GetInstants()), itemType(alarm.AssociatedItemType),
          itemID(alarm.AssociatedItemID), message(alarm.MsgToSend), ids(alarm.RecipientIDs),
          types(alarm.RecipientTypes), copies(alarm.CopyForNameIDs)
    {
    }
    // Writes into the same alarm object instead of replacing it, because the dialog's held pointer
    // refers to that object.
    void Restore(CAlarm& alarm) const
    {
        alarm.SoundAlarm = sound;
        alarm.DisplayAlarm = display;
        alarm.SendAlarm = send;
        alarm.SoundToPlay = soundFile;
        alarm.AdvanceNotice = notice;
        alarm.PendingAction = pending;
        alarm.NextOccurance = next;
        alarm.LastOccurance = last;
        alarm.EventOccurance = occurrence;
        alarm.SetInstants(instants);
        alarm.AssociatedItemType = itemType;
        alarm.AssociatedItemID = itemID;
        alarm.MsgToSend = message;
        alarm.RecipientIDs = ids;
        alarm.RecipientTypes = types;
        alarm.CopyForNameIDs = copies;
    }
    int32_t sound, display, send;
    std::string soundFile;
    int32_t notice, pending;
    int64_t next, last, occurrence;
    CAlarm::OccurrenceInstants instants;
    int16_t itemType;
    int32_t itemID;
    std::string message;
    std::vector<uint32_t> ids;
    std::vector<int16_t> types;
    std::vector<uint32_t> copies;
};

}  // namespace

// Each case first settles whether the part may be changed, then runs the sub-editor on a local
// copy. Values and change mark stay untouched when the user gives up, when nothing changed or when
// the part is read-only. The reminder has its own handler, OnReminder, since it edits an alarm and
// not a plain value.
void CEventDlgWnd::OnSatellite(uint32_t id)
{
    CDlgEvent& v = m_values;
    switch (id) {
    case IDC_EV_NAMES: {
        // Viewing goes through an event, so a throwaway one is filled with the names and limits as
        // they stand in the dialog, including edits not stored yet.
        if (SatelliteReadOnly(&CPermissionSlip::CanEditEventNames)) {
            TAutoPtr<CScheduleEvent> shown;
            shown.Reset(new CScheduleEvent());
            shown->GetAttendees() = v.names;
            shown->GetInfo().SetPeopleLimits(v.personsLimits);
            shown->GetInfo().SetMinPeople(v.personsMin);
            shown->GetInfo().SetMaxPeople(v.personsMax);
            m_editors.ShowAttendees(*shown);
            return;
        }
        CIDList names = v.names;
        const int32_t ownerID = v.ownerName ? v.ownerName->GetID() : 0;
        // The event-editing windows also carry the persons limits.
        if (auto* windows = dynamic_cast<CEventEditorWindows*>(&m_editors)) {
            // The limits travel in and out in this struct and reach the values only after OK,
            // together with the names.
            CEventEditorWindows::PersonsLimits limits{v.personsLimits, v.personsMin, v.personsMax};
            if (!windows->EditEventNames(v.serverName, ownerID, names, limits, v.existingEditable).ok)
                return;
            v.personsLimits = limits.on;
            v.personsMin = limits.min;
            v.personsMax = limits.max;
        } else if (!m_editors.EditAttendees(v.serverName, ownerID, names).ok) {
            return;
        }
        // Only an added name asks for a new conflict check here. Going from names 1, 2 to 2, 3
        // sets the flag because of 3; going from 1, 2 to just 2 does not, though Change may still
        // set it by the scope.
        for (int32_t name : names)
            if (!v.names.Contains(name))
                v.checkNeeded = true;
        v.names = names;
        // Only the attendees line is redrawn. A full Refresh would write the held values over text
        // typed in other fields and not read yet.
        ShowNames();
        Change();
        return;
    }
    case IDC_EV_AGENDA: {
        std::string text = v.agenda;
        const bool readOnly = SatelliteReadOnly(&CPermissionSlip::CanEditEventAgenda);
        // Captioned with the title as it stands in its field, typed or not.
        const PartEdit edit = m_editors.EditAgenda(text, GetDlgItemText(IDC_EV_TITLE), readOnly);
        if (!edit.ok || !edit.changed || readOnly)
            return;
        v.agenda = text;
        Change();
        return;
    }
    case IDC_EV_LINK: {
        std::string link = v.webLink;
        const bool readOnly = SatelliteReadOnly(&CPermissionSlip::CanEditEventWebLink);
        const PartEdit edit = m_editors.EditWebLink(link, readOnly);
        if (!edit.ok || !edit.changed || readOnly)
            return;
        v.webLink = link;
        UpdateLinkLabel();
        Change();
        return;
    }
    case IDC_EV_RECUR: {
        CRecurringInfo rule = v.recurrence;
        const bool readOnly = SatelliteReadOnly(&CPermissionSlip::CanEditEventTime);
        const PartEdit edit = m_editors.EditRecurrence(rule, v.start, readOnly);
        if (!edit.ok || !edit.changed || readOnly)
            return;
        v.recurrence = rule;
        // Another rule means other occurrences, so an earlier answer about double bookings no
        // longer holds.
        v.checkNeeded = true;
        Change();
        return;
    }
    case IDC_EV_CONTACTS: {
        // Qt stacks override cursors, so this call needs exactly one restore. It comes right after
        // the editor returns, ahead of the early return below.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CIDList linked = v.contacts;
        const bool readOnly = SatelliteReadOnly(&CPermissionSlip::CanEditEventContacts);
        CScheduleName* owner = v.event ? v.event->GetOwner() : nullptr;
        // An owner ID of 0 stands for a new event or one without an owner.
        ContactLimits limits{v.contactLimits, v.contactsMin, v.contactsMax, true, owner ? owner->GetID() : 0};
        const PartEdit edit = m_editors.EditLinkedContacts(linked, &limits, readOnly);
        QApplication::restoreOverrideCursor();
        if (!edit.ok || !edit.changed || readOnly)
            return;
        v.contacts = linked;
        v.contactLimits = limits.on;
        v.contactsMin = limits.min;
        v.contactsMax = limits.max;
        Read();
        Change();
        return;
    }
    default:
        return;
    }
}

// Edits the reminder in a loop that ends on Cancel, on a switched-off reminder or on an accepted
// one. The alarm is only marked with a PendingAction here; nothing is stored. Reading the fields
// comes first, since the recipients and the start shown are worked out from the dialog's current
// values.
void CEventDlgWnd::OnReminder()
{
    CDlgEvent& v = m_values;
    if (!Read())
        return;
    IScheduleServer* service = m_app.GetScheduleServer();
    TAutoPtr<CScheduleName> me;
    me.Reset(m_app.GetActingName());
    // Builds a temporary event from the dialog's values for RebuildRecipients, which takes an
    // event. It has the stored event's ID when there is one, and the edited event itself stays
    // unchanged.
    auto scratchEvent = [&] {
        TAutoPtr<CScheduleEvent> scratch;
        scratch.Reset(new CScheduleEvent());
        v.SaveToEvent(*scratch);
        if (v.event)
            scratch->SetID(v.event->GetID());
        return scratch;
    };

    // The reminder to edit: the held one (put back as it was unless the
    // user accepts a change) or a new one.
    TAutoPtr<CAlarm> working;
    const bool held = static_cast<bool>(v.alarm);
    std::unique_ptr<ReminderSnapshot> before;
    if (held) {
        // Both pointers now refer to the same alarm, so changes made through working hit the held
        // reminder at once. The snapshot is what makes Cancel possible.
        working = v.alarm.get();
        before = std::make_unique<ReminderSnapshot>(*working);
    } else {
        working.Reset(new CAlarm());
        TAutoPtr<CScheduleEvent> scratch = scratchEvent();
        working->RebuildRecipients(*scratch, false);
        working->SoundToPlay = GetAlarmSound();
        working->AdvanceNotice = static_cast<int32_t>(OptionsDwordSettings.Read(idxAlarmDefault));
    }

    // The names are split in two: reminded are other people who already have a reminder mark on
    // the event, offered are those for whom the current user may set reminders. The current user
    // is never put in reminded and goes through the rights test instead. A name that passes
    // neither test is in neither list.
    CIDList reminded;
    CIDList offered;
    for (int32_t id : v.names) {
        if (v.event && v.event->HasReminderMark(id) && (!me || id != me->GetID())) {
            reminded.Add(id);
            continue;
        }
        TAutoPtr<CScheduleName> name;
        name.Reset(service != nullptr ? service->GetName(id) : nullptr);
        TAutoPtr<CPermissionSlip> slip;
        if (name && me)
            slip.Reset(m_app.GetPermissionSlip(*name, *me));
        if (slip && slip->CanSetReminders())
            offered.Add(id);
    }
    std::unique_ptr<IReminderDialog> dialog = m_editors.MakeReminderDialog(nullptr);
    if (!dialog)
        return;
    dialog->LoadFromAlarm(*working, reminded, offered, v.contacts);
    dialog->SetCaption(v.title);
    // The start is given as local time and as an instant, because a local time in a repeated hour
    // stands for two instants.
    dialog->SetEventStart(v.start, v.StartInstant());
    dialog->SetSendReminder(true);
    for (;;) {
        if (dialog->DoModal() != IDOK) {
            // An earlier round of the loop may already have saved into the alarm, so Cancel has to
            // undo that as well. A new alarm was not handed to the values yet and simply goes
            // away.
            if (before)
                before->Restore(*working);
            return;
        }
        if (!dialog->GetSendReminder()) {
            // The reminder was switched off: a held one is removed when the
            // event is stored, a new one is dropped.
            if (held)
                working->PendingAction = CAlarm::PA_Remove;
            break;
        }
        dialog->SaveToAlarm(*working);
        TAutoPtr<CScheduleEvent> scratch = scratchEvent();
        working->RebuildRecipients(*scratch, true);
        // A rebuild that leaves PA_Remove is refused with a message and the dialog opens again.
        // The action is set back first, so that the mark does not stand in the next round:
        // PA_Update for a stored reminder, PA_Add for one made in this dialog.
        if (working->PendingAction == CAlarm::PA_Remove) {
            AfxMessageBox(LoadStringResource(33328), MB_ICONEXCLAMATION);
            working->PendingAction = held && !v.reminderMadeHere ? CAlarm::PA_Update : CAlarm::PA_Add;
            continue;
        }
        if (held) {
            // A reminder made in this dialog is not stored yet, so editing it a second time must
            // leave it an addition.
            working->PendingAction = v.reminderMadeHere ? CAlarm::PA_Add : CAlarm::PA_Edited;
        } else {
            v.alarm = working.get();
            v.reminderMadeHere = true;
        }
        // The chosen sound becomes the one that GetAlarmSound gives the next new reminder.
        if (working->SoundAlarm != 0)
            SetAlarmSound(working->SoundToPlay);
        break;
    }
    // Also set when a new reminder was switched off, so that OnOK does not create the automatic
    // one against the user's choice.
    v.reminderEdited = true;
    Change();
}
