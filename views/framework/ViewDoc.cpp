/*
 * Holds a view's saved options and passes changes on to the views that show them. The document has
 * views of its own, and its names, date and reminder sub-documents have theirs; a change is stored
 * first and then announced by hints to the groups concerned. Names are kept in a map with shown
 * flags and also in the day and planner records, and Enumerate decides which of these lists
 * counts. Database notices come in through OnDBNotify and leave as hints with an object id.
 * Opening reads into a separate record and replaces the data only on success, while saving builds
 * the file in memory before writing it. Waiting for servers can outlast the document, so its
 * result must be checked before any member is used.
 */
#include "views/framework/ViewDoc.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "model/DateTime.h"
#include "model/Quendra.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DBObject.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/framework/ViewDocHost.h"

namespace {

constexpr uint32_t kUnableToSave = 47;
constexpr uint32_t kFailedToOpen = 61697;
constexpr uint32_t kFailedToSave = 61698;
constexpr uint32_t kAskToSave = 61699;
constexpr uint32_t kUnexpectedFormat = 61728;

// One set of metrics for all documents, handed to the file reader on opening; a change affects
// only files opened afterwards.
LegacyScreenMetrics g_legacyMetrics = ScreenLegacyMetrics();

// The first hint of an object kind (added; changed and deleted follow), or
// 0 for kinds the views do not hear of.
int64_t FirstHintOf(DBObjectType type)
{
    // OnDBNotify adds 0, 1 or 2 to the value given here, so the three hints of a kind must stay
    // consecutive.
    switch (type) {
    case DBOT_Event: return CViewDoc::hintEventAdded;
    case DBOT_Name: return CViewDoc::hintNameAdded;
    case DBOT_PermissionSlip: return CViewDoc::hintPermissionAdded;
    case DBOT_Contact: return CViewDoc::hintContactAdded;
    case DBOT_Category: return CViewDoc::hintCategoryAdded;
    case DBOT_CustomField: return CViewDoc::hintCustomFieldAdded;
    case DBOT_Label: return CViewDoc::hintLabelAdded;
    case DBOT_Keyword: return CViewDoc::hintKeywordAdded;
    case DBOT_Alarm: return CViewDoc::hintReminderAdded;
    default: return 0;
    }
}

// The eleven little-endian fields of a stored placement.
ViewPlacement PlacementOf(const WindowPlacementBytes& bytes)
{
    ViewPlacement placement;
    for (size_t field = 0; field < placement.fields.size(); ++field) {
        // Built from the highest byte down: the bytes 2C 01 00 00 give 0x12C, which is 300. The
        // cast to a signed number lets FFFFFFFF stand for -1.
        uint32_t value = 0;
        for (int byte = 3; byte >= 0; --byte)
            value = value << 8 | bytes[field * 4 + static_cast<size_t>(byte)];
        placement.fields[field] = static_cast<int32_t>(value);
    }
    return placement;
}

// Enumerates a copy of the ids, so that the receiver may change the list.
void EnumerateIDs(const std::vector<int32_t>& ids, INamesReceiver& receiver)
{
    for (int32_t id : ids)
        receiver.Receive(id);
}

}  // namespace

CScheduleName* GetMyScheduleName()
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        return nullptr;
    // The identity name goes before the user name when there is one. Callers put the result into a
    // TAutoPtr, and it may be null.
    const std::string identity = app->GetIdentityName();
    return app->GetPersonName(app->GetServerName(), identity.empty() ? app->GetUserName() : identity);
}

// ---- names document ------------------------------------------------------------

bool CViewDoc::CVDNamesDoc::IsShown(int32_t nameID) const
{
    // A name that is not in the map counts as hidden.
    const auto it = Names().find(nameID);
    return it != Names().end() && it->second != 0;
}

