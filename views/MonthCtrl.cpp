/*
 * Shows a month as a grid of day cells that list their events as lines of text, and turns mouse
 * input into selecting, opening and moving events. The plain functions at the top map times and
 * points to cell indexes and back. The control puts an event into the days it meets, and the day
 * composes the text at once; painting and hit testing later share one layout, EnumShownEvents.
 * Points go from client to grid (scroll added) to cell coordinates. SetStartDate empties the
 * cells, so events must be added after it. Changes to events are left to the owner, which the
 * control calls.
 */
#include "views/MonthCtrl.h"

#include <algorithm>

#include <QKeyEvent>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/OccurrenceInstants.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "platform/ui/Wnd.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TimeOrder.h"
#include "views/framework/ViewData.h"

namespace {

constexpr uint32_t kMonthNoneText = 33453;
constexpr uint32_t kMonthMoveTimer = 1;
constexpr uint32_t kMonthMoveTimerMs = 200;
constexpr COLORREF kMonthTodayColor = MakeColorRef(255, 0, 0);
constexpr int32_t kMonthTodayWeight = 700;
constexpr int32_t kMonthBulletSize = 6;
// Two pixels more than the bullet's size, which leaves the gap before the text.
constexpr int32_t kMonthBulletIndent = 8;

// Noon itself counts as afternoon: 11:59 is 43140 seconds into the day and gives false, 12:00 is
// 43200 and gives true.
bool MonthIsPm(int64_t t)
{
    return t - DayStartOf(t) >= 12 * 3600;
}

// Cuts a two-character designator off the end of a time, "9:30AM" to "9:30". The caller must know
// that the text has one, as nothing is checked but the length.
void MonthDropLast2(std::string& text)
{
    if (text.size() >= 2)
        text.resize(text.size() - 2);
}

// Line breaks of any kind become blanks: a cell line never breaks.
std::string MonthOneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The '\r' of a pair is skipped and its '\n' gives the blank, so "a\r\nb" becomes "a b"
        // with one blank, not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
    }
    return out;
}

// Measures on a conversion DC, so it needs no window and can run in the constructor. The result is
// at least 1, so that lines advance even with an odd font.
int32_t MonthFontLineHeight(const CFont& font)
{
    CConversionDC conversion(MM_TEXT, 0, 0);
    conversion.DC().SelectObject(font);
    TEXTMETRIC tm;
    conversion.DC().GetTextMetrics(&tm);
    return std::max(1, tm.tmHeight + tm.tmExternalLeading);
}

}  // namespace

// ---- plain parts ------------------------------------------------------------------

CRect MonthCellRect(int32_t width, int32_t height, int32_t row, int32_t column)
{
    // The edges are multiplied before they are divided, in 64 bits. A cell's right edge is thus
    // computed just like the next one's left edge and no gap opens: a width of 100 over 7 columns
    // gives edges 0, 14, 28, 42, 57 and so on, with the spare pixels spread over the grid.
    const int64_t w = std::max(0, width);
    const int64_t h = std::max(0, height);
    return CRect(static_cast<int32_t>(column * w / kMonthColumns), static_cast<int32_t>(row * h / kMonthRows),
                 static_cast<int32_t>(w * (column + 1) / kMonthColumns),
                 static_cast<int32_t>(h * (row + 1) / kMonthRows));
}

int32_t MonthDayFromPoint(int32_t width, int32_t height, POINT point)
{
    // Outside on every side: a point left of or above the grid would divide
    // into a cell of another row or column.
    if (width <= 0 || height <= 0 || point.x < 0 || point.y < 0 || point.x >= width || point.y >= height)
        return -1;
    const int64_t row = int64_t{point.y} * kMonthRows / height;
    const int64_t column = int64_t{point.x} * kMonthColumns / width;
    // Cells count row by row from the top left: with 7 columns, row 2 and column 3 give 17.
    return static_cast<int32_t>(row * kMonthColumns + column);
}

// firstDate must be a midnight. Taking the start of t's day first keeps times before the grid
// negative: one hour before firstDate gives -1, where dividing the bare difference would round to
// 0.
int64_t MonthDayIndexOf(int64_t firstDate, int64_t t)
{
    return (DayStartOf(t) - firstDate) / kSecondsPerDay;
}

// Finds the first and last cell of [start, end), cut to the grid. False means that no cell is
// touched, and then first and last keep their values.
bool MonthDaySpan(int64_t firstDate, int64_t start, int64_t end, int32_t& first, int32_t& last)
{
    // The end is exclusive, hence end - 1 below: an event from 22:00 to midnight stays on one day
    // instead of reaching into the next.
    const int64_t a = MonthDayIndexOf(firstDate, start);
    // One of no length is on the day that holds it, at midnight too.
    const int64_t b = MonthDayIndexOf(firstDate, end > start ? end - 1 : start);
    if (b < 0 || a >= kMonthCells || b < a)
        return false;
    first = static_cast<int32_t>(std::max<int64_t>(a, 0));
    last = static_cast<int32_t>(std::min<int64_t>(b, kMonthCells - 1));
    return true;
}

