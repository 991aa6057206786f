// Base of the custom-drawn controls. The control keeps a retained image of
// its client area: OnPaint draws into it for the parts invalidated, a client
// DC (CClientDC) draws into it at any time, and the widget shows the image.
// So drawing outside a paint (a selection inverted by XOR) stays on screen
// and drawing it twice restores the image. A control that retains on demand
// paints straight onto the window (whose backing store keeps the pixels
// anyway) until it first needs pixels of its own: a client DC, a scroll of
// what it has shown, GetImage.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"

class CRetainedWnd : public QWidget, public CWnd {
public:
    explicit CRetainedWnd(QWidget* parent = nullptr);

    // The image with every pending repaint done.
    const QImage& GetImage();
    // Marks rect (client pixels; the whole window when null) for OnPaint;
    // erase fills it with the background brush first.
    void InvalidateRect(const CRect* rect, bool erase = true);
    void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
    // Nothing pending in rect any more (the whole window when null).
    void ValidateRect(const CRect* rect);
    // Runs the pending repaint now.
    void UpdateWindow();
    // Moves the image by (dx, dy) pixels and marks the strips it uncovers
    // (erased) for OnPaint; pending repaints move along.
    void ScrollWindow(int dx, int dy);

    void SetBackgroundBrush(const CBrush& brush) { m_background = brush; }
    // The control's erase and paint together cover every pixel of what they
    // are asked to repaint: a new image (all of it to repaint) is not filled
    // first.
    void SetPaintsEveryPixel() { m_paintsEveryPixel = true; }
    // Keeps no image until one is needed (see above); the erase and paint
    // must cover every pixel they are asked to repaint.
    void SetRetainsOnDemand() { m_onDemand = true; }
    // The window keeps an image of its own now.
    bool HoldsImage() const { return !m_image.isNull(); }
    const CBrush& GetBackgroundBrush() const { return m_background; }
    // The part being repainted during OnPaint.
    CRect GetPaintRect() const { return m_paintRect; }

    // The mouse at client points with its key flags (MK_...), as the mouse
    // messages bring it; nothing here.
    virtual void OnLButtonDown(uint32_t flags, POINT point) { (void)flags, (void)point; }
    virtual void OnLButtonUp(uint32_t flags, POINT point) { (void)flags, (void)point; }
    virtual void OnLButtonDblClk(uint32_t flags, POINT point) { (void)flags, (void)point; }
    virtual void OnRButtonDown(uint32_t flags, POINT point) { (void)flags, (void)point; }
    virtual void OnRButtonUp(uint32_t flags, POINT point) { (void)flags, (void)point; }
    virtual void OnMouseMove(uint32_t flags, POINT point) { (void)flags, (void)point; }

protected:
    virtual void OnPaint(CDC& dc) { (void)dc; }
    virtual void OnEraseBkgnd(CDC& dc);
    // After the new size is in place and the whole window is invalidated.
    virtual void OnSize(int width, int height) { (void)width, (void)height; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class CClientDC;
    void EnsureImage();
    // True while the window paints straight onto itself.
    bool PaintsDirectly() const { return m_onDemand && m_image.isNull(); }
    // Paints the event's area straight onto the window; false when its
    // painter would not give the pixels the image would have.
    bool PaintDirectly(const QRect& area);
    // An image of its own, painted up to date.
    void Retain();
    // Lets go of an image whose size the window no longer has; true when
    // the window holds no image then.
    bool DropStaleImage();

    QImage m_image;
    QRegion m_dirty;
    bool m_erase = false;
    bool m_paintsEveryPixel = false;
    bool m_onDemand = false;
    // Painted straight onto the window since it last held an image.
    bool m_shownDirectly = false;
    CBrush m_background;
    CRect m_paintRect;
};

// Draws on a control's retained image; the control shows the result when the
// DC goes.
class CClientDC : public CDC {
public:
    explicit CClientDC(CRetainedWnd* wnd);
    ~CClientDC() override;

private:
    CRetainedWnd* m_wnd;
};
