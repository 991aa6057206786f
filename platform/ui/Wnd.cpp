/*
 * Gives a QWidget the manner of a message-driven window. Attach stores the CWnd's address in a
 * dynamic property of the widget and FromWidget reads it back, which is how HandleOfAncestor
 * climbs the widget tree to find a parent handle. Incoming messages pass through WindowProc, where
 * handlers set with OnMessage come before the built-in cases. Since the widget may vanish first,
 * methods test m_widget before using it. The mouse capture is one pointer shared by all windows.
 */
#include "platform/ui/Wnd.h"

#include "platform/ui/Images.h"

#include <algorithm>

#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kWndProperty[] = "quendra_cwnd";

// The window holding the mouse capture; UI thread only.
CWnd* g_capture = nullptr;

QCursor CursorOf(uint32_t id)
{
    switch (id) {
    case IDC_WAIT:
        return QCursor(Qt::WaitCursor);
    case IDC_UPARROW:
        return QCursor(Qt::UpArrowCursor);
    case IDC_SIZEWE:
        return QCursor(Qt::SizeHorCursor);
    case IDC_SIZENS:
        return QCursor(Qt::SizeVerCursor);
    case IDC_SIZEALL:
        return QCursor(Qt::SizeAllCursor);
    case IDC_NO:
        return QCursor(Qt::ForbiddenCursor);
    case IDC_ARROW:
        return QCursor(Qt::ArrowCursor);
    default:
        break;
    }
    const CursorResource resource = LoadCursorResource(id);
    if (resource.image.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(resource.image), resource.hotSpot.x(), resource.hotSpot.y());
}

}  // namespace

CWnd::CWnd(QWidget* widget)
{
    Attach(widget);
}

CWnd::~CWnd()
{
    // Cleared directly: a virtual OnCaptureChanged call from here would no longer reach a derived
    // class's override.
    if (g_capture == this)
        g_capture = nullptr;
    m_timers.clear();
    // Another CWnd may have attached to the same widget since; its property must stay.
    if (m_widget != nullptr && FromWidget(m_widget) == this)
        m_widget->setProperty(kWndProperty, QVariant());
    DestroyWindow();
}

void CWnd::Attach(QWidget* widget)
{
    if (m_widget != nullptr && FromWidget(m_widget) == this)
        m_widget->setProperty(kWndProperty, QVariant());
    // Timers set for the old widget stop here; the handlers in m_handlers and the handle are left
    // as they were.
    m_timers.clear();
    m_widget = widget;
    if (m_widget != nullptr)
        m_widget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    const QVariant value = widget->property(kWndProperty);
    return value.isValid() ? reinterpret_cast<CWnd*>(value.value<quintptr>()) : nullptr;
}

HWND CWnd::HandleOfAncestor(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const CWnd* wnd = FromWidget(w);
        if (wnd != nullptr && wnd->GetSafeHwnd() != kNoWindow)
            return wnd->GetSafeHwnd();
    }
    return kNoWindow;
}

bool CWnd::CreateHandle(const std::string& name)
{
    // Starts at the parent, since HandleOfAncestor also looks at the widget it is given.
    const HWND parent = m_widget != nullptr ? HandleOfAncestor(m_widget->parentWidget()) : kNoWindow;
    return Create(name, parent);
}

LRESULT CWnd::WindowProc(WindowMessage& message)
{
    const auto handler = m_handlers.find(message.message);
    // A handler replaces the built-in case entirely: with one set for WM_CLOSE, OnSysClose is not
    // called from here.
    if (handler != m_handlers.end()) {
        // Runs from a copy, because the handler may call OnMessage for its own message and so
        // replace the stored function while it executes.
        const MessageHandler copy = handler->second;
        return copy(message);
    }
    switch (message.message) {
    case WM_COMMAND:
        // The id is the low 16 bits and the code the next 16: wParam 0x00020065 gives id 0x65 and
        // code 2.
        return OnCommand(LOWORD(message.wParam), HIWORD(message.wParam)) ? 1 : 0;
    case WM_SYSCOMMAND:
        // The low four bits are ignored, so 0xF063 still counts as SC_CLOSE (0xF060).
        if ((message.wParam & 0xFFF0) == SC_CLOSE)
            OnSysClose();
        return 0;
    case WM_CLOSE:
        OnSysClose();
        return 0;
    default:
        return 0;
    }
}

void CWnd::OnMessage(uint32_t message, MessageHandler handler)
{
    m_handlers[message] = std::move(handler);
}

bool CWnd::OnCommand(uint32_t id, uint32_t)
{
    return OnCmdMsg(id, nullptr);
}

void CWnd::OnSysClose()
{
    if (m_widget != nullptr)
        m_widget->close();
}

