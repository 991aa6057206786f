// The columns of a Detail List: one object per kind of cell (date and time,
// duration, description, scheduler, agenda, label, keyword, names and their
// count, contacts and their count, two custom fields, web link). A column
// knows its heading, its share of the page width in portrait and landscape,
// its text of an event, how to draw one cell of a row that may go on over
// several pages, and, for the duration and the two counts, how to add up and
// print group and grand totals.
//
// The Detail List and the contacts window's detailed report each own one
// set of columns as value members; columns are never deleted through a base
// pointer. Nothing here knows a schedule view.
//
// Coordinates are device pixels of the page being drawn. The report places a
// column (x, width) before each page's heading row; a cell draws between x
// and x + width and between the row rectangle's top and bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/EventInstance.h"
#include "platform/ui/Geometry.h"

class CDC;
class CScheduleEvent;
class IScheduleServer;

class CColumn {
public:
    static constexpr size_t kMaxTitleLength = 255;

    // Draws this column's part of the event's row. firstLine: text lines of
    // the row already printed on earlier pages. linesDrawn: the lines drawn
    // now. True when the cell's text is complete, false when it goes on.
    virtual bool DrawCell(CDC& dc, const RECT& cell, const CScheduleEvent& event, int32_t firstLine,
                          int32_t& linesDrawn) = 0;
    virtual void ResetGrandTotal() {}
    // In the row rectangle's top and bottom, between x and x + width.
    virtual void DrawGrandTotal(CDC& dc, const RECT& row) { (void)dc, (void)row; }
    virtual void ResetGroupTotal() {}
    virtual void DrawGroupTotal(CDC& dc, const RECT& row) { (void)dc, (void)row; }

    // The title on one line at x, clipped to x + width, centred between top
    // and top + height.
    void DrawTitle(CDC& dc, int32_t top, int32_t height) const;
    // Custom field names come from the server: cut to kMaxTitleLength bytes
    // on a character boundary.
    void SetTitle(const std::string& text);
    const std::string& GetTitle() const { return m_title; }
    uint32_t GetPortraitWeight() const { return m_portraitWeight; }
    uint32_t GetLandscapeWeight() const { return m_landscapeWeight; }
    uint32_t GetWeight(bool portrait) const { return portrait ? m_portraitWeight : m_landscapeWeight; }

    // The occurrence whose row is drawn next. A column that prints times
    // takes them from it (an event's own times are its first occurrence's);
    // without one of the event, the event's own.
    void SetRowInstance(const EventInstance& instance) { m_row = instance; }

    // Left edge and text width on the page being drawn.
    int32_t x = 0;
    int32_t width = 0;
    // Device pixels per hundredth of an inch across.
    double unit = 1.0;

protected:
    CColumn(uint32_t portraitWeight, uint32_t landscapeWeight, const std::string& title);
    ~CColumn() = default;
    CColumn(const CColumn&) = default;
    CColumn& operator=(const CColumn&) = default;

    // The cell's clip rectangle: x to x + width, top to bottom of the row.
    RECT CellRect(const RECT& row) const { return RECT{x, row.top, x + width, row.bottom}; }
    // One line, vertically centred in the row, clipped to the cell.
    void DrawCentredText(CDC& dc, const RECT& row, const std::string& text) const;
    // The line along the top of the row from left to x + width.
    void DrawTopLine(CDC& dc, const RECT& row, int32_t left) const;

    EventInstance m_row;

private:
    uint32_t m_portraitWeight;
    uint32_t m_landscapeWeight;
    std::string m_title;
};

// The widths of columns set side by side across usable, each by its weight;
// where wide's weight gives it less than needed, it takes needed (at most
// all of usable) and the others share what it leaves.
std::vector<int64_t> ColumnShares(const std::vector<CColumn*>& columns, bool portrait, int64_t usable,
                                  const CColumn* wide, int64_t needed);
// The space kept between two columns' texts, in device pixels: two blanks
// of the selected font, so that it reads as a gap at any resolution, and
// never less than least.
int32_t ColumnGap(CDC& dc, int32_t least);

// A cell that prints on the first page of its row only, on one line.
class CSingleline_column : public CColumn {
public:
    bool DrawCell(CDC& dc, const RECT& cell, const CScheduleEvent& event, int32_t firstLine,
                  int32_t& linesDrawn) override;
    // The column's text of the event; the total columns add the event to
    // their totals, so it runs once per printed row.
    virtual void GetText(const CScheduleEvent& event, std::string& text) = 0;

protected:
    using CColumn::CColumn;
    ~CSingleline_column() = default;
};

// A cell whose text wraps to the column width and goes on over pages.
class CMultiline_column : public CColumn {
public:
    bool DrawCell(CDC& dc, const RECT& cell, const CScheduleEvent& event, int32_t firstLine,
                  int32_t& linesDrawn) override;
    virtual void GetText(const CScheduleEvent& event, std::string& text) = 0;

protected:
    using CColumn::CColumn;
    ~CMultiline_column() = default;
    // The text the cell wraps at its width in dc's font: GetText's, unless
    // the column chooses its own line ends.
    virtual void GetCellText(CDC& dc, const CScheduleEvent& event, std::string& text) { (void)dc, GetText(event, text); }
};

