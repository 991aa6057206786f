/*
 * Edits one reminder of an event: lead time, sound, delivery and who is reminded. The caller fills
 * the dialog with SetEventStart and LoadFromAlarm, runs it, and calls SaveToAlarm after OK. Two
 * vectors own the entries, while the list rows hold bare pointers to them. Moving names changes
 * the rows alone; OnOK then sorts the entries into the vectors to match, so Cancel leaves them as
 * they were. SaveToAlarm finally splits the chosen names into mail recipients and internal copies.
 */
#include "editing/AlarmDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "editing/DialogParts.h"
#include "editing/EventTimes.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

// The item data slot in which a list row keeps the address of its ReminderEntry.
constexpr int kEntryRole = Qt::UserRole + 1;
// These two values are the row numbers in both delivery boxes, so BuildControls must add "E-mail"
// first and "Internal" second.
constexpr int kEmail = 0;
constexpr int kInternal = 1;

// The row does not own the entry. The address stays good while the vectors grow or the entry moves
// between them, because each entry is held by its own unique_ptr. An item without the data gives
// null.
ReminderEntry* EntryOf(const QListWidgetItem* item)
{
    return reinterpret_cast<ReminderEntry*>(item->data(kEntryRole).value<quintptr>());
}

// The two arrays run in parallel, and a surplus in the longer one is ignored. The kind has to
// match as well as the id, so a contact is not taken for a name with the same number.
bool Contains(const std::vector<uint32_t>& ids, const std::vector<int16_t>& kinds, int32_t id, int16_t kind)
{
    for (size_t i = 0; i < ids.size() && i < kinds.size(); ++i)
        if (static_cast<int32_t>(ids[i]) == id && kinds[i] == kind)
            return true;
    return false;
}

}  // namespace

CDlgAlarm::CDlgAlarm(CQuendraApp& app, QWidget* parent) : CDialog(266, parent), m_app(app) {}

CDlgAlarm::~CDlgAlarm() = default;

// Splits the local start so that eventDay plus eventTimeOfDay gives it back. The UTC start is kept
// beside it, because a local time that occurs twice can't tell which of the two is meant.
void CDlgAlarm::SetEventStart(int64_t start, int64_t startUtc)
{
    eventStartUtc = startUtc;
    eventTimeOfDay = TimeOfDayOf(start);
    eventDay = start - eventTimeOfDay;
}

// Sorts everyone into the two vectors with a kind: 1 for an offered name, 2 for a contact, and -1
// for a name in reminded, which is shown in red and can't be moved out. Earlier entries are
// dropped first, so rows from a previous run must no longer be used. sendReminder is not set here.
void CDlgAlarm::LoadFromAlarm(const CAlarm& alarm, const CIDList& reminded, const CIDList& offered,
                              const CIDList& contacts)
{
    // E-mail is chosen when SendAlarm is set and DisplayAlarm is not. With both set, or neither,
    // the choice is internal.
    sendToMe = alarm.DisplayAlarm != 0 || alarm.SendAlarm == 0 ? kInternal : kEmail;
    playSound = alarm.SoundAlarm != 0;
    soundFile = alarm.SoundToPlay;
    leadTime = alarm.AdvanceNotice;
    remindEntries.clear();
    availableEntries.clear();
    TAutoPtr<CScheduleName> me;
    me.Reset(m_app.GetActingName());
    const int32_t myID = me ? me->GetID() : 0;
    bool othersByMail = false;
    auto add = [](std::vector<std::unique_ptr<ReminderEntry>>& to, int32_t id, int16_t kind) {
        to.push_back(std::make_unique<ReminderEntry>(ReminderEntry{id, kind}));
    };
    const auto& copies = alarm.CopyForNameIDs;
    for (int32_t id : offered) {
        // A name counts as reminded if it is a recipient or stands among the internal copies, the
        // two places SaveToAlarm writes to. Being a recipient says nothing about mail for the
        // user's own name, which is stored there for either delivery, so it doesn't set
        // othersByMail.
        if (Contains(alarm.RecipientIDs, alarm.RecipientTypes, id, CAlarm::AT_Name)) {
            add(remindEntries, id, 1);
            othersByMail = othersByMail || id != myID;
        } else if (std::find(copies.begin(), copies.end(), static_cast<uint32_t>(id)) != copies.end()) {
            add(remindEntries, id, 1);
        } else {
            add(availableEntries, id, 1);
        }
    }
    // One box covers all the others, so a single mail recipient besides the user switches it to
    // e-mail. Otherwise sendToOthers keeps the value it had.
    if (othersByMail)
        sendToOthers = kEmail;
    for (int32_t id : reminded)
        add(remindEntries, id, -1);
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : contacts) {
        // A contact who is already a recipient stays listed even without an e-mail address; the
        // address is asked for below, for those not yet chosen.
        if (Contains(alarm.RecipientIDs, alarm.RecipientTypes, id, CAlarm::AT_Contact)) {
            add(remindEntries, id, 2);
            continue;
        }
        TAutoPtr<CContact> contact;
        contact.Reset(service != nullptr ? service->GetContact(id) : nullptr);
        // A contact can only be reminded by e-mail.
        if (contact && !contact->Email.empty())
            add(availableEntries, id, 2);
    }
}

