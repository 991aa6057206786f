// Window handles, registered messages and the in-process message queue.
#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <map>
#include <unordered_map>

namespace {

struct WindowEntry {
    CMessageWindow* window;
    HWND parent;
};

// The table of live windows. Handles count up and are never reused, so a
// late message cannot reach a newer window.
class WindowTable {
public:
    HWND Add(CMessageWindow* window, HWND parent)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        HWND hwnd = kNoWindow;
        // Skips the two reserved values and handles still in use: after 0xFFFE the next one given
        // out is 0x10000.
        do {
            hwnd = m_next++;
        } while (hwnd == kNoWindow || hwnd == HWND_BROADCAST || m_windows.count(hwnd) != 0);
        m_windows.emplace(hwnd, WindowEntry{window, parent});
        return hwnd;
    }
    void Remove(HWND hwnd)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_windows.erase(hwnd);
    }
    CMessageWindow* Find(HWND hwnd) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_windows.find(hwnd);
        return it == m_windows.end() ? nullptr : it->second.window;
    }
    std::vector<HWND> TopLevel() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<HWND> handles;
        // The map is sorted by handle, so broadcasts go out in ascending handle order.
        for (const auto& [hwnd, entry] : m_windows) {
            if (entry.parent == kNoWindow)
                handles.push_back(hwnd);
        }
        return handles;
    }

private:
    mutable std::mutex m_lock;
    std::map<HWND, WindowEntry> m_windows;
    HWND m_next = 1;
};

WindowTable& Windows()
{
    static WindowTable table;
    return table;
}

class MessageNames {
public:
    uint32_t Register(const std::string& name)
    {
        if (name.empty())
            return 0;
        std::lock_guard<std::mutex> hold(m_lock);
        // The lookup comes before the range check, so names already known keep their id after the
        // range is used up.
        const auto it = m_ids.find(name);
        if (it != m_ids.end())
            return it->second;
        // After 0xFFFF is handed out m_next rests at 0x10000, which 32 bits hold, so it does not
        // wrap round to ids already given.
        if (m_next > kLastRegisteredMessage)
            return 0;
        const uint32_t id = m_next++;
        m_ids.emplace(name, id);
        return id;
    }

private:
    std::mutex m_lock;
    std::unordered_map<std::string, uint32_t> m_ids;
    uint32_t m_next = kFirstRegisteredMessage;
};

std::atomic<IMessageQueue*> g_queue{nullptr};

CMessageQueue& DefaultQueue()
{
    static CMessageQueue queue;
    return queue;
}

}  // namespace

// State shared by a waiting sender and its queue entry, guarded by the queue's m_lock. Both hold
// it through a shared_ptr, so a sender that gave up can return while the call is still running,
// and PumpOne can still set done.
struct CMessageQueue::PendingSend {
    bool done = false;
    bool abandoned = false;  // the sender gave up: a call not started stays unrun
    LRESULT result = 0;
};

uint32_t RegisterWindowMessage(const std::string& name)
{
    static MessageNames names;
    return names.Register(name);
}

CMessageWindow::~CMessageWindow()
{
    DestroyWindow();
}

bool CMessageWindow::Create(const std::string& name, HWND parent)
{
    if (m_hwnd != kNoWindow)
        return false;
    m_name = name;
    m_parent = parent;
    m_hwnd = Windows().Add(this, parent);
    return true;
}

void CMessageWindow::DestroyWindow()
{
    if (m_hwnd == kNoWindow)
        return;
    Windows().Remove(m_hwnd);
    m_hwnd = kNoWindow;
}

bool IsWindow(HWND hwnd)
{
    return Windows().Find(hwnd) != nullptr;
}

CMessageWindow* FromHandle(HWND hwnd)
{
    return Windows().Find(hwnd);
}

std::vector<HWND> GetTopLevelWindows()
{
    return Windows().TopLevel();
}

IMessageQueue& GetMessageQueue()
{
    // A null g_queue stands for the default queue, so SetMessageQueue(nullptr) goes back to it.
    IMessageQueue* queue = g_queue.load();
    return queue != nullptr ? *queue : DefaultQueue();
}

void SetMessageQueue(IMessageQueue* queue)
{
    g_queue.store(queue);
}

bool PostMessage(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<MessagePayload> payload)
{
    if (target == HWND_BROADCAST)
        return payload == nullptr && BroadcastMessage(message, wParam, lParam) > 0;
    if (!IsWindow(target))
        return false;
    return GetMessageQueue().Post(target, WindowMessage{message, wParam, lParam, std::move(payload)});
}

LRESULT SendMessage(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(target))
        return 0;
    WindowMessage msg{message, wParam, lParam, nullptr};
    return GetMessageQueue().Send(target, msg);
}

size_t BroadcastMessage(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    size_t reached = 0;
    for (HWND hwnd : GetTopLevelWindows()) {
        if (GetMessageQueue().Post(hwnd, WindowMessage{message, wParam, lParam, nullptr}))
            ++reached;
    }
    return reached;
}

void DeliverPendingPaint()
{
    IMessageQueue& queue = GetMessageQueue();
    if (queue.IsDeliveringThread())
        queue.DeliverPaint();
}

