#include "contacts/ContactEditCtrl.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactsController.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleName.h"
#include "model/Stamp.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "views/framework/TextDisplay.h"

namespace {

// The fields the record writes, as bytes: the contact without what the
// record never changes (links, stamps, modifier, revision, state), which our
// own quiet changes, such as a link to an event, touch. Empty when the
// contact cannot be read back.
std::vector<uint8_t> RecordFields(const CContact& contact)
{
    // The long form of the names is what a contact is read from.
    auto bytes = [](const CContact& from, int32_t mode) {
        MemoryArchive archive;
        CQDStream stream(&archive);
        from.WriteEx(stream, mode);
        archive.Flush();
        return archive.Detach();
    };
    try {
        const std::vector<uint8_t> whole = bytes(contact, 1);
        TAutoPtr<CContact> copy;
        copy.Reset(new CContact());
        MemoryArchive archive(whole.data(), whole.size());
        CQDStream stream(&archive);
        copy->Read(stream);
        copy->Revision = 0;
        copy->Reconciled = 0;
        copy->LastModified = 0;
        copy->OwnerChangedOn = 0;
        copy->LinkedEventIDs = CIDList();
        copy->UnresolvedLinkedEvents.clear();
        copy->UnheldLinkedEvents.reset();
        copy->SetModifier(copy->GetOwner());
        // The long form leaves the password behind.
        copy->MyPassword = contact.MyPassword;
        return bytes(*copy, 0);
    } catch (const std::exception&) {
        return {};
    }
}

constexpr int kLabelHeight = 18;
constexpr int kButtonHeight = 25;
constexpr int kButtonWidth = 80;
// Below the sheet: the three labels, 18 pixels each.
constexpr int kBelowSheet = 3 * kLabelHeight;

CQuendraApp* PaneApp()
{
    return dynamic_cast<CQuendraApp*>(GetQuendraApp());
}

// The current identity's person name, one reference, or nullptr.
CScheduleName* PanePerson()
{
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? CurrentPersonName(*app) : nullptr;
}

// "name<joint>time, date", the prefix alone without a name, and without the
// joint when no stamp was set.
std::string LabelText(uint32_t prefix, const CScheduleName* name, uint32_t joint, int64_t when)
{
    std::string text = LoadStringResource(prefix);
    if (name == nullptr)
        return text;
    text += UserNameOf(name);
    const std::string stamp = FormatStamp(when);
    return stamp.empty() ? text : text + LoadStringResource(joint) + stamp;
}

}  // namespace

CContactQuendraEditCtrl::CContactQuendraEditCtrl(IScheduleServer& service, CContactsController* controller,
                                                 IContactRecordHost& host, QWidget* parent)
    : CScrollCtrl(parent), m_service(service), m_controller(controller), m_host(host)
{
    setObjectName(QStringLiteral("contactRecordPane"));
    setFocusPolicy(Qt::StrongFocus);
    SetBackgroundBrush(CBrush::SysColor(COLOR_BTNFACE));
    m_font.CreatePointFont(80, "MS Sans Serif");

    m_sheet = new CContactEditSheet(service, *this, this);
    m_sheet->Create();
    const int sheetHeight = m_contentHeight - kBelowSheet;
    m_sheet->setGeometry(0, 0, m_contentWidth, sheetHeight);
    m_sheet->show();

    const uint32_t labelStrings[3] = {317, 67, 66};
    const int labelIds[3] = {kOwnerLabelId, kModifiedLabelId, kCreatedLabelId};
    for (int i = 0; i < 3; ++i) {
        auto* label = new CTextDisplay(this);
        label->SetFont(&m_font);
        label->m_textColor = MakeColorRef(100, 100, 100);
        label->setObjectName(QString::number(labelIds[i]));
        label->SetText(LoadStringResource(labelStrings[i]));
        label->show();
        m_labels[i] = label;
    }
    const uint32_t buttonStrings[3] = {68, 69, 300};
    const int buttonIds[3] = {kRevertId, kSaveId, kSaveNewId};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::fromStdString(LoadStringResource(buttonStrings[i])), this);
        button->setObjectName(QString::number(buttonIds[i]));
        button->setEnabled(false);
        const auto id = static_cast<uint32_t>(buttonIds[i]);
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id, 0); });
        button->show();
        m_buttons[i] = button;
    }
    // The scroll bars stay above the sheet.
    for (QScrollBar* bar : findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        bar->raise();
}

