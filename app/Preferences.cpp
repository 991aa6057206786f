/*
 * Shows the stored preferences on the pages of one property sheet and writes them back on OK or
 * Apply. Each page built here loads the settings into its fields in OnInitDialog, moves them to
 * and from its controls in DoDataExchange, and stores them in OnOK. A page that was never opened
 * has loaded nothing, so m_shown keeps it out of validation and storing. The sheet validates its
 * fixed pages before any of them stores, then has them write in turn. The contacts page and the
 * recurrence editor are plugged in from outside through setters and may be absent.
 */
#include "app/Preferences.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <memory>

#include "app/DateTimeDDX.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/DateTime.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"

namespace {

// The page is the box's parent at first, and addWidget hands it to the widget that owns the
// layout. AddControl ties the box to its id, under which the data exchange and the command
// handlers reach it. An ampersand in the text makes the next letter the Alt shortcut.
QCheckBox* AddCheck(CDialog& page, QLayout* layout, int id, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), &page);
    layout->addWidget(box);
    page.AddControl(id, box);
    return box;
}

// Notes get no control id, so nothing can look them up later unless the caller registers the
// returned label, as the mail page does for IDC_NOTE.
QLabel* AddNote(QWidget* parent, QLayout* layout, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// Every zone id of ICU's enumeration, in its order, each cut to 255 bytes.
std::vector<std::string> TimeZoneIDs()
{
    std::vector<std::string> ids;
    std::unique_ptr<icu::StringEnumeration> zones(icu::TimeZone::createEnumeration());
    if (!zones)
        return ids;
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    while (const char* id = zones->next(nullptr, status)) {
        if (U_FAILURE(status))
            break;
        // The id belongs to the enumeration and is good only until the next call, hence the copy.
        ids.emplace_back(std::string(id).substr(0, 255));
    }
    return ids;
}

// The colour of events without a label, framed; a second frame inside
// while it has the focus.
class CColourButton : public QPushButton {
public:
    explicit CColourButton(QWidget* parent) : QPushButton(parent) { setMinimumSize(48, 22); }
    void SetColour(uint32_t colour)
    {
        m_colour = colour;
        update();
    }

protected:
    // Replaces the push button's own painting entirely, so a text or icon set on this button would
    // not appear.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = rect();
        painter.fillRect(area, ToQColor(m_colour));
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame
        // is shrunk to stay inside the widget. At 48 by 22 the outer frame covers columns 0 to 47
        // and the focus frame columns 1 to 46.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        if (hasFocus())
            painter.drawRect(area.adjusted(1, 1, -2, -2));
    }

private:
    uint32_t m_colour = 0;
};

}  // namespace

// ---- General ----

CGeneralPrefsPage::CGeneralPrefsPage() : CPropertyPage(IDD, "General") {}

// Only creates the controls and their handlers; the zone list stays empty until OnInitDialog fills
// it.
void CGeneralPrefsPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* documents = new QGroupBox(QStringLiteral("Document Handling"), this);
    auto* documentsLayout = new QVBoxLayout(documents);
    AddCheck(*this, documentsLayout, IDC_AUTOSAVE, "Auto-Save &Documents");
    AddNote(documents, documentsLayout,
            "Saves any changes to the document display options automatically. This will save any modification to "
            "the view format such as names shown column sizing and which view format is being used ie. Daily, "
            "Weekly or Monthly.");
    AddCheck(*this, documentsLayout, IDC_REMEMBER_OPEN, "&Remember Open Documents");
    AddNote(documents, documentsLayout,
            "Remembers the documents you have open when you quit and reopens them the next time. ");
    layout->addWidget(documents);

    auto* toolbar = new QGroupBox(QStringLiteral("Main Toolbar"), this);
    auto* toolbarLayout = new QVBoxLayout(toolbar);
    AddCheck(*this, toolbarLayout, IDC_SHOW_CONTACTS, "Show C&ontacts");
    AddNote(toolbar, toolbarLayout, "Displays the Contacts button in your main toolbar.");
    layout->addWidget(toolbar);

    auto* zone = new QGroupBox(QStringLiteral("Time Zone"), this);
    auto* zoneLayout = new QVBoxLayout(zone);
    auto* row = new QHBoxLayout();
    auto* list = new QComboBox(zone);
    list->setEditable(false);
    auto* reset = new QPushButton(QStringLiteral("Default"), zone);
    row->addWidget(list, 1);
    row->addWidget(reset);
    zoneLayout->addLayout(row);
    AddControl(IDC_TIMEZONE, list);
    AddControl(IDC_DEFAULT_ZONE, reset);
    AddNote(zone, zoneLayout,
            "Set the time zone you are in.  This will change the time your events show on your schedule view.");
    layout->addWidget(zone);
    layout->addStretch(1);

    for (int id : {IDC_AUTOSAVE, IDC_REMEMBER_OPEN, IDC_SHOW_CONTACTS})
        SetCommandHandler(id, [this] { SetModified(); });
    // The combo box reports changes through its Qt signal rather than a command handler. That
    // signal also fires when code changes the index, which is why OnInitDialog and SelectZone
    // block it.
    QObject::connect(list, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    // SelectZone changes the list with its signals blocked, so this handler has to mark the page
    // as modified itself.
    SetCommandHandler(IDC_DEFAULT_ZONE, [this] {
        SetDefaultTimeZoneByID(std::string());
        SelectZone(GetDefaultTimeZoneID());
        SetModified();
    });
}

