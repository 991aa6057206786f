// Test doubles of the event dialog and the part editors: each dialog answers
// from the test's script and records what the frame handed in.
#pragma once

#include <deque>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/EventEditors.h"

// The event dialog: DoModal records the dialog's state as the frame set it
// up, lets the script change the values and answers its result.
class CFakeEventDialog : public CEventDialog {
public:
    using Script = std::function<int(CEventDialog&)>;
    explicit CFakeEventDialog(Script script) : m_script(std::move(script)) {}
    int DoModal() override;

private:
    Script m_script;
};

class CFakeEventEditors : public IEventEditors {
public:
    // What a shown event dialog looked like when it opened.
    struct Shown {
        int mode = 0;
        int scope = 0;
        bool readOnly = false;
        std::string serverName;
        std::string title;
        int64_t start = 0;
        int64_t end = 0;
        int16_t recurrenceType = 0;
        CRecurringInfo recurrence;
        CIDList names;
        bool changed = false;
        bool hasAlarm = false;
        std::string heldUniqueID;  // of the event the dialog holds
        std::vector<std::string> doubleBookings;
        CIDList blocked;
        std::string labelText;
        std::string keywordText;
        uint32_t labelColor = 0;
        std::string agenda;
        std::string custom1;
        std::string custom1Name;
        std::string scheduledBy;
    };

    std::unique_ptr<CEventDialog> MakeEventDialog(CWnd* parent) override;
    int AskRecurEdit() override { return Answer("edit"); }
    int AskRecurDelete() override { return Answer("delete"); }
    int AskRecurDrop() override { return Answer("drop"); }
    std::unique_ptr<IConflictProgress> ShowConflictProgress() override;
    void GetWorkingDay(int32_t& start, int32_t& end) override
    {
        start = 8 * 3600;
        end = 17 * 3600;
    }
    PartEdit EditAttendees(const std::string& server, int32_t ownerID, CIDList& names) override;
    void ShowAttendees(const CScheduleEvent&) override { log.push_back("show attendees"); }
    PartEdit EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly) override;
    PartEdit EditAgenda(std::string& text, const std::string& title, bool readOnly) override;
    PartEdit EditWebLink(std::string& link, bool readOnly) override;
    PartEdit EditLinkedContacts(CIDList& linked, ContactLimits* limits, bool readOnly) override;
    std::unique_ptr<IReminderDialog> MakeReminderDialog(CWnd* parent) override;

    // Event dialogs answer in order; IDCANCEL once they run out.
    std::deque<CFakeEventDialog::Script> dialogs;
    // Choice dialogs answer in order; Cancel once they run out.
    std::deque<int> scopes;
    // The next part editor's new value; empty: Cancel.
    std::optional<CIDList> newNames;
    std::optional<CRecurringInfo> newRule;
    std::optional<std::string> newText;
    std::optional<CIDList> newContacts;
    // The reminder dialog: each DoModal takes the next script, which may
    // change the reminder SaveToAlarm writes (IDCANCEL once they run out).
    using ReminderScript = std::function<int(CAlarm& values)>;
    std::deque<ReminderScript> reminderDialogs;
    CIDList reminded;
    CIDList offered;
    std::string reminderCaption;

    std::vector<Shown> shown;
    // "edit", "delete", "drop" for the choices; "progress <text>", "stop",
    // "close" for the progress dialog; the part editors by name.
    std::vector<std::string> log;

private:
    int Answer(const std::string& question);
};
