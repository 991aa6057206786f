// CCommonView: what every schedule view that shows the events of its saved
// view's names shares: the dispatch of the document's hints to one operation
// per kind of change, the Ctrl-click zoom mode, Escape, the Today command,
// the contacts dropped for a new event, the palettes that follow the active
// view, and the reaction to permission, contact and reminder changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QRegion>

class QMimeData;
class QMouseEvent;
class QPainter;

#include "app/NamesList.h"
#include "platform/Clipboard.h"
#include "model/EventInstance.h"
#include "views/ScheduleView.h"

class CGraphicDisplay;
class CMainFrame;
class CPermissionSlip;
class CScheduleEvent;
class CTextDisplay;

// Height plus external leading of a font, pixels.
int32_t FontLineHeight(const CFont& font);

// Command ids the schedule views share.
constexpr uint32_t ID_GO_TODAY = 32795;
constexpr uint32_t ID_GO_FORWARD = 32802;
constexpr uint32_t ID_GO_BACK = 32803;
constexpr uint32_t ID_VIEW_OPTIONS = 32932;

// The gap between a view's left column (time bar, names) and its grid: the
// splitter, pixels.
constexpr int32_t kSplitterWidth = 4;
// Height of the heading strip at least, pixels.
constexpr int32_t kMinHeadingHeight = 40;

// Keeps the instances whose event has one of the names.
class CGoodEventCondition : public IEICondition {
public:
    explicit CGoodEventCondition(const CIDList& names) : m_names(names) {}
    // False when the event no longer loads.
    bool Test(const EventInstance& instance) const override;

private:
    const CIDList& m_names;
};

// What a contact dropped on an event may do: link it, nothing (it is linked
// or waiting to be linked already), or nothing for want of the right. With
// no slip only the user's own event may take it.
enum class ContactLinkCheck { kAllowed, kAlreadyLinked, kRefused };
ContactLinkCheck CheckContactLink(CScheduleEvent& event, const CPermissionSlip* slip, bool ownEvent,
                                  int32_t contactID);

// The negation of another condition.
class CNotCondition : public IEICondition {
public:
    explicit CNotCondition(const IEICondition& condition) : m_condition(condition) {}
    bool Test(const EventInstance& instance) const override { return !m_condition.Test(instance); }

private:
    const IEICondition& m_condition;
};

// What a drag from another window offers, as the program's data objects
// read it: the MIME types carry the registered format names.
class CDropData : public IDataObject {
public:
    explicit CDropData(const QMimeData* data) : m_data(data) {}
    bool IsDataAvailable(const std::string& format) const override;
    bool GetData(const std::string& format, std::vector<uint8_t>& bytes) const override;
    std::vector<std::string> GetFormats() const override;

private:
    const QMimeData* m_data;
};

// The contact id of a "QDP:Contact Link Format" block; false when the block
// is missing or short, and, after telling the user, when another running
// program made it.
bool ReadDroppedContactID(const IDataObject& data, int32_t& contactID);

// The names icon of the heading (289 several names, 290 one): one head, or
// three, in our own drawing; a registered icon resource of the id takes its
// place.
QImage NamesIcon(uint32_t id);

// A change of the names of a view that gives each name of its record a
// lane of its own (the day view's columns, the planner's rows).
enum class NameLaneChange { kRemove, kHide, kShow };

// Such a view's lanes, as the common steps of a change of names use them.
class INameLanes {
public:
    virtual ~INameLanes() = default;
    // Entries of the view's names record; each has its lane.
    virtual int32_t GetNameLaneCount() const = 0;
    // The index of the name's entry; -1 when it has none.
    virtual int32_t FindNameLane(int32_t nameID) const = 0;
    // Appends a shown entry of the name, size large, and inserts its lane.
    virtual void AppendNameLane(int32_t nameID, int32_t size, CScheduleName* user) = 0;
    // Removes, hides or shows the entry and its lane.
    virtual void ChangeNameLane(int32_t index, NameLaneChange change) = 0;
    // After every entry changed, before the lanes take their sizes.
    virtual void NameLanesChanged(NameLaneChange change) { (void)change; }
    // Every lane takes its entry's size (0 when hidden).
    virtual void ApplyNameLaneSizes() = 0;
    virtual void RebuildNameHeader(CScheduleName* user) = 0;
    // Empties lanes first..first+count-1 and fetches their names' events.
    virtual void FetchNameLanes(CScheduleName& user, int32_t first, int32_t count) = 0;
};

// The zoom commands and the zoom status pane.
constexpr uint32_t ID_ZOOM_IN = 32793;
constexpr uint32_t ID_ZOOM_OUT = 32794;
constexpr uint32_t ID_ZOOM_DEFAULT = 32818;
constexpr uint32_t ID_STATUS_ZOOM = 107;

