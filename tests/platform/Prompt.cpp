/*
 * Checks how message boxes and other questions to the user get their answers. Without windows a
 * box answers with its default button; a scripted prompt replaces that for as long as it lives,
 * hands out prepared answers and records the questions. The second half asks from a worker thread:
 * the box travels through the message queue and is shown when the window thread pumps. A plain
 * notice does not hold its caller up, while a question blocks until it is answered, told to give
 * up or the queue shuts down.
 */
#include "platform/Prompt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Messages.h"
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
        // Two answers for three questions: the third finds the script used up and falls back to
        // its default button, OK.
        CScriptedPrompt prompt({IDNO, IDCANCEL});
        EXPECT_EQ(AfxMessageBox("one", MB_YESNO), IDNO);
        EXPECT_EQ(CaptionedMessageBox("two", "Delete Contact", MB_YESNOCANCEL | MB_ICONWARNING, 12), IDCANCEL);
        EXPECT_EQ(AfxMessageBox("three", MB_OKCANCEL), IDOK);
        ASSERT_EQ(prompt.Questions().size(), 3u);
        EXPECT_EQ(prompt.Questions()[1].text, "two");
        EXPECT_EQ(prompt.Questions()[1].style, MB_YESNOCANCEL | MB_ICONWARNING);
        EXPECT_EQ(prompt.Questions()[1].helpId, 12u);
        EXPECT_EQ(prompt.Questions()[0].caption, "") << "the program's name";
        EXPECT_EQ(prompt.Questions()[1].caption, "Delete Contact");
        EXPECT_EQ(&GetPrompt(), &prompt);
    }
    // Gone with its scope.
    EXPECT_NE(dynamic_cast<CHeadlessPrompt*>(&GetPrompt()), nullptr);
}

TEST(Prompt, WithoutWindowsTheDatabaseQuestionsGiveUp)
{
    CHeadlessPrompt headless;
    EXPECT_EQ(headless.ChooseDatabase(false), IDCANCEL);
    // The text must survive both refusals, so callers can pass their current path and keep it when
    // the user cancels.
    std::string path = "kept";
    EXPECT_FALSE(headless.ChooseFileToOpen(FileOpenRequest{}, path));
    EXPECT_FALSE(headless.ChooseFileToSave(FileSaveRequest{}, path));
    EXPECT_EQ(path, "kept");
    auto progress = headless.CreateProgress("title");
    // A progress object exists even without windows, so callers can show, update and hide it with
    // no null check.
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
            // Two entries at once mean that the inner scope did not overwrite the outer one. When
            // it ends only its own text goes, and "outer" is there again without being set anew;
            // the log therefore holds just two texts.
            EXPECT_EQ(prompt.statusTexts.size(), 2u);
        }
        ASSERT_EQ(prompt.statusTexts.size(), 1u);
        EXPECT_EQ(prompt.statusTexts.begin()->second, "outer");
    }
    EXPECT_TRUE(prompt.statusTexts.empty());
    EXPECT_EQ(prompt.statusLog, (std::vector<std::string>{"outer", "inner"}));
}


// A box asked for on another thread: the main thread here is the window
// thread that pumps the queue.
class PromptHandOver : public testing::Test {
protected:
    PromptHandOver() { SetMessageQueue(&queue); }
    ~PromptHandOver() override
    {
        // The order matters. Shutdown releases an asker still blocked on its question, or the join
        // would wait forever; the join must come before the members die, since destroying a
        // joinable thread ends the program; and the queue is unregistered while it still exists.
        queue.Shutdown();
        if (asker.joinable())
            asker.join();
        SetMessageQueue(nullptr);
    }
    // Runs AfxMessageBox on a thread of its own; giveUp (if any) set there.
    void Ask(uint32_t style, std::function<bool()> giveUp = {})
    {
        // The give-up scope is created on the asking thread, where the question is asked, and
        // lives until the answer is in. giveUp is copied into the thread because Ask returns
        // before the thread is done with it.
        asker = std::thread([this, style, giveUp] {
            std::unique_ptr<CPromptGiveUpScope> scope;
            if (giveUp)
                scope = std::make_unique<CPromptGiveUpScope>(giveUp);
            answer = CaptionedMessageBox("From the worker", "Worker", style);
            answered = true;
        });
    }
    // The test thread is the window thread, so it has to keep pumping while it waits; merely
    // joining the asker would leave the question unshown. The 10 second limit turns a lost answer
    // into a failed test.
    bool WaitAnswered()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answered && std::chrono::steady_clock::now() < limit) {
            queue.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answered;
    }
    CMessageQueue queue;
    std::thread asker;
    std::atomic<int> answer{0};
    // Set after answer, so a thread that sees true here also sees the final answer.
    std::atomic<bool> answered{false};
};

TEST_F(PromptHandOver, ANoticeIsPostedAndShownWhenTheWindowThreadPumps)
{
    CScriptedPrompt prompt;
    std::thread::id shownOn;
    prompt.onQuestion = [&](const std::string&) { shownOn = std::this_thread::get_id(); };
    Ask(MB_OK | MB_ICONSTOP);
    asker.join();  // the notice does not wait for the box
    // OK is the only button, so the caller can have its answer before the box is shown.
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(prompt.Questions().empty());
    queue.Pump();
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "From the worker");
    EXPECT_EQ(prompt.Questions()[0].caption, "Worker");
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

TEST_F(PromptHandOver, AQuestionWaitsForTheAnswerOfTheWindowThread)
{
    CScriptedPrompt prompt({IDNO});
    Ask(MB_YESNO);
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].caption, "Worker");
}

TEST_F(PromptHandOver, AQuestionGivesUpWhenItsThreadIsToldToStopAndItsBoxNeverShows)
{
    // Both prepared answers are Yes, so a Cancel below can only come from giving up and not from a
    // box that was shown after all.
    CScriptedPrompt prompt({IDYES, IDYES});
    std::atomic<bool> stop{false};
    Ask(MB_YESNOCANCEL, [&] { return stop.load(); });
    // The window thread is busy elsewhere (waiting for that thread, say).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop = true;
    asker.join();
    EXPECT_EQ(answer, IDCANCEL);
    // The question may still lie in the queue after its asker has left. Pumping must drop it, or
    // the user would be asked something nobody waits for.
    queue.Pump();
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(PromptHandOver, AQuestionGivesUpWhenTheQueueShutsDown)
{
    CScriptedPrompt prompt({IDYES});
    Ask(MB_YESNO);
    // Gives the asker time to post its question, so that the shutdown meets a waiting thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queue.Shutdown();
    asker.join();
    // A Yes/No box has no Cancel, so giving up answers No; the scripted Yes stays unused.
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST(Prompt, AnUnansweredQuestionTakesCancelElseNo)
{
    // The default button does not decide here: it is Yes, yet the answer is Cancel. No is taken
    // where there is no Cancel button, and a box with OK alone can only answer OK.
    EXPECT_EQ(EscapePromptAnswer(MB_YESNOCANCEL | MB_DEFBUTTON1), IDCANCEL);
    EXPECT_EQ(EscapePromptAnswer(MB_YESNO), IDNO);
    EXPECT_EQ(EscapePromptAnswer(MB_OK), IDOK);
    EXPECT_EQ(EscapePromptAnswer(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
}

} // namespace
