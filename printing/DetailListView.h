// CListView: the Detail List report (report kind 4, every page size). The
// events of the names and range, or of a found list, print as a table: days
// in date order under gray bars, one row per instance in the chosen columns,
// optionally grouped by name or group with group totals, and a grand total
// row at the end.
//
// OnBeginPrinting lays out and records every page (recorded pages that
// measure like the job's device), so the page count is exact before the
// first page prints; OnPrint plays a recording. Every OnBeginPrinting lays
// out anew (a preview, then a print): the recordings are replaced and the
// grand totals start from 0.
//
// A page that places nothing (a list font taller than the page) ends the
// layout with the detail print error; so does a layout that passes
// kMaxPages. The pages laid out so far stay.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/RecordedPage.h"
#include "printing/DetailColumns.h"
#include "printing/DetailDays.h"
#include "printing/PrintingView.h"

class CListView : public CPrintingView {
public:
    // Beyond this many pages the layout stops (with the error message):
    // each recording is held in memory.
    static constexpr int32_t kMaxPages = 5000;

    CListView();
    ~CListView() override;

    void ClearLayout() override;
    void Init() override;
    void InitFromFoundList(const CFoundEventInfoList& found) override;
    int32_t DrawPageHeader(CDC& dc, const CRect& rect, int32_t offset) override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;

    void OnPrepareDC(CDC& dc, CPrintInfo* info) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;

    // What the layout made, for the tests and the benchmark.
    size_t GetPageCount() const { return m_pages.size(); }
    const CRecordedPage& GetPage(size_t index) const { return *m_pages[index]; }
    int32_t GetInstanceCount() const { return m_instanceCount; }
    const std::vector<CColumn*>& GetPrintedColumns() const { return m_printed; }
    const std::vector<DetailGroupLabel>& GetGroupLabels() const { return m_groupLabels; }
    const CColumn_Actual& GetDurationColumn() const { return m_duration; }
    const CColumn_Total_Attendees& GetNamesCountColumn() const { return m_namesCount; }
    const CColumn_Total_Contacts& GetContactsCountColumn() const { return m_contactsCount; }

private:
    void BuildColumns();
    void LayoutPages(CDC& dc, CPrintInfo& info, bool portrait);
    // Footer, header (page 1), frame lines and column headings; rect
    // shrinks to the area left for the days.
    void DrawPageFrame(CDC& dc, int32_t page, CRect& rect, bool portrait);
    void DrawColumnHeadings(CDC& dc, CRect& rect, bool portrait);
    // The widest start and end of a row in an hour the clock repeats (with
    // the marks that say which copy) in the list font selected in dc; 0 when
    // no row has one.
    int32_t WidestMarkedTimes(CDC& dc);
    // The grand total row under the last rows; false when it does not fit.
    bool DrawGrandTotals(CDC& dc, CRect& rect, const LOGFONT& listFont);
    int32_t Down(double n) const { return static_cast<int32_t>(n * ScaleY); }
    int32_t Across(double n) const { return static_cast<int32_t>(n * ScaleX); }

    CColumn_DateTime m_dateTime;
    CColumn_Actual m_duration;
    CColumn_EventDescription m_description;
    CColumn_ScheduledBy m_scheduledBy;
    CColumn_Agenda m_agenda;
    CColumn_Label m_label;
    CColumn_Location m_keyword;
    CColumn_Attendees m_names;
    CColumn_Total_Attendees m_namesCount;
    CColumn_Contacts m_contacts;
    CColumn_Total_Contacts m_contactsCount;
    CColumn_CustomField1 m_custom1;
    CColumn_CustomField2 m_custom2;
    CColumn_Link m_link;

    std::vector<CColumn*> m_printed;
    int32_t m_markedTimesWidth = 0;
    std::map<int64_t, std::unique_ptr<CDayEventsLV>> m_days;
    int32_t m_instanceCount = 0;
    std::vector<DetailGroupLabel> m_groupLabels;
    std::vector<std::unique_ptr<CRecordedPage>> m_pages;
};
