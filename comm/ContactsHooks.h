// What the worker asks of the contacts window: after it has asked whether to
// download many contacts, the window comes to the front. The contacts module
// installs the call; it runs on the worker's thread and must hand the work to
// the window thread (a window is never made on a worker).
#pragma once

#include <functional>
#include <string>

// An empty function removes the call.
void SetContactsWindowRaiser(std::function<void()> raiser);
// Runs the installed call, if any.
void RaiseContactsWindow();
