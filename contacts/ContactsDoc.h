// The contacts window's document: what the window remembers from one opening
// to the next (placement, list sort and column order, splitter, print
// options, whose contacts are shown), stored in "quendra.qdc"
// (ContactsState.h). It turns the data service's object notices into
// numbered hints for its views.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "app/NamesList.h"
#include "contacts/ContactsState.h"
#include "model/DBDoc.h"
#include "views/framework/ViewFile.h"

class CWnd;

class CContactQuendraDoc : public CDBDoc {
public:
    static constexpr int32_t kColumnCount = ContactsState::kColumnCount;
    using ColumnOrder = ContactsState::ColumnOrder;

    // Hints to the views beyond the object hints 1 to 24 (see OnDBNotify).
    enum Hint : int64_t {
        hintNamesAdded = 25,
        hintNamesRemoved = 26,
        hintIdentityChanged = 27,
    };

    // The names whose contacts the window lists: name id to shown flag, in
    // ascending id order.
    class CCQNamesDoc : public CNamesDoc {
    public:
        explicit CCQNamesDoc(CContactQuendraDoc& owner) : m_owner(owner) {}

        void Enumerate(INamesReceiver& receiver) const override;
        void RemoveAll() override { Names().clear(); }
        // New ids come in shown; hint 25 with every id of source when any
        // was new.
        void Add(const INamesSource& source) override;
        // Hint 26 with every id of source when any was there.
        void Delete(const INamesSource& source) override;
        // The Contact Selection dialog over the names the user may list.
        bool Edit(CWnd* parent) override;
        bool IsNameShown(int32_t nameID) const override;
        // Changes the flags of ids already present; no hint.
        void SetNamesShown(const CIDList& ids, bool shown) override;
        int32_t GetCount() const override { return static_cast<int32_t>(Names().size()); }

    private:
        std::map<uint32_t, bool>& Names() { return m_owner.m_state.names; }
        const std::map<uint32_t, bool>& Names() const { return m_owner.m_state.names; }

        CContactQuendraDoc& m_owner;
    };

    // The names of hints 25 and 26.
    class Hint_nameList : public CObject {};
    class CCQDifflist : public Hint_nameList, public CNamesList {};

    // Attaches to the application's data service.
    CContactQuendraDoc();
    // For a given source document and parent window (tests).
    CContactQuendraDoc(CQuendraDoc& source, HWND parent);

    // A new document: defaults, and the user's own person name shown.
    bool OnNewDocument();
    // Reads the file, then rebuilds the shown names. A damaged file is
    // reported and gives false, keeping what was read before the damage.
    bool OnOpenDocument(const std::filesystem::path& path);
    // Writes the whole file at once; false (reported) when that fails.
    bool OnSaveDocument(const std::filesystem::path& path);
    void Serialize(Archive& archive);
    // Drops names the user may no longer list; the own name when none is left.
    void RebuildShownNames();
    void OnDBNotify(int32_t kind, CObject* hint) override;
    // A contact the user deleted that the cache keeps as a delete until its
    // server confirms (no notice comes until then): the views drop it as
    // they drop a removed one.
    void OnContactDeleted(int32_t contactID);

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    const std::filesystem::path& GetPathName() const { return m_path; }
    void SetPathName(const std::filesystem::path& path) { m_path = path; }
    bool WasReadFromFile() const { return m_readFromFile; }

    // Each stores and marks the document only on a change.
    void SetWindowPlacement(const ViewPlacement& placement);
    void SetSortColumn(int32_t column, int32_t direction);
    void SetColumnOrder(const ColumnOrder& order);
    bool SetSplitterPosition(int32_t position);

    const ViewPlacement& GetWindowPlacement() const { return m_state.placement; }
    int32_t GetSortColumn() const { return m_state.sortColumn; }
    int32_t GetSortDirection() const { return m_state.sortDirection; }
    const ColumnOrder& GetColumnOrder() const { return m_state.columnOrder; }
    int32_t GetSplitterPosition() const { return m_state.splitter; }
    const ContactsState& GetState() const { return m_state; }
    CCQNamesDoc& GetNamesDoc() { return m_names; }
    const CCQNamesDoc& GetNamesDoc() const { return m_names; }

    // Copied into and out of the print options dialog.
    ContactPrintOptions& PrintOptions() { return m_state.printOptions; }

private:
    void SetDefaults();

    ContactsState m_state;
    CCQNamesDoc m_names{*this};
    bool m_modified = false;
    bool m_readFromFile = false;
    std::filesystem::path m_path;
};

// The user's own person name on the current server (the identity name, or
// the user name without one); 0 without an application.
int32_t CurrentPersonNameID();
// The names whose contacts the user may choose to list: the non-group names
// the current server sent with its last names fetch, or every non-group name
// of the cache when that server is not contacted.
CIDList ContactNameCandidates();
