/*
 * Shows a month of events by joining the document, the heading widgets and the grid. ReloadAll
 * sets the grid's first day and posts a message; WindowProc then loads the shown names, and the
 * receiver passes the instances to the grid. Most changes of date, zoom or options come back as
 * hints to OnUpdate, which decides between selecting a day, resizing and reloading. The start date
 * must be set before a cell index or shown range is computed. Sizes are stored in the document's
 * month record and converted to pixels only for layout and display.
 */
#include "views/MonthView.h"

#include "views/ViewOptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/OwnerDrawControls.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewData.h"

namespace {

constexpr uint16_t kMonthHeadItemFlags = 17;
// Long and short weekday names alternate in the string table: Sunday is 127 short and 128 long,
// Monday 129 and 130. Hence the step of two in the header's constructor.
constexpr uint32_t kMonthStringLongDay = 128;
constexpr uint32_t kMonthStringShortDay = 127;
constexpr uint32_t kMonthStringNoView = 33296;
constexpr uint32_t kMonthStringNoViewPrivate = 33297;
constexpr int32_t kMonthIconWidth = 40;

// Set by ShowDay: the date change it makes is not one the month view reloads for.
bool g_monthShowDayPending = false;

int32_t MonthToInt(double value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also ends here;
    // casting it or an out-of-range double to int is undefined.
    if (!(value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX)))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t MonthLoToPixelsX(int32_t lo)
{
    // At 96 pixels per inch, 250 hundredths of an inch become 250 * 96 / 100 = 240 pixels.
    return MulDiv(lo, ScreenLogPixelsX(), 100);
}

int32_t MonthLoToPixelsY(int32_t lo)
{
    return MulDiv(lo, ScreenLogPixelsY(), 100);
}

int32_t MonthPixelsToLoX(int32_t pixels)
{
    // The lower bound of 1 keeps a reported resolution of zero from becoming a zero divisor.
    return MulDiv(pixels, 100, std::max(1, ScreenLogPixelsX()));
}

int32_t MonthPixelsToLoY(int32_t pixels)
{
    return MulDiv(pixels, 100, std::max(1, ScreenLogPixelsY()));
}

std::string MonthFormatName(uint32_t id, const std::string& name)
{
    // Replaces the first "%s" by hand, so percent signs in the name have no effect. "Ask %s" with
    // "Ann" finds the mark at 4 and gives "Ask Ann"; a text without the mark is returned
    // unchanged.
    const std::string text = LoadStringResource(id);
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2);
}

bool MonthSameMonth(int64_t a, int64_t b)
{
    // The year is compared too, otherwise January of two different years would count as the same
    // month.
    std::tm x{};
    std::tm y{};
    CDateTime(a).ToTm(&x);
    CDateTime(b).ToTm(&y);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon;
}

SIZE MonthScreenLo()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a size of 1024 x 768 stands in, so the zoom limits never come from
    // a null pointer. The height is negated to match the sign of stored heights.
    const QSize size = screen != nullptr ? screen->size() : QSize(1024, 768);
    return SIZE{MonthPixelsToLoX(size.width()), -MonthPixelsToLoY(size.height())};
}

}  // namespace

// ---- plain parts ------------------------------------------------------------------

