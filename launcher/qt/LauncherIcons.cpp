/*
 * Paints the launcher's icons with QPainter, so no image files are needed. LauncherIcon draws the
 * picture for an id separately at five sizes, from which Qt picks a fitting one. Both drawing
 * functions place their shapes on a 32 by 32 grid and scale it to the pixmap.
 */
#include "launcher/qt/LauncherIcons.h"

#include "launcher/Resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A server cabinet: two drive bays and a status lamp in the given colour.
QPixmap ServerPixmap(int size, const QColor& body, const QColor& lamp)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined; without this the area around the shape could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 16 the factor is 0.5, so the 20 by 28 cabinet becomes 10 by 14 pixels and its 1.5
    // outline 0.75.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(body.darker(160), 1.5));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(6, 2, 20, 28), 3, 3);
    painter.setBrush(body.lighter(150));
    painter.drawRect(QRectF(9, 6, 14, 4));
    painter.drawRect(QRectF(9, 12, 14, 4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(lamp);
    painter.drawEllipse(QPointF(16, 24), 3, 3);
    return pixmap;
}

QPixmap WarningPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30, 29);
    triangle.lineTo(2, 29);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(120, 90, 0), 1.5));
    painter.setBrush(QColor(250, 200, 40));
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 11), QPointF(16, 20));
    // The round cap turns this single point into a dot as wide as the pen, 3 units.
    painter.drawPoint(QPointF(16, 25));
    return pixmap;
}

}  // namespace

QIcon LauncherIcon(int iconId)
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) {
        switch (iconId) {
        case IDI_SERVER_UP: icon.addPixmap(ServerPixmap(size, QColor(70, 110, 170), QColor(40, 200, 60))); break;
        case IDI_SERVER_DOWN: icon.addPixmap(ServerPixmap(size, QColor(130, 130, 130), QColor(210, 40, 40))); break;
        case IDI_SERVER_RUNNING: icon.addPixmap(WarningPixmap(size)); break;
        // An unknown id adds no pixmap, so the caller gets a null icon.
        default: break;
        }
    }
    return icon;
}
