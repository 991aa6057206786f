// The printed reports that draw the schedule as columns with time running
// down the page (CColumnsView), and the Daily report (CDailyView): one
// column per printed name, a day per group of pages. A day whose time window
// does not fit on a page is split into time parts, and names that do not fit
// side by side into name groups:
//
//   page p (from 1), q = p - 1, G name groups, T time parts:
//     day        StartDate + q / G / T days
//     time part  (q / G) mod T
//     columns    from (q mod G) x names per page, at most names per page
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "printing/DetailsPages.h"
#include "printing/PrintingView.h"
#include "views/framework/EventFieldOptions.h"
#include "views/framework/ScheduleColumn.h"
#include "views/framework/ViewData.h"

class CColumnsView : public CPrintingView, public CBlockedEventsList::IOwner {
public:
    struct ColumnKey {
        int64_t date = 0;
        int32_t index = 0;
        auto operator<=>(const ColumnKey&) const = default;
    };
    struct PageLayout {
        int64_t date = 0;
        int32_t firstColumn = 0;
        int32_t columns = 0;
        int32_t timePart = 0;
    };

    CColumnsView();
    ~CColumnsView() override;

    void ClearLayout() override;
    // The base's, the time column width, the details pages, the page form.
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override {}

    virtual PageLayout GetPageLayout(int32_t page) const = 0;
    // Draws the date heading; its height, and the header block's offset.
    virtual int32_t DrawPageHeading(CDC& dc, const CRect& rect, int64_t date, int32_t& headerOffset) = 0;
    // Draws the heading row of the page's columns; its height.
    virtual int32_t DrawColumnHeadings(CDC& dc, const CRect& rect, const PageLayout& layout) = 0;
    virtual void DrawColumnMark(CDC& dc, int64_t date, int32_t right, int32_t width, const CRect& area)
    {
        (void)dc, (void)date, (void)right, (void)width, (void)area;
    }
    virtual int64_t DateOfKey(const ColumnKey& key) const { return key.date; }
    virtual int32_t KeyIndexOf(int64_t date, int32_t column) const = 0;
    virtual CScheduleColumnOnPrn& GetOrCreateColumn(const ColumnKey& key);
    CScheduleColumnOnPrn* FindColumn(const ColumnKey& key) const;

    // The page's footer, headings, time grid and column lines; the area left
    // for the event columns.
    CRect DrawPageFrame(CDC& dc, int32_t page, CRect area);
    // The part of the day a time part shows (seconds of the day).
    void PartWindow(int32_t part, int64_t& start, int64_t& end) const;
    // The grid's smallest cell (the Daily's increment, the Weekly's half
    // hour): the room a box of an event of no length takes, and the least
    // any box takes.
    int64_t CellSeconds() const;

    int32_t GetColumnWidth() const { return m_columnWidth; }
    int32_t GetTimeColumnWidth() const { return m_timeColumnWidth; }
    const CDetailsPages& GetDetails() const { return m_details; }
    const CEventFieldOptions& GetFieldOptions() const { return m_fieldOptions; }
    // The drawing rectangle of the report's pages (after the page form and
    // the margins).
    const CRect& GetPageRect() const { return m_pageRect; }

protected:
    // The Weekly report: whole window on one page, no small calendars,
    // no sub-lines or half-hour marks, its own event font.
    virtual bool IsWeekly() const { return false; }
    virtual int32_t HoursPerPart() const { return 24; }
    virtual int32_t TimeParts() const { return 1; }
    // The font of a source's heading font, its height scaled to the device.
    CFont ScaledFont(const CFont& source) const;
    // Registers the agendas of the visible events of every column.
    void AddDetailsOf(CScheduleColumnOnPrn& column);

    CEventFieldOptions m_fieldOptions;
    std::map<ColumnKey, std::unique_ptr<CScheduleColumnOnPrn>> m_columns;
    CDetailsPages m_details;
    int32_t m_columnWidth = 150;
    int32_t m_timeColumnWidth = 0;
    CRect m_pageRect;
    DayViewData m_columnData;
};

class CDailyView : public CColumnsView {
public:
    CDailyView();
    ~CDailyView() override;
    void Init() override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;

    PageLayout GetPageLayout(int32_t page) const override;
    int32_t DrawPageHeading(CDC& dc, const CRect& rect, int64_t date, int32_t& headerOffset) override;
    int32_t DrawColumnHeadings(CDC& dc, const CRect& rect, const PageLayout& layout) override;
    int32_t KeyIndexOf(int64_t date, int32_t column) const override;
    CScheduleColumnOnPrn& GetOrCreateColumn(const ColumnKey& key) override;

    int32_t GetNameGroups() const { return m_nameGroups; }
    int32_t GetNamesPerPage() const { return m_namesPerPage; }
    // The days the range holds (a reversed range holds one).
    int32_t DayCount() const;

protected:
    int32_t HoursPerPart() const override { return m_hoursPerPart; }
    int32_t TimeParts() const override { return m_timeParts; }

private:
    class CNameLanes;

    std::vector<int32_t> m_names;
    int32_t m_nameGroups = 1;
    int32_t m_namesPerPage = 1;
    int32_t m_timeParts = 1;
    int32_t m_hoursPerPart = 24;
    // Hands received occurrences to the columns of the names (made on the
    // first, for this job's names).
    std::unique_ptr<CNameLanes> m_lanes;
    std::string m_ownName;
};
