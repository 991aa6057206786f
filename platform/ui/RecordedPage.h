// CRecordedPage: a printed page drawn once and played as often as asked (the
// details pages, a preview that shows pages out of order).
//
// The page measures like the device it stands for: it reports that device's
// resolution and size, so fonts, scales and text metrics taken on it are the
// printer's. (A QPicture reports the screen's 96 dpi, and plays its fonts
// back scaled by the ratio of resolutions.) It keeps what was drawn as a list
// of operations in device pixels, with the pen, brush, font and clip of each;
// Play draws them again, mapped from the page's own rectangle onto a target.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include "platform/ui/Geometry.h"

class CDC;
class QPainter;
class QPaintEngine;

class CRecordedPage : public QPaintDevice {
public:
    // What an operation was drawn with.
    struct State {
        QPen pen;
        QBrush brush;
        QTransform transform;
        std::optional<QRegion> clip;  // device pixels; none: unclipped
        Qt::BGMode backgroundMode = Qt::TransparentMode;
        QBrush background;
    };
    enum class Kind { Text, Lines, Rects, Path, Image };
    struct Op {
        Kind kind = Kind::Text;
        int state = 0;  // index into States()
        // Text: the first character's baseline start and the text.
        QPointF at;
        QString text;
        QFont font;
        std::vector<QLineF> lines;
        std::vector<QRectF> rects;  // Rects; Image: the target in rects[0]
        QPainterPath path;
        QImage image;
        QRectF source;  // Image
    };

    // A page of width x height pixels at dpi dots per inch (both ways).
    CRecordedPage(int width, int height, int dpiX, int dpiY);
    // A page that measures like the device.
    explicit CRecordedPage(const QPaintDevice& like);
    ~CRecordedPage() override;
    CRecordedPage(const CRecordedPage&) = delete;
    CRecordedPage& operator=(const CRecordedPage&) = delete;

    QPaintEngine* paintEngine() const override;

    const std::vector<Op>& Ops() const { return m_ops; }
    const std::vector<State>& States() const { return m_states; }
    const State& StateOf(const Op& op) const { return m_states[static_cast<size_t>(op.state)]; }
    // Forgets what was drawn (not while a painter is active on the page).
    void Clear();

    // Draws the page with the page's rectangle mapped onto target (device
    // pixels of painter); the painter's state is left as it was.
    void Play(QPainter& painter, const QRectF& target) const;
    // The same onto rect in the logical units of dc.
    bool Play(CDC& dc, const RECT& rect) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    friend class Engine;

    int m_width;
    int m_height;
    int m_dpiX;
    int m_dpiY;
    std::unique_ptr<Engine> m_engine;
    std::vector<State> m_states;
    std::vector<Op> m_ops;
};
