// Answers the log-in dialogs that open while a test runs: each answer types
// a user name and password into the open dialog by control id and presses
// OK (or Cancel). Once the answers run out every dialog is cancelled, so a
// test that asks too often fails instead of hanging.
#pragma once

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QTimer;

struct IdentityAnswer {
    std::string userName;
    std::string password;
    bool ok = true;
    bool remember = false;  // "Remember my password" ticked
};

class CIdentityDriver {
public:
    CIdentityDriver(std::initializer_list<IdentityAnswer> answers);
    // More answers after those still waiting.
    void Add(std::initializer_list<IdentityAnswer> answers) { m_answers.insert(m_answers.end(), answers); }
    ~CIdentityDriver();
    CIdentityDriver(const CIdentityDriver&) = delete;
    CIdentityDriver& operator=(const CIdentityDriver&) = delete;

    // What each dialog showed when it was answered.
    struct Seen {
        std::string userName;
        std::string password;
        std::string connectText;
        bool connectEnabled = false;
        std::string addressText;
        int focused = 0;  // id of the control with the focus
    };
    const std::vector<Seen>& Shown() const { return m_seen; }

private:
    void Tick();

    std::deque<IdentityAnswer> m_answers;
    std::vector<Seen> m_seen;
    std::unique_ptr<QTimer> m_timer;
};
