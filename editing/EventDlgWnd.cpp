/*
 * Shows the event dialog's values in a window and carries the user's edits back into them.
 * DoDataExchange moves data both ways: Read pulls the fields into the values, Refresh writes the
 * values out, and m_refreshing keeps the signals raised meanwhile from counting as edits. A time
 * handler reads, lets CDlgEvent adjust the values, refreshes and then calls Change, which marks
 * the dialog changed and enables OK. OK reads, checks the values, settles the reminder and, where
 * needed, asks the server for double bookings before the window closes. Found conflicts keep it
 * open until the user changes something or chooses to double-book.
 */
#include "editing/EventDlgWnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/InstanceChannel.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/DialogParts.h"
#include "editing/EventDlg.h"
#include "editing/EventTimes.h"
#include "editing/GoToLink.h"
#include "editing/WebLink.h"
#include "model/Alarm.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Locale.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/TextBox.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

QLabel* Static(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    return label;
}

// One line of text cut to the width it is given, ending in an ellipsis, with
// the whole text as its tooltip when cut. Its own width never widens the
// dialog, however long the text.
class AttendeesLine : public QLabel {
public:
    explicit AttendeesLine(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Names are shown literally; by default a QLabel would render text that looks like markup.
        setTextFormat(Qt::PlainText);
        // Its row keeps its height while there are no names.
        setMinimumHeight(fontMetrics().height());
    }
    // Keeps the full text, so that a wider line can later show more than the last cut left.
    void SetWholeText(const QString& text)
    {
        m_whole = text;
        Cut();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Cut();
    }

private:
    // Elides the whole text to the present width. The result differs from the whole only when
    // something was cut, which decides about the tooltip; an empty tooltip removes one left from a
    // narrower line. The text is escaped because the tooltip is rich text.
    void Cut()
    {
        const QString shown = fontMetrics().elidedText(m_whole, Qt::ElideRight, contentsRect().width());
        setText(shown);
        // Rich text, so that a long list wraps in the tooltip.
        const bool cut = shown != m_whole;
        setToolTip(cut ? QStringLiteral("<qt>") + m_whole.toHtmlEscaped() + QStringLiteral("</qt>") : QString());
    }

    QString m_whole;
};

}  // namespace

CEventDlgWnd::CEventDlgWnd(CDlgEvent& values, CQuendraApp& app, IEventEditors& editors, QWidget* parent)
    : CDialog(106, parent), m_values(values), m_app(app), m_editors(editors)
{
    // The session manager's question while the dialog is open.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The session end is cancelled when the dialog cannot close with acceptable values;
        // otherwise QueryEndSession has already ended it as with OK.
        if (IsOpen() && !QueryEndSession())
            manager.cancel();
    });
}

// Gives up the slip that OwnerSlip fetched. Callers of OwnerSlip only borrow the pointer and must
// not release it themselves.
CEventDlgWnd::~CEventDlgWnd()
{
    if (m_slip != nullptr)
        m_slip->Release();
}

