// Stops the server when the program is ended by exit() from inside its event
// loop, as the tray's toolkit does when the display goes away with the end of
// the desktop session. Armed for the life of the object, on the thread that
// made it; the program's own ways out end its life first.
#pragma once

#include <thread>

class CLauncher;

class CStopOnExit {
public:
    explicit CStopOnExit(CLauncher& launcher);
    ~CStopOnExit();
    CStopOnExit(const CStopOnExit&) = delete;
    CStopOnExit& operator=(const CStopOnExit&) = delete;

private:
    static void AtExit();

    static CLauncher* s_launcher;
    static std::thread::id s_thread;
};
