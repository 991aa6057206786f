// CViewDoc: the document behind every schedule window, a saved view kept in
// a ".qds" file (ViewFile.h). It holds the names the window shows (each shown
// or hidden), the date shown, one option record per view kind, the print
// settings, the view kind last shown and the window placement; its names,
// date and reminders sub-documents feed the palettes of the main frame.
//
// The document holds no events: it turns the data service's object notices
// into numbered hints for its views, which fetch what they show themselves.
//
//   hint    object            raised by
//   0       as given          a data-service update of kind 4 or more
//   1..27   CDBDoc::Hint_objID an object added, changed or deleted: event
//                             1-3, name 4-6, permission slip 7-9, contact
//                             10-12, category 13-15, custom field 16-18,
//                             label 19-21, keyword 22-24, reminder 25-27
//   28, 29  CDifflist         names added, removed (the names document)
//   30, 31  CChangedlist      names hidden, shown (the names document)
//   32..34, 36                sent by the views: layout, column moved,
//                             column resized, zoom or increment
//   35      none              date changed (the date document)
//   37      none              view options changed
//
// The date is never stored: a new or opened document shows today.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/AlarmsDoc.h"
#include "app/DocManager.h"
#include "app/NamesList.h"
#include "model/TimeRange.h"
#include "views/framework/ViewDocHost.h"
#include "views/framework/ViewFile.h"

class CScheduleName;

// What the document asks of each of its schedule views (the schedule view
// base implements it).
class IShownEventsView {
public:
    virtual ~IShownEventsView() = default;
    // Asks the servers for these names' events over the view's range.
    virtual void RequestShownEvents(const INamesSource& names) = 0;
};

class CViewDoc : public CScheduleDoc {
public:
    enum Hint : int64_t {
        hintReloadAll = 0,
        hintEventAdded = 1,
        hintNameAdded = 4,
        hintPermissionAdded = 7,
        hintContactAdded = 10,
        hintCategoryAdded = 13,
        hintCustomFieldAdded = 16,
        hintLabelAdded = 19,
        hintKeywordAdded = 22,
        hintReminderAdded = 25,
        hintNamesAdded = 28,
        hintNamesRemoved = 29,
        hintNamesHidden = 30,
        hintNamesShown = 31,
        hintLayoutChanged = 32,
        hintColumnMoved = 33,
        hintColumnResized = 34,
        hintDateChanged = 35,
        hintZoomChanged = 36,
        hintViewOptionsChanged = 37,
    };

    // A names list handed with hints 28 to 31.
    class Hint_objList : public CObject {};
    class CDifflist : public CNamesList, public Hint_objList {};
    class CChangedlist : public CNamesList, public Hint_objList {};
    // Column hints of the day view (33, 34).
    class Hint_columnIndex : public CObject {
    public:
        explicit Hint_columnIndex(int32_t column) : index(column) {}
        int32_t index;
    };
    class Hint_columnMoveData : public Hint_columnIndex {
    public:
        Hint_columnMoveData(int32_t column, int32_t to) : Hint_columnIndex(column), newIndex(to) {}
        int32_t newIndex;
    };

    // The names of the view, each shown or hidden, by ascending id.
    class CVDNamesDoc : public CDocument, public CNamesDoc {
    public:
        explicit CVDNamesDoc(CViewDoc& owner) : m_owner(owner) {}

        bool IsShown(int32_t nameID) const;
        // Sets the flag of every name of the source that the view holds.
        void SetShown(const INamesSource& source, bool shown);
        int32_t GetCount() const { return static_cast<int32_t>(Names().size()); }

        // In the order the active view shows them: the planner's rows, the
        // day view's columns (when their record carries its layout), else by id.
        void Enumerate(INamesReceiver& receiver) const override;
        void RemoveAll() override;
        void Add(const INamesSource& source) override;
        void Delete(const INamesSource& source) override;

        // CNamesDoc
        bool IsNameShown(int32_t nameID) const override { return IsShown(nameID); }
        void SetNamesShown(const CIDList& ids, bool shown) override;

    private:
        std::map<int32_t, uint8_t>& Names() const { return m_owner.m_data.names; }
        CViewDoc& m_owner;
    };

    // The date the view shows: always a midnight.
    class CVDDateDoc : public CDocument, public CDateDoc {
    public:
        explicit CVDDateDoc(CViewDoc& owner) : m_owner(owner) {}
        CDateTime GetDate() const override { return m_date; }
        // The given time's midnight; this document's views get hint 0, the
        // owner's hint 35.
        void SetDate(const CDateTime& date) override;

