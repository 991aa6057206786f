// Window messages without a window system: handles of live windows, message
// names registered at run time, posting and sending to a window, and a
// broadcast to the top-level windows of this process.
//
// A window that the core can address is a CMessageWindow: Create() puts it
// into the process-wide table of live windows and gives it a handle, a small
// number that is never handed out again, so a message posted to a window
// that has gone cannot reach a newer one. A posted message owns its payload;
// when the target is gone at posting or at delivery, the payload is freed.
//
// Delivery runs through an IMessageQueue: the window layer delivers through
// its event loop, tests and the core use CMessageQueue and pump it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using HWND = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

constexpr HWND kNoWindow = 0;
constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
// Range of the ids that RegisterWindowMessage hands out.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// Heap data carried by a message; the message owns it.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

struct WindowMessage {
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // A handler may take it over; otherwise it is freed after the handler.
    std::unique_ptr<MessagePayload> payload;
};

// The same id for the same name (compared exactly) for the life of the
// process, in 0xC000-0xFFFF; 0 for an empty name or when the range is used
// up. Thread-safe.
uint32_t RegisterWindowMessage(const std::string& name);

class CMessageWindow {
public:
    CMessageWindow() = default;
    virtual ~CMessageWindow();
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;

    // Enters the table of live windows. parent kNoWindow makes a top-level
    // window. False when the window already has a handle.
    bool Create(const std::string& name, HWND parent);
    // Leaves the table; messages still queued for it are dropped.
    void DestroyWindow();
    HWND GetSafeHwnd() const { return m_hwnd; }
    HWND GetParentHwnd() const { return m_parent; }
    const std::string& GetWindowName() const { return m_name; }

    // Runs on the thread that delivers messages (the user-interface thread).
    virtual LRESULT WindowProc(WindowMessage& message) = 0;

private:
    HWND m_hwnd = kNoWindow;
    HWND m_parent = kNoWindow;
    std::string m_name;
};

bool IsWindow(HWND hwnd);
// The live window of a handle, or nullptr. Only the delivering thread may use
// the pointer (it alone destroys windows).
CMessageWindow* FromHandle(HWND hwnd);
std::vector<HWND> GetTopLevelWindows();

class IMessageQueue {
public:
    virtual ~IMessageQueue() = default;
    // Takes the message for later delivery; false when it cannot.
    virtual bool Post(HWND target, WindowMessage message) = 0;
    // Delivers and waits for the handler's result; 0 when the message could
    // not be delivered.
    virtual LRESULT Send(HWND target, WindowMessage& message) = 0;

    // Calls handed to the delivering thread (the window thread): how another
    // thread has a window opened. True on the delivering thread.
    virtual bool IsDeliveringThread() const = 0;
    // Runs call on the delivering thread after what is queued; false, the
    // call dropped unrun, when the queue refuses.
    virtual bool PostCall(std::function<void()> call) = 0;
    // Runs call on the delivering thread and waits until it has run (at once
    // when called there). Gives up, false, when the queue shuts down or
    // giveUp (asked every few milliseconds) says so; a call given up before
    // it started never runs, one already running finishes on its own.
    virtual bool SendCall(std::function<void()> call, const std::function<bool()>& giveUp) = 0;

    // Delivers the windows' pending repaints and nothing else: no input, no
    // timer, no message or call, nothing that could re-enter the caller.
    // Delivering thread only. Without windows there is nothing to paint.
    virtual void DeliverPaint() {}
};

// The waits of the window thread (a connect, a synchronous server call) call
// this between their checks so that windows keep painting; it does nothing
// on any other thread.
void DeliverPendingPaint();

// The process's queue; the in-process CMessageQueue below unless replaced.
// Replace it only while no message is being posted.
IMessageQueue& GetMessageQueue();
void SetMessageQueue(IMessageQueue* queue);

// False, payload freed, when the target is not a live window or the queue
// refuses. HWND_BROADCAST posts to every top-level window and takes no
// payload (a payload given to a broadcast is freed and the call fails).
bool PostMessage(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<MessagePayload> payload = nullptr);
// Blocks until handled; 0 when the target is not live.
LRESULT SendMessage(HWND target, uint32_t message, WPARAM wParam, LPARAM lParam);
// Posts to every top-level window; the number of windows reached.
size_t BroadcastMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

// For queue implementations: the wait of a sender of a handed call. Waits on
// changed (under hold) until ended() holds, asked under the lock, or until
// giveUp says so, asked every few milliseconds outside it. True when ended.
bool WaitForHandedCall(std::unique_lock<std::mutex>& hold, std::condition_variable& changed,
                       const std::function<bool()>& ended, const std::function<bool()>& giveUp);

// Hands a message to its window if that is still live (for queue
// implementations); 0 and the payload freed otherwise.
LRESULT DispatchWindowMessage(HWND target, WindowMessage& message);

// First-in first-out queue delivered by whoever pumps it. Post and Send are
// thread-safe; a Send on the delivering thread (the one that pumped last, at
// first the one that created the queue) is handled at once, a Send from any
// other thread waits until the message has been pumped, or until Shutdown.
class CMessageQueue : public IMessageQueue {
public:
    CMessageQueue();
    ~CMessageQueue() override;

    bool Post(HWND target, WindowMessage message) override;
    LRESULT Send(HWND target, WindowMessage& message) override;
    bool IsDeliveringThread() const override;
    bool PostCall(std::function<void()> call) override;
    bool SendCall(std::function<void()> call, const std::function<bool()>& giveUp) override;

    // Delivers queued messages, those posted meanwhile included, until the
    // queue is empty; the number delivered (or dropped for a gone window).
    size_t Pump();
    bool PumpOne();
    size_t GetPendingCount() const;
    // Refuses further messages, frees the queued ones and releases waiting
    // senders with 0.
    void Shutdown();

private:
    struct PendingSend;
    struct Entry {
        HWND target = kNoWindow;
        WindowMessage message;
        std::shared_ptr<PendingSend> send;
        std::function<void()> call;  // a handed call in place of the message
    };

    mutable std::mutex m_lock;
    std::condition_variable m_sent;
    std::deque<Entry> m_entries;
    std::thread::id m_owner;
    bool m_shutdown = false;
};
