// What a window shows on the screen (its backing store) and what it paints
// when grabbed, to compare a window painting straight onto itself with one
// that keeps an image of its own.
#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

inline std::pair<QImage, QImage> WindowShown(QWidget& window)
{
    QCoreApplication::processEvents();
    return {window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32),
            window.grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

// Both windows shown and exposed.
inline bool ShowBoth(QWidget& a, QWidget& b)
{
    a.show();
    b.show();
    return QTest::qWaitForWindowExposed(&a) && QTest::qWaitForWindowExposed(&b);
}

inline void ExpectShownAlike(QWidget& direct, QWidget& kept, const std::string& when)
{
    const std::pair<QImage, QImage> a = WindowShown(direct);
    const std::pair<QImage, QImage> b = WindowShown(kept);
    EXPECT_EQ(a.first, b.first) << when << ", on the screen";
    EXPECT_EQ(a.second, b.second) << when << ", grabbed";
}
