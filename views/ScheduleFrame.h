// CScheduleFrame: the window of one saved schedule view document. It hosts
// one schedule view at a time, made from the document's view kind and
// replaced when the user switches kinds, keeps the document's window
// placement current, and routes the window's commands to its view first.
//
// Until the week, month and planner views exist their commands are
// disabled, and a document of those kinds is shown by a stand-in day view
// that leaves the stored kind alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "app/ScheduleFrame.h"
#include "platform/ui/Wnd.h"
#include "views/FrameCommands.h"
#include "views/framework/ViewFile.h"

class CScheduleView;
class CViewDoc;

// Messages the frame receives from the server threads (search replies).
constexpr uint32_t WM_QD_FIND_REPLY = 0x0400 + 110;
constexpr uint32_t WM_QD_FIND_CONTACTS_REPLY = 0x0400 + 141;
constexpr uint32_t WM_QD_NEW_EVENT = 0x0400 + 118;
constexpr uint32_t ID_SHOWN_NAMES = 32792;

// The frame rectangle of a stored placement fitted into area: at least
// minimum in size (where the area allows), no larger than the area, and
// moved inside it. A placement without a usable rectangle (all zero, or
// inverted) takes unplaced, else the area's top left three-quarter-sized
// default.
QRect FitPlacement(const ViewPlacement& placement, const QRect& area, const QSize& minimum,
                   const QRect& unplaced = QRect());
// Where a new frame of size goes among the open frames: down and right of
// the area's top left by step per place, the first place no open frame's
// top left takes; the places run out where the frame would leave the area,
// and then the count of open frames picks one again.
QRect CascadeFrameRect(const QRect& area, const QSize& size, const std::vector<QRect>& open, int step);
// The placement of a frame rectangle (shown normally).
ViewPlacement PlacementOf(const QRect& frame);

class CScheduleFrame : public QWidget, public CWnd, public IScheduleFrame {
public:
    static constexpr int kMinWidth = 320;
    static constexpr int kMinHeight = 240;

    explicit CScheduleFrame(CViewDoc& document, QWidget* parent = nullptr);
    ~CScheduleFrame() override;

    // Makes the view of the document's kind (unless one of its kind is
    // shown), places the frame (the stored placement, or stores the current
    // one for a new document) and runs the view's initial update.
    CScheduleView* CreateViewOfKind(bool makeVisible);
    // Where the frame goes when its document stores no placement.
    void SetUnplacedRect(const QRect& rect) { m_unplaced = rect; }
    // Replaces the view by one of the kind (1 to 4); nothing when it is shown.
    void SwitchView(int32_t kind);
    CScheduleView* GetActiveView() const { return m_view; }
    CViewDoc& GetDocument() const { return m_document; }

    // The Shown Names command: the names' servers are polled and waited
    // for, the user edits the names, the planner may be offered, and the
    // names palette shows when it lists more than one name (else it hides).
    // False when the document went meanwhile.
    bool OnShownNames();
    // On the first run the planner is offered once per process for several
    // names in a week or month; this forgets that it was (a new run).
    static void ForgetPlannerTip();

    // Whether the frame can show a view of the kind now.
    static bool IsKindAvailable(int32_t kind);

    // IScheduleFrame
    TimeRange GetRequestRange() const override;
    CScheduleDoc* GetScheduleDoc() const override;
    void RequestShownEventsOn(const std::string& serverName) override;
    void AddPaletteColors(std::vector<COLORREF>& colors) const override;
    // The sub-window of the main frame's document area that holds the frame.
    QWidget* GetFrameWindow() const override;

    // The find loop (Find command); fromOtherWindow when the contacts
    // window asks for it.
    void OnFind(bool fromOtherWindow) override;
    CFrameCommands& GetCommands() { return m_commands; }

    // WM_COMMAND: the view's handlers, then the frame's.
    bool OnCommand(uint32_t id, uint32_t code) override;
    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;
    // Hands the frame's placement to the document.
    void StorePlacement();
    // The view goes and the document is no longer touched: the document
    // is about to go before the window does.
    void DetachDocument();

protected:
    // The sub-window's moves and resizes are the window's.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A double click on the frame's own area edits the selected event.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<CScheduleView> MakeView(int32_t kind);
    void InstallView(std::unique_ptr<CScheduleView> view);
    void RemoveView();
    // The window whose place the document keeps: the sub-window of the
    // document area holding the frame, else the frame itself.
    QWidget* PlacedWindow();
    // Offers the planner for several names (string 285) when the first run
    // has not offered it yet; true when the user takes it.
    bool OfferPlanner();
    void SwitchViewOrPlanner(int32_t kind);

    CViewDoc& m_document;
    CFrameCommands m_commands{*this};
    CScheduleView* m_view = nullptr;
    bool m_placing = false;
    bool m_detached = false;
    QPointer<QObject> m_watched;
    // The rectangle the stored placement was fitted to: showing the frame
    // there is no change of the document.
    QRect m_applied;
    QRect m_unplaced;
};
