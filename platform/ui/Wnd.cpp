#include "platform/ui/Wnd.h"

#include <algorithm>

#include <QWidget>

int CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags)
{
    if (m_widget == nullptr)
        return 0;
    if (!(flags & SWP_NOMOVE))
        m_widget->move(x, y);  // a top-level window's move() places its frame
    if (!(flags & SWP_NOSIZE)) {
        // resize() takes the client area; the caller gave the whole window.
        const QRect frame = m_widget->frameGeometry();
        const int frameWidth = m_widget->isWindow() ? frame.width() - m_widget->width() : 0;
        const int frameHeight = m_widget->isWindow() ? frame.height() - m_widget->height() : 0;
        m_widget->resize(std::max(0, cx - frameWidth), std::max(0, cy - frameHeight));
    }
    if (!(flags & SWP_NOZORDER)) {
        QWidget* below = insertAfter != nullptr ? insertAfter->GetWidget() : nullptr;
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
