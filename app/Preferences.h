// The Preferences sheet and its pages General, Event Settings and
// Notifications. Each page loads its settings when its window is first
// made and writes them back only on OK or Apply; a page never shown writes
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ServerSettingsPage.h"
#include "platform/ui/PropertySheet.h"

class CQuendraApp;

class CGeneralPrefsPage : public CPropertyPage {
public:
    static constexpr uint32_t IDD = 219;
    static constexpr int IDC_AUTOSAVE = 162;
    static constexpr int IDC_REMEMBER_OPEN = 188;
    static constexpr int IDC_SHOW_CONTACTS = 436;
    static constexpr int IDC_TIMEZONE = 680;
    static constexpr int IDC_DEFAULT_ZONE = 681;

    CGeneralPrefsPage();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // The exchange from the controls; true when the page was never shown.
    bool Validate();
    bool IsShown() const { return m_shown; }

    int autoSave = 1;
    int rememberOpen = 1;
    int showContacts = 1;
    std::string timeZone;  // the selected entry, "" for none

protected:
    void BuildControls() override;

private:
    void SelectZone(const std::string& id);
    bool m_shown = false;
};

class CSchedulePrefsPage : public CPropertyPage {
public:
    static constexpr uint32_t IDD = 220;
    static constexpr int IDC_RECURRING = 124;
    static constexpr int IDC_COLOUR = 194;
    static constexpr int IDC_AUTOCREATE = 195;
    static constexpr int IDC_ALARM_DAYS = 372;
    static constexpr int IDC_ALARM_SPIN = 373;
    static constexpr int IDC_ALARM_TIME = 374;
    static constexpr int IDC_DURATION = 396;
    static constexpr int IDC_ALARM_ON = 643;
    static constexpr int64_t kMaxLeadDays = 24853;

    CSchedulePrefsPage();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    bool Validate();
    bool IsShown() const { return m_shown; }

    // The spin button moved by delta (0 or less adds a day, more takes one).
    void OnSpinDelta(int delta);
    // Picks the colour of events without a label; nullopt when cancelled.
    // The default opens the standard colour dialog.
    using ColourChooser = std::function<std::optional<uint32_t>(uint32_t current)>;
    void SetColourChooser(ColourChooser chooser) { m_chooser = std::move(chooser); }

    int autoCreate = 1;
    int alarmOn = 0;
    int64_t duration = 3600;
    int64_t alarmLead = 1800;
    uint32_t noLabelColour = 15250577;
    // RecurDailyYears .. RecurYearlyYears, in the order of the settings.
    std::array<int32_t, 9> recurrence{};

    // The "Recurring..." button opens this editor over `recurrence`; true on
    // OK. The event-editing windows install it (without one the button does
    // nothing).
    using RecurringDefaultsEditor = std::function<bool(std::array<int32_t, 9>& values)>;
    static void SetRecurringDefaultsEditor(RecurringDefaultsEditor editor);
    static bool HasRecurringDefaultsEditor();
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void BuildControls() override;

private:
    void OnDurationChanged();
    void OnColour();
    bool m_shown = false;
    bool m_exchanging = false;
    ColourChooser m_chooser;
};

class CMailPref : public CPropertyPage {
public:
    static constexpr uint32_t IDD = 234;
    static constexpr int IDC_NOTIFY_MAIL = 160;
    static constexpr int IDC_AUTONOTIFY = 164;
    static constexpr int IDC_ALARM_MAIL = 592;
    static constexpr int IDC_NOTE = 689;

    explicit CMailPref(CQuendraApp& app);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    bool Validate();
    bool IsShown() const { return m_shown; }

    int autoNotify = 0;
    int notifyMail = 0;
    int alarmMail = 0;

protected:
    void BuildControls() override;

private:
    CQuendraApp& m_app;
    bool m_shown = false;
};

// The contacts module's page, the sheet's fifth; without a factory the
// sheet has four pages. The contacts module installs it.
using ContactsPrefsPageFactory = std::function<std::unique_ptr<CPropertyPage>()>;
void SetContactsPrefsPageFactory(ContactsPrefsPageFactory factory);
// The index of the contacts page, for a sheet opened from the contacts window.
constexpr int kContactsPrefsPageIndex = 4;

class CPrefSheet : public CPropertySheet {
public:
    // startPage: the page shown first (kContactsPrefsPageIndex falls back to
    // the first page when the sheet has no contacts page).
    explicit CPrefSheet(CQuendraApp& app, QWidget* parent = nullptr, int startPage = 0);
    ~CPrefSheet() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnApplyNow() override;

    CGeneralPrefsPage& General() { return m_general; }
    CSchedulePrefsPage& EventSettings() { return m_schedule; }
    CMailPref& Notifications() { return m_mail; }
    CServerPrefsPage& Server() { return m_server; }
    CPropertyPage* Contacts() { return m_contacts.get(); }

private:
    bool ValidatePages();

    CQuendraApp& m_app;
    CGeneralPrefsPage m_general;
    CSchedulePrefsPage m_schedule;
    CMailPref m_mail;
    CServerPrefsPage m_server;
    std::unique_ptr<CPropertyPage> m_contacts;
};
