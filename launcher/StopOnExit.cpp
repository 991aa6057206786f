#include "launcher/StopOnExit.h"

#include "launcher/Launcher.h"

#include <cstdlib>
#include <utility>

CLauncher* CStopOnExit::s_launcher = nullptr;
std::thread::id CStopOnExit::s_thread;

CStopOnExit::CStopOnExit(CLauncher& launcher)
{
    static const bool registered = std::atexit(&CStopOnExit::AtExit) == 0;
    if (!registered) return;
    s_launcher = &launcher;
    s_thread = std::this_thread::get_id();
}

CStopOnExit::~CStopOnExit()
{
    s_launcher = nullptr;
}

void CStopOnExit::AtExit()
{
    // exit() on another thread would race the launcher's own thread.
    if (std::this_thread::get_id() != s_thread) return;
    // As at the end of the session: stop unless stopped already.
    if (CLauncher* launcher = std::exchange(s_launcher, nullptr)) launcher->StopServer();
}