// Creates the controls from top to bottom and registers them under their ids, by which
// DoDataExchange, ApplyRights and the handlers find them. Signals are connected last, when the
// controls they look up exist. Panels and buttons for conflicts start hidden.
void CEventDlgWnd::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    column->addLayout(grid);
    int row = 0;
    // Labels with a mnemonic give the focus to their control.
    std::vector<std::pair<QLabel*, int>> buddies;
    // Notes the label with the id of its control. The control is usually created after its label,
    // so the two are joined at the end.
    auto mnemonic = [&](const char* text, int id) {
        QLabel* label = Static(text, this);
        buddies.emplace_back(label, id);
        return label;
    };

    grid->addWidget(mnemonic("Event &Name:", IDC_EV_TITLE), row, 0, Qt::AlignTop);
    auto* title = new CTextBox(this);
    // The title box takes several lines, and without this the Tab key would type a tab instead of
    // moving on.
    title->setTabChangesFocus(true);
    title->setFixedHeight(title->fontMetrics().lineSpacing() * 2 + 12);
    AddControl(IDC_EV_TITLE, title);
    grid->addWidget(title, row, 1, 1, 5);
    ++row;

    auto* privateBox = new QCheckBox(QStringLiteral("&Private Event"), this);
    AddControl(IDC_EV_PRIVATE, privateBox);
    grid->addWidget(privateBox, row, 1, 1, 2);
    auto* webBox = new QCheckBox(QStringLiteral("Web Available"), this);
    AddControl(IDC_EV_WEB_AVAILABLE, webBox);
    grid->addWidget(webBox, row, 3, 1, 2);
    ++row;

    auto addPicker = [&](int id, CDateTimeCtrl::Kind kind) {
        auto* picker = new CDateTimeCtrl(kind, this);
        // A typed value counts once it is complete (the field left, Return,
        // or a step): taken half-typed, the dialog would rewrite the field
        // under the user's keys.
        picker->setKeyboardTracking(false);
        AddControl(id, picker);
        return picker;
    };
    // Puts the label in column col and its button in the next one. A button whose icon did not
    // load shows three dots, so that it is not blank.
    auto addIconButton = [&](int id, uint32_t icon, const char* label, int at, int col) {
        buddies.emplace_back(Static(label, this), id);
        grid->addWidget(buddies.back().first, at, col, Qt::AlignRight);
        auto* button = new CQdpBmpBtn(this);
        button->SetIcon(icon);
        if (button->icon().isNull())
            button->setText(QStringLiteral("..."));
        button->setFixedSize(32, 24);
        AddControl(id, button);
        grid->addWidget(button, at, col + 1, Qt::AlignLeft);
        return button;
    };

    grid->addWidget(mnemonic("&Starts:", IDC_EV_START_DATE), row, 0);
    grid->addWidget(addPicker(IDC_EV_START_DATE, CDateTimeCtrl::Kind::Date), row, 1);
    grid->addWidget(addPicker(IDC_EV_START_TIME, CDateTimeCtrl::Kind::Time), row, 2);
    addIconButton(IDC_EV_RECUR, 264, "&Recur:", row, 4);
    ++row;
    grid->addWidget(mnemonic("&Ends:", IDC_EV_END_DATE), row, 0);
    grid->addWidget(addPicker(IDC_EV_END_DATE, CDateTimeCtrl::Kind::Date), row, 1);
    grid->addWidget(addPicker(IDC_EV_END_TIME, CDateTimeCtrl::Kind::Time), row, 2);
    addIconButton(IDC_EV_REMINDER, 262, "Reminder:", row, 4);
    ++row;

    grid->addWidget(mnemonic("&Duration:", IDC_EV_DAYS), row, 0);
    auto* durationRow = new QHBoxLayout;
    auto* days = new QLineEdit(this);
    days->setFixedWidth(days->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 10);
    AddControl(IDC_EV_DAYS, days);
    durationRow->addWidget(days);
    auto* spin = new QWidget(this);
    auto* spinColumn = new QVBoxLayout(spin);
    spinColumn->setContentsMargins(0, 0, 0, 0);
    spinColumn->setSpacing(0);
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(16, 11);
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(16, 11);
    spinColumn->addWidget(up);
    spinColumn->addWidget(down);
    // The arrows pass the sign that StepDuration expects, where a delta of 0 or less lengthens.
    // From 3 days, up sends -1 and gives 4, down sends 1 and gives 2, as long as the limits allow
    // it.
    QObject::connect(up, &QToolButton::clicked, this, [this] { OnDurationSpin(-1); });
    QObject::connect(down, &QToolButton::clicked, this, [this] { OnDurationSpin(1); });
    AddControl(IDC_EV_DAYS_SPIN, spin);
    durationRow->addWidget(spin);
    durationRow->addWidget(Static("days", this));
    durationRow->addWidget(addPicker(IDC_EV_DURATION_TIME, CDateTimeCtrl::Kind::Time));
    durationRow->addStretch(1);
    grid->addLayout(durationRow, row, 1, 1, 2);
    auto* allDay = new QPushButton(QStringLiteral("All Day"), this);
    AddControl(IDC_EV_ALLDAY, allDay);
    grid->addWidget(allDay, row, 4, 1, 2, Qt::AlignLeft);
    ++row;

    grid->addWidget(mnemonic("&Keyword:", IDC_EV_KEYWORD), row, 0);
    auto* keywords = new CQDIDComboBox(this);
    AddControl(IDC_EV_KEYWORD, keywords);
    grid->addWidget(keywords, row, 1);
    grid->addWidget(mnemonic("&Label:", IDC_EV_LABEL), row, 2, Qt::AlignRight);
    auto* labels = new CLabelList(this);
    labels->setMinimumWidth(150);
    AddControl(IDC_EV_LABEL, labels);
    grid->addWidget(labels, row, 3, 1, 3);
    ++row;

    auto* buttonsRow = new QHBoxLayout;
    // A labelId other than 0 also registers the label itself, which the link label needs:
    // UpdateLinkLabel styles it and eventFilter watches it for clicks.
    auto addSatellite = [&](int id, uint32_t icon, const char* label, int labelId) {
        auto* text = Static(label, this);
        if (labelId != 0)
            AddControl(labelId, text);
        buddies.emplace_back(text, id);
        buttonsRow->addWidget(text);
        auto* button = new CQdpBmpBtn(this);
        button->SetIcon(icon);
        if (button->icon().isNull())
            button->setText(QStringLiteral("..."));
        button->setFixedSize(32, 24);
        AddControl(id, button);
        buttonsRow->addWidget(button);
        buttonsRow->addSpacing(10);
    };
    addSatellite(IDC_EV_NAMES, 263, "Names:", 0);
    addSatellite(IDC_EV_AGENDA, 261, "A&genda:", 0);
    addSatellite(IDC_EV_CONTACTS, 359, "Contacts:", IDC_EV_CONTACTS_LABEL);
    addSatellite(IDC_EV_LINK, 308, "Link:", IDC_EV_LINK_LABEL);
    buttonsRow->addStretch(1);
    grid->addLayout(buttonsRow, row, 0, 1, 6);
    ++row;
    grid->addWidget(Static("Attendees:", this), row, 0);
    auto* attendees = new AttendeesLine(this);
    AddControl(IDC_EV_ATTENDEES, attendees);
    grid->addWidget(attendees, row, 1, 1, 5);
    ++row;
    grid->setColumnStretch(3, 1);

    // A control registered under its id and placed in a grid cell.
    auto put = [this](QGridLayout* into, int id, QWidget* control, int at, int col) {
        if (id != 0)
            AddControl(id, control);
        into->addWidget(control, at, col);
        return control;
    };
    auto* custom = new QGroupBox(QStringLiteral("Custom Fields:"), this);
    AddControl(IDC_EV_CUSTOM_GROUP, custom);
    auto* customGrid = new QGridLayout(custom);
    put(customGrid, IDC_EV_CUSTOM1_LABEL, Static("Custom Field 1", custom), 0, 0);
    // put returns the widget it was given, so the cast back to QLineEdit holds.
    auto* edit1 = static_cast<QLineEdit*>(put(customGrid, IDC_EV_CUSTOM1, new QLineEdit(custom), 0, 1));
    put(customGrid, IDC_EV_GOTO, new QPushButton(QStringLiteral("Go to "), custom), 0, 2);
    put(customGrid, IDC_EV_CUSTOM2_LABEL, Static("Custom Field 2", custom), 1, 0);
    auto* edit2 = static_cast<QLineEdit*>(put(customGrid, IDC_EV_CUSTOM2, new QLineEdit(custom), 1, 1));
    customGrid->setColumnStretch(1, 1);
    column->addWidget(custom);

    auto* info = new QGridLayout;
    put(info, IDC_EV_SCHEDULED_LABEL, Static("Scheduled by:", this), 0, 0);
    put(info, IDC_EV_SCHEDULED_BY, new QLabel(this), 0, 1);
    put(info, IDC_EV_CREATED, new QLabel(this), 0, 2);
    put(info, IDC_EV_EDITED_LABEL, Static("Last edited by:", this), 1, 0);
    put(info, IDC_EV_EDITED_BY, new QLabel(this), 1, 1);
    put(info, IDC_EV_EDITED_TIME, new QLabel(this), 1, 2);
    info->setColumnStretch(2, 1);
    column->addLayout(info);

    auto* status = new QHBoxLayout;
    auto* warning = new QLabel(this);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    warning->hide();
    AddControl(IDC_EV_WARNING, warning);
    status->addWidget(warning);
    auto* busy = new QLabel(this);
    busy->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(16, 16));
    busy->hide();
    AddControl(IDC_EV_QUERY_ICON, busy);
    status->addWidget(busy);
    auto* statusText = new QLabel(this);
    AddControl(IDC_EV_STATUS, statusText);
    status->addWidget(statusText, 1);
    column->addLayout(status);

    auto* promptText = new QLabel(this);
    promptText->setWordWrap(true);
    promptText->hide();
    AddControl(IDC_EV_PROMPT, promptText);
    column->addWidget(promptText);

    auto* conflicts = new CTextBox(this);
    conflicts->setReadOnly(true);
    conflicts->setFixedHeight(65);
    conflicts->hide();
    AddControl(IDC_EV_CONFLICTS, conflicts);
    column->addWidget(conflicts);

    auto* buttons = new QHBoxLayout;
    auto* doubleBook = new QPushButton(QStringLiteral("Double-book"), this);
    doubleBook->hide();
    AddControl(IDC_EV_DOUBLEBOOK, doubleBook);
    buttons->addWidget(doubleBook);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    AddControl(IDC_EV_DELETE, remove);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    AddControl(IDCANCEL, cancel);
    // Lets eventFilter see the mouse press on Cancel before the button handles it.
    cancel->installEventFilter(this);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // Changes of the values.
    QObject::connect(title, &QPlainTextEdit::textChanged, this, [this] { Change(); });
    // textEdited comes only from the user's typing. The title's textChanged above also fires when
    // the program sets the text, which Change filters out by m_refreshing.
    QObject::connect(edit1, &QLineEdit::textEdited, this, [this] { Change(); });
    QObject::connect(edit2, &QLineEdit::textEdited, this, [this] { Change(); });
    // One handler serves the four pickers. The flags tell whether the date or the time part
    // changed and on which side, since only a date change moves the other end and the recurrence
    // rule.
    auto onPicker = [this](int id, bool date, bool startSide) {
        QObject::connect(GetDlgItemAs<CDateTimeCtrl>(id), &QDateTimeEdit::dateTimeChanged, this,
                         [this, date, startSide] { OnDateTimeChanged(date, startSide); });
    };
    onPicker(IDC_EV_START_DATE, true, true);
    onPicker(IDC_EV_END_DATE, true, false);
    onPicker(IDC_EV_START_TIME, false, true);
    onPicker(IDC_EV_END_TIME, false, false);
    QObject::connect(GetDlgItemAs<CDateTimeCtrl>(IDC_EV_DURATION_TIME), &QDateTimeEdit::dateTimeChanged, this,
                     [this] { OnDurationChanged(); });
    // editingFinished comes on Return or when the field is left, so a half-typed number of days is
    // not taken.
    QObject::connect(days, &QLineEdit::editingFinished, this, [this] { OnDurationChanged(); });
    // activated is sent for a choice by the user, not for setCurrentIndex, so filling the lists
    // does not count as a change.
    QObject::connect(keywords, qOverload<int>(&QComboBox::activated), this, [this, keywords](int index) {
        m_values.keywordID = keywords->GetEntryId(index);
        Change();
    });
    QObject::connect(labels, qOverload<int>(&QComboBox::activated), this, [this, labels](int index) {
        // The item data points to an entry owned by m_labelEntries, which therefore has to live as
        // long as the list is used. No entry counts as label 0.
        auto* entry = reinterpret_cast<LabelListEntry*>(labels->GetItemData(index));
        m_values.labelID = entry != nullptr ? entry->labelId : 0;
        Change();
    });
    // The controls are all registered by now, so the lookup by id succeeds. QLabel treats the
    // ampersand as a mnemonic only once it has a buddy.
    for (const auto& [label, id] : buddies)
        label->setBuddy(GetDlgItem(id));
    setMinimumWidth(520);
}

