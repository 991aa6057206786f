/*
 * Answers prompts from queues the test fills and records each request before answering it, so
 * cancelled and unscripted ones are logged too. Construction makes the object the current prompt
 * and destruction puts the former one back, so nested instances must end in reverse order of
 * creation.
 */
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include "platform/Messages.h"

namespace {

// Writes into a log it does not own, so it must not outlive the prompt that created it.
class CRecordingProgress : public IProgressPrompt {
public:
    explicit CRecordingProgress(std::vector<std::string>& log) : m_log(log) {}
    void Show() override { m_log.push_back("show"); }
    void Update(int percent, const std::string& percentText, const std::string& detailText) override
    {
        m_log.push_back(std::to_string(percent) + "|" + percentText + "|" + detailText);
    }
    void Hide() override { m_log.push_back("hide"); }

private:
    std::vector<std::string>& m_log;
};

} // namespace

// m_previous is the last member declared, so the answers are in place before SetPrompt makes this
// object reachable.
CScriptedPrompt::CScriptedPrompt(std::vector<int> answers)
    : m_answers(answers.begin(), answers.end()), m_previous(SetPrompt(this))
{
}

CScriptedPrompt::~CScriptedPrompt()
{
    SetPrompt(m_previous);
}

int CScriptedPrompt::MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId)
{
    // As the window layer, boxes only on the window thread.
    if (!GetMessageQueue().IsDeliveringThread())
        ADD_FAILURE() << "message box off the window thread: " << text;
    // Recorded even after the thread failure above, which does not stop the call. The caption goes
    // last, following the order of Question's fields, not of the parameters.
    m_questions.push_back({text, style, helpId, caption});
    // The answer is taken only after the callback returns, so a box opened from inside it uses up
    // the front answer first.
    if (onQuestion)
        onQuestion(text);
    if (m_answers.empty())
        return DefaultPromptAnswer(style);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

int CScriptedPrompt::ChooseDatabase(bool embedded)
{
    databaseQuestions.push_back(embedded);
    if (databaseChoices.empty())
        return IDCANCEL;
    const int answer = databaseChoices.front();
    databaseChoices.pop_front();
    return answer;
}

namespace {
// Sets path only when it returns true. With nullopt then "a.txt" queued, the first call cancels
// and uses up the nullopt, the second gives "a.txt", the third cancels.
bool TakeChoice(std::deque<std::optional<std::string>>& choices, std::string& path)
{
    if (choices.empty())
        return false;
    std::optional<std::string> answer = choices.front();
    choices.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}
}  // namespace

bool CScriptedPrompt::ChooseFileToOpen(const FileOpenRequest& request, std::string& path)
{
    fileRequests.push_back(request);
    return TakeChoice(fileChoices, path);
}

bool CScriptedPrompt::ChooseFileToSave(const FileSaveRequest& request, std::string& path)
{
    saveRequests.push_back(request);
    return TakeChoice(saveChoices, path);
}

std::unique_ptr<IProgressPrompt> CScriptedPrompt::CreateProgress(const std::string& title)
{
    progressTitles.push_back(title);
    return std::make_unique<CRecordingProgress>(progressLog);
}

void CScriptedPrompt::SetStatusText(uint32_t key, const std::string* text)
{
    // Null removes the key's text but leaves statusLog as it was; an empty string still counts as
    // shown.
    if (text) {
        statusTexts[key] = *text;
        statusLog.push_back(*text);
    } else {
        statusTexts.erase(key);
    }
}
