/*
 * Turns painting on a page into two growing lists, the operations and the drawing states they
 * index, and replays them on another painter. While a QPainter is active on the page, Qt calls the
 * engine: updateState gathers what changed into a current state, and the draw functions append
 * operations through NewOp, which stores that state when it may differ from the last one stored.
 * Play walks the operations in order and sets up the target painter again whenever the state index
 * changes. Painting again without Clear adds to what is already recorded.
 */
#include "platform/ui/RecordedPage.h"

#include <algorithm>

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>

#include "platform/ui/DC.h"

// Records every call as it comes: the painter hands this engine each drawing
// call and, before it, the state that changed.
class CRecordedPage::Engine : public QPaintEngine {
public:
    // Claims every paint feature, so the painter hands over transforms, brushes and clips as state
    // instead of emulating them first.
    explicit Engine(CRecordedPage& page) : QPaintEngine(QPaintEngine::AllFeatures), m_page(page) {}

    bool begin(QPaintDevice*) override
    {
        // A new painter starts from default state, so nothing left by the previous one may leak
        // into its first operation.
        m_current = State();
        m_dirty = true;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Just the flagged parts are copied; the others keep their earlier values, which keeps
        // m_current complete.
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_current.pen = state.pen();
        if (flags & DirtyBrush)
            m_current.brush = state.brush();
        if (flags & DirtyTransform)
            m_current.transform = state.transform();
        if (flags & DirtyBackgroundMode)
            m_current.backgroundMode = state.backgroundMode();
        if (flags & DirtyBackground)
            m_current.background = state.backgroundBrush();
        if (flags & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) {
            // The painter has combined the clip operations by now.
            QPainter* active = painter();
            // clipRegion() is in the painter's logical coordinates. Mapping it through the current
            // transform fixes it in page pixels, so a later change of transform does not move a
            // clip already set.
            if (active != nullptr && active->hasClipping())
                m_current.clip = active->transform().map(active->clipRegion());
            else
                m_current.clip.reset();
        }
        // Set for any change, even one not kept in State such as the font, which travels with each
        // text operation.
        m_dirty = true;
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        Op op = NewOp(Kind::Text);
        op.at = p;
        op.text = item.text();
        // The font the painter resolved for this device.
        op.font = item.font();
        m_page.m_ops.push_back(std::move(op));
    }
    void drawLines(const QLineF* lines, int count) override { RecordShapes(Kind::Lines, lines, count, &Op::lines); }
    void drawLines(const QLine* lines, int count) override { RecordShapes(Kind::Lines, lines, count, &Op::lines); }
    void drawRects(const QRectF* rects, int count) override { RecordShapes(Kind::Rects, rects, count, &Op::rects); }
    void drawRects(const QRect* rects, int count) override { RecordShapes(Kind::Rects, rects, count, &Op::rects); }
    void drawPath(const QPainterPath& path) override
    {
        Op op = NewOp(Kind::Path);
        op.path = path;
        m_page.m_ops.push_back(std::move(op));
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // A polyline is open and has no fill, so it is kept as separate segments: four points give
        // three lines.
        if (mode == PolylineMode) {
            Op op = NewOp(Kind::Lines);
            for (int i = 1; i < count; ++i)
                op.lines.emplace_back(points[i - 1], points[i]);
            m_page.m_ops.push_back(std::move(op));
            return;
        }
        QPainterPath path;
        if (count > 0) {
            path.moveTo(points[0]);
            for (int i = 1; i < count; ++i)
                path.lineTo(points[i]);
            path.closeSubpath();
        }
        // Play hands the path to drawPath with no mode, so the path itself has to carry the fill
        // rule.
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        Op op = NewOp(Kind::Path);
        op.path = path;
        m_page.m_ops.push_back(std::move(op));
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        // Stored as an image, so one kind of operation serves both pixmaps and images.
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        Op op = NewOp(Kind::Image);
        op.rects.push_back(r);
        op.image = image;
        op.source = sr;
        m_page.m_ops.push_back(std::move(op));
    }

private:
    // Integer shapes are kept as their floating-point twins.
    template <class Shape, class Kept>
    void RecordShapes(Kind kind, const Shape* shapes, int count, std::vector<Kept> Op::*list)
    {
        // list names the vector of Op to fill, so one body serves lines and rectangles. A call
        // with many shapes becomes a single operation.
        Op op = NewOp(kind);
        for (int i = 0; i < count; ++i)
            (op.*list).emplace_back(shapes[i]);
        m_page.m_ops.push_back(std::move(op));
    }

