/*
 * Holds what the contacts window remembers and turns data notices into numbered view hints. The
 * names list is no store of its own: it edits the map inside the document's state, so serializing
 * the state covers it. Changes are compared before the modified flag goes up, so the flag means a
 * real difference from the file. Opening runs in a fixed order: defaults, file, flag cleared, then
 * the shown names rebuilt against present permissions, so after a good open only that rebuild can
 * leave the document modified.
 */
#include "contacts/ContactsDoc.h"

#include <algorithm>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactPickers.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleName.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"

namespace {

// Receives ids in order into a plain list (shown or not).
class CIDCollector : public INamesReceiver {
public:
    void Receive(int32_t nameID) override { ids.Add(nameID); }
    CIDList ids;
};

}  // namespace

int32_t CurrentPersonNameID()
{
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr)
        return 0;
    TAutoPtr<CScheduleName> person;
    person.Reset(CurrentPersonName(*app));
    // 0 stands for no known person; OnNewDocument then leaves the names list empty.
    return person ? person->GetID() : 0;
}

CIDList ContactNameCandidates()
{
    CIDList ids;
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr)
        return ids;
    CContactedServer* entry = app->FindContactedServer(app->GetServerName());
    // An entry whose remote server object is missing counts as not contacted and falls through to
    // the cache. Without a schedule server either, the list stays empty.
    if (entry != nullptr && entry->GetRemoteServer() != nullptr)
        entry->GetRemoteServer()->GetNameIDs(ids);
    else if (IScheduleServer* service = app->GetScheduleServer())
        service->GetNonGroupNameIDs(ids);
    return ids;
}

// ---- shown names -------------------------------------------------------------

void CContactQuendraDoc::CCQNamesDoc::Enumerate(INamesReceiver& receiver) const
{
    // A copy: a receiver may change the map.
    const std::map<uint32_t, bool> names = Names();
    // Names are passed on whether their flag is on or off, so a receiver that wants only shown
    // ones must ask IsNameShown.
    for (const auto& [id, shown] : names)
        receiver.Receive(static_cast<int32_t>(id));
}

void CContactQuendraDoc::CCQNamesDoc::Add(const INamesSource& source)
{
    class CAdder : public INamesReceiver {
    public:
        explicit CAdder(std::map<uint32_t, bool>& names) : m_map(names) {}
        // emplace leaves an existing id alone, so a name that was switched off stays off when it
        // is added again.
        void Receive(int32_t id) override { m_map.emplace(static_cast<uint32_t>(id), true); }

    private:
        std::map<uint32_t, bool>& m_map;
    };
    const size_t before = Names().size();
    CAdder adder(Names());
    source.Enumerate(adder);
    if (Names().size() == before)
        return;
    CCQDifflist added;
    // The source is walked a second time, so it must give the same ids twice. With 5 listed and a
    // source of 5 and 8, the count goes from 1 to 2 and the hint carries both ids. The hint is a
    // local, so a view must not keep its address.
    source.Enumerate(added);
    m_owner.UpdateAllViews(nullptr, hintNamesAdded, &added);
    m_owner.SetModifiedFlag();
}

void CContactQuendraDoc::CCQNamesDoc::Delete(const INamesSource& source)
{
    class CDeleter : public INamesReceiver {
    public:
        explicit CDeleter(std::map<uint32_t, bool>& names) : m_map(names) {}
        void Receive(int32_t id) override { m_map.erase(static_cast<uint32_t>(id)); }

    private:
        std::map<uint32_t, bool>& m_map;
    };
    const size_t before = Names().size();
    CDeleter deleter(Names());
    source.Enumerate(deleter);
    // Erasing an absent id does nothing, so an equal count means no id was listed and neither
    // views nor flag need to hear of it.
    if (Names().size() == before)
        return;
    CCQDifflist removed;
    source.Enumerate(removed);
    m_owner.UpdateAllViews(nullptr, hintNamesRemoved, &removed);
    m_owner.SetModifiedFlag();
}

bool CContactQuendraDoc::CCQNamesDoc::IsNameShown(int32_t nameID) const
{
    const auto found = Names().find(static_cast<uint32_t>(nameID));
    return found != Names().end() && found->second;
}