void CDlgAlarm::BuildControls()
{
    setWindowTitle(QStringLiteral("Reminder"));
    auto* column = new QVBoxLayout(this);
    auto* send = new QCheckBox(QStringLiteral("Send a reminder about this event:"), this);
    AddControl(IDC_AL_SEND, send);
    column->addWidget(send);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Event:"), this), 0, 0);
    auto* eventRow = new QHBoxLayout;
    for (int id : {IDC_AL_EVENT_DAY, IDC_AL_EVENT_TIME}) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        AddControl(id, edit);
        eventRow->addWidget(edit);
    }
    grid->addLayout(eventRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Remind me:"), this), 1, 0);
    auto* leadRow = new QHBoxLayout;
    auto* days = new QLineEdit(this);
    days->setFixedWidth(days->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 10);
    AddControl(IDC_AL_LEAD_DAYS, days);
    leadRow->addWidget(days);
    auto* spin = new QWidget(this);
    auto* spinColumn = new QVBoxLayout(spin);
    spinColumn->setContentsMargins(0, 0, 0, 0);
    spinColumn->setSpacing(0);
    // The up arrow sends -1 and the down arrow 1. OnLeadSpin reads a value of zero or less as one
    // day more, so the signs here and there must change together.
    for (auto [arrow, delta] : {std::pair{Qt::UpArrow, -1}, std::pair{Qt::DownArrow, 1}}) {
        auto* button = new QToolButton(spin);
        button->setArrowType(arrow);
        button->setFixedSize(16, 11);
        spinColumn->addWidget(button);
        // A structured binding is no variable a lambda may capture by name.
        QObject::connect(button, &QToolButton::clicked, this, [this, step = delta] { OnLeadSpin(step); });
    }
    AddControl(IDC_AL_LEAD_SPIN, spin);
    leadRow->addWidget(spin);
    leadRow->addWidget(new QLabel(QStringLiteral("days"), this));
    auto* leadTime = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, this);
    AddControl(IDC_AL_LEAD_TIME, leadTime);
    leadRow->addWidget(leadTime);
    leadRow->addWidget(new QLabel(QStringLiteral("before the event"), this));
    leadRow->addStretch(1);
    grid->addLayout(leadRow, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Send to me by:"), this), 2, 0);
    auto* toMe = new QComboBox(this);
    toMe->addItems({QStringLiteral("E-mail"), QStringLiteral("Internal")});
    AddControl(IDC_AL_TO_ME, toMe);
    grid->addWidget(toMe, 2, 1, Qt::AlignLeft);
    column->addLayout(grid);

    auto* names = new QGridLayout;
    auto* remindLabel = new QLabel(QStringLiteral("&Remind these Names:"), this);
    names->addWidget(remindLabel, 0, 0);
    auto* availableLabel = new QLabel(QStringLiteral("&Available Names:"), this);
    names->addWidget(availableLabel, 0, 2);
    auto* remind = new QListWidget(this);
    remindLabel->setBuddy(remind);
    // Several rows can be selected at once, and Move takes them all.
    remind->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AddControl(IDC_AL_REMIND, remind);
    names->addWidget(remind, 1, 0);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    auto* include = new QPushButton(QStringLiteral("<< &Include"), this);
    AddControl(IDC_AL_INCLUDE, include);
    moves->addWidget(include);
    auto* exclude = new QPushButton(QStringLiteral("&Exclude >>"), this);
    AddControl(IDC_AL_EXCLUDE, exclude);
    moves->addWidget(exclude);
    moves->addStretch(1);
    names->addLayout(moves, 1, 1);
    auto* available = new QListWidget(this);
    available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AddControl(IDC_AL_AVAILABLE, available);
    availableLabel->setBuddy(available);
    names->addWidget(available, 1, 2);
    auto* othersRow = new QHBoxLayout;
    othersRow->addWidget(new QLabel(QStringLiteral("Send to others by:"), this));
    auto* toOthers = new QComboBox(this);
    toOthers->addItems({QStringLiteral("E-mail"), QStringLiteral("Internal")});
    AddControl(IDC_AL_TO_OTHERS, toOthers);
    othersRow->addWidget(toOthers);
    othersRow->addStretch(1);
    names->addLayout(othersRow, 2, 0, 1, 3);
    column->addLayout(names);
    auto* redNote = new QLabel(QStringLiteral("Note: Names listed in red under Remind these Names already have "
                                              "reminders and will not be affected by changes you make to this "
                                              "reminder."),
                               this);
    redNote->setWordWrap(true);
    column->addWidget(redNote);

    auto* soundRow = new QHBoxLayout;
    auto* play = new QCheckBox(QStringLiteral("Play sound:"), this);
    AddControl(IDC_AL_PLAY_SOUND, play);
    soundRow->addWidget(play);
    auto* sound = new QLineEdit(this);
    AddControl(IDC_AL_SOUND_FILE, sound);
    soundRow->addWidget(sound, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(30);
    AddControl(IDC_AL_BROWSE, browse);
    soundRow->addWidget(browse);
    column->addLayout(soundRow);
    auto* note = new QLabel(QStringLiteral("Reminders to Contacts will always be e-mail.  Others (including your own) "
                                           "default to internal if no e-mail address is available."),
                            this);
    note->setWordWrap(true);
    AddControl(IDC_AL_NOTE, note);
    column->addWidget(note);
    AddOkCancelRow(*this, column);

    QObject::connect(remind, &QListWidget::itemDoubleClicked, this, [this] { Move(IDC_AL_REMIND, IDC_AL_AVAILABLE); });
    QObject::connect(available, &QListWidget::itemDoubleClicked, this,
                     [this] { Move(IDC_AL_AVAILABLE, IDC_AL_REMIND); });
    // activated fires for a choice by the user and not when code sets the index, so
    // UpdateData(false) can't bring up the mail warning.
    QObject::connect(toMe, qOverload<int>(&QComboBox::activated), this, [this] { OnDeliveryChanged(); });
    QObject::connect(toOthers, qOverload<int>(&QComboBox::activated), this, [this] { OnDeliveryChanged(); });
    setMinimumWidth(480);
}

void CDlgAlarm::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_AL_SOUND_FILE, soundFile);
    DDX_CBIndex(pDX, IDC_AL_TO_ME, sendToMe);
    DDX_CBIndex(pDX, IDC_AL_TO_OTHERS, sendToOthers);
    // DDX_Check works on an int, so each bool goes through check and back. When the dialog is
    // being filled, the copy back leaves the bool as it was.
    int check = playSound ? 1 : 0;
    DDX_Check(pDX, IDC_AL_PLAY_SOUND, check);
    playSound = check != 0;
    check = sendReminder ? 1 : 0;
    DDX_Check(pDX, IDC_AL_SEND, check);
    sendReminder = check != 0;
    DDX_DaysAndTime(pDX, IDC_AL_LEAD_DAYS, IDC_AL_LEAD_TIME, leadTime);
    // The event's day and time are for display, so they are written to the boxes and never read
    // back.
    if (!pDX->m_bSaveAndValidate) {
        // Any date is shown, also past 2037.
        SetDlgItemText(IDC_AL_EVENT_DAY, CDateTime(eventDay).FormatDateTime("%m/%d/%Y", false));
        // A time the clock shows twice says which copy it is.
        SetDlgItemText(IDC_AL_EVENT_TIME,
                       CDateTime(eventDay + eventTimeOfDay).FormatTime() + RepeatedTimeMark(eventStartUtc));
    }
}

