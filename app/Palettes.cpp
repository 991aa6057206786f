/*
 * Runs the floating palettes beside the main window: a month calendar, a list of names to show or
 * hide, and the tool windows that hold them. In the calendar, clicks and step buttons change
 * CDatePalModel, and OnPaint then draws from the model with the measures of LayoutDatePalette. A
 * click on a name changes the source through ClickPaletteName, after which the list is rebuilt
 * from that source. The frames report moves, size changes, showing and hiding to CPaletteStrip,
 * which sets a right margin on the MDI area so that its contents stay clear of the palettes there.
 */
#include "app/Palettes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/NamesList.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "platform/ui/DC.h"
#include "platform/ui/Images.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {
// Takes a month from 1 to 12 and lets the calendar library handle leap years: 2024 and 2 give 29.
int DaysIn(int year, int month)
{
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

int WeekdayOf(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    // c_encoding counts from Sunday = 0, which matches the grid's first column.
    return static_cast<int>(weekday{days}.c_encoding());
}

void YearMonthDay(const CDateTime& date, int& year, int& month, int& day)
{
    std::tm parts{};
    date.ToTm(&parts);
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    year = parts.tm_year + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
}
}  // namespace

// Counts calendar days since 1 January 1970 and multiplies by 86400, with no time zone offset
// added. 4 January 1970 is day 3 and gives 259200.
int64_t LocalDayStart(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<int64_t>(days.time_since_epoch().count()) * 86400;
}

CDatePalModel::CDatePalModel() : m_selected(CDateTime())
{
    YearMonthDay(CDateTime(), m_todayYear, m_todayMonth, m_todayMDay);
    int year = 0, month = 0, day = 0;
    YearMonthDay(m_selected, year, month, day);
    SetMonth(year, month);
}

void CDatePalModel::SetToday(int year, int month, int day)
{
    m_todayYear = year;
    m_todayMonth = month;
    m_todayMDay = day;
    // The day number shown as today depends on the month on display, so it is worked out again
    // here.
    Mark();
}

// Shows a month and holds the year within 100 to 9999. Past an end it stops at the last month
// there: 10000/1 becomes 9999/12 and 99/12 becomes 100/1, so stepping on from either end changes
// nothing.
void CDatePalModel::SetMonth(int year, int month)
{
    if (year > 9999) {
        year = 9999;
        month = 12;
    } else if (year < 100) {
        year = 100;
        month = 1;
    }
    month = std::clamp(month, 1, 12);
    if (year != m_year || month != m_month) {
        m_year = year;
        m_month = month;
        m_firstWeekday = WeekdayOf(year, month, 1);
        m_days = DaysIn(year, month);
        // January is preceded by December with its 31 days; asking DaysIn for month 0 would be
        // invalid.
        m_previousDays = month == 1 ? 31 : DaysIn(year, month - 1);
    }
    // Needed even when the month stays, because callers may have changed the selection.
    Mark();
}

// Turns today and the selection into day numbers of the month on display. 0 means the date lies in
// another month, and it matches no cell because days start at 1.
void CDatePalModel::Mark()
{
    m_todayDay = m_todayYear == m_year && m_todayMonth == m_month ? m_todayMDay : 0;
    int year = 0, month = 0, day = 0;
    YearMonthDay(m_selected, year, month, day);
    m_selectedDay = year == m_year && month == m_month ? day : 0;
}

void CDatePalModel::SetDate(const CDateTime& date)
{
    // The selection follows the view's date; the month moves only when the
    // date leaves it.
    int year = 0, month = 0, day = 0;
    YearMonthDay(date, year, month, day);
    // Must be set before Mark or SetMonth, since both work out the selected day from it.
    m_selected = date;
    if (year == m_year && month == m_month)
        Mark();
    else
        SetMonth(year, month);
}

void CDatePalModel::PreviousMonth()
{
    // December of the year before; SetMonth takes care of the lower limit.
    if (m_month == 1)
        SetMonth(m_year - 1, 12);
    else
        SetMonth(m_year, m_month - 1);
}