    Op NewOp(Kind kind)
    {
        // Operations with no state change between them share one entry: three lines after one pen
        // change get the same index. The empty test covers Clear, after which m_dirty may be false
        // although no state is left to point at.
        if (m_dirty || m_page.m_states.empty()) {
            m_page.m_states.push_back(m_current);
            m_dirty = false;
        }
        Op op;
        op.kind = kind;
        op.state = static_cast<int>(m_page.m_states.size()) - 1;
        return op;
    }

    CRecordedPage& m_page;
    State m_current;
    bool m_dirty = true;
};

// Sizes and resolutions are raised to at least 1 because Play divides by the sizes and metric by
// the resolutions. The engine is built before m_states and m_ops, so its constructor may keep the
// reference to the page but must not touch those lists.
CRecordedPage::CRecordedPage(int width, int height, int dpiX, int dpiY)
    : m_width(std::max(1, width)), m_height(std::max(1, height)), m_dpiX(std::max(1, dpiX)),
      m_dpiY(std::max(1, dpiY)), m_engine(std::make_unique<Engine>(*this))
{
}

CRecordedPage::CRecordedPage(const QPaintDevice& like)
    : CRecordedPage(like.width(), like.height(), like.logicalDpiX(), like.logicalDpiY())
{
}

// Defined here, where Engine is a complete type, as unique_ptr needs in order to delete it.
CRecordedPage::~CRecordedPage() = default;

QPaintEngine* CRecordedPage::paintEngine() const
{
    return m_engine.get();
}

int CRecordedPage::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_width;
    case PdmHeight:
        return m_height;
    case PdmWidthMM:
        // Whole millimetres, rounded down: 2400 pixels at 300 dpi give 609600, then 2032, then
        // 203.
        return m_width * 254 / m_dpiX / 10;
    case PdmHeightMM:
        return m_height * 254 / m_dpiY / 10;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return m_dpiY;
    case PdmNumColors:
        return 256 * 256 * 256;
    case PdmDepth:
        return 24;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return 0;
    }
}

// Both lists go together, since each operation's state is an index into m_states.
void CRecordedPage::Clear()
{
    m_ops.clear();
    m_states.clear();
}

void CRecordedPage::Play(QPainter& painter, const QRectF& target) const
{
    painter.save();
    // The transform call made last applies first, so a point is scaled and then moved. On a page
    // 1000 wide with a target at left 50 and width 500, x = 200 becomes 100 and then 150.
    QTransform place;
    place.translate(target.left(), target.top());
    place.scale(target.width() / m_width, target.height() / m_height);
    const QTransform base = painter.transform();
    const bool hadClip = painter.hasClipping();
    const QRegion baseClip = hadClip ? painter.clipRegion() : QRegion();
    // No state has index -1, so the first operation sets up everything.
    int applied = -1;
    for (const Op& op : m_ops) {
        if (op.state != applied) {
            const State& state = m_states[static_cast<size_t>(op.state)];
            // Clips are set under the painter's starting transform, the one baseClip was read in.
            // The state's own transform has to wait until after them, or it would be applied to
            // the clip as well.
            painter.setTransform(base);
            if (state.clip) {
                painter.setClipRegion(place.map(*state.clip));
                // The call above replaced the caller's clip, so it is intersected back in to keep
                // playback inside it.
                if (hadClip)
                    painter.setClipRegion(baseClip, Qt::IntersectClip);
            } else if (hadClip) {
                // Undoes the clip of the state before, which would otherwise still hold.
                painter.setClipRegion(baseClip);
            } else {
                painter.setClipping(false);
            }
            // Read left to right: drawing coordinates to page pixels, page pixels to the target,
            // then the transform the painter came with.
            painter.setTransform(state.transform * place * base);
            painter.setPen(state.pen);
            painter.setBrush(state.brush);
            painter.setBackgroundMode(state.backgroundMode);
            painter.setBackground(state.background);
            applied = op.state;
        }
        switch (op.kind) {
        case Kind::Text:
            painter.setFont(op.font);
            painter.drawText(op.at, op.text);
            break;
        case Kind::Lines:
            painter.drawLines(op.lines.data(), static_cast<int>(op.lines.size()));
            break;
        case Kind::Rects:
            painter.drawRects(op.rects.data(), static_cast<int>(op.rects.size()));
            break;
        case Kind::Path:
            painter.drawPath(op.path);
            break;
        case Kind::Image:
            painter.drawImage(op.rects.front(), op.image, op.source);
            break;
        }
    }
    painter.restore();
}

bool CRecordedPage::Play(CDC& dc, const RECT& rect) const
{
    QPainter* painter = dc.GetPainter();
    if (painter == nullptr || !painter->isActive())
        return false;
    CRect device(rect);
    dc.LPtoDP(&device);
    // The mapping of dc may flip an axis; a negative width or height would mirror the page.
    device.NormalizeRect();
    Play(*painter, QRectF(device.left, device.top, device.Width(), device.Height()));
    return true;
}
