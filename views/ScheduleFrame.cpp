/*
 * Hosts a single view widget over a saved view document and keeps the two in step as views are
 * swapped and the window moves. A view is made for a kind, sized, joined to the document and only
 * then initialised; its removal undoes this before the next one is made. Geometry changes reach
 * StorePlacement, which writes them to the document unless the frame is being placed by its own
 * code. Once m_detached is set the document reference may dangle, so code that would use the
 * document tests that flag first.
 */
#include "views/ScheduleFrame.h"

#include <algorithm>
#include <cstring>

#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/DayView.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/WeekView.h"
#include "views/ScheduleView.h"
#include "views/framework/ViewDocHost.h"

QRect FitPlacement(const ViewPlacement& placement, const QRect& area, const QSize& minimum, const QRect& unplaced)
{
    const int left = placement[ViewPlacement::left];
    const int top = placement[ViewPlacement::top];
    int width = placement[ViewPlacement::right] - left;
    int height = placement[ViewPlacement::bottom] - top;
    QRect rect(left, top, width, height);
    if (width <= 0 || height <= 0)
        rect = unplaced.isValid() ? unplaced
                                  : QRect(area.left(), area.top(), area.width() * 3 / 4, area.height() * 3 / 4);
    // Size is settled before position because the limits for x and y depend on the final size;
    // capping it to the area also keeps each upper limit from falling below its lower one. In an
    // area 1600 wide at 0, a stored left of 1500 with width 400 keeps its width and moves to x
    // 1200.
    width = std::clamp(rect.width(), std::min(minimum.width(), area.width()), std::max(1, area.width()));
    height = std::clamp(rect.height(), std::min(minimum.height(), area.height()), std::max(1, area.height()));
    const int x = std::clamp(rect.left(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(rect.top(), area.top(), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

QRect CascadeFrameRect(const QRect& area, const QSize& size, const std::vector<QRect>& open, int step)
{
    const int stepped = std::max(step, 1);
    const int across = std::max(0, area.width() - size.width()) / stepped;
    const int down = std::max(0, area.height() - size.height()) / stepped;
    // The shorter direction decides, so a frame never leaves the area on either axis, and the
    // count is at least 1, which keeps the modulo below valid. An area of 1000 by 700 with frames
    // of 600 by 400 and step 25 gives 16 across and 12 down, hence 13 places.
    const int places = std::min(across, down) + 1;
    const auto at = [&](int place) { return area.topLeft() + QPoint(place * stepped, place * stepped); };
    for (int place = 0; place < places; ++place) {
        const QPoint corner = at(place);
        // A corner counts as taken when a frame lies within half a step of it on both axes, so a
        // window nudged by a few pixels still holds its place.
        const bool taken = std::any_of(open.begin(), open.end(), [&](const QRect& frame) {
            return std::abs(frame.left() - corner.x()) < stepped / 2 && std::abs(frame.top() - corner.y()) < stepped / 2;
        });
        if (!taken)
            return QRect(corner, size);
    }
    // With 13 places all taken and 15 frames open, 15 modulo 13 gives place 2, two steps in from
    // the corner.
    return QRect(at(static_cast<int>(open.size() % static_cast<size_t>(places))), size);
}

ViewPlacement PlacementOf(const QRect& frame)
{
    ViewPlacement placement;
    placement[ViewPlacement::showCmd] = ViewPlacement::kShow;
    placement[ViewPlacement::minX] = -1;
    placement[ViewPlacement::minY] = -1;
    placement[ViewPlacement::maxX] = -1;
    placement[ViewPlacement::maxY] = -1;
    placement[ViewPlacement::left] = frame.left();
    placement[ViewPlacement::top] = frame.top();
    // The edges are exclusive, left plus width, where QRect::right() would be one less.
    // FitPlacement subtracts them again, so a width of 300 survives the round trip.
    placement[ViewPlacement::right] = frame.left() + frame.width();
    placement[ViewPlacement::bottom] = frame.top() + frame.height();
    return placement;
}

namespace {

constexpr uint32_t kPlannerTipString = 285;
// One offer of the planner per run, shared by every window.
bool g_plannerTipOffered = false;

}  // namespace

CScheduleFrame::CScheduleFrame(CViewDoc& document, QWidget* parent) : QWidget(parent), m_document(document)
{
    CreateHandle("schedule frame");
    setMinimumSize(kMinWidth / 2, kMinHeight / 2);
    // A view command is disabled only while its own kind is on screen; without a view it stays
    // enabled.
    SetUpdateHandler(ID_VIEW_DAILY, [this](CCmdUI& ui) { ui.Enable(m_view == nullptr || m_view->GetViewKind() != 1); });
    SetCommandHandler(ID_VIEW_DAILY, [this] { SwitchView(ViewDocData::kindDay); });
    SetUpdateHandler(ID_VIEW_WEEKLY, [this](CCmdUI& ui) { ui.Enable(m_view == nullptr || m_view->GetViewKind() != 2); });
    SetCommandHandler(ID_VIEW_WEEKLY, [this] { SwitchViewOrPlanner(ViewDocData::kindWeek); });
    SetUpdateHandler(ID_VIEW_MONTHLY, [this](CCmdUI& ui) { ui.Enable(m_view == nullptr || m_view->GetViewKind() != 3); });
    SetCommandHandler(ID_VIEW_MONTHLY, [this] { SwitchViewOrPlanner(ViewDocData::kindMonth); });
    for (uint32_t id : {ID_VIEW_PLANNER}) {
        SetUpdateHandler(id, [](CCmdUI& ui) { ui.Enable(false); });
        SetCommandHandler(id, [] {});
    }
    SetUpdateHandler(ID_VIEW_PLANNER, [this](CCmdUI& ui) { ui.Enable(m_view == nullptr || m_view->GetViewKind() != ViewDocData::kindPlanner); });
    SetCommandHandler(ID_VIEW_PLANNER, [this] { SwitchView(ViewDocData::kindPlanner); });
    SetCommandHandler(ID_SHOWN_NAMES, [this] { OnShownNames(); });
    SetCommandHandler(ID_FILE_SAVE, [this] { m_document.OnFileSave(); });
    SetCommandHandler(ID_FILE_SAVE_AS, [this] { m_document.OnFileSaveAs(); });
    m_commands.Install();
}

CScheduleFrame::~CScheduleFrame()
{
    // The view is deleted here, while the frame's members and handle still exist. Left to the
    // QWidget base, child deletion would come after both were gone.
    RemoveView();
    DestroyWindow();
}

bool CScheduleFrame::IsKindAvailable(int32_t kind)
{
    return kind == ViewDocData::kindNone || kind == ViewDocData::kindDay || kind == ViewDocData::kindWeek ||
           kind == ViewDocData::kindMonth || kind == ViewDocData::kindPlanner;
}

std::unique_ptr<CScheduleView> CScheduleFrame::MakeView(int32_t kind)
{
    if (kind == ViewDocData::kindWeek)
        return std::make_unique<CWeekView>(this);
    if (kind == ViewDocData::kindMonth)
        return std::make_unique<CMonthView>(this);
    // A kind whose view is not here yet, and a damaged kind, show a day view
    // that keeps the stored kind.
    if (kind == ViewDocData::kindPlanner)
        return std::make_unique<CPlannerView>(this);
    return std::make_unique<CDayView>(this, !IsKindAvailable(kind));
}

void CScheduleFrame::RemoveView()
{
    if (m_view == nullptr)
        return;
    CScheduleView* view = m_view;
    // Cleared before the removal, so anything that calls back into the frame meanwhile finds no
    // view instead of one half destroyed.
    m_view = nullptr;
    if (!m_detached)
        m_document.RemoveView(view);
    delete view;
}

void CScheduleFrame::DetachDocument()
{
    // Removal comes before the flag is set, because RemoveView takes the view out of the document
    // only while the frame is attached.
    RemoveView();
    m_detached = true;
}

void CScheduleFrame::InstallView(std::unique_ptr<CScheduleView> view)
{
    // Ownership passes to the raw pointer, and RemoveView is what deletes it. The view must join
    // the document here before its initial update, which may ask for that document.
    m_view = view.release();
    m_view->setGeometry(rect());
    m_document.AddView(m_view);
}

CScheduleView* CScheduleFrame::CreateViewOfKind(bool makeVisible)
{
    if (m_detached)
        return nullptr;
    const int32_t kind = m_document.GetViewKind();
    if (auto* day = dynamic_cast<CDayView*>(m_view); day != nullptr && day->IsStandIn() == !IsKindAvailable(kind) &&
                                                      (day->IsStandIn() || kind <= ViewDocData::kindDay))
        return m_view;
    if (m_view != nullptr && m_view->GetViewKind() == kind && kind > ViewDocData::kindDay && IsKindAvailable(kind))
        return m_view;
    RemoveView();
    InstallView(MakeView(kind));
    // setGeometry raises move and resize events that end in StorePlacement; the flag stops them
    // from writing the fitted rectangle back as if the user had moved the window.
    m_placing = true;
    if (kind != ViewDocData::kindNone) {
        QRect area;
        if (IScheduleViewHost* host = GetScheduleViewHost())
            area = host->GetFrameArea();
        if (area.isEmpty())
            area = parentWidget() != nullptr ? parentWidget()->rect() : QRect(0, 0, 1600, 1000);
        m_applied = FitPlacement(m_document.Data().windowPlacement, area, QSize(kMinWidth, kMinHeight), m_unplaced);
        PlacedWindow()->setGeometry(m_applied);
        m_view->setGeometry(rect());
    }
    m_placing = false;
    // Has to follow the reset of m_placing, since StorePlacement returns at once while that is
    // set.
    if (kind == ViewDocData::kindNone)
        StorePlacement();
    m_view->OnInitialUpdate();
    if (makeVisible) {
        show();
        m_view->show();
    }
    return m_view;
}

void CScheduleFrame::SwitchView(int32_t kind)
{
    if (m_detached || (m_view != nullptr && m_view->GetViewKind() == kind))
        return;
    if (!IsKindAvailable(kind))
        return;
    RemoveView();
    InstallView(MakeView(kind));
    m_view->OnInitialUpdate();
    m_view->show();
    m_view->UpdatePalettes();
    m_view->update();
}

bool CScheduleFrame::OnShownNames()
{
    if (m_detached)
        return false;
    m_document.PollShownServers(TimeRange(), CNamesList(), false, true);
    // The wait can end with the document gone, so nothing after a failure may touch it.
    if (!m_document.WaitForShownServers(ServerWaitTexts::names))
        return false;
    IViewDocHost* host = GetViewDocHost();
    CViewDoc::CVDNamesDoc& names = m_document.GetViewNamesDoc();
    if (host != nullptr)
        host->EditNames(names);
    else
        names.Edit(this);
    const int32_t kind = m_view != nullptr ? m_view->GetViewKind() : ViewDocData::kindNone;
    // The kind is tested first so that the single offer is not used up while a day or planner view
    // is showing.
    if ((kind == ViewDocData::kindWeek || kind == ViewDocData::kindMonth) && OfferPlanner())
        SwitchView(ViewDocData::kindPlanner);
    if (host != nullptr) {
        if (OptionsBoolSettings[idxShowNamesPal] && names.GetCount() > 1)
            host->ShowNamesPalette();
        else
            host->HideNamesPalette();
    }
    return true;
}

void CScheduleFrame::ForgetPlannerTip()
{
    g_plannerTipOffered = false;
}

bool CScheduleFrame::OfferPlanner()
{
    if (g_plannerTipOffered || PreferencesBoolSettings[idxFirstRun] == 0 ||
        m_document.GetViewNamesDoc().GetCount() <= 1)
        return false;
    // Set only once every condition holds, so an unsuitable moment does not spend the offer, and
    // before the box opens, so a command handled while it is up cannot ask again.
    g_plannerTipOffered = true;
    return AfxMessageBox(LoadStringResource(kPlannerTipString), MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void CScheduleFrame::SwitchViewOrPlanner(int32_t kind)
{
    SwitchView(OfferPlanner() ? ViewDocData::kindPlanner : kind);
}

void CScheduleFrame::OnFind(bool fromOtherWindow)
{
    if (!m_detached)
        m_commands.Find(fromOtherWindow);
}

TimeRange CScheduleFrame::GetRequestRange() const
{
    return m_view == nullptr ? TimeRange() : m_view->GetRequestRange();
}

CScheduleDoc* CScheduleFrame::GetScheduleDoc() const
{
    return m_detached ? nullptr : &m_document;
}

void CScheduleFrame::RequestShownEventsOn(const std::string& serverName)
{
    if (m_detached || m_view == nullptr)
        return;
    // Enumerate passes the document's names through a list that keeps those on this server; when
    // none match, no request is made.
    CNamesOnServerList onServer(serverName);
    m_document.GetViewNamesDoc().Enumerate(onServer);
    if (!onServer.empty())
        m_view->RequestShownEvents(onServer);
}

void CScheduleFrame::AddPaletteColors(std::vector<COLORREF>& colors) const
{
    if (m_view != nullptr)
        m_view->AddPaletteColors(colors);
}

QWidget* CScheduleFrame::GetFrameWindow() const
{
    return parentWidget();
}

bool CScheduleFrame::OnCmdMsg(uint32_t id, CCmdUI* ui)
{
    if (m_view != nullptr && m_view->OnCmdMsg(id, ui))
        return true;
    return CWnd::OnCmdMsg(id, ui);
}

bool CScheduleFrame::OnCommand(uint32_t id, uint32_t)
{
    // A null CCmdUI means the command is to be run, not asked for its state.
    return OnCmdMsg(id, nullptr);
}

QWidget* CScheduleFrame::PlacedWindow()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub == nullptr)
        return this;
    // The filter is installed on first use and follows the frame to a new sub-window. It is needed
    // because moving the sub-window leaves this child's own position unchanged, so moveEvent would
    // not report it. The QPointer turns null if the old sub-window has been destroyed.
    if (m_watched != sub) {
        if (m_watched != nullptr)
            m_watched->removeEventFilter(this);
        sub->installEventFilter(this);
        m_watched = sub;
    }
    return sub;
}

bool CScheduleFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        StorePlacement();
    return QWidget::eventFilter(watched, event);
}

void CScheduleFrame::StorePlacement()
{
    if (m_detached || m_placing)
        return;
    const QRect placed = PlacedWindow()->geometry();
    // Qt holds back geometry events of a hidden widget until it is shown, when m_placing is
    // already false; comparing with the applied rectangle catches those.
    if (m_applied.isValid() && placed == m_applied)
        return;
    // After one real change the applied rectangle is forgotten, so moving the window back to
    // exactly that place is stored too.
    m_applied = QRect();
    const ViewPlacement placement = PlacementOf(placed);
    WindowPlacementBytes bytes{};
    // Each field becomes four bytes, lowest first, whatever the machine's byte order: 300 is
    // written as 2C 01 00 00, and -1 as four FF bytes. Field 2 starts at byte 8.
    for (size_t field = 0; field < placement.fields.size(); ++field) {
        const uint32_t value = static_cast<uint32_t>(placement.fields[field]);
        for (size_t b = 0; b < 4; ++b)
            bytes[field * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    m_document.SetWindowPlacement(bytes);
}

void CScheduleFrame::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    StorePlacement();
}

void CScheduleFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the view, so it is stretched over the frame by hand.
    if (m_view != nullptr)
        m_view->setGeometry(rect());
    StorePlacement();
}

void CScheduleFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    // A double click that a child left unhandled comes here too; only one
    // on the frame itself, outside its view, edits.
    if (event->button() != Qt::LeftButton || m_detached || childAt(event->position().toPoint()) != nullptr)
        return;
    event->accept();
    m_commands.Edit(EEK_Event);
}
