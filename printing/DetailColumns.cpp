/*
 * Draws the cells, titles and totals of the columns in which events are listed as table rows.
 * ColumnShares divides the width among the columns by weight, and DrawCell then draws one event's
 * cell and returns whether it is finished. A multi-line cell that does not fit goes on at a later
 * call, which passes the number of its first line still to draw. The duration and count columns
 * add to their totals while fetching a cell's text, so that text has to be fetched once per row.
 * The date and time column builds its text from pieces, so that lines break between times and not
 * inside them.
 */
#include "printing/DetailColumns.h"

#include <algorithm>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/OccurrenceInstants.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleEventLookup.h"
#include "model/ScheduleName.h"
#include "model/StreamText.h"
#include "platform/ui/DC.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "views/framework/EventDrawer.h"

namespace {

// Left/top alignment for the length of one drawing operation.
class CColumnAlignScope {
public:
    explicit CColumnAlignScope(CDC& dc) : m_dc(dc), m_previous(dc.SetTextAlign(TA_LEFT | TA_TOP)) {}
    ~CColumnAlignScope() { m_dc.SetTextAlign(m_previous); }
    // A copy would restore the alignment a second time, so copying is ruled out.
    CColumnAlignScope(const CColumnAlignScope&) = delete;
    CColumnAlignScope& operator=(const CColumnAlignScope&) = delete;

private:
    CDC& m_dc;
    uint32_t m_previous;
};

}  // namespace

// ---- CColumn ----

CColumn::CColumn(uint32_t portraitWeight, uint32_t landscapeWeight, const std::string& title)
    : m_portraitWeight(portraitWeight), m_landscapeWeight(landscapeWeight)
{
    SetTitle(title);
}

void CColumn::SetTitle(const std::string& text)
{
    // The constructor sets its title through here too, so a title is cut to kMaxTitleLength either
    // way.
    m_title = TruncateText(text, kMaxTitleLength);
}