void CViewDoc::CVDNamesDoc::SetShown(const INamesSource& source, bool shown)
{
    struct Changer : INamesReceiver {
        std::map<int32_t, uint8_t>& names;
        bool shown;
        CChangedlist changed;
        Changer(std::map<int32_t, uint8_t>& map, bool flag) : names(map), shown(flag) {}
        void Receive(int32_t id) override
        {
            // Unknown ids and names already in the wanted state are passed over, so the hint lists
            // real changes only. With 3 shown and 5 hidden, showing 3, 5 and 9 reports just 5.
            const auto it = names.find(id);
            if (it == names.end() || (it->second != 0) == shown)
                return;
            it->second = shown ? 1 : 0;
            changed.AddIfAbsent(id);
        }
    } changer(Names(), shown);
    source.Enumerate(changer);
    // Without a real change the document is not marked modified and no view is told.
    if (changer.changed.empty())
        return;
    m_owner.SetModifiedFlag();
    // The list is a local variable: a view that needs it after the update must copy it.
    m_owner.UpdateAllViews(nullptr, shown ? hintNamesShown : hintNamesHidden, &changer.changed);
}

void CViewDoc::CVDNamesDoc::SetNamesShown(const CIDList& ids, bool shown)
{
    SetShown(CIDListAsNamesSource(ids), shown);
}

void CViewDoc::CVDNamesDoc::Enumerate(INamesReceiver& receiver) const
{
    const ViewDocData& data = m_owner.m_data;
    // The list depends on the view kind: the planner's rows once it is initialised, for other
    // kinds the day columns once the record has a layout, else the map in order of id. Hidden
    // names are included. The ids are copied before the receiver sees the first one, as it may
    // change the lists.
    std::vector<int32_t> ids;
    if (data.viewKind == ViewDocData::kindPlanner && data.plannerData.initialised) {
        for (const ViewNameRow& row : data.plannerData.nameRows)
            ids.push_back(row.nameID);
    } else if (data.viewKind != ViewDocData::kindPlanner && data.dayData.layout) {
        for (const ViewNameColumn& column : data.dayData.nameColumns)
            ids.push_back(column.nameID);
    } else {
        for (const auto& entry : data.names)
            ids.push_back(entry.first);
    }
    EnumerateIDs(ids, receiver);
}

void CViewDoc::CVDNamesDoc::RemoveAll()
{
    // Tells no view and leaves the modified flag alone; announcing the change is up to the caller.
    Names().clear();
}

void CViewDoc::CVDNamesDoc::Add(const INamesSource& source)
{
    CDifflist all;
    source.Enumerate(all);
    const size_t before = Names().size();
    // A name already present keeps its flag, so adding a hidden name again does not show it. Only
    // new names start as shown.
    for (int32_t id : all)
        Names().emplace(id, 1);
    if (Names().size() == before)
        return;
    // The hint carries every id asked for, including those that were there before.
    m_owner.UpdateAllViews(nullptr, hintNamesAdded, &all);
    UpdateAllViews(nullptr, hintReloadAll);
    IViewDocHost* host = GetViewDocHost();
    // Events are requested only after the login is complete; before that the names are added
    // without them.
    if (host != nullptr && host->IsLoginComplete())
        m_owner.RequestShownEvents(source);
}

void CViewDoc::CVDNamesDoc::Delete(const INamesSource& source)
{
    CDifflist all;
    source.Enumerate(all);
    const size_t before = Names().size();
    for (int32_t id : all)
        Names().erase(id);
    if (Names().size() == before)
        return;
    // With 3 shown and 5 and 8 hidden, deleting 3 would leave nobody visible, so 5 is shown. A
    // list that has become empty stays empty.
    if (!Names().empty()) {
        bool anyShown = false;
        for (const auto& entry : Names())
            anyShown = anyShown || entry.second != 0;
        if (!anyShown) {
            // A view always shows somebody: the lowest id comes back.
            auto first = Names().begin();
            first->second = 1;
            CChangedlist shown;
            shown.AddIfAbsent(first->first);
            m_owner.SetModifiedFlag();
            m_owner.UpdateAllViews(nullptr, hintNamesShown, &shown);
        }
    }
    m_owner.UpdateAllViews(nullptr, hintNamesRemoved, &all);
    UpdateAllViews(nullptr, hintReloadAll);
}