class CCommonView : public CScheduleView {
public:
    // Bits of m_flags.
    static constexpr uint8_t kZoomClick = 0x01;
    static constexpr uint8_t kViewable = 0x02;

    explicit CCommonView(QWidget* parent = nullptr);
    ~CCommonView() override;

    // ---- header owner (the concrete views' headers) ----
    virtual void OnHeaderClick(int32_t index) { (void)index; }
    // The view options sheet on the view's page (RegisterViewCommands);
    // nothing without one.
    virtual void ShowOptions();
    virtual void OnHeaderDoubleClick(int32_t index) { (void)index; }
    virtual void OnHeaderItemMoved(int32_t from, int32_t to) { (void)from, (void)to; }
    virtual void OnHeaderTrackBegin(int32_t index, int32_t screenPosition) { (void)index, (void)screenPosition; }
    virtual void OnHeaderTrack(int32_t index, int32_t screenPosition) { (void)index, (void)screenPosition; }
    virtual void OnHeaderTrackEnd(int32_t index, int32_t newSize) { (void)index, (void)newSize; }

    // ---- changes, by kind ----
    virtual void OnEventAdded(int32_t eventID) = 0;
    virtual void OnEventChanged(int32_t eventID) = 0;
    virtual void OnEventDeleted(int32_t eventID) = 0;
    virtual void OnLabelChanged(int32_t labelID) = 0;
    virtual void OnKeywordChanged(int32_t keywordID) = 0;
    // OnEventChanged for the event a reminder belongs to.
    virtual void OnAlarmChanged(int32_t alarmID);
    // Re-evaluates the view for the current user when the slip concerns a
    // shown name, a group with a shown member, or "Everyone".
    virtual void OnPermissionsChanged(int32_t slipID);
    // OnEventChanged for every event linked to the contact.
    virtual void OnContactChanged(int32_t contactID);
    virtual void OnNamesAdded(const CIDList& names) = 0;
    virtual void OnNamesRemoved(const CIDList& names) = 0;
    virtual void OnNamesHidden(const CIDList& names) = 0;
    virtual void OnNamesShown(const CIDList& names) = 0;
    virtual void ReloadAll() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void FormatHeadingDate() = 0;
    virtual void UpdateNamesIcon() = 0;

    // ---- CScheduleView ----
    void OnInitialUpdate() override;
    void OnActivateView(bool activate) override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    void UpdatePalettes() override;
    CDateTime GetDocumentDate() const override;
    void OnUserChanged(CScheduleName& person) override;
    void ClearSelection() override;
    void TakeDroppedContacts(CIDList& contacts) override;
    void SelectEvent(const EventInstance& instance) override;
    LRESULT WindowProc(WindowMessage& message) override;

    // The Today command: the date document goes to today's midnight unless
    // it is there already.
    void OnToday();

    // Ctrl down and up, focus lost, Escape (27), as the key messages bring them.
    void OnKeyDown(int virtualKey);
    void OnKeyUp(int virtualKey);
    void OnKillFocus();
    void OnChar(int character);
    bool IsZoomClickMode() const { return (m_flags & kZoomClick) != 0; }

    // The registered reload message; several posted in a row reload once.
    static uint32_t ReloadMessage();
    void PostReload();

