// The contacts window: a top-level frame beside the schedule with its own
// menu, accelerators, toolbar (with the current-contact text and the
// connection icon), status bar and the three layouts of its view. Its
// place and size follow every move into the contacts document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QMainWindow>

#include "platform/ui/Commands.h"
#include "platform/ui/Wnd.h"

class CContactQuendraDoc;
class CContactsCommands;
class CContactQuendraView;
class CContactsController;
class CContactsPrintCommand;
class CQDPStatus;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
struct ViewPlacement;

// Command ids of the contacts window.
namespace contactcmd {
constexpr uint32_t kClose = 32856;
constexpr uint32_t kPrint = 32887;
constexpr uint32_t kPrintSetup = 57606;
constexpr uint32_t kExport = 32859;
constexpr uint32_t kUndo = 57643;
constexpr uint32_t kCut = 57635;
constexpr uint32_t kCopy = 57634;
constexpr uint32_t kCopyLabel = 32880;
constexpr uint32_t kPaste = 57637;
constexpr uint32_t kFind = 32882;
constexpr uint32_t kFindUnreconciled = 32896;
constexpr uint32_t kPreferences = 32865;
constexpr uint32_t kSelectContacts = 32872;
constexpr uint32_t kAllContacts = 32874;
constexpr uint32_t kMine = 32875;
constexpr uint32_t kMarked = 32876;
constexpr uint32_t kAllFound = 32891;
constexpr uint32_t kMainPage = 32894;
constexpr uint32_t kDetailsPage = 59411;
constexpr uint32_t kListAndRecord = 32885;
constexpr uint32_t kRecordOnly = 32886;
constexpr uint32_t kListOnly = 32884;
constexpr uint32_t kToolbar = 59392;
constexpr uint32_t kStatusBar = 59393;
constexpr uint32_t kSchedules = 32892;
constexpr uint32_t kNew = 32866;
constexpr uint32_t kNewEvent = 32867;
constexpr uint32_t kSave = 32868;
constexpr uint32_t kMarkAll = 32930;
constexpr uint32_t kUnmarkAll = 32869;
constexpr uint32_t kDelete = 32870;
constexpr uint32_t kDeleteMarked = 32871;
constexpr uint32_t kAbout = 57664;
constexpr uint32_t kUserGuide = 57671;
constexpr uint32_t kExit = 57665;
constexpr uint32_t kNextPane = 32888;
constexpr uint32_t kAltR = 32889;
constexpr uint32_t kPoll = 32890;
constexpr uint32_t kHelpIndex = 57670;
constexpr uint32_t kPrev = 32833;
constexpr uint32_t kFirst = 32834;
constexpr uint32_t kNext = 32835;
constexpr uint32_t kCurrentContact = 32836;
constexpr uint32_t kConnection = 111;
constexpr uint32_t kPanePosition = 108;
constexpr uint32_t kPaneReady = 115;
}  // namespace contactcmd

// The window's size for the screen's width: 790 x 590 up to 800 pixels,
// else 880 x 610.
QSize ContactsFrameSize(int screenWidth);

// The layout button's command and text for the layout in force (the
// ContactShowDisplays setting: 0 list and record, 1 record only, 2 list only):
// it offers the next one.
uint32_t LayoutButtonCommand(int32_t layout);

class CContactQuendraFrame : public QMainWindow, public CWnd {
public:
    CContactQuendraFrame();
    ~CContactQuendraFrame() override;

    // Creates the window with its bars, owning document; sized for the
    // screen without moving. False when a bar could not be made.
    bool Init(CContactsController* controller, std::unique_ptr<CContactQuendraDoc> document);
    // The first showing: the placement stored in the document (fitted into
    // the screen) when it was read from the file.
    void InitialUpdate();
    CContactQuendraDoc* GetDocument() const { return m_document.get(); }
    CContactQuendraView* GetView() const { return m_view; }
    // The window is closing: its document goes now, while the data service it
    // listens to still exists (the frame itself goes later).
    void DropDocument() { m_document.reset(); }
    std::unique_ptr<CContactQuendraDoc> TakeDocument() { return std::move(m_document); }

    void SetCurrentContactText(const std::string& text);
    std::string GetCurrentContactText() const;
    // The keyed message stack of the status bar.
    void SetStatusMessage(uint32_t key, const std::string* text);
    CQDPStatus* GetStatusBar() const { return m_status; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    CCommandRouter& GetRouter() { return m_router; }
    // The view's commands, routed after the frame's own.
    CContactsCommands* GetCommands() const { return m_commands.get(); }
    // The context menu of the view at a screen position; nullptr while some
    // window holds the mouse. The caller runs it (exec) and deletes it.
    QMenu* MakeContextMenu();
    uint32_t GetConnectionIcon() const { return m_connectionIcon; }
    // The command the layout button offers now.
    uint32_t GetLayoutButtonCommand() const;

    // The controller's notices (the view's parts come with the view).
    void OnSettingsChanged();
    void OnIdentityChanged();
    // The bars (connection icon, position pane, layout button, the
    // commands' states); run each second on the main window's tick.
    void RefreshState();

    // The screen width the size is chosen by; tests set it (0: the real one).
    static void SetScreenWidthForTests(int width);

    LRESULT WindowProc(WindowMessage& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    bool BuildToolBar();
    bool BuildStatusBar();
    void RegisterCommands();
    void SetLayout(int32_t layout);
    void UpdateLayoutButton();
    void LayoutToolBar();
    void UpdateConnectionIcon();
    void UpdatePositionPane();
    void StorePlacement();
    void OnUserGuide();
    void OnPreferences();
    void OnSchedules();
    void OnPoll();
    void ApplyTitleFont();

    CContactsController* m_controller = nullptr;
    CContactQuendraView* m_view = nullptr;
    std::unique_ptr<CContactsCommands> m_commands;
    std::unique_ptr<CContactQuendraDoc> m_document;
    CCommandRouter m_router;
    QToolBar* m_toolBar = nullptr;
    QAction* m_layoutAction = nullptr;
    QLabel* m_currentContact = nullptr;
    QLabel* m_connection = nullptr;
    CQDPStatus* m_status = nullptr;
    uint32_t m_connectionIcon = 0;
    bool m_created = false;
    bool m_placing = false;

    // Printing: the Print command, its options dialog and preview.
    void OnPrintCommand();
    std::unique_ptr<CContactsPrintCommand> m_printCommand;
};