// ---- date document -------------------------------------------------------------

void CViewDoc::CVDDateDoc::SetDate(const CDateTime& date)
{
    // Local midnight: days are 86400 s of local time, rounded down.
    int64_t day = date.value / kSecondsPerDay * kSecondsPerDay;
    // Division truncates towards zero, so times before the epoch land a day late: -1 gives 0 and
    // needs the step back to -86400.
    if (day > date.value)
        day -= kSecondsPerDay;
    m_date = CDateTime(day);
    // The date is stored before anyone is told, since the views and the host may read it while
    // they handle the notice.
    UpdateAllViews(nullptr, hintReloadAll);
    m_owner.UpdateAllViews(nullptr, hintDateChanged);
    if (IViewDocHost* host = GetViewDocHost())
        host->OnDateChanged(*this);
}

// ---- the document ----------------------------------------------------------------

CViewDoc::CViewDoc()
{
    // The creator is named by the same rule as in GetMyScheduleName; without an application it
    // stays at its default.
    if (CQuendra* app = GetQuendraApp()) {
        const std::string identity = app->GetIdentityName();
        m_data.creator.server = app->GetServerName();
        m_data.creator.name = identity.empty() ? app->GetUserName() : identity;
    }
}

// The flag is shared with a wait that may still be running, which holds its own reference and
// reads false from here on.
CViewDoc::~CViewDoc()
{
    *m_alive = false;
}

void CViewDoc::SetLegacyMetrics(const LegacyScreenMetrics& metrics)
{
    g_legacyMetrics = metrics;
}

void CViewDoc::SetWindowPlacement(const WindowPlacementBytes& placement)
{
    const ViewPlacement given = PlacementOf(placement);
    // An unchanged placement does not mark the document modified, so it causes no question about
    // saving.
    if (given == m_data.windowPlacement)
        return;
    m_data.windowPlacement = given;
    SetModifiedFlag();
}

void CViewDoc::OnViewOptionsChanged()
{
    // Reaches the document's own views and the names views, whereas RefreshAllViews goes to the
    // reminder views in place of the names views.
    UpdateAllViews(nullptr, hintViewOptionsChanged);
    m_namesDoc.UpdateAllViews(nullptr, hintReloadAll);
}

void CViewDoc::RefreshAllViews()
{
    UpdateAllViews(nullptr, hintViewOptionsChanged);
    RefreshReminders();
}

void CViewDoc::RefreshReminders()
{
    m_alarmsDoc.UpdateAllViews(nullptr, hintReloadAll);
}

void CViewDoc::UpdateNamesViews()
{
    m_namesDoc.UpdateAllViews(nullptr, hintReloadAll);
}

void CViewDoc::OnDBNotify(int32_t kind, CObject* hint)
{
    if (kind <= 0)
        return;
    // Kinds 1 to 3 concern one object; from 4 on the views reload everything and get the hint as
    // it came.
    if (kind >= 4) {
        UpdateAllViews(nullptr, hintReloadAll, hint);
        return;
    }
    const CQuendraDoc::Hint_Object* object = CDBDoc::GetObjectHint(hint);
    if (object == nullptr)
        return;
    const int64_t first = FirstHintOf(object->type);
    if (first == 0)
        return;
    Hint_objID id(static_cast<uint32_t>(object->id));
    // The reminder views receive the bare kind, 1 to 3, while the document's views below receive
    // the hint of the reminder range.
    if (object->type == DBOT_Alarm)
        m_alarmsDoc.UpdateAllViews(nullptr, kind, &id);
    // Kind 1 gives the first hint of the object's range and kind 3 the one two places further, so
    // a deleted event arrives as hintEventAdded + 2.
    UpdateAllViews(nullptr, first + kind - 1, &id);
}

