// The client as bench_idle starts it: the quendra program's own start-up
// (RunClient), watched from an application event filter that answers the
// log-in dialog with the password in QUENDRA_IDLE_PASSWORD, as a user typing
// it and pressing Enter would, and the names of the new view that the
// connection opens (the user's own, as offered); any other dialog fails the
// start.
// When the client has settled (its server connected and no request under
// way, no poll waiting, the contacts window listing QUENDRA_IDLE_ROWS rows
// when that is set, the day view painted), it writes "ready" to the file
// named by QUENDRA_IDLE_REPORT and then does nothing more: what the client
// does from then on is its own idle work, which bench_idle reads from outside.
// With QUENDRA_IDLE_BARE set it is instead a bare window with the same clock
// (below), the floor of that work.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/QuendraApp.h"
#include "app/main/ClientStart.h"
#include "bench/ClientProbe.h"

namespace {

// Tells bench_idle that the program has settled.
void ReportReady()
{
    const char* path = std::getenv("QUENDRA_IDLE_REPORT");
    FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (out == nullptr)
        _exit(4);
    std::fprintf(out, "ready\n");
    std::fclose(out);
}

class CIdleProbe : public QObject {
public:
    CIdleProbe()
    {
        m_check.setInterval(100);
        connect(&m_check, &QTimer::timeout, this, [this] { Check(); });
        m_check.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (m_trace && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                std::fprintf(stderr, "bench_idle_client: shown %s \"%s\"\n", watched->metaObject()->className(),
                             qPrintable(static_cast<QWidget*>(watched)->windowTitle()));
            OnShow(watched);
        }
        return false;
    }

private:
    static void OnShow(QObject* watched) { AnswerStartDialog("bench_idle_client", watched, nullptr); }

    // Settled twice in a row, a check apart: the report, and the probe stops.
    void Check()
    {
        CQuendraApp* app = CQuendraApp::Get();
        if (app == nullptr || !app->IsStartupDone())
            return;
        const char* wanted = std::getenv("QUENDRA_IDLE_ROWS");
        m_settled = ClientSettled(*app, wanted != nullptr ? std::atoi(wanted) : -1) ? m_settled + 1 : 0;
        if (m_settled < 2)
            return;
        m_check.stop();
        qApp->removeEventFilter(this);
        ReportReady();
    }

    const bool m_trace = std::getenv("QUENDRA_IDLE_TRACE") != nullptr;
    QTimer m_check;
    int m_settled = 0;
};

// The floor of the one-second tick (QUENDRA_IDLE_BARE): a bare Qt window of
// the client's size whose status bar holds one sunken pane showing the date
// and time of day with seconds, its text set once a second, nothing else.
// What it costs at rest is what any Qt program with that clock costs here.
int RunBareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1600, 1000);
    auto* clock = new QLabel(QStringLiteral("00/00/00 00:00:00 "));
    clock->setFrameShape(QFrame::Panel);
    clock->setFrameShadow(QFrame::Sunken);
    clock->setFixedSize(clock->sizeHint());
    window.statusBar()->addPermanentWidget(clock);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, clock, [clock] {
        const std::time_t now = std::time(nullptr);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%x %X ", std::localtime(&now));
        clock->setText(QString::fromLatin1(stamp));
    });
    tick.start(1000);
    window.show();
    QTimer::singleShot(500, [] { ReportReady(); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QUENDRA_IDLE_BARE") != nullptr)
        return RunBareWindow(argc, argv);
    return RunClient(argc, argv, [](QApplication& qtApp) {
        auto* probe = new CIdleProbe;
        probe->setParent(&qtApp);
        qtApp.installEventFilter(probe);
    });
}
