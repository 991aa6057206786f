// The Weekly report's planner pages: each day a box with its events listed
// one per line, as in a paper planner.
//
//   COnePagePlannerView  "Full Page": a week per page, the days in two
//                        columns, small month calendars in the free box.
//   CTwoPagePlannerView  "Two Page Planner", "5.5x8.5 Planner" and
//                        "3.75x6.75 Planner": a week on two facing pages;
//                        page 2w + 1 (left) holds Sunday to Tuesday of week
//                        w, page 2w + 2 (right) Wednesday to Saturday.
//
// A week starts on the start date, whatever its weekday. Pages per week
// times (days + 7) / 7 weeks, days = (EndDate - StartDate) / 86400; a
// reversed range prints its first week. The agenda pages follow.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printing/DetailsPages.h"
#include "printing/MonthlyView.h"
#include "printing/PrintingView.h"
#include "views/framework/DayEvents.h"
#include "views/framework/EventDrawer.h"
#include "views/framework/EventFieldOptions.h"

// Prepares an event's text for one line (the parts of a text of several
// lines joined by blanks) and paints it cut with an ellipsis.
class CEventDrawerPV : public CEventDrawer {
public:
    void DrawAsLine(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
                    const CEventFieldOptions& options, bool viewable);
    // The line at (x, y) in the context's colour and font; fill, text colour
    // and options are not used.
    void Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text, const CEventFieldOptions& options) override;
    const std::string& GetLine() const { return m_line; }

private:
    std::string m_line;
};

// The events of one day on a two-page planner.
class CDayEventsPV : public CDayEvents {
public:
    explicit CDayEventsPV(int64_t day) : CDayEvents(day) {}

    // Draws one line per event into box in the selected font, moving box's
    // top down by a line each; true when every event was drawn or skipped.
    bool Draw(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options, CRect& box) const;
};

// What the two planner views share: the day sets, the agenda pages, the
// page count and the page frame's fonts.
class CPlannerPagesView : public CPrintingView {
public:
    ~CPlannerPagesView() override;

    void ClearLayout() override;
    void Init() override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;

    // The report's own pages (without agenda pages).
    int32_t ReportPages() const { return TotalPages - DetailsPages; }
    // The first day (00:00) of the week page shows.
    virtual int64_t WeekStartOf(int32_t page) const = 0;
    const CDetailsPages& GetDetails() const { return m_details; }
    const CEventFieldOptions& GetFieldOptions() const { return m_fieldOptions; }
    // The drawing rectangle of the report's pages (page form and margins).
    const CRect& GetPageRect() const { return m_pageRect; }
    CDayEvents* FindDay(int64_t day) const;

protected:
    virtual std::unique_ptr<CDayEvents> NewDay(int64_t day) const = 0;
    virtual int32_t PagesPerWeek() const = 0;
    // Draws report page (1 to ReportPages()) into area.
    virtual void DrawReportPage(CDC& dc, int32_t page, CRect area) = 0;
    // The Weekly event font, its height scaled to the device.
    CFont EventFont() const;
    // The heading font's face at tenths of a point (the size reduction cut
    // to whole tenths), for dc's device.
    CFont HeadingFont(CDC& dc, double tenths) const;
    int64_t FirstDay() const;
    int64_t LastDay() const;

    std::map<int64_t, std::unique_ptr<CDayEvents>> m_days;
    CDetailsPages m_details;
    CEventFieldOptions m_fieldOptions;
    CRect m_pageRect;
};

class COnePagePlannerView : public CPlannerPagesView {
public:
    COnePagePlannerView();
    ~COnePagePlannerView() override;

    int64_t WeekStartOf(int32_t page) const override;
    // The days of the week from weekStart in box order: the left column's
    // boxes top down, then the right column's (four and three with weekends,
    // three and two without).
    std::vector<int64_t> BoxDays(int64_t weekStart) const;

protected:
    std::unique_ptr<CDayEvents> NewDay(int64_t day) const override;
    int32_t PagesPerWeek() const override { return 1; }
    void DrawReportPage(CDC& dc, int32_t page, CRect area) override;

private:
    void DrawDayBox(CDC& dc, int64_t day, CRect box);
    void DrawCalendars(CDC& dc, const CRect& free, int64_t weekStart);
};

class CTwoPagePlannerView : public CPlannerPagesView {
public:
    CTwoPagePlannerView();
    ~CTwoPagePlannerView() override;

    int64_t WeekStartOf(int32_t page) const override;

protected:
    std::unique_ptr<CDayEvents> NewDay(int64_t day) const override;
    int32_t PagesPerWeek() const override { return 2; }
    void DrawReportPage(CDC& dc, int32_t page, CRect area) override;

private:
    void DrawDayBox(CDC& dc, int64_t day, bool rightPage, CRect box);
};