// ---- names of the views ----------------------------------------------------------

void CViewDoc::AddNames(const CIDList& ids)
{
    for (int32_t id : ids) {
        // The two records are checked separately, as a name can be in one and not in the other; a
        // name already there keeps its place, size and flag.
        if (m_data.dayData.FindName(id) < 0) {
            ViewNameColumn column;
            column.SetName(id);
            m_data.dayData.nameColumns.push_back(std::move(column));
        }
        if (m_data.plannerData.FindName(id) < 0) {
            ViewNameRow row;
            row.SetName(id);
            m_data.plannerData.nameRows.push_back(std::move(row));
        }
    }
    SetModifiedFlag();
}

void CViewDoc::ForEachPlace(const CIDList& ids, void (DayViewData::*day)(int32_t),
                            void (PlannerViewData::*planner)(int32_t))
{
    // Indexes are looked up anew for each id, because removing an entry shifts those behind it. A
    // record without the name is left as it is.
    for (int32_t id : ids) {
        if (const int32_t index = m_data.dayData.FindName(id); index >= 0)
            (m_data.dayData.*day)(index);
        if (const int32_t index = m_data.plannerData.FindName(id); index >= 0)
            (m_data.plannerData.*planner)(index);
    }
    SetModifiedFlag();
}

void CViewDoc::RemoveNames(const CIDList& ids)
{
    ForEachPlace(ids, &DayViewData::RemoveName, &PlannerViewData::RemoveName);
}

void CViewDoc::HideNames(const CIDList& ids)
{
    ForEachPlace(ids, &DayViewData::HideName, &PlannerViewData::HideName);
}

void CViewDoc::ShowNames(const CIDList& ids)
{
    ForEachPlace(ids, &DayViewData::ShowName, &PlannerViewData::ShowName);
}

void CViewDoc::RequestShownEvents(const INamesSource& names)
{
    // Views that do not implement IShownEventsView are passed over.
    for (CView* view : GetViews())
        if (auto* schedule = dynamic_cast<IShownEventsView*>(view))
            schedule->RequestShownEvents(names);
}

std::set<std::string> CViewDoc::ShownServers() const
{
    std::set<std::string> servers;
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    // The user's own server belongs to the set even when none of the listed names is on it.
    if (me)
        servers.insert(me->GetUser().GetServer());
    CNamesList names;
    m_namesDoc.Enumerate(names);
    // Names that cannot be loaded add no server, and the set keeps a server shared by several
    // names once.
    for (int32_t id : names)
        if (const TAutoPtr<CScheduleName> name = LoadName(id))
            servers.insert(name->GetUser().GetServer());
    return servers;
}

void CViewDoc::PollShownServers(const TimeRange& range, const CNamesList& names, bool eventsOnly, bool namesOnly)
{
    IViewDocHost* host = GetViewDocHost();
    // Polling waits for all logins; a call made earlier does nothing and is not repeated from
    // here.
    if (host == nullptr || !host->AreAllServersLoggedIn() || !host->IsLoginComplete())
        return;
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    const std::string myServer = me ? me->GetUser().GetServer() : std::string();
    const std::string myName = me ? me->GetUser().GetName() : std::string();
    for (const std::string& server : ShownServers()) {
        if (!host->IsContactedServer(server))
            continue;
        // The user's name goes only to the user's own server; the others get an empty text.
        IViewDocHost::PollRequest request{range, names, server == myServer ? myName : std::string(),
                                          true, eventsOnly, false, namesOnly};
        host->Poll(server, request);
    }
}

bool CViewDoc::WaitForShownServers(ServerWaitTexts texts)
{
    // A reference of its own keeps the flag readable after the document is destroyed. The callback
    // captures this reference and not the document, and reports true once the document is gone.
    const std::shared_ptr<bool> alive = m_alive;
    if (IViewDocHost* host = GetViewDocHost())
        host->WaitForServers(ShownServers(), texts, [alive] { return !*alive; });
    // Nothing of the document may be touched once it is gone.
    return *alive;
}

