// Opens the tray icon's menu when the right button is released over the icon,
// never on the press. Qt's own X11 tray icon opens its context menu on the
// press; installed on the application, this filter takes the right-button
// events of the icon's window away from it. Trays that draw the icon
// themselves (over D-Bus) have no such window and keep their own way.
#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QMenu;

class CTrayMenuFilter : public QObject {
public:
    // iconGeometry: the icon's rectangle on the screen, empty when there is none.
    CTrayMenuFilter(QMenu& menu, std::function<QRect()> iconGeometry, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu& m_menu;
    std::function<QRect()> m_iconGeometry;
};