// The fields are loaded before the base call, which puts them into the controls.
// SetModified(false) comes last, so that nothing done while filling the page leaves it marked as
// changed.
bool CGeneralPrefsPage::OnInitDialog()
{
    m_shown = true;
    autoSave = OptionsBoolSettings[idxAutoSave];
    rememberOpen = OptionsBoolSettings[idxRememberOpen];
    showContacts = OptionsBoolSettings[idxShowContactQuendraButton];
    CPropertyPage::OnInitDialog();
    auto* list = GetDlgItemAs<QComboBox>(IDC_TIMEZONE);
    {
        // Adding the first item to an empty combo box moves its index from -1 to 0, which would
        // count as a change by the user.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& id : TimeZoneIDs())
            list->addItem(QString::fromStdString(id));
    }
    SelectZone(GetDefaultTimeZoneID());
    SetModified(false);
    return true;
}

// The match is exact and case-sensitive. An id that is not in the list gives -1 from findText,
// which leaves the list without a selection.
void CGeneralPrefsPage::SelectZone(const std::string& id)
{
    auto* list = GetDlgItemAs<QComboBox>(IDC_TIMEZONE);
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(list->findText(QString::fromStdString(id), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CGeneralPrefsPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, IDC_AUTOSAVE, autoSave);
    DDX_Check(pDX, IDC_REMEMBER_OPEN, rememberOpen);
    DDX_Check(pDX, IDC_SHOW_CONTACTS, showContacts);
    // The zone is exchanged in the saving direction only; SelectZone does the other one, as it
    // needs the filled list.
    if (pDX->m_bSaveAndValidate) {
        auto* list = GetDlgItemAs<QComboBox>(IDC_TIMEZONE);
        // With nothing selected timeZone becomes empty, which OnOK takes as no choice and leaves
        // the stored zone alone.
        timeZone = list->currentIndex() >= 0 ? list->currentText().toStdString() : std::string();
    }
}

// A page the user never opened counts as valid, so it cannot keep the sheet from closing.
bool CGeneralPrefsPage::Validate()
{
    return !m_shown || UpdateData(true);
}

void CGeneralPrefsPage::OnOK()
{
    if (!m_shown || !UpdateData(true))
        return;
    OptionsBoolSettings.Write(idxAutoSave, autoSave);
    OptionsBoolSettings.Write(idxRememberOpen, rememberOpen);
    OptionsBoolSettings.Write(idxShowContactQuendraButton, showContacts);
    if (timeZone.empty())
        return;
    PreferencesStringSettings.Write(idxTimeZone, timeZone);
    // The zone is made the running default as well as stored, so the new choice applies without a
    // restart.
    SetDefaultTimeZoneByID(timeZone);
    SaveAllSettings();
}

// ---- Event Settings ----

CSchedulePrefsPage::CSchedulePrefsPage() : CPropertyPage(IDD, "Event Settings") {}

// Both time pickers stand for lengths of time, not times of day. The handlers connected at the end
// can fire while the controls are being filled, and m_exchanging and m_shown tell those calls from
// the user's.
void CSchedulePrefsPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* defaults = new QGroupBox(QStringLiteral("Defaults"), this);
    auto* grid = new QGridLayout(defaults);
    auto* autoCreateBox = new QCheckBox(QStringLiteral("Auto Create Events when I click in time cells"), defaults);
    grid->addWidget(autoCreateBox, 0, 0, 1, 3);
    AddControl(IDC_AUTOCREATE, autoCreateBox);
    grid->addWidget(new QLabel(QStringLiteral("Color:"), defaults), 1, 0);
    auto* colour = new CColourButton(defaults);
    grid->addWidget(colour, 1, 1);
    AddControl(IDC_COLOUR, colour);
    auto* recurring = new QPushButton(QStringLiteral("Recurring..."), defaults);
    grid->addWidget(recurring, 1, 2);
    AddControl(IDC_RECURRING, recurring);
    grid->addWidget(new QLabel(QStringLiteral("Duration:"), defaults), 2, 0);
    auto* durationPicker = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, defaults);
    grid->addWidget(durationPicker, 2, 1);
    AddControl(IDC_DURATION, durationPicker);
    grid->addWidget(new QLabel(QStringLiteral("when New Event button is used"), defaults), 2, 2);
    layout->addWidget(defaults);

    auto* reminders = new QGroupBox(QStringLiteral("Reminders"), this);
    auto* remindersLayout = new QVBoxLayout(reminders);
    auto* alarmOnBox =
        new QCheckBox(QStringLiteral("Auto create Reminders for all events I create for myself"), reminders);
    remindersLayout->addWidget(alarmOnBox);
    AddControl(IDC_ALARM_ON, alarmOnBox);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Default reminders to"), reminders));
    auto* days = new QLineEdit(reminders);
    row->addWidget(days);
    AddControl(IDC_ALARM_DAYS, days);
    // The up arrow adds a day, the down arrow takes one away; the box
    // itself always rests at 0.
    auto* spin = new QSpinBox(reminders);
    // Resting at 0 in a range of -1 to 1 leaves exactly one step free in each direction, so every
    // click on an arrow gives a change of value.
    spin->setRange(-1, 1);
    spin->setValue(0);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setFixedWidth(18);
    row->addWidget(spin);
    AddControl(IDC_ALARM_SPIN, spin);
    row->addWidget(new QLabel(QStringLiteral("days"), reminders));
    auto* time = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, reminders);
    row->addWidget(time);
    AddControl(IDC_ALARM_TIME, time);
    row->addWidget(new QLabel(QStringLiteral("in advance"), reminders));
    remindersLayout->addLayout(row);
    layout->addWidget(reminders);
    layout->addStretch(1);

    for (CDateTimeCtrl* picker : {durationPicker, time})
        picker->setDisplayFormat(QStringLiteral("H'h 'mm'm'"));
    SetCommandHandler(IDC_AUTOCREATE, [this] { SetModified(); });
    SetCommandHandler(IDC_ALARM_ON, [this] { SetModified(); });
    SetCommandHandler(IDC_COLOUR, [this] { OnColour(); });
    // The recurrence defaults dialog comes with event editing; until then the
    // page keeps the values it loaded.
    recurring->setEnabled(false);
    QObject::connect(durationPicker, &QDateTimeEdit::dateTimeChanged, this, [this] { OnDurationChanged(); });
    // The sign is turned because OnSpinDelta counts the other way: the up arrow gives value 1,
    // which is passed as -1 and adds a day. The box is then put back to 0 with its signals
    // blocked, ready for the next click.
    QObject::connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
        if (value == 0)
            return;
        OnSpinDelta(-value);
        const QSignalBlocker quiet(spin);
        spin->setValue(0);
    });
}

