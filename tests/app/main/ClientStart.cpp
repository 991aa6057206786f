// The program's start without a display to show the client on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <QCoreApplication>

#include "app/main/ClientStart.h"

namespace {

// Sets or clears an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ClientStartTest, WithoutADisplayItSaysSoAndEndsWithTwoBeforeMakingTheApplication)
{
    const ScopedEnv noX("DISPLAY", nullptr);
    const ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    // Other tests of the program may have left theirs.
    QCoreApplication* const before = QCoreApplication::instance();
    // A platform that needs a display, none named, and an offscreen look-alike.
    for (const char* platform : {static_cast<const char*>(nullptr), "xcb", "offscreenish"}) {
        SCOPED_TRACE(platform != nullptr ? platform : "(unset)");
        const ScopedEnv qpa("QT_QPA_PLATFORM", platform);
        char name[] = "quendra";
        char* argv[] = {name, nullptr};
        bool watched = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunClient(1, argv, [&watched](QApplication&) { watched = true; }), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
        EXPECT_FALSE(watched);
        EXPECT_EQ(QCoreApplication::instance(), before);
    }
}

}  // namespace