MonthZoomResult MonthZoomSize(double storedWidth, double storedHeight, double factor, SIZE clientLo, SIZE screenLo)
{
    MonthZoomResult result;
    // Held in 64 bits because MonthToInt can return INT32_MIN, whose absolute value does not fit
    // in 32.
    int64_t w = MonthToInt(storedWidth);
    int64_t h = MonthToInt(storedHeight);
    // Both sides zero means fit mode. Factor 0 then has nothing to change; another factor starts
    // from the client size, so the first zoom step continues from what is on screen.
    if (w == 0 && h == 0) {
        if (factor == 0) {
            result.changes = false;
            return result;
        }
        w = clientLo.cx;
        h = clientLo.cy;
    }
    // The casts drop fractions. A stored 1000 x -800 with factor 0.5 becomes 500 x -400; factor 0
    // makes both sides 0, which is how a fixed size returns to fit mode.
    w = static_cast<int64_t>(factor * static_cast<double>(w));
    h = static_cast<int64_t>(factor * static_cast<double>(h));
    const int64_t sx = std::llabs(screenLo.cx);
    const int64_t sy = std::llabs(screenLo.cy);
    // Compared by magnitude, since heights are negative. For a screen of 2000 x -1125 the width
    // may run from 285 to 14000 and the height from 225 to 5625. A zero side skips the limits, or
    // going back to fit would be refused.
    result.allowed = w == 0 || h == 0 ||
                     (std::llabs(w) <= 7 * sx && std::llabs(h) <= 5 * sy && std::llabs(w) >= sx / 7 &&
                      std::llabs(h) >= sy / 5);
    // Clamped because the scaled value can exceed 32 bits even when the limits have refused it.
    result.width = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    result.height = static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    return result;
}

std::string MonthZoomPaneText(bool fit, int32_t a, int32_t b, int32_t clientWidth, int32_t clientHeight)
{
    if (fit)
        return "Fit";
    // The smaller of grid and client on each side is the visible part. An 800 x 600 grid in a 400
    // x 300 client gives 480000 / 120000, so "400%"; a grid that fits entirely gives "100%". The
    // figure compares areas, not side lengths.
    const int64_t c = int64_t{std::min(a, clientWidth)} * std::min(b, clientHeight);
    if (c == 0)
        return {};
    // a x 100 x b passes 64 bits for the largest sizes.
    return std::to_string(static_cast<int64_t>(static_cast<long double>(a) * 100 * b / c)) + "%";
}

int64_t MonthFirstShownDate(int64_t documentDate)
{
    return MonthGridStart(documentDate);
}

// ---- header ------------------------------------------------------------------------

CMonthHeadCtrl::CMonthHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, true, false, true);
    SetItemCount(kMonthColumns);
    for (int32_t i = 0; i < kMonthColumns; ++i) {
        HeaderItem& item = Items()[static_cast<size_t>(i)];
        item.flags = kMonthHeadItemFlags;
        item.text = LoadStringResource(kMonthStringLongDay + 2 * static_cast<uint32_t>(i));
        item.shortText = LoadStringResource(kMonthStringShortDay + 2 * static_cast<uint32_t>(i));
    }
}

void CMonthHeadCtrl::SetWidth(int32_t width)
{
    // The base call comes first because the loop then overwrites the item widths. Each width is
    // the difference of two rounded-down edges, so no pixel is lost: 100 pixels become 14, 14, 14,
    // 15, 14, 14, 15, which add up to 100. Dividing once by seven would leave a gap of 2.
    CTableHeadCtrl::SetWidth(width);
    const int64_t w = std::max(0, width);
    for (int32_t i = 0; i < kMonthColumns; ++i)
        Items()[static_cast<size_t>(i)].width =
            static_cast<int32_t>(w * (i + 1) / kMonthColumns - w * i / kMonthColumns);
    Invalidate(true);
}

// ---- view --------------------------------------------------------------------------

namespace {

uint32_t MonthLoadMessage()
{
    // Registered on first use and kept; the system returns the same id for the same string, so
    // sender and WindowProc agree on it.
    static const uint32_t message = RegisterWindowMessage("LOAD_USER_EVENTS");
    return message;
}

}  // namespace

void CMonthView::CReceiver::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    // Instances from both a full load and a single added event arrive here, so this is where the
    // view hands them to the grid.
    m_view.m_grid->AddEvent(instance, flags);
}