void CDatePalModel::NextMonth()
{
    if (m_month == 12)
        SetMonth(m_year + 1, 1);
    else
        SetMonth(m_year, m_month + 1);
}

// Gives the date of a grid cell, including cells before and after the month. May 2024 starts on a
// Wednesday (3), so row 0, column 0 has offset -3 and is 28 April, and column 3 is 1 May.
std::optional<CDateTime> CDatePalModel::DateOfCell(int row, int column) const
{
    // Counted on the calendar: stepping through the clock would move a date
    // it skipped whole to the next.
    const int offset = row * 7 + column - m_firstWeekday;
    const CDateTime date(LocalDayStart(m_year, m_month, 1) + int64_t{offset} * 86400);
    int year = 0, month = 0, day = 0;
    YearMonthDay(date, year, month, day);
    // The cells after 31 December 9999 have no date, and Click refuses them.
    if (year > 9999)
        return std::nullopt;
    return date;
}

// Selects the cell's date and, for a day of a neighbouring month, turns the calendar to that
// month. On false the model is unchanged.
bool CDatePalModel::Click(int row, int column)
{
    std::optional<CDateTime> date = DateOfCell(row, column);
    if (!date)
        return false;
    int year = 0, month = 0, day = 0;
    YearMonthDay(*date, year, month, day);
    m_selected = *date;
    if (year == m_year && month == m_month)
        Mark();
    else
        SetMonth(year, month);
    return true;
}

// Works out the calendar's measures in pixels from the font and the toolbar. With a "Wed" width of
// 30, text height 16, toolbar 22 and buttons of 19, a cell is 33 by 20, the palette 237 by 168,
// the month caption 119 wide, and the grid starts at (5, 45).
DatePalLayout LayoutDatePalette(int wedWidth, int textHeight, int toolbarHeight, int buttonWidth)
{
    constexpr int margin = 3;
    DatePalLayout layout;
    // Cells are at least 25 wide: widths of 21 and 22 both give 25, and 30 gives 33.
    layout.cellWidth = wedWidth < 22 ? 25 : wedWidth + 3;
    layout.cellHeight = textHeight + 4;
    layout.totalWidth = 7 * layout.cellWidth + margin + margin;
    layout.monthCaptionWidth = layout.totalWidth - 4 * buttonWidth - 2 * (margin + margin) - 30;
    // Seven rows: the weekday header and six weeks.
    layout.totalHeight = margin + 7 * layout.cellHeight + margin + toolbarHeight;
    layout.gridLeft = layout.totalWidth / 2 + margin - margin / 2 - (7 * layout.cellWidth) / 2;
    layout.gridTop = toolbarHeight + margin + layout.cellHeight;
    return layout;
}

// Joins the first character of the seven weekday names, Sunday first, with tabs; OnPaint splits
// the result at the same tabs.
std::string WeekdayHeader()
{
    std::string header;
    // 4 January 1970 was a Sunday.
    for (int day = 0; day < 7; ++day) {
        const std::string name = CDateTime(LocalDayStart(1970, 1, 4 + day)).FormatDateTime("%a", false);
        if (!header.empty())
            header += '\t';
        header += name.substr(0, 1);
    }
    return header.substr(0, 80);
}

// With Ctrl, shows the clicked name alone. Without it, toggles the name but refuses to hide the
// last one shown, so a plain click cannot empty the view.
void ClickPaletteName(INamesPaletteSource& source, int32_t nameID, bool ctrl)
{
    const std::vector<int32_t> names = source.GetNames();
    if (ctrl) {
        for (int32_t id : names)
            source.SetShown(id, false);
        source.SetShown(nameID, true);
        return;
    }
    if (!source.IsShown(nameID)) {
        source.SetShown(nameID, true);
        return;
    }
    // Counts the clicked name as well. With two shown, a click hides one; with just this one
    // shown, nothing happens.
    const auto shown = std::count_if(names.begin(), names.end(), [&](int32_t id) { return source.IsShown(id); });
    if (shown >= 2)
        source.SetShown(nameID, false);
}

