/*
 * Writes the number of each caught signal as one byte into a pipe; a notifier on the read end then
 * runs Drain, which emits Received once per byte.
 */
#include "launcher/qt/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int g_writeFd = -1;

void OnSignal(int signal)
{
    // The handler can interrupt code between a failed call and its look at errno, which write may
    // overwrite.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t ignored = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

}  // namespace

CSignalPipe::CSignalPipe(std::initializer_list<int> numbers, QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_read.Reset(fds[0]);
    g_writeFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_read.Get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CSignalPipe::Drain);
    for (int signal : numbers) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

CSignalPipe::~CSignalPipe() = default;

void CSignalPipe::Drain()
{
    unsigned char bytes[64];
    ssize_t got;
    // The pipe is non-blocking, so read returns -1 once it is empty and the loop ends.
    while ((got = ::read(m_read.Get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) emit Received(bytes[i]);
    }
}
