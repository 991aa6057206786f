// The application object of the window layer. Over an existing QApplication
// it installs the Qt message queue and the message-box prompt, owns the
// command router (the application is the last target of the route), and
// runs idle processing: OnIdle is called each time the user-interface
// thread's event loop is about to wait, inside modal loops as well, with a
// count that grows while OnIdle asks for more and starts again at 0 after a
// wait.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/ui/Commands.h"

class CQtMessageQueue;
class IPrompt;
#include <QMetaObject>

class CWinApp : public CCmdTarget {
public:
    // One at a time; needs a QApplication on this thread.
    CWinApp();
    ~CWinApp() override;

    // count 0 on the first call after a wait; true asks for another call.
    // Here: updates the router's actions on the first call.
    virtual bool OnIdle(long count);

    CCommandRouter& GetCommandRouter() { return m_router; }
    CQtMessageQueue& GetMessageQueue() { return *m_queue; }

    // Start of shut-down: posts and sends fail from now on, senders blocked
    // in a send are released with 0, and every open dialog and message box
    // is closed.
    void BeginShutdown();

private:
    void RunIdle();

    std::unique_ptr<CQtMessageQueue> m_queue;
    std::unique_ptr<IPrompt> m_prompt;
    IPrompt* m_previousPrompt = nullptr;
    CCommandRouter m_router;
    QMetaObject::Connection m_idleHook;
    long m_idleCount = 0;
    bool m_inIdle = false;
    bool m_moreIdle = false;
};

// The application object, or nullptr.
CWinApp* AfxGetApp();

// Runs a local event loop until done() holds or the time runs out, checking
// every pollMs; true when done() held. The nested wait of the window code
// ("wait for the server, keep painting").
bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(20));
