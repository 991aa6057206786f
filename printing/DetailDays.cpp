/*
 * Prints one day of a Detail List, plain or split under group labels, and stops where the page
 * runs out. DrawDay and DrawDayGrouped put down the day bar through DrawHeading, then DrawRows
 * loads the events the user may see and PrintDetailRow has the columns draw their cells. The
 * rectangle's top moves down as things are printed and the DayPrintPosition records what comes
 * next, so after a false result the caller goes on with the same position on a new page. Grouped
 * days need the labels from BuildDetailGroupLabels first; EventInDetailGroup matches events to
 * them by id.
 */
#include "printing/DetailDays.h"

#include <algorithm>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/ui/DC.h"
#include "printing/DetailColumns.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"

namespace {

constexpr uint32_t kNoGroupAssigned = 257;
// Flag 3 of an instance: the user may see the event's contents.
constexpr uint8_t kDetailViewBit = 0x08;
constexpr COLORREF kDayBarGray = MakeColorRef(224, 224, 224);

// Saves the context for one day's drawing and sets what it draws with.
class CDetailDayScope {
public:
    explicit CDetailDayScope(CDC& dc) : m_dc(dc), m_saved(dc.SaveDC())
    {
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.SetBkMode(TRANSPARENT);
    }
    // Runs on every return path, so a day that stops at the page foot still hands back the context
    // with its earlier font and text settings.
    ~CDetailDayScope() { m_dc.RestoreDC(m_saved); }
    // A copy would restore the same saved state a second time.
    CDetailDayScope(const CDetailDayScope&) = delete;
    CDetailDayScope& operator=(const CDetailDayScope&) = delete;

private:
    CDC& m_dc;
    int m_saved;
};

// Empty when no server is current or the event does not load; DrawRows tests for that before it
// draws.
TAutoPtr<CScheduleEvent> LoadDetailEvent(int32_t id)
{
    TAutoPtr<CScheduleEvent> event;
    if (IScheduleServer* service = CurrentScheduleServer())
        event.Reset(service->GetEvent(id));
    return event;
}

TAutoPtr<CScheduleName> LoadDetailName(IScheduleServer& service, int32_t id)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(service.GetName(id));
    return name;
}

// The group of a name when it has one that loads; a name whose group is
// gone counts as a name without group, in the labels and in the rows alike.
TAutoPtr<CScheduleName> LoadDetailGroup(IScheduleServer& service, const CScheduleName& name, int32_t& groupID)
{
    TAutoPtr<CScheduleName> group;
    // When the group has an id but does not load, groupID can still hold that id, so callers must
    // go by the returned pointer and not by the number.
    groupID = 0;
    if (name.GetGroupID(groupID))
        group = LoadDetailName(service, groupID);
    return group;
}

// Whether the event belongs under the group label (membership by id, so a
// label of another server's name or of a guest resolves nothing anew).
bool EventInDetailGroup(IScheduleServer& service, const CScheduleEvent& event, const DetailGroupLabel& label,
                        int32_t groupBy, const CIDList& sourceNames)
{
    const CIDList& names = event.GetAttendees();
    if (groupBy == 1)
        return std::any_of(label.ids.begin(), label.ids.end(), [&](int32_t id) { return names.Contains(id); });
    // Grouping by group looks only at names the report was made for; another attendee's group does
    // not bring the event under a label. An event can match several labels: with source names 4
    // (group 9) and 6 (no group) both attending, it prints under group 9 and again under the label
    // for no group.
    for (int32_t id : names) {
        if (!sourceNames.Contains(id))
            continue;
        const TAutoPtr<CScheduleName> name = LoadDetailName(service, id);
        if (!name)
            continue;
        int32_t group = 0;
        const bool hasGroup = LoadDetailGroup(service, *name, group) != nullptr;
        if (label.noGroup ? !hasGroup
                          : hasGroup && std::find(label.ids.begin(), label.ids.end(), group) != label.ids.end())
            return true;
    }
    return false;
}

}  // namespace

