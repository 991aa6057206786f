/*
 * Gives the two editor pages their common behaviour between the Qt boxes and the host pane. Focus
 * entering a box, or a typing key in a spin box, passes through the event filter to the host,
 * which may refuse the edit; changes go to the host through OnUserChange, and m_filling mutes
 * these paths while the program writes the controls. The edit commands look up the focused box at
 * the moment of the call, so they do nothing when the focus lies elsewhere. The notice text
 * follows from the rights and the stored reconcile state.
 */
#include "contacts/ContactEditParts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "res/StringTable.h"

CContactLinkLabel::CContactLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));
    setCursor(Qt::PointingHandCursor);
}

void CContactLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the label and released outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

namespace {

// Whether a key pressed in a field types into it (rather than moving in it).
bool TypesIntoField(const QKeyEvent& key)
{
    // These come before the modifier test, which would turn away Paste and Cut for their Ctrl key,
    // and before the text test, since Backspace and Delete bring no printable character.
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut) || key.key() == Qt::Key_Backspace ||
        key.key() == Qt::Key_Delete)
        return true;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text[0].isPrint();
}

}  // namespace

// The right to edit is tested first, then newness, then the state: an editable contact in state 6
// gives 33455, a new one that may not be edited gives 33458 whatever its state, and a stored one
// in state 7 gives 271. 0 stands for no notice.
uint32_t ContactNoticeString(bool editable, bool isNew, int16_t reconcileState)
{
    if (editable)
        return reconcileState == 6 ? 33455 : 0;
    if (isNew)
        return 33458;
    return reconcileState == 7 ? 271 : 33411;
}

int16_t StoredReconcileState(IScheduleServer& service, int32_t contactId)
{
    if (contactId < 0)
        return 0;
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(contactId));
    return contact ? static_cast<int16_t>(contact->Reconciled) : int16_t{0};
}

// Only a direct child of the page counts. The line edit inside a combo box has the combo box as
// its parent and so drops out.
QWidget* FocusedPageEdit(const QWidget* page)
{
    QWidget* focus = QApplication::focusWidget();
    if (page == nullptr || focus == nullptr || focus->parentWidget() != page)
        return nullptr;
    return dynamic_cast<QLineEdit*>(focus) != nullptr || dynamic_cast<QPlainTextEdit*>(focus) != nullptr ? focus
                                                                                                          : nullptr;
}

// A null box is fine here and in the functions below: both casts then give null and the answer is
// false.
bool EditBoxCanUndo(QWidget* box)
{
    if (auto* line = dynamic_cast<QLineEdit*>(box))
        return line->isUndoAvailable();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(box))
        return text->document()->isUndoAvailable();
    return false;
}

bool EditBoxCanPaste(QWidget* box)
{
    // Only text on the clipboard counts for a line edit; a copied picture alone gives false.
    if (auto* line = dynamic_cast<QLineEdit*>(box))
        return !line->isReadOnly() && !QGuiApplication::clipboard()->text().isEmpty();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(box))
        return text->canPaste();
    return false;
}

bool RunEditAction(QWidget* box, EditAction action)
{
    // Undo is tested up front so that false tells the caller nothing was taken back. The other
    // actions answer true once a box is found, even when a cut had no selection to work on.
    if (action == EditAction::Undo && !EditBoxCanUndo(box))
        return false;
    if (auto* line = dynamic_cast<QLineEdit*>(box)) {
        // A password box's text stays where it is.
        if (line->echoMode() != QLineEdit::Normal && (action == EditAction::Cut || action == EditAction::Copy))
            return false;
        switch (action) {
        case EditAction::Undo: line->undo(); break;
        case EditAction::Cut: line->cut(); break;
        case EditAction::Copy: line->copy(); break;
        case EditAction::Paste: line->paste(); break;
        }
        return true;
    }
    if (auto* text = dynamic_cast<QPlainTextEdit*>(box)) {
        switch (action) {
        case EditAction::Undo: text->undo(); break;
        case EditAction::Cut: text->cut(); break;
        case EditAction::Copy: text->copy(); break;
        case EditAction::Paste: text->paste(); break;
        }
        return true;
    }
    return false;
}

CContactEditPage::CContactEditPage(uint32_t templateId, const std::string& title, IScheduleServer& service,
                                   IContactEditHost& host)
    : CPropertyPage(templateId, title), m_service(service), m_host(host)
{
}

bool CContactEditPage::IsEditFocused() const
{
    // A page whose controls are not built yet has no box to ask, so this test comes first here and
    // in the commands below.
    return IsBuilt() && FocusedPageEdit(this) != nullptr;
}

bool CContactEditPage::CanUndo() const
{
    return IsBuilt() && EditBoxCanUndo(FocusedPageEdit(this));
}

bool CContactEditPage::CanPaste() const
{
    return IsBuilt() && EditBoxCanPaste(FocusedPageEdit(this));
}

bool CContactEditPage::EditUndo()
{
    return IsBuilt() && RunEditAction(FocusedPageEdit(this), EditAction::Undo);
}

void CContactEditPage::EditCut()
{
    if (IsBuilt())
        RunEditAction(FocusedPageEdit(this), EditAction::Cut);
}

void CContactEditPage::EditCopy()
{
    if (IsBuilt())
        RunEditAction(FocusedPageEdit(this), EditAction::Copy);
}

void CContactEditPage::EditPaste()
{
    if (IsBuilt())
        RunEditAction(FocusedPageEdit(this), EditAction::Paste);
}

// Both checks only watch: the event goes on to the base class afterwards, even when the edit was
// refused.
bool CContactEditPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && !m_filling && !m_host.BeginRecordEdit())
        m_host.TakeFocus();
    // A date takes its typing when the typing ends; typing into it is a
    // change of the record already, as in a text box, so that Save is
    // offered before then (the command ends the typing).
    if (event->type() == QEvent::KeyPress && !m_filling && qobject_cast<QAbstractSpinBox*>(watched) != nullptr &&
        TypesIntoField(*static_cast<QKeyEvent*>(event)) && m_host.BeginRecordEdit())
        OnUserChange();
    return CPropertyPage::eventFilter(watched, event);
}

void CContactEditPage::OnUserChange()
{
    if (m_filling)
        return;
    // Set before the host is told, so that a host asking PageModified during the call already sees
    // the change.
    m_modified = true;
    m_host.NotifyRecordChanged();
}

// A stored contact needs only the right to edit, a new one (id -1) also the right to add. With
// edit but no add right, a new contact is not editable and the notice becomes 33458.
bool CContactEditPage::ApplyNotice(QLabel& notice) const
{
    const int32_t id = m_host.GetCurrentContactId();
    const bool isNew = id == -1;
    const bool editable = m_host.CanEditContacts() && (!isNew || m_host.CanAddContacts());
    const uint32_t text = ContactNoticeString(editable, isNew, StoredReconcileState(m_service, id));
    notice.setText(text == 0 ? QString() : QString::fromStdString(LoadStringResource(text)));
    return editable;
}
