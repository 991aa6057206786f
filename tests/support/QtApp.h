// The QApplication of a window test program, made on first use with the
// fonts pinned so that text metrics do not depend on the machine's defaults.
// Window tests run under QT_QPA_PLATFORM=offscreen (the test runner sets it).
#pragma once

#include <cstdlib>

#include <QApplication>
#include <QFont>

// fontconfig keeps its configuration until the process ends and frees it
// never; the leak checker of the sanitizer builds is told so.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

inline QApplication& TestQtApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* made = new QApplication(argc, argv);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        QApplication::setFont(font);
        return made;
    }();
    return *app;
}