CMonthView::CMonthView(QWidget* parent) : CCommonView(parent), m_receiver(*this)
{
    CreateHeading(DT_CENTER);
    m_head = new CMonthHeadCtrl(this, this);
    m_grid = new CMonthCtrl(this, this);
    setAcceptDrops(true);

    SetCommandHandler(ID_MONTH_ZOOM_IN, [this] { ZoomIn(); });
    // Enabled by the same calculation that Zoom makes, so a command that would be refused is shown
    // disabled.
    SetUpdateHandler(ID_MONTH_ZOOM_IN, [this](CCmdUI& ui) { ui.Enable(CanZoom(1.2)); });
    SetCommandHandler(ID_MONTH_ZOOM_OUT, [this] { ZoomOut(); });
    SetUpdateHandler(ID_MONTH_ZOOM_OUT, [this](CCmdUI& ui) { ui.Enable(CanZoom(1 / 1.2)); });
    // Factor 0 stores a zero size, which is fit mode; the command is therefore disabled while the
    // view already fits.
    SetCommandHandler(ID_MONTH_ZOOM_DEFAULT, [this] { Zoom(0); });
    SetUpdateHandler(ID_MONTH_ZOOM_DEFAULT, [this](CCmdUI& ui) { ui.Enable(!IsFitMode()); });
    SetUpdateHandler(ID_MONTH_STATUS_ZOOM, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(ZoomPaneText());
    });
    SetCommandHandler(ID_GO_BACK, [this] {
        if (CViewDoc* document = GetViewDoc())
            document->GetViewDateDoc().PreviousMonth();
    });
    SetCommandHandler(ID_GO_FORWARD, [this] {
        if (CViewDoc* document = GetViewDoc())
            document->GetViewDateDoc().NextMonth();
    });
    SetCommandHandler(ID_VIEW_OPTIONS, [this] { ShowOptions(); });
}

CMonthView::~CMonthView()
{
    // Deleted here, while this object can still act as their owner. Left to Qt's child cleanup
    // they would be destroyed in the base destructor, after the CMonthView part is gone.
    delete m_grid;
    m_grid = nullptr;
    delete m_head;
    m_head = nullptr;
}

MonthViewData* CMonthView::GetMonthData() const
{
    CViewDoc* document = GetViewDoc();
    // Points into the document, so a size written through it is seen by other views of that
    // document. Callers have to handle null.
    return document == nullptr ? nullptr : &document->Data().monthData;
}

// ---- layout and options --------------------------------------------------------------

void CMonthView::ApplyOptions()
{
    MonthViewData* data = GetMonthData();
    if (data == nullptr)
        return;
    // Fonts are rebuilt before they are handed on; the other order would give the widgets the
    // fonts of the previous options.
    data->RebuildFonts();
    m_dateDisplay->SetFont(&data->dateHeaderFont);
    m_dateDisplay->m_textColor = data->dateHeaderColor;
    m_dateDisplay->Invalidate(true);
    m_head->SetFont(data->columnHeaderFont, true);
    m_head->m_textColor = data->columnHeaderColor;
    m_grid->SetTextOptions(MonthTextOptions::From(*data));
    m_grid->SetFonts(data->columnHeaderFont, data->eventFont);
}

void CMonthView::RecalcLayout(int32_t cx, int32_t cy)
{
    MonthViewData* data = GetMonthData();
    int32_t band = 0;
    if (data != nullptr) {
        // Measures the date header font, which is why ApplyOptions runs before this method
        // wherever options may have changed.
        CConversionDC conversion(MM_TEXT, 0, 0);
        conversion.DC().SelectObject(data->dateHeaderFont);
        TEXTMETRIC tm;
        conversion.DC().GetTextMetrics(&tm);
        band = tm.tmHeight + tm.tmExternalLeading;
    }
    // The band is at least 40 pixels. A text height of 36 gives 40, and 41 gives 45.
    band = band <= 40 ? 40 : band + 4;
    m_headsDisplay->setGeometry(0, 1, kMonthIconWidth, band - 2);
    m_dateDisplay->setGeometry(kMonthIconWidth, 1, std::max(0, cx - kMonthIconWidth), band - 2);
    const int32_t headerHeight = m_head->GetHeight();
    m_head->setGeometry(0, band, std::max(0, cx), headerHeight);
    m_grid->setGeometry(0, band + headerHeight, std::max(0, cx), std::max(0, cy - headerHeight - band));
}