// Goes back from the 1st of date's month to the Sunday on or before it. tm_wday counts from Sunday
// as 0, so a 1st on a Wednesday starts the grid three days earlier, and a 1st on a Sunday is the
// first cell itself.
int64_t MonthGridStart(int64_t date)
{
    const CDateTime firstOfMonth = CDateTime(DayStartOf(date)).FirstDayOfMonth();
    const int64_t first = DayStartOf(firstOfMonth.value);
    std::tm fields{};
    CDateTime(first).ToTm(&fields);
    return first - int64_t{fields.tm_wday} * kSecondsPerDay;
}

int32_t MonthCellOfDate(int64_t firstDate, int64_t date)
{
    const int64_t index = MonthDayIndexOf(firstDate, date);
    return index < 0 || index >= kMonthCells ? -1 : static_cast<int32_t>(index);
}

// Tries first without room for the "more" mark, and gives up that room only when not all shown
// events fit. With a cell of 80, a date line of 16 and event lines and mark of 14, 63 / 14 gives 4
// lines, enough for 4 events. For 5 events it becomes 49 / 14, which is 3 lines and the mark.
MonthCellRoom MonthCellLines(int32_t cellHeight, int32_t dateLineHeight, int32_t eventLineHeight, int32_t markRoom,
                             int32_t shown)
{
    MonthCellRoom room;
    const int32_t line = std::max(1, eventLineHeight);
    room.lines = std::max(0, (cellHeight - dateLineHeight - 1) / line);
    if (room.lines < shown) {
        room.lines = std::max(0, (cellHeight - markRoom - dateLineHeight - 1) / line);
        room.more = true;
    }
    room.lines = std::min(room.lines, shown);
    return room;
}

MonthTextOptions MonthTextOptions::From(const MonthViewData& data)
{
    MonthTextOptions options;
    options.eventCodes = data.eventFieldCodes;
    options.eventFlags = data.eventFieldFlags;
    options.contactCodes = data.contactFieldCodes;
    options.contactFlags = data.contactFieldFlags;
    options.amPm = data.amPm;
    options.colorText = data.textInLabelColor;
    options.bullet = data.bulletInLabelColor;
    return options;
}

MonthClock MonthClock::Locale()
{
    MonthClock clock;
    clock.twelveHour = IsLocale12HourClock();
    clock.shortTime = [](int64_t t) { return CDateTime(t).FormatDateTime(CDateTime::GetShortTimeFormat(), true); };
    return clock;
}

// Walks the field codes in order, one letter per field, and appends those whose flag at the same
// index is '1'. The occurrence's flags decide first how much may be told: without bit 0x01
// nothing, without 0x08 only the start time.
std::string ComposeMonthEventText(const CScheduleEvent& event, const EventInstance& instance, uint8_t flags,
                                  const MonthTextOptions& options, const MonthClock& clock)
{
    if ((flags & 0x01) == 0)
        return {};
    const CScheduleEventInfo& info = event.GetInfo();
    // A time in an hour the clock repeats says which copy it is, and keeps
    // its designator.
    const ShownTimes shown = ShownTimesOf(info, instance.start, instance.end);
    const TimeMarks& marks = shown.marks;
    // A clock without a time function gives empty times instead of a failed call.
    const auto timeText = [&clock](int64_t t) { return clock.shortTime ? clock.shortTime(t) : std::string(); };
    if ((flags & 0x08) == 0)
        return timeText(instance.start) + marks.start;
    const bool dropDesignator = clock.twelveHour && !options.amPm;
    const std::string& codes = options.eventCodes;
    // A code with no flag at its index counts as switched off.
    const auto enabled = [&](size_t i) { return i < codes.size() && i < options.eventFlags.size() &&
                                                options.eventFlags[i] == '1'; };
    // Labels and keywords whose text equals this string are treated as not set and left out.
    const std::string none = LoadStringResource(kMonthNoneText);
    std::string text;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!enabled(i))
            continue;
        const size_t before = text.size();
        // Tells whether the field gets its separator even when it added nothing. The optional
        // fields clear it, so that an empty one leaves no double separator.
        bool always = true;
        const char* separator = ":";
        switch (codes[i]) {
        case 'S': {
            std::string start = timeText(instance.start);
            // An enabled 'E' right after 'S' is folded into one range here. The start then loses
            // its designator if both ends lie in the same half of the day: with "SED" and the
            // designators on, 9:00AM to 10:30AM reads "9:00-10:30AM" and then the title. From
            // 9:00AM to 1:00PM both keep theirs.
            const bool merge = i + 1 < codes.size() && codes[i + 1] == 'E' && enabled(i + 1);
            // A range whose ends are in the same copy names it once, at its end.
            const std::string startMark = merge && marks.start == marks.end ? std::string() : marks.start;
            if (clock.twelveHour && startMark.empty() &&
                (!options.amPm || (merge && MonthIsPm(instance.start) == MonthIsPm(shown.end))))
                MonthDropLast2(start);
            text += start + startMark;
            if (merge) {
                std::string end = timeText(shown.end);
                if (dropDesignator && marks.end.empty())
                    MonthDropLast2(end);
                text += '-';
                text += end + marks.end;
                // Steps over the 'E' just written, which would otherwise appear a second time. The
                // separator test after the switch then looks at the code behind it.
                ++i;
                separator = " ";
            }
            break;
        }
        case 'E': {
            std::string end = timeText(shown.end);
            if (dropDesignator && marks.end.empty())
                MonthDropLast2(end);
            text += end + marks.end;
            break;
        }
        case 'D':
            text += info.GetTitle();
            break;
        case 'L': {
            const std::string label = event.GetLabelText();
            always = false;
            if (label != none)
                text += label;
            break;
        }
        case 'K': {
            const std::string keyword = info.GetKeywordName();
            always = false;
            if (keyword != none)
                text += keyword;
            break;
        }
        case 'N':
            text += event.GetNamesText();
            break;
        case 'C':
            always = false;
            if (!event.GetLinkedContacts().empty())
                text += event.FormatLinkedContacts(options.contactCodes, options.contactFlags);
            break;
        case 'U':
            always = false;
            // One separator between the two; the one after them is the
            // loop's, as for every field.
            text += info.GetCustom1();
            if (!info.GetCustom1().empty() && !info.GetCustom2().empty())
                text += ":";
            text += info.GetCustom2();
            break;
        default:
            always = false;
            break;
        }
        // The next code counts even if it is switched off or turns out empty, so a separator can
        // be left at the end. The step after the loop removes it: "DL" without a label gives
        // "Title:" and then "Title".
        if ((always || text.size() > before) && i + 1 < codes.size())
            text += separator;
    }
    if (!text.empty() && (text.back() == ':' || text.back() == ';' || text.back() == ' '))
        text.pop_back();
    return MonthOneLine(text);
}