// A press on Cancel disarms the time handlers: the next date, time or duration signal only arms
// them again and neither reads nor validates the fields. The link label is no button, so the
// release of the mouse over it serves as its click. Events are passed on to the base class in both
// cases.
bool CEventDlgWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == GetDlgItem(IDCANCEL))
        m_armed = false;
    if (event->type() == QEvent::MouseButtonRelease && watched == GetDlgItem(IDC_EV_LINK_LABEL))
        OnLinkClicked();
    return CDialog::eventFilter(watched, event);
}

// Fetches the current user's slip on the event's owner once and keeps it. The flag, not the
// pointer, records the request, so a null answer is not asked for again. A new event or one
// without an owner gives null, and callers must test for that.
CPermissionSlip* CEventDlgWnd::OwnerSlip()
{
    if (!m_slipAsked) {
        m_slipAsked = true;
        CScheduleName* owner = m_values.event ? m_values.event->GetOwner() : nullptr;
        if (owner != nullptr)
            m_slip = m_app.GetMyPermissionSlip(*owner);
    }
    return m_slip;
}

// The order of the tests matters. A view-only dialog is read-only whatever the rights; a new event
// is open without asking for rights; an existing event needs a slip that grants the given right,
// and a missing slip refuses it.
bool CEventDlgWnd::SatelliteReadOnly(bool (CPermissionSlip::*right)() const)
{
    if (m_values.readOnly)
        return true;
    if (!m_values.existingEditable)
        return false;
    CPermissionSlip* slip = OwnerSlip();
    return slip == nullptr || !(slip->*right)();
}

// Runs in both directions, as m_bSaveAndValidate tells. Start, end and duration go through local
// copies, which the values take over together after the last check. Title, check boxes and custom
// fields are exchanged directly with the values.
void CEventDlgWnd::DoDataExchange(CDataExchange* pDX)
{
    CDlgEvent& v = m_values;
    DDX_Text(pDX, IDC_EV_TITLE, v.title);
    DDV_MaxChars(pDX, v.title, 255);
    // The exchange works on an int, so the flag is converted before and after it; on the way out
    // this changes nothing.
    int check = v.privateEvent ? 1 : 0;
    DDX_Check(pDX, IDC_EV_PRIVATE, check);
    v.privateEvent = check != 0;
    check = v.webAvailable ? 1 : 0;
    DDX_Check(pDX, IDC_EV_WEB_AVAILABLE, check);
    v.webAvailable = check != 0;
    CDateTime start(v.start);
    DDX_DateAndTime(pDX, IDC_EV_START_DATE, IDC_EV_START_TIME, start);
    DDV_ExistingTime(pDX, IDC_EV_START_DATE, IDC_EV_START_TIME, start);
    CDateTime end(v.end);
    DDX_DateAndTime(pDX, IDC_EV_END_DATE, IDC_EV_END_TIME, end);
    DDV_ExistingTime(pDX, IDC_EV_END_DATE, IDC_EV_END_TIME, end);
    int64_t duration = v.duration;
    DDX_DaysAndTime(pDX, IDC_EV_DAYS, IDC_EV_DURATION_TIME, duration);
    DDX_Text(pDX, IDC_EV_CUSTOM1, v.custom1);
    DDV_MaxChars(pDX, v.custom1, 255);
    DDX_Text(pDX, IDC_EV_CUSTOM2, v.custom2);
    DDV_MaxChars(pDX, v.custom2, 255);
    if (pDX->m_bSaveAndValidate) {
        v.start = start.value;
        v.end = end.value;
        v.duration = duration;
        return;
    }
    // From here on the texts are for display only and are not read back.
    SetDlgItemText(IDC_EV_CUSTOM1_LABEL, v.custom1Label);
    SetDlgItemText(IDC_EV_CUSTOM2_LABEL, v.custom2Label);
    SetDlgItemText(IDC_EV_SCHEDULED_BY, v.scheduledBy);
    SetDlgItemText(IDC_EV_CREATED, v.createdText);
    SetDlgItemText(IDC_EV_EDITED_BY, v.lastEditedBy);
    SetDlgItemText(IDC_EV_EDITED_TIME, v.lastEditedText);
    ShowNames();
}

