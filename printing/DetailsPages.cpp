/*
 * Prints the agenda of each collected event on pages of its own, the first of them headed by a
 * summary of the event. Add collects the events, Layout records their pages and PlayDetailsPage
 * draws one recording, so it has nothing to play before Layout. For each event one AgendaPageText
 * holds the wrapped lines and how many are printed, which lets the text go on from page to page.
 */
#include "printing/DetailsPages.h"

#include <algorithm>
#include <cstdio>

#include <QPainter>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "printing/PrintStrings.h"
#include "printing/PrintingView.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"

namespace {

// Keeps the lines of a wrap.
class CAgendaLines : public Format::ITextOut {
public:
    explicit CAgendaLines(std::vector<QString>& lines) : m_lines(lines) {}
    // Copies the characters, so the kept lines do not depend on the wrapping code's buffer.
    void OutputLine(const QChar* text, int32_t length) override { m_lines.emplace_back(text, length); }

private:
    std::vector<QString>& m_lines;
};

std::string WithoutFinalBlank(std::string text)
{
    // Takes off one blank at most; a blank at the end would push the centred heading to the left.
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string FormatSummaryTime(int64_t moment, const std::string& mark)
{
    const CDateTime when(moment);
    return when.FormatTime() + mark + when.FormatDateTime(", %A, %B %d, %Y", false);
}

}  // namespace

bool AgendaPageText::DrawPart(CDC& dc, const CRect& area)
{
    const int saved = dc.SaveDC();
    const double scale = DeviceScaleY(dc);
    dc.SelectObject(CTNRFont(-static_cast<int32_t>(10 * scale), false));
    const int32_t height = std::max(1, GetLineHeight(dc));
    if (!m_wrapped) {
        // Wrapped once for the whole text: every page has the same width.
        m_wrapped = true;
        Format::CEqualLinesPage form(area.Width());
        CAgendaLines out(m_lines);
        WrapTextLines(dc, m_text, 0, form, out, false, 0);
    }
    // Only whole lines count: 100 pixels at a line height of 16 hold 6 lines, so 10 lines print as
    // 6 and then 4. A summary that ran past the bottom makes the area's height negative, which
    // gives 0 lines. The line height of at least 1 rules out a division by zero.
    const int32_t fit = std::max(0, area.Height() / height);
    const int32_t last = std::min(LineCount(), m_printed + fit);
    int32_t y = area.top;
    for (int32_t i = m_printed; i < last; ++i, y += height)
        dc.ExtTextOut(area.left, y, ETO_CLIPPED, &area, m_lines[static_cast<size_t>(i)]);
    m_printed = last;
    dc.RestoreDC(saved);
    return m_printed >= LineCount();
}

CDetailsPages::CDetailsPages() = default;

CDetailsPages::~CDetailsPages() = default;

void CDetailsPages::Add(const EventInstance& instance)
{
    // The first occurrence added for an event stands for it; later ones are ignored, so its agenda
    // prints once.
    if (m_events.Contains(instance.eventID))
        return;
    m_events.Add(instance.eventID);
    m_occurrences[instance.eventID] = instance;
}

void CDetailsPages::Clear()
{
    DeletePages();
    m_events.clear();
}

void CDetailsPages::DeletePages()
{
    m_pages.clear();
}

void CDetailsPages::Layout(CDC& dc, const CRect& rect)
{
    // Old pages go first, so a call without a server or paint device leaves none.
    DeletePages();
    IScheduleServer* service = CurrentScheduleServer();
    const QPaintDevice* device = dc.GetPainter() != nullptr ? dc.GetPainter()->device() : nullptr;
    if (service == nullptr || device == nullptr)
        return;
    for (int32_t id : m_events) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(id));
        if (!event || !event->GetAgenda().HasData())
            continue;
        AgendaPageText text(event->GetAgendaText());
        if (event->GetAgendaText().empty())
            continue;
        const std::string title = event->GetTitleText();
        for (int32_t number = 1;; ++number) {
            auto page = std::make_unique<CRecordedPage>(*device);
            // Compared after drawing to see whether the page took any line. Page 1 is exempt: its
            // summary may fill the page, and the agenda then begins on page 2.
            const int32_t before = text.LinesPrinted();
            bool done = false;
            {
                CDC pageDC(page.get());
                pageDC.SetPrinter(true);
                CRect area = rect;
                DrawPageFooter(pageDC, title, number, area);
                if (number == 1)
                    DrawSummary(pageDC, *event, area);
                done = text.DrawPart(pageDC, area);
            }
            // A page without the summary that holds no line would be
            // followed by more of the same.
            if (number > 1 && text.LinesPrinted() == before)
                break;
            m_pages.push_back(std::move(page));
            if (done)
                break;
        }
    }
}

bool CDetailsPages::PlayDetailsPage(CDC& dc, const CRect& rect, int32_t index) const
{
    if (index < 0 || index >= GetPageCount())
        return false;
    return m_pages[static_cast<size_t>(index)]->Play(dc, rect);
}