namespace {

// A static inside the function is built on first use, so the editor can be set at any point of the
// program's start. Until then it is an empty function, which tests as false.
CSchedulePrefsPage::RecurringDefaultsEditor& RecurringEditor()
{
    static CSchedulePrefsPage::RecurringDefaultsEditor editor;
    return editor;
}

}  // namespace

void CSchedulePrefsPage::SetRecurringDefaultsEditor(RecurringDefaultsEditor editor)
{
    RecurringEditor() = std::move(editor);
}

bool CSchedulePrefsPage::HasRecurringDefaultsEditor()
{
    return static_cast<bool>(RecurringEditor());
}

// The recurring button is handled here, all other commands by the base class. The editor works on
// the recurrence field and returns true to mark the page as modified; the settings themselves are
// written in OnOK. The command counts as handled even when no editor is set.
bool CSchedulePrefsPage::OnCommand(uint32_t id, uint32_t code)
{
    if (id != static_cast<uint32_t>(IDC_RECURRING))
        return CPropertyPage::OnCommand(id, code);
    if (RecurringEditor() && RecurringEditor()(recurrence))
        SetModified(true);
    return true;
}

bool CSchedulePrefsPage::OnInitDialog()
{
    noLabelColour = static_cast<uint32_t>(ColorsSettings[idxNoLabelBg]);
    autoCreate = OptionsBoolSettings[idxAutoCreate];
    duration = OptionsDwordSettings[idxEventDefaultLength];
    alarmOn = OptionsBoolSettings[idxAlarmOn];
    alarmLead = OptionsDwordSettings[idxAlarmDefault];
    // Filling the duration picker fires its change signal; the flag makes OnDurationChanged ignore
    // it, or the page would read its controls back while they are only partly filled.
    m_exchanging = true;
    CPropertyPage::OnInitDialog();
    m_exchanging = false;
    // The colour is not part of DoDataExchange, so it is handed to the button here and again after
    // each choice in OnColour.
    static_cast<CColourButton*>(GetDlgItem(IDC_COLOUR))->SetColour(noLabelColour);
    // The position in this list is the position in recurrence: 0 to 2 daily, 3 to 5 weekly, 6 and
    // 7 monthly, 8 yearly. OnOK writes through an identical list, so the two must change together,
    // and recurrence must not be longer than the list.
    const int32_t recurrenceIndexes[] = {idxRecurDailyYears,    idxRecurDailyMonths,   idxRecurDailyWeeks,
                                         idxRecurWeeklyYears,   idxRecurWeeklyMonths,  idxRecurWeeklyWeeks,
                                         idxRecurMonthlyYears,  idxRecurMonthlyMonths, idxRecurYearlyYears};
    for (size_t i = 0; i < recurrence.size(); ++i)
        recurrence[i] = OptionsDwordSettings[recurrenceIndexes[i]];
    m_shown = true;
    SetModified(false);
    return true;
}