CContactQuendraEditCtrl::~CContactQuendraEditCtrl() = default;

int64_t CContactQuendraEditCtrl::Now() const
{
    return clock ? clock() : CDateTime().value;
}

// ---- sizes and scrolling -----------------------------------------------------------

void CContactQuendraEditCtrl::MarkReady()
{
    m_ready = true;
    m_sheet->RememberInitialSize();
    LayoutBelowSheet();
}

void CContactQuendraEditCtrl::SetContentSize(int width, int height)
{
    m_contentWidth = width;
    m_contentHeight = height;
    UpdateScrollBars();
    Invalidate();
}

void CContactQuendraEditCtrl::GetExtent(CRect& extent)
{
    extent = CRect(0, 0, m_contentWidth, m_contentHeight);
}

int32_t CContactQuendraEditCtrl::GetHorzLineStep(int32_t, int32_t)
{
    return GetClientRect().Width() / 5;
}

int32_t CContactQuendraEditCtrl::GetVertLineStep(int32_t, int32_t)
{
    return GetClientRect().Height() / 5;
}

void CContactQuendraEditCtrl::ScrollTo(int32_t x, int32_t y)
{
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    if (x == m_scrollX && y == m_scrollY)
        return;
    m_scrollX = x;
    m_scrollY = y;
    Reposition();
}

void CContactQuendraEditCtrl::Reposition()
{
    if (!m_ready)
        return;
    m_sheet->move(-m_scrollX, -m_scrollY);
    LayoutBelowSheet();
}

void CContactQuendraEditCtrl::LayoutBelowSheet()
{
    if (!m_ready)
        return;
    const QRect sheet = m_sheet->geometry();
    QRect tabs = sheet;
    if (QTabWidget* tab = m_sheet->Tabs())
        tabs = QRect(m_sheet->mapTo(this, tab->geometry().topLeft()), tab->size());
    const int b = tabs.right() + 1 - (3 * kButtonWidth + 9);
    const int bottom = sheet.bottom() + 1;
    for (int i = 0; i < 3; ++i)
        m_labels[i]->setGeometry(tabs.left(), bottom + i * kLabelHeight, std::max(0, b - tabs.left()), kLabelHeight);
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setGeometry(b + 2 + i * (kButtonWidth + 5), bottom, kButtonWidth, kButtonHeight);
}

void CContactQuendraEditCtrl::OnSize(int width, int height)
{
    (void)width;
    if (m_ready) {
        if (height != m_lastHeight) {
            if (m_contentHeight < height)
                m_sheet->GrowBy(height - m_contentHeight);
            else
                m_sheet->RestoreInitialSize();
            LayoutBelowSheet();
            m_lastHeight = height;
        }
    }
    CScrollCtrl::OnSize(width, height);
}

void CContactQuendraEditCtrl::OnPaint(CDC& dc)
{
    dc.FillSolidRect(GetClientRect(), GetSysColor(COLOR_BTNFACE));
}

// ---- records -------------------------------------------------------------------

void CContactQuendraEditCtrl::ShowRecord(int32_t contactId)
{
    LoadSheet(contactId);
    EndEditState();
    UpdateLabels(contactId);
}

void CContactQuendraEditCtrl::ReloadRecord(int32_t contactId)
{
    LoadSheet(contactId);
    UpdateLabels(contactId);
}