bool CMonthView::IsFitMode() const
{
    MonthViewData* data = GetMonthData();
    // Tested after conversion to int, as in MonthZoomSize, so a stored fraction such as 0.4 counts
    // as zero in both places. No document also means fit.
    return data == nullptr || (MonthToInt(data->cellWidth) == 0 && MonthToInt(data->cellHeight) == 0);
}

SIZE CMonthView::GridPixels() const
{
    MonthViewData* data = GetMonthData();
    if (IsFitMode()) {
        const CRect client = m_grid->GetClientRect();
        return SIZE{client.Width(), client.Height()};
    }
    // The data pointer is not null here, because IsFitMode returns true without a document. The
    // stored height is negative and is turned positive for pixels.
    return SIZE{MonthLoToPixelsX(MonthToInt(data->cellWidth)), MonthLoToPixelsY(-MonthToInt(data->cellHeight))};
}

void CMonthView::ApplyGridSize()
{
    // The old extent is dropped first, since GridPixels then reads the client rectangle in fit
    // mode and should not measure it under the previous size.
    if (IsFitMode())
        m_grid->SetExtent(0, 0);
    const SIZE size = GridPixels();
    m_head->SetWidth(size.cx);
    m_grid->SetExtent(size.cx, size.cy);
}

void CMonthView::resizeEvent(QResizeEvent* event)
{
    CCommonView::resizeEvent(event);
    if (isMinimized())
        return;
    const bool fit = IsFitMode();
    // In fit mode the extent is cleared before the layout and set again from the new client
    // rectangle after it. A fixed grid size does not depend on the window, so there only the child
    // positions change.
    if (fit)
        m_grid->SetExtent(0, 0);
    RecalcLayout(event->size().width(), event->size().height());
    if (fit) {
        const CRect client = m_grid->GetClientRect();
        m_head->SetWidth(client.Width());
        m_grid->SetExtent(client.Width(), client.Height());
    }
}

void CMonthView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(&painter);
    const int32_t band = m_head->geometry().top();
    dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    dc.MoveTo(0, 0);
    dc.LineTo(width(), 0);
    dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    dc.MoveTo(0, std::min(band - 1, m_headsDisplay->height() + 1));
    dc.LineTo(width(), std::min(band - 1, m_headsDisplay->height() + 1));
}

void CMonthView::wheelEvent(QWheelEvent* event)
{
    QApplication::sendEvent(m_grid, event);
}

// ---- document --------------------------------------------------------------------------

int32_t CMonthView::DayIndexOfDocumentDate() const
{
    // Valid only once the grid has its start date for the document's month, so callers reload
    // before they select.
    return MonthCellOfDate(GetFirstShownDate(), GetDocumentDate().value);
}

void CMonthView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    // The order matters: fonts before the layout that measures them, layout before the size that
    // reads the client area, and ReloadAll before SelectDay, which needs the start date.
    ApplyOptions();
    RecalcLayout(width(), height());
    OnUpdate(nullptr, CViewDoc::hintZoomChanged, nullptr);
    ReloadAll();
    m_grid->SelectDay(DayIndexOfDocumentDate());
    FormatHeadingDate();
    UpdateNamesIcon();
    // Marks the document modified only when its view kind really changes, so reopening a month
    // view does not by itself ask for saving.
    if (document->GetViewKind() != ViewDocData::kindMonth) {
        document->SetViewKind(ViewDocData::kindMonth);
        document->SetModifiedFlag(true);
    }
    CCommonView::OnInitialUpdate();
}