// An empty result means the entry can't be shown: there is no service, no record, or a record
// without a name. FillList leaves such entries out of the list.
std::string CDlgAlarm::EntryText(const ReminderEntry& entry) const
{
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return {};
    if (entry.kind == 2) {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContact(entry.id));
        if (!contact)
            return {};
        if (!contact->FirstName.empty() && !contact->LastName.empty())
            return contact->FirstName + " " + contact->LastName;
        // At most one of the two is filled here, so joining them without a space gives just that
        // name.
        return contact->FirstName + contact->LastName;
    }
    TAutoPtr<CScheduleName> name;
    name.Reset(service->GetName(entry.id));
    return name ? std::string(name->GetUser().GetName()) : std::string();
}

// Builds the rows without touching the vector, so an entry with no text gets no row but is still
// owned and kept.
void CDlgAlarm::FillList(QListWidget* list, const std::vector<std::unique_ptr<ReminderEntry>>& entries)
{
    list->clear();
    for (const auto& entry : entries) {
        const std::string text = EntryText(*entry);
        if (text.empty())
            continue;
        const QString shown = QString::fromStdString(text);
        // Sorted without regard to letter case.
        int at = 0;
        // Equal texts count as smaller, so a new row goes behind its equals and they keep the
        // order of the entries.
        while (at < list->count() && list->item(at)->text().compare(shown, Qt::CaseInsensitive) <= 0)
            ++at;
        auto* item = new QListWidgetItem(shown);
        item->setData(kEntryRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(entry.get())));
        if (entry->kind == -1)
            item->setForeground(QColor(255, 0, 0));
        list->insertItem(at, item);
    }
}

