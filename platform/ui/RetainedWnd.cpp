#include "platform/ui/RetainedWnd.h"

#include <QPaintEvent>
#include <QPainter>

CRetainedWnd::CRetainedWnd(QWidget* parent)
    : QWidget(parent), CWnd(this), m_background(CBrush::SysColor(COLOR_WINDOW))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRetainedWnd::EnsureImage()
{
    const QSize wanted(std::max(1, width()), std::max(1, height()));
    if (m_image.size() == wanted)
        return;
    QImage image(wanted, QImage::Format_RGB32);
    image.fill(ToQColor(m_background.IsNull() ? GetSysColor(COLOR_WINDOW) : m_background.GetColor()));
    m_image = image;
    m_dirty = QRegion(m_image.rect());
    m_erase = true;
}

const QImage& CRetainedWnd::GetImage()
{
    UpdateWindow();
    return m_image;
}

void CRetainedWnd::InvalidateRect(const CRect* rect, bool erase)
{
    EnsureImage();
    const QRect area = rect == nullptr ? m_image.rect() : QRect(rect->left, rect->top, rect->Width(), rect->Height());
    m_dirty += area.intersected(m_image.rect());
    m_erase = m_erase || erase;
    update(area);
}

void CRetainedWnd::ValidateRect(const CRect* rect)
{
    if (rect == nullptr)
        m_dirty = QRegion();
    else
        m_dirty -= QRect(rect->left, rect->top, rect->Width(), rect->Height());
}

void CRetainedWnd::UpdateWindow()
{
    EnsureImage();
    if (m_dirty.isEmpty())
        return;
    const QRect bounds = m_dirty.boundingRect();
    const bool erase = m_erase;
    m_dirty = QRegion();
    m_erase = false;
    m_paintRect = CRect(bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height());
    CDC dc(&m_image);
    dc.SetSystemClip(bounds);
    if (erase)
        OnEraseBkgnd(dc);
    OnPaint(dc);
}

void CRetainedWnd::OnEraseBkgnd(CDC& dc)
{
    dc.FillRect(m_paintRect, m_background);
}

void CRetainedWnd::paintEvent(QPaintEvent* event)
{
    UpdateWindow();
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
}

void CRetainedWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    EnsureImage();
    OnSize(width(), height());
}

CClientDC::CClientDC(CRetainedWnd* wnd) : CDC((wnd->EnsureImage(), &wnd->m_image)), m_wnd(wnd) {}

CClientDC::~CClientDC()
{
    GetPainter()->end();
    m_wnd->update();
}
