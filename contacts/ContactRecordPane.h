// The contract between the contacts view and its record pane: what the view
// asks of the pane, and what the pane asks back of the view while the user
// edits a record.
#pragma once

#include <cstdint>

// The record pane's operations that the view, its commands and the module call.
class IContactRecordPane {
public:
    virtual ~IContactRecordPane() = default;

    // After the view's first layout: sizing requests before it are ignored.
    virtual void MarkReady() {}
    // The extent the pane scrolls (the view passes 685 x 455).
    virtual void SetContentSize(int /*width*/, int /*height*/) {}
    // Loads the contact (-1: an empty record) and ends any edit.
    virtual void ShowRecord(int32_t contactId) = 0;
    // Loads the contact again; the editing state stays.
    virtual void ReloadRecord(int32_t contactId) = 0;
    virtual void ClearRecord() = 0;
    // Ends a pending edit: asking Yes/No first when ask is set, saving without asking otherwise.
    virtual void EndEdit(bool /*ask*/) {}
    // Before the view shows another record: false means stay on this one.
    virtual bool CanLeaveRecord() = 0;
    // Reverts a pending edit, or releases the view's lock when nothing changed.
    virtual void CancelEdit() {}
    virtual void FocusFirstField() {}
    virtual void SetMarked(bool /*marked*/) {}
    virtual void ApplyFonts() {}
    virtual void RefreshCategories() = 0;
    virtual void RefreshCustomFields() = 0;
    // The linked events' times again, as the zone now chosen tells them.
    virtual void RefreshLinkedEvents() {}
    // The server of the current identity was connected or lost.
    virtual void UpdateWebLoginAvailability() {}

    // The edit state the view's commands and the idle check read.
    virtual bool IsEditing() const { return false; }
    // Local seconds of the last edit activity, 0 when no edit is under way.
    virtual int64_t LastEditTime() const { return 0; }

    // The editor sheet, for the Edit menu and the page commands: the active page
    // (0 Main, 1 Details), whether an edit box of it has the focus and can undo,
    // and whether a page has unsaved changes.
    virtual int ActivePage() const { return 0; }
    virtual bool IsEditFocused() const { return false; }
    virtual bool CanUndo() const { return false; }
    // Whether the focused edit box takes a paste of what the system clipboard
    // offers now (the box pastes from there, not from the program's own).
    virtual bool CanPaste() const { return false; }
    virtual bool IsPageModified(int /*page*/) const { return false; }
    virtual void EditUndo() {}
    virtual void EditCut() {}
    virtual void EditCopy() {}
    virtual void EditPaste() {}
    virtual void ShowMainPage() {}
    virtual void ShowDetailsPage() {}
};

// What the record pane calls on the view.
class IContactRecordHost {
public:
    virtual ~IContactRecordHost() = default;
    // The view's current contact, -1 for none or for a new record being entered.
    virtual int32_t GetCurrentContact() const = 0;
    // The view's rights on the shown record: the editor follows them, so that
    // the view's guards and the editor agree on what may be typed.
    virtual bool IsRecordEditable() const { return true; }
    virtual bool HasNewContactRight() const { return true; }
    // Locks the current contact on the server for editing: true when there is no
    // current contact or the lock is held; false when the server refused.
    virtual bool EnsureEditLock(bool resendPending) = 0;
    virtual void ReleaseEditLockIfHeld() = 0;
    // The pane saved a new contact: it becomes current and the list selects it.
    virtual void AdoptContact(int32_t contactId) = 0;
    // The user toggled the record's mark box.
    virtual void OnRecordMarkChanged(bool marked) = 0;
    // Shows another contact (-1: none, which also clears the list selection).
    virtual void ShowContact(int32_t contactId) = 0;
    // When the record pane is hidden, switches to the list-and-record layout.
    virtual void ShowRecordLayout() = 0;
};
