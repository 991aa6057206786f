// The message queue of the window layer: posted and sent messages travel as
// Qt events to a receiver on the user-interface thread, so they are delivered
// by whatever event loop runs there, modal loops included.
//
// A message owns its payload; a message whose window is gone at delivery, or
// that is never delivered (the queue shut down, the receiver went away), frees
// it. A send from another thread waits for the handler, but returns 0 as soon
// as the queue shuts down, so a worker blocked in a send cannot deadlock
// against the user-interface thread that joins it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Messages.h"

class QEvent;
class QObject;

class CQtMessageQueue : public IMessageQueue {
public:
    // Delivers on the calling thread, which must run a Qt event loop.
    CQtMessageQueue();
    ~CQtMessageQueue() override;
    CQtMessageQueue(const CQtMessageQueue&) = delete;
    CQtMessageQueue& operator=(const CQtMessageQueue&) = delete;

    bool Post(HWND target, WindowMessage message) override;
    LRESULT Send(HWND target, WindowMessage& message) override;
    bool IsDeliveringThread() const override;
    bool PostCall(std::function<void()> call) override;
    bool SendCall(std::function<void()> call, const std::function<bool()>& giveUp) override;
    // Sends Qt's posted update requests (the repaints that update() asked
    // for), and no other event.
    void DeliverPaint() override;

    // Refuses further messages and releases every waiting sender with 0.
    // Messages already queued are freed when the receiver goes, undelivered;
    // handed calls that reach the window thread after it never run.
    void Shutdown();
    bool IsShutDown() const;

    struct State;

private:
    // Posts to the receiver; under the post lock.
    void Hand(QEvent* event);

    std::shared_ptr<State> m_state;
    std::unique_ptr<QObject> m_receiver;
    std::thread::id m_uiThread;
};