bool WaitForHandedCall(std::unique_lock<std::mutex>& hold, std::condition_variable& changed,
                       const std::function<bool()>& ended, const std::function<bool()>& giveUp)
{
    while (!ended()) {
        // The timeout bounds the wait without a notification, so giveUp gets asked even when
        // nothing happens on the queue.
        changed.wait_for(hold, std::chrono::milliseconds(5));
        if (ended())
            return true;
        // giveUp runs unlocked so that it may use the queue itself and the delivering thread can
        // finish the call meanwhile.
        hold.unlock();
        const bool stop = giveUp && giveUp();
        hold.lock();
        // ended is not asked again here, so the call may have finished while giveUp ran. SendCall
        // therefore goes by pending->done and not by this result.
        if (stop)
            return false;
    }
    return true;
}

LRESULT DispatchWindowMessage(HWND target, WindowMessage& message)
{
    // The handle is looked up at delivery, so a window destroyed after the message was posted is
    // simply not found and the result stays 0.
    CMessageWindow* window = FromHandle(target);
    LRESULT result = 0;
    if (window != nullptr)
        result = window->WindowProc(message);
    // Frees whatever the handler did not take over. Needed here because in a direct Send the
    // message belongs to the caller and may live on.
    message.payload.reset();
    return result;
}

CMessageQueue::CMessageQueue() : m_owner(std::this_thread::get_id()) {}

CMessageQueue::~CMessageQueue()
{
    Shutdown();
}

bool CMessageQueue::Post(HWND target, WindowMessage message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_shutdown)
        return false;
    m_entries.push_back(Entry{target, std::move(message), nullptr, {}});
    return true;
}

LRESULT CMessageQueue::Send(HWND target, WindowMessage& message)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (std::this_thread::get_id() == m_owner) {
        // The handler may post or send in its turn, and m_lock is not recursive, so it must be
        // released first. This path overtakes messages already queued and does not check
        // m_shutdown.
        hold.unlock();
        return DispatchWindowMessage(target, message);
    }
    if (m_shutdown)
        return 0;
    auto pending = std::make_shared<PendingSend>();
    // Moving the message takes the payload out of the caller's object, even if the queue shuts
    // down before delivery.
    m_entries.push_back(Entry{target, std::move(message), pending, {}});
    // m_sent is shared by all waiting senders, so each one checks its own done flag after waking.
    m_sent.wait(hold, [&] { return pending->done || m_shutdown; });
    // A result that arrived before the shutdown still counts; only an undelivered message gives 0.
    return pending->done ? pending->result : 0;
}

bool CMessageQueue::IsDeliveringThread() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::this_thread::get_id() == m_owner;
}

bool CMessageQueue::PostCall(std::function<void()> call)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_shutdown)
        return false;
    Entry entry;
    entry.call = std::move(call);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CMessageQueue::SendCall(std::function<void()> call, const std::function<bool()>& giveUp)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (std::this_thread::get_id() == m_owner) {
        hold.unlock();
        call();
        return true;
    }
    if (m_shutdown)
        return false;
    auto pending = std::make_shared<PendingSend>();
    Entry entry;
    entry.call = std::move(call);
    entry.send = pending;
    m_entries.push_back(std::move(entry));
    WaitForHandedCall(hold, m_sent, [&] { return pending->done || m_shutdown; }, giveUp);
    // The lock is held again here, so PumpOne sees the flag before it starts the call, or has
    // already taken the entry out and the flag changes nothing.
    pending->abandoned = !pending->done;
    return pending->done;
}

// Takes one entry off the queue and runs it. False means only that the queue was empty; a dropped
// message or an abandoned call still gives true, so Pump goes on to the next entry.
bool CMessageQueue::PumpOne()
{
    Entry entry;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Whoever pumps becomes the delivering thread, even when the queue turns out empty. From
        // then on its own Send and SendCall run at once instead of waiting for a pump.
        m_owner = std::this_thread::get_id();
        if (m_entries.empty())
            return false;
        // The entry leaves the queue under the lock but runs after its release, so a handler can
        // post, send or pump again.
        entry = std::move(m_entries.front());
        m_entries.pop_front();
        if (entry.call && entry.send && entry.send->abandoned)
            return true;
    }
    if (entry.call) {
        entry.call();
        if (entry.send) {
            std::lock_guard<std::mutex> hold(m_lock);
            entry.send->done = true;
            m_sent.notify_all();
        }
        return true;
    }
    const LRESULT result = DispatchWindowMessage(entry.target, entry.message);
    if (entry.send) {
        std::lock_guard<std::mutex> hold(m_lock);
        // The result is stored before done, and both under the lock, so a sender that sees done
        // reads the finished result.
        entry.send->result = result;
        entry.send->done = true;
        m_sent.notify_all();
    }
    return true;
}

size_t CMessageQueue::Pump()
{
    size_t count = 0;
    while (PumpOne())
        ++count;
    return count;
}

size_t CMessageQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

void CMessageQueue::Shutdown()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The flag is set before the wake-up and under the same lock, so each woken sender finds
        // its wait ended. It is never cleared: a queue that was shut down stays closed.
        m_shutdown = true;
        dropped.swap(m_entries);
        m_sent.notify_all();
    }
    // Payloads are freed here, outside the lock.
}
