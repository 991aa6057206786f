// The Weekly Columnar report (CWeeklyView): a page per week, a column per
// day (seven, or five without weekends) with time running down the page.
// The events of all printed names of a day share its column. Columns are
// keyed {week start, day offset}; page p shows the week from StartDate plus
// p - 1 weeks.
#pragma once

#include <cstdint>
#include <string>

#include "printing/ColumnsView.h"

class CWeeklyView : public CColumnsView {
public:
    CWeeklyView();
    ~CWeeklyView() override;

    void Init() override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;

    PageLayout GetPageLayout(int32_t page) const override;
    int32_t DrawPageHeading(CDC& dc, const CRect& rect, int64_t date, int32_t& headerOffset) override;
    int32_t DrawColumnHeadings(CDC& dc, const CRect& rect, const PageLayout& layout) override;
    void DrawColumnMark(CDC& dc, int64_t date, int32_t right, int32_t width, const CRect& area) override;
    int64_t DateOfKey(const ColumnKey& key) const override;
    int32_t KeyIndexOf(int64_t date, int32_t column) const override;

    int32_t DaysPerWeek() const { return Settings.IncludeWeekends ? 7 : 5; }
    // The column key of a printed day.
    ColumnKey KeyOfDay(int64_t day) const;
    // The month text of a week's heading: one month and year, two months of
    // a year, or two months and years; the first alone when wider than width.
    static std::string MonthText(CDC& dc, int64_t first, int64_t last, int32_t width);

protected:
    bool IsWeekly() const override { return true; }
};

// 0 Sunday to 6 Saturday.
int32_t WeekdayOf(int64_t day);
