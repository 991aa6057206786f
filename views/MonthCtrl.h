// CMonthCtrl: the scrolling grid of the month view, six weeks of seven days
// (Sunday first). Each cell (CDayData) keeps the instances that touch
// its day and lists them as one-line texts under the day number; a cell
// with more visible instances than lines ends with "...". The control
// receives instances as an IEventInstancesSet, paints, hit-tests, keeps the
// selected day and instance, and moves an instance to another day when it
// is pressed a second time and released over that day. What it cannot do
// itself (select, open, move, change the date) it asks its owner.
//
// The geometry, the days an instance covers, the room of a cell and the
// line texts are plain functions that tests call without a window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/EventInstance.h"
#include "platform/SystemInfo.h"
#include "platform/ui/DC.h"
#include "views/framework/ScrollCtrl.h"

class CScheduleEvent;
class MonthViewData;

constexpr int32_t kMonthRows = 6;
constexpr int32_t kMonthColumns = 7;
constexpr int32_t kMonthCells = kMonthRows * kMonthColumns;

// ---- plain parts ------------------------------------------------------------------

// The cell of row r and column c in a grid of width x height: neighbours
// share their edges, the pixels left over go to the last cells.
CRect MonthCellRect(int32_t width, int32_t height, int32_t row, int32_t column);
// The cell index under a grid point, -1 outside the grid (left of or above
// it too) and for an empty grid.
int32_t MonthDayFromPoint(int32_t width, int32_t height, POINT point);
// Signed day offset of the day of t from the first cell's date.
int64_t MonthDayIndexOf(int64_t firstDate, int64_t t);
// The cells an instance covers: from the day of its start to the day of its
// last second, clipped to the grid; false when it touches none (also for an
// empty instance at midnight).
bool MonthDaySpan(int64_t firstDate, int64_t start, int64_t end, int32_t& first, int32_t& last);
// The Sunday on or before the 1st of the month of date, 00:00.
int64_t MonthGridStart(int64_t date);
// The cell of date in the grid that starts at firstDate (0..41), or -1.
int32_t MonthCellOfDate(int64_t firstDate, int64_t date);

// How many event lines a cell lists and whether it is cut short: with
// shown visible instances, lines = (height - date line - 1) / line; when
// they don't all fit, the room of the "..." mark (the view keeps a line
// for it) is kept free first.
struct MonthCellRoom {
    int32_t lines = 0;
    bool more = false;
    bool operator==(const MonthCellRoom&) const = default;
};
MonthCellRoom MonthCellLines(int32_t cellHeight, int32_t dateLineHeight, int32_t eventLineHeight, int32_t markRoom,
                             int32_t shown);

// What the month view's option record says about a line's text.
struct MonthTextOptions {
    std::string eventCodes;
    std::string eventFlags;
    std::string contactCodes;
    std::string contactFlags;
    bool amPm = true;
    bool colorText = true;
    bool bullet = false;
    static MonthTextOptions From(const MonthViewData& data);
};

// The clock texts a line uses: the short time pattern, with the designator
// on a 12-hour clock.
struct MonthClock {
    bool twelveHour = false;
    std::function<std::string(int64_t)> shortTime;
    // The locale's.
    static MonthClock Locale();
};

// The one-line text of an instance with its flag bits (bit 3: the user may
// see the contents; without it only the start time).
std::string ComposeMonthEventText(const CScheduleEvent& event, const EventInstance& instance, uint8_t flags,
                                  const MonthTextOptions& options, const MonthClock& clock);

// ---- a day cell ------------------------------------------------------------------

class CDayData : public CEventsSet {
public:
    static constexpr uint8_t kSelectedDay = 0x01;
    static constexpr uint8_t kOutsideMonth = 0x02;

    class DDEventData : public CEventsSet::EventData {
    public:
        std::string text;
        // The text shaped at its first paint, so that repaints only draw it.
        CShapedText shaped;
        COLORREF color = 0;
        // Drawn "in label colour" only with a label: the no-label colour is a
        // fill meant for boxes and does not read as text on the cell.
        bool labelled = false;
        bool colorText = true;
        bool bullet = false;
    };

    struct DrawParams {
        CFont dateFont;
        CFont eventFont;
        int32_t dateLineHeight = 16;
        int32_t eventLineHeight = 14;
    };

    // Told each listed line (cell coordinates).
    class CRectsReceiver {
    public:
        virtual ~CRectsReceiver() = default;
        virtual void OnEventRect(const EventInstance& instance, DDEventData& data, const CRect& line) = 0;
    };

    std::unique_ptr<EventData> NewEventData() override { return std::make_unique<DDEventData>(); }

    // Empties the cell and takes the day (00:00 of date).
    void SetDate(int64_t date);
    int64_t GetDate() const { return m_date; }
    int32_t GetDayOfMonth() const { return m_dayOfMonth; }
    void Reset();
    // Adds the instance; a new visible one gets its text. False when held.
    bool AddInstance(const EventInstance& instance, IDefferedFlags& flags, const MonthTextOptions& options,
                     const MonthClock& clock);
    void RecomposeTexts(const MonthTextOptions& options, const MonthClock& clock);
    // Lists the visible instances line by line in the order they start in
    // time; false when some are left over.
    bool EnumShownEvents(int32_t width, int32_t height, const DrawParams& params, CRectsReceiver& receiver);
    // The instance's line, empty when it is not listed.
    CRect EventRect(const EventInstance& instance, int32_t width, int32_t height, const DrawParams& params);
    // The listed line under a cell point.
    bool EventAt(POINT point, int32_t width, int32_t height, const DrawParams& params, EventInstance& instance);
    void Draw(CDC& dc, int32_t width, int32_t height, const DrawParams& params, int64_t today);

