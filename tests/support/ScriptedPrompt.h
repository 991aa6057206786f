// Test double of the prompts: answers from a script, records every question,
// and installs itself for its lifetime. Like the window layer it fails a
// test that has it show a message box off the window thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompt.h"

class CScriptedPrompt : public IPrompt {
public:
    struct Question {
        std::string text;
        uint32_t style;
        uint32_t helpId;
        std::string caption;  // empty: the program's name
    };

    // answers are given out in order; once they run out the default button
    // of each question answers.
    explicit CScriptedPrompt(std::vector<int> answers = {});
    ~CScriptedPrompt() override;
    CScriptedPrompt(const CScriptedPrompt&) = delete;
    CScriptedPrompt& operator=(const CScriptedPrompt&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override;
    // From databaseChoices in order; IDCANCEL once they run out.
    int ChooseDatabase(bool embedded) override;
    // From fileChoices in order (nullopt cancels); cancels once they run out.
    bool ChooseFileToOpen(const FileOpenRequest& request, std::string& path) override;
    // From saveChoices in order (nullopt cancels); cancels once they run out.
    bool ChooseFileToSave(const FileSaveRequest& request, std::string& path) override;
    // The progress dialog records into progressLog: "show", "hide" and
    // "<percent>|<percent text>|<detail text>" for each update.
    std::unique_ptr<IProgressPrompt> CreateProgress(const std::string& title) override;
    void SetStatusText(uint32_t key, const std::string* text) override;

    const std::vector<Question>& Questions() const { return m_questions; }

    // Runs while each message box is "on screen", before it is answered.
    std::function<void(const std::string& text)> onQuestion;
    std::deque<int> databaseChoices;
    std::deque<std::optional<std::string>> fileChoices;
    std::deque<std::optional<std::string>> saveChoices;

    std::vector<bool> databaseQuestions;  // the embedded flag of each
    std::vector<FileOpenRequest> fileRequests;
    std::vector<FileSaveRequest> saveRequests;
    std::vector<std::string> progressTitles;
    std::vector<std::string> progressLog;
    std::vector<std::string> statusLog;  // every text shown, in order
    std::map<uint32_t, std::string> statusTexts;  // shown now

private:
    std::deque<int> m_answers;
    std::vector<Question> m_questions;
    IPrompt* m_previous;
};