void CMonthView::OnUpdate(CView* sender, int64_t hint, CObject* hintObject)
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    switch (hint) {
    case CViewDoc::hintDateChanged:
        // ShowDay is about to leave for the daily view, so neither a reload nor a new selection is
        // made for its date change.
        if (g_monthShowDayPending) {
            g_monthShowDayPending = false;
            return;
        }
        // Compares grid starts, not dates. Moving from the 3rd to the 20th of a month only moves
        // the selection; a date with another grid start brings a new heading and a reload.
        if (MonthFirstShownDate(GetDocumentDate().value) != GetFirstShownDate()) {
            FormatHeadingDate();
            ReloadAll();
            RequestShownEvents(document->GetViewNamesDoc());
        }
        m_grid->SelectDay(DayIndexOfDocumentDate());
        return;
    case CViewDoc::hintZoomChanged:
        // Zoom stores the size and sends this hint; the new size takes effect here.
        ApplyGridSize();
        return;
    case CViewDoc::hintViewOptionsChanged:
        ApplyOptions();
        RecalcLayout(width(), height());
        // Reloaded rather than recomposed: the instances hold local times,
        // which a new zone moves, also to other days.
        ReloadAll();
        return;
    case CViewDoc::hintLayoutChanged:
    case CViewDoc::hintColumnMoved:
    case CViewDoc::hintColumnResized:
        return;
    default:
        CCommonView::OnUpdate(sender, hint, hintObject);
    }
}

void CMonthView::FormatHeadingDate()
{
    m_dateDisplay->SetText(GetDocumentDate().FormatMonthYear());
}

TimeRange CMonthView::GetShownRange() const
{
    const int64_t first = GetFirstShownDate();
    // Covers the six weeks of the grid, including days of the neighbouring months: 42 days from
    // the first one.
    return TimeRange(CDateTime(first), CDateTime(first + kMonthCells * kSecondsPerDay));
}

TimeRange CMonthView::GetFindOpenTimeRange() const
{
    const int64_t first = GetFirstShownDate();
    CViewDoc* document = GetViewDoc();
    // Uses the working hours of the day view. With 8:00 and 17:00 the range runs from 8:00 on the
    // first cell to 17:00 on the 42nd; without a document it covers whole days.
    const int64_t start = document == nullptr ? 0 : document->Data().dayData.dayStart;
    const int64_t end = document == nullptr ? kSecondsPerDay : document->Data().dayData.dayEnd;
    return TimeRange(CDateTime(first + start), CDateTime(first + (kMonthCells - 1) * kSecondsPerDay + end));
}

TimeRange CMonthView::GetPrintRange() const
{
    const int64_t date = GetDocumentDate().value;
    // Prints the document's month alone, not the neighbouring days in the grid. The end is
    // 23:59:50 on the last day, so it stays inside the month.
    const int64_t first = DayStartOf(CDateTime(date).FirstDayOfMonth().value);
    const int64_t last = DayStartOf(CDateTime(date).LastDayOfMonth().value);
    return TimeRange(CDateTime(first), CDateTime(last + 23 * 3600 + 59 * 60 + 50));
}

const CFont* CMonthView::GetDateHeaderFont() const
{
    MonthViewData* data = GetMonthData();
    return data == nullptr ? nullptr : &data->dateHeaderFont;
}

const CFont* CMonthView::GetColumnHeaderFont() const
{
    MonthViewData* data = GetMonthData();
    return data == nullptr ? nullptr : &data->columnHeaderFont;
}

// ---- filling -------------------------------------------------------------------------

void CMonthView::ReloadAll()
{
    // The selection goes first, as its instance belongs to the old contents. The events are not
    // loaded when this returns: the posted message brings them later, and WindowProc asks for the
    // shown names at that time.
    ClearSelection();
    m_grid->SetStartDate(MonthFirstShownDate(GetDocumentDate().value));
    PostMessage(GetSafeHwnd(), MonthLoadMessage(), 0, 0);
}

LRESULT CMonthView::WindowProc(WindowMessage& message)
{
    if (message.message == MonthLoadMessage()) {
        LoadNames(GetShownNames());
        return 0;
    }
    return CCommonView::WindowProc(message);
}

void CMonthView::LoadNames(const std::vector<int32_t>& names)
{
    if (names.empty())
        return;
    // The user object is built on this name's pointer, so the name is declared first and destroyed
    // last.
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!me)
        return;
    CUserImplWithPermissionCache user(me.get());
    const int64_t first = GetFirstShownDate();
    LoadEventInstances(user, CDateTime(first), CDateTime(first + kMonthCells * kSecondsPerDay), names, m_receiver);
}

