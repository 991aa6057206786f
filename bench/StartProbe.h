// The moment a bench_start child has painted what it waits for: an
// application event filter that delivers each window's expose and update
// request itself (the backing store is painted and flushed while they are
// delivered) and, when a paint it waits for happened inside, reports the
// monotonic clock and the process's CPU time at the end of that delivery.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>

class CFirstPaintProbe : public QObject {
public:
    static double ClockSeconds(clockid_t clock)
    {
        timespec ts{};
        clock_gettime(clock, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_trace && (event->type() == QEvent::Show || event->type() == QEvent::Paint ||
                        event->type() == QEvent::Expose))
            std::fprintf(stderr, "%.3f %.3f %d %s\n", ClockSeconds(CLOCK_MONOTONIC),
                         ClockSeconds(CLOCK_PROCESS_CPUTIME_ID), static_cast<int>(event->type()),
                         watched->metaObject()->className());
        switch (event->type()) {
        case QEvent::Show:
            OnShow(watched);
            break;
        case QEvent::Paint:
            m_painted = m_painted || Awaited(watched);
            break;
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            if (!m_delivering) {
                m_delivering = true;
                QCoreApplication::sendEvent(watched, event);
                m_delivering = false;
                if (m_painted) {
                    m_painted = false;
                    Painted(ClockSeconds(CLOCK_MONOTONIC), ClockSeconds(CLOCK_PROCESS_CPUTIME_ID));
                }
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

protected:
    virtual void OnShow(QObject*) {}
    // True when this paint of watched is the one waited for.
    virtual bool Awaited(QObject* watched) = 0;
    // Called once that paint is flushed (then the probe waits for the next
    // awaited paint).
    virtual void Painted(double wall, double cpu) = 0;

private:
    const bool m_trace = std::getenv("QUENDRA_START_TRACE") != nullptr;
    bool m_delivering = false;
    bool m_painted = false;
};
