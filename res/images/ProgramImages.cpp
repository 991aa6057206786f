/*
 * Paints the program's images with QPainter and registers them under their ids. Event icons are
 * opaque 16 x 16 bitmaps in which white stands for transparent, so they are drawn through Pixels
 * without smoothing. Cursors are built from rimmed polygons by CursorArt, while the tick and the
 * program icon have real alpha and can be smoothed. RegisterProgramImages is the entry that runs
 * these drawers; MakeEventIcon and MakeProgramIcon hand out single images without the registry.
 */
#include "res/images/ProgramImages.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "platform/ui/Images.h"
#include "res/images/ImageIDs.h"

namespace {

// Pixel art: no smoothing, so that no edge pixel blends into the white that
// the drawers leave out.
class Pixels {
public:
    // The painter stays open on the image for the life of this object, so the image must outlive
    // it; Draw declares the image first for that reason.
    explicit Pixels(QImage& image) : m_painter(&image) { m_painter.setRenderHint(QPainter::Antialiasing, false); }
    void Fill(int x, int y, int w, int h, QColor color) { m_painter.fillRect(x, y, w, h, color); }
    void Dot(int x, int y, QColor color) { m_painter.fillRect(x, y, 1, 1, color); }
    // Both end points are painted: from x 4 to x 10 is seven pixels.
    void Line(int x1, int y1, int x2, int y2, QColor color)
    {
        m_painter.setPen(color);
        m_painter.drawLine(x1, y1, x2, y2);
    }
    // The border lies inside the w x h area: Frame(3, 1, 10, 14) touches columns 3 to 12 and rows
    // 1 to 14.
    void Frame(int x, int y, int w, int h, QColor color)
    {
        Fill(x, y, w, 1, color);
        Fill(x, y + h - 1, w, 1, color);
        Fill(x, y, 1, h, color);
        Fill(x + w - 1, y, 1, h, color);
    }
    void Disc(int x, int y, int w, int h, QColor fill, QColor edge)
    {
        m_painter.setPen(edge);
        m_painter.setBrush(fill);
        // Qt's one-pixel outline adds a pixel to the given size, hence the - 1: a 14-wide disc at
        // x 1 ends at column 14.
        m_painter.drawEllipse(x, y, w - 1, h - 1);
        // The brush is put back so that a later outline is not filled by accident.
        m_painter.setBrush(Qt::NoBrush);
    }
    void Polygon(const QPolygon& points, QColor fill, QColor edge)
    {
        m_painter.setPen(edge);
        m_painter.setBrush(fill);
        m_painter.drawPolygon(points);
        m_painter.setBrush(Qt::NoBrush);
    }

private:
    QPainter m_painter;
};

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 244);  // never pure white: white is see-through

QImage Blank()
{
    QImage image(16, 16, QImage::Format_RGB32);
    // A new QImage has undefined pixels; the white fill is also what makes the ground see-through.
    image.fill(Qt::white);
    return image;
}

// A person: head and shoulders.
void Person(Pixels& p, int x, int y, QColor body, QColor edge)
{
    // The figure takes 9 columns and 11 rows from (x, y), so on a 16-pixel icon x can be at most 7
    // and y at most 5.
    p.Disc(x + 2, y, 5, 5, QColor(240, 200, 160), edge);
    p.Polygon(QPolygon({QPoint(x, y + 10), QPoint(x + 1, y + 6), QPoint(x + 7, y + 6), QPoint(x + 8, y + 10)}),
              body, edge);
}

// The grid lines come last because they cross the land: the patch at (8, 7) lies under both of
// them.
void Globe(Pixels& p, QColor sea, QColor land)
{
    p.Disc(1, 1, 14, 14, sea, QColor(20, 50, 110));
    p.Fill(4, 4, 3, 3, land);
    p.Fill(8, 7, 4, 4, land);
    p.Fill(5, 10, 2, 2, land);
    p.Line(8, 2, 8, 13, QColor(160, 200, 240));
    p.Line(2, 8, 13, 8, QColor(160, 200, 240));
}

// A round badge with a mark: a tick when the event takes web bookings, a bar
// when its contact limit is reached.
void WebBadge(Pixels& p, QColor fill, QColor edge, bool full)
{
    p.Disc(1, 1, 14, 14, fill, edge);
    // Slightly off white, because pure white would punch a hole in the badge.
    const QColor mark(250, 250, 250);
    if (full) {
        p.Fill(4, 7, 8, 2, mark);
        return;
    }
    // Each stroke of the tick is drawn twice, one row apart, to make it two pixels thick.
    p.Line(4, 8, 6, 10, mark);
    p.Line(4, 7, 6, 9, mark);
    p.Line(7, 9, 11, 5, mark);
    p.Line(7, 10, 11, 6, mark);
}