std::vector<int32_t> CNamesDocPaletteSource::GetNames() const
{
    // Built afresh from the document at each call, so a refill picks up names added since.
    const CNamesList names(m_document);
    return names;
}

bool CNamesDocPaletteSource::IsShown(int32_t nameID) const
{
    return m_document.IsNameShown(nameID);
}

void CNamesDocPaletteSource::SetShown(int32_t nameID, bool shown)
{
    m_document.SetNamesShown(CIDList{nameID}, shown);
}

// ---- placement ----

QPoint DatePaletteHome(const QRect& mainFrame, int paletteWidth, const FrameMetrics& metrics)
{
    // Against the right side of the main window and below its caption and menu. A frame at x = 0,
    // 1000 wide, with cxFrame 4 and a palette of 200, gives x = 792.
    return {mainFrame.x() + mainFrame.width() - 2 * metrics.cxFrame - paletteWidth,
            mainFrame.y() + metrics.cyCaption + 2 * metrics.cyEdge + metrics.cyFrame + metrics.cyMenu + 58};
}

// Directly below the date palette, one frame height down and one frame width to the left.
QPoint NamesPaletteHome(const QRect& datePalette, const FrameMetrics& metrics)
{
    return {datePalette.x() - metrics.cxFrame, datePalette.y() + datePalette.height() + metrics.cyFrame};
}

namespace {
// How far a palette may stand from the area's edge and still be at it: the
// width of a window frame and then some.
constexpr int kEdgeSlack = 24;
}  // namespace

// Returns the indices of the palettes in the strip at the area's right edge, in two passes. The
// first finds the strip's left side from palettes that end near the edge; the second also takes
// those standing within that strip without reaching the edge. With the edge at 999, a palette from
// 800 to 990 sets the strip at 800, and one from 790 to 900 then counts too, as 790 is at least
// 776.
std::vector<size_t> PalettesAtRightEdge(const QRect& area, const std::vector<QRect>& palettes)
{
    const int edge = area.right();
    auto overlapsRows = [&](const QRect& p) { return p.bottom() >= area.top() && p.top() <= area.bottom(); };
    // One past the edge stands for "no palette found", which is tested after the loop.
    int stripLeft = edge + 1;
    // A palette that reaches the area's left side is left out, or the strip would span the whole
    // area.
    for (const QRect& p : palettes)
        if (overlapsRows(p) && std::abs(p.right() - edge) <= kEdgeSlack && p.left() > area.left())
            stripLeft = std::min(stripLeft, p.left());
    std::vector<size_t> standing;
    if (stripLeft > edge)
        return standing;
    for (size_t i = 0; i < palettes.size(); ++i) {
        const QRect& p = palettes[i];
        if (overlapsRows(p) && p.left() >= stripLeft - kEdgeSlack && p.right() <= edge + kEdgeSlack)
            standing.push_back(i);
    }
    return standing;
}

// Width to keep free at the right edge. QRect::right() is inclusive, hence the + 1: an edge of 999
// and a leftmost palette at 800 give 200.
int PaletteStripWidth(const QRect& area, const std::vector<QRect>& palettes)
{
    int left = area.right() + 1;
    for (size_t i : PalettesAtRightEdge(area, palettes))
        left = std::min(left, palettes[i].left());
    const int width = std::max(0, area.right() + 1 - left);
    // At least half of the area stays usable: a strip of 300 in an area 400 wide is cut to 200.
    return std::min(width, area.width() / 2);
}