    uint8_t flags = 0;
    COLORREF colorOverride = static_cast<COLORREF>(-1);
    int32_t weightOverride = 0;

private:
    int64_t m_date = 0;
    int32_t m_dayOfMonth = 1;
};

// ---- the control -----------------------------------------------------------------

// What the control asks of its view.
class IMonthCtrlOwner {
public:
    virtual ~IMonthCtrlOwner() = default;
    virtual void SelectEvent(const EventInstance& instance) = 0;
    virtual void ClearSelection() = 0;
    virtual void GoToDate(int64_t date) = 0;
    virtual void MoveEventBy(const EventInstance& instance, int64_t startDelta, int64_t endDelta) = 0;
    virtual void OpenEvent(const EventInstance& instance) = 0;
    virtual void ShowDay(int64_t date) = 0;
    virtual void OnMonthScrolled(int32_t x, int32_t y) = 0;
};

class CMonthCtrl : public CScrollCtrl, public IEventInstancesSet {
public:
    // A press on an instance already selected; kind 0 moves it, kind 1 is
    // refused (the user may not change its time).
    struct MouseOperation {
        static constexpr int32_t kMove = 0;
        static constexpr int32_t kRefused = 1;
        int32_t kind = kMove;
        EventInstance instance;
        int64_t pressedDate = 0;
    };

    CMonthCtrl(IMonthCtrlOwner* owner, QWidget* parent = nullptr);
    ~CMonthCtrl() override;

    // ---- the instances ----
    bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) override;
    void DeleteEvent(const EventInstance& instance);
    void WalkEvents(IEventInstancesSet::CEventsReceiver& receiver) override;
    // Lays out the 42 days from first (emptied) and marks today.
    void SetStartDate(int64_t first);
    int64_t GetStartDate() const { return m_days[0].GetDate(); }
    // Deletes the instances the condition holds for, invalidating the days
    // that lost any; how many.
    int32_t RemoveEventsIf(const IEICondition& condition);
    void RecomposeTexts();
    void SetTextOptions(const MonthTextOptions& options) { m_options = options; }
    void SetClock(const MonthClock& clock) { m_clock = clock; }
    const MonthClock& GetClock() const { return m_clock; }
    CDayData& GetDay(int32_t index) { return m_days[static_cast<size_t>(index)]; }

    // ---- geometry and look ----
    void SetExtent(int32_t width, int32_t height);
    int32_t GetExtentWidth() const { return m_width; }
    int32_t GetExtentHeight() const { return m_height; }
    void SetFonts(const CFont& dateFont, const CFont& eventFont);
    const CDayData::DrawParams& GetDrawParams() const { return m_params; }
    CRect GetDayRect(int32_t row, int32_t column) const { return MonthCellRect(m_width, m_height, row, column); }
    int32_t DayFromPoint(POINT logical) const { return MonthDayFromPoint(m_width, m_height, logical); }
    int64_t DayIndexOf(int64_t date) const { return MonthDayIndexOf(GetStartDate(), date); }
    void SelectDay(int32_t index);
    int32_t GetSelectedDay() const { return m_selectedDay; }
    void InvalidateDay(int32_t index);
    void InvalidateEventDays(const EventInstance& instance);

    // ---- the selected instance ----
    void SetSelectedEvent(const EventInstance& instance);
    void ClearSelectedEvent();
    bool GetSelectedEvent(EventInstance& instance) const;

    // The instance under a client point, or for an empty spot of a day
    // {id 0, the day's 00:00, the next 00:00}; false outside the grid.
    bool HitTest(POINT client, EventInstance& instance) const;
    const MouseOperation* GetMouseOperation() const { return m_operation.get(); }

    // ---- the scroll control ----
    void GetExtent(CRect& extent) override;
    int32_t GetHorzLineStep(int32_t minimum, int32_t maximum) override;
    int32_t GetVertLineStep(int32_t minimum, int32_t maximum) override;
    void ScrollTo(int32_t x, int32_t y) override;

    // ---- the mouse, at client points ----
    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;
    void OnRButtonDown(uint32_t flags, POINT point) override;
    void OnLButtonDblClk(uint32_t flags, POINT point) override;
    // Ends a move without effect (Escape, capture lost).
    void CancelMouseOperation();

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC& dc) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    POINT ToGrid(POINT client) const { return POINT{client.x + m_scrollX, client.y + m_scrollY}; }
    // Calls f for each cell the instance covers.
    template <typename F>
    void ForEachDayOf(const EventInstance& instance, F f) const;
    void InvertEventRects(CDC& dc);
    CRect DayRectOfIndex(int32_t index) const;

    IMonthCtrlOwner* m_owner;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::array<CDayData, kMonthCells> m_days;
    CDayData::DrawParams m_params;
    int32_t m_selectedDay = -1;
    EventInstance m_selected;
    uint8_t m_selectedFlags = 0;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    std::unique_ptr<MouseOperation> m_operation;
    MonthTextOptions m_options;
    MonthClock m_clock;
};