// Draws an event icon from scratch, or gives a null image for an id without a case. A new icon
// needs a case here and an entry in the list of RegisterProgramImages.
QImage Draw(uint32_t id)
{
    QImage image = Blank();
    Pixels p(image);
    switch (id) {
    case IDB_EVENT_ATTENDEES:
        // The person at the back goes first; the second one overlaps it in columns 6 to 9.
        Person(p, 6, 2, QColor(60, 110, 190), QColor(20, 40, 90));
        Person(p, 1, 5, QColor(70, 150, 80), QColor(20, 70, 30));
        break;
    case IDB_EVENT_RECURRING: {
        const QColor arrow(30, 130, 60);
        // Two arcs chasing each other round a circle.
        p.Line(4, 3, 10, 3, arrow);
        p.Line(3, 4, 3, 7, arrow);
        p.Line(11, 4, 12, 5, arrow);
        p.Polygon(QPolygon({QPoint(10, 1), QPoint(13, 4), QPoint(10, 6)}), arrow, arrow);
        p.Line(5, 12, 11, 12, arrow);
        p.Line(12, 8, 12, 11, arrow);
        p.Line(3, 10, 4, 11, arrow);
        // The lower head points left and the upper one right, which makes the two arcs read as a
        // rotation.
        p.Polygon(QPolygon({QPoint(5, 9), QPoint(2, 11), QPoint(5, 14)}), arrow, arrow);
        break;
    }
    case IDB_EVENT_AGENDA:
        p.Fill(3, 1, 10, 14, kPaper);
        p.Frame(3, 1, 10, 14, QColor(90, 90, 90));
        for (int y = 4; y <= 12; y += 2)
            p.Line(5, y, 10, y, QColor(70, 100, 170));
        // Drawn last, so that the red strip covers the top edge of the frame.
        p.Fill(3, 1, 10, 2, QColor(200, 60, 50));
        break;
    case IDB_EVENT_PRIVATE:
        // A padlock.
        p.Frame(5, 1, 6, 7, kInk);
        p.Frame(6, 2, 4, 5, QColor(150, 150, 150));
        p.Fill(3, 7, 10, 8, QColor(220, 170, 40));
        p.Frame(3, 7, 10, 8, QColor(120, 80, 10));
        p.Fill(7, 9, 2, 4, kInk);
        break;
    case IDB_EVENT_REMINDER: {
        // A bell.
        const QColor gold(235, 180, 30), edge(130, 90, 10);
        p.Polygon(QPolygon({QPoint(7, 2), QPoint(9, 2), QPoint(11, 5), QPoint(11, 10), QPoint(13, 12),
                            QPoint(3, 12), QPoint(5, 10), QPoint(5, 5)}),
                  gold, edge);
        p.Fill(7, 13, 3, 2, edge);
        p.Fill(7, 1, 2, 1, edge);
        break;
    }
    case IDB_EVENT_CONTACTS:
        // A card with a person on it.
        p.Fill(1, 3, 14, 11, kPaper);
        p.Frame(1, 3, 14, 11, QColor(100, 80, 50));
        // A smaller figure than Person draws, since its 11 rows would not fit the 9 rows inside
        // the card's frame.
        p.Disc(3, 5, 4, 4, QColor(200, 140, 90), QColor(100, 60, 30));
        p.Fill(3, 9, 4, 3, QColor(180, 90, 50));
        p.Line(9, 6, 12, 6, kInk);
        p.Line(9, 8, 12, 8, kInk);
        p.Line(9, 10, 11, 10, kInk);
        break;
    case IDB_EVENT_WEBLINK:
        Globe(p, QColor(70, 130, 210), QColor(60, 160, 70));
        break;
    case IDB_EVENT_WEB_AVAILABLE:
        WebBadge(p, QColor(40, 160, 60), QColor(10, 80, 20), false);
        break;
    case IDB_EVENT_WEB_FULL:
        WebBadge(p, QColor(210, 40, 40), QColor(110, 10, 10), true);
        break;
    default:
        return QImage();
    }
    return image;
}

// 32 x 32 cursors: black shapes with a white rim on a see-through ground.
class CursorArt {
public:
    CursorArt() : m_image(32, 32, QImage::Format_ARGB32)
    {
        m_image.fill(Qt::transparent);
    }
    // A filled polygon, rimmed.
    void Shape(const QPolygon& points)
    {
        // The polygon is painted twice: in white with a pen 3 wide, then in black with a pen 1
        // wide, which leaves a white rim of one pixel. A later shape's rim covers earlier shapes
        // it touches, so the order of calls matters.
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(Qt::white);
        painter.drawPolygon(points);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawPolygon(points);
    }
    QImage image() const { return m_image; }

private:
    QImage m_image;
};

