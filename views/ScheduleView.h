// CScheduleView: the base of every on-screen schedule view (day, week, month,
// planner): the operations through which the schedule frame, the main frame,
// printing and the view document reach a view without knowing its kind.
// A view is a widget inside its frame and a CView of its saved view
// document; it takes a handle so that messages can be posted to it (a
// message posted to a view that has gone is freed, never delivered).
//
// CNoneView is the placeholder a new schedule window carries until the view
// of the document's kind replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include <QRect>
#include <QWidget>

#include "model/DateTime.h"
#include "model/EventInstance.h"
#include "model/TimeRange.h"
#include "platform/Document.h"
#include "platform/ui/Commands.h"
#include "platform/ui/DC.h"
#include "views/framework/GridSelection.h"
#include "views/framework/ViewDoc.h"

class CCommandRouter;
class CScheduleName;
class INamesReceiver;
class INamesSource;

// View commands of the schedule frame.
constexpr uint32_t ID_VIEW_DAILY = 32779;
constexpr uint32_t ID_VIEW_WEEKLY = 32780;
constexpr uint32_t ID_VIEW_MONTHLY = 32781;
constexpr uint32_t ID_VIEW_PLANNER = 32916;

// What the views ask of the running client beyond the application object:
// the palettes, the summary requests and the frame's new-event request. The
// client installs one (app glue); without one each call does nothing.
class IScheduleViewHost {
public:
    virtual ~IScheduleViewHost() = default;
    // Queues one event-summary request per contacted, connected server of
    // the names, over range.
    virtual void RequestEventSummaries(const INamesSource& names, const TimeRange& range) = 0;
    // The names, date and reminders palettes follow this document; nothing
    // while print preview is on.
    virtual void AttachPalettes(CViewDoc& document) = 0;
    // The reminders palette follows this document's reminders.
    virtual void AttachReminders(CViewDoc& document) = 0;
    // Posts the new-event request (WM_USER+118) to the active schedule frame.
    virtual void RequestNewEvent(bool allNames) = 0;

    // What the schedule frames hand on. A server's search reply (the shell
    // ends its running search and shows the results); without a host the
    // reply is freed with its message.
    virtual void OnFindReply(WindowMessage& message) { (void)message; }
    // The frame's new-event request.
    virtual void OnNewEventRequest(bool allNames) { (void)allNames; }
    // The area a frame's stored placement is fitted into (the main window's
    // document area); empty: the frame's parent, else a default screen.
    virtual QRect GetFrameArea() { return QRect(); }
    // The client's command router (menus and shortcuts); nullptr without one.
    virtual CCommandRouter* GetCommandRouter() { return nullptr; }
};
IScheduleViewHost* GetScheduleViewHost();
// Returns the one installed before.
IScheduleViewHost* SetScheduleViewHost(IScheduleViewHost* host);

class CScheduleView : public QWidget, public CView, public CCmdTarget, public IShownEventsView {
public:
    explicit CScheduleView(QWidget* parent = nullptr);
    ~CScheduleView() override;

    CViewDoc* GetViewDoc() const { return dynamic_cast<CViewDoc*>(GetDocument()); }

    // After the view joined its document and the frame placed it.
    virtual void OnInitialUpdate() {}
    virtual void OnActivateView(bool activate) { (void)activate; }

    virtual void UpdatePalettes() = 0;
    virtual TimeRange GetShownRange() const = 0;
    virtual TimeRange GetFindOpenTimeRange() const { return GetShownRange(); }
    virtual TimeRange GetFindRange() const { return GetShownRange(); }
    virtual TimeRange GetPrintRange() const { return GetShownRange(); }
    virtual CDateTime GetDocumentDate() const = 0;
    virtual void OnUserChanged(CScheduleName& person) = 0;
    virtual void AddPaletteColors(std::vector<COLORREF>& colors) const { (void)colors; }
    virtual const CFont* GetDateHeaderFont() const = 0;
    virtual const CFont* GetColumnHeaderFont() const = 0;
    // Asks the names' servers for their events over the request range.
    void RequestShownEvents(const INamesSource& names) override;
    // The range whose events the view fetches and shows: the shown range,
    // unless it shows (marks) more of the days than their shown hours.
    virtual TimeRange GetRequestRange() const { return GetShownRange(); }
    virtual void ClearSelection() = 0;
    // The caller zeroes the record first.
    virtual void GetSelection(GridSelection& selection) = 0;
    // False when no names are selected.
    virtual bool EnumSelectedNames(INamesReceiver& receiver) = 0;
    virtual void TakeDroppedContacts(CIDList& contacts) = 0;
    virtual void SelectEvent(const EventInstance& instance) = 0;

    // The runtime class: the view kind it shows (1 day ... 4 planner; 0 the
    // placeholder).
    virtual int32_t GetViewKind() const = 0;
};

class CNoneView : public CScheduleView {
public:
    using CScheduleView::CScheduleView;

    // Applies or stores the window placement, then posts the view command
    // of the document's kind to the frame.
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;

    void UpdatePalettes() override {}
    TimeRange GetShownRange() const override { return TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{0})); }
    CDateTime GetDocumentDate() const override { return CDateTime(int64_t{0}); }
    void OnUserChanged(CScheduleName&) override {}
    const CFont* GetDateHeaderFont() const override;
    const CFont* GetColumnHeaderFont() const override;
    void RequestShownEvents(const INamesSource&) override {}
    void ClearSelection() override {}
    void GetSelection(GridSelection&) override {}
    bool EnumSelectedNames(INamesReceiver&) override { return false; }
    void TakeDroppedContacts(CIDList&) override {}
    void SelectEvent(const EventInstance&) override {}
    int32_t GetViewKind() const override { return 0; }

    // The view command of a stored view kind.
    static uint32_t CommandOfKind(int32_t kind);
};