// The text of a length: "%dh " with the hours when there are 60 minutes or
// more, then "%dm " with the minutes when not 0 (seconds rounded to the
// nearest minute). zeroMinutes: a length under half a minute prints "0m ".
std::string DurationText(uint64_t seconds, bool zeroMinutes);
// The seconds an event lasts; an end before the start (damaged data) lasts 0.
uint64_t EventSeconds(const CScheduleEvent& event);

class CColumn_DateTime : public CMultiline_column {
public:
    CColumn_DateTime();
    // The row's occurrence: its start's and its end's time of day joined by
    // "-"; the date is the day heading's, except that an occurrence running
    // into another day has the date before each time, as its box shows.
    void GetText(const CScheduleEvent& event, std::string& text) override;
    // The width of the widest text the column can show in the selected
    // font: the locale's widest time of day, start and end.
    int32_t WidestText(CDC& dc) const;
    // The width of the row's start and end times on one line in the selected
    // font, with the marks of an hour the clock repeats (a date has a line
    // of its own and is left out).
    int32_t TimesWidth(CDC& dc, const CScheduleEvent& event) const;
    // The widest TimesWidth of the rows that show a time the clock repeats,
    // in the selected font; 0 for none. Leaves the row instance at the last
    // one measured.
    int32_t WidestMarkedTimes(CDC& dc, IScheduleServer& service, const std::vector<EventInstance>& rows);
    bool showStart = true;
    bool showEnd = true;

protected:
    // GetText's pieces, each date and each time whole on a line: a line
    // breaks only between a date and its time or after the "-".
    void GetCellText(CDC& dc, const CScheduleEvent& event, std::string& text) override;

private:
    // A date or a time (the start's with the "-") and what joins it to the
    // piece before.
    struct Piece {
        std::string joint;
        std::string text;
        bool date = false;
    };
    std::vector<Piece> Pieces(const CScheduleEvent& event) const;
};

class CColumn_Actual : public CSingleline_column {
public:
    CColumn_Actual();
    void GetText(const CScheduleEvent& event, std::string& text) override;
    void ResetGrandTotal() override { m_grandTotal = 0; }
    void DrawGrandTotal(CDC& dc, const RECT& row) override;
    void ResetGroupTotal() override { m_groupTotal = 0; }
    void DrawGroupTotal(CDC& dc, const RECT& row) override;
    uint64_t GetGrandTotal() const { return m_grandTotal; }
    uint64_t GetGroupTotal() const { return m_groupTotal; }

private:
    uint64_t m_grandTotal = 0;
    uint64_t m_groupTotal = 0;
};

class CColumn_ScheduledBy : public CMultiline_column {
public:
    CColumn_ScheduledBy();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

// The description; its total rows print the report's captions.
class CColumn_EventDescription : public CMultiline_column {
public:
    CColumn_EventDescription();
    void GetText(const CScheduleEvent& event, std::string& text) override;
    void DrawGrandTotal(CDC& dc, const RECT& row) override;
    void DrawGroupTotal(CDC& dc, const RECT& row) override;
    std::string groupCaption;
    std::string grandCaption;
};

class CColumn_Agenda : public CMultiline_column {
public:
    CColumn_Agenda();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

// The label's name; " None" prints an empty cell.
class CColumn_Label : public CMultiline_column {
public:
    CColumn_Label();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

// The keyword's name.
class CColumn_Location : public CMultiline_column {
public:
    CColumn_Location();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

class CColumn_Attendees : public CMultiline_column {
public:
    CColumn_Attendees();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

// Shared by the two count columns.
class CCountColumn : public CSingleline_column {
public:
    void ResetGrandTotal() override { m_grandTotal = 0; }
    void DrawGrandTotal(CDC& dc, const RECT& row) override;
    void ResetGroupTotal() override { m_groupTotal = 0; }
    void DrawGroupTotal(CDC& dc, const RECT& row) override;
    int64_t GetGrandTotal() const { return m_grandTotal; }
    int64_t GetGroupTotal() const { return m_groupTotal; }

protected:
    using CSingleline_column::CSingleline_column;
    ~CCountColumn() = default;
    // Adds n to both totals; text becomes its decimal digits.
    void Count(int64_t n, std::string& text);

private:
    int64_t m_grandTotal = 0;
    int64_t m_groupTotal = 0;
};

// The number of the event's names; with personsOnly, of those that load and
// are persons.
class CColumn_Total_Attendees : public CCountColumn {
public:
    CColumn_Total_Attendees();
    void GetText(const CScheduleEvent& event, std::string& text) override;
    bool personsOnly = false;
};

class CColumn_Contacts : public CMultiline_column {
public:
    CColumn_Contacts();
    void GetText(const CScheduleEvent& event, std::string& text) override;
    bool withAddresses = false;
    bool withPhones = false;
};

class CColumn_Total_Contacts : public CCountColumn {
public:
    CColumn_Total_Contacts();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

class CColumn_CustomField1 : public CMultiline_column {
public:
    CColumn_CustomField1();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

class CColumn_CustomField2 : public CMultiline_column {
public:
    CColumn_CustomField2();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};

class CColumn_Link : public CMultiline_column {
public:
    CColumn_Link();
    void GetText(const CScheduleEvent& event, std::string& text) override;
};