void CContactQuendraDoc::CCQNamesDoc::SetNamesShown(const CIDList& ids, bool shown)
{
    bool changed = false;
    for (int32_t id : ids) {
        const auto found = Names().find(static_cast<uint32_t>(id));
        // An id that is not listed is skipped, not inserted; setting a flag to the value it has
        // does not mark the document.
        if (found != Names().end() && found->second != shown) {
            found->second = shown;
            changed = true;
        }
    }
    if (changed)
        m_owner.SetModifiedFlag();
}

// Works on copies until OK, then applies only the differences. With 3 and 5 listed and 5 and 9
// chosen, 3 is deleted, 9 is added, and 5 keeps its shown flag.
bool CContactQuendraDoc::CCQNamesDoc::Edit(CWnd* parent)
{
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr)
        return false;
    app->BeginWaitCursor();
    CContactSelectDlg dialog(parent);
    for (int32_t id : ContactNameCandidates()) {
        TAutoPtr<CScheduleName> name = LoadName(id);
        if (!name || !name->IsPerson())
            continue;
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(app->GetMyPermissionSlip(*name));
        if (slip && slip->CanViewOwnerContacts())
            dialog.offeredNames.Add(id);
    }
    CIDCollector present;
    Enumerate(present);
    dialog.chosenNames = present.ids;
    // The wait cursor covers the loading of names and slips and has to end before the dialog waits
    // for the user.
    app->EndWaitCursor();
    if (dialog.DoModal() != IDOK)
        return false;
    CIDList gone;
    for (int32_t id : present.ids)
        if (!dialog.chosenNames.Contains(id))
            gone.Add(id);
    CIDList added;
    for (int32_t id : dialog.chosenNames)
        if (Names().count(static_cast<uint32_t>(id)) == 0)
            added.Add(id);
    // An empty difference changes no count, so OK on an unchanged choice sends no hint and leaves
    // the document unmarked.
    Delete(CIDListAsNamesSource(gone));
    Add(CIDListAsNamesSource(added));
    return true;
}

// ---- document ----------------------------------------------------------------

CContactQuendraDoc::CContactQuendraDoc() = default;

CContactQuendraDoc::CContactQuendraDoc(CQuendraDoc& source, HWND parent) : CDBDoc(source, parent) {}

void CContactQuendraDoc::SetDefaults()
{
    m_state = ContactsState();
    m_readFromFile = false;
}

bool CContactQuendraDoc::OnNewDocument()
{
    SetDefaults();
    // Cleared before the own name goes in; the other way round, the mark that Add sets would be
    // lost.
    SetModifiedFlag(false);
    // Marks the document: a new one is written when the window closes.
    if (const int32_t person = CurrentPersonNameID(); person != 0) {
        CIDList own;
        own.Add(person);
        m_names.Add(CIDListAsNamesSource(own));
    }
    return true;
}

bool CContactQuendraDoc::OnOpenDocument(const std::filesystem::path& path)
{
    // Defaults come first, so nothing from an earlier document is left where a damaged file breaks
    // off.
    SetDefaults();
    try {
        FileArchive archive(path.string(), Archive::load);
        Serialize(archive);
    } catch (const std::exception&) {
        AfxMessageBox(LoadStringResource(61728), MB_ICONEXCLAMATION);
        SetModifiedFlag(false);
        return false;
    }
    m_readFromFile = true;
    SetModifiedFlag(false);
    // Must follow the clearing of the flag, because dropping a name has to leave the document
    // modified.
    RebuildShownNames();
    return true;
}

bool CContactQuendraDoc::OnSaveDocument(const std::filesystem::path& path)
{
    // The bytes are complete in memory before the path is touched, so a failure while serializing
    // leaves the existing file as it was.
    MemoryArchive archive;
    Serialize(archive);
    const std::vector<uint8_t>& bytes = archive.Buffer();
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        AfxMessageBox(LoadStringResource(61698), MB_ICONEXCLAMATION);
        return false;
    }
    // Reached only after a good write; a failed one keeps the flag, and the changes still count as
    // unsaved.
    SetModifiedFlag(false);
    return true;
}