// Both lengths are in seconds. The lead is split over two controls, whole days in the edit field
// and the rest in the time picker.
void CSchedulePrefsPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, IDC_AUTOCREATE, autoCreate);
    DDX_Check(pDX, IDC_ALARM_ON, alarmOn);
    DDX_TimeSpan(pDX, IDC_DURATION, duration);
    DDX_DaysAndTime(pDX, IDC_ALARM_DAYS, IDC_ALARM_TIME, alarmLead);
}

bool CSchedulePrefsPage::Validate()
{
    return !m_shown || UpdateData(true);
}

// Raises a duration under one minute to 60 seconds, so setting the picker to 0h 00m turns it into
// 0h 01m at once.
void CSchedulePrefsPage::OnDurationChanged()
{
    if (m_exchanging || !m_shown)
        return;
    // UpdateData(false) changes the picker and so calls this method again; the flag ends that
    // inner call right away.
    m_exchanging = true;
    UpdateData(true);
    if (duration < 60)
        duration = 60;
    UpdateData(false);
    m_exchanging = false;
    SetModified();
}

// Zero or a negative delta adds a day, a positive one takes a day away. The controls are read
// first, so that a number just typed into the days field is the one that gets changed.
void CSchedulePrefsPage::OnSpinDelta(int delta)
{
    m_exchanging = true;
    UpdateData(true);
    if (delta <= 0) {
        // A step that would leave the range is dropped whole, not cut to the limit. The sum must
        // stay below kMaxLeadDays full days. Downwards, a lead of exactly one day goes to 0, while
        // two hours (7200) stay as they are, since 7200 - 86400 is negative.
        if (alarmLead + 86400 < kMaxLeadDays * 86400)
            alarmLead += 86400;
    } else if (alarmLead - 86400 >= 0) {
        alarmLead -= 86400;
    }
    // The flag is still set here because writing the fields back also touches the duration picker.
    UpdateData(false);
    m_exchanging = false;
    SetModified();
}

// When m_chooser is set it takes the place of Qt's colour dialog. Either way an empty result means
// the user cancelled, and neither the colour nor the modified mark changes.
void CSchedulePrefsPage::OnColour()
{
    std::optional<uint32_t> chosen;
    if (m_chooser) {
        chosen = m_chooser(noLabelColour);
    } else {
        const QColor picked = QColorDialog::getColor(ToQColor(noLabelColour), this);
        // QColorDialog returns an invalid colour on cancel.
        if (picked.isValid())
            chosen = FromQColor(picked);
    }
    if (!chosen)
        return;
    noLabelColour = *chosen;
    static_cast<CColourButton*>(GetDlgItem(IDC_COLOUR))->SetColour(noLabelColour);
    SetModified();
}