// Draws one page's share of a row and moves rect.top below it. The columns share one line count,
// the largest any of them drew: with cells of 1, 4 and 2 lines and a line height of 20, top moves
// by 80 and linesDone grows by 4. A false result means some cell goes on from linesDone on the
// next page.
bool PrintDetailRow(CDC& dc, const std::vector<CColumn*>& columns, const CScheduleEvent& event,
                    const EventInstance& instance, RECT& rect, int32_t& linesDone, int32_t rowLineHeight)
{
    bool allDone = true;
    int32_t most = 0;
    for (CColumn* column : columns) {
        int32_t lines = 0;
        column->SetRowInstance(instance);
        // DrawCell stands before the && so that it still runs for the columns after an unfinished
        // one; the other way round their cells would stay blank.
        allDone = column->DrawCell(dc, rect, event, linesDone, lines) && allDone;
        most = std::max(most, lines);
    }
    rect.top += most * rowLineHeight;
    linesDone += most;
    return allDone;
}

CFont DetailBoldFont(const LOGFONT& listFont)
{
    LOGFONT bold = listFont;
    bold.lfWeight = 700;
    CFont font;
    font.CreateFontIndirect(bold);
    return font;
}

// Labels are unique by text and sorted. Names that do not load are skipped, and a groupBy other
// than 1 or 2 gives no labels, which makes DrawDayGrouped print a plain day.
std::vector<DetailGroupLabel> BuildDetailGroupLabels(IScheduleServer& service, int32_t groupBy,
                                                     const CIDList& sourceNames)
{
    std::vector<DetailGroupLabel> labels;
    if (groupBy != 1 && groupBy != 2)
        return labels;
    bool someWithoutGroup = false;
    for (int32_t nameID : sourceNames) {
        const TAutoPtr<CScheduleName> name = LoadDetailName(service, nameID);
        if (!name)
            continue;
        std::string text;
        int32_t id = nameID;
        if (groupBy == 1) {
            text = name->GetUser().GetName();
        } else {
            int32_t groupID = 0;
            const TAutoPtr<CScheduleName> group = LoadDetailGroup(service, *name, groupID);
            if (!group) {
                someWithoutGroup = true;
                continue;
            }
            text = group->GetUser().GetName();
            id = groupID;
        }
        // Byte order, as std::string compares.
        auto at = std::lower_bound(labels.begin(), labels.end(), text,
                                   [](const DetailGroupLabel& label, const std::string& t) { return label.text < t; });
        // Inserting at the lower bound keeps the list sorted for the next search. Equal texts
        // share one label that collects their ids: names 3 and 8 with the same text give one label
        // with ids 3 and 8.
        if (at == labels.end() || at->text != text)
            at = labels.insert(at, DetailGroupLabel{text, {}, false});
        if (std::find(at->ids.begin(), at->ids.end(), id) == at->ids.end())
            at->ids.push_back(id);
    }
    // Added after the loop because it belongs last whatever its text, and an entry out of order
    // would upset the binary search above.
    if (someWithoutGroup)
        labels.push_back(DetailGroupLabel{LoadStringResource(kNoGroupAssigned), {}, true});
    return labels;
}