void CEventDlgWnd::ShowNames()
{
    // As the names dialog lists them: the names the cache knows, in order.
    IScheduleServer* service = m_app.GetScheduleServer();
    QStringList texts;
    for (int32_t id : m_values.names) {
        TAutoPtr<CScheduleName> name;
        // A name that the cache does not have is left out of the line but stays in the values, so
        // it is still saved with the event.
        name.Reset(service != nullptr ? service->GetName(id) : nullptr);
        if (name)
            texts.push_back(QString::fromStdString(name->GetUser().GetName()));
    }
    static_cast<AttendeesLine*>(GetDlgItem(IDC_EV_ATTENDEES))->SetWholeText(texts.join(QStringLiteral(", ")));
}

// Writes the values over the fields, so anything typed and not read yet is lost; call Read first.
// The controls send change signals while they are set, which the flag keeps from coming back as
// edits.
void CEventDlgWnd::Refresh()
{
    m_refreshing = true;
    UpdateData(false);
    m_refreshing = false;
}

// Gives false when the fields are not acceptable, and callers then stop. Like Refresh it ends by
// clearing the flag and not by restoring it, so neither may run inside the other.
bool CEventDlgWnd::Read()
{
    m_refreshing = true;
    const bool ok = UpdateData(true);
    m_refreshing = false;
    return ok;
}

// Runs once before the user can act. Custom field labels are settled first, because the first fill
// of the controls shows them. Rights and conflicts come after the lists are filled, as they
// enable, disable or hide controls that already have their contents.
bool CEventDlgWnd::OnInitDialog()
{
    CDlgEvent& v = m_values;
    const std::string unnamed = LoadStringResource(186);
    IScheduleServer* service = m_app.GetScheduleServer();
    const std::string server = m_app.GetServerName();
    // Custom field names of the server.
    if (v.custom1Label == unnamed && service != nullptr) {
        for (int16_t number = 1; number <= 2; ++number) {
            TAutoPtr<CCustomField> field;
            field.Reset(service->GetCustomField(number, CCustomField::eventField, server));
            // A field counts as named only when its name differs from the default text. The colon
            // is added to real names alone, so comparing a label with the default text still finds
            // the unnamed fields below.
            if (field && field->GetFieldName() != unnamed)
                (number == 1 ? v.custom1Label : v.custom2Label) = field->GetFieldName() + ":";
        }
    }
    m_refreshing = true;
    CDialog::OnInitDialog();
    m_refreshing = false;
    GetDlgItem(IDC_EV_LINK_LABEL)->installEventFilter(this);
    UpdateLinkLabel();

    // The custom fields area.
    const bool embedded = m_app.IsEmbeddedMode();
    const int32_t hostFlags = m_app.GetHostLinkFlags();
    const bool noField1 = v.custom1Label == unnamed;
    const bool noField2 = v.custom2Label == unnamed;
    // Outside embedded mode unnamed fields are hidden, and the whole group when both are. In
    // embedded mode they stay visible even without a name, and flag 0x10 only disables them. Flag
    // 0x4 leaves the Go to button visible: with flags 0x14 the fields are disabled and the button
    // is shown.
    if (noField1 && noField2 && !embedded) {
        GetDlgItem(IDC_EV_CUSTOM_GROUP)->hide();
    } else if (!embedded) {
        if (noField1) {
            GetDlgItem(IDC_EV_CUSTOM1_LABEL)->hide();
            GetDlgItem(IDC_EV_CUSTOM1)->hide();
        }
        if (noField2) {
            GetDlgItem(IDC_EV_CUSTOM2_LABEL)->hide();
            GetDlgItem(IDC_EV_CUSTOM2)->hide();
        }
    } else if ((hostFlags & 0x10) != 0) {
        GetDlgItem(IDC_EV_CUSTOM1)->setEnabled(false);
        GetDlgItem(IDC_EV_CUSTOM2)->setEnabled(false);
    }
    if (!embedded || (hostFlags & 0x4) == 0)
        GetDlgItem(IDC_EV_GOTO)->hide();

    // Prompt.
    auto* promptText = GetDlgItemAs<QLabel>(IDC_EV_PROMPT);
    promptText->setText(QString::fromStdString(v.prompt));
    if (v.readOnly) {
        promptText->show();
        if (v.event && v.event->GetReconcileState() == 7)
            promptText->setText(QString::fromStdString(LoadStringResource(270)));
    }
    if (v.existingEditable) {
        CPermissionSlip* slip = OwnerSlip();
        // One missing right, or no slip at all, brings up the notice that replaces the prompt. It
        // stays away when double bookings are already listed.
        const bool all = slip != nullptr && slip->CanEditEventAgenda() && slip->CanEditEventNames() &&
                         slip->CanEditEventTime() && slip->CanEditEventTitle() && slip->CanEditEventLabel() &&
                         slip->CanEditEventKeyword() && slip->CanEditEventContacts() &&
                         slip->CanEditEventCustomFields() && slip->CanEditEventWebLink() &&
                         slip->CanEditPeopleLimits() && slip->CanEditContactLimits() && slip->IsWebAvailable();
        if (!all && v.doubleBookings.empty()) {
            promptText->setText(QString::fromStdString(LoadStringResource(290)));
            promptText->show();
        }
    }

    // Caption and Delete.
    if (v.existingEditable)
        setWindowTitle(QString::fromStdString(LoadStringResource(33420)));
    else if (v.readOnly)
        setWindowTitle(QString::fromStdString(LoadStringResource(33422)));
    else
        setWindowTitle(QString::fromStdString(LoadStringResource(33421)));
    // Delete needs a stored event and the right to delete. A view-only dialog may therefore still
    // offer it.
    const bool isNew = !v.existingEditable && !v.readOnly;
    if (isNew || OwnerSlip() == nullptr || !OwnerSlip()->CanDeleteEvents())
        GetDlgItem(IDC_EV_DELETE)->hide();

    FillLists();

    // Web available: the right of the current user on the owner.
    {
        TAutoPtr<CPermissionSlip> own;
        // For an event with an owner this is the slip kept by OwnerSlip; for others it is the
        // user's slip on themselves, which own holds. It is therefore used only inside this block.
        CPermissionSlip* slip = nullptr;
        if (v.event && v.event->GetOwner() != nullptr) {
            slip = OwnerSlip();
        } else {
            TAutoPtr<CScheduleName> me;
            me.Reset(m_app.GetActingName());
            if (me)
                own.Reset(m_app.GetMyPermissionSlip(*me));
            slip = own.get();
        }
        if (slip == nullptr || !slip->IsWebAvailable() || !FirstServerSendsMail(m_app))
            GetDlgItem(IDC_EV_WEB_AVAILABLE)->setEnabled(false);
    }

    ApplyRights();

    // Time formats.
    const bool twelveHour = GetLocaleValues().timeFormat.value_or("0") == "0";
    // A missing setting counts as "0", the 12-hour clock: five past two in the afternoon reads
    // 2:05 PM there and 14:05 otherwise.
    for (int id : {IDC_EV_START_TIME, IDC_EV_END_TIME})
        GetDlgItemAs<CDateTimeCtrl>(id)->setDisplayFormat(twelveHour ? QStringLiteral("h:mm AP")
                                                                     : QStringLiteral("H:mm"));
    // The picker shows only what is left beside the whole days. A duration of 95400 seconds is 1
    // in the days field and 2h 30m here.
    GetDlgItemAs<CDateTimeCtrl>(IDC_EV_DURATION_TIME)->setDisplayFormat(QStringLiteral("H'h 'mm'm'"));
    SetDlgItemText(IDC_EV_STATUS, "");

    // The dialog was opened with conflicts already known. OK stays off until Change enables it,
    // except in a view-only dialog, and double-booking is offered only if nothing in the list
    // blocks it.
    if (!v.doubleBookings.empty()) {
        ShowConflicts();
        GetDlgItem(IDOK)->setEnabled(v.readOnly);
        if (v.blocked.empty()) {
            GetDlgItem(IDC_EV_DELETE)->hide();
            GetDlgItem(IDC_EV_DOUBLEBOOK)->show();
        } else {
            GetDlgItem(IDC_EV_DOUBLEBOOK)->hide();
        }
    }
    const bool edited = !v.lastEditedBy.empty();
    GetDlgItem(IDC_EV_EDITED_LABEL)->setVisible(edited);
    adjustSize();
    // Queued, so the hook runs from the event loop after initialisation has returned and not in
    // the middle of it.
    if (m_openHook)
        QMetaObject::invokeMethod(this, [this] { m_openHook(*this); }, Qt::QueuedConnection);
    return true;
}