namespace {

// The viewport margins of a scroll area are its own to set; the palettes set
// the right one of the main window's MDI area through this.
struct ScrollAreaMargins : QAbstractScrollArea {
    // setViewportMargins is protected, but a derived class may name it. The cast picks the
    // QMargins overload and makes it a pointer to a base class member, so it can be called on an
    // area that is not a ScrollAreaMargins.
    static void Set(QAbstractScrollArea& area, const QMargins& margins)
    {
        using Setter = void (QAbstractScrollArea::*)(const QMargins&);
        (area.*static_cast<Setter>(&ScrollAreaMargins::setViewportMargins))(margins);
    }
};

QRect OnScreen(const QWidget& widget)
{
    // Palette frames are compared with this rectangle, and a window's frameGeometry is in screen
    // coordinates too.
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// Keeps the MDI area of one main window clear of the palettes at its right
// edge, and those palettes at that edge when the area changes size.
class CPaletteStrip : public QObject {
public:
    explicit CPaletteStrip(QMdiArea& area) : QObject(&area), m_area(area)
    {
        // Update finds the existing strip by this name, so the two strings must stay the same.
        setObjectName(QStringLiteral("paletteStrip"));
        area.installEventFilter(this);
        // A move of the main window moves the edge without resizing the area.
        if (QWidget* window = area.window(); window != &area)
            window->installEventFilter(this);
    }

    // Finds or creates the one strip of the window's MDI area and applies it. Does nothing when
    // the window is null, not a QMainWindow, or has some other central widget.
    static void Update(QWidget* mainWindow)
    {
        auto* window = qobject_cast<QMainWindow*>(mainWindow);
        auto* area = window != nullptr ? qobject_cast<QMdiArea*>(window->centralWidget()) : nullptr;
        if (area == nullptr)
            return;
        auto* strip = area->findChild<CPaletteStrip*>(QStringLiteral("paletteStrip"), Qt::FindDirectChildrenOnly);
        if (strip == nullptr)
            strip = new CPaletteStrip(*area);
        strip->Apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_area && event->type() == QEvent::Resize)
            Follow();
        else if (event->type() == QEvent::Move)
            Apply();  // palettes stay where they are on the screen
        // The events are just observed and go on to their widget.
        return QObject::eventFilter(watched, event);
    }

private:
    // Collected anew at each use, so the strip keeps no pointer to a palette that may be
    // destroyed.
    std::vector<CPaletteFrameWnd*> Palettes() const
    {
        std::vector<CPaletteFrameWnd*> shown;
        if (QWidget* window = m_area.window())
            for (QObject* child : window->children())
                if (auto* palette = dynamic_cast<CPaletteFrameWnd*>(child); palette != nullptr && palette->isVisible())
                    shown.push_back(palette);
        return shown;
    }

    // Includes the title bar and borders, which cover the MDI area as much as the contents do.
    static std::vector<QRect> Frames(const std::vector<CPaletteFrameWnd*>& palettes)
    {
        std::vector<QRect> frames;
        for (const CPaletteFrameWnd* palette : palettes)
            frames.push_back(palette->frameGeometry());
        return frames;
    }

    // The palettes that stood at the edge the area had when it was last
    // sized move with it.
    void Follow()
    {
        const QRect now = OnScreen(m_area);
        const QRect before = m_last;
        m_last = now;
        // On the first resize there is no earlier rectangle, so there is nothing to follow. When
        // the right edge goes from 999 to 1099, dx is 100 and the palettes that stood at 999 move
        // by it.
        if (before.isValid() && now.right() != before.right()) {
            const std::vector<CPaletteFrameWnd*> palettes = Palettes();
            const int dx = now.right() - before.right();
            // The positions are taken before the first move, so shifting one palette cannot change
            // which others count as standing at the edge.
            for (size_t i : PalettesAtRightEdge(before, Frames(palettes)))
                palettes[i]->move(palettes[i]->pos() + QPoint(dx, 0));
        }
        Apply();
    }

    void Apply()
    {
        const QRect now = OnScreen(m_area);
        const int width = PaletteStripWidth(now, Frames(Palettes()));
        if (!m_last.isValid())
            m_last = now;
        // Sets the margin only when it changes, which spares the MDI area a new layout at each
        // step of a drag.
        if (width != m_width) {
            m_width = width;
            ScrollAreaMargins::Set(m_area, QMargins(0, 0, width, 0));
        }
    }

    QMdiArea& m_area;
    // The area's screen rectangle when it was last sized, or when first seen; invalid until then.
    QRect m_last;
    // The right margin last set.
    int m_width = 0;
};

}  // namespace

