// Owner of one file descriptor: closes it when destroyed or reset.
#pragma once

#include <unistd.h>

#include <utility>

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    ~CUniqueFd() { Reset(); }

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release() { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (if any) and takes fd; returns the result of close.
    int Reset(int fd = -1)
    {
        int old = std::exchange(m_fd, fd);
        // close() is not retried on EINTR: on Linux the descriptor is gone either way.
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int m_fd = -1;
};