// ---- a day cell ------------------------------------------------------------------

void CDayData::SetDate(int64_t date)
{
    // The old events go first because they belong to the old date; the cell stays empty until
    // events are added again.
    RemoveAll();
    Reset();
    m_date = DayStartOf(date);
    std::tm fields{};
    CDateTime(m_date).ToTm(&fields);
    m_dayOfMonth = fields.tm_mday;
}

// Colour -1 and weight 0 stand for no override, which is what Draw tests for.
void CDayData::Reset()
{
    flags = 0;
    colorOverride = static_cast<COLORREF>(-1);
    weightOverride = 0;
}

namespace {

void MonthComposeData(CDayData::DDEventData& data, const EventInstance& instance,
                      const MonthTextOptions& options, const MonthClock& clock)
{
    // Everything is set back before the event is looked up, so an event that cannot be found
    // leaves an empty line in the default colour and no remains of its former text.
    data.text.clear();
    // Draw keeps the shaped text for later paints; without this it would go on painting the old
    // words.
    data.shaped = CShapedText();
    data.color = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    data.labelled = false;
    data.colorText = options.colorText;
    data.bullet = options.bullet;
    if ((data.flags & 0x01) == 0)
        return;
    IScheduleServer* service = CurrentScheduleServer();
    TAutoPtr<CScheduleEvent> event;
    if (service != nullptr)
        event.Reset(service->GetEvent(instance.eventID));
    if (!event)
        return;
    data.text = ComposeMonthEventText(*event, instance, data.flags, options, clock);
    // Either a label id or a label record with data makes the event labelled. Only then may the
    // text take the colour; the bullet is drawn in the default colour otherwise.
    if (event->GetLabelID() != 0 || event->GetLabelRecord().HasData()) {
        // Keeps the three colour bytes and drops the top one.
        data.color = event->GetLabelColor() & 0xFFFFFFu;
        data.labelled = true;
    }
}

}  // namespace

bool CDayData::AddInstance(const EventInstance& instance, IDefferedFlags& deferred,
                                const MonthTextOptions& options, const MonthClock& clock)
{
    // When Insert gives no entry, the caller gets false and no text is composed.
    EventData* data = Insert(instance, deferred);
    if (data == nullptr)
        return false;
    // The cast here and those in RecomposeTexts and EnumShownEvents need the entries of a day to
    // be DDEventData objects.
    auto* own = static_cast<DDEventData*>(data);
    if ((own->flags & 0x01) != 0)
        MonthComposeData(*own, instance, options, clock);
    return true;
}

// Only the texts and colours are made anew; the entries and their flags stay. Hidden entries are
// skipped, as they have no text to show.
void CDayData::RecomposeTexts(const MonthTextOptions& options, const MonthClock& clock)
{
    for (const auto& [instance, data] : GetEvents()) {
        auto* own = static_cast<DDEventData*>(data.get());
        if ((own->flags & 0x01) != 0)
            MonthComposeData(*own, instance, options, clock);
    }
}