// Shrinks the frame to the area first, then shifts it. The shrinking keeps each clamp's upper
// bound from falling below its lower one, which std::clamp does not allow. In an area from 0, 1000
// wide, a frame at 900 with width 200 moves to 800.
QRect KeepRectInside(const QRect& frame, const QRect& area)
{
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

// Collects the distinct colours in the order given and stops at 256. The top byte is masked off
// first, so 0x01FF0000 and 0x00FF0000 count as one.
std::vector<COLORREF> BuildPaletteColors(const std::vector<COLORREF>& colors)
{
    std::vector<COLORREF> palette;
    for (COLORREF color : colors) {
        if (palette.size() == 256)
            break;
        const COLORREF rgb = color & 0xFFFFFF;
        if (std::find(palette.begin(), palette.end(), rgb) == palette.end())
            palette.push_back(rgb);
    }
    return palette;
}

// ---- frames ----

CPaletteFrameWnd::CPaletteFrameWnd(QWidget* parent, const std::string& title, bool sizable)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), CWnd(this)
{
    // Lets a palette appear without taking the activation from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromStdString(title));
    setMinimumSize(50, 50);
    if (!sizable)
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void CPaletteFrameWnd::SetView(QWidget* view)
{
    m_view = view;
    // Adding the view to the layout makes it a child of this frame, which then deletes it.
    layout()->addWidget(view);
}

// Brings the frame back onto the screen and tells whether anything had to change. The fallback is
// used when no part of it is visible; a partly visible frame is just pushed inside.
bool CPaletteFrameWnd::KeepOnScreen(const QRect& screen, const QPoint& fallback)
{
    const QRect frame = frameGeometry();
    QRect placed = frame;
    if (!frame.intersects(screen))
        placed.moveTopLeft(fallback);
    placed = KeepRectInside(placed, screen);
    if (placed == frame)
        return false;
    move(placed.topLeft());
    // resize() takes the size without decoration, so the frame's loss is subtracted from it. A
    // frame cut from 230 to 200 in height takes a client height of 200 to 170.
    if (placed.size() != frame.size())
        resize(size() - (frame.size() - placed.size()));
    return true;
}

// The close button hides the palette instead of closing it: the event is ignored, so the frame can
// be shown again. rememberShown runs here and not on a plain hide(), so hiding from code is not
// recorded as the user's choice.
void CPaletteFrameWnd::closeEvent(QCloseEvent* event)
{
    if (rememberShown)
        rememberShown(false);
    hide();
    event->ignore();
}

void CPaletteFrameWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Stores the frame's rectangle, decoration included, the same one KeepOnScreen works with.
    if (rememberPosition)
        rememberPosition(frameGeometry());
    CPaletteStrip::Update(parentWidget());
}

void CPaletteFrameWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (rememberPosition)
        rememberPosition(frameGeometry());
    CPaletteStrip::Update(parentWidget());
}

void CPaletteFrameWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CPaletteStrip::Update(parentWidget());
}

void CPaletteFrameWnd::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false at this point, so the strip no longer counts this palette and
    // gives its space back.
    CPaletteStrip::Update(parentWidget());
}

// ---- date palette ----

namespace {
// The ids become the object names of the step buttons.
constexpr int kPrevMonth = 32807, kNextMonth = 32808, kPrevYear = 32809, kNextYear = 32810;
}