bool CDlgAlarm::OnInitDialog()
{
    // The setting overrides what LoadFromAlarm chose. It has to come before the base call, which
    // puts sendToMe into its box.
    if (MailSettings.Read(idxAlarmMail))
        sendToMe = kEmail;
    m_exchanging = true;
    CDialog::OnInitDialog();
    m_exchanging = false;
    FillList(GetDlgItemAs<QListWidget>(IDC_AL_REMIND), remindEntries);
    FillList(GetDlgItemAs<QListWidget>(IDC_AL_AVAILABLE), availableEntries);
    // Without a server entry nobody is asked, and serverMail keeps its present value.
    if (m_app.GetServerEntries().begin() != m_app.GetServerEntries().end())
        serverMail = FirstServerSendsMail(m_app);
    // Shows a length of time and not a clock time: two hours and five minutes appear as "2h 05m".
    GetDlgItemAs<CDateTimeCtrl>(IDC_AL_LEAD_TIME)->setDisplayFormat(QStringLiteral("H'h 'mm'm'"));
    GetDlgItem(IDC_AL_SOUND_FILE)->setEnabled(playSound);
    GetDlgItem(IDC_AL_BROWSE)->setEnabled(playSound);
    return true;
}

void CDlgAlarm::OnDeliveryChanged()
{
    // UpdateData overwrites both members, so the old choices are saved first to tell a real change
    // from picking the same row again.
    const int me = sendToMe;
    const int others = sendToOthers;
    if (!UpdateData(true))
        return;
    const bool toMail = (sendToMe == kEmail && me != kEmail) || (sendToOthers == kEmail && others != kEmail);
    // The warning appears when a box has just gone from internal to e-mail. It informs only: the
    // choice stays as the user made it.
    if (toMail && !serverMail)
        AfxMessageBox(LoadStringResource(307), MB_OK);
}