void CContactQuendraDoc::Serialize(Archive& archive)
{
    if (archive.IsStoring())
        WriteContactsState(archive, m_state);
    else
        ReadContactsState(archive, m_state);
}

void CContactQuendraDoc::RebuildShownNames()
{
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr)
        return;
    TAutoPtr<CScheduleName> person;
    person.Reset(CurrentPersonName(*app));
    // Dropping the own name and adding it back is no change to keep.
    const std::map<uint32_t, bool> before = m_state.names;
    const bool wasModified = IsModified();
    const CIDList candidates = ContactNameCandidates();
    CIDCollector present;
    m_names.Enumerate(present);
    CIDList gone;
    for (int32_t id : present.ids) {
        TAutoPtr<CScheduleName> name = LoadName(id);
        // Without a person no name can be kept, and the list then ends empty, since there is no
        // own name to put back either.
        bool keep = name && person && candidates.Contains(id);
        if (keep) {
            TAutoPtr<CPermissionSlip> slip;
            slip.Reset(app->GetPermissionSlip(*name, *person));
            keep = slip && slip->CanViewOwnerContacts();
        }
        if (!keep)
            gone.Add(id);
    }
    m_names.Delete(CIDListAsNamesSource(gone));
    if (m_names.GetCount() == 0 && person) {
        CIDList own;
        own.Add(person->GetID());
        m_names.Add(CIDListAsNamesSource(own));
    }
    // Compares with the copy taken at the start. If the own name was the only entry and was
    // dropped and added again, the map is equal and the old flag returns, though the views did get
    // hints 26 and 25. If it had been switched off, it comes back shown, which counts as a change.
    if (m_state.names == before)
        SetModifiedFlag(wasModified);
}

// Each object type owns three hint numbers in a row and kind, 1 to 3, picks one: an event with
// kind 2 gives 10 + 2 - 1 = 11. Kinds above 3 go on as hint 0 with the original object; kind 0 and
// unlisted types are dropped.
void CContactQuendraDoc::OnDBNotify(int32_t kind, CObject* hint)
{
    if (kind == 0)
        return;
    if (kind > 3) {
        UpdateAllViews(nullptr, 0, hint);
        return;
    }
    const CQuendraDoc::Hint_Object* object = GetObjectHint(hint);
    if (object == nullptr)
        return;
    int64_t first = 0;
    switch (object->type) {
    case DBOT_Contact: first = 1; break;
    case DBOT_Category: first = 4; break;
    case DBOT_CustomField: first = 7; break;
    case DBOT_Event: first = 10; break;
    case DBOT_Name: first = 13; break;
    case DBOT_PermissionSlip: first = 16; break;
    case DBOT_Label: first = 19; break;
    case DBOT_Keyword: first = 22; break;
    default: return;
    }
    Hint_objID idHint(static_cast<uint32_t>(object->id));
    UpdateAllViews(nullptr, first + kind - 1, &idHint);
}

void CContactQuendraDoc::OnContactDeleted(int32_t contactID)
{
    ObjectHint removed(CQuendraDoc::Hint_Object{DBOT_Contact, contactID});
    // Kind 3 on a contact gives 1 + 3 - 1 = 3, the hint number of an ordinary removal notice.
    OnDBNotify(3, &removed);
}

void CContactQuendraDoc::SetWindowPlacement(const ViewPlacement& placement)
{
    // The frame calls this from its move and resize events, so equal placements are common and
    // must not mark the document.
    if (placement == m_state.placement)
        return;
    m_state.placement = placement;
    SetModifiedFlag();
}

void CContactQuendraDoc::SetSortColumn(int32_t column, int32_t direction)
{
    if (column == m_state.sortColumn && direction == m_state.sortDirection)
        return;
    m_state.sortColumn = column;
    m_state.sortDirection = direction;
    SetModifiedFlag();
}

void CContactQuendraDoc::SetColumnOrder(const ColumnOrder& order)
{
    if (order == m_state.columnOrder)
        return;
    m_state.columnOrder = order;
    SetModifiedFlag();
}

bool CContactQuendraDoc::SetSplitterPosition(int32_t position)
{
    // The result tells the caller whether the position was new.
    if (position == m_state.splitter)
        return false;
    m_state.splitter = position;
    SetModifiedFlag();
    return true;
}
