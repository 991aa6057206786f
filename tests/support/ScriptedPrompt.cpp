#include "tests/support/ScriptedPrompt.h"

CScriptedPrompt::CScriptedPrompt(std::vector<int> answers)
    : m_answers(answers.begin(), answers.end()), m_previous(SetPrompt(this))
{
}

CScriptedPrompt::~CScriptedPrompt()
{
    SetPrompt(m_previous);
}

int CScriptedPrompt::MessageBox(const std::string& text, uint32_t style, uint32_t helpId)
{
    m_questions.push_back({text, style, helpId});
    if (m_answers.empty())
        return DefaultPromptAnswer(style);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}