void CColumn::DrawTitle(CDC& dc, int32_t top, int32_t height) const
{
    CColumnAlignScope align(dc);
    RECT box{x, top, x + width, top + height};
    dc.DrawText(m_title, box, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The centring is vertical only; the text starts at the column's left edge. Empty text draws
// nothing, which is how a total of zero can stay blank.
void CColumn::DrawCentredText(CDC& dc, const RECT& row, const std::string& text) const
{
    if (text.empty())
        return;
    CColumnAlignScope align(dc);
    RECT box = CellRect(row);
    dc.DrawText(text, box, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CColumn::DrawTopLine(CDC& dc, const RECT& row, int32_t left) const
{
    dc.MoveTo(left, row.top);
    dc.LineTo(x + width, row.top);
}

// ---- cells ----

bool CSingleline_column::DrawCell(CDC& dc, const RECT& cell, const CScheduleEvent& event, int32_t firstLine,
                                  int32_t& linesDrawn)
{
    linesDrawn = 0;
    // A single-line cell belongs to the first page of its row: its text (and
    // a total column's count) is taken once per row.
    if (firstLine != 0)
        return true;
    // Checked before GetText, because a total column counts the event there. A cell turned away
    // for lack of room and drawn later would otherwise be counted twice.
    if (cell.bottom - cell.top < GetLineHeight(dc))
        return false;
    std::string text;
    GetText(event, text);
    CColumnAlignScope align(dc);
    const RECT clip = CellRect(cell);
    // Text that is too long is cut off at the cell's edge, not wrapped.
    dc.ExtTextOut(x, cell.top, ETO_CLIPPED, &clip, text);
    linesDrawn = 1;
    return true;
}

bool CMultiline_column::DrawCell(CDC& dc, const RECT& cell, const CScheduleEvent& event, int32_t firstLine,
                                 int32_t& linesDrawn)
{
    linesDrawn = 0;
    const int32_t lineHeight = GetLineHeight(dc);
    // Counts whole lines only: a cell 50 high with lines of 12 fits 4.
    const int32_t fit = lineHeight > 0 ? (cell.bottom - cell.top) / lineHeight : 0;
    if (fit <= 0)
        return false;
    std::string text;
    // The text is fetched and wrapped from its start on each call, and the drawer begins at
    // firstLine. The width, font and text must therefore stay the same while a row runs over
    // several pages, or lines would be lost or repeated.
    GetCellText(dc, event, text);
    CColumnAlignScope align(dc);
    Format::CLinesDrawer drawer(dc, CRect(x, cell.top, x + width, cell.bottom), firstLine, fit, lineHeight);
    Format::CEqualLinesPage form(width);
    const int32_t total = WrapTextLines(dc, text, 0, form, drawer, false, 0);
    // Leaves out the lines of earlier pages and those that do not fit. With 10 lines received,
    // firstLine 4 and room for 4, it gives 4.
    linesDrawn = std::min(std::max(drawer.Received() - firstLine, 0), fit);
    return firstLine + fit >= total;
}

// ---- durations ----

std::string DurationText(uint64_t seconds, bool zeroMinutes)
{
    // Rounds to the nearest minute: 89 seconds make 1 minute, 90 make 2.
    const uint64_t minutes = (seconds + 30) / 60;
    std::string text;
    if (minutes >= 60)
        text = FormatText("%dh ", {minutes / 60});
    // Full hours show no minutes, so 7200 seconds give "2h ". Less than half a minute gives an
    // empty text, or "0m " when zeroMinutes is set.
    if (minutes % 60 != 0 || (zeroMinutes && minutes == 0))
        text += FormatText("%dm ", {minutes % 60});
    return text;
}

uint64_t EventSeconds(const CScheduleEvent& event)
{
    const CScheduleEventInfo& info = event.GetInfo();
    // Measured in UTC, so a change of the clocks during the event does not alter its length. An
    // end before the start counts as zero, since the unsigned result would otherwise be huge.
    const int64_t length = info.EndIn(CScheduleEventInfo::kUtcTimes) - info.StartIn(CScheduleEventInfo::kUtcTimes);
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

// ---- the columns ----

CColumn_DateTime::CColumn_DateTime() : CMultiline_column(80, 110, "Date/Time") {}

std::vector<CColumn_DateTime::Piece> CColumn_DateTime::Pieces(const CScheduleEvent& event) const
{
    EventInstance row = m_row;
    // m_row holds the occurrence set for the current row. If it belongs to a different event, the
    // event's own start and end are used instead.
    if (row.eventID != event.GetID())
        row = EventInstance(event.GetID(), false,
                            TimeRange(CDateTime(event.GetInfo().GetStart()), CDateTime(event.GetInfo().GetEnd())));
    std::vector<Piece> pieces;
    const ShownTimes shown = ShownTimesOf(event.GetInfo(), row.start, row.end);
    const TimeMarks& marks = shown.marks;
    // Adds a date piece only when the occurrence needs one, then the time. The mark and the dash
    // stay in the time's piece, so a line can break after them but not before.
    const auto add = [&](int64_t moment, const std::string& mark, const char* after) {
        const std::string date = OccurrenceDatePrefix(row, moment);
        std::string joint;
        if (!date.empty()) {
            // The prefix ends in the blank that joins it to the time.
            pieces.push_back({"", date.substr(0, date.size() - 1), true});
            // Gives back the blank cut from the date, and only where date and time share a line.
            joint = " ";
        }
        pieces.push_back({joint, CDateTime(moment).FormatTime() + mark + after});
    };
    // A range whose ends are in the same copy names it once, at its end.
    if (showStart)
        add(row.start, showEnd && marks.start == marks.end ? std::string() : marks.start, showEnd ? "-" : "");
    if (showEnd)
        add(shown.end, marks.end, "");
    return pieces;
}

void CColumn_DateTime::GetText(const CScheduleEvent& event, std::string& text)
{
    text.clear();
    for (const Piece& piece : Pieces(event))
        text += piece.joint + piece.text;
}

void CColumn_DateTime::GetCellText(CDC& dc, const CScheduleEvent& event, std::string& text)
{
    // A wrap at the column's width would break inside a time, after its
    // ":" (or a date, after a "/"): the lines end here between pieces, so
    // the wrap finds each line fitting. A piece wider than the column alone
    // still wraps.
    text.clear();
    std::string line;
    for (const Piece& piece : Pieces(event)) {
        if (line.empty()) {
            line = piece.text;
            continue;
        }
        // The joint is used only if both pieces fit on one line. The pieces "5/1", "9:00-" and
        // "10:00" in a column with room for the first two become "5/1 9:00-" and, on the next
        // line, "10:00".
        const std::string longer = line + piece.joint + piece.text;
        if (dc.GetTextExtent(longer).cx <= width) {
            line = longer;
            continue;
        }
        text += line + "\n";
        line = piece.text;
    }
    text += line;
}

// Divides usable by weight, but gives wide the needed width when its share is smaller. Weights 80,
// 100 and 120 on 600 give 160, 200 and 240. If the first needs 200, the others share the remaining
// 400 by 100 and 120 of 220 and get 181 and 218. Shares are rounded down, so a few units can be
// left over.
std::vector<int64_t> ColumnShares(const std::vector<CColumn*>& columns, bool portrait, int64_t usable,
                                  const CColumn* wide, int64_t needed)
{
    int64_t sum = 0;
    for (const CColumn* column : columns)
        sum += column->GetWeight(portrait);
    // Reads usable and sum by reference. Once the wide column has been taken out below, the same
    // call therefore divides what remains. A sum of zero gives zero shares instead of a division
    // by zero.
    const auto shareOf = [&](const CColumn* column) {
        return sum == 0 ? 0 : int64_t{column->GetWeight(portrait)} * usable / sum;
    };
    int64_t wideShare = -1;
    // A wide column that is not in the list is ignored, as its weight is not part of the sum.
    if (wide != nullptr && std::find(columns.begin(), columns.end(), wide) != columns.end() &&
        needed > shareOf(wide)) {
        // It can take no more than the whole width. In that case the other columns get nothing.
        wideShare = std::min(needed, usable);
        usable -= wideShare;
        sum -= wide->GetWeight(portrait);
    }
    std::vector<int64_t> shares;
    for (const CColumn* column : columns)
        shares.push_back(column == wide && wideShare >= 0 ? wideShare : shareOf(column));
    return shares;
}

int32_t ColumnGap(CDC& dc, int32_t least)
{
    // Measured in the font selected at the time, so the font has to be selected before the call.
    return std::max(least, static_cast<int32_t>(dc.GetTextExtent("  ").cx));
}

// Dates are left out, since GetCellText can put a date on a line of its own. What is measured is
// the start and end times side by side, with their marks and the dash.
int32_t CColumn_DateTime::TimesWidth(CDC& dc, const CScheduleEvent& event) const
{
    std::string times;
    for (const Piece& piece : Pieces(event))
        if (!piece.date)
            times += piece.text;
    return dc.GetTextExtent(times).cx;
}

int32_t CColumn_DateTime::WidestMarkedTimes(CDC& dc, IScheduleServer& service, const std::vector<EventInstance>& rows)
{
    int32_t widest = 0;
    for (const EventInstance& row : rows) {
        // An end laid out after a repeated hour's first copy may be written
        // marked, at the second of two midnights.
        if (!IsRepeatedLocalTime(row.start) && !IsRepeatedLocalTime(row.end) && !IsRepeatedLocalTime(row.end - 1))
            continue;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(row.eventID));
        if (!event)
            continue;
        // Pieces takes its times from this row. It stays set after the call, so the row has to be
        // set again before a cell is drawn.
        SetRowInstance(row);
        widest = std::max(widest, TimesWidth(dc, *event));
    }
    return widest;
}

// Finds the widest hour first and then the widest minute within it, which takes 84 measurements
// instead of 1440. The marks of repeated hours are not included; WidestMarkedTimes measures those.
int32_t CColumn_DateTime::WidestText(CDC& dc) const
{
    if (!showStart && !showEnd)
        return 0;
    // The hour with its designator first, then the minutes at that hour.
    int64_t widestAt = 0;
    // Leaves the time of the widest text in widestAt, which is the starting point of the second
    // search. Of equally wide texts the first one wins.
    const auto widestOf = [&](int64_t from, int64_t step, int count) {
        std::string widest;
        int32_t most = -1;
        for (int i = 0; i < count; ++i) {
            const std::string text = CDateTime(from + i * step).FormatTime();
            const int32_t width = dc.GetTextExtent(text).cx;
            if (width > most) {
                most = width;
                widest = text;
                widestAt = from + i * step;
            }
        }
        return widest;
    };
    widestOf(0, 3600, 24);
    const std::string time = widestOf(widestAt, 60, 60);
    std::string range = showStart ? time : std::string();
    if (showStart && showEnd)
        range += "-";
    if (showEnd)
        range += time;
    return dc.GetTextExtent(range).cx;
}

// The two numbers are weights for portrait and landscape, not widths. ColumnShares turns them into
// widths.
CColumn_Actual::CColumn_Actual() : CSingleline_column(55, 55, "Duration") {}

void CColumn_Actual::GetText(const CScheduleEvent& event, std::string& text)
{
    const uint64_t seconds = EventSeconds(event);
    // The totals add up exact seconds and are rounded only when printed. Three events of 20
    // seconds each show an empty cell, but their total shows "1m ".
    m_grandTotal += seconds;
    m_groupTotal += seconds;
    text = DurationText(seconds, false);
}

void CColumn_Actual::DrawGroupTotal(CDC& dc, const RECT& row)
{
    DrawTopLine(dc, row, x);
    // A group without any duration shows "0m ", while a grand total of zero is left blank.
    DrawCentredText(dc, row, DurationText(m_groupTotal, true));
}

void CColumn_Actual::DrawGrandTotal(CDC& dc, const RECT& row)
{
    DrawCentredText(dc, row, DurationText(m_grandTotal, false));
}

CColumn_ScheduledBy::CColumn_ScheduledBy() : CMultiline_column(90, 90, "Scheduled By") {}

// Only reads the event and keeps no total, so it may be called again for each page a long cell
// runs over.
void CColumn_ScheduledBy::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetScheduledByText();
}

CColumn_EventDescription::CColumn_EventDescription() : CMultiline_column(100, 120, "Description") {}

void CColumn_EventDescription::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetTitleText();
}

void CColumn_EventDescription::DrawGroupTotal(CDC& dc, const RECT& row)
{
    // The line reaches into the margin the day bars take.
    DrawTopLine(dc, row, x - static_cast<int32_t>(3 * unit));
    DrawCentredText(dc, row, groupCaption);
}

void CColumn_EventDescription::DrawGrandTotal(CDC& dc, const RECT& row)
{
    DrawCentredText(dc, row, grandCaption);
}

CColumn_Agenda::CColumn_Agenda() : CMultiline_column(100, 120, "Agenda") {}

void CColumn_Agenda::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetAgendaText();
}

CColumn_Label::CColumn_Label() : CMultiline_column(65, 80, "Label") {}

void CColumn_Label::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetLabelText();
    // An event without a label has the text of the "none" entry, which is printed as an empty
    // cell.
    if (text == LoadStringResource(kNoneItemText))
        text.clear();
}