// The one layout of a cell. Draw, EventRect and EventAt get their lines from it through a
// receiver, so a click lands on the line that was painted. Returns false when shown events were
// left over, which makes Draw add the dots.
bool CDayData::EnumShownEvents(int32_t width, int32_t height, const DrawParams& params,
                                    CRectsReceiver& receiver)
{
    // Counted before anything is placed, since the number of lines depends on whether all of them
    // fit.
    int32_t shown = 0;
    for (const auto& [instance, data] : GetEvents())
        if ((data->flags & 0x01) != 0)
            ++shown;
    const MonthCellRoom room =
        MonthCellLines(height, params.dateLineHeight, params.eventLineHeight, params.eventLineHeight, shown);
    int32_t listed = 0;
    int32_t y = params.dateLineHeight;
    for (const Entry* entry : EntriesInTimeOrder(*this, CurrentScheduleServer())) {
        if ((entry->second->flags & 0x01) == 0)
            continue;
        // Tested only when another shown event is at hand, so a cell filled exactly still returns
        // true. With 5 shown and room for 3, the fourth ends the walk.
        if (listed == room.lines)
            return false;
        receiver.OnEventRect(entry->first, static_cast<DDEventData&>(*entry->second),
                             CRect(0, y, width, y + params.eventLineHeight));
        y += params.eventLineHeight;
        ++listed;
    }
    return true;
}

// Runs the whole layout and keeps the line of the one instance. An instance that got no line, for
// example one behind the dots, leaves found untouched, and InvertEventRects tests the result for
// empty.
CRect CDayData::EventRect(const EventInstance& instance, int32_t width, int32_t height,
                               const DrawParams& params)
{
    class CFinder : public CRectsReceiver {
    public:
        explicit CFinder(const EventInstance& wanted) : m_wanted(wanted) {}
        void OnEventRect(const EventInstance& instance, DDEventData&, const CRect& line) override
        {
            // The id alone is not enough: occurrences of one series share it and differ in start
            // and end.
            if (instance.eventID == m_wanted.eventID && instance.start == m_wanted.start &&
                instance.end == m_wanted.end)
                found = line;
        }
        CRect found;

    private:
        const EventInstance& m_wanted;
    } finder(instance);
    EnumShownEvents(width, height, params, finder);
    return finder.found;
}

// The point is in cell coordinates. On a miss instance keeps its value, and HitTest then fills it
// with the day.
bool CDayData::EventAt(POINT point, int32_t width, int32_t height, const DrawParams& params,
                            EventInstance& instance)
{
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y > height)
        return false;
    class CAtPosition : public CRectsReceiver {
    public:
        explicit CAtPosition(POINT point) : m_point(point) {}
        void OnEventRect(const EventInstance& instance, DDEventData&, const CRect& line) override
        {
            if (!found && m_point.x >= line.left && m_point.x < line.right && m_point.y >= line.top &&
                m_point.y < line.bottom) {
                found = true;
                hit = instance;
            }
        }
        bool found = false;
        EventInstance hit;

    private:
        POINT m_point;
    } at(point);
    EnumShownEvents(width, height, params, at);
    if (at.found)
        instance = at.hit;
    return at.found;
}

