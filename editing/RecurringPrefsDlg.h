// CRecurringPrefsDlg: how far into the future a new rule of each kind runs
// by default. The owner (the "Event Settings" preferences page) fills the
// nine values, runs it and reads them back on IDOK.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/Dialog.h"

class CRecurringPrefsDlg : public CDialog {
public:
    explicit CRecurringPrefsDlg(QWidget* parent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;

    // In member order; each bound to its edit box (id) with its range.
    int32_t dailyMonths = 0;    // 331, 0..11
    int32_t dailyWeeks = 0;     // 330, 0..51
    int32_t dailyYears = 0;     // 329, 0..30
    int32_t monthlyMonths = 0;  // 337, 0..11
    int32_t monthlyYears = 0;   // 335, 0..30
    int32_t weeklyMonths = 0;   // 334, 0..11
    int32_t weeklyWeeks = 0;    // 333, 0..51
    int32_t weeklyYears = 0;    // 332, 0..30
    int32_t yearlyYears = 0;    // 338, 1..30

protected:
    void BuildControls() override;
};

// Runs the dialog over the preferences page's values, which are in the order
// of the settings (RecurDailyYears, RecurDailyMonths, RecurDailyWeeks,
// RecurWeeklyYears, RecurWeeklyMonths, RecurWeeklyWeeks, RecurMonthlyYears,
// RecurMonthlyMonths, RecurYearlyYears); true on OK.
bool EditRecurringDefaults(std::array<int32_t, 9>& values, QWidget* parent = nullptr);
