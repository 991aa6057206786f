// Message boxes without windows: the core asks a question through this
// interface; the window layer installs an implementation that shows a dialog,
// tests install one that answers from a script.
//
// Style flags and answers keep the numbers of the Windows message box, as the
// callers combine and compare them that way.
//
// Threads: a prompt builds its windows on the window thread only (the thread
// that delivers messages, platform/Messages.h), and the implementations may
// rely on that. AfxMessageBox may be called on any thread; from another one
// it hands the box to the window thread: a notice (one button, OK) is posted
// and answers IDOK at once; a question is sent and its caller waits for the
// answer, but gives up, answering as Escape would, when the message queue
// shuts down or when the thread's give-up test (CPromptGiveUpScope) says so.
// A thread that the window thread may wait for (a worker that Disconnect
// joins) sets that test, or the two would wait for each other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Button sets (low 4 bits of the style).
constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_OKCANCEL = 0x0001;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
constexpr uint32_t MB_YESNOCANCEL = 0x0003;
constexpr uint32_t MB_YESNO = 0x0004;
constexpr uint32_t MB_RETRYCANCEL = 0x0005;
constexpr uint32_t MB_TYPEMASK = 0x000F;

// Icon kinds.
constexpr uint32_t MB_ICONERROR = 0x0010;
constexpr uint32_t MB_ICONQUESTION = 0x0020;
constexpr uint32_t MB_ICONWARNING = 0x0030;
constexpr uint32_t MB_ICONINFORMATION = 0x0040;
constexpr uint32_t MB_ICONHAND = MB_ICONERROR;
constexpr uint32_t MB_ICONSTOP = MB_ICONERROR;
constexpr uint32_t MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr uint32_t MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr uint32_t MB_ICONMASK = 0x00F0;

// Which button is the default (answered by Enter).
constexpr uint32_t MB_DEFBUTTON1 = 0x0000;
constexpr uint32_t MB_DEFBUTTON2 = 0x0100;
constexpr uint32_t MB_DEFBUTTON3 = 0x0200;
constexpr uint32_t MB_DEFMASK = 0x0F00;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Answers of the "Database Open Failed" choice beside IDCANCEL ("Exit", or the
// dialog closed).
constexpr int IDSELECTEXISTING = 4096;
constexpr int IDSELECTEMPTY = 4097;

// An open-file dialog: the file name it starts with, the default extension,
// the filter ("Description (*.ext)|*.ext||") and the folder it starts in.
struct FileOpenRequest {
    std::string title;  // empty: the dialog's own title
    std::string fileName;
    std::string defaultExtension;
    std::string filter;
    std::string initialDir;
    bool pathMustExist = true;
    bool hideReadOnly = true;
};

// A save-file dialog: the same fields; a chosen file that exists is only
// taken after the user agreed to replace it.
struct FileSaveRequest : FileOpenRequest {
    FileSaveRequest() { pathMustExist = false; }
    bool overwritePrompt = true;
};

// A modeless progress dialog: a bar from 0 to 100 with two lines of text.
// Showing it must not let user input through to the rest of the program.
class IProgressPrompt {
public:
    virtual ~IProgressPrompt() = default;
    virtual void Show() = 0;
    virtual void Update(int percent, const std::string& percentText, const std::string& detailText) = 0;
    virtual void Hide() = 0;
};

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Shows text in a box titled caption (the program's name when caption is
    // empty) with the buttons and icon of style, and returns the id of the
    // button chosen.
    virtual int MessageBox(const std::string& text, const std::string& caption, uint32_t style,
                           uint32_t helpId) = 0;

    // The "Database Open Failed" choice: IDSELECTEXISTING, IDSELECTEMPTY or
    // IDCANCEL. embedded: the client runs inside a host application, whose
    // wording the dialog uses. Without windows the answer is IDCANCEL.
    virtual int ChooseDatabase(bool embedded);
    // Asks for an existing file; false when the user cancels (and always
    // without windows).
    virtual bool ChooseFileToOpen(const FileOpenRequest& request, std::string& path);
    // Asks for a file to write; false when the user cancels (and always
    // without windows).
    virtual bool ChooseFileToSave(const FileSaveRequest& request, std::string& path);
    // A progress dialog with that title; without windows one that shows
    // nothing.
    virtual std::unique_ptr<IProgressPrompt> CreateProgress(const std::string& title);
    // Shows text on the main status bar under key, or removes the key's text
    // (nullptr); texts under other keys come back as this one goes.
    virtual void SetStatusText(uint32_t key, const std::string* text);
};

// Shows a status text for its lifetime under a key of its own.
class CPromptStatusScope {
public:
    explicit CPromptStatusScope(const std::string& text);
    ~CPromptStatusScope();
    CPromptStatusScope(const CPromptStatusScope&) = delete;
    CPromptStatusScope& operator=(const CPromptStatusScope&) = delete;

private:
    uint32_t m_key;
};

// The button that Enter would choose for a style: the default button named by
// the MB_DEFBUTTON flags, the first one when that button does not exist.
int DefaultPromptAnswer(uint32_t style);
// The answer of a question that is not answered (given up, or its box closed
// by close-all): Cancel where there is one, else No, else the default button.
int EscapePromptAnswer(uint32_t style);

// While it lives, a question asked on this thread from outside the window
// thread gives up once giveUp returns true (asked every few milliseconds
// while the caller waits). Scopes nest; the inner one holds.
class CPromptGiveUpScope {
public:
    explicit CPromptGiveUpScope(std::function<bool()> giveUp);
    ~CPromptGiveUpScope();
    CPromptGiveUpScope(const CPromptGiveUpScope&) = delete;
    CPromptGiveUpScope& operator=(const CPromptGiveUpScope&) = delete;

private:
    std::function<bool()> m_previous;
};

// Answers every question with its default button and writes the text to
// standard error; used while no window layer is installed.
class CHeadlessPrompt : public IPrompt {
public:
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override;
};

// Installs the prompt that MessageBoxPrompt uses (not owned); nullptr goes
// back to the headless one. Returns the one installed before.
IPrompt* SetPrompt(IPrompt* prompt);
IPrompt& GetPrompt();

// The application-wide message box, titled with the program's name: style
// MB_OK by default, no help id. Any thread (see the top of this file).
int AfxMessageBox(const std::string& text, uint32_t style = MB_OK, uint32_t helpId = 0);
// The same box with a caption of its own (the program's name when empty).
int CaptionedMessageBox(const std::string& text, const std::string& caption, uint32_t style = MB_OK,
                        uint32_t helpId = 0);