void CMonthView::OnEventAdded(int32_t eventID)
{
    IScheduleServer* service = CurrentScheduleServer();
    CViewDoc* document = GetViewDoc();
    if (service == nullptr || document == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(eventID));
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!event || !me)
        return;
    const CIDList names = GetShownNames();
    // One shown attendee is enough. An event without any is left out, which also makes a changed
    // event vanish when its last shown attendee was taken off.
    const bool shown = std::any_of(event->GetAttendees().begin(), event->GetAttendees().end(),
                                   [&names](int32_t id) { return names.Contains(id); });
    if (!shown)
        return;
    CUserImplWithPermissionCache user(me.get());
    const int64_t first = GetFirstShownDate();
    AddEventInstancesInRange(user, *event, CDateTime(first), CDateTime(first + kMonthCells * kSecondsPerDay),
                             m_receiver);
}

void CMonthView::OnEventDeleted(int32_t eventID)
{
    EventInstance selected;
    // Cleared before the removal, so the selection does not keep an instance the grid no longer
    // has.
    if (m_grid->GetSelectedEvent(selected) && selected.eventID == eventID)
        ClearSelection();
    m_grid->RemoveEventsIf(CEventIdIsCondition(eventID));
}

void CMonthView::OnEventChanged(int32_t eventID)
{
    // Removes the old instances before adding the current ones; an event that moved would
    // otherwise remain at its former time too. If the event was selected, the selection is lost.
    OnEventDeleted(eventID);
    OnEventAdded(eventID);
}

CIDList CMonthView::CollectEventIDs() const
{
    // Gathers the ids into a separate list, so later changes to the days do not disturb a caller
    // working through it.
    std::vector<uint32_t> raw;
    for (int32_t i = 0; i < kMonthCells; ++i)
        m_grid->GetDay(i).GetEventIDs(raw);
    CIDList ids;
    for (uint32_t id : raw)
        ids.push_back(static_cast<int32_t>(id));
    return ids;
}

void CMonthView::OnLabelChanged(int32_t labelID)
{
    ChangeEventsWhere(CollectEventIDs(), &CCommonView::EventHasLabel, labelID);
}

void CMonthView::OnKeywordChanged(int32_t keywordID)
{
    ChangeEventsWhere(CollectEventIDs(), &CCommonView::EventHasKeyword, keywordID);
}

void CMonthView::OnUserChanged(CScheduleName& person)
{
    CCommonView::OnUserChanged(person);
    // The owner is replaced in the cells first and the texts are recomposed once at the end, not
    // after each day.
    CUserImpl user(&person);
    for (int32_t i = 0; i < kMonthCells; ++i)
        ChangeEventsOwner(m_grid->GetDay(i), user);
    m_grid->RecomposeTexts();
}

void CMonthView::OnNamesAdded(const CIDList& names)
{
    // Loads just the names passed in, leaving the events already in the grid in place, then
    // records the change in the document.
    LoadNames(names);
    RecordNamesChange(names, &CViewDoc::AddNames);
}

void CMonthView::OnNamesShown(const CIDList& names)
{
    LoadNames(names);
    RecordNamesChange(names, &CViewDoc::ShowNames);
}

void CMonthView::RemoveWithoutShownNames()
{
    ClearSelection();
    // Filters by the names GetShownNames returns at this moment; the lists passed to
    // OnNamesRemoved and OnNamesHidden are not used for the test.
    const CIDList names = GetShownNames();
    const CGoodEventCondition good(names);
    m_grid->RemoveEventsIf(CNotCondition(good));
}

void CMonthView::OnNamesRemoved(const CIDList& names)
{
    RemoveWithoutShownNames();
    RecordNamesChange(names, &CViewDoc::RemoveNames);
}

