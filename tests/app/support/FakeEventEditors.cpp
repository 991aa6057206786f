/*
 * Stands in for the user at the event, part, reminder and choice dialogs. A test fills the queues
 * and new-value fields of CFakeEventEditors, runs the code under test, then reads back the shown
 * records, the log and the reminder fields. Event dialogs, choices and reminders use up their
 * queues from the front, while the part editors reread a field that stays set. The progress, event
 * and reminder objects made here write into their CFakeEventEditors, so it must outlive them.
 */
#include "tests/app/support/FakeEventEditors.h"

#include "model/Alarm.h"
#include "model/ScheduleEvent.h"
#include "platform/Prompt.h"

namespace {
class CFakeProgress : public IConflictProgress {
public:
    explicit CFakeProgress(std::vector<std::string>& log) : m_log(log) {}
    // Logged from the destructor, so "close" marks the moment the caller lets go of the progress
    // object.
    ~CFakeProgress() override { m_log.push_back("close"); }
    void SetText(const std::string& text) override { m_log.push_back("progress " + text); }
    void StopAnimation() override { m_log.push_back("stop"); }

private:
    std::vector<std::string>& m_log;
};
}  // namespace

int CFakeEventDialog::DoModal()
{
    return m_script ? m_script(*this) : IDCANCEL;
}

std::unique_ptr<CEventDialog> CFakeEventEditors::MakeEventDialog(CWnd*)
{
    CFakeEventDialog::Script script;
    if (!dialogs.empty()) {
        // The script is taken when the dialog is made, not when it is shown, so a dialog that is
        // never run still uses one up.
        script = std::move(dialogs.front());
        dialogs.pop_front();
    }
    // Wraps the test's script in one that records first. The wrapper holds its own copy, so a
    // second DoModal on the same dialog records and runs the script again.
    return std::make_unique<CFakeEventDialog>([this, script](CEventDialog& dialog) {
        Shown record;
        record.mode = dialog.mode;
        record.scope = dialog.scope;
        record.readOnly = dialog.readOnly;
        record.serverName = dialog.serverName;
        record.title = dialog.title;
        record.start = dialog.start;
        record.end = dialog.end;
        record.recurrenceType = dialog.recurrence.GetType();
        record.recurrence = dialog.recurrence;
        record.names = dialog.names;
        record.changed = dialog.changed;
        record.hasAlarm = static_cast<bool>(dialog.alarm);
        record.heldUniqueID = dialog.event ? dialog.event->GetInfo().GetUniqueID() : std::string();
        record.doubleBookings = dialog.doubleBookings;
        record.blocked = dialog.blocked;
        record.labelText = dialog.labelText;
        record.keywordText = dialog.keywordText;
        record.labelColor = dialog.labelColor;
        record.agenda = dialog.agenda;
        record.custom1 = dialog.custom1;
        record.custom1Name = dialog.custom1Name;
        record.scheduledBy = dialog.scheduledBy;
        // Stored before the script runs, so the script's changes to the dialog don't reach the
        // record.
        shown.push_back(record);
        return script ? script(dialog) : IDCANCEL;
    });
}

std::unique_ptr<IConflictProgress> CFakeEventEditors::ShowConflictProgress()
{
    return std::make_unique<CFakeProgress>(log);
}

PartEdit CFakeEventEditors::EditAttendees(const std::string&, int32_t, CIDList& names)
{
    log.push_back("attendees");
    if (!newNames)
        return {};
    // The value is copied and newNames stays set, so later calls give the same names until the
    // test resets it.
    names = *newNames;
    return {true, true};
}

PartEdit CFakeEventEditors::EditRecurrence(CRecurringInfo& rule, int64_t, bool readOnly)
{
    log.push_back(readOnly ? "recurrence read-only" : "recurrence");
    if (!newRule)
        return {};
    rule = *newRule;
    return {true, true};
}

PartEdit CFakeEventEditors::EditAgenda(std::string& text, const std::string&, bool readOnly)
{
    log.push_back(readOnly ? "agenda read-only" : "agenda");
    if (!newText)
        return {};
    // EditWebLink answers from newText too, so a test that opens both editors must change it in
    // between to get different values.
    text = *newText;
    return {true, true};
}

PartEdit CFakeEventEditors::EditWebLink(std::string& link, bool readOnly)
{
    log.push_back(readOnly ? "link read-only" : "link");
    if (!newText)
        return {};
    link = *newText;
    return {true, true};
}

PartEdit CFakeEventEditors::EditLinkedContacts(CIDList& linked, ContactLimits*, bool readOnly)
{
    log.push_back(readOnly ? "contacts read-only" : "contacts");
    if (!newContacts)
        return {};
    linked = *newContacts;
    return {true, true};
}

namespace {
// Carries the three reminder values from LoadFromAlarm through DoModal to SaveToAlarm; the lists
// and the caption go straight to the owner, where they outlive the dialog.
class CFakeReminderDialog : public IReminderDialog {
public:
    explicit CFakeReminderDialog(CFakeEventEditors& owner) : m_owner(owner) {}
    void LoadFromAlarm(const CAlarm& alarm, const CIDList& reminded, const CIDList& offered, const CIDList&) override
    {
        m_display = alarm.DisplayAlarm;
        m_send = alarm.SendAlarm;
        m_notice = alarm.AdvanceNotice;
        m_owner.reminded = reminded;
        m_owner.offered = offered;
    }
    void SetCaption(const std::string& caption) override { m_owner.reminderCaption = caption; }
    int DoModal() override
    {
        m_owner.log.push_back("reminder");
        if (m_owner.reminderDialogs.empty())
            return IDCANCEL;
        auto script = std::move(m_owner.reminderDialogs.front());
        m_owner.reminderDialogs.pop_front();
        // The script gets a fresh CAlarm with just the three kept values filled in; what it
        // changes in other fields is dropped.
        CAlarm values;
        values.DisplayAlarm = m_display;
        values.SendAlarm = m_send;
        values.AdvanceNotice = m_notice;
        const int result = script(values);
        // Copied back whatever the result, so SaveToAlarm would write the script's values even
        // after IDCANCEL.
        m_display = values.DisplayAlarm;
        m_send = values.SendAlarm;
        m_notice = values.AdvanceNotice;
        return result;
    }
    void SaveToAlarm(CAlarm& alarm) override
    {
        alarm.DisplayAlarm = m_display;
        alarm.SendAlarm = m_send;
        alarm.AdvanceNotice = m_notice;
    }

private:
    CFakeEventEditors& m_owner;
    int32_t m_display = 0;
    int32_t m_send = 0;
    int32_t m_notice = 0;
};
}  // namespace

std::unique_ptr<IReminderDialog> CFakeEventEditors::MakeReminderDialog(CWnd*)
{
    return std::make_unique<CFakeReminderDialog>(*this);
}

int CFakeEventEditors::Answer(const std::string& question)
{
    log.push_back(question);
    if (scopes.empty())
        return kScopeCancel;
    const int answer = scopes.front();
    scopes.pop_front();
    return answer;
}
