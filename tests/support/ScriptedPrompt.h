// Test double of the message-box prompt: answers from a script, records every
// question, and installs itself for its lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Prompt.h"

class CScriptedPrompt : public IPrompt {
public:
    struct Question {
        std::string text;
        uint32_t style;
        uint32_t helpId;
    };

    // answers are given out in order; once they run out the default button
    // of each question answers.
    explicit CScriptedPrompt(std::vector<int> answers = {});
    ~CScriptedPrompt() override;
    CScriptedPrompt(const CScriptedPrompt&) = delete;
    CScriptedPrompt& operator=(const CScriptedPrompt&) = delete;

    int MessageBox(const std::string& text, uint32_t style, uint32_t helpId) override;

    const std::vector<Question>& Questions() const { return m_questions; }

private:
    std::deque<int> m_answers;
    std::vector<Question> m_questions;
    IPrompt* m_previous;
};
