/*
 * Builds and runs a floating window in one of three modes: a new notice, a received message, or a
 * reply. Compose and ShowMessage fill the fields first; CreateNotifyWindow then derives the mode
 * from them and makes that mode's controls, most of them kept by id in m_controls. Button clicks
 * and keys both end in OnCommand, which leads to Reply, Send or close. Reply makes a new message
 * out of the one being read and passes it to the application, while Send hands a message to the
 * remote server object. Each window joins a shared list when constructed and leaves it when
 * destroyed.
 */
#include "editing/NotificationWnd.h"

#include <algorithm>
#include <new>

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/Message.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/Stamp.h"
#include "model/User.h"
#include "platform/Prompt.h"
#include "platform/ui/TextBox.h"
#include "res/StorableText.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

// Layout sizes of the window, in pixels.
constexpr int kNotifyButtonWidth = 85;
constexpr int kNotifyButtonHeight = 23;
constexpr int kNotifyColumn = 45;
constexpr int kNotifyRowHeight = 18;
constexpr int kNotifyEditHeight = 20;
constexpr int kNotifyLabelWidth = 45;
// A notice the server isn't contacted for can't be sent.
constexpr uint32_t kNotifyNoServerText = 33790;

// The list is built on first use. The constructor appends and the destructor erases, so entries
// stand in order of construction and none outlives its window.
std::vector<CEventNotify*>& NotifyWindowList()
{
    static std::vector<CEventNotify*> list;
    return list;
}

QString NotifyQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Cuts text to fit width in font, ending it with "..." as the first value
// line does.
QString NotifyElided(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Reserves three times the font's widest character for the dots. With width 100 and a widest
    // character of 12, the text may fill 64. When the reserve exceeds the width, room is negative,
    // the loop stops at the first character and just the dots remain.
    const int room = width - 3 * metrics.maxWidth();
    QString kept;
    for (QChar c : text) {
        if (metrics.horizontalAdvance(kept + c) > room)
            break;
        kept += c;
    }
    return kept + QStringLiteral("...");
}

}  // namespace

std::string NotificationTextForDisplay(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CR LF has to go before bare CR: the other way round, "a\r\nb" would become "a\n\nb" and show
    // an extra empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown.toStdString();
}

std::string NotificationTextForMessage(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // For "a\r\nb\nc" the CR at index 1 is skipped and the LFs at 2 and 4 are each written as CR,
    // giving "a\rb\rc". A CR with no LF behind it is copied as it stands.
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;  // CR LF: the LF below writes the one CR
        out += text[at] == '\n' ? '\r' : text[at];
    }
    return out;
}

bool IsValidNotificationCC(std::string_view cc)
{
    size_t begin = 0;
    while (begin <= cc.size()) {
        size_t end = cc.find(',', begin);
        if (end == std::string_view::npos)
            end = cc.size();
        const std::string_view piece = cc.substr(begin, end - begin);
        // Only a piece of length zero is skipped. A lone space after the last comma is a piece
        // without "@", so the whole text fails.
        if (!piece.empty() && (piece.find('@') == std::string_view::npos || piece.find('.') == std::string_view::npos))
            return false;
        begin = end + 1;
    }
    return true;
}

// ---- the window ----

CEventNotify::CEventNotify(CQuendraApp& app) : QWidget(nullptr), CWnd(this), m_app(app)
{
    // close() therefore also destroys the window, through Qt's deferred delete, so a member
    // function may still finish after calling it. The window must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    NotifyWindowList().push_back(this);
}

