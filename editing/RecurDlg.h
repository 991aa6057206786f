// CRecurDlg: the "Repeat Event" sheet in which the user chooses how an event
// repeats, one tab per kind of rule (none, daily, weekly, monthly, yearly).
// Each page edits its own copy of the rule; the tab that is active at OK
// decides the kind, and its page's copy (when it passes the page's check)
// becomes the caller's rule.
//
// The caller sets rule, start and readOnly, runs DoModal, and copies the rule
// back only when DoModal returns IDOK with changed set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/RecurringInfo.h"
#include "platform/ui/PropertySheet.h"

class CGridControl;

// Control ids of the pages.
enum RecurControl : int {
    IDC_RC_SUMMARY = 102,
    IDC_RC_ON_DATES = 166,
    IDC_RC_WEEK1 = 167,
    IDC_RC_GRID = 168,
    IDC_RC_WEEK2 = 169,
    IDC_RC_WEEK3 = 170,
    IDC_RC_WEEK4 = 171,
    IDC_RC_WEEK5 = 172,
    IDC_RC_YEAR_DAY = 174,
    IDC_RC_NUMBER = 329,
    IDC_RC_STOP = 343,
    IDC_RC_DAILY_EVERY = 517,
    IDC_RC_DAILY_OTHER = 519,
    IDC_RC_WEEKLY_WEEKS = 527,
    IDC_RC_EXCLUDE = 531,
    IDC_RC_WEEKLY_EVERY = 532,
    IDC_RC_WEEKLY_OTHER = 533,
    IDC_RC_DAILY_WEEKDAY = 534,
    IDC_RC_ON_START = 536,
    IDC_RC_DATE_OR_DAY = 586,
};

// One tab: its rule copy, the event start and the check of OK.
class CRecurPage : public CPropertyPage {
public:
    CRecurPage(uint32_t templateId, const std::string& title, int16_t type);

    int16_t GetType() const { return m_type; }
    // The page's message id when its rule can't work, else 0.
    virtual uint32_t Validate() const { return 0; }
    // Reads every control into the rule, shows it again and marks the page
    // modified (any change of a control).
    void OnControlChanged();
    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    CRecurringInfo rule;
    int64_t start = 0;
    bool readOnly = false;
    bool modified = false;

protected:
    // The stop date and the summary.
    void ExchangeCommon(CDataExchange* pDX);
    // Enables the controls as the choices say.
    virtual void UpdateEnabling() {}
    // Connects a control's changes to OnControlChanged.
    void WatchChanges(QWidget* control);
    // The summary edit and the stop-date picker, laid out at the bottom.
    void AddCommonControls(class QVBoxLayout* column);
    bool StartsOnWeekend() const;
    // The start on the rule's clock, where the days a rule names are taken
    // (another date than this clock's across either zone's midnight).
    int64_t StartOnRuleClock() const;

    bool m_exchanging = false;

private:
    int16_t m_type;
};

class CRecurNeverPage : public CRecurPage {
public:
    CRecurNeverPage() : CRecurPage(366, "Don't Repeat", CRecurringInfo::none) {}

protected:
    void BuildControls() override;
};

class CRecurDailyPage : public CRecurPage {
public:
    CRecurDailyPage() : CRecurPage(365, "Daily", CRecurringInfo::daily) {}
    void DoDataExchange(CDataExchange* pDX) override;
    uint32_t Validate() const override;

protected:
    void BuildControls() override;
    void UpdateEnabling() override;
};

class CRecurWeeklyPage : public CRecurPage {
public:
    CRecurWeeklyPage() : CRecurPage(367, "Weekly", CRecurringInfo::weekly) {}
    void DoDataExchange(CDataExchange* pDX) override;
    uint32_t Validate() const override;

protected:
    void BuildControls() override;
    void UpdateEnabling() override;
};

class CRecurMonthlyPage : public CRecurPage {
public:
    CRecurMonthlyPage() : CRecurPage(368, "Monthly", CRecurringInfo::monthly) {}
    void DoDataExchange(CDataExchange* pDX) override;
    uint32_t Validate() const override;
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void BuildControls() override;
    void UpdateEnabling() override;

private:
    void OnDateOrDay();
};

class CRecurYearlyPage : public CRecurPage {
public:
    CRecurYearlyPage() : CRecurPage(369, "Yearly", CRecurringInfo::yearly) {}
    void DoDataExchange(CDataExchange* pDX) override;
    uint32_t Validate() const override;
    bool OnInitDialog() override;

protected:
    void BuildControls() override;
};

class CRecurDlg : public CPropertySheet {
public:
    explicit CRecurDlg(QWidget* parent = nullptr);
    ~CRecurDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    CRecurPage* GetRecurPage(int index) const { return m_pages[static_cast<size_t>(index)].get(); }
    // The session is ending: ends as OK.
    bool QueryEndSession();

    CRecurringInfo* rule = nullptr;
    int64_t start = 0;
    bool readOnly = false;
    bool changed = false;

private:
    std::vector<std::unique_ptr<CRecurPage>> m_pages;
};

// The default stop date of a new rule of that kind for an event starting
// at start, from the recurrence-default settings.
int64_t DefaultRecurrenceStop(int16_t type, int64_t start);