// Draws the day's bar and leaves rect.top at its lower edge. When the room is too small it returns
// false with nothing drawn and rect unchanged, so the caller can try the same heading again on the
// next page.
bool CDayEventsLV::DrawHeading(CDC& dc, RECT& rect, int32_t daysOnPage, int32_t rowLineHeight, bool grouped) const
{
    const CArialFont headingFont(Down(-7), true, false);
    const CFont listFont = dc.SelectObject(headingFont);
    const int32_t headingHeight = GetLineHeight(dc) + Down(2);
    // A later day's bar comes 3 units below the day before: the room
    // counts that gap, or the bar could be left alone at the page foot.
    const int32_t gap = daysOnPage > 0 ? Down(3) : 0;
    // Room for the bar and a first text line below it. With a heading height of 20, a row line of
    // 15 and 3 pixels for Down(3), a later ungrouped day needs 3 + 20 + 15 + 3 = 41 pixels.
    const int32_t room = gap + (grouped ? 2 * headingHeight : headingHeight) + rowLineHeight + Down(3);
    if (rect.bottom - rect.top < room) {
        // The rows are measured and drawn in the list font, so it has to be selected again on both
        // ways out.
        dc.SelectObject(listFont);
        return false;
    }
    rect.top += gap;

    const int32_t barLeft = rect.left - Across(5);
    const int32_t barBottom = rect.top + headingHeight;
    // The first day on a page sits right under the column headings' line.
    if (daysOnPage > 0) {
        dc.MoveTo(barLeft, rect.top);
        dc.LineTo(rect.right, rect.top);
    }
    // Right, lower and left sides in one stroke, each line starting where the last one ended.
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.right, barBottom);
    dc.LineTo(barLeft, barBottom);
    dc.LineTo(barLeft, rect.top);
    const RECT fill = grouped ? RECT{barLeft + Across(1), rect.top + Down(1), rect.right - Across(1), barBottom - Down(1)}
                              : RECT{barLeft + Across(1), rect.top + Down(1), rect.right, barBottom};
    dc.FillSolidRect(fill, kDayBarGray);

    RECT text{rect.left, rect.top, rect.right, barBottom};
    dc.DrawText(CDateTime(GetDay()).FormatLongDate(), text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc.SelectObject(listFont);
    rect.top = barBottom;
    return true;
}

// Starts at the row named by position.instance and goes on to the day's last row; if that row is
// not among the day's entries, nothing is printed and the result is true. On false, position names
// the unfinished row and its printed lines. gapForMissing leaves a row's gap for an event that
// does not load; grouped days pass false, as the gap would come again under each label.
template <class Belongs>
bool CDayEventsLV::DrawRows(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position, RECT& rect,
                            int32_t rowLineHeight, bool gapForMissing, Belongs belongs) const
{
    const std::vector<const Entry*> rows = InTimeOrder();
    // Instances have only an order to compare by here, so two are the same when neither comes
    // before the other.
    const auto same = [&](const Entry* entry) {
        return !(entry->first < position.instance) && !(position.instance < entry->first);
    };
    for (auto it = std::find_if(rows.begin(), rows.end(), same); it != rows.end(); ++it) {
        const Entry& row = **it;
        position.instance = row.first;
        if ((row.second->flags & kDetailViewBit) != 0) {
            const TAutoPtr<CScheduleEvent> event = LoadDetailEvent(row.first.eventID);
            if (event && belongs(*event)) {
                if (!PrintDetailRow(dc, columns, *event, row.first, rect, position.linesDone, rowLineHeight))
                    return false;
                rect.top += Down(5);
            } else if (!event && gapForMissing) {
                rect.top += Down(5);
            }
        }
        // Also reached for skipped rows, so a line count carried over from an earlier page cannot
        // cut the start of the next row.
        position.linesDone = 0;
    }
    return true;
}

bool CDayEventsLV::DrawDay(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position, RECT& rect,
                           int32_t daysOnPage) const
{
    CDetailDayScope scope(dc);
    const int32_t rowLineHeight = GetLineHeight(dc);
    if (!position.HasInstance()) {
        if (GetEvents().empty())
            return true;
        if (!DrawHeading(dc, rect, daysOnPage, rowLineHeight, false))
            return false;
        // Set only once the heading is down: after a failed heading the position still has no
        // instance, and the next page begins with the heading again.
        position.instance = InTimeOrder().front()->first;
        position.linesDone = 0;
        rect.top += Down(3);
    }
    return DrawRows(dc, columns, position, rect, rowLineHeight, true, [](const CScheduleEvent&) { return true; });
}

