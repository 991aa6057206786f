// The QApplication of a window test program, made on first use with the
// fonts pinned so that text metrics do not depend on the machine's defaults.
// Window tests run under QT_QPA_PLATFORM=offscreen (the test runner sets it).
// It is the process's only application object and is never destroyed: a
// second one takes over the process-wide state (the input devices QTest makes
// are its children), and destroying it at exit, after Qt's device list has
// gone, crashes. A test that made its own application object would hide the
// fault until the suites ran in another order, so any call after one stops
// the program.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QThreadPool>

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
        if (QCoreApplication::instance() != nullptr) {
            std::fputs("TestQtApp: the process already has an application object\n", stderr);
            std::abort();
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // What Qt allocates here it keeps for the process (fontconfig's
        // blocks among it): left out of the leak check, which would otherwise
        // symbolise their stacks to match the suppression above, half a
        // second of every window test program under the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        auto* made = new QApplication(argc, argv);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        QApplication::setFont(font);
        (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("x"));
        // The raster engine fills large areas on the global pool's threads,
        // and an idle worker ends after a timed wait for work. Under the
        // fake clock of CI's second pass (libfaketime, which rewrites timed
        // waits) that wait ends at once, so each fill started a thread of
        // its own: hundreds a case, each costly under the sanitizers. Idle
        // workers wait untimed instead; what is painted is the same.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        return made;
    }();
    if (QCoreApplication::instance() != app) {
        std::fputs("TestQtApp: another application object was made after this one\n", stderr);
        std::abort();
    }
    return *app;
}
