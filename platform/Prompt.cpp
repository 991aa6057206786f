/*
 * Routes message boxes and status texts to the installed prompt, or to a headless one when none is
 * installed. CaptionedMessageBox decides by thread: it calls the prompt directly, posts a notice,
 * or sends a question and waits for its answer. The installed prompt is one atomic pointer shared
 * by the threads, while the give-up test belongs to a single thread. The default methods of
 * IPrompt decline the choices and show nothing.
 */
#include "platform/Prompt.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/Messages.h"

namespace {

// The order matters, because DefaultPromptAnswer uses the default-button flags as an index into
// it. The list is never empty: an unknown type gives OK alone.
std::vector<int> ButtonsOf(uint32_t style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

class CSilentProgress : public IProgressPrompt {
public:
    void Show() override {}
    void Update(int, const std::string&, const std::string&) override {}
    void Hide() override {}
};

// Status keys of the prompt scopes, kept apart from the sequence numbers
// that other status texts use as keys.
std::atomic<uint32_t> g_statusKey{0x80000000u};

// CaptionedMessageBox compares addresses with this object to learn whether a window layer is
// installed.
CHeadlessPrompt g_headless;
std::atomic<IPrompt*> g_prompt{nullptr};

thread_local std::function<bool()> t_giveUp;

// The answer of a question sent to the window thread, shared with the call
// so that a caller that gave up may leave before the box ends.
struct HandedAnswer {
    std::mutex lock;
    int answer = 0;
};

} // namespace

int DefaultPromptAnswer(uint32_t style)
{
    const std::vector<int> buttons = ButtonsOf(style);
    // MB_DEFBUTTON2 is 0x0100 and gives index 1, so with MB_YESNO the answer is IDNO.
    // MB_DEFBUTTON3 gives index 2, which that pair lacks, and falls back to IDYES.
    const size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int CHeadlessPrompt::MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t)
{
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DefaultPromptAnswer(style);
}

IPrompt* SetPrompt(IPrompt* prompt)
{
    IPrompt* previous = g_prompt.exchange(prompt);
    // Null never leaves here, so the result can be called as well as passed back to SetPrompt.
    return previous != nullptr ? previous : &g_headless;
}

IPrompt& GetPrompt()
{
    IPrompt* prompt = g_prompt.load();
    return prompt != nullptr ? *prompt : g_headless;
}

int EscapePromptAnswer(uint32_t style)
{
    const std::vector<int> buttons = ButtonsOf(style);
    // Looking for Cancel in the outer loop makes it win over No, although No stands first in
    // MB_YESNOCANCEL.
    for (int wanted : {IDCANCEL, IDNO})
        for (int button : buttons)
            if (button == wanted)
                return button;
    return DefaultPromptAnswer(style);
}

CPromptGiveUpScope::CPromptGiveUpScope(std::function<bool()> giveUp) : m_previous(std::move(t_giveUp))
{
    t_giveUp = std::move(giveUp);
}

CPromptGiveUpScope::~CPromptGiveUpScope()
{
    // Scopes have to end on the thread that made them and in reverse order, or a test that is no
    // longer wanted would be put back.
    t_giveUp = std::move(m_previous);
}

int AfxMessageBox(const std::string& text, uint32_t style, uint32_t helpId)
{
    return CaptionedMessageBox(text, std::string(), style, helpId);
}

int CaptionedMessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId)
{
    IMessageQueue& queue = GetMessageQueue();
    // The headless prompt opens no window: any thread may print.
    if (&GetPrompt() == &g_headless || queue.IsDeliveringThread())
        return GetPrompt().MessageBox(text, caption, style, helpId);
    if ((style & MB_TYPEMASK) == MB_OK) {
        // The strings are captured by value because this function returns without waiting for the
        // call to run.
        queue.PostCall([text, caption, style, helpId] { GetPrompt().MessageBox(text, caption, style, helpId); });
        return IDOK;
    }
    auto answer = std::make_shared<HandedAnswer>();
    const bool answered = queue.SendCall(
        [answer, text, caption, style, helpId] {
            // The box runs before the lock is taken, so the lock is held just for the store and
            // not while the user thinks.
            const int chosen = GetPrompt().MessageBox(text, caption, style, helpId);
            std::lock_guard<std::mutex> hold(answer->lock);
            answer->answer = chosen;
        },
        t_giveUp);
    if (!answered)
        return EscapePromptAnswer(style);
    std::lock_guard<std::mutex> hold(answer->lock);
    return answer->answer;
}

int IPrompt::ChooseDatabase(bool)
{
    return IDCANCEL;
}

bool IPrompt::ChooseFileToOpen(const FileOpenRequest&, std::string&)
{
    return false;
}

bool IPrompt::ChooseFileToSave(const FileSaveRequest&, std::string&)
{
    return false;
}

std::unique_ptr<IProgressPrompt> IPrompt::CreateProgress(const std::string&)
{
    return std::make_unique<CSilentProgress>();
}

void IPrompt::SetStatusText(uint32_t, const std::string*) {}

CPromptStatusScope::CPromptStatusScope(const std::string& text) : m_key(g_statusKey.fetch_add(1))
{
    GetPrompt().SetStatusText(m_key, &text);
}

CPromptStatusScope::~CPromptStatusScope()
{
    GetPrompt().SetStatusText(m_key, nullptr);
}