// Only takes access away, apart from the reminder button of a view-only dialog. A new event
// returns early with its controls as they are. For an existing event each group of controls
// depends on its own right, and a missing slip denies them all.
void CEventDlgWnd::ApplyRights()
{
    CDlgEvent& v = m_values;
    const std::vector<int> timeControls{IDC_EV_START_DATE, IDC_EV_END_DATE, IDC_EV_START_TIME, IDC_EV_END_TIME,
                                        IDC_EV_ALLDAY,     IDC_EV_DAYS_SPIN, IDC_EV_DAYS,     IDC_EV_DURATION_TIME};
    auto disable = [this](std::initializer_list<int> ids) {
        for (int id : ids)
            GetDlgItem(id)->setEnabled(false);
    };
    auto* title = GetDlgItemAs<QPlainTextEdit>(IDC_EV_TITLE);
    if (v.readOnly) {
        bool reminders = false;
        IScheduleServer* service = m_app.GetScheduleServer();
        // Stops at the first name for which the current user may set reminders; one is enough to
        // leave the button enabled although the event itself cannot be changed.
        for (size_t i = 0; !reminders && service != nullptr && i < v.names.size(); ++i) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service->GetName(v.names[i]));
            TAutoPtr<CPermissionSlip> slip;
            if (name)
                slip.Reset(m_app.GetMyPermissionSlip(*name));
            reminders = slip && slip->CanSetReminders();
        }
        GetDlgItem(IDC_EV_REMINDER)->setEnabled(reminders);
        // Read-only instead of disabled, so a long title can still be scrolled and copied.
        title->setReadOnly(true);
        disable({IDC_EV_LABEL, IDC_EV_KEYWORD, IDC_EV_PRIVATE, IDC_EV_CUSTOM1, IDC_EV_CUSTOM2, IDC_EV_WEB_AVAILABLE});
        for (int id : timeControls)
            GetDlgItem(id)->setEnabled(false);
        return;
    }
    if (!v.existingEditable)
        return;
    CPermissionSlip* slip = OwnerSlip();
    if (slip == nullptr || !slip->CanEditEventTitle())
        title->setReadOnly(true);
    if (slip == nullptr || !slip->CanEditEventTime())
        for (int id : timeControls)
            GetDlgItem(id)->setEnabled(false);
    if (slip == nullptr || !slip->CanEditEventCustomFields())
        disable({IDC_EV_CUSTOM1, IDC_EV_CUSTOM2});
    if (slip == nullptr || !slip->CanEditEventLabel())
        disable({IDC_EV_LABEL});
    if (slip == nullptr || !slip->CanEditEventKeyword())
        disable({IDC_EV_KEYWORD});
}