void CMonthView::OnNamesHidden(const CIDList& names)
{
    RemoveWithoutShownNames();
    RecordNamesChange(names, &CViewDoc::HideNames);
}

// ---- selection -------------------------------------------------------------------------

void CMonthView::SelectEvent(const EventInstance& instance)
{
    m_grid->SetSelectedEvent(instance);
    CCommonView::SelectEvent(instance);
}

void CMonthView::ClearSelection()
{
    m_grid->ClearSelectedEvent();
    CCommonView::ClearSelection();
}

void CMonthView::GetSelection(GridSelection& selection)
{
    EventInstance instance;
    if (!m_grid->GetSelectedEvent(instance)) {
        selection.kind = GridSelection::kNone;
        return;
    }
    selection.kind = GridSelection::kEvent;
    selection.instance = instance;
    // Adds the flag without clearing others, so the caller should pass a selection whose flags are
    // already initialised.
    if ((m_flags & kViewable) != 0)
        selection.flags |= GridSelection::kViewable;
}

// ---- what the grid asks ------------------------------------------------------------------

void CMonthView::GoToDate(int64_t date)
{
    CViewDoc* document = GetViewDoc();
    // Days of the neighbouring months are ignored; following them would change the month and
    // reload the grid under the pointer. An unchanged date is not set again, which avoids a
    // needless hint.
    if (document == nullptr || !MonthSameMonth(date, GetDocumentDate().value))
        return;
    if (document->GetViewDateDoc().GetDate().value != date)
        document->GetViewDateDoc().SetDate(CDateTime(date));
}

void CMonthView::MoveEventBy(const EventInstance& instance, int64_t startDelta, int64_t endDelta)
{
    MoveEventSteps(instance, startDelta, endDelta, 0, 0);
}

void CMonthView::OpenEvent(const EventInstance& instance)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!event || !me)
        return;
    CUserImpl user(me.get());
    if (!CanUserViewEvent(*event, user)) {
        // An event can lack an owner; the message then gets an empty name.
        const std::string owner = event->GetOwner() != nullptr ? event->GetOwner()->GetUser().GetName() : "";
        AfxMessageBox(MonthFormatName(event->GetInfo().IsPrivate() ? kMonthStringNoViewPrivate : kMonthStringNoView,
                                      owner),
                      MB_ICONEXCLAMATION);
        return;
    }
    // Passes the start and end of the clicked instance, so the editor knows which occurrence of
    // the event was opened.
    if (CMainFrame* main = GetMainFrame())
        main->EditEvent(*me, *event, CEventOccurance{instance.start, instance.end}, false, 0, nullptr);
    ClearSelection();
}

void CMonthView::ShowDay(int64_t date)
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    // Only a real change brings the date hint that clears the flag again.
    if (document->GetViewDateDoc().GetDate().value != date) {
        // Set around SetDate, because the hint reaches OnUpdate during that call. Clearing it
        // afterwards covers the case where no month view took the hint; a flag left set would
        // swallow the next real date change.
        g_monthShowDayPending = true;
        document->GetViewDateDoc().SetDate(CDateTime(date));
        g_monthShowDayPending = false;
    }
    PostFrameCommand(ID_VIEW_DAILY);
}

void CMonthView::OnMonthScrolled(int32_t x, int32_t)
{
    // Negated so that the weekday items move along with their columns.
    m_head->SetScrollOffset(-x);
}

// ---- zoom ------------------------------------------------------------------------------

bool CMonthView::CanZoom(double factor) const
{
    MonthViewData* data = GetMonthData();
    if (data == nullptr)
        return false;
    const CRect client = m_grid->GetClientRect();
    const MonthZoomResult result =
        MonthZoomSize(data->cellWidth, data->cellHeight, factor,
                      SIZE{MonthPixelsToLoX(client.Width()), -MonthPixelsToLoY(client.Height())}, MonthScreenLo());
    return result.changes && result.allowed;
}