CColumn_Location::CColumn_Location() : CMultiline_column(65, 80, "Keyword") {}

void CColumn_Location::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetKeywordText();
}

CColumn_Attendees::CColumn_Attendees() : CMultiline_column(120, 120, "Names") {}

void CColumn_Attendees::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetNamesText();
}

// Adding and formatting go together, so each call counts: the text must be asked for once per row
// for the totals to be right.
void CCountColumn::Count(int64_t n, std::string& text)
{
    m_grandTotal += n;
    m_groupTotal += n;
    text = FormatText("%d", {n});
}

void CCountColumn::DrawGroupTotal(CDC& dc, const RECT& row)
{
    DrawTopLine(dc, row, x);
    // A count of zero is printed as "0", unlike the duration column's blank grand total.
    DrawCentredText(dc, row, FormatText("%d", {m_groupTotal}));
}

void CCountColumn::DrawGrandTotal(CDC& dc, const RECT& row)
{
    DrawCentredText(dc, row, FormatText("%d", {m_grandTotal}));
}

CColumn_Total_Attendees::CColumn_Total_Attendees() : CCountColumn(25, 25, "#") {}

void CColumn_Total_Attendees::GetText(const CScheduleEvent& event, std::string& text)
{
    int64_t n = 0;
    // Counting persons takes a lookup of each attendee, and IDs that are not found are left out.
    // Of five attendees, one of them not a person and one not found, 3 are counted; without
    // personsOnly all 5 are.
    if (personsOnly) {
        for (int32_t id : event.GetAttendees()) {
            TAutoPtr<CScheduleName> name;
            name.Reset(FindNameOrNull(id));
            if (name && name->IsPerson())
                ++n;
        }
    } else {
        n = static_cast<int64_t>(event.GetAttendees().GetCount());
    }
    Count(n, text);
}

