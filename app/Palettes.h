// The floating palettes beside the schedule views: the frame base that hides
// instead of closing and remembers its place, the date palette (a month
// calendar) and the names palette (the names of the active view, shown or
// hidden with a click). Their decisions live in plain classes below so that
// they can be checked without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "model/DateTime.h"
#include "platform/SystemInfo.h"
#include "platform/ui/RetainedWnd.h"
#include "platform/ui/Wnd.h"

class QListWidget;
class QPushButton;
class QLabel;
class CNamesDoc;

// ---- date palette ----

// Local seconds of midnight at the start of that day.
int64_t LocalDayStart(int year, int month, int day);

// The month shown by the date palette, today's and the selected day in it.
class CDatePalModel {
public:
    CDatePalModel();

    // Years above 9999 become December 9999, below 100 January 100.
    void SetMonth(int year, int month);
    // Selects the date; the shown month moves only when the date lies
    // outside it.
    void SetDate(const CDateTime& date);
    void PreviousMonth();
    void NextMonth();
    void PreviousYear() { SetMonth(m_year - 1, m_month); }
    void NextYear() { SetMonth(m_year + 1, m_month); }
    // "Today" for the marks; the clock's day unless set.
    void SetToday(int year, int month, int day);

    // The date of a grid cell (row 0..5, column 0..6), counted from the first
    // of the shown month; nothing beyond the year 9999.
    std::optional<CDateTime> DateOfCell(int row, int column) const;
    // Selects the clicked cell's date; false when the click is ignored.
    bool Click(int row, int column);

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetFirstWeekday() const { return m_firstWeekday; }
    int GetDaysInMonth() const { return m_days; }
    int GetDaysInPreviousMonth() const { return m_previousDays; }
    int GetTodayDay() const { return m_todayDay; }
    int GetSelectedDay() const { return m_selectedDay; }
    const CDateTime& GetSelectedDate() const { return m_selected; }

private:
    void Mark();

    int m_year = 0;
    int m_month = 0;
    int m_firstWeekday = 0;
    int m_days = 0;
    int m_previousDays = 0;
    int m_todayDay = 0;
    int m_selectedDay = 0;
    int m_todayYear = 0, m_todayMonth = 0, m_todayMDay = 0;
    CDateTime m_selected;
};

struct DatePalLayout {
    int cellWidth = 34;
    int cellHeight = 20;
    int totalWidth = 0;
    int totalHeight = 0;
    int gridLeft = 0;
    int gridTop = 0;
    int monthCaptionWidth = 0;
};
// From the width of "Wed" and the text height in the palette's font.
DatePalLayout LayoutDatePalette(int wedWidth, int textHeight, int toolbarHeight, int buttonWidth);

// First letters of the abbreviated weekday names, Sunday first, tab-separated.
std::string WeekdayHeader();

// ---- names palette ----

// What the names palette shows of its document.
class INamesPaletteSource {
public:
    virtual ~INamesPaletteSource() = default;
    virtual std::vector<int32_t> GetNames() const = 0;
    virtual bool IsShown(int32_t nameID) const = 0;
    virtual void SetShown(int32_t nameID, bool shown) = 0;
};

// The palette's view of a schedule view's names document.
class CNamesDocPaletteSource : public INamesPaletteSource {
public:
    explicit CNamesDocPaletteSource(CNamesDoc& document) : m_document(document) {}
    std::vector<int32_t> GetNames() const override;
    bool IsShown(int32_t nameID) const override;
    void SetShown(int32_t nameID, bool shown) override;

private:
    CNamesDoc& m_document;
};

// A click on a name: with Ctrl only that name stays shown; otherwise a
// shown name is hidden unless it is the last one shown, a hidden one shown.
void ClickPaletteName(INamesPaletteSource& source, int32_t nameID, bool ctrl);

// ---- placement ----

// The window-frame sizes that place the palettes beside the main frame.
struct FrameMetrics {
    int cxFrame = 4;
    int cyFrame = 4;
    int cyCaption = 19;
    int cyEdge = 2;
    int cyMenu = 19;
};
// Where an off-screen date palette comes back: at the main frame's right,
// below its caption and menu.
QPoint DatePaletteHome(const QRect& mainFrame, int paletteWidth, const FrameMetrics& metrics);
// Where an off-screen names palette comes back: below the date palette.
QPoint NamesPaletteHome(const QRect& datePalette, const FrameMetrics& metrics);
// A window's frame rectangle moved, and shrunk where it is larger, so that
// all of it lies inside area (a screen's available part).
QRect KeepRectInside(const QRect& frame, const QRect& area);