void CDlgAlarm::OnLeadSpin(int delta)
{
    // Takes in what was typed, as UpdateData(false) at the end rewrites the boxes from the members
    // and would lose it.
    if (!UpdateData(true))
        return;
    if (delta <= 0) {
        // The lead time must stay below kMaxEventDuration going up and can't fall below 0 going
        // down. From 1 day 2 hours, one step down leaves 2 hours; a further step would be negative
        // and changes nothing.
        if (leadTime + kSecondsPerDay < kMaxEventDuration)
            leadTime += kSecondsPerDay;
    } else if (leadTime - kSecondsPerDay >= 0) {
        leadTime -= kSecondsPerDay;
    }
    UpdateData(false);
}

// Moves the selected rows to the other list. The vectors are left alone until OnOK, so for now the
// rows are the record of the user's choice.
void CDlgAlarm::Move(int fromId, int toId)
{
    auto* from = GetDlgItemAs<QListWidget>(fromId);
    auto* to = GetDlgItemAs<QListWidget>(toId);
    std::vector<int> rows;
    for (QListWidgetItem* item : from->selectedItems())
        rows.push_back(from->row(item));
    // Bottom row first, so that taking one out doesn't shift those still to come. With rows 1 and
    // 3 selected, row 3 goes first and row 1 is still row 1.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        QListWidgetItem* item = from->item(row);
        ReminderEntry* entry = EntryOf(item);
        // A red name stays where it is and gets a message of its own; the other selected rows
        // still move.
        if (fromId == IDC_AL_REMIND && entry != nullptr && entry->kind == -1) {
            AfxMessageBox(FormatText(LoadStringResource(33494), {item->text().toStdString()}), MB_ICONEXCLAMATION);
            continue;
        }
        // takeItem hands the item over to this code, and insertItem below gives it to the other
        // list, so it has an owner again and keeps its data and colour.
        item = from->takeItem(row);
        int at = 0;
        while (at < to->count() && to->item(at)->text().compare(item->text(), Qt::CaseInsensitive) <= 0)
            ++at;
        to->insertItem(at, item);
    }
}

bool CDlgAlarm::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_AL_INCLUDE:
        Move(IDC_AL_AVAILABLE, IDC_AL_REMIND);
        return true;
    case IDC_AL_EXCLUDE:
        Move(IDC_AL_REMIND, IDC_AL_AVAILABLE);
        return true;
    case IDC_AL_PLAY_SOUND:
        // The sound boxes follow the check mark, which has to be read into playSound first.
        if (UpdateData(true)) {
            GetDlgItem(IDC_AL_SOUND_FILE)->setEnabled(playSound);
            GetDlgItem(IDC_AL_BROWSE)->setEnabled(playSound);
        }
        return true;
    case IDC_AL_BROWSE: {
        // Through the prompt, so that close-all and shut-down close it.
        FileOpenRequest request;
        request.title = LoadStringResource(73);
        request.defaultExtension = "WAV";
        request.filter = "WAV FILES(*.WAV)|*.WAV;*.wav||";
        std::string path;
        // Puts the path into the box alone. soundFile receives it at the next UpdateData(true).
        if (GetPrompt().ChooseFileToOpen(request, path) && !path.empty())
            SetDlgItemText(IDC_AL_SOUND_FILE, path);
        return true;
    }
    default:
        return CDialog::OnCommand(id, code);
    }
}