void CViewDoc::CheckMissingNames()
{
    IViewDocHost* host = GetViewDocHost();
    CQuendra* app = GetQuendraApp();
    if (host == nullptr || app == nullptr)
        return;
    const std::string server = app->GetServerName();
    CIDList known;
    // Without the server's list nobody can be called missing, so the check ends here.
    if (!host->GetServerNameIDs(server, known))
        return;
    CNamesList names;
    m_namesDoc.Enumerate(names);
    std::vector<std::string> missing;
    for (int32_t id : names) {
        if (known.Contains(id))
            continue;
        // Names of other servers are not on this server's list.
        const TAutoPtr<CScheduleName> name = LoadName(id);
        // Names that cannot be loaded are not reported either, since their server is unknown.
        if (name && server == name->GetUser().GetServer())
            missing.emplace_back(name->GetUser().GetName());
    }
    if (missing.empty())
        return;
    host->ShowMissingNames(missing);
    host->EditNames(m_namesDoc);
}

// ---- new, open, save ---------------------------------------------------------------

bool CViewDoc::OnNewDocument()
{
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (me) {
        const CIDList mine{me->GetID()};
        m_namesDoc.Add(CIDListAsNamesSource(mine));
        // Add leaves a name that was already present but hidden as it is, so showing it takes this
        // second call.
        m_namesDoc.SetShown(CIDListAsNamesSource(mine), true);
        // A new view of one's own schedule is where every view starts.
        SetModifiedFlag(false);
    }
    IViewDocHost* host = GetViewDocHost();
    if (host != nullptr && host->IsNewDocumentFlagSet()) {
        // Asks for names only, so that they can arrive before the user is asked to choose.
        PollShownServers(TimeRange(), CNamesList(), false, true);
        // False means the document was destroyed during the wait: return at once without touching
        // a member.
        if (!WaitForShownServers(ServerWaitTexts::names))
            return false;
        if (!host->EditNames(m_namesDoc)) {
            // After this call only the local host pointer is used, so the rest does not depend on
            // the document still existing.
            host->RemoveDocument(*this);
            host->ShowNamesPalette();
            return false;
        }
    }
    m_dateDoc.SetDate(CDateTime());
    return true;
}

void CViewDoc::OnOpenDocument(const std::string& path)
{
    // Filled apart from m_data, so a file that fails halfway leaves the document's data as they
    // were.
    ViewDocData read;
    try {
        bool current = false;
        {
            FileArchive peek(path, Archive::load);
            uint8_t magic[4] = {};
            // A file of fewer than four bytes cannot hold the mark and is passed on as not
            // current.
            if (peek.Remaining() >= sizeof magic) {
                peek.Read(magic, sizeof magic);
                current = HasViewFileMagic(magic, sizeof magic);
            }
        }
        // Opened a second time so that reading starts at the first byte again; the peek is closed
        // by then.
        FileArchive archive(path, Archive::load);
        ReadViewFile(archive, current, read, g_legacyMetrics);
    } catch (const ArchiveError& error) {
        // These causes point to the contents and choose the message about the format; other causes
        // get the general one. Either way the caller receives CDocumentNotOpened.
        const bool format = error.GetCause() == ArchiveError::endOfFile ||
                            error.GetCause() == ArchiveError::badIndex ||
                            error.GetCause() == ArchiveError::badLength;
        AfxMessageBox(LoadStringResource(format ? kUnexpectedFormat : kFailedToOpen), MB_ICONEXCLAMATION);
        throw CDocumentNotOpened(error.what());
    } catch (const std::exception& error) {
        AfxMessageBox(LoadStringResource(kFailedToOpen), MB_ICONEXCLAMATION);
        throw CDocumentNotOpened(error.what());
    }
    m_data = std::move(read);
    SetPathName(path);
    if (IViewDocHost* host = GetViewDocHost())
        host->AddToRecentFiles(path);
    SetModifiedFlag(false);
    m_dateDoc.SetDate(CDateTime());
    // Comes after the new data are in place and the modified flag is cleared, because the user may
    // edit the names here and a flag set by that must last.
    CheckMissingNames();
}