// The palettes that stand at the right edge of the schedule windows' area
// (area and palettes as frame rectangles on the screen): those whose right
// side is at that edge, and those below or above them within the same
// columns. Their indexes, in the order given.
std::vector<size_t> PalettesAtRightEdge(const QRect& area, const std::vector<QRect>& palettes);
// The width the area leaves free at its right for those palettes, so that a
// maximised schedule window is not covered by them; 0 without any, at most
// half the area.
int PaletteStripWidth(const QRect& area, const std::vector<QRect>& palettes);

// ---- colour palette ----

// The logical palette's colours: each colour once, in the order given, at
// most 256.
std::vector<COLORREF> BuildPaletteColors(const std::vector<COLORREF>& colors);

// ---- frames ----

// A tool window that holds one view, hides when closed and records where it
// is through the callbacks its owner gives.
class CPaletteFrameWnd : public QWidget, public CWnd {
public:
    // A palette of a main window whose centre is an MDI area keeps the
    // schedule windows clear of it while it stands at the area's right edge:
    // the area leaves it a strip and it follows that edge when the main
    // window changes size (see PaletteStripWidth).
    CPaletteFrameWnd(QWidget* parent, const std::string& title, bool sizable);
    void SetView(QWidget* view);
    QWidget* GetView() const { return m_view; }
    // Called with false when the user closes the palette, true when shown.
    std::function<void(bool shown)> rememberShown;
    // Called with the frame's rectangle after every move and size.
    std::function<void(const QRect& frame)> rememberPosition;
    // Puts the palette back at fallback when it lies off the screen, then
    // moves it wholly onto the screen; true when it moved.
    bool KeepOnScreen(const QRect& screen, const QPoint& fallback);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_view = nullptr;
};

// The reminders list's palette frame, "Reminders List": it stands where the
// settings "AlarmWndX" and "AlarmWndY" say and keeps its top-left corner
// there.
class CAlarmListFrame : public CPaletteFrameWnd {
public:
    // A new frame over parent, placed inside screen.
    static CAlarmListFrame* Open(QWidget* parent, const QRect& screen);

private:
    explicit CAlarmListFrame(QWidget* parent);
};

// The date palette's view: toolbar with month and year, the month grid.
class CDatePal : public CRetainedWnd {
public:
    explicit CDatePal(QWidget* parent = nullptr);
    CDatePalModel& GetModel() { return m_model; }
    const DatePalLayout& GetLayout() const { return m_layout; }
    // Called with the clicked date (the date document moves its views).
    std::function<void(const CDateTime&)> onDateChosen;
    void SetDate(const CDateTime& date);
    void Relayout();
    void OnPaint(CDC& dc) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Step(void (CDatePalModel::*step)());
    CDatePalModel m_model;
    DatePalLayout m_layout;
    QLabel* m_monthCaption = nullptr;
    QLabel* m_yearCaption = nullptr;
    int m_toolbarHeight = 24;
};

// The names palette's view: the list of names, "Change Names" and "Close".
class CNamesPal : public QWidget, public CWnd {
public:
    // Item data roles of the list: the name id, whether it is shown.
    static constexpr int kNameIDRole = Qt::UserRole;
    static constexpr int kShownRole = Qt::UserRole + 1;
    // The icon drawn before a shown name.
    static constexpr uint32_t kShownIcon = 228;

    explicit CNamesPal(QWidget* parent = nullptr);
    // nameConnected: whether the name's server is connected (its name then
    // shows upright, otherwise in italics); none shows every name upright.
    void SetSource(INamesPaletteSource* source, std::function<std::string(int32_t)> nameText,
                   std::function<bool(int32_t)> nameConnected = {});
    void Fill();
    QListWidget* GetList() const { return m_list; }
    std::function<void()> onChangeNames;
    std::function<void()> onClose;

private:
    void OnClicked(int row);
    INamesPaletteSource* m_source = nullptr;
    std::function<std::string(int32_t)> m_nameText;
    std::function<bool(int32_t)> m_nameConnected;
    QListWidget* m_list = nullptr;
};