void CDlgAlarm::OnOK()
{
    if (!UpdateData(true))
        return;
    auto* remind = GetDlgItemAs<QListWidget>(IDC_AL_REMIND);
    // One message at most: a missing name is reported before a missing sound file. The name check
    // is passed over when no reminder is to be sent.
    uint32_t message = 0;
    if (sendReminder && remind->count() == 0)
        message = 299;
    else if (playSound && soundFile.empty())
        message = 33330;
    if (message != 0) {
        GetPrompt().MessageBox(LoadStringResource(message), windowTitle().toStdString(), MB_ICONEXCLAMATION, 0);
        return;
    }
    // The entries follow the lists, so that running the dialog again starts
    // from the user's last choice; entries never shown (no text) stay where
    // they were.
    auto take = [this](ReminderEntry* shown) {
        // Moving the pointer out leaves an empty one in its old vector. That marks the entry as
        // placed, so the second loop below can tell which entries had no row.
        for (auto* source : {&remindEntries, &availableEntries})
            for (auto& owned : *source)
                if (owned && owned.get() == shown)
                    return std::move(owned);
        return std::unique_ptr<ReminderEntry>();
    };
    std::vector<std::unique_ptr<ReminderEntry>> lists[2];
    const int ids[2] = {IDC_AL_REMIND, IDC_AL_AVAILABLE};
    for (int side = 0; side < 2; ++side) {
        auto* list = GetDlgItemAs<QListWidget>(ids[side]);
        for (int row = 0; row < list->count(); ++row)
            if (auto entry = take(EntryOf(list->item(row))))
                lists[side].push_back(std::move(entry));
    }
    // What is still owned by the old vectors had no row and goes to the end of its former side. If
    // A and a hidden B were reminded and C was moved over from the other list, the reminded side
    // becomes A, C, B.
    for (int side = 0; side < 2; ++side) {
        auto& kept = side == 0 ? remindEntries : availableEntries;
        for (auto& entry : kept)
            if (entry)
                lists[side].push_back(std::move(entry));
    }
    remindEntries = std::move(lists[0]);
    availableEntries = std::move(lists[1]);
    EndDialog(IDOK);
}

// Reads remindEntries, which match the lists once OnOK has run. Names left on the available side
// are not written.
void CDlgAlarm::SaveToAlarm(CAlarm& alarm)
{
    alarm.SoundToPlay = soundFile;
    alarm.DisplayAlarm = sendToMe == kInternal ? 1 : 0;
    alarm.SendAlarm = sendToMe == kEmail ? 1 : 0;
    alarm.SoundAlarm = playSound ? 1 : 0;
    alarm.AdvanceNotice = static_cast<int32_t>(leadTime & 0xFFFFFFFF);
    // The sound file and lead time have been stored by now, while the recipients and internal
    // copies keep what the alarm held before.
    if (!sendReminder) {
        // No reminder: nothing is delivered.
        alarm.DisplayAlarm = alarm.SendAlarm = alarm.SoundAlarm = 0;
        return;
    }
    TAutoPtr<CScheduleName> me;
    me.Reset(m_app.GetActingName());
    IScheduleServer* service = m_app.GetScheduleServer();
    std::vector<uint32_t> ids;
    std::vector<int16_t> kinds;
    std::vector<uint32_t> internal;
    for (const auto& entry : remindEntries) {
        // Red names have reminders of their own, so they are not written to this one.
        if (entry->kind == -1)
            continue;
        // The user's own entry is a recipient for either delivery; the DisplayAlarm and SendAlarm
        // flags tell the two apart. If e-mail was chosen but the user has no address, the flags
        // switch to internal.
        if (me && entry->id == me->GetID()) {
            ids.push_back(static_cast<uint32_t>(entry->id));
            kinds.push_back(entry->kind);
            if (sendToMe == kEmail && me->GetMailAddress().empty()) {
                alarm.DisplayAlarm = 1;
                alarm.SendAlarm = 0;
            }
        } else if (entry->kind == 2) {
            ids.push_back(static_cast<uint32_t>(entry->id));
            kinds.push_back(CAlarm::AT_Contact);
        } else if (sendToOthers == kInternal) {
            internal.push_back(static_cast<uint32_t>(entry->id));
        } else {
            TAutoPtr<CScheduleName> name;
            // The mail choice is applied name by name. Of two names, one with an address becomes a
            // recipient, and one without an address or record goes to the internal copies, so
            // neither is dropped.
            name.Reset(service != nullptr ? service->GetName(entry->id) : nullptr);
            if (name && !name->GetMailAddress().empty()) {
                ids.push_back(static_cast<uint32_t>(entry->id));
                kinds.push_back(CAlarm::AT_Name);
            } else {
                internal.push_back(static_cast<uint32_t>(entry->id));
            }
        }
    }
    alarm.SetRecipients(ids, kinds);
    // Assigned even when empty, so names that were internal before and are no longer chosen
    // disappear from the alarm.
    alarm.CopyForNameIDs = internal;
}
