// CWnd: the window handle the window classes are written against, over a
// QWidget that it does not own.
#pragma once

#include <cstdint>

class QWidget;

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;

class CWnd {
public:
    explicit CWnd(QWidget* widget = nullptr) : m_widget(widget) {}
    virtual ~CWnd() = default;

    QWidget* GetWidget() const { return m_widget; }
    void Attach(QWidget* widget) { m_widget = widget; }

    // Position and size are those of the whole window (frame included) in
    // the parent's coordinates. A null insertAfter with z-order allowed puts
    // the window on top; otherwise it goes just below insertAfter.
    // Returns nonzero on success, 0 when there is no window.
    int SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags);

private:
    QWidget* m_widget;
};

// Gives the window the whole-window size `size`, keeping its position, its
// place in the z-order and its activation, and repainting nothing now.
int SetWindowSize(CWnd* wnd, SIZE size);