CEventNotify::~CEventNotify()
{
    auto& list = NotifyWindowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<CEventNotify*> CEventNotify::OpenWindows()
{
    return NotifyWindowList();
}

void CEventNotify::CloseAll()
{
    // Works on a copy, because each delete runs the destructor, which erases the entry from the
    // shared list and would upset a loop over the list itself.
    const std::vector<CEventNotify*> open = NotifyWindowList();
    for (CEventNotify* window : open)
        delete window;
}

QWidget* CEventNotify::GetDlgItem(int id) const
{
    // Null for a control the current mode doesn't create, such as the cc box outside kNew. Layout
    // relies on this to place whatever exists.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::string CEventNotify::GetFirstValue() const
{
    return m_firstValue;
}

std::string CEventNotify::GetSecondValue() const
{
    return m_second != nullptr ? m_second->text().toStdString() : std::string();
}

bool CEventNotify::Compose(QWidget* owner, int32_t senderID, const CScheduleEventInfo& info, const CIDList& names,
                           const CIDList& contacts, const std::string& text)
{
    // Must be set before CreateNotifyWindow, which picks the mode from it. m_message stays null on
    // this path, so the mode is kNew even when names and contacts are both empty.
    m_compose = true;
    if (IScheduleServer* service = m_app.GetScheduleServer()) {
        TAutoPtr<CScheduleName> sender;
        sender.Reset(service->GetName(senderID));
        if (sender)
            m_sender = sender->GetUser().GetName();
    }
    // The sender is dropped here once, so neither the "to" row nor the recipients built in Send
    // can contain that id.
    for (int32_t id : names) {
        if (id != senderID)
            m_names.Add(id);
    }
    m_contacts = contacts;
    m_subject = CMessage::CutSubject(info.GetTitle());
    return CreateNotifyWindow(owner, text);
}

bool CEventNotify::ShowMessage(QWidget* owner, std::unique_ptr<CMessage> message, bool compose)
{
    m_compose = compose;
    // The message is stored before the window is built, because CreateNotifyWindow reads its date
    // or its names. A null message ends here, before any control is made.
    m_message = std::move(message);
    if (!m_message)
        return false;
    m_sender = m_message->GetSender();
    m_subject = CMessage::CutSubject(m_message->GetSubject());
    if (!CreateNotifyWindow(owner, NotificationTextForDisplay(m_message->GetText())))
        return false;
    if (compose)
        GetDlgItem(IDC_NOTIFY_TEXT)->setFocus();
    return true;
}

std::string CEventNotify::NamesToNotify() const
{
    std::string text;
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return text;
    auto add = [&text](const std::string& entry) {
        if (entry.empty())
            return;
        if (!text.empty())
            text += ", ";
        text += entry;
    };
    // Ids the service no longer finds are passed over, and add ignores empty entries, so the list
    // never shows a doubled or leading comma.
    for (int32_t id : m_names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        if (name)
            add(name->GetUser().GetName());
    }
    for (int32_t id : m_contacts) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(id));
        if (!contact)
            continue;
        // First and last name are joined by a space only when both exist: "Ann" and "Lee" give
        // "Ann Lee", an empty first name gives "Lee". With neither, the company name stands in.
        std::string both = contact->FirstName;
        if (!contact->LastName.empty())
            both += (both.empty() ? "" : " ") + contact->LastName;
        add(both.empty() ? contact->CompanyName : both);
    }
    return text;
}