// Draws with the cell's top left corner as origin, which OnPaint sets beforehand. The background
// and frame come first, then the date, then the event lines over them.
void CDayData::Draw(CDC& dc, int32_t width, int32_t height, const DrawParams& params, int64_t today)
{
    const bool outside = (flags & kOutsideMonth) != 0;
    const bool selected = (flags & kSelectedDay) != 0;
    dc.FillRect(CRect(0, 0, width, height), CBrush::SysColor(outside ? COLOR_INACTIVECAPTION : COLOR_WINDOW));
    const CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, 0));
    // Only the right and bottom sides are drawn; the neighbours supply the others. LineTo leaves
    // out its end point, so the line must run to -1 for pixel 0 to be painted.
    dc.MoveTo(width - 1, 0);
    dc.LineTo(width - 1, height - 1);
    dc.LineTo(-1, height - 1);
    dc.SelectObject(oldPen);

    CFont dateFont = params.dateFont;
    // SetStartDate gives a weight only to the cell of the current day, so the underline is
    // considered there alone.
    if (weightOverride != 0) {
        LOGFONT description = dateFont.GetLogFont();
        description.lfWeight = weightOverride;
        std::tm now{};
        CDateTime(today).ToTm(&now);
        description.lfUnderline = m_dayOfMonth == now.tm_mday ? 1 : 0;
        dateFont.CreateFontIndirect(description);
    }
    const CFont oldFont = dc.SelectObject(dateFont);
    CRect band(1, 1, width - 2, params.dateLineHeight - 1);
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : outside ? COLOR_INACTIVECAPTION : COLOR_WINDOW);
    // An override beats both the selected and the outside colours, so today's number keeps its
    // colour when the day is selected.
    const COLORREF fore = colorOverride != static_cast<COLORREF>(-1)
                              ? colorOverride
                              : GetSysColor(selected  ? COLOR_HIGHLIGHTTEXT
                                            : outside ? COLOR_INACTIVECAPTIONTEXT
                                                      : COLOR_WINDOWTEXT);
    const COLORREF oldBack = dc.SetBkColor(back);
    const COLORREF oldText = dc.SetTextColor(fore);
    // With right alignment the x of the text is its right edge, hence band.right below.
    const uint32_t oldAlign = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.ExtTextOut(band.right, band.top, ETO_OPAQUE | ETO_CLIPPED, &band, std::to_string(m_dayOfMonth));
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);

    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(params.eventFont);
    class CDrawer : public CRectsReceiver {
    public:
        CDrawer(CDC& dc, int32_t markRise) : m_dc(dc), m_markRise(markRise) {}
        void OnEventRect(const EventInstance&, DDEventData& data, const CRect& line) override
        {
            CRect rect(line.left + 3, line.top + 1, line.right - 3, line.bottom - 1);
            if (data.bullet) {
                const int32_t middle = (rect.top + rect.bottom) / 2;
                m_dc.FillSolidRect(CRect(rect.left, middle - kMonthBulletSize / 2, rect.left + kMonthBulletSize,
                                         middle + kMonthBulletSize / 2),
                                   data.color);
                rect.left += kMonthBulletIndent;
            }
            // When the text is not to be coloured, old is simply the current colour, and setting
            // it again at the end changes nothing.
            const COLORREF old =
                data.colorText && data.labelled ? m_dc.SetTextColor(data.color) : m_dc.GetTextColor();
            // Clipped to the whole line height so that descenders stay, and
            // above it as far as the marks over capitals reach.
            const CRect clip(rect.left, line.top - m_markRise, rect.right, line.bottom);
            // Shaped at the first paint and kept with the event, so that later paints can reuse
            // it.
            if (data.shaped.IsEmpty())
                data.shaped = m_dc.ShapeText(QString::fromStdString(data.text));
            m_dc.ExtTextOut(rect.left, rect.top - 1, ETO_CLIPPED, &clip, data.shaped);
            m_dc.SetTextColor(old);
            bottom = line.bottom;
        }
        int32_t bottom = 0;

    private:
        CDC& m_dc;
        int32_t m_markRise;
    } drawer(dc, MarkRise(dc));
    // Starts below the date, so that the dots have their place even when no event line fits at
    // all.
    drawer.bottom = params.dateLineHeight;
    if (!EnumShownEvents(width, height, params, drawer)) {
        CRect rest(1, drawer.bottom, width - 1, height - 1);
        if (rest.bottom > rest.top)
            dc.DrawText("...", rest, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SetBkMode(oldMode);
    // oldFont was taken before the date font was selected, so this one call undoes the event font
    // as well.
    dc.SelectObject(oldFont);
}

// ---- the control -----------------------------------------------------------------

CMonthCtrl::CMonthCtrl(IMonthCtrlOwner* owner, QWidget* parent)
    : CScrollCtrl(parent), m_owner(owner), m_clock(MonthClock::Locale())
{
    CreateHandle("month");
    setFocusPolicy(Qt::ClickFocus);
    // Sets the line heights that the layout needs, before a paint or hit test can ask for them.
    SetFonts(CFont(), CFont());
    SetStartDate(MonthGridStart(CDateTime().value));
}

CMonthCtrl::~CMonthCtrl()
{
    // The capture and the timer must not outlast the control.
    if (m_operation)
        CancelMouseOperation();
}

// Calls f with the index of each shown day that the instance meets; days in the span that
// OccurrenceMeetsDate turns down are left out. Adding, deleting and repainting all go through
// here, so an event is removed from the same cells it was put into.
template <typename F>
void CMonthCtrl::ForEachDayOf(const EventInstance& instance, F f) const
{
    int32_t first = 0;
    int32_t last = -1;
    if (!MonthDaySpan(GetStartDate(), instance.start, instance.end, first, last))
        return;
    for (int32_t i = first; i <= last; ++i)
        if (OccurrenceMeetsDate(instance.start, instance.end, m_days[static_cast<size_t>(i)].GetDate()))
            f(i);
}

// False means that the instance lies wholly outside the grid and was not stored.
bool CMonthCtrl::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    int32_t first = 0;
    int32_t last = -1;
    if (!MonthDaySpan(GetStartDate(), instance.start, instance.end, first, last))
        return false;
    // Read before the days receive the same flags object. Hidden events are stored too, but need
    // no repaint.
    const bool visible = flags.GetFlag(0);
    ForEachDayOf(instance, [&](int32_t i) {
        m_days[static_cast<size_t>(i)].AddInstance(instance, flags, m_options, m_clock);
        if (visible)
            InvalidateDay(i);
    });
    return true;
}

