// The Planner report (CPlannerPrintingView): one row per printed name, the
// days of the range across the page in columns of one time increment, each
// name's events laid out by the planner's row (CScheduleRowOnPrn). Columns
// that do not fit across a page are cut into strips of whole columns, names
// that do not fit down a page into blocks; every block prints with all its
// strips:
//
//   page p (from 1), S strips:  strip (p - 1) mod S,  block (p - 1) / S
//
// The lengths of "Month/24 hour" and longer run 0:00 to 24:00 in two
// columns a day; a window ending at 0:00 ends at 24:00 of the end date.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "printing/DetailsPages.h"
#include "printing/PrintingView.h"
#include "views/framework/EventFieldOptions.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/ViewData.h"

class CPlannerPrintingView : public CPrintingView, public CBlockedEventsList::IOwner {
public:
    struct PageCell {
        int32_t strip = 0;
        int32_t block = 0;
        int32_t firstColumn = 0;
        int32_t columns = 0;
        int32_t firstName = 0;
        int32_t names = 0;
    };

    CPlannerPrintingView();
    ~CPlannerPrintingView() override;

    void ClearLayout() override;
    void Init() override;
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override {}

    // The row of a name position, made on first use; nullptr for a position
    // outside the names list.
    CScheduleRowOnPrn* GetRow(int32_t position);
    PageCell GetPageCell(int32_t page) const;
    // The title: the start date, and " - " and the end date when it falls on
    // another day, each in the locale's long-date order.
    std::string TitleText() const;
    // The first band row's text over the names column.
    std::string LengthLabel() const;
    // Draws the page's footer, headings, date band, names column and grid
    // lines; the area right of the names column below the band.
    CRect DrawPageFrame(CDC& dc, int32_t page, const PageCell& cell, CRect area);

    int32_t GetIncrement() const { return m_increment; }
    int32_t GetColumnsPerDay() const { return m_columnsPerDay; }
    int32_t GetTotalColumns() const { return m_totalColumns; }
    int32_t GetColumnsPerPage() const { return m_columnsPerPage; }
    int32_t GetColumnWidth() const { return m_columnWidth; }
    int32_t GetNamesWidth() const { return m_namesWidth; }
    int32_t GetRowHeight() const { return m_rowHeight; }
    int32_t GetFirstBlockNames() const { return m_firstBlockNames; }
    int32_t GetLaterBlockNames() const { return m_laterBlockNames; }
    int32_t GetColumnStrips() const { return m_columnStrips; }
    int32_t GetNameBlocks() const { return m_nameBlocks; }
    int32_t GetDays() const;
    // The fixed height of the first block's pages: footer, header block,
    // title and date band.
    int32_t GetFixedHeight() const { return m_footerHeight + m_titleHeight + m_headingHeight + m_bandHeight; }
    const CRect& GetPageRect() const { return m_pageRect; }
    const CDetailsPages& GetDetails() const { return m_details; }
    const std::map<int32_t, std::unique_ptr<CScheduleRowOnPrn>>& GetRows() const { return m_rows; }

private:
    class CNameRows;
    // What the names column shows of a name.
    struct NameText {
        std::string name;
        std::string group;
        // The picture of the name's kind, loaded once a job.
        QImage picture;
        // The name's width in the names font, measured when the job begins.
        int32_t width = 0;
    };

    void DrawDateBand(CDC& dc, const CRect& band, const PageCell& cell);
    void DrawNameRows(CDC& dc, int32_t top, int32_t right, const PageCell& cell);
    void DrawWrappedName(CDC& dc, const NameText& text, const CRect& area, const CFont& nameFont,
                         const CFont& groupFont);
    void AddDetailsOfDay(int64_t day);
    int32_t ColumnLeft(const PageCell& cell, int32_t column) const;

    CEventFieldOptions m_fieldOptions;
    CDetailsPages m_details;
    std::map<int32_t, std::unique_ptr<CScheduleRowOnPrn>> m_rows;
    PlannerViewData m_rowData;
    std::vector<int32_t> m_names;
    std::vector<NameText> m_nameTexts;
    std::string m_ownName;
    // The window's hours under the length label, as the job began.
    std::string m_hoursText;
    std::unique_ptr<CNameRows> m_receiver;
    EventInstance m_lastReceived;

    int32_t m_rowHeight = 0;
    int32_t m_headingHeight = 0;
    int32_t m_titleHeight = 0;
    int32_t m_footerHeight = 0;
    int32_t m_bandRow = 0;
    int32_t m_nameLine = 0;
    int32_t m_bandHeight = 0;
    int32_t m_namesWidth = 0;
    int32_t m_columnWidth = 0;
    int32_t m_increment = 900;
    int32_t m_totalColumns = 0;
    int32_t m_columnsPerDay = 0;
    int32_t m_columnsPerPage = 0;
    int32_t m_firstBlockNames = 0;
    int32_t m_laterBlockNames = 0;
    int32_t m_columnStrips = 1;
    int32_t m_nameBlocks = 1;
    CRect m_pageRect;
};