CColumn_Contacts::CColumn_Contacts() : CMultiline_column(80, 120, "Contacts") {}

void CColumn_Contacts::GetText(const CScheduleEvent& event, std::string& text)
{
    // Both flags change the text and so its line breaks. They must stay as they are while a row
    // goes on from one page to the next.
    text = event.GetLinkedContactsText(withAddresses, withPhones);
}

// A small weight suits a number. Beside the contacts column's 120 in landscape, 25 takes 100 of a
// width of 580 and leaves 480.
CColumn_Total_Contacts::CColumn_Total_Contacts() : CCountColumn(25, 25, "#") {}

void CColumn_Total_Contacts::GetText(const CScheduleEvent& event, std::string& text)
{
    Count(static_cast<int64_t>(event.GetLinkedContacts().GetCount()), text);
}

CColumn_CustomField1::CColumn_CustomField1() : CMultiline_column(90, 90, "Custom Field1") {}

void CColumn_CustomField1::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetCustomField1Text();
}

CColumn_CustomField2::CColumn_CustomField2() : CMultiline_column(90, 90, "Custom Field2") {}

void CColumn_CustomField2::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetCustomField2Text();
}

CColumn_Link::CColumn_Link() : CMultiline_column(100, 120, "Link") {}

void CColumn_Link::GetText(const CScheduleEvent& event, std::string& text)
{
    text = event.GetWebLinkText();
}