// The position steps through stages: group below 0 means no heading yet, no instance means the
// label comes next, an instance means rows are under way, and totalsPending means only the totals
// line is left. A page that ends inside a row of label 1 thus resumes in that row without
// repeating the bar or the label.
bool CDayEventsLV::DrawDayGrouped(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position,
                                  RECT& rect, int32_t daysOnPage, const DetailGrouping& grouping) const
{
    const std::vector<DetailGroupLabel>* labels = grouping.labels;
    IScheduleServer* service = CurrentScheduleServer();
    if (labels == nullptr || labels->empty() || grouping.sourceNames == nullptr || service == nullptr)
        return DrawDay(dc, columns, position, rect, daysOnPage);

    CDetailDayScope scope(dc);
    const int32_t rowLineHeight = GetLineHeight(dc);
    if (position.group < 0) {
        if (!DrawHeading(dc, rect, daysOnPage, rowLineHeight, true))
            return false;
        position.group = 0;
        position.linesDone = 0;
    }
    // Taken while the list font is still selected, since the bold font of the totals is derived
    // from it.
    const LOGFONT listFont = dc.GetCurrentFont().GetLogFont();
    for (size_t g = static_cast<size_t>(position.group); g < labels->size(); ++g) {
        const DetailGroupLabel& label = (*labels)[g];
        position.group = static_cast<int32_t>(g);
        if (!position.totalsPending) {
            if (!position.HasInstance()) {
                const CArialFont groupFont(Down(-7), true, false);
                const CFont previous = dc.SelectObject(groupFont);
                const int32_t labelHeight = GetLineHeight(dc);
                // Down(7) covers the 3 units above the label and the 2 on each side of the
                // separating line, counted even when no line is drawn; the row line keeps a label
                // from standing alone at the page foot.
                if (rect.bottom - rect.top < Down(7) + labelHeight + rowLineHeight) {
                    dc.SelectObject(previous);
                    // The label will open the next page, where there is no group above it to be
                    // separated from.
                    position.separator = false;
                    return false;
                }
                rect.top += Down(3);
                if (position.separator) {
                    rect.top += Down(2);
                    dc.MoveTo(rect.left - Across(5), rect.top);
                    dc.LineTo(rect.right, rect.top);
                    rect.top += Down(2);
                }
                const RECT clip{rect.left, rect.top, rect.right, rect.top + labelHeight};
                dc.ExtTextOut(rect.left, rect.top, ETO_CLIPPED, &clip, label.text);
                dc.SelectObject(previous);
                rect.top += labelHeight;
                if (GetEvents().empty())
                    position.instance = EventInstance();
                else
                    position.instance = InTimeOrder().front()->first;
                position.separator = true;
            }
            if (position.HasInstance()) {
                const bool done =
                    DrawRows(dc, columns, position, rect, rowLineHeight, false, [&](const CScheduleEvent& event) {
                        return EventInDetailGroup(*service, event, label, grouping.groupBy, *grouping.sourceNames);
                    });
                if (!done)
                    return false;
            }
            // Rows are marked as finished before the totals are tried. If the totals line does not
            // fit, the next page goes straight to it instead of printing the rows and adding them
            // up again.
            position.instance = EventInstance();
            position.totalsPending = true;
        }
        if (grouping.showDuration) {
            const CFont previous = dc.SelectObject(DetailBoldFont(listFont));
            const int32_t totalHeight = GetLineHeight(dc);
            if (rect.bottom - rect.top < totalHeight) {
                dc.SelectObject(previous);
                return false;
            }
            const RECT row{rect.left, rect.top, rect.right, rect.top + totalHeight};
            for (CColumn* column : columns) {
                column->unit = m_acrossUnit;
                column->DrawGroupTotal(dc, row);
                // Cleared only after printing, so the sums survive a page break before the totals
                // line and the next label starts from zero.
                column->ResetGroupTotal();
            }
            dc.SelectObject(previous);
            rect.top += totalHeight;
        }
        position.totalsPending = false;
    }
    return true;
}
