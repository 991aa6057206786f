// The client's start, as the quendra program runs it: the one place that
// makes the Qt application, installs the client's services and runs start-up
// and the message loop.
#pragma once

#include <functional>

class QApplication;

// Runs the client with the program's command line and returns its exit code
// (2 without a display to show it on). watch, when given, gets the Qt
// application as soon as it exists, before the client does anything: a
// program that measures the start installs its event filter there.
int RunClient(int argc, char** argv, const std::function<void(QApplication&)>& watch = {});