void CMonthCtrl::DeleteEvent(const EventInstance& instance)
{
    ForEachDayOf(instance, [&](int32_t i) {
        m_days[static_cast<size_t>(i)].DeleteEvent(instance);
        InvalidateDay(i);
    });
}

// An event over several days has an entry in each of them, so the receiver can hear of it more
// than once.
void CMonthCtrl::WalkEvents(IEventInstancesSet::CEventsReceiver& receiver)
{
    for (CDayData& day : m_days)
        day.WalkEvents(receiver);
}

// Gives the cells their dates, which also empties them, and then sets the marks of the selected
// day, the other months and today. The outside flag flips at each 1st. For a grid from 29 March it
// starts true, turns false at cell 3 (1 April) and true again at cell 33 (1 May).
void CMonthCtrl::SetStartDate(int64_t first)
{
    first = DayStartOf(first);
    bool outside = CDateTime(first).FirstDayOfMonth().value != first;
    for (int32_t i = 0; i < kMonthCells; ++i) {
        CDayData& day = m_days[static_cast<size_t>(i)];
        day.SetDate(first + int64_t{i} * kSecondsPerDay);
        // A 1st in the first cell starts the shown month: its start decided
        // the flag already.
        if (i > 0 && day.GetDayOfMonth() == 1)
            outside = !outside;
        // The selection belongs to the cell's position, so the same cell stays selected although
        // its date changes.
        day.flags = static_cast<uint8_t>((i == m_selectedDay ? CDayData::kSelectedDay : 0) |
                                         (outside ? CDayData::kOutsideMonth : 0));
    }
    // Must come after the loop, because SetDate clears the overrides. When today is not in the
    // grid, no cell is marked.
    const int32_t today = MonthCellOfDate(first, CDateTime().value);
    if (today >= 0) {
        m_days[static_cast<size_t>(today)].colorOverride = kMonthTodayColor;
        m_days[static_cast<size_t>(today)].weightOverride = kMonthTodayWeight;
    }
    Invalidate(true);
}

// Counts removed entries, not events: one that covered three days adds 3 to the result.
int32_t CMonthCtrl::RemoveEventsIf(const IEICondition& condition)
{
    int32_t total = 0;
    for (int32_t i = 0; i < kMonthCells; ++i) {
        const int32_t removed = m_days[static_cast<size_t>(i)].DeleteEventsIf(condition);
        if (removed != 0)
            InvalidateDay(i);
        total += removed;
    }
    return total;
}

void CMonthCtrl::RecomposeTexts()
{
    for (CDayData& day : m_days)
        day.RecomposeTexts(m_options, m_clock);
    Invalidate(true);
}

// This is the size of the whole grid, not of the window; when it is larger, the scroll bars cover
// the difference.
void CMonthCtrl::SetExtent(int32_t width, int32_t height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    UpdateScrollBars();
    Invalidate(true);
}

// The line heights are measured together with the fonts they belong to; setting m_params' fonts
// alone would leave the layout at the old heights.
void CMonthCtrl::SetFonts(const CFont& dateFont, const CFont& eventFont)
{
    m_params.dateFont = dateFont;
    m_params.eventFont = eventFont;
    m_params.dateLineHeight = MonthFontLineHeight(dateFont);
    m_params.eventLineHeight = MonthFontLineHeight(eventFont);
    Invalidate(true);
}

CRect CMonthCtrl::DayRectOfIndex(int32_t index) const
{
    return GetDayRect(index / kMonthColumns, index % kMonthColumns);
}

void CMonthCtrl::InvalidateDay(int32_t index)
{
    if (index < 0 || index >= kMonthCells)
        return;
    CRect rect = DayRectOfIndex(index);
    // Day rectangles are in grid coordinates, while the window is invalidated in client
    // coordinates.
    rect.OffsetRect(-m_scrollX, -m_scrollY);
    InvalidateRect(&rect, true);
}

void CMonthCtrl::InvalidateEventDays(const EventInstance& instance)
{
    ForEachDayOf(instance, [this](int32_t i) { InvalidateDay(i); });
}

// An index outside the grid selects no day. The old cell is cleared and repainted before the new
// one is marked, so at most one cell carries the flag.
void CMonthCtrl::SelectDay(int32_t index)
{
    if (index < -1 || index >= kMonthCells)
        index = -1;
    if (m_selectedDay >= 0) {
        m_days[static_cast<size_t>(m_selectedDay)].flags &= static_cast<uint8_t>(~CDayData::kSelectedDay);
        InvalidateDay(m_selectedDay);
    }
    m_selectedDay = index;
    if (index >= 0) {
        m_days[static_cast<size_t>(index)].flags |= CDayData::kSelectedDay;
        InvalidateDay(index);
    }
}