bool CViewDoc::WriteFile(const std::string& path)
{
    MemoryArchive archive;
    try {
        // The whole file is built in memory first, so an archive error is found before anything on
        // disk is touched.
        WriteViewFile(archive, m_data);
    } catch (const ArchiveError&) {
        return false;
    }
    const std::vector<uint8_t>& bytes = archive.Buffer();
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

CViewDoc::SaveOutcome CViewDoc::Save(const std::string& path)
{
    std::string target = path;
    // An empty path asks the user for one. Cancelling is kept apart from failing, as it calls for
    // no error message.
    if (target.empty()) {
        FileSaveRequest request;
        // Proposes the present path, or the title for a document that has never had one.
        request.fileName = GetPathName().empty() ? GetTitle() : GetPathName();
        request.defaultExtension = "qds";
        request.filter = "Schedules (*.qds)|*.qds||";
        request.initialDir = PathsSettings[idxDocDir];
        request.pathMustExist = true;
        if (!GetPrompt().ChooseFileToSave(request, target) || target.empty())
            return SaveOutcome::cancelled;
    }
    CQuendra* app = GetQuendraApp();
    if (app != nullptr)
        app->BeginWaitCursor();
    const bool written = WriteFile(target);
    if (app != nullptr)
        app->EndWaitCursor();
    if (!written) {
        // Only the temporary file was ever written: the old file is intact.
        AfxMessageBox(LoadStringResource(kFailedToSave), MB_ICONEXCLAMATION);
        return SaveOutcome::failed;
    }
    // Path, recent files and modified flag change only after a successful write; after a failure
    // the document still counts as unsaved.
    SetPathName(target);
    if (IViewDocHost* host = GetViewDocHost())
        host->AddToRecentFiles(target);
    SetModifiedFlag(false);
    // The folder is remembered as the starting point of the next save dialog.
    PathsSettings.Write(idxDocDir, std::filesystem::path(target).parent_path().string());
    return SaveOutcome::saved;
}

bool CViewDoc::DoSave(const std::string& path)
{
    // Cancelled and failed both become false, so SaveModified treats either as not saved.
    return Save(path) == SaveOutcome::saved;
}

bool CViewDoc::OnSaveDocument(const std::string& path)
{
    return DoSave(path);
}

void CViewDoc::OnFileSave()
{
    // A document without a path gets the dialog here too, because Save asks whenever the path is
    // empty.
    if (Save(GetPathName()) == SaveOutcome::failed)
        AfxMessageBox(LoadStringResource(kUnableToSave), MB_ICONSTOP);
}

void CViewDoc::OnFileSaveAs()
{
    // The empty path forces the dialog even when the document has a file.
    if (Save(std::string()) == SaveOutcome::failed)
        AfxMessageBox(LoadStringResource(kUnableToSave), MB_ICONSTOP);
}

bool CViewDoc::SaveModified()
{
    // True means the caller may go on, because the changes are saved, given up or absent; false
    // means it must stop.
    if (!IsModified())
        return true;
    // Automatic saving needs a known path; a document that has none still leads to the question.
    if (OptionsBoolSettings[idxAutoSave] != 0 && !GetPathName().empty())
        return DoSave(GetPathName());
    std::string question = LoadStringResource(kAskToSave);
    if (const size_t at = question.find("%1"); at != std::string::npos)
        question.replace(at, 2, GetTitle());
    switch (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return DoSave(GetPathName());
    case IDNO: return true;
    // Cancel, like any other answer, keeps the changes and stops the caller.
    default: return false;
    }
}