void CContactQuendraEditCtrl::LoadSheet(int32_t contactId)
{
    // A box keeps the focus only for the record it was entered in: another
    // record's edit (and its lock) begins when the user enters a box of it,
    // not when the focus comes back to the box with the window (the
    // window's focus box is asked, as another window may be active).
    if (contactId != m_base.contactId && m_sheet->isAncestorOf(window()->focusWidget()))
        setFocus();
    m_sheet->ShowContact(contactId);
    m_base = {contactId, 0, {}};
    TAutoPtr<CContact> contact;
    if (contactId != -1)
        contact.Reset(m_service.GetContact(contactId));
    if (contact) {
        m_base.revision = contact->Revision;
        m_base.fields = RecordFields(*contact);
    }
}

void CContactQuendraEditCtrl::UpdateLabels(int32_t contactId)
{
    std::string texts[3] = {LoadStringResource(317), LoadStringResource(67), LoadStringResource(66)};
    TAutoPtr<CContact> contact;
    if (contactId != -1)
        contact.Reset(m_service.GetContact(contactId));
    if (contact) {
        texts[0] = LabelText(317, contact->GetOwner(), 318, contact->OwnerChangedOn);
        texts[1] = LabelText(67, contact->GetModifier(), 319, contact->LastModified);
        texts[2] = LabelText(66, contact->GetCreator(), 319, contact->CreatedOn);
    }
    for (int i = 0; i < 3; ++i)
        m_labels[i]->SetText(texts[i]);
}

void CContactQuendraEditCtrl::EndEditState()
{
    m_editing = false;
    m_lastEditTime = 0;
    for (QPushButton* button : m_buttons)
        button->setEnabled(false);
}

bool CContactQuendraEditCtrl::IsPageModified(int page) const
{
    return page == 1 ? m_sheet->DetailsPage().PageModified() : m_sheet->MainPage().PageModified();
}

// ---- rights and the sheet's calls ---------------------------------------------------------

bool CContactQuendraEditCtrl::CanEditContacts() const
{
    return m_host.IsRecordEditable();
}

bool CContactQuendraEditCtrl::CanAddContacts() const
{
    return m_host.HasNewContactRight();
}

bool CContactQuendraEditCtrl::IsServerConnected() const
{
    CQuendraApp* app = PaneApp();
    return app != nullptr && app->IsServerConnected(app->GetIdentity().serverName);
}

bool CContactQuendraEditCtrl::BeginRecordEdit()
{
    m_lastEditTime = Now();
    return m_host.EnsureEditLock(false);
}

void CContactQuendraEditCtrl::NotifyRecordChanged()
{
    m_lastEditTime = Now();
    m_editing = true;
    for (QPushButton* button : m_buttons)
        button->setEnabled(true);
}

void CContactQuendraEditCtrl::SetCurrentContactMarked(bool marked)
{
    if (m_host.GetCurrentContact() != -1)
        m_host.OnRecordMarkChanged(marked);
}

void CContactQuendraEditCtrl::TakeFocus()
{
    setFocus();
}

// ---- commands ------------------------------------------------------------------------

bool CContactQuendraEditCtrl::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case kSaveId:
        Save();
        return true;
    case kRevertId:
        Revert();
        return true;
    case kSaveNewId:
        SaveAndNew();
        return true;
    default:
        return CScrollCtrl::OnCommand(id, code);
    }
}