void CMonthCtrl::SetSelectedEvent(const EventInstance& instance)
{
    if (m_selected.eventID != 0 && m_selected == instance)
        return;
    // The old days are repainted as well, because the inverted line is part of what was painted
    // there. This has to happen while m_selected still names them.
    if (m_selected.eventID != 0)
        InvalidateEventDays(m_selected);
    m_selected = instance;
    InvalidateEventDays(m_selected);
}

void CMonthCtrl::ClearSelectedEvent()
{
    if (m_selected.eventID != 0)
        InvalidateEventDays(m_selected);
    // Id 0 alone means no selection; the times left behind have no meaning, and the readers test
    // the id first.
    m_selected.eventID = 0;
}

bool CMonthCtrl::GetSelectedEvent(EventInstance& instance) const
{
    if (m_selected.eventID == 0)
        return false;
    instance = m_selected;
    return true;
}

// True for any point on the grid. Over an event line instance is that event; elsewhere it is an
// empty instance with the day's midnight to midnight as its range. Callers must therefore look at
// eventID, not only at the result.
bool CMonthCtrl::HitTest(POINT client, EventInstance& instance) const
{
    const POINT grid = ToGrid(client);
    const int32_t index = DayFromPoint(grid);
    if (index < 0)
        return false;
    const CRect cell = DayRectOfIndex(index);
    // EventAt is not const because the shared layout hands out data that can be changed; the
    // receiver used here only reads it.
    auto& day = const_cast<CDayData&>(m_days[static_cast<size_t>(index)]);
    const POINT inCell{grid.x - cell.left, grid.y - cell.top};
    if (day.EventAt(inCell, cell.Width(), cell.Height(), m_params, instance))
        return true;
    instance = EventInstance();
    instance.start = day.GetDate();
    instance.end = day.GetDate() + kSecondsPerDay;
    return true;
}

// ---- scrolling ---------------------------------------------------------------------

void CMonthCtrl::GetExtent(CRect& extent)
{
    extent = CRect(0, 0, m_width, m_height);
}

int32_t CMonthCtrl::GetHorzLineStep(int32_t, int32_t)
{
    // A line step is a fifth of the window, and at least 1 so that scrolling still moves in a very
    // narrow one.
    return std::max(1, GetClientRect().Width() / 5);
}

int32_t CMonthCtrl::GetVertLineStep(int32_t, int32_t)
{
    return std::max(1, GetClientRect().Height() / 5);
}

void CMonthCtrl::ScrollTo(int32_t x, int32_t y)
{
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    // Old minus new, as the picture moves against the scroll position: from 10 to 30 it shifts by
    // -20, to the left.
    const int32_t dx = m_scrollX - x;
    const int32_t dy = m_scrollY - y;
    // Stored before the window scrolls, so that the uncovered strip is painted with the new
    // offset.
    m_scrollX = x;
    m_scrollY = y;
    if (dx != 0 || dy != 0)
        ScrollWindow(dx, dy);
    // The owner is told even when the position did not change.
    if (m_owner != nullptr)
        m_owner->OnMonthScrolled(x, y);
}

// ---- painting ----------------------------------------------------------------------

void CMonthCtrl::OnEraseBkgnd(CDC& dc)
{
    // The cells paint themselves; the area outside the grid is filled.
    CRect grid(-m_scrollX, -m_scrollY, m_width - m_scrollX, m_height - m_scrollY);
    CTwoRectOp::CFiller filler(dc, CBrush::SysColor(COLOR_APPWORKSPACE));
    CTwoRectOp(dc.GetClipBox(), grid).ForEachBand(filler);
}

void CMonthCtrl::OnPaint(CDC& dc)
{
    CRect clip = dc.GetClipBox();
    // Brought to grid coordinates, so that it can be compared with the cells' rectangles.
    clip.OffsetRect(m_scrollX, m_scrollY);
    const int64_t today = DayStartOf(CDateTime().value);
    for (int32_t i = 0; i < kMonthCells; ++i) {
        const CRect cell = DayRectOfIndex(i);
        CRect meet;
        if (cell.IsRectEmpty() || !meet.IntersectRect(cell, clip))
            continue;
        // Origin and clip are set per cell and must be undone for the next one; otherwise the
        // clips would add up and the second cell would have nothing left to paint on.
        const int saved = dc.SaveDC();
        dc.SetViewportOrg(cell.left - m_scrollX, cell.top - m_scrollY);
        dc.IntersectClipRect(CRect(0, 0, cell.Width(), cell.Height()));
        m_days[static_cast<size_t>(i)].Draw(dc, cell.Width(), cell.Height(), m_params, today);
        dc.RestoreDC(saved);
    }
    // Comes after the cells, since inverting works on the pixels already there.
    InvertEventRects(dc);
}