void CDetailsPages::DrawPageFooter(CDC& dc, const std::string& title, int32_t page, CRect& area)
{
    const CFont previous = dc.SelectObject(CArialFont(-static_cast<int32_t>(8 * DeviceScaleY(dc)), false, false));
    DrawFooterLine(FormatPrintStamp(PrintNow()), dc, area, LoadStringResource(IDS_PRINT_AGENDA_FOR) + title,
                   "-" + std::to_string(page) + "-", true, DeviceScaleX(dc));
    dc.SelectObject(previous);
}

std::string FormatDetailsDuration(int64_t seconds)
{
    // Keeps only the part beyond whole days, and the second remainder lifts negative values: 90000
    // seconds give 3600 and print as "01 hrs. 00 mins.", while -60 gives 86340, or 23 hours 59
    // minutes.
    const int64_t part = ((seconds % 86400) + 86400) % 86400;
    char text[40];
    std::snprintf(text, sizeof text, "%02d hrs. %02d mins.", static_cast<int>(part / 3600),
                  static_cast<int>(part % 3600 / 60));
    return text;
}

// Moves area.top below what it draws; Layout hands the rest of the area to the agenda text.
void CDetailsPages::DrawSummary(CDC& dc, const CScheduleEvent& event, CRect& area) const
{
    const int saved = dc.SaveDC();
    const double s = DeviceScaleY(dc);
    const auto units = [s](double n) { return static_cast<int32_t>(n * s); };
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(CArialFont(-units(14), true, false));
    area.top += units(20);
    CRect heading = area;
    area.top += dc.DrawText(WithoutFinalBlank(LoadStringResource(95)), heading,
                            DT_CENTER | DT_SINGLELINE | DT_NOPREFIX) +
                units(20);

    const CTNRFont bold(-units(10), true);
    const CTNRFont regular(-units(10), false);
    dc.SelectObject(regular);
    int32_t row = GetLineHeight(dc);
    dc.SelectObject(bold);
    // Labels are bold and values regular, so the taller of the two fonts sets the least row
    // height.
    row = std::max(row, GetLineHeight(dc)) + units(4);

    // The occurrence's own times: a series keeps its time of day in its
    // own zone, which need not be this one's across a clock change.
    const auto found = m_occurrences.find(event.GetID());
    const int64_t start = found != m_occurrences.end() ? found->second.start : event.GetInfo().GetStart();
    const int64_t end = found != m_occurrences.end() ? found->second.end : event.GetInfo().GetEnd();
    const ShownTimes shown = ShownTimesOf(event.GetInfo(), start, end);
    const TimeMarks& marks = shown.marks;
    const std::pair<uint32_t, std::string> rows[] = {
        {IDS_PRINT_DESCRIPTION, event.GetTitleText()},
        {IDS_PRINT_START_TIME, FormatSummaryTime(start, marks.start)},
        {IDS_PRINT_END_TIME, FormatSummaryTime(shown.end, marks.end)},
        {IDS_PRINT_DURATION, FormatDetailsDuration(event.GetInfo().GetDuration())},
        {94, event.GetLabelText()},
        {92, event.GetKeywordText()},
        {IDS_PRINT_SCHEDULED_BY, event.GetScheduledByText()},
        {239, event.GetNamesText()},
        {272, event.GetLinkedContactsText(false, true)},
    };
    int32_t labelWidth = 0;
    // The bold font is still selected from the height measurement, and the labels are drawn in it,
    // so their widths match. Selecting another font before this loop would misplace the value
    // column.
    for (const auto& [label, value] : rows)
        labelWidth = std::max(labelWidth, dc.GetTextExtent(LoadStringResource(label)).cx);
    const int32_t gap = dc.GetTextExtent("WWW").cx;
    for (const auto& [label, value] : rows) {
        dc.SelectObject(bold);
        dc.ExtTextOut(area.left, area.top, ETO_CLIPPED, &area, LoadStringResource(label));
        dc.SelectObject(regular);
        CRect box(area.left + gap + labelWidth, area.top, area.right, area.top + row);
        // DT_CALCRECT draws nothing but changes its rectangle, so it works on a copy.
        CRect measured = box;
        const int32_t height = dc.DrawText(value, measured, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        // A value of several lines gets the room it needs.
        box.bottom = std::max(box.bottom, box.top + height);
        dc.DrawText(value, box, DT_WORDBREAK | DT_NOPREFIX);
        // The next row starts lower by at least row: with row 24 and 4 units being 8 pixels, a
        // value 16 high moves it by 24 and one 48 high by 56.
        area.top += height + units(4) > row ? height + units(4) : row;
    }
    area.top += units(4);
    // A pen of width 0 draws one pixel wide at any resolution; the line parts the summary from the
    // agenda.
    dc.SelectObject(CPen(PS_SOLID, 0, MakeColorRef(0, 0, 0)));
    dc.MoveTo(area.left, area.top);
    dc.LineTo(area.right, area.top);
    area.top += units(10);
    dc.RestoreDC(saved);
}