CDatePal::CDatePal(QWidget* parent) : CRetainedWnd(parent)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(3, 0, 3, 0);
    bar->setSpacing(0);
    // Adds a tool button that runs one of the model's step methods. It is at least 19 wide and
    // grows when the font needs more.
    auto button = [&](int id, const char* text, void (CDatePalModel::*step)()) {
        auto* tool = new QToolButton(this);
        tool->setText(QString::fromLatin1(text));
        tool->setObjectName(QString::number(id));
        tool->setFixedSize(std::max(19, tool->fontMetrics().horizontalAdvance(tool->text()) + 8), 22);
        QObject::connect(tool, &QToolButton::clicked, this, [this, step] { Step(step); });
        bar->addWidget(tool);
    };
    button(kPrevMonth, "<", &CDatePalModel::PreviousMonth);
    button(kNextMonth, ">", &CDatePalModel::NextMonth);
    QFont bold = font();
    bold.setBold(true);
    m_monthCaption = new QLabel(this);
    m_monthCaption->setFont(bold);
    m_yearCaption = new QLabel(this);
    m_yearCaption->setFont(bold);
    bar->addWidget(m_monthCaption, 1);
    bar->addWidget(m_yearCaption);
    button(kPrevYear, "<<", &CDatePalModel::PreviousYear);
    button(kNextYear, ">>", &CDatePalModel::NextYear);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bar);
    // Holds the toolbar at the top; the space below has no widgets and is painted by OnPaint.
    column->addStretch(1);
    SetBackgroundBrush(CBrush::SysColor(COLOR_BTNFACE));
    // Has to follow the creation of the year caption, whose width it sets.
    Relayout();
}

// Measures again with the current font and fixes the palette's size. OnPaint and the mouse handler
// both read m_layout, so the drawn cells and the clickable ones agree.
void CDatePal::Relayout()
{
    const QFontMetrics metrics(font());
    m_layout = LayoutDatePalette(metrics.horizontalAdvance(QStringLiteral("Wed")), metrics.height(), m_toolbarHeight, 19);
    setFixedSize(m_layout.totalWidth, m_layout.totalHeight);
    // Room for any year in the caption's bold font.
    m_yearCaption->setFixedWidth(QFontMetrics(m_yearCaption->font()).horizontalAdvance(QStringLiteral("9999")) + 4);
    Invalidate();
}

// Does not call onDateChosen, so a view that reports its date here is not told about it in return.
void CDatePal::SetDate(const CDateTime& date)
{
    m_model.SetDate(date);
    Invalidate();
    update();
}

void CDatePal::Step(void (CDatePalModel::*step)())
{
    (m_model.*step)();
    Invalidate();
    update();
}