void CMonthCtrl::InvertEventRects(CDC& dc)
{
    if (m_selected.eventID == 0)
        return;
    ForEachDayOf(m_selected, [&](int32_t i) {
        const CRect cell = DayRectOfIndex(i);
        CRect line = m_days[static_cast<size_t>(i)].EventRect(m_selected, cell.Width(), cell.Height(), m_params);
        // Leaves only the lambda: a day where the event has no line is passed over and the others
        // are still inverted.
        if (line.IsRectEmpty())
            return;
        line.OffsetRect(cell.left - m_scrollX, cell.top - m_scrollY);
        dc.InvertRect(line);
    });
}

// ---- the mouse -----------------------------------------------------------------------

void CMonthCtrl::OnLButtonDown(uint32_t, POINT point)
{
    // The first press on an event selects it; a press on the event already selected starts a move.
    // A press on an empty spot clears the selection. In all these cases the owner is then sent to
    // the pressed day.
    const int32_t index = DayFromPoint(ToGrid(point));
    if (index < 0 || m_owner == nullptr)
        return;
    CDayData& day = m_days[static_cast<size_t>(index)];
    EventInstance hit;
    if (HitTest(point, hit) && hit.eventID != 0) {
        // Must be read before SelectEvent, as the owner may make hit the selected event there, and
        // a first click would then start a move.
        const bool wasSelected = m_selected.eventID != 0 && m_selected == hit;
        m_owner->SelectEvent(hit);
        if (wasSelected) {
            uint8_t flags = 0;
            day.GetData(hit, flags);
            m_operation = std::make_unique<MouseOperation>();
            m_operation->instance = hit;
            // The pressed day, not the event's start: a long event taken by its third day moves by
            // the distance the mouse went.
            m_operation->pressedDate = day.GetDate();
            // Bit 0x02 of the entry's flags allows the move. Without it the operation still runs,
            // with the refusing cursor, and OnLButtonUp drops it.
            m_operation->kind = (flags & 0x02) != 0 ? MouseOperation::kMove : MouseOperation::kRefused;
            SetCapture();
            SetTimer(kMonthMoveTimer, kMonthMoveTimerMs);
            SetCursor(m_operation->kind == MouseOperation::kMove ? IDC_SIZEALL : IDC_NO);
        }
    } else {
        m_owner->ClearSelection();
    }
    m_owner->GoToDate(day.GetDate());
}

// Ends a move without doing it, and does nothing when there is none. OnLButtonUp, Escape and the
// destructor all use it, so the capture, timer and cursor are put back in one place.
void CMonthCtrl::CancelMouseOperation()
{
    if (!m_operation)
        return;
    m_operation.reset();
    KillTimer(kMonthMoveTimer);
    // The capture may have gone to another window meanwhile, and that one must keep it.
    if (GetCapture() == this)
        ReleaseCapture();
    SetCursor(0);
}

void CMonthCtrl::OnLButtonUp(uint32_t, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    // A copy, because cancelling destroys the operation; the owner is then called with the capture
    // and timer already gone.
    const MouseOperation done = *m_operation;
    CancelMouseOperation();
    if (done.kind != MouseOperation::kMove || m_owner == nullptr)
        return;
    const int32_t index = DayFromPoint(ToGrid(point));
    if (index < 0)
        return;
    const int64_t date = m_days[static_cast<size_t>(index)].GetDate();
    m_owner->GoToDate(date);
    // Start and end shift by the same amount, so the event keeps its length: from the 10th to the
    // 13th that is 3 * 86400 = 259200 seconds. A release on the pressed day moves nothing.
    const int64_t delta = date - done.pressedDate;
    if (delta != 0)
        m_owner->MoveEventBy(done.instance, delta, delta);
}

void CMonthCtrl::OnRButtonDown(uint32_t, POINT point)
{
    const int32_t index = DayFromPoint(ToGrid(point));
    if (index < 0 || m_owner == nullptr)
        return;
    // Selects the event under the mouse, so that what follows works on it. On an empty spot the
    // former selection is not cleared here, unlike with the left button.
    EventInstance hit;
    if (HitTest(point, hit) && hit.eventID != 0)
        m_owner->SelectEvent(hit);
    m_owner->GoToDate(m_days[static_cast<size_t>(index)].GetDate());
}

void CMonthCtrl::OnLButtonDblClk(uint32_t, POINT point)
{
    EventInstance hit;
    if (m_owner == nullptr || !HitTest(point, hit))
        return;
    // Without an event, hit.start is the midnight of the day that HitTest filled in.
    if (hit.eventID != 0)
        m_owner->OpenEvent(hit);
    else
        m_owner->ShowDay(hit.start);
}

void CMonthCtrl::keyPressEvent(QKeyEvent* event)
{
    // Escape is used up only while a move is under way; at other times it goes on to the base
    // class like other keys.
    if (event->key() == Qt::Key_Escape && m_operation) {
        CancelMouseOperation();
        return;
    }
    CScrollCtrl::keyPressEvent(event);
}