uintptr_t CWnd::SetTimer(uintptr_t id, uint32_t elapseMs)
{
    if (m_widget == nullptr || id == 0)
        return 0;
    auto& timer = m_timers[id];
    // An existing QTimer is reused, so its timeout stays connected once and start() just begins
    // the interval anew.
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { OnTimer(id); });
    }
    // QTimer takes an int; a longer time is cut to INT32_MAX ms instead of turning negative.
    timer->start(static_cast<int>(std::min<uint32_t>(elapseMs, INT32_MAX)));
    return id;
}

bool CWnd::KillTimer(uintptr_t id)
{
    return m_timers.erase(id) != 0;
}

void CWnd::OnTimer(uintptr_t) {}

std::string CWnd::GetWindowText() const
{
    return m_widget != nullptr ? m_widget->windowTitle().toStdString() : std::string();
}

void CWnd::SetWindowText(const std::string& text)
{
    if (m_widget != nullptr)
        m_widget->setWindowTitle(QString::fromStdString(text));
}

void CWnd::EnableWindow(bool enable)
{
    if (m_widget != nullptr)
        m_widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const
{
    return m_widget != nullptr && m_widget->isEnabled();
}

void CWnd::ShowWindow(bool show)
{
    if (m_widget != nullptr)
        m_widget->setVisible(show);
}

CRect CWnd::GetClientRect() const
{
    if (m_widget == nullptr)
        return CRect();
    return CRect(0, 0, m_widget->width(), m_widget->height());
}

POINT CWnd::ClientToScreen(POINT point) const
{
    if (m_widget == nullptr)
        return point;
    const QPoint global = m_widget->mapToGlobal(QPoint(point.x, point.y));
    return POINT{global.x(), global.y()};
}

void CWnd::SetCapture()
{
    CWnd* previous = g_capture;
    // Set before the notification, so that an OnCaptureChanged asking GetCapture() sees the new
    // owner.
    g_capture = this;
    if (previous != nullptr && previous != this)
        previous->OnCaptureChanged();
}

CWnd* CWnd::GetCapture()
{
    return g_capture;
}

void CWnd::ReleaseCapture()
{
    CWnd* previous = g_capture;
    // Cleared first, so that a SetCapture() made inside OnCaptureChanged is kept.
    g_capture = nullptr;
    if (previous != nullptr)
        previous->OnCaptureChanged();
}

void CWnd::SetCursor(uint32_t id)
{
    m_cursor = id;
    if (m_widget != nullptr)
        m_widget->setCursor(CursorOf(id));
}

int CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags)
{
    if (m_widget == nullptr)
        return 0;
    if (!(flags & SWP_NOMOVE))
        m_widget->move(x, y);  // a top-level window's move() places its frame
    if (!(flags & SWP_NOSIZE)) {
        // resize() takes the client area; the caller gave the whole window.
        const QRect frame = m_widget->frameGeometry();
        // Only a top-level window has a frame to subtract: with an 816 by 639 frame around an 800
        // by 600 client, cx 500 becomes 484 and cy 400 becomes 361. A size smaller than the frame
        // ends at 0.
        const int frameWidth = m_widget->isWindow() ? frame.width() - m_widget->width() : 0;
        const int frameHeight = m_widget->isWindow() ? frame.height() - m_widget->height() : 0;
        m_widget->resize(std::max(0, cx - frameWidth), std::max(0, cy - frameHeight));
    }
    if (!(flags & SWP_NOZORDER)) {
        QWidget* below = insertAfter != nullptr ? insertAfter->GetWidget() : nullptr;
        // A window given as its own insertAfter keeps its place; an insertAfter whose widget is
        // gone counts as null, and this window is raised.
        if (below != nullptr && below != m_widget)
            m_widget->stackUnder(below);
        else if (below == nullptr)
            m_widget->raise();
    }
    if (!(flags & SWP_NOACTIVATE) && m_widget->isWindow() && m_widget->isVisible())
        m_widget->activateWindow();
    if (!(flags & SWP_NOREDRAW))
        m_widget->update();
    return 1;
}

int SetWindowSize(CWnd* wnd, SIZE size)
{
    if (wnd == nullptr)
        return 0;
    return wnd->SetWindowPos(nullptr, -1, -1, size.cx, size.cy,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

uint32_t MouseKeyFlags(const QMouseEvent& event)
{
    uint32_t flags = 0;
    // buttons() is the state after the event, so on a release the released button's flag is
    // absent.
    if (event.buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (event.buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

POINT MousePoint(const QMouseEvent& event)
{
    // Qt's position is fractional and toPoint() rounds it: (10.6, 4.2) becomes (11, 4).
    const QPoint point = event.position().toPoint();
    return POINT{point.x(), point.y()};
}
