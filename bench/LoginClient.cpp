// The client as bench_login starts it: the quendra program's own start-up
// (RunClient), watched from an application event filter (CFirstPaintProbe)
// that answers the start's dialogs as a user would (bench/ClientProbe.h).
// QUENDRA_LOGIN_MODE says what it does:
// - "prepare": the first log-in with the contacts window open; once the
//   client has settled with QUENDRA_IDLE_ROWS contacts listed, it closes the
//   contacts window (which keeps its state for the next start), writes
//   "ready" to QUENDRA_LOGIN_REPORT and ends;
// - "measure": a returning user's start with a saved view. It notes the
//   moment of the log-in's Return, the day view's show (the saved view
//   reopening after the log-in exchange), its first paint showing
//   events (on a later day than the first log-in's, fetched), then (once the client has settled) the moment the contacts key
//   is pressed and the first paint of the contacts list holding
//   QUENDRA_IDLE_ROWS rows: each as the monotonic clock, the process's CPU
//   time and its resident memory (VmRSS; the peak, VmHWM, at the end), written
//   to QUENDRA_LOGIN_REPORT as lines "R", "V", "D", "K" and "L". It then ends
//   without shutting the client down (that would save over the prepared
//   files). QUENDRA_LOGIN_SMAPS=<file> copies /proc/self/smaps there at the
//   day view's paint.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "app/MainFrame.h"
#include "app/main/ClientStart.h"
#include "bench/BenchSupport.h"
#include "bench/ClientProbe.h"
#include "bench/StartProbe.h"
#include "contacts/ContactListCtrl.h"

namespace {

constexpr const char* kProgram = "bench_login_client";

template <class T>
T* AncestorOf(QObject* object)
{
    for (QObject* at = object; at != nullptr; at = at->parent())
        if (auto* found = dynamic_cast<T*>(at))
            return found;
    return nullptr;
}

bool ShowsEvents(CDayView& view)
{
    for (int32_t c = 0; c < view.GetDayGrid()->GetColumnCount(); ++c)
        if (view.GetDayGrid()->GetColumn(c).GetCount() > 0)
            return true;
    return false;
}

class CLoginProbe : public CFirstPaintProbe {
public:
    CLoginProbe()
    {
        const char* rows = std::getenv("QUENDRA_IDLE_ROWS");
        m_rows = rows != nullptr ? std::atoi(rows) : -1;
        const char* mode = std::getenv("QUENDRA_LOGIN_MODE");
        m_prepare = mode != nullptr && std::strcmp(mode, "prepare") == 0;
        m_report = std::fopen(std::getenv("QUENDRA_LOGIN_REPORT"), "w");
        if (m_report == nullptr)
            _exit(4);
        m_check.setInterval(20);
        QObject::connect(&m_check, &QTimer::timeout, [this] { Check(); });
        if (m_prepare)
            m_check.start();
    }

protected:
    void OnShow(QObject* watched) override
    {
        // The saved view reopens once the log-in exchange is over.
        if (m_phase == Phase::DayView && !m_viewShown && dynamic_cast<CDayView*>(watched) != nullptr) {
            m_viewShown = true;
            Note('V');
        }
        // A user types the password into a dialog they see, and by then the
        // main window behind it has painted too: the Return waits for both
        // first paints, or their cost would fall after it.
        if (m_phase == Phase::Return && dynamic_cast<CIdentityDlg*>(watched) != nullptr) {
            m_identity = watched;
            return;
        }
        Answer(watched);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool handled = CFirstPaintProbe::eventFilter(watched, event);
        if (event->type() == QEvent::Paint) {
            m_mainPainted = m_mainPainted || dynamic_cast<CMainFrame*>(watched) != nullptr;
            m_identityPainted = m_identityPainted || (m_identity != nullptr && watched == m_identity);
            if (m_identity != nullptr && m_mainPainted && m_identityPainted)
                Answer(std::exchange(m_identity, nullptr));
        }
        return handled;
    }

    bool Awaited(QObject* watched) override
    {
        if (m_phase == Phase::DayView) {
            CDayView* view = AncestorOf<CDayView>(watched);
            return view != nullptr && ShowsEvents(*view);
        }
        if (m_phase == Phase::List) {
            auto* list = AncestorOf<CContactListCtrl>(watched);
            return list != nullptr && list->Model().Count() == m_rows;
        }
        return false;
    }

    void Painted(double wall, double cpu) override
    {
        if (m_phase == Phase::DayView) {
            Note('D', wall, cpu);
            // Where the memory is then, for a look (QUENDRA_LOGIN_SMAPS=<file>).
            if (const char* smaps = std::getenv("QUENDRA_LOGIN_SMAPS")) {
                std::ifstream in("/proc/self/smaps");
                std::ofstream(smaps) << in.rdbuf();
            }
            m_phase = Phase::Settling;
            m_check.start();
        } else if (m_phase == Phase::List) {
            Note('L', wall, cpu);
            std::fprintf(m_report, "H %.3f\n", ResidentMB(getpid(), "VmHWM"));
            std::fclose(m_report);
            _exit(0);
        }
    }

private:
    enum class Phase { Return, DayView, Settling, List };

    void Answer(QObject* watched)
    {
        AnswerStartDialog(kProgram, watched, [this] {
            if (m_phase == Phase::Return) {
                Note('R');
                m_phase = Phase::DayView;
            }
        });
    }

    void Note(char what) { Note(what, ClockSeconds(CLOCK_MONOTONIC), ClockSeconds(CLOCK_PROCESS_CPUTIME_ID)); }
    void Note(char what, double wall, double cpu)
    {
        // The page faults so far beside them: new memory's first touch, which
        // load does not move.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(m_report, "%c %.9f %.9f %.3f %ld\n", what, wall, cpu, ResidentMB(getpid(), "VmRSS"),
                     usage.ru_minflt + usage.ru_majflt);
    }

    // Settled twice in a row, a check apart: the contacts key (measuring) or
    // the prepared state kept (preparing).
    void Check()
    {
        CQuendraApp* app = CQuendraApp::Get();
        if (app == nullptr || !app->IsStartupDone())
            return;
        m_settled = ClientSettled(*app, m_prepare ? m_rows : -1) ? m_settled + 1 : 0;
        if (m_settled < 2)
            return;
        m_check.stop();
        if (m_prepare) {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* list = dynamic_cast<CContactQuendraListCtrl*>(widget))
                    list->window()->close();
            std::fprintf(m_report, "ready\n");
            std::fclose(m_report);
            _exit(0);
        }
        QAction* contacts = app->GetCommandRouter().GetAction(ID_CONTACTS);
        Note('K');
        m_phase = Phase::List;
        contacts->trigger();
    }

    bool m_prepare = false;
    bool m_viewShown = false;
    QObject* m_identity = nullptr;
    bool m_mainPainted = false;
    bool m_identityPainted = false;
    int m_rows = -1;
    FILE* m_report = nullptr;
    Phase m_phase = Phase::Return;
    QTimer m_check;
    int m_settled = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    CLoginProbe* probe = nullptr;
    return RunClient(argc, argv, [&probe](QApplication& qtApp) {
        probe = new CLoginProbe;
        qtApp.installEventFilter(probe);
    });
}