bool CEventNotify::CreateNotifyWindow(QWidget* owner, const std::string& text)
{
    try {
        // Composing without names or contacts but with a message means a reply; other composing is
        // a new notice. Without m_compose it is a received message, and ShowMessage has then made
        // sure that m_message is set.
        m_mode = m_compose ? (m_names.empty() && m_contacts.empty() && m_message ? kReply : kNew) : kReceived;
        setWindowTitle(NotifyQString(LoadStringResource(81)));
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setAutoFillBackground(true);
        setPalette(QGuiApplication::palette());
        QFont bold = font();
        bold.setPointSize(8);
        bold.setBold(true);
        QFont small = font();
        small.setPointSize(8);

        auto label = [&](const std::string& caption) {
            auto* control = new QLabel(NotifyQString(caption), this);
            control->setFont(small);
            return control;
        };
        m_bitmap = new QLabel(this);
        m_bitmap->setText(QStringLiteral("\u2709"));
        QFont icon = font();
        icon.setPointSize(20);
        m_bitmap->setFont(icon);
        m_bitmap->adjustSize();

        std::string second;
        switch (m_mode) {
        case kNew:
            m_firstLabel = label(LoadStringResource(77));
            m_firstValue = NamesToNotify();
            m_secondLabel = label(LoadStringResource(79));
            second = m_sender;
            break;
        case kReceived: {
            m_firstLabel = label(LoadStringResource(79));
            m_firstValue = m_sender;
            m_secondLabel = label(LoadStringResource(78));
            const CDateTime sent(m_message->GetCreated());
            // A message without a creation stamp leaves the second row's value empty instead of
            // showing a made-up date.
            if (!IsNoStamp(sent.value))
                second = sent.FormatShortDate() + " " + sent.FormatTime();
            break;
        }
        case kReply:
            m_firstLabel = label(LoadStringResource(308));
            // Reply stored the recipient in escaped form, so it is unescaped for display only;
            // Send uses the stored form.
            m_firstValue = CMessage::UnescapeRecipient(m_message->GetNames());
            m_secondLabel = label(LoadStringResource(80));
            second = m_subject;
            break;
        }
        // Created empty because its text depends on its width: SetFirstValue fills it at the end
        // of Layout, once the label has its geometry.
        m_first = label(std::string());
        m_second = label(second);
        // A reply has no subject box, since its subject is already shown as the second row's value
        // and can't be edited.
        if (m_mode != kReply) {
            m_subjectLabel = label(LoadStringResource(80));
            auto* subject = new QLineEdit(NotifyQString(m_subject), this);
            subject->setFont(small);
            if (m_mode == kReceived) {
                subject->setReadOnly(true);
                subject->setFrame(false);
            }
            // The stored subject holds 31 bytes: typing stops there.
            QObject::connect(subject, &QLineEdit::textEdited, subject, [subject](const QString& typed) {
                const std::string kept = CMessage::CutSubject(typed.toStdString());
                // The text is rewritten only when the cut removed something, so ordinary typing
                // leaves the cursor alone. setText moves the cursor to the end, hence the restore,
                // limited to the new length: a 32nd plain letter typed at the end leaves 31
                // characters and cursor 31. setText doesn't emit textEdited, so this handler isn't
                // entered again.
                if (kept.size() != static_cast<size_t>(typed.toUtf8().size())) {
                    const int cursor = subject->cursorPosition();
                    subject->setText(NotifyQString(kept));
                    subject->setCursorPosition(std::min(cursor, static_cast<int>(subject->text().size())));
                }
            });
            m_controls[IDC_NOTIFY_SUBJECT] = subject;
        }
        if (m_mode == kNew) {
            m_ccLabel = label(LoadStringResource(309));
            auto* cc = new QLineEdit(this);
            cc->setFont(small);
            m_controls[IDC_NOTIFY_CC] = cc;
            m_ccHint = label(LoadStringResource(311));
        }
        auto button = [&](int id, uint32_t caption) {
            auto* control = new QPushButton(NotifyQString(LoadStringResource(caption)), this);
            control->setFont(bold);
            m_controls[id] = control;
            // Clicks take the same route as the keyboard, so what a button does is decided in
            // OnCommand alone.
            QObject::connect(control, &QPushButton::clicked, this, [this, id] { OnCommand(id, 0); });
            return control;
        };
        button(IDC_NOTIFY_LEFT, m_mode == kReceived ? 83 : 82);
        button(IDC_NOTIFY_RIGHT, m_mode == kReceived ? 85 : 84)->setDefault(true);
        auto* edit = new CTextBox(NotifyQString(text), this);
        edit->setFont(small);
        m_controls[IDC_NOTIFY_TEXT] = edit;

        resize(500, 300);
        if (owner != nullptr) {
            // A maximized or minimized owner is represented by its normal geometry. The offset of
            // 250 by 150 is half the window's size, which centres the notice on the owner.
            const QRect home = owner->isMaximized() || owner->isMinimized() ? owner->normalGeometry()
                                                                            : owner->frameGeometry();
            move(home.center() - QPoint(250, 150));
        }
        // Called directly because Qt delays the resize event of a hidden widget until it is shown.
        Layout();
        CreateHandle("Meeting Notification");
        // A modal dialog open now would block the notice until it closes:
        // the notice goes above it, modal itself, so that it can be answered.
        if (QApplication::activeModalWidget() != nullptr)
            setWindowModality(Qt::ApplicationModal);
        show();
        return true;
    } catch (const std::bad_alloc&) {
        CaptionedMessageBox(LoadStringResource(52), LoadStringResource(53), MB_ICONSTOP);
        close();
        return false;
    }
}