// An unopened page must not write: its fields were never loaded from the settings and would
// replace the stored values.
void CSchedulePrefsPage::OnOK()
{
    if (!m_shown)
        return;
    UpdateData(true);
    OptionsBoolSettings.Write(idxAutoCreate, autoCreate);
    OptionsDwordSettings.Write(idxEventDefaultLength, static_cast<int32_t>(duration));
    ColorsSettings.Write(idxNoLabelBg, static_cast<int32_t>(noLabelColour));
    const int32_t recurrenceIndexes[] = {idxRecurDailyYears,    idxRecurDailyMonths,   idxRecurDailyWeeks,
                                         idxRecurWeeklyYears,   idxRecurWeeklyMonths,  idxRecurWeeklyWeeks,
                                         idxRecurMonthlyYears,  idxRecurMonthlyMonths, idxRecurYearlyYears};
    for (size_t i = 0; i < recurrence.size(); ++i)
        OptionsDwordSettings.Write(recurrenceIndexes[i], recurrence[i]);
    OptionsBoolSettings.Write(idxAlarmOn, alarmOn);
    OptionsDwordSettings.Write(idxAlarmDefault, static_cast<int32_t>(alarmLead));
}

// ---- Notifications ----

CMailPref::CMailPref(CQuendraApp& app) : CPropertyPage(IDD, "Notifications"), m_app(app) {}

// The note is registered as a control, unlike the other notes, because OnInitDialog decides
// whether it is seen.
void CMailPref::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Group Event Notifications"), this);
    auto* groupLayout = new QVBoxLayout(group);
    AddCheck(*this, groupLayout, IDC_AUTONOTIFY, "Auto Create &Notifications");
    AddNote(group, groupLayout,
            "This option will auto-create notifications each time you create, change or delete a group event.");
    AddCheck(*this, groupLayout, IDC_NOTIFY_MAIL, "&Send notifications I create via e-mail");
    AddNote(group, groupLayout, "Recipients without an e-mail address will receive internal notifications instead.");
    layout->addWidget(group);
    auto* reminders = new QGroupBox(QStringLiteral("Reminder Notifications"), this);
    auto* remindersLayout = new QVBoxLayout(reminders);
    AddCheck(*this, remindersLayout, IDC_ALARM_MAIL, "&Send reminders I set for myself via e-mail by default");
    AddNote(reminders, remindersLayout,
            "This option will default the settings for the reminder dialog to use email for your reminders.");
    layout->addWidget(reminders);
    QLabel* note = AddNote(this, layout,
                           "NOTE: Email reminders and notifications will not be functional until the appropriate "
                           "settings are enabled on the Quendra Server. If they were recently enabled, exit and "
                           "restart your Quendra application to clear this alert message.");
    AddControl(IDC_NOTE, note);
    layout->addStretch(1);

    SetCommandHandler(IDC_AUTONOTIFY, [this] { SetModified(); });
    // These two boxes also bring the fields up to date on every click, whereas the first box only
    // marks the page.
    for (int id : {IDC_NOTIFY_MAIL, IDC_ALARM_MAIL})
        SetCommandHandler(id, [this] {
            UpdateData(true);
            SetModified();
        });
}

bool CMailPref::OnInitDialog()
{
    autoNotify = OptionsBoolSettings[idxAutoNotify];
    notifyMail = MailSettings[idxNotifyMail];
    alarmMail = MailSettings[idxAlarmMail];
    CPropertyPage::OnInitDialog();
    // Only the first server in the list decides. The note goes away when that server is reached
    // and reports e-mail as configured; it stays when there is no remote server object or e-mail
    // is off. With an empty list its visibility is left untouched.
    CContactedServerList& servers = m_app.GetServerEntries();
    if (servers.GetCount() > 0) {
        CRemoteServer* first = servers.begin()->get()->GetRemoteServer();
        GetDlgItem(IDC_NOTE)->setVisible(first == nullptr || !first->IsEmailConfigured());
    }
    m_shown = true;
    return true;
}

void CMailPref::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, IDC_AUTONOTIFY, autoNotify);
    DDX_Check(pDX, IDC_NOTIFY_MAIL, notifyMail);
    DDX_Check(pDX, IDC_ALARM_MAIL, alarmMail);
}

