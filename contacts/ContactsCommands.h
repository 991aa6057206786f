// The contacts view's commands: record navigation, new, save, delete, marks,
// list filters, the clipboard, a new event for the current contact, find,
// select contacts and export. The frame routes them here after its own.
// Enable, check and text rules are one table over a snapshot of the view's
// state, so that they can be checked without windows.
#pragma once

#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/IDList.h"
#include "platform/ui/Commands.h"

class CContact;
class CContactsController;
class CContactQuendraView;
class IContactRecordPane;
class IScheduleServer;

// What the enable and check rules read.
struct ContactCommandState {
    bool listReady = false;
    int shownTab = 0;     // 0 Contacts, 1 Found
    int viewFilter = 0;   // 0 all, 1 marked, 2 mine
    size_t foundCount = 0;
    int rowCount = 0;
    bool hasCurrent = false;
    bool deletable = false;
    bool newRight = true;
    int activePage = 0;   // 0 Main, 1 Details
    bool editFocused = false;
    bool canUndo = false;
    bool modified = false;  // either page
    bool markedPublic = false;
    bool unreconciled = false;
    bool clipboardText = false;  // the focused edit box takes a paste
    bool clipboardContact = false;
};

// Applies the rules of a view command to ui; false for an id that is not
// one of the view's.
bool UpdateContactCommand(uint32_t id, const ContactCommandState& state, CCmdUI& ui);

// Local seconds rounded up to the next half hour; a time on one stays.
int64_t RoundUpToHalfHour(int64_t seconds);

// The first fault of a contact's texts (a column would cut it, or it holds
// a "<"), or empty.
std::string CheckContactRecordTexts(const CContact& contact);

class CContactsCommands : public CCmdTarget {
public:
    CContactsCommands(CContactQuendraView& view, IContactRecordPane& record, CContactsController* controller,
                      IScheduleServer& service);

    // The rules' input, read now; the costly parts only for the ids that need them.
    ContactCommandState ReadState(uint32_t id) const;

    void OnNew();
    void OnDelete();
    void OnDeleteMarked();
    void OnMarkAll();
    void OnUnmarkAll();
    void OnNextPane();
    void OnCopy();
    void OnCut();
    void OnCopyLabel();
    void OnPaste();
    void OnNewEventWithContact();
    void OnFind();
    void OnFindUnreconciled();
    void OnSelectContacts();
    void OnExport();

    // Now in local seconds; tests set a fixed clock (0: the real one).
    static void SetNowForTests(int64_t now);

private:
    void Register();
    void ShownNames(CIDList& names) const;
    // Puts the current contact on the clipboard; false when it is gone.
    bool CopyCurrent(bool label);
    void ReportNoDeleteRight(const CContact& contact);

    // Whether the shown names have any contact of a kind the cache reads
    // (marked public ones, unreconciled ones): asked for the bars' states
    // every second while the window is open, read again only when the names
    // or the cache's rows changed.
    struct CachedAnswer {
        int64_t writes = -1;
        CIDList names;
        bool any = false;
    };
    bool AnyIDs(CachedAnswer& answer, const std::function<void(const CIDList&, CIDList&)>& read) const;

    CContactQuendraView& m_view;
    IContactRecordPane& m_record;
    CContactsController* m_controller;
    IScheduleServer& m_service;
    mutable CachedAnswer m_markedPublic;
    mutable CachedAnswer m_unreconciled;
};
