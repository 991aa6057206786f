// CWnd: the window the window classes are written against, over a QWidget
// that it does not own (and that may go first: GetWidget is then null). A CWnd that the core must reach takes a handle in the
// table of live windows (platform/Messages.h); messages delivered to it go to
// its WindowProc: WM_COMMAND to OnCommand, handlers set with OnMessage, and
// WM_SYSCOMMAND SC_CLOSE to OnSysClose. Timers are QTimers by id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/Messages.h"
#include "platform/ui/Commands.h"
#include "platform/ui/Geometry.h"

class QMouseEvent;
class QTimer;

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t SC_CLOSE = 0xF060;

constexpr WPARAM MAKEWPARAM(uint32_t low, uint32_t high)
{
    return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr uint32_t LOWORD(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
constexpr uint32_t HIWORD(uint64_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;

// System cursors; any other id names a cursor resource (platform/ui/Images.h).
constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDC_WAIT = 32514;
constexpr uint32_t IDC_UPARROW = 32516;
constexpr uint32_t IDC_SIZEWE = 32644;
constexpr uint32_t IDC_SIZENS = 32645;
constexpr uint32_t IDC_SIZEALL = 32646;
constexpr uint32_t IDC_NO = 32648;

// Mouse message key flags.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;

class CWnd : public CMessageWindow, public CCmdTarget {
public:
    using MessageHandler = std::function<LRESULT(WindowMessage&)>;

    explicit CWnd(QWidget* widget = nullptr);
    ~CWnd() override;

    QWidget* GetWidget() const { return m_widget; }
    void Attach(QWidget* widget);
    // The CWnd attached to a widget, or nullptr.
    static CWnd* FromWidget(const QWidget* widget);
    // The handle of the nearest widget up the parent chain that has a CWnd
    // with a handle; kNoWindow when there is none.
    static HWND HandleOfAncestor(const QWidget* widget);

    // Enters the table of live windows, parented to the window's nearest
    // ancestor with a handle. False when it has a handle already.
    bool CreateHandle(const std::string& name = {});

    LRESULT WindowProc(WindowMessage& message) override;
    // A later handler for the same message replaces the earlier one.
    void OnMessage(uint32_t message, MessageHandler handler);
    // WM_COMMAND: runs this window's command handler; false when it has none.
    virtual bool OnCommand(uint32_t id, uint32_t code);
    // WM_SYSCOMMAND SC_CLOSE; closes the widget here.
    virtual void OnSysClose();

    // Starts or restarts the timer id; returns id, or 0 without a widget or
    // for id 0. OnTimer runs on each tick.
    uintptr_t SetTimer(uintptr_t id, uint32_t elapseMs);
    bool KillTimer(uintptr_t id);
    virtual void OnTimer(uintptr_t id);

    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);
    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    // The area the window draws in (less any scroll bars), at (0, 0).
    virtual CRect GetClientRect() const;
    // Client pixels to global screen pixels.
    POINT ClientToScreen(POINT point) const;

    // The window that keeps the mouse until it lets go: the bookkeeping of
    // the mouse operations (Qt itself sends the moves of a held button to
    // the window that was pressed). A window that goes releases its capture.
    // The window that had it hears OnCaptureChanged when another window
    // takes it or it is released (also by the window itself).
    void SetCapture();
    static CWnd* GetCapture();
    static void ReleaseCapture();
    virtual void OnCaptureChanged() {}

    // The cursor over the window: a system cursor id or a cursor resource;
    // an unknown id shows the arrow.
    void SetCursor(uint32_t id);
    uint32_t GetCursor() const { return m_cursor; }

    // Position and size are those of the whole window (frame included) in
    // the parent's coordinates. A null insertAfter with z-order allowed puts
    // the window on top; otherwise it goes just below insertAfter.
    // Returns nonzero on success, 0 when there is no window.
    int SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags);

private:
    QPointer<QWidget> m_widget;
    std::map<uint32_t, MessageHandler> m_handlers;
    std::map<uintptr_t, std::unique_ptr<QTimer>> m_timers;
    uint32_t m_cursor = IDC_ARROW;
};

// The key flags (MK_...) and the client point of a Qt mouse event, as the
// mouse messages carry them.
uint32_t MouseKeyFlags(const QMouseEvent& event);
POINT MousePoint(const QMouseEvent& event);

// Gives the window the whole-window size `size`, keeping its position, its
// place in the z-order and its activation, and repainting nothing now.
int SetWindowSize(CWnd* wnd, SIZE size);
