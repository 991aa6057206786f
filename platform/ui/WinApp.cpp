#include "platform/ui/WinApp.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "platform/Messages.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/QtPrompt.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWinApp::CWinApp()
    : m_queue(std::make_unique<CQtMessageQueue>()), m_prompt(std::make_unique<CQtPrompt>())
{
    g_app = this;
    SetMessageQueue(m_queue.get());
    m_previousPrompt = SetPrompt(m_prompt.get());
    m_router.SetRoute([this] { return std::vector<CCmdTarget*>{this}; });
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (dispatcher != nullptr) {
        m_idleHook = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { RunIdle(); });
    }
}

CWinApp::~CWinApp()
{
    QObject::disconnect(m_idleHook);
    BeginShutdown();
    if (&GetPrompt() == m_prompt.get())
        SetPrompt(m_previousPrompt);
    SetMessageQueue(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

bool CWinApp::OnIdle(long count)
{
    if (count == 0)
        m_router.UpdateAll();
    return false;
}

void CWinApp::BeginShutdown()
{
    m_queue->Shutdown();
    // A box or dialog still open would keep its modal loop, and the program,
    // running.
    CloseOpenDialogs();
}

void CWinApp::RunIdle()
{
    // Idle work may itself run an event loop (a message box): no nesting.
    if (m_inIdle)
        return;
    if (!m_moreIdle)
        m_idleCount = 0;
    m_inIdle = true;
    m_moreIdle = OnIdle(m_idleCount++);
    m_inIdle = false;
    // Wake the loop once more so that the next call comes without a wait.
    if (m_moreIdle)
        QTimer::singleShot(0, [] {});
}

bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds poll)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeout.count())
            loop.quit();
    });
    if (done())
        return true;
    ticker.start(static_cast<int>(poll.count()));
    loop.exec();
    return done();
}
