// CDlgAlarm: the "Reminder" dialog that edits one reminder of an event:
// whether it is sent, how long before the event, how it reaches the current
// user and the others, whom it reminds (names and linked contacts) and the
// sound it plays. The caller fills it with LoadFromAlarm, runs it and, when
// the send box stays checked, writes the result back with SaveToAlarm.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/EventEditors.h"
#include "platform/ui/Dialog.h"

class CQuendraApp;
class QListWidget;

enum AlarmDlgControl : int {
    IDC_AL_SOUND_FILE = 110,
    IDC_AL_REMIND = 136,
    IDC_AL_AVAILABLE = 137,
    IDC_AL_PLAY_SOUND = 161,
    IDC_AL_EVENT_TIME = 319,
    IDC_AL_EVENT_DAY = 320,
    IDC_AL_BROWSE = 323,
    IDC_AL_INCLUDE = 325,
    IDC_AL_EXCLUDE = 326,
    IDC_AL_LEAD_DAYS = 372,
    IDC_AL_LEAD_SPIN = 373,
    IDC_AL_LEAD_TIME = 374,
    IDC_AL_SEND = 591,
    IDC_AL_NOTE = 607,
    IDC_AL_TO_ME = 622,
    IDC_AL_TO_OTHERS = 623,
};

// One recipient offered or chosen: a schedule name (kind 1), a contact (2),
// or a name that has a reminder of its own and can't be changed here (-1).
struct ReminderEntry {
    int32_t id = 0;
    int16_t kind = 1;
};

class CDlgAlarm : public CDialog {
public:
    explicit CDlgAlarm(CQuendraApp& app, QWidget* parent = nullptr);
    ~CDlgAlarm() override;

    // reminded: names with a reminder of their own; offered: names the
    // current user may remind.
    void LoadFromAlarm(const CAlarm& alarm, const CIDList& reminded, const CIDList& offered,
                       const CIDList& contacts);
    void SaveToAlarm(CAlarm& alarm);
    // The event's start as shown (local seconds) and the instant it stands
    // for, which tells the two copies of a repeated hour apart.
    void SetEventStart(int64_t start, int64_t startUtc);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;
    // The lead time's up-down (delta <= 0 adds a day).
    void OnLeadSpin(int delta);

    std::string soundFile;
    int sendToMe = 1;      // 0 E-mail, 1 Internal
    int sendToOthers = 1;  // 0 E-mail, 1 Internal
    bool playSound = true;
    int64_t eventTimeOfDay = 0;
    int64_t eventDay = 0;
    int64_t eventStartUtc = 0;
    bool sendReminder = false;
    bool serverMail = false;
    std::string eventTitle;
    int64_t leadTime = 1800;
    std::vector<std::unique_ptr<ReminderEntry>> remindEntries;
    std::vector<std::unique_ptr<ReminderEntry>> availableEntries;

protected:
    void BuildControls() override;

private:
    std::string EntryText(const ReminderEntry& entry) const;
    void FillList(QListWidget* list, const std::vector<std::unique_ptr<ReminderEntry>>& entries);
    void Move(int fromId, int toId);
    void OnDeliveryChanged();

    CQuendraApp& m_app;
    bool m_exchanging = false;
};

// The reminder dialog as the event operations use it.
class CReminderDialog : public IReminderDialog {
public:
    // The send box starts checked: the reminder exists or is being made.
    explicit CReminderDialog(CQuendraApp& app, QWidget* parent = nullptr) : m_dialog(app, parent)
    {
        m_dialog.sendReminder = true;
    }
    void LoadFromAlarm(const CAlarm& alarm, const CIDList& reminded, const CIDList& offered,
                       const CIDList& contacts) override
    {
        m_dialog.LoadFromAlarm(alarm, reminded, offered, contacts);
    }
    void SetCaption(const std::string& caption) override { m_dialog.eventTitle = caption; }
    int DoModal() override { return static_cast<int>(m_dialog.DoModal()); }
    void SaveToAlarm(CAlarm& alarm) override { m_dialog.SaveToAlarm(alarm); }
    void SetEventStart(int64_t start, int64_t startUtc) override { m_dialog.SetEventStart(start, startUtc); }
    void SetSendReminder(bool send) override { m_dialog.sendReminder = send; }
    bool GetSendReminder() const override { return m_dialog.sendReminder; }
    CDlgAlarm& Dialog() { return m_dialog; }

private:
    CDlgAlarm m_dialog;
};
