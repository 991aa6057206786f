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

#include <dlfcn.h>

#include <QApplication>
#include <QFont>

// fontconfig keeps its configuration until the process ends and frees it
// never; the leak checker of the sanitizer builds is told so.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// fontconfig (loaded with Qt's GUI library) frees its configuration only when
// told. Told at exit, it leaves the leak checker nothing to look up: matching
// its blocks to the suppression above symbolises their stacks, about half a
// second of every window test program's run under the sanitizers. Registered
// before the application is made, so it runs after the exit handlers Qt adds.
inline void FreeFontConfigAtExit()
{
    std::atexit([] {
        using Fini = void (*)();
        if (auto fini = reinterpret_cast<Fini>(dlsym(RTLD_DEFAULT, "FcFini")))
            fini();
    });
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
        FreeFontConfigAtExit();
        auto* made = new QApplication(argc, argv);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        QApplication::setFont(font);
        return made;
    }();
    if (QCoreApplication::instance() != app) {
        std::fputs("TestQtApp: another application object was made after this one\n", stderr);
        std::abort();
    }
    return *app;
}
