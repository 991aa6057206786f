#include "platform/Prompt.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedPrompt.h"

namespace {

TEST(Prompt, DefaultAnswerFollowsButtonsAndDefaultButton)
{
    const struct {
        uint32_t style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK}, // no third button: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(DefaultPromptAnswer(c.style), c.answer);
    }
}

TEST(Prompt, HeadlessAnswersTheDefaultButton)
{
    EXPECT_EQ(AfxMessageBox("question", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(Prompt, ScriptAnswersInOrderThenDefaults)
{
    {
        CScriptedPrompt prompt({IDNO, IDCANCEL});
        EXPECT_EQ(AfxMessageBox("one", MB_YESNO), IDNO);
        EXPECT_EQ(AfxMessageBox("two", MB_YESNOCANCEL | MB_ICONWARNING, 12), IDCANCEL);
        EXPECT_EQ(AfxMessageBox("three", MB_OKCANCEL), IDOK);
        ASSERT_EQ(prompt.Questions().size(), 3u);
        EXPECT_EQ(prompt.Questions()[1].text, "two");
        EXPECT_EQ(prompt.Questions()[1].style, MB_YESNOCANCEL | MB_ICONWARNING);
        EXPECT_EQ(prompt.Questions()[1].helpId, 12u);
        EXPECT_EQ(&GetPrompt(), &prompt);
    }
    // Gone with its scope.
    EXPECT_NE(dynamic_cast<CHeadlessPrompt*>(&GetPrompt()), nullptr);
}

TEST(Prompt, WithoutWindowsTheDatabaseQuestionsGiveUp)
{
    CHeadlessPrompt headless;
    EXPECT_EQ(headless.ChooseDatabase(false), IDCANCEL);
    std::string path = "kept";
    EXPECT_FALSE(headless.ChooseFileToOpen(FileOpenRequest{}, path));
    EXPECT_FALSE(headless.ChooseFileToSave(FileSaveRequest{}, path));
    EXPECT_EQ(path, "kept");
    auto progress = headless.CreateProgress("title");
    ASSERT_NE(progress, nullptr);
    progress->Show();
    progress->Update(50, "half", "table");
    progress->Hide();
}

TEST(Prompt, StatusScopesShowUnderKeysOfTheirOwnAndRemoveOnlyTheirText)
{
    CScriptedPrompt prompt;
    {
        CPromptStatusScope outer("outer");
        {
            CPromptStatusScope inner("inner");
            EXPECT_EQ(prompt.statusTexts.size(), 2u);
        }
        ASSERT_EQ(prompt.statusTexts.size(), 1u);
        EXPECT_EQ(prompt.statusTexts.begin()->second, "outer");
    }
    EXPECT_TRUE(prompt.statusTexts.empty());
    EXPECT_EQ(prompt.statusLog, (std::vector<std::string>{"outer", "inner"}));
}

} // namespace
