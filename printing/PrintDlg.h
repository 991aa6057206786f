// The print sheet: what to print, in three pages (format and range, event
// info, options). It edits the caller's settings and names in place and ends
// with IDPRINT (1), IDPREVIEW (4) or IDCANCEL (2); the caller stores the
// settings and runs the report.
//
// Only the active page stores its controls on Print and Preview: the other
// pages stored theirs when they were left, and a page never shown leaves its
// settings alone.
#pragma once

#include <cstdint>
#include <string>

#include "app/NamesList.h"
#include "model/DateTime.h"
#include "platform/ui/PropertySheet.h"
#include "printing/PrintOptionPages.h"
#include "printing/PrintingView.h"
#include "views/framework/PrintSettings.h"

class CViewDoc;

constexpr int IDPRINT = 1;
constexpr int IDPREVIEW = 4;
constexpr int IDC_PD_PAGE_SETUP = 391;

// Format and range (dialog 377).
constexpr int IDC_PF_FORMAT = 252;
constexpr int IDC_PF_SIZE_LABEL = 675;
constexpr int IDC_PF_SIZE = 253;
constexpr int IDC_PF_LENGTH_LABEL = 676;
constexpr int IDC_PF_LENGTH = 255;
constexpr int IDC_PF_INCREMENT_LABEL = 585;
constexpr int IDC_PF_INCREMENT = 254;
constexpr int IDC_PF_PORTRAIT = 583;
constexpr int IDC_PF_LANDSCAPE = 584;
constexpr int IDC_PF_START_DATE = 359;
constexpr int IDC_PF_END_DATE = 360;
constexpr int IDC_PF_START_TIME = 361;
constexpr int IDC_PF_END_TIME = 362;
constexpr int IDC_PF_NAMES = 119;
constexpr int IDC_PF_GROUP = 625;
constexpr int IDC_PF_NAMES_PER_PAGE = 256;
constexpr int IDC_PF_TEXT = 634;

// The Print button's range check, on what the user can set: the end date
// is not before the start (the Planner's end follows from its length) and
// the times of day make a window (formats that print whole days hide
// them). An end time of 0 is 24:00 of the day before, as the reports read
// it.
bool IsPrintRangeValid(int32_t reportKind, int32_t length, const CDateTime& startDate, const CDateTime& endDate,
                       int32_t startTime, int32_t endTime);
bool IsPrintRangeValid(const CPrintSettings& settings);
// Whether the days a report loads stay within what it lays out in
// reasonable time and memory: at most kLongestPrintedDays days. A report
// holds every occurrence on each day it touches, so a range of centuries
// with one event that goes on for years would hold millions of days.
constexpr int64_t kLongestPrintedDays = 3653;  // ten years
bool IsPrintRangeShortEnough(const CPrintSettings& settings);
// The Detail List's weighted column count (Custom Fields count 2).
int CountDetailListColumns(const CPrintSettings& settings);

class CPrintFormatPage : public CPropertyPage {
public:
    CPrintFormatPage(CPrintSettings& settings, CNamesList& names);

    void SetFoundList(bool foundList) { m_foundList = foundList; }
    bool IsFoundList() const { return m_foundList; }

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    void UpdateControls();
    // Reads the controls and stores them into the settings.
    void SaveToSettings();
    // Daily and Weekly: the times within the hours the active frame's day
    // (week) view shows.
    void ClampTimesToView();
    // The weekday and month-start rules of the Weekly planners and the
    // Planner; false after saying why.
    bool Validate();
    // The printer's orientation shown again (after Page Setup).
    void SetOrientation(int16_t orientation);

protected:
    void BuildControls() override;

private:
    int32_t SelectedFormat() const;
    void LoadTimesFromSettings();
    void OnFormatChanged();
    void OnLengthChanged();
    void OnDateChanged();
    void OnTimeChanged();
    void ShowOrientation();
    void EnableTimes(bool enable);

    CPrintSettings& m_settings;
    CNamesList& m_names;
    CDateTime m_startDate{int64_t{0}};
    CDateTime m_endDate{int64_t{0}};
    int32_t m_startTime = 0;
    int32_t m_endTime = 0;
    int m_increment = 0;
    int m_length = 0;
    int m_namesPerPage = 0;
    int16_t m_orientation = 1;
    bool m_foundList = false;
    // Set while the page moves values into its controls, so that their
    // change handlers stay quiet.
    bool m_loading = false;
};

class CPrintDlg : public CPropertySheet {
public:
    // names: the source's names, edited by the Names button; document: the
    // view document that prints (its servers are polled for the range), or
    // nullptr for a found-events list.
    CPrintDlg(CNamesList& names, CPrintSettings& settings, CViewDoc* document, const std::string& caption,
              QWidget* parent = nullptr, int firstPage = 0);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    CPrintFormatPage& FormatPage() { return m_format; }
    CPrintEventInfoPage& EventInfoPage() { return m_eventInfo; }
    CPrintOptionsPage& OptionsPage() { return m_options; }

protected:
    void BuildControls() override;

private:
    // The active page stores, then the range check and the format's rules.
    bool StoreAndCheck();
    void OnPreview();
    void OnPageSetup();
    void PollForRange();

    CNamesList& m_names;
    CPrintSettings& m_settings;
    CViewDoc* m_document;
    CPrintFormatPage m_format;
    CPrintEventInfoPage m_eventInfo;
    CPrintOptionsPage m_options;
};