void CDatePal::OnPaint(CDC& dc)
{
    const CDateTime first(LocalDayStart(m_model.GetYear(), m_model.GetMonth(), 1));
    m_monthCaption->setText(QString::fromStdString(first.FormatDateTime("%B", false)));
    m_yearCaption->setText(QString::fromStdString(first.FormatDateTime("%Y", false)));
    const DatePalLayout& layout = m_layout;
    dc.SetBkMode(TRANSPARENT);
    // One less than the cell width, so that neighbouring cells share a frame line instead of
    // drawing two side by side.
    const int pitch = layout.cellWidth - 1;
    // Weekday header band.
    dc.FillSolidRect(CRect(layout.gridLeft, layout.gridTop - layout.cellHeight, layout.gridLeft + 7 * pitch + 1,
                           layout.gridTop),
                     MakeColorRef(215, 220, 255));
    const std::string header = WeekdayHeader();
    size_t start = 0;
    for (int column = 0; column < 7; ++column) {
        // The last letter has no tab after it, so npos takes the rest of the string.
        const size_t end = header.find('\t', start);
        const std::string letter = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? header.size() : end + 1;
        CRect cell(layout.gridLeft + column * pitch, layout.gridTop - layout.cellHeight,
                   layout.gridLeft + (column + 1) * pitch, layout.gridTop);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.DrawText(letter, cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // This brush fills the grid and stays visible as the background of days outside the month,
    // which get no fill of their own.
    dc.SelectObject(CBrush::SysColor(COLOR_INACTIVECAPTION));
    dc.Rectangle(CRect(layout.gridLeft, layout.gridTop, layout.gridLeft + 7 * layout.cellWidth - 6,
                       layout.gridTop + 6 * layout.cellHeight + 1));
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            // The same count as in DateOfCell; the two must agree or a click would choose another
            // day than the one drawn.
            const int offset = row * 7 + column - m_model.GetFirstWeekday();
            int day = offset + 1;
            bool inMonth = true;
            if (offset < 0) {
                // With the 1st on a Wednesday (3) after a month of 30 days, column 0 has offset -3
                // and shows 28.
                day = m_model.GetDaysInPreviousMonth() + offset + 1;
                inMonth = false;
            } else if (offset >= m_model.GetDaysInMonth()) {
                // In a month of 31 days, offset 31 is the first day after it and shows 1.
                day = offset - m_model.GetDaysInMonth() + 1;
                inMonth = false;
            }
            CRect cell(layout.gridLeft + column * pitch, layout.gridTop + row * (layout.cellHeight - 1),
                       layout.gridLeft + (column + 1) * pitch + 1, layout.gridTop + (row + 1) * (layout.cellHeight - 1) + 1);
            COLORREF text = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
            if (inMonth) {
                // Red marks today, but a selected today takes the highlight text colour set below.
                text = day == m_model.GetTodayDay() ? MakeColorRef(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT);
                if (day == m_model.GetSelectedDay()) {
                    CRect narrowed(cell.left + 1, cell.top, cell.right - 1, cell.bottom);
                    dc.FillSolidRect(narrowed, GetSysColor(COLOR_HIGHLIGHT));
                    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
                } else {
                    dc.FillSolidRect(cell, GetSysColor(COLOR_WINDOW));
                }
            }
            char number[12];
            std::snprintf(number, sizeof number, "%2d", day);
            dc.SetTextColor(text);
            dc.DrawText(number, cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            // Drawn last, because the cell's fill would cover its frame, including the line shared
            // with the cell before.
            dc.FrameRect(cell, CBrush::SysColor(COLOR_WINDOWFRAME));
        }
    }
}

void CDatePal::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int pitch = m_layout.cellWidth - 1;
    // Reverses the cell placement of OnPaint: with a pitch of 32, a point 70 pixels into the grid
    // is in column 2. The max keeps the divisor from being 0.
    const int column = (at.x() - m_layout.gridLeft) / std::max(1, pitch);
    const int row = (at.y() - m_layout.gridTop) / std::max(1, m_layout.cellHeight - 1);
    // The position itself is tested for the left and top sides, because division rounds towards
    // zero and would put a point 5 pixels outside into column 0.
    if (at.x() < m_layout.gridLeft || at.y() < m_layout.gridTop || column > 6 || row > 5)
        return;
    if (!m_model.Click(row, column))
        return;
    Invalidate();
    update();
    // Runs last, when the model already holds the new date.
    if (onDateChosen)
        onDateChosen(m_model.GetSelectedDate());
}

// ---- names palette ----

namespace {
constexpr int kNameIndent = 24;

// Each name on the window colour (no selection highlight), its text from the
// indent, and the shown-name icon 5 pixels in when the name is shown.
class CNamesPalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, ToQColor(GetSysColor(COLOR_WINDOW)));
        // The role was filled from the source by CNamesPal::Fill; the delegate does not ask the
        // source itself.
        if (index.data(CNamesPal::kShownRole).toBool()) {
            const QImage icon = LoadIconResource(CNamesPal::kShownIcon);
            if (!icon.isNull())
                painter->drawImage(QPoint(option.rect.left() + 5,
                                          option.rect.top() + (option.rect.height() - icon.height()) / 2),
                                   icon);
        }
        QFont font = index.data(Qt::FontRole).value<QFont>();
        painter->setFont(font);
        painter->setPen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
        const QRect text = option.rect.adjusted(kNameIndent, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};
}  // namespace

