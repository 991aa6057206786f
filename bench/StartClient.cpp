// The client as bench_start starts it: the quendra program's own start-up
// (RunClient), watched from an application event filter that answers the
// log-in dialog and the message that the server cannot be reached at once, as
// a user pressing Enter would (any other dialog fails the start), and notes
// the moment the first day view showing its events has been painted and
// flushed.
// It then writes that moment (monotonic clock and the process's CPU time)
// with what the view drew as boxes and texts (the event boxes in sight with
// their icons and lines of text, the grid's lines, the heads, the time bar
// and the date heading) and the event ids to the file named by
// QUENDRA_START_REPORT, and ends the process there:
// start-up is what is measured. QUENDRA_BENCH_SHOT saves the window then.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/IdentityDlgs.h"
#include "app/main/ClientStart.h"
#include "bench/DayViewScene.h"
#include "bench/GridScene.h"
#include "bench/StartProbe.h"
#include "platform/ui/Dialog.h"
#include "res/StringTable.h"
#include "views/DayView.h"

namespace {

CDayView* DayViewOf(QObject* object)
{
    for (QObject* at = object; at != nullptr; at = at->parent())
        if (auto* view = dynamic_cast<CDayView*>(at))
            return view;
    return nullptr;
}

size_t EventsShown(CDayView& view)
{
    size_t count = 0;
    for (int32_t c = 0; c < view.GetDayGrid()->GetColumnCount(); ++c)
        count += view.GetDayGrid()->GetColumn(c).GetCount();
    return count;
}

class CStartProbe : public CFirstPaintProbe {
protected:
    void OnShow(QObject* watched) override
    {
        auto* dialog = dynamic_cast<CDialog*>(watched);
        if (dialog == nullptr) {
            if (qobject_cast<QDialog*>(watched) != nullptr)
                Blocked(static_cast<QWidget*>(watched));
            return;
        }
        bool unreachable = false;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            unreachable = unreachable || label->text().startsWith(m_unreachable);
        if (dynamic_cast<CIdentityDlg*>(dialog) == nullptr && !unreachable)
            Blocked(dialog);
        QMetaObject::invokeMethod(
            dialog, [dialog] { dialog->OnCommand(IDOK, BN_CLICKED); }, Qt::QueuedConnection);
    }
    [[noreturn]] static void Blocked(QWidget* dialog)
    {
        QString texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts += QStringLiteral(" | ") + label->text();
        std::fprintf(stderr, "bench_start_client: a dialog blocks the start: %s%s\n",
                     qPrintable(dialog->windowTitle()), qPrintable(texts));
        _exit(3);
    }
    bool Awaited(QObject* watched) override
    {
        CDayView* view = DayViewOf(watched);
        if (view != nullptr && EventsShown(*view) > 0)
            m_view = view;
        return m_view != nullptr;
    }
    // Writes the report and ends the process without shutting the client
    // down (that would save its settings and documents over the prepared ones).
    void Painted(double wall, double cpu) override
    {
        std::vector<CScheduleColumn*> columns;
        std::vector<int32_t> ids;
        for (int32_t c = 0; c < m_view->GetDayGrid()->GetColumnCount(); ++c) {
            columns.push_back(&m_view->GetDayGrid()->GetColumn(c));
            for (const auto& [instance, data] : m_view->GetDayGrid()->GetColumn(c).GetEvents())
                ids.push_back(instance.eventID);
        }
        const GridScene scene = DayViewScene(*m_view, columns);
        const char* path = std::getenv("QUENDRA_START_REPORT");
        FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (out == nullptr)
            _exit(4);
        std::fprintf(out, "T %.9f %.9f\nS %d %d\n", wall, cpu, m_view->width(), m_view->height());
        for (int32_t id : ids)
            std::fprintf(out, "E %d\n", id);
        for (const QRect& box : scene.boxes)
            std::fprintf(out, "B %d %d %d %d\n", box.x(), box.y(), box.width(), box.height());
        for (const auto& [at, text] : scene.texts)
            std::fprintf(out, "X %d %d %s\n", at.x(), at.y(), text.toUtf8().constData());
        std::fclose(out);
        if (const char* shot = std::getenv("QUENDRA_BENCH_SHOT"))
            m_view->window()->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral(".start.png"));
        _exit(0);
    }

private:
    CDayView* m_view = nullptr;
    // The start of the message that the server cannot be reached.
    const QString m_unreachable = QString::fromStdString(LoadStringResource(279)).section(QLatin1Char('%'), 0, 0);
};

}  // namespace

int main(int argc, char** argv)
{
    CStartProbe probe;
    return RunClient(argc, argv, [&probe](QApplication& qtApp) { qtApp.installEventFilter(&probe); });
}