bool CMailPref::Validate()
{
    return !m_shown || UpdateData(true);
}

void CMailPref::OnOK()
{
    if (!m_shown)
        return;
    UpdateData(true);
    OptionsBoolSettings.Write(idxAutoNotify, autoNotify);
    MailSettings.Write(idxNotifyMail, notifyMail);
    MailSettings.Write(idxAlarmMail, alarmMail);
}

// ---- the sheet ----

namespace {
// Holds the one factory shared by all sheets; empty until set, and then the sheet has no contacts
// page.
ContactsPrefsPageFactory& ContactsPageFactory()
{
    static ContactsPrefsPageFactory factory;
    return factory;
}
}  // namespace

// Takes effect for sheets constructed afterwards, since the sheet asks for the factory only in its
// constructor.
void SetContactsPrefsPageFactory(ContactsPrefsPageFactory factory)
{
    ContactsPageFactory() = std::move(factory);
}

// A request to open on the contacts page falls back to the first tab when no factory is set, as
// that tab would not exist. The order of the AddPage calls fixes the tab indexes that startPage
// refers to, with the contacts page last so that its absence shifts no other.
CPrefSheet::CPrefSheet(CQuendraApp& app, QWidget* parent, int startPage)
    : CPropertySheet(LoadStringResource(2), parent,
                     startPage == kContactsPrefsPageIndex && !ContactsPageFactory() ? 0 : startPage),
      m_app(app), m_mail(app), m_server(app)
{
    AddPage(&m_general);
    AddPage(&m_schedule);
    AddPage(&m_mail);
    AddPage(&m_server);
    if (ContactsPageFactory())
        m_contacts = ContactsPageFactory()();
    if (m_contacts)
        AddPage(m_contacts.get());
}

CPrefSheet::~CPrefSheet()
{
    // The pages are members and go before the base sheet: take them out of
    // the tabs quietly first, or each removal would report a tab change.
    if (auto* tabs = findChild<QTabWidget*>()) {
        const QSignalBlocker quiet(tabs);
        while (tabs->count() > 0) {
            QWidget* page = tabs->widget(0);
            tabs->removeTab(0);
            // Taking a tab out does not delete its page but leaves it a child inside the tab
            // widget. Clearing the parent keeps Qt from deleting a page that the sheet itself
            // owns.
            page->setParent(nullptr);
        }
    }
}

bool CPrefSheet::OnInitDialog()
{
    // The title is set after the base call and replaces the caption given to the constructor.
    CPropertySheet::OnInitDialog();
    setWindowTitle(QString::fromStdString(LoadStringResource(196)));
    return true;
}

// Stops at the first page that fails, so the pages after it are not read in that round.
bool CPrefSheet::ValidatePages()
{
    return m_general.Validate() && m_schedule.Validate() && m_mail.Validate() && m_server.Validate();
}

// If validation fails the sheet stays open and no page has stored anything. Views are not
// refreshed here; OnPreferences does that once DoModal has returned IDOK.
void CPrefSheet::OnOK()
{
    if (!ValidatePages())
        return;
    m_general.OnOK();
    m_schedule.OnOK();
    m_mail.OnOK();
    m_server.OnOK();
    // The contacts page stores nothing unless it was shown.
    if (m_contacts)
        m_contacts->OnOK();
    EndDialog(IDOK);
}

// Stores like OK but keeps the sheet open, so it clears each page's modified mark and refreshes
// the main frame itself. A later Cancel therefore leaves the applied values in place and already
// shown.
void CPrefSheet::OnApplyNow()
{
    if (!ValidatePages())
        return;
    // The casts give the list a single element type, which the loop needs because the pages are of
    // different classes. The contacts entry is null when there is no such page.
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&m_general), static_cast<CPropertyPage*>(&m_server),
                                static_cast<CPropertyPage*>(&m_schedule), static_cast<CPropertyPage*>(&m_mail),
                                m_contacts.get()}) {
        if (page == nullptr)
            continue;
        page->OnOK();
        page->SetModified(false);
    }
    if (CMainFrame* frame = m_app.GetMainFrame())
        frame->RefreshAll();
}

// The sheet lives on the stack for the length of the modal call, so its pages and their fields are
// built anew each time. On Cancel nothing is refreshed.
void CMainFrame::OnPreferences()
{
    CPrefSheet sheet(m_app, this);
    if (sheet.DoModal() == IDOK)
        RefreshAll();
}
