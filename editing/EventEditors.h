// The event-editing windows as the main frame's event operations reach them:
// the event dialog, the occurrence choices and the part editors. A view or
// the shell installs one CEventEditorWindows on the main frame
// (CMainFrame::SetEventEditors).
#pragma once

#include <functional>

#include "app/EventEditors.h"

class CQuendraApp;

class CEventEditorWindows : public IEventEditors {
public:
    explicit CEventEditorWindows(CQuendraApp& app) : m_app(app) {}

    std::unique_ptr<CEventDialog> MakeEventDialog(CWnd* parent) override;
    int AskRecurEdit() override;
    int AskRecurDelete() override;
    int AskRecurDrop() override;
    std::unique_ptr<IConflictProgress> ShowConflictProgress() override;
    void GetWorkingDay(int32_t& start, int32_t& end) override;
    PartEdit EditAttendees(const std::string& server, int32_t ownerID, CIDList& names) override;
    void ShowAttendees(const CScheduleEvent& event) override;
    PartEdit EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly) override;
    PartEdit EditAgenda(std::string& text, const std::string& title, bool readOnly) override;
    PartEdit EditWebLink(std::string& link, bool readOnly) override;
    PartEdit EditLinkedContacts(CIDList& linked, ContactLimits* limits, bool readOnly) override;
    std::unique_ptr<IReminderDialog> MakeReminderDialog(CWnd* parent) override;
    std::unique_ptr<IFindEventsDialog> MakeFindEventsDialog(const FindDialogPreset& preset) override;
    bool AskNewFindAfterNothingFound() override;
    QWidget* OpenFoundEvents(HWND ownerWindow, CFoundEventInfoList found, const std::string& searchText,
                             const CIDList& names, const CPrintSettings& printSettings) override;
    int CountFoundEventPalettes() const override;
    void FollowTimeZone() override;

    // The names picker for an event's names with its persons limits (the
    // event dialog's names button); existing: the event is stored already.
    struct PersonsLimits {
        bool on = false;
        int32_t min = 0;
        int32_t max = 999;
    };
    virtual PartEdit EditEventNames(const std::string& server, int32_t ownerID, CIDList& names,
                                    PersonsLimits& limits, bool existing);

private:
    CQuendraApp& m_app;
};

// The Link/Unlink Contacts dialog belongs to the contacts module, which
// installs it here; without one the contacts button says it is missing.
using LinkedContactsEditor = std::function<PartEdit(CIDList& linked, ContactLimits* limits, bool readOnly)>;
void SetLinkedContactsEditor(LinkedContactsEditor editor);