    // The steps every view takes to move or resize an instance: the event
    // must still load and the user's slip on its owner allow the change
    // (time, and names when fromName and toName differ; no slip refuses
    // nothing); then the main frame moves it. False when refused or gone.
    bool MoveEventSteps(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromName,
                        int32_t toName);
    // A contact dropped on an instance: when the user may link it and it is
    // neither linked nor pending, it becomes pending and the event opens in
    // the event dialog (saved on OK even unchanged); otherwise the refusal
    // (33313 already linked, 33309 no right) is shown. True when it opened.
    bool LinkDroppedContact(const EventInstance& instance, int32_t contactID);
    // A double click on an instance: the event dialog, or its page of the
    // part hit (1 box, 2 agenda, 3 private mark, 4 attendees, 5 recurrence,
    // 6 reminder, 7 contacts, 8 web link), when the user may view the event,
    // else a message why not; then the selection goes. presetScope and
    // parent go to the event dialog.
    void OpenEventPart(const EventInstance& instance, int32_t hit, int presetScope, CWnd* parent);
    // A contact dropped on free time: the next new event takes it.
    void DropContactForNewEvent(int32_t contactID);
    // Posts a command to the schedule frame that holds the view.
    void PostFrameCommand(uint32_t command);
    // OnEventChanged, once per event, for the events of ids that hold the
    // test with id (a label or keyword change).
    void ChangeEventsWhere(const CIDList& ids, bool (*test)(const CScheduleEvent&, int32_t), int32_t id);
    static bool EventHasLabel(const CScheduleEvent& event, int32_t labelID);
    static bool EventHasKeyword(const CScheduleEvent& event, int32_t keywordID);
    // The client's main frame; nullptr without one (tests, headless).
    static CMainFrame* GetMainFrame();
    // The names the document shows now.
    CIDList GetShownNames() const;
    // After the view has followed a change of names: the document's option
    // records follow (record is AddNames, RemoveNames, HideNames or
    // ShowNames), then the names icon.
    void RecordNamesChange(const CIDList& names, void (CViewDoc::*record)(const CIDList&));
    // A view with a lane per name follows a change of names: the names
    // without an entry get a shown lane of size (the caller has cleared the
    // selection and resized the lanes there are); or the entries of the
    // names are removed, hidden or shown after the selection is cleared.
    // Then the document is marked modified, the lanes take their sizes, the
    // header is rebuilt, the new or shown lanes fetch their events, and the
    // document records the change.
    void AddNameLanes(INameLanes& lanes, const CIDList& names, int32_t size);
    void ChangeNameLanes(INameLanes& lanes, const CIDList& names, NameLaneChange change);

    // Height of the heading strip: the date header font's line, at least
    // kMinHeadingHeight.
    int32_t HeadingHeight() const;

protected:
    // The Back and Forward commands run back and forward; View Options
    // opens the options sheet on optionsPage (a ViewOptionsPage).
    void RegisterViewCommands(std::function<void()> back, std::function<void()> forward, int optionsPage);
    // Zoom In, Zoom Out, Default Zoom and the zoom pane of a view zoomed in
    // levels 1 to 6: level reads the current level, setLevel sets one.
    void RegisterZoomLevelCommands(std::function<int32_t()> level, std::function<void(int32_t)> setLevel,
                                   std::function<std::string()> paneText);
    // A step of the document's date (a CDateDoc step, such as NextDay).
    std::function<void()> DateStep(void (CDateDoc::*step)());

    // The heading's two displays, the names icon and the date text, on the
    // heading's background; the month view centres its date.
    void CreateHeading(uint32_t dateAlignment = DT_LEFT);

    // ---- the splitter of a view whose left column (the time bar, the
    // planner's names) stands beside its grid: a band kSplitterWidth wide
    // from x left, below the heading that ends at y top ----
    // A left press on the band begins a drag, outside Ctrl-click zoom and
    // while no window holds the mouse; true when it did.
    bool PressSplitter(const QMouseEvent& event, int32_t left, int32_t top);
    // A drag follows the mouse; otherwise the cursor shows where the band
    // is. True while a drag is under way.
    bool MoveSplitter(const QMouseEvent& event, int32_t left);
    // A left release ends the drag: true, with the x it ended at.
    bool ReleaseSplitter(const QMouseEvent& event, int32_t& x);
    bool IsSplitterDragged() const { return m_splitterDrag; }
    // Fills region with the window's background but where a child that
    // paints every pixel of its own (Qt::WA_OpaquePaintEvent) lies: for a
    // view that is opaque itself.
    void FillBackgroundAroundOpaqueChildren(QPainter& painter, const QRegion& region);
    // The heading's edges, the splitter band at left, and the dotted lines
    // of a splitter drag, and of header tracking at trackX and trackY (-1:
    // none).
    void PaintHeadingAndSplitter(QPainter& painter, int32_t left, int32_t trackX, int32_t trackY);
    // In Ctrl-click zoom a left click zooms in and a right click out; true
    // when the release was such a click.
    bool ZoomClick(const QMouseEvent& event);

    // The heading's names icon for the document's names: one head (290) or
    // three (289); set only when it changes.
    void ShowNamesIcon();
    // The same for a count of names.
    void ShowNamesIcon(int32_t names);

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The floating menu, unless the mouse is held or in Ctrl-click zoom.
    void contextMenuEvent(QContextMenuEvent* event) override;

    void EnterZoomClickMode();
    void LeaveZoomClickMode();

    uint8_t m_flags = 0;
    CIDList m_droppedContacts;
    CTextDisplay* m_dateDisplay = nullptr;
    CGraphicDisplay* m_headsDisplay = nullptr;

private:
    // Reload messages posted and not yet handled.
    int m_pendingReloads = 0;
    // The view's page of the options sheet; -1 none.
    int m_optionsPage = -1;
    // The x of a splitter drag under way.
    bool m_splitterDrag = false;
    int32_t m_splitterX = -1;
};
