// Turns POSIX signals into a Qt signal on the event loop (the self-pipe: the
// handler only writes the signal number to a non-blocking pipe).
#pragma once

#include "platform/net/UniqueFd.h"

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

class CSignalPipe : public QObject {
    Q_OBJECT
public:
    explicit CSignalPipe(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~CSignalPipe() override;

signals:
    void Received(int signal);

private:
    void Drain();

    CUniqueFd m_read;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
