// The Monthly report (CMonthlyView): one month per page as a calendar, a
// band of weekday names, six week rows of seven day cells, and the events of
// each day listed in its cell (CDayEventsMV). With Event Text Wrap the texts
// wrap in their cells and a busy week continues on the next page (weekday
// band, no title); without it every month fits one page with one line per
// event and "..." in a full cell. The agenda pages follow the months.
//
// The job prints whole days: Init widens the time window to 00:00 - 24:00,
// whatever an earlier report left in the settings. The layout is made again
// on every OnBeginPrinting (a preview and the print that follows may measure
// on different devices); the day sets of Init stay.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "printing/DetailsPages.h"
#include "printing/PrintingView.h"
#include "views/framework/DayEvents.h"
#include "views/framework/EventDrawer.h"
#include "views/framework/EventFieldOptions.h"

// Writes the composed text in one line, clipped to the box.
class CEventDrawerMV : public CEventDrawer {
public:
    void Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text, const CEventFieldOptions& options) override;
};

// Measures and draws the events of one day in a month cell.
class CDayEventsMV : public CDayEvents {
public:
    // Instance data bit 0: shown; bit 3: the user may read the event.
    static constexpr uint8_t kViewableBit = 0x08;

    explicit CDayEventsMV(int64_t day) : CDayEvents(day) {}

    // The lines the day needs in a cell of width: each shown event's wrapped
    // text, a line between events unless the spacing is reduced.
    int32_t CountLines(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options, int32_t cellWidth,
                       double scaleX);
    // Draws the events into cell from line skip on, at most maxLines lines
    // (-1: as many as the cell holds), moving cell's top below the lines
    // used; true when every event was drawn.
    bool DrawCell(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options, CRect& cell,
                  int32_t skip, int32_t maxLines, double scaleX, double scaleY);
    // The occurrences the cell lists, in the order it lists them: by the
    // instant each starts.
    std::vector<EventInstance> ListedInstances(const CPrintSettings& settings);
};

// Whether the event still loads from the schedule data.
bool PrintedEventExists(int32_t eventID);

// Lists for agenda pages the events of a day set that the user may read and
// whose agenda holds data, each event once (its first occurrence kept).
void AddReadableAgendas(const CEventsSet& set, CDetailsPages& details);

class CMonthlyView : public CPrintingView {
public:
    // One week row placed on a page.
    struct PlacedRow {
        int32_t row = 0;        // 0..5 in the month's grid
        int32_t top = 0;        // device units
        int32_t bottom = 0;
        int32_t firstLine = 0;  // event lines printed on earlier pages
        int32_t lineCount = -1; // lines this page prints; -1: as the cell holds
        bool cut = false;       // lines of the row remain for the next page
    };
    struct MonthPage {
        int32_t month = 0;       // months after the report start's
        int32_t startRow = 0;
        int32_t lineOffset = 0;
        bool heading = true;          // the month's first page: title and headers
        std::vector<PlacedRow> rows;  // with Event Text Wrap
    };

    CMonthlyView();
    ~CMonthlyView() override;

    void ClearLayout() override;
    void Init() override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;

    int32_t MonthPages() const { return static_cast<int32_t>(m_pages.size()); }
    const MonthPage* PageAt(int32_t page) const;
    CDayEventsMV* FindDay(int64_t day) const;
    const CDetailsPages& GetDetails() const { return m_details; }
    const CRect& GetPageRect() const { return m_pageRect; }
    // The first day (00:00) of month index m.
    int64_t MonthStart(int32_t month) const;

private:
    struct Fonts;
    void LayOutMonth(CDC& dc, int32_t month, const Fonts& fonts);
    // The height the month heading takes (drawn or not).
    int32_t HeadingHeight(CDC& dc) const;
    int32_t DrawHeading(CDC& dc, const CRect& rect, int32_t month);
    // The lines the week row starting on sunday needs.
    int32_t RowLines(CDC& dc, int64_t sunday, int64_t first, int64_t last);
    // The last day printed in month (its last day or the end date).
    int64_t MonthLastDay(int32_t month) const;
    int64_t MonthFirstDay(int32_t month) const;

    std::map<int64_t, std::unique_ptr<CDayEventsMV>> m_days;
    CDetailsPages m_details;
    CEventFieldOptions m_fieldOptions;
    std::vector<MonthPage> m_pages;
    CRect m_pageRect;
    int32_t m_eventLine = 0;
};
