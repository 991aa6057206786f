/*
 * Consumes right-button presses, double clicks and releases on the widget whose screen rectangle
 * equals the icon's, and pops up the menu at the cursor on release.
 */
#include "launcher/qt/TrayMenuFilter.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

CTrayMenuFilter::CTrayMenuFilter(QMenu& menu, std::function<QRect()> iconGeometry, QObject* parent)
    : QObject(parent), m_menu(menu), m_iconGeometry(std::move(iconGeometry))
{
}

bool CTrayMenuFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) return false;
    // Only the widget that is the icon: the menu itself opens under the cursor, over the icon.
    auto* widget = qobject_cast<QWidget*>(watched);
    const QRect icon = m_iconGeometry();
    // With no icon the rectangle is empty, and the event goes on to its widget.
    if (!widget || icon.isEmpty() || QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) != icon) return false;
    if (type == QEvent::MouseButtonRelease) m_menu.popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // Presses are consumed too, so the widget cannot act on them itself.
    return true;
}