CursorResource SizeAcross()
{
    CursorArt art;
    art.Shape(QPolygon({QPoint(15, 6), QPoint(16, 6), QPoint(16, 25), QPoint(15, 25)}));
    // The two arrows mirror each other: matching x values add up to 31, as in 13 and 18 or 4 and
    // 27.
    art.Shape(QPolygon({QPoint(13, 15), QPoint(8, 10), QPoint(8, 13), QPoint(4, 13), QPoint(4, 18), QPoint(8, 18),
                        QPoint(8, 21)}));
    art.Shape(QPolygon({QPoint(18, 15), QPoint(23, 10), QPoint(23, 13), QPoint(27, 13), QPoint(27, 18),
                        QPoint(23, 18), QPoint(23, 21)}));
    return CursorResource{art.image(), QPoint(15, 15)};
}

// Turns the sideways cursor by a quarter, so a change to SizeAcross shows here too. The bar's
// columns 15 and 16 become rows 15 and 16, which keeps the hot spot (15, 15) on it.
CursorResource SizeDown()
{
    const QImage across = SizeAcross().image;
    QImage turned = across.transformed(QTransform().rotate(90));
    return CursorResource{turned.copy(0, 0, 32, 32), QPoint(15, 15)};
}

CursorResource DropMark()
{
    CursorArt art;
    // An arrow pointing at the line where the item goes.
    art.Shape(QPolygon({QPoint(2, 13), QPoint(12, 13), QPoint(12, 9), QPoint(18, 15), QPoint(12, 21), QPoint(12, 17),
                        QPoint(2, 17)}));
    art.Shape(QPolygon({QPoint(19, 14), QPoint(30, 14), QPoint(30, 16), QPoint(19, 16)}));
    // The hot spot is the left end of the line, not the arrow.
    return CursorResource{art.image(), QPoint(19, 15)};
}

// A green tick.
QImage ShownMark()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Smoothing does no harm here: edge pixels blend into real transparency, not into a white that
    // is left out later.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(20, 140, 40), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return image;
}

}  // namespace

QImage MakeProgramIcon(int size)
{
    // A calendar page: a red binding over a white sheet ruled into days,
    // one of them marked.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Coordinates are in sixteenths of the icon, so one drawing serves any size: at 48 a unit is 3
    // pixels and the sheet is 42 x 39 at (3, 6).
    const qreal unit = size / 16.0;
    const QRectF sheet(unit, 2 * unit, 14 * unit, 13 * unit);
    painter.setPen(QPen(QColor(60, 60, 70), unit * 0.6));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(sheet, unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 40, 40));
    painter.drawRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 3.5 * unit));
    painter.setBrush(QColor(150, 150, 160));
    // Columns start at 2.5, 5.5, 8.5 and 11.5 units and rows at 7, 9.6 and 12.2, which keeps the
    // last cell inside the sheet.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            painter.drawRect(QRectF((2.5 + 3 * col) * unit, (7 + 2.6 * row) * unit, 2 * unit, 1.6 * unit));
    // The marked day repaints the cell at row 1, column 2 (8.5 and 9.6 units); if the grid moves,
    // these numbers must follow.
    painter.setBrush(QColor(40, 90, 200));
    painter.drawRect(QRectF(8.5 * unit, 9.6 * unit, 2 * unit, 1.6 * unit));
    return image;
}

QImage MakeEventIcon(uint32_t id)
{
    return Draw(id);
}

void RegisterProgramImages()
{
    // Each id listed needs a case in Draw, or a null image would be registered for it.
    for (uint32_t id : {IDB_EVENT_ATTENDEES, IDB_EVENT_RECURRING, IDB_EVENT_AGENDA, IDB_EVENT_PRIVATE,
                        IDB_EVENT_REMINDER, IDB_EVENT_CONTACTS, IDB_EVENT_WEBLINK, IDB_EVENT_WEB_AVAILABLE,
                        IDB_EVENT_WEB_FULL})
        RegisterBitmapResource(BitmapResourceName(id), Draw(id));
    RegisterCursorResource(IDC_HEADER_SIZE_WE, SizeAcross());
    RegisterCursorResource(IDC_HEADER_SIZE_NS, SizeDown());
    RegisterCursorResource(IDC_HEADER_DROP, DropMark());
    RegisterIconResource(IDI_NAME_SHOWN, ShownMark());
    // Every window of the program carries its icon.
    QIcon icon;
    // Each size is drawn on its own instead of being scaled from one picture, which keeps small
    // icons crisp.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(MakeProgramIcon(size)));
    QApplication::setWindowIcon(icon);
}