// The zero timer runs AnswerAboveModal once control is back in the event loop. With this window as
// its context, the call is dropped if the window is destroyed first.
bool CEventNotify::event(QEvent* event)
{
    // Once Qt has put the modal dialog in place.
    if (event->type() == QEvent::WindowBlocked)
        QTimer::singleShot(0, this, [this] { AnswerAboveModal(); });
    return QWidget::event(event);
}

// A modal dialog that opens while the notice shows (the names picker of a
// first log-in) blocks it, and the notice, on top, covers the dialog: it
// goes above the dialog, modal itself, as one that arrives during a dialog
// does. A box of its own stays above it.
void CEventNotify::AnswerAboveModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !isVisible() || windowModality() != Qt::NonModal)
        return;
    // Walks up from the modal dialog through its parents. If this window is among them, the dialog
    // belongs to the notice and has to stay on top.
    for (QWidget* up = modal; up != nullptr; up = up->parentWidget())
        if (up == this)
            return;
    // Qt applies a changed modality only when a window is shown, so it is hidden, changed and
    // shown again.
    hide();
    setWindowModality(Qt::ApplicationModal);
    show();
}

void CEventNotify::SetFirstValue(const std::string& text)
{
    if (m_first != nullptr)
        m_first->setText(NotifyElided(NotifyQString(text), m_first->font(), m_first->width()));
}

void CEventNotify::Layout()
{
    const int w = width();
    const int h = height();
    auto place = [](QWidget* control, int left, int top, int right, int bottom) {
        if (control != nullptr)
            control->setGeometry(left, top, right - left, bottom - top);
    };
    // The label column widens where this font's labels need more room.
    int labelWidth = kNotifyLabelWidth;
    // Measures the labels that exist in this mode. A caption 60 pixels wide makes the column 66,
    // so the values start at 71; with short captions the column stays 45 and they start at 50.
    for (QLabel* label : {m_firstLabel, m_secondLabel, m_subjectLabel, m_ccLabel}) {
        if (label != nullptr)
            labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + 6);
    }
    const int valueLeft = 5 + labelWidth;
    const int valueRight = w - 5 - 50;
    place(m_firstLabel, 5, 5, valueLeft, 5 + kNotifyRowHeight);
    place(m_first, valueLeft, 5, valueRight, 5 + kNotifyRowHeight);
    place(m_secondLabel, 5, 23, valueLeft, 23 + kNotifyRowHeight);
    place(m_second, valueLeft, 23, valueRight, 23 + kNotifyRowHeight);
    const int subjectTop = m_mode == kNew ? 45 : 41;
    place(m_subjectLabel, 5, subjectTop, valueLeft, subjectTop + kNotifyRowHeight);
    place(GetDlgItem(IDC_NOTIFY_SUBJECT), valueLeft, 41, w - 5, 41 + kNotifyEditHeight);
    place(m_ccLabel, 5, 72, valueLeft, 72 + kNotifyRowHeight);
    place(GetDlgItem(IDC_NOTIFY_CC), valueLeft, 68, w - 5, 68 + kNotifyEditHeight);
    place(m_ccHint, valueLeft, 91, w - 5, 91 + kNotifyRowHeight);
    place(GetDlgItem(IDC_NOTIFY_LEFT), w - 190, h - 33, w - 190 + kNotifyButtonWidth, h - 33 + kNotifyButtonHeight);
    place(GetDlgItem(IDC_NOTIFY_RIGHT), w - 95, h - 33, w - 95 + kNotifyButtonWidth, h - 33 + kNotifyButtonHeight);
    // The text box starts below the last row of its mode: the cc hint for a new notice, the
    // subject for a received one, the second value for a reply. Its bottom at h - 45 keeps it
    // clear of the buttons at h - 33.
    const int textTop = m_mode == kNew ? 118 : m_mode == kReceived ? 68 : 50;
    place(GetDlgItem(IDC_NOTIFY_TEXT), 5, textTop, w - 5, h - 45);
    if (m_bitmap != nullptr)
        m_bitmap->move(w - kNotifyColumn - 5, std::max(0, 22 - m_bitmap->height() / 2));
    // Shortened afresh from the full m_firstValue on each layout, so widening the window brings
    // back text that was cut before.
    SetFirstValue(m_firstValue);
}