bool CContactQuendraEditCtrl::Save()
{
    if (m_busy)
        return false;
    m_busy = true;
    const int32_t id = m_host.GetCurrentContact();
    TAutoPtr<CScheduleName> me;
    me.Reset(PanePerson());
    if (id == -1) {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        if (!m_sheet->SaveToContact(*contact)) {
            m_busy = false;
            return false;
        }
        if (me && m_controller != nullptr) {
            contact->SetOwner(me.get());
            contact->SetCreator(me.get());
            contact->SetModifier(me.get());
            m_controller->AddContact(me->GetUser().GetServer(), *contact);
            m_host.AdoptContact(contact->GetID());
        }
    } else {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        // A contact deleted while it was edited cannot be stored; the user
        // learns why the typing goes.
        if (!contact || static_cast<int16_t>(contact->Reconciled) == 2 ||
            static_cast<int16_t>(contact->Reconciled) == 4) {
            AfxMessageBox(LoadStringResource(33590), MB_OK | MB_ICONEXCLAMATION);
            m_host.ReleaseEditLockIfHeld();
        } else {
            // Before the typing is written over them.
            const bool changedElsewhere = m_base.contactId == id && RecordFields(*contact) != m_base.fields;
            if (!m_sheet->SaveToContact(*contact)) {
                m_busy = false;
                return false;
            }
            // Another user's change came from the server while the user typed
            // (a notice does not reload over typing): the typing goes on the
            // revision it was made on, so that sending it meets the server's
            // newer one as a conflict for the user to settle, instead of
            // overwriting it unasked. Only a change of the fields the record
            // writes counts: our own save read back, or the stamp a link to
            // an event gives, leaves them as loaded.
            if (changedElsewhere && contact->Revision > m_base.revision)
                contact->Revision = m_base.revision;
            contact->StampModified();
            if (m_controller != nullptr && contact->GetOwner() != nullptr)
                m_controller->UpdateContact(contact->GetOwner()->GetUser().GetServer(), *contact);
            m_host.ReleaseEditLockIfHeld();
        }
    }
    const int32_t current = m_host.GetCurrentContact();
    LoadSheet(current);
    EndEditState();
    UpdateLabels(current);
    setFocus();
    m_busy = false;
    return true;
}

void CContactQuendraEditCtrl::Revert()
{
    m_host.ReleaseEditLockIfHeld();
    const int32_t current = m_host.GetCurrentContact();
    LoadSheet(current);
    EndEditState();
    UpdateLabels(current);
}

void CContactQuendraEditCtrl::SaveAndNew()
{
    if (!Save())
        return;
    m_host.ShowContact(-1);
    m_host.ShowRecordLayout();
    FocusFirstField();
}

void CContactQuendraEditCtrl::FocusFirstField()
{
    m_sheet->FocusFirstName();
}

void CContactQuendraEditCtrl::EndEdit(bool ask)
{
    if (m_busy)
        return;
    if (!m_editing) {
        m_host.ReleaseEditLockIfHeld();
        EndEditState();
        return;
    }
    if (ask) {
        m_busy = m_asking = true;
        const int answer =
            CaptionedMessageBox(LoadStringResource(33372), LoadStringResource(33373), MB_YESNO | MB_ICONQUESTION);
        m_busy = m_asking = false;
        if (answer == IDYES)
            Save();
        else
            Revert();
        return;
    }
    // A refused automatic save keeps the record and waits another full
    // period before it tries again: its message shows once.
    if (!Save())
        m_lastEditTime = Now();
}

bool CContactQuendraEditCtrl::CanLeaveRecord()
{
    // The list following a save may ask: the save is leaving the record
    // already. While the question is up, nothing else leaves it.
    if (m_busy)
        return !m_asking;
    if (!m_editing) {
        m_host.ReleaseEditLockIfHeld();
        return true;
    }
    m_busy = m_asking = true;
    const int answer =
        CaptionedMessageBox(LoadStringResource(33372), LoadStringResource(33373), MB_YESNOCANCEL | MB_ICONQUESTION);
    m_busy = m_asking = false;
    if (answer == IDYES)
        return Save();  // a refused save keeps the record and its typing
    if (answer == IDNO) {
        Revert();
        return true;
    }
    return false;
}

void CContactQuendraEditCtrl::CancelEdit()
{
    if (m_editing) {
        Revert();
        return;
    }
    m_host.ReleaseEditLockIfHeld();
    EndEditState();
}
