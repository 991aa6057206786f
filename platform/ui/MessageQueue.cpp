#include "platform/ui/MessageQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "platform/HandOver.h"

struct CQtMessageQueue::State {
    // Held while posting and while the receiver goes, so that no post reaches
    // a receiver being destroyed.
    std::mutex postLock;
    std::mutex lock;
    std::condition_variable done;
    bool shutdown = false;  // under both locks
};

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PendingSend {
    bool done = false;
    bool abandoned = false;  // the sender gave up: a call not started stays unrun
    LRESULT result = 0;
};

class MessageEvent : public QEvent {
public:
    MessageEvent(HWND target, WindowMessage message, std::shared_ptr<CQtMessageQueue::State> state,
                 std::shared_ptr<PendingSend> send)
        : QEvent(kMessageEvent), target(target), message(std::move(message)), m_state(std::move(state)),
          m_send(std::move(send))
    {
    }
    // An event dropped undelivered releases its sender; the payload goes with
    // the message.
    ~MessageEvent() override
    {
        DeclareTakeOver(this);
        Complete(0);
    }

    void Complete(LRESULT result)
    {
        if (!m_send)
            return;
        std::lock_guard<std::mutex> hold(m_state->lock);
        if (!m_send->done) {
            m_send->done = true;
            m_send->result = result;
            m_state->done.notify_all();
        }
    }

    // Under the state's lock: false once the sender gave up, and for any
    // call once the queue shut down. A call may open a box, and shut-down
    // has closed the open ones: a box opened after it would never end.
    bool Wanted()
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        return !m_state->shutdown && !(m_send && m_send->abandoned);
    }

    // A call that does not run leaves its sender unanswered: it returns
    // false, as on a shut-down or when it gave up.
    void Drop() { m_send.reset(); }

    HWND target;
    WindowMessage message;
    std::function<void()> call;  // a handed call in place of the message

private:
    std::shared_ptr<CQtMessageQueue::State> m_state;
    std::shared_ptr<PendingSend> m_send;
};

class Receiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        DeclareTakeOver(event);
        if (event->type() != kMessageEvent)
            return QObject::event(event);
        auto* message = static_cast<MessageEvent*>(event);
        if (message->call) {
            if (message->Wanted()) {
                message->call();
                message->Complete(0);
            } else {
                message->Drop();
            }
            return true;
        }
        message->Complete(DispatchWindowMessage(message->target, message->message));
        return true;
    }
};

}  // namespace

CQtMessageQueue::CQtMessageQueue()
    : m_state(std::make_shared<State>()), m_receiver(std::make_unique<Receiver>()),
      m_uiThread(std::this_thread::get_id())
{
}

CQtMessageQueue::~CQtMessageQueue()
{
    Shutdown();
    // Destroying the receiver drops its queued events, freeing their payloads.
    std::lock_guard<std::mutex> posting(m_state->postLock);
    m_receiver.reset();
}

bool CQtMessageQueue::Post(HWND target, WindowMessage message)
{
    std::lock_guard<std::mutex> posting(m_state->postLock);
    if (IsShutDown())
        return false;  // the message and its payload go here
    Hand(new MessageEvent(target, std::move(message), m_state, nullptr));
    return true;
}

void CQtMessageQueue::Hand(QEvent* event)
{
    // Qt's queue passes the event to the window thread under Qt's own locks.
    DeclareHandOver(event);
    QCoreApplication::postEvent(m_receiver.get(), event);
}

LRESULT CQtMessageQueue::Send(HWND target, WindowMessage& message)
{
    if (std::this_thread::get_id() == m_uiThread)
        return DispatchWindowMessage(target, message);
    auto pending = std::make_shared<PendingSend>();
    {
        std::lock_guard<std::mutex> posting(m_state->postLock);
        if (IsShutDown())
            return 0;
        Hand(new MessageEvent(target, std::move(message), m_state, pending));
    }
    std::unique_lock<std::mutex> hold(m_state->lock);
    m_state->done.wait(hold, [&] { return pending->done || m_state->shutdown; });
    return pending->done ? pending->result : 0;
}

bool CQtMessageQueue::IsDeliveringThread() const
{
    return std::this_thread::get_id() == m_uiThread;
}

bool CQtMessageQueue::PostCall(std::function<void()> call)
{
    std::lock_guard<std::mutex> posting(m_state->postLock);
    if (IsShutDown())
        return false;
    auto* event = new MessageEvent(kNoWindow, WindowMessage{}, m_state, nullptr);
    event->call = std::move(call);
    Hand(event);
    return true;
}

bool CQtMessageQueue::SendCall(std::function<void()> call, const std::function<bool()>& giveUp)
{
    if (IsDeliveringThread()) {
        call();
        return true;
    }
    auto pending = std::make_shared<PendingSend>();
    {
        std::lock_guard<std::mutex> posting(m_state->postLock);
        if (IsShutDown())
            return false;
        auto* event = new MessageEvent(kNoWindow, WindowMessage{}, m_state, pending);
        event->call = std::move(call);
        Hand(event);
    }
    std::unique_lock<std::mutex> hold(m_state->lock);
    WaitForHandedCall(hold, m_state->done, [&] { return pending->done || m_state->shutdown; }, giveUp);
    // Set under the lock that the receiver reads it under: a call not yet
    // started never starts now.
    pending->abandoned = !pending->done;
    return pending->done;
}

void CQtMessageQueue::DeliverPaint()
{
    if (!IsDeliveringThread())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void CQtMessageQueue::Shutdown()
{
    std::lock_guard<std::mutex> posting(m_state->postLock);
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->shutdown = true;
    m_state->done.notify_all();
}

bool CQtMessageQueue::IsShutDown() const
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->shutdown;
}