CNamesPal::CNamesPal(QWidget* parent) : QWidget(parent), CWnd(this)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 5, 0, 5);
    auto* hint = new QLabel(QString::fromStdString(LoadStringResource(291)), this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("111"));
    m_list->setItemDelegate(new CNamesPalDelegate(m_list));
    column->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(QString::fromStdString(LoadStringResource(292)), this);
    change->setObjectName(QStringLiteral("286"));
    // The sizes of the layout, widened where the font's text needs more.
    change->setFixedSize(std::max(85, change->sizeHint().width()), std::max(25, change->sizeHint().height()));
    // Removes the mnemonic marker, which the button would otherwise turn into an Alt shortcut.
    auto* close = new QPushButton(QString::fromStdString(LoadStringResource(64)).remove('&'), this);
    close->setObjectName(QStringLiteral("118"));
    close->setFixedSize(std::max(65, close->sizeHint().width()), std::max(25, close->sizeHint().height()));
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addSpacing(5);
    buttons->addWidget(close);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The callback is looked up at the time of the click, so it may be set after construction or
    // left empty.
    QObject::connect(change, &QPushButton::clicked, this, [this] {
        if (onChangeNames)
            onChangeNames();
    });
    QObject::connect(close, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    QObject::connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        OnClicked(m_list->row(item));
    });
}

// Keeps the source as a bare pointer that later clicks use, so it must outlive its use here or be
// replaced; null empties the list.
void CNamesPal::SetSource(INamesPaletteSource* source, std::function<std::string(int32_t)> nameText,
                          std::function<bool(int32_t)> nameConnected)
{
    m_source = source;
    m_nameText = std::move(nameText);
    m_nameConnected = std::move(nameConnected);
    Fill();
}

void CNamesPal::Fill()
{
    m_list->clear();
    if (m_source == nullptr)
        return;
    for (int32_t id : m_source->GetNames()) {
        // Giving the list as parent appends the item to it. Without a nameText function the id
        // itself is shown as digits.
        auto* item = new QListWidgetItem(QString::fromStdString(m_nameText ? m_nameText(id) : std::to_string(id)), m_list);
        item->setData(kNameIDRole, id);
        item->setData(kShownRole, m_source->IsShown(id));
        QFont font = m_list->font();
        font.setWeight(QFont::Normal);
        font.setUnderline(false);
        font.setStrikeOut(false);
        // Italic marks a name that is not connected; without a nameConnected function no name is
        // italic.
        font.setItalic(m_nameConnected && !m_nameConnected(id));
        item->setFont(font);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

void CNamesPal::OnClicked(int row)
{
    if (m_source == nullptr || row < 0)
        return;
    // The id is copied out before Fill, which deletes the items.
    const int32_t id = m_list->item(row)->data(kNameIDRole).toInt();
    const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    ClickPaletteName(*m_source, id, ctrl);
    // The whole list is refilled because a Ctrl click can change several rows at once.
    Fill();
}


CAlarmListFrame::CAlarmListFrame(QWidget* parent) : CPaletteFrameWnd(parent, LoadStringResource(65), true)
{
    // The frame's move and resize handlers call this, so the stored position follows each change.
    rememberPosition = [](const QRect& frame) {
        LocationsDwordSettings.Write(idxAlarmWndX, frame.x());
        LocationsDwordSettings.Write(idxAlarmWndY, frame.y());
    };
}

// Creates the alarm window at its stored position and returns it still hidden; the caller shows
// it.
CAlarmListFrame* CAlarmListFrame::Open(QWidget* parent, const QRect& screen)
{
    auto* frame = new CAlarmListFrame(parent);
    int x = LocationsDwordSettings[idxAlarmWndX];
    int y = LocationsDwordSettings[idxAlarmWndY];
    // A stored position with too little room is replaced. On a screen of 1920 by 1080, x may go up
    // to 1420 and y up to 780; beyond that, or below 0, they become 100 and 200, each on its own.
    if (x < 0 || x > screen.width() - 500)
        x = 100;
    if (y < 0 || y > screen.height() - 300)
        y = 200;
    frame->move(x, y);
    // The limits above do not know the window's real size or the screen's origin, so the frame is
    // checked once more.
    frame->KeepOnScreen(screen, screen.topLeft());
    return frame;
}
