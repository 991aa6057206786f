#include "platform/ui/RetainedWnd.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

struct MappedPixels {
    void* start;
    size_t length;
};

// The pixels of the last large image let go, kept for the next one: a view
// closed and another opened (or a window resized) reuse pages already in
// place instead of taking new ones.
std::mutex g_spareLock;
MappedPixels g_spare{nullptr, 0};

void UnmapPixels(void* info)
{
    auto* pixels = static_cast<MappedPixels*>(info);
    MappedPixels dropped{nullptr, 0};
    {
        const std::lock_guard lock(g_spareLock);
        dropped = std::exchange(g_spare, *pixels);
    }
    if (dropped.start != nullptr)
        munmap(dropped.start, dropped.length);
    delete pixels;
}

// length bytes of pixels on a 2 MB boundary, its whole 2 MB stretches on
// huge pages where the system gives them; nullptr when nothing is mapped.
void* MapPixels(size_t length)
{
    const size_t mapped = length + kHugePage;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto first = reinterpret_cast<uintptr_t>(area);
    const uintptr_t start = (first + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (start > first)
        munmap(area, start - first);
    const uintptr_t end = start + length;
    if (first + mapped > end)
        munmap(reinterpret_cast<void*>(end), first + mapped - end);
    madvise(reinterpret_cast<void*>(start), length / kHugePage * kHugePage, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

// A new image of size. A large one takes its pixels from the spare ones
// when they fit without much waste, else from a mapping of its own on huge
// pages: the first paint of a fresh image would otherwise take a fault for
// each of its 4 KB pages, which costs many times the paint itself on a
// virtual machine.
QImage NewRetainedImage(const QSize& size)
{
    const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height());
    if (bytes < kHugePage)
        return QImage(size, QImage::Format_RGB32);
    const size_t length = (bytes + kPage - 1) / kPage * kPage;
    MappedPixels pixels{nullptr, 0};
    {
        const std::lock_guard lock(g_spareLock);
        if (g_spare.length >= length && g_spare.length - length < kHugePage)
            pixels = std::exchange(g_spare, MappedPixels{nullptr, 0});
    }
    if (pixels.start == nullptr) {
        pixels = MappedPixels{MapPixels(length), length};
        if (pixels.start == nullptr)
            return QImage(size, QImage::Format_RGB32);
    }
    return QImage(static_cast<uchar*>(pixels.start), size.width(), size.height(), bytesPerLine,
                  QImage::Format_RGB32, UnmapPixels, new MappedPixels(pixels));
}

}  // namespace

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
    QImage image = NewRetainedImage(wanted);
    if (!m_paintsEveryPixel)
        image.fill(ToQColor(m_background.IsNull() ? GetSysColor(COLOR_WINDOW) : m_background.GetColor()));
    m_image = std::move(image);
    m_dirty = QRegion(m_image.rect());
    m_erase = true;
    m_shownDirectly = false;
}

const QImage& CRetainedWnd::GetImage()
{
    Retain();
    return m_image;
}

void CRetainedWnd::Retain()
{
    EnsureImage();
    UpdateWindow();
}

bool CRetainedWnd::PaintDirectly(const QRect& area)
{
    // The image's resolution and one device pixel a pixel: else the window
    // is painted at other sizes than the image.
    const QImage probe(1, 1, QImage::Format_RGB32);
    if (devicePixelRatio() != 1 || logicalDpiX() != probe.logicalDpiX() || logicalDpiY() != probe.logicalDpiY())
        return false;
    QPainter painter(this);
    if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster) {
        painter.end();
        return false;
    }
    // A painter on a window starts from the window's pen, background, font
    // and direction; one on an image from these.
    painter.setPen(QPen());
    painter.setBrush(QBrush());
    painter.setBackground(QBrush(Qt::white));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(QFont());
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    m_dirty = QRegion();
    m_erase = false;
    m_paintRect = CRect(area.left(), area.top(), area.left() + area.width(), area.top() + area.height());
    CDC dc(&painter);
    dc.SetSystemClip(area);
    OnEraseBkgnd(dc);
    OnPaint(dc);
    m_shownDirectly = true;
    return true;
}

bool CRetainedWnd::DropStaleImage()
{
    if (m_image.isNull() || m_image.size() == QSize(std::max(1, width()), std::max(1, height())))
        return m_image.isNull();
    m_image = QImage();
    m_dirty = QRegion();
    return true;
}

void CRetainedWnd::InvalidateRect(const CRect* rect, bool erase)
{
    // Until the window shows, its size may change several times: an image of
    // a size it no longer has is let go, and the next is made when pixels
    // are wanted, all of it to repaint.
    if ((!isVisible() && DropStaleImage()) || PaintsDirectly()) {
        if (rect == nullptr)
            update();
        else
            update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
        return;
    }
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
    if (PaintsDirectly())
        return;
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
    if (PaintsDirectly()) {
        if (dx == 0 && dy == 0)
            return;
        // What shows moves with an image of its own from here on, painted
        // whole at the next paint; before anything shows there is nothing
        // to move.
        if (m_shownDirectly)
            EnsureImage();
        update();
        return;
    }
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
    if (PaintsDirectly() && PaintDirectly(event->rect()))
        return;
    Retain();
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
}

void CRetainedWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The image of the new size is made when pixels are first wanted (the
    // pending repaint, a client DC): a window resized again before that
    // makes one image, not one for each size.
    DropStaleImage();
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

// A window that painted straight onto itself gets an image all of which is
// to repaint: its paint shows the selection and feedback as they are then,
// which is what drawing them here onto a kept image would have shown.
CClientDC::CClientDC(CRetainedWnd* wnd) : CDC((wnd->EnsureImage(), &wnd->m_image)), m_wnd(wnd) {}

CClientDC::~CClientDC()
{
    GetPainter()->end();
    m_wnd->update();
}