    private:
        CViewDoc& m_owner;
        CDateTime m_date{int64_t{0}};
    };

    CViewDoc();
    ~CViewDoc() override;

    // ---- CScheduleDoc ----
    CNamesDoc* GetNamesDoc() override { return &m_namesDoc; }
    CDateDoc* GetDateDoc() override { return &m_dateDoc; }
    // Stores the placement and marks the document modified when any byte
    // differs.
    void SetWindowPlacement(const WindowPlacementBytes& placement) override;
    CPrintSettings* GetPrintSettings() { return &m_data.printSettings; }
    // Names of the view that the current server's last names list lacks,
    // shown and then offered for removal; nothing before the first list.
    void CheckMissingNames() override;
    // Hint 37 to the views, then hint 0 to the names document's views.
    void OnViewOptionsChanged();
    void UpdateNamesViews();
    // Settings that change what every view shows (the time zone, the
    // locale's formats): hint 37 to the views, then the reminders reload.
    void RefreshAllViews() override;
    // The reminders list reloads (its times follow the zone).
    void RefreshReminders() override;
    // A new window's document: the user's own name, and when the New
    // commands or start-up asked for it, a poll of the names' servers, a wait
    // and the names dialog (false when cancelled: the document leaves its
    // template and the window does not stay).
    bool OnNewDocument() override;
    // Reads the file; a failure has been shown to the user and ends in
    // CDocumentNotOpened.
    void OnOpenDocument(const std::string& path) override;
    // Save of the document to path, or Save As when path is empty.
    bool OnSaveDocument(const std::string& path) override;
    void OnDBNotify(int32_t kind, CObject* hint) override;

    // ---- file commands ----
    void OnFileSave();
    void OnFileSaveAs();
    // Writes to path (asking for one when empty); false when the path dialog
    // was cancelled or, after saying so, when it could not write.
    bool DoSave(const std::string& path);
    // On close: saves without asking when "AutoSave" is on and the document
    // has a path; otherwise asks. False when the user cancelled.
    bool SaveModified();
    // Writes the file to path through a temporary file in the same folder,
    // so that path keeps its old contents when anything fails.
    bool WriteFile(const std::string& path);

    // ---- the names of the views ----
    // Columns of the day view and rows of the planner for ids without one.
    void AddNames(const CIDList& ids);
    void RemoveNames(const CIDList& ids);
    void HideNames(const CIDList& ids);
    void ShowNames(const CIDList& ids);

    // Asks the servers of the user's own name and of the view's names for
    // the range and names (the flags: events only, names only).
    void PollShownServers(const TimeRange& range, const CNamesList& names, bool eventsOnly, bool namesOnly);
    // Waits, keeping the messages going, until those servers have done what
    // was asked of them or the user stops waiting; the wait's dialog speaks
    // of the names or of printing. False when the document went away
    // meanwhile: the caller must then not touch it.
    bool WaitForShownServers(ServerWaitTexts texts);

    ViewDocData& Data() { return m_data; }
    const ViewDocData& Data() const { return m_data; }
    CAlarmsDoc& GetAlarmsDoc() { return m_alarmsDoc; }
    CVDNamesDoc& GetViewNamesDoc() { return m_namesDoc; }
    CVDDateDoc& GetViewDateDoc() { return m_dateDoc; }
    int32_t GetViewKind() const { return m_data.viewKind; }
    void SetViewKind(int32_t kind) { m_data.viewKind = kind; }

    // The screen metrics legacy files are converted with.
    static void SetLegacyMetrics(const LegacyScreenMetrics& metrics);

private:
    enum class SaveOutcome { saved, cancelled, failed };
    SaveOutcome Save(const std::string& path);
    // The server names of the user's own name and of the view's names.
    std::set<std::string> ShownServers() const;
    // Asks the views that are schedule views for these names' events.
    void RequestShownEvents(const INamesSource& names);
    // Applies day to each id's day column and planner to its planner row
    // (where it has one); the document is then modified.
    void ForEachPlace(const CIDList& ids, void (DayViewData::*day)(int32_t),
                      void (PlannerViewData::*planner)(int32_t));

    ViewDocData m_data;
    CVDNamesDoc m_namesDoc{*this};
    CVDDateDoc m_dateDoc{*this};
    CAlarmsDoc m_alarmsDoc;
    // False from the destructor on: a wait that outlives the document sees it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The current user's own person name (the identity name, else the user
// name, on the current server); one reference for the caller, or nullptr.
CScheduleName* GetMyScheduleName();
