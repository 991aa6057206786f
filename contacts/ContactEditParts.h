// What the contact editor's pages share: the host they report to (the record
// pane), a clickable link label, and the guard that keeps a fill of the
// controls from counting as the user's edit.
#pragma once

#include <cstdint>
#include <functional>

#include <QLabel>

#include "platform/ui/PropertySheet.h"

class CContact;
class CDialog;
class IScheduleServer;
class QWidget;

// The record pane's side of the editor: the shown contact, its rights, and
// the start and changes of an edit.
class IContactEditHost {
public:
    virtual ~IContactEditHost() = default;
    // -1 for a new, unsaved contact.
    virtual int32_t GetCurrentContactId() const = 0;
    virtual bool CanEditContacts() const = 0;
    virtual bool CanAddContacts() const = 0;
    // Takes the server lock when needed; false: the record may not be edited.
    virtual bool BeginRecordEdit() = 0;
    virtual void NotifyRecordChanged() = 0;
    virtual void SetCurrentContactMarked(bool marked) = 0;
    // Moves the keyboard focus out of the editor (a refused edit).
    virtual void TakeFocus() = 0;
    // Whether the current identity's server is connected.
    virtual bool IsServerConnected() const = 0;
};

// A label the user clicks to open a link (blue, underlined).
class CContactLinkLabel : public QLabel {
public:
    explicit CContactLinkLabel(const QString& text, QWidget* parent = nullptr);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Set while the program writes the controls; the change signals it causes
// are not the user's.
class CFillGuard {
public:
    explicit CFillGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~CFillGuard() { m_flag = m_old; }
    CFillGuard(const CFillGuard&) = delete;
    CFillGuard& operator=(const CFillGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The notice line's text for a contact that may not be edited or is not
// reconciled; empty when nothing is to be said.
uint32_t ContactNoticeString(bool editable, bool isNew, int16_t reconcileState);
// The reconcile state of a stored contact (0 when it is missing or new).
int16_t StoredReconcileState(class IScheduleServer& service, int32_t contactId);

// The edit box of page that has the keyboard focus (a line or a multi-line
// box, not a combo box's own), or nullptr.
QWidget* FocusedPageEdit(const QWidget* page);
enum class EditAction { Undo, Cut, Copy, Paste };
// Whether the box can take back its last change.
bool EditBoxCanUndo(QWidget* box);
// Whether the box takes a paste of what the system clipboard offers now.
bool EditBoxCanPaste(QWidget* box);
// Runs the action on the box through the widget (which refuses to cut or
// copy a password box's text); false when there is no box or nothing to undo.
bool RunEditAction(QWidget* box, EditAction action);

// What both editor pages do alike: the edit commands on their focused box,
// the start of an edit when a box takes the focus, and counting the user's
// changes (never the program's fills).
class CContactEditPage : public CPropertyPage {
public:
    CContactEditPage(uint32_t templateId, const std::string& title, IScheduleServer& service, IContactEditHost& host);

    bool IsEditFocused() const;
    bool CanUndo() const;
    bool CanPaste() const;
    bool EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    // Unsaved changes since the contact was shown.
    bool PageModified() const { return m_modified; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnUserChange();
    // Editable, and the notice line's text for the shown contact.
    bool ApplyNotice(QLabel& notice) const;

    IScheduleServer& m_service;
    IContactEditHost& m_host;
    bool m_modified = false;
    bool m_filling = false;
};