void CMonthView::Zoom(double factor)
{
    MonthViewData* data = GetMonthData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    const CRect client = m_grid->GetClientRect();
    const MonthZoomResult result =
        MonthZoomSize(data->cellWidth, data->cellHeight, factor,
                      SIZE{MonthPixelsToLoX(client.Width()), -MonthPixelsToLoY(client.Height())}, MonthScreenLo());
    if (!result.changes || !result.allowed)
        return;
    // Only stored here. The null sender makes UpdateAllViews include this view, whose OnUpdate
    // then applies the size.
    data->cellWidth = result.width;
    data->cellHeight = result.height;
    document->SetModifiedFlag(true);
    document->UpdateAllViews(nullptr, CViewDoc::hintZoomChanged, nullptr);
}

std::string CMonthView::ZoomPaneText() const
{
    const SIZE size = GridPixels();
    const CRect client = m_grid->GetClientRect();
    return MonthZoomPaneText(IsFitMode(), size.cx, size.cy, client.Width(), client.Height());
}

void CMonthView::OnHeaderTrackEnd(int32_t index, int32_t newSize)
{
    // Turns a dragged item edge into a zoom factor: new edge position over old. In a 700 pixel
    // grid, widening item 1 from 100 to 120 moves its edge from 200 to 220, so the factor is 1.1,
    // applied to width and height alike.
    const double x = GridPixels().cx;
    const double old = (index + 1) * x / kMonthColumns;
    if (index < 0 || index >= kMonthColumns || old <= 0)
        return;
    Zoom((index * x / kMonthColumns + newSize) / old);
}

// ---- contacts dropped --------------------------------------------------------------------

bool CMonthView::DragOver(const IDataObject& data, POINT point)
{
    if (!data.IsDataAvailable(kContactLinkClipFormat) || point.y <= m_head->GetHeight())
        return false;
    // The point is in view coordinates; the hit test wants it relative to the grid.
    const POINT client{point.x - m_grid->x(), point.y - m_grid->y()};
    EventInstance hit;
    if (!m_grid->HitTest(client, hit))
        return false;
    // The selection serves as feedback during the drag and is cleared again by DragLeave. Event id
    // 0 means the pointer is over a day but not over an event.
    if (hit.eventID != 0)
        SelectEvent(hit);
    else
        ClearSelection();
    // A day of the shown month takes the drop and becomes the document date. Outside that month
    // only an event can take it, as a new event needs a day the view can move to.
    if (MonthSameMonth(hit.start, GetDocumentDate().value)) {
        GoToDate(DayStartOf(hit.start));
        return true;
    }
    return hit.eventID != 0;
}

bool CMonthView::Drop(const IDataObject& data, POINT point)
{
    const POINT client{point.x - m_grid->x(), point.y - m_grid->y()};
    EventInstance hit;
    int32_t contactID = 0;
    if (!m_grid->HitTest(client, hit) || !ReadDroppedContactID(data, contactID))
        return false;
    // No date is passed on; DragOver has already moved the document date to the day under the
    // pointer.
    if (hit.eventID == 0) {
        DropContactForNewEvent(contactID);
        return true;
    }
    return LinkDroppedContact(hit, contactID);
}

void CMonthView::dragEnterEvent(QDragEnterEvent* event)
{
    const CDropData data(event->mimeData());
    // Checks the format only; whether the place accepts a drop is decided on each move by
    // DragOver.
    if (data.IsDataAvailable(kContactLinkClipFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMonthView::dragMoveEvent(QDragMoveEvent* event)
{
    const CDropData data(event->mimeData());
    const QPoint at = event->position().toPoint();
    if (DragOver(data, POINT{at.x(), at.y()})) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMonthView::dragLeaveEvent(QDragLeaveEvent*)
{
    DragLeave();
}

void CMonthView::dropEvent(QDropEvent* event)
{
    const CDropData data(event->mimeData());
    const QPoint at = event->position().toPoint();
    if (Drop(data, POINT{at.x(), at.y()})) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMonthView::ShowOptions()
{
    if (CViewDoc* document = GetViewDoc())
        ShowViewOptions(*document, kMonthOptionsPage, this);
}
