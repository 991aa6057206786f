#include "platform/ui/RetainedWnd.h"

#include <QMouseEvent>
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
    if (!m_paintsEveryPixel)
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

void CRetainedWnd::ScrollWindow(int dx, int dy)
{
    EnsureImage();
    if (dx == 0 && dy == 0)
        return;
    const QRect all = m_image.rect();
    // Only the part that stays in view is copied: after a page scroll there
    // is little or nothing of it.
    const QRect stays = all.intersected(all.translated(dx, dy));
    if (!stays.isEmpty()) {
        const QImage part = m_image.copy(stays.translated(-dx, -dy));
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(stays.topLeft(), part);
    }
    QRegion uncovered(all);
    uncovered -= all.translated(dx, dy);
    m_dirty.translate(dx, dy);
    m_dirty = (m_dirty & all) + uncovered;
    m_erase = true;
    update();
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

void CRetainedWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseKeyFlags(*event), MousePoint(*event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(MouseKeyFlags(*event), MousePoint(*event));
    QWidget::mousePressEvent(event);
}

void CRetainedWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseKeyFlags(*event), MousePoint(*event));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(MouseKeyFlags(*event), MousePoint(*event));
    QWidget::mouseReleaseEvent(event);
}

void CRetainedWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(MouseKeyFlags(*event), MousePoint(*event));
    QWidget::mouseDoubleClickEvent(event);
}

void CRetainedWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseKeyFlags(*event), MousePoint(*event));
    QWidget::mouseMoveEvent(event);
}

CClientDC::CClientDC(CRetainedWnd* wnd) : CDC((wnd->EnsureImage(), &wnd->m_image)), m_wnd(wnd) {}

CClientDC::~CClientDC()
{
    GetPainter()->end();
    m_wnd->update();
}