// Fills the label and keyword lists and selects the event's present entries by their text. The
// first entry is the empty choice with ID 0. When the server is not known to the cache, the lists
// hold just that entry and the event's own one. Finally the IDs in the values are set from the
// selection, so they agree with what is shown.
void CEventDlgWnd::FillLists()
{
    CDlgEvent& v = m_values;
    IScheduleServer* service = m_app.GetScheduleServer();
    int32_t serverID = 0;
    const bool known = service != nullptr && service->GetServerIDByName(m_app.GetServerName(), serverID);
    const std::string none = LoadStringResource(33453);

    auto* labels = GetDlgItemAs<CLabelList>(IDC_EV_LABEL);
    labels->clear();
    m_labelEntries.clear();
    auto addLabel = [&](const std::string& text, int32_t id, COLORREF color) {
        // Each entry is allocated on its own, because the list keeps its address; entries stored
        // directly in the vector would move when it grows.
        m_labelEntries.push_back(std::make_unique<LabelListEntry>(LabelListEntry{id, color}));
        return labels->AddEntry(text, m_labelEntries.back().get());
    };
    addLabel(none, 0, 0x7F7F7F);
    IDVector ids;
    if (known && service->GetLabelIDsOfServer(serverID, ids)) {
        for (int32_t id : ids) {
            TAutoPtr<CLabel> label;
            label.Reset(service->GetLabel(id));
            if (label && !label->IsDeleted())
                addLabel(label->GetLabelName(), id, LabelListColor(*label));
        }
    }
    int index = labels->findText(QString::fromStdString(v.labelText), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A label in use that the list lacks, for instance a deleted one, gets an entry of its own
    // with ID -1. SaveToEvent leaves the label of the event alone for that value, so opening and
    // saving does not lose it.
    if (index < 0 && !v.labelText.empty())
        index = addLabel(v.labelText, -1, v.labelColor);
    // Without a label findText gives -1, which becomes index 0, the empty choice.
    labels->setCurrentIndex(std::max(index, 0));
    auto* selected = reinterpret_cast<LabelListEntry*>(labels->GetItemData(labels->currentIndex()));
    v.labelID = selected != nullptr ? selected->labelId : 0;

    auto* keywords = GetDlgItemAs<CQDIDComboBox>(IDC_EV_KEYWORD);
    keywords->clear();
    keywords->AddEntry(none, 0);
    ids.clear();
    if (known && service->GetKeywordIDsOfServer(serverID, ids)) {
        for (int32_t id : ids) {
            TAutoPtr<CKeyword> keyword;
            keyword.Reset(service->GetKeyword(id));
            if (keyword && !keyword->IsDeleted())
                keywords->AddEntry(keyword->GetKeywordName(), id);
        }
    }
    index = keywords->findText(QString::fromStdString(v.keywordText), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // As with the label, -1 makes SaveToEvent keep the keyword ID the event has.
    if (index < 0 && !v.keywordText.empty())
        index = keywords->AddEntry(v.keywordText, -1);
    keywords->setCurrentIndex(std::max(index, 0));
    v.keywordID = keywords->GetEntryId(keywords->currentIndex());
}

void CEventDlgWnd::UpdateLinkLabel()
{
    auto* label = GetDlgItemAs<QLabel>(IDC_EV_LINK_LABEL);
    QFont font = label->font();
    const bool linked = !m_values.webLink.empty();
    font.setUnderline(linked);
    label->setFont(font);
    label->setStyleSheet(linked ? QStringLiteral("color: rgb(0,0,255)") : QStringLiteral("color: black"));
    label->setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Marks an edit by the user. When only part of a series is edited, any change calls for a new
// conflict check. OK is enabled again after a conflict list had disabled it, and Double-book is
// switched off while a check is due, so that the changed event goes through OK and the query
// first.
void CEventDlgWnd::Change()
{
    if (m_refreshing)
        return;
    CDlgEvent& v = m_values;
    v.changed = true;
    if (v.scope != OS_All)
        v.checkNeeded = true;
    GetDlgItem(IDOK)->setEnabled(true);
    if (v.checkNeeded)
        GetDlgItem(IDC_EV_DOUBLEBOOK)->setEnabled(false);
}

// Takes a new date or time from the pickers, lets the values adjust and shows the result. If the
// fields cannot be read, the handler stops and leaves them as the user typed them.
void CEventDlgWnd::OnDateTimeChanged(bool date, bool startSide)
{
    if (m_refreshing)
        return;
    // While disarmed, a signal is used up for arming and changes nothing.
    if (!m_armed) {
        m_armed = true;
        return;
    }
    CDlgEvent& v = m_values;
    // Both must be taken before Read overwrites the values. With an event from 10:00 to 11:00 on
    // the 1st and the start date moved to the 5th, the length of 3600 seconds lets OnDateChanged
    // put the end at 11:00 on the 5th.
    const int64_t previousStart = v.start;
    const int64_t previousLength = v.EndInstant() - v.StartInstant();
    if (!Read())
        return;
    if (date) {
        v.OnDateChanged(startSide, previousStart, previousLength);
    } else {
        // A changed time does not move the other end. If the end goes from 11:00 to 9:00 with a
        // start at 10:00, the span is -3600, the duration keeps its old value and CheckValues
        // reports the order on OK.
        if (v.Span() >= 0)
            v.duration = v.Span();
        v.checkNeeded = true;
    }
    Refresh();
    Change();
}

// Reads first, so that the step starts from what the fields show, then refreshes, since the end
// moves along with the duration.
void CEventDlgWnd::OnDurationSpin(int delta)
{
    if (!m_armed) {
        m_armed = true;
        return;
    }
    if (!Read())
        return;
    m_values.StepDuration(delta);
    Refresh();
    Change();
}

// OnDurationEdited clamps the duration to its limits and moves the end; the refresh then shows the
// corrected figures in place of the typed ones.
void CEventDlgWnd::OnDurationChanged()
{
    if (m_refreshing)
        return;
    if (!m_armed) {
        m_armed = true;
        return;
    }
    if (!Read())
        return;
    m_values.OnDurationEdited();
    Refresh();
    Change();
}

// Returns true for the ids handled here and leaves the others to the base class.
bool CEventDlgWnd::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_EV_ALLDAY:
        // A date typed just before the click has to be read first, as the all-day times are set on
        // the start's day.
        if (Read()) {
            m_values.OnAllDay();
            Refresh();
            Change();
        }
        return true;
    case IDC_EV_PRIVATE:
    case IDC_EV_WEB_AVAILABLE:
        // Only the change is noted; the box's state reaches the values with the next Read.
        Change();
        return true;
    case IDC_EV_DELETE:
        OnDelete();
        return true;
    case IDC_EV_GOTO:
        // The host program hears the custom field values.
        if (Read())
            BroadcastGoTo(CInstanceChannel::DefaultFolder(),
                          GoToRecord(m_values.custom1, m_values.custom1Label, m_values.custom2));
        return true;
    case IDC_EV_DOUBLEBOOK:
        OnDoubleBook();
        return true;
    case IDC_EV_REMINDER:
        OnReminder();
        return true;
    case IDC_EV_NAMES:
    case IDC_EV_AGENDA:
    case IDC_EV_LINK:
    case IDC_EV_RECUR:
    case IDC_EV_CONTACTS:
        OnSatellite(id);
        return true;
    default:
        return CDialog::OnCommand(id, code);
    }
}

void CEventDlgWnd::OnLinkClicked()
{
    if (m_values.webLink.empty())
        return;
    OpenWebLink(m_values.webLink);
}

void CEventDlgWnd::OnDelete()
{
    // Closes without reading the fields, since their contents no longer matter once the event is
    // to be deleted.
    if (AfxMessageBox(LoadStringResource(33292), MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    m_labelEntries.clear();
    EndDialog(kEventDialogDelete);
}

void CEventDlgWnd::OnCancel()
{
    CDialog::OnCancel();
}

// The one way to close with success, shared by OnOK, RunQuery and QueryEndSession.
void CEventDlgWnd::EndOK()
{
    EndDialog(IDOK);
}

// With the flag cleared OnOK skips the server query, but the fields are still read and the other
// checks still run.
void CEventDlgWnd::OnDoubleBook()
{
    m_values.checkNeeded = false;
    OnOK();
}

// A typed title loses the blanks around it; a stored one the user left
// alone goes back as it came.
void CEventDlgWnd::TrimTypedTitle()
{
    // Has to follow Read, which puts the field's text into the title.
    if (!IsDlgItemTextAsLoaded(*this, IDC_EV_TITLE))
        m_values.title = TrimBlanks(m_values.title);
}

// The steps build on each other: the checks need the values read, and the reminder and the query
// need the times that CheckValues may have aligned to a rule's first occurrence. A return before
// EndOK or RunQuery keeps the dialog open.
void CEventDlgWnd::OnOK()
{
    CDlgEvent& v = m_values;
    if (!Read())
        return;
    TrimTypedTitle();
    // A new event without names is refused. An existing one may be left without names after the
    // user confirms it.
    if (v.names.empty()) {
        if (!v.existingEditable) {
            AfxMessageBox(LoadStringResource(33428), MB_ICONSTOP);
            return;
        }
        if (AfxMessageBox(LoadStringResource(33347), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
            return;
    }
    const uint32_t failed = v.CheckValues();
    if (failed == 380 || failed == 371) {
        // Whether the user could change the limits decides which wording is shown: 380 or 375 for
        // too few contacts, 371 or 370 for too many.
        const bool adjust = !v.existingEditable || (OwnerSlip() != nullptr && OwnerSlip()->CanEditContactLimits());
        const int32_t count = static_cast<int32_t>(v.contacts.size());
        const bool few = failed == 380;
        const int32_t limit = few ? v.contactsMin : v.contactsMax;
        // How many contacts are missing or too many. With a minimum of 5 and 3 linked, d is 2 and
        // the unit is plural; with a maximum of 4 and 5 linked, d is 1 and the unit is singular.
        const int32_t d = few ? v.contactsMin - count : count - v.contactsMax;
        const std::string plural = LoadStringResource(210);
        const std::string unit = d <= 1 ? LoadStringResource(378) : plural;
        const uint32_t message = few ? (adjust ? 380 : 375) : (adjust ? 371 : 370);
        AfxMessageBox(FormatText(LoadStringResource(message), {plural, limit, d, unit, plural}), MB_ICONSTOP);
        return;
    }
    if (failed != 0) {
        // CheckValues can move the times before it fails, so the fields are updated before the
        // message appears.
        Refresh();
        AfxMessageBox(LoadStringResource(failed), MB_ICONINFORMATION);
        return;
    }
    Refresh();

    // The reminder: one changed here, or the automatic one of a new event.
    if (v.changed && v.alarm) {
        // A reminder both made and switched off in this dialog was never stored, so it is dropped
        // and there is nothing to remove.
        if (v.alarm->PendingAction == CAlarm::PA_Remove && v.reminderMadeHere)
            v.alarm.Reset();
        else
            v.alarmChanged = true;
    } else if (OptionsBoolSettings.Read(idxAlarmOn) && v.IsNewEvent() && !v.reminderEdited) {
        // The automatic reminder is made only if the current user is among the event's names. The
        // scratch event provides those names and the times as they would be saved.
        TAutoPtr<CScheduleName> me;
        me.Reset(m_app.GetActingName());
        TAutoPtr<CScheduleEvent> scratch;
        scratch.Reset(new CScheduleEvent());
        v.SaveToEvent(*scratch);
        if (me && scratch->GetAttendees().Contains(me->GetID())) {
            TAutoPtr<CAlarm> made;
            made.Reset(new CAlarm());
            made->AdvanceNotice = static_cast<int32_t>(OptionsDwordSettings.Read(idxAlarmDefault));
            made->SoundToPlay = GetAlarmSound();
            const bool mail = MailSettings.Read(idxAlarmMail);
            // The mail setting picks one of the two ways, so exactly one of display and send is
            // on.
            made->DisplayAlarm = mail ? 0 : 1;
            made->SendAlarm = mail ? 1 : 0;
            made->RebuildRecipients(*scratch, true);
            // PA_Remove after the rebuild means that this reminder is not to be kept, and the new
            // alarm is discarded.
            if (made->PendingAction != CAlarm::PA_Remove) {
                v.alarm = made.get();
                v.reminderMadeHere = true;
            }
        }
    }

    // The dialog closes at once if no check is due, if the server cannot be asked, or if no name
    // or contact calls for one. Otherwise RunQuery decides whether it closes.
    if (!v.checkNeeded || !m_app.IsServerConnected(v.serverName) || !NeedsQuery()) {
        EndOK();
        return;
    }
    RunQuery();
}

// Linked contacts always call for the query. Without them it takes one name for which the user's
// slip does not grant both IsDoubleBookingFree and CanDoubleBook. Names without a cache entry or
// slip do not count.
bool CEventDlgWnd::NeedsQuery()
{
    CDlgEvent& v = m_values;
    if (!v.contacts.empty())
        return true;
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : v.names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        if (!name)
            continue;
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(m_app.GetMyPermissionSlip(*name));
        if (slip && !(slip->IsDoubleBookingFree() && slip->CanDoubleBook()))
            return true;
    }
    return false;
}

// Asks the server about a scratch copy of the event and acts on one of three outcomes: no answer
// keeps the dialog open, no conflicts closes it, and conflicts are listed for the user to decide.
void CEventDlgWnd::RunQuery()
{
    CDlgEvent& v = m_values;
    GetDlgItem(IDC_EV_QUERY_ICON)->show();
    m_app.BeginWaitCursor();
    // Empties the list from an earlier query, so old conflicts do not stand there while the new
    // answer is awaited.
    if (v.conflictsShown) {
        v.doubleBookings.clear();
        ShowConflicts();
    }
    GetDlgItem(IDOK)->setEnabled(false);
    GetDlgItem(IDCANCEL)->setEnabled(false);
    SetDlgItemText(IDC_EV_STATUS, LoadStringResource(33015));
    GetDlgItem(IDC_EV_WARNING)->hide();
    // Lets the status text and icon be painted before the query. User input is held back, so that
    // no click gets in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TAutoPtr<CScheduleEvent> scratch;
    scratch.Reset(new CScheduleEvent());
    v.SaveToEvent(*scratch);
    scratch->SetOwner(nullptr);
    scratch->SetLastModifiedBy(nullptr);
    if (v.event) {
        scratch->SetOwner(v.event->GetOwner());
        scratch->GetInfo().GetRecurrence().SetTimeZoneID(v.event->GetInfo().GetRecurrence().GetTimeZoneID());
        if (v.scope == OS_All)
            scratch->GetInfo().SetUniqueID(v.event->GetInfo().GetUniqueID());
        const CScheduleEventInfo& held = v.event->GetInfo();
        CScheduleEventInfo& info = scratch->GetInfo();
        // Untouched times are asked about at the instants they stand for.
        if (info.GetStart() == held.GetStart() && info.GetEnd() == held.GetEnd())
            info.CopyTimesFrom(held);
        // Only this occurrence is edited, yet the scratch still has the rule and the old times, so
        // it is moved on to the next occurrence. For a weekly event on Monday the 3rd from 10:00
        // to 11:00 the search opens one second after 11:00 and finds Monday the 10th. If there is
        // none, the times stay.
        if (v.scope == OS_This && info.IsRecurring() && info.GetStart() == held.GetStart() &&
            info.GetEnd() == held.GetEnd()) {
            RecurInstance next;
            if (info.GetInstances(CDateTime(info.GetEnd() + 1), CDateTime(CRecurringInfo::kNoLimit), next))
                info.SetTimesAt(next.startUtc, next.endUtc);
        }
    } else if (v.ownerName) {
        scratch->SetOwner(v.ownerName.get());
    }
    TAutoPtr<CScheduleName> me;
    me.Reset(m_app.GetActingName());
    scratch->SetLastModifiedBy(me.get());

    // Emptied before the call, which fills it; left-over entries would withhold Double-book.
    v.blocked.clear();
    std::vector<std::string> lines;
    const bool answered =
        m_app.FindDoubleBookings(v.serverName, *scratch, v.event.get(), v.scope == OS_This, lines, v.blocked);
    // Icon, cursor and buttons are put back before the answer is looked at, so each way out below
    // leaves them in order.
    GetDlgItem(IDC_EV_QUERY_ICON)->hide();
    m_app.EndWaitCursor();
    GetDlgItem(IDOK)->setEnabled(true);
    GetDlgItem(IDCANCEL)->setEnabled(true);

    if (!answered) {
        SetDlgItemText(IDC_EV_STATUS, "");
        AfxMessageBox(LoadStringResource(33316), MB_ICONSTOP);
        // If the connection went down meanwhile, the prompt gets the same addition that Prepare
        // makes for a dialog opened offline. The next OK then closes without a query, as OnOK
        // tests the connection.
        if (!m_app.IsServerConnected(v.serverName)) {
            v.prompt += " " + LoadStringResource(33327) + ".";
            GetDlgItemAs<QLabel>(IDC_EV_PROMPT)->setText(QString::fromStdString(v.prompt));
        }
        Refresh();
        return;
    }
    if (lines.empty()) {
        EndOK();
        return;
    }
    v.doubleBookings = lines;
    ShowConflicts();
    // OK stays off until the user changes something, which keeps the listed conflicts from being
    // passed over by a second click.
    GetDlgItem(IDOK)->setEnabled(false);
    GetDlgItem(IDC_EV_PROMPT)->hide();
    if (!v.blocked.empty()) {
        GetDlgItem(IDC_EV_DOUBLEBOOK)->hide();
    } else {
        // Change may have disabled the button after an earlier conflict, so it is enabled as well
        // as shown.
        GetDlgItem(IDC_EV_DOUBLEBOOK)->setEnabled(true);
        GetDlgItem(IDC_EV_DOUBLEBOOK)->show();
        GetDlgItem(IDC_EV_DELETE)->hide();
        // The answer covers the present values. A later edit that sets the flag again, such as
        // another date, leads to a new query; one that does not lets OK close directly.
        v.checkNeeded = false;
    }
}

// Also called with an empty list, which just clears the panel: status, warning sign and beep are
// only for real conflicts. The panel is shown and the window enlarged the first time; after that
// it stays.
void CEventDlgWnd::ShowConflicts()
{
    CDlgEvent& v = m_values;
    auto* panel = GetDlgItemAs<QPlainTextEdit>(IDC_EV_CONFLICTS);
    if (!v.conflictsShown) {
        panel->show();
        v.conflictsShown = true;
        adjustSize();
    }
    std::string text;
    for (const std::string& line : v.doubleBookings)
        text += line + "\r\n";
    panel->setPlainText(QString::fromStdString(text));
    if (!text.empty()) {
        SetDlgItemText(IDC_EV_STATUS, LoadStringResource(v.blocked.empty() ? 33519 : 33518));
        GetDlgItem(IDC_EV_WARNING)->show();
        QApplication::beep();
    }
}

// Tries to finish the dialog for the end of the session. It applies the checks of OK but asks no
// question, starts no query and makes no automatic reminder. False means the values cannot be
// accepted; an empty list of names counts as that even for an existing event.
bool CEventDlgWnd::QueryEndSession()
{
    CDlgEvent& v = m_values;
    if (!Read())
        return false;
    TrimTypedTitle();
    if (v.names.empty() || v.CheckValues() != 0)
        return false;
    EndOK();
    return true;
}

// The satellites and the reminder are in EventDlgSatellites.cpp.