void CEventNotify::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CEventNotify::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

// A press only arms a flag; the matching release acts. Without the flag, releasing a key that was
// pressed in another window, such as the Enter that closed a message box, would trigger a button
// here.
void CEventNotify::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_enterPressed = true;
        return;
    }
    if ((event->modifiers() & Qt::AltModifier) != 0 &&
        (key == Qt::Key_C || key == Qt::Key_S || key == Qt::Key_O || (key == Qt::Key_R && !m_compose))) {
        m_shortcutPressed = true;
        return;
    }
    QWidget::keyPressEvent(event);
}

void CEventNotify::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The flag is cleared before OnCommand, which may open a message box or close the window.
        const bool pressed = m_enterPressed;
        m_enterPressed = false;
        if (pressed)
            OnCommand(IDC_NOTIFY_RIGHT, 0);
        return;
    }
    // Releasing some other key disarms a pending Enter, so that Enter's own release then does
    // nothing.
    m_enterPressed = false;
    if ((event->modifiers() & Qt::AltModifier) != 0) {
        const bool pressed = m_shortcutPressed;
        m_shortcutPressed = false;
        // Alt+C and Alt+R stand for the left button, Alt+R only while reading; Alt+S and Alt+O
        // stand for the right one.
        if (pressed && (key == Qt::Key_C || (key == Qt::Key_R && !m_compose))) {
            OnCommand(IDC_NOTIFY_LEFT, 0);
            return;
        }
        if (pressed && (key == Qt::Key_S || key == Qt::Key_O)) {
            OnCommand(IDC_NOTIFY_RIGHT, 0);
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

// The two ids keep their place but change their meaning with m_compose: left cancels or replies,
// right sends or closes. Other ids return false as not handled.
bool CEventNotify::OnCommand(uint32_t id, uint32_t)
{
    if (id == IDC_NOTIFY_LEFT) {
        if (m_compose)
            close();
        else
            Reply();
        return true;
    }
    if (id == IDC_NOTIFY_RIGHT) {
        if (m_compose)
            Send();
        else
            close();
        return true;
    }
    return false;
}

void CEventNotify::Reply()
{
    std::unique_ptr<CMessage> reply;
    try {
        const std::string shown =
            static_cast<QPlainTextEdit*>(GetDlgItem(IDC_NOTIFY_TEXT))->toPlainText().toStdString();
        // The reply goes from the current user to the sender of the message read. Its text starts
        // with an empty line for the answer, then 38 dashes and the quoted text. "Re: " counts
        // towards the subject's length, so a long subject loses its end.
        reply = std::make_unique<CMessage>(m_app.GetUserName(), CMessage::CutSubject("Re: " + m_subject),
                                           CMessage::EscapeRecipient(m_sender), std::string(),
                                           "\r\n\r\n" + std::string(38, '-') + "\r\n" +
                                               NotificationTextForMessage(shown));
    } catch (const std::bad_alloc&) {
        AfxMessageBox(LoadStringResource(31));
        close();
        return;
    }
    // The reply gets a window of its own, with true asking for compose mode; this one closes after
    // handing it over.
    m_app.ShowNotification(std::move(reply), true);
    close();
}

bool CEventNotify::TypedTextsMayGo(std::initializer_list<int> boxes)
{
    // Boxes are checked in the order given and the first refusal ends the check, so the user gets
    // one message at a time.
    for (int id : boxes) {
        QWidget* box = GetDlgItem(id);
        std::string text;
        if (auto* line = dynamic_cast<QLineEdit*>(box))
            text = line->text().toStdString();
        else if (auto* plain = dynamic_cast<QPlainTextEdit*>(box))
            text = plain->toPlainText().toStdString();
        const std::string refusal = UnstorableTextMessage(text);
        if (!refusal.empty()) {
            AfxMessageBox(refusal, MB_ICONEXCLAMATION);
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void CEventNotify::Send()
{
    // The subject and cc boxes exist only for a new notice, the case without m_message, so only
    // then are they checked. The order puts the text box first.
    if (!TypedTextsMayGo({IDC_NOTIFY_TEXT}) || (!m_message && !TypedTextsMayGo({IDC_NOTIFY_SUBJECT, IDC_NOTIFY_CC})))
        return;
    const std::string typed =
        NotificationTextForMessage(static_cast<QPlainTextEdit*>(GetDlgItem(IDC_NOTIFY_TEXT))->toPlainText().toStdString());
    std::unique_ptr<CMessage> message;
    try {
        if (m_message) {
            // Only the text is new here; sender, subject, names and mail addresses come from the
            // message Reply prepared. The names were escaped there, so they only get their
            // parentheses. The user's name and a stored phrase form the first line.
            message = std::make_unique<CMessage>(m_message->GetSender(), m_message->GetSubject(),
                                                 "(" + m_message->GetNames() + ")", m_message->GetMailAddresses(),
                                                 m_app.GetUserName() + LoadStringResource(96) + "\r\n" + typed);
        } else {
            std::string cc = static_cast<QLineEdit*>(GetDlgItem(IDC_NOTIFY_CC))->text().toStdString();
            // Checks what the user typed before the contacts' addresses are joined to it. On
            // failure the window stays open, so the entry can be corrected.
            if (!IsValidNotificationCC(cc)) {
                AfxMessageBox(LoadStringResource(310), MB_ICONSTOP);
                return;
            }
            const std::string subject = CMessage::CutSubject(
                static_cast<QLineEdit*>(GetDlgItem(IDC_NOTIFY_SUBJECT))->text().toStdString());
            std::string recipients;
            if (IScheduleServer* service = m_app.GetScheduleServer()) {
                // Each name is escaped and put in parentheses, with commas between: Ann and Bob
                // give "(Ann),(Bob)" where escaping changes nothing.
                for (int32_t id : m_names) {
                    TAutoPtr<CScheduleName> name;
                    name.Reset(service->GetName(id));
                    if (!name)
                        continue;
                    if (!recipients.empty())
                        recipients += ",";
                    recipients += "(" + CMessage::EscapeRecipient(name->GetUser().GetName()) + ")";
                }
                for (int32_t id : m_contacts) {
                    TAutoPtr<CContact> contact;
                    contact.Reset(service->GetContact(id));
                    if (!contact || contact->Email.empty())
                        continue;
                    if (!cc.empty())
                        cc += ",";
                    cc += contact->Email;
                }
            }
            message = std::make_unique<CMessage>(m_sender, subject, recipients, cc, typed);
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(LoadStringResource(31));
        close();
        return;
    }
    const std::string serverName = m_app.GetIdentity().serverName;
    CContactedServer* entry = m_app.FindContactedServer(serverName);
    CRemoteServer* remote = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    if (remote == nullptr) {
        // Nothing could take it: say so and keep what the user wrote.
        AfxMessageBox(FormatText(LoadStringResource(kNotifyNoServerText), {serverName}), MB_ICONSTOP);
        return;
    }
    // The notice is added whether or not the server is connected; sending is started only when it
    // is.
    remote->AddNotification(*message);
    if (m_app.IsServerConnected(serverName))
        remote->SendNotifications();
    close();
}

// ---- as the application opens them ----

CNotificationWindows::~CNotificationWindows()
{
    // The application is going: so are its notification windows.
    CEventNotify::CloseAll();
}

void CNotificationWindows::ShowMessage(std::unique_ptr<CMessage> message, bool compose)
{
    // No pointer is kept here: the window deletes itself when closed, and CloseAll finds it
    // through the shared list.
    auto* window = new CEventNotify(m_app);
    window->ShowMessage(m_app.GetMainFrame(), std::move(message), compose);
}

// Only the event's info, the names, the contacts and the text reach the window; the unnamed
// arguments are there for the interface.
void CNotificationWindows::Compose(int32_t ownerID, const CScheduleEvent& description, const CIDList& names,
                                   const CIDList& contacts, const std::string&, const std::string&, int,
                                   const std::string& text)
{
    auto* window = new CEventNotify(m_app);
    window->Compose(m_app.GetMainFrame(), ownerID, description.GetInfo(), names, contacts, text);
}
