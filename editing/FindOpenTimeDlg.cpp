/*
 * Lets the user look for a time when chosen names are free, by asking the server, and opens a new
 * event at the time found. Control values move into the dialog's members, Search copies them into
 * one shared query, and the request goes out with the handle of a message window made for that
 * search. The answer comes back through that window to OnNextAvailableTime, which shows it and
 * moves the query's start past the hit, so that Find Next goes on from there. RunFindOpenTime must
 * set the names and dates before DoModal, because opening the dialog reads them.
 */
#include "editing/FindOpenTimeDlg.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/EventEditors.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerMessages.h"
#include "editing/EventTimes.h"
#include "editing/NamesPicker.h"
#include "editing/RecurDlg.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/Locale.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

// These three outlive any one dialog object. Find Next depends on them: it sends this same query
// again with only its start moved, and Search(true) resets all three.
AvailableTimeQuery g_fotCriteria;
int64_t g_fotLastFoundStart = 0;
int64_t g_fotLastFoundEnd = 0;

// Tells CriteriaChanged which pair or value to put right after an edit; kFotRuleNone asks for no
// correction.
constexpr int kFotRuleNone = 0;
constexpr int kFotRuleDates = 1;
constexpr int kFotRuleTimes = 2;
constexpr int kFotRuleDuration = 3;
constexpr int kFotMinimumDuration = 300;
constexpr uint32_t kFotNotConnectedText = 33791;

// The combo index is stored in days and later compared with the DK_ values in FotDayMatches, so
// the order here must agree with theirs.
const char* const kFotDays[] = {"All Days", "Weekdays", "Weekends", "Sunday", "Monday",
                                "Tuesday",  "Wednesday", "Thursday", "Friday", "Saturday"};

// Receives the answer of one search and hands it to its dialog.
class CFotAnswerWindow : public CMessageWindow {
public:
    // Holds the dialog by reference, so the window must be retired or destroyed before the dialog
    // goes; ForgetSearch sees to both.
    explicit CFotAnswerWindow(CFOTDlg& dialog) : m_dialog(dialog) { Create("find open time answer", kNoWindow); }
    ~CFotAnswerWindow() override { DestroyWindow(); }
    // An earlier search's window: its answer is freed unread.
    void Retire() { m_retired = true; }
    LRESULT WindowProc(WindowMessage& message) override
    {
        // The payload belongs to the message and is freed with it, so ignoring a late answer leaks
        // nothing.
        if (m_retired || message.message != WM_QD_NEXTTIMERESULT)
            return 0;
        // A payload of another type gives null and is dropped. The dialog retires this window
        // during the call but delays deleting it, so returning through this handler is still
        // valid.
        if (auto* result = dynamic_cast<NextAvailableTimeResult*>(message.payload.get()))
            m_dialog.OnNextAvailableTime(*result, message.lParam != 0);
        return 0;
    }

private:
    CFOTDlg& m_dialog;
    bool m_retired = false;
};

// Weekday counts from 0 for Sunday to 6 for Saturday. Single days rely on the DK_ values running
// on from DK_Sunday: DK_Sunday + 3 matches weekday 3, Wednesday.
bool FotDayMatches(int days, int weekday)
{
    switch (days) {
    case DK_AllDays:
        return true;
    case DK_Weekdays:
        return weekday >= 1 && weekday <= 5;
    case DK_Weekends:
        return weekday == 0 || weekday == 6;
    default:
        return weekday == days - DK_Sunday;
    }
}

// Jumps to the next day's opening time, not to midnight. With from 100000 (day 1) and dayStart
// 28800, the result is 2 * 86400 + 28800 = 201600.
void FotAdvanceToNextDay(AvailableTimeQuery& criteria)
{
    criteria.from = (criteria.from / 86400 + 1) * 86400 + criteria.dayStart;
}

// Moves the search start to the first day that the days choice allows.
void FotSkipToMatchingDay(AvailableTimeQuery& criteria)
{
    // Tests the day alone, so a start on a matching day keeps its time. If no day in the range
    // matches, from ends at or beyond until and the query still goes out with that empty range.
    while (criteria.from < criteria.until) {
        // Division rounds toward zero, so a moment before 1970 needs one day less: -1 / 86400 is
        // 0, but the moment belongs to day -1.
        int64_t day = criteria.from / 86400;
        if (criteria.from < 0 && criteria.from % 86400 != 0)
            --day;
        // The second remainder keeps days before 1970 within 0 to 6. Day -1 gives 3, a Wednesday;
        // day 0 gives 4.
        const int weekday = static_cast<int>(((day + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
        if (FotDayMatches(criteria.dayKind, weekday))
            return;
        FotAdvanceToNextDay(criteria);
    }
}

}  // namespace

CFOTDlg::CFOTDlg(CQuendraApp& app, QWidget* parent) : CDialog(212, parent), m_app(app)
{
    const int64_t now = CDateTime().value;
    toDate = CDateTime(now + 86400);
    fromDate = CDateTime(now - 86400);
    setWindowTitle(QStringLiteral("Find Open Time"));
    // With the dialog as context object, Qt drops this connection when the dialog is destroyed.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { OnEndSession(); });
}

CFOTDlg::~CFOTDlg()
{
    // The answer window refers to this object, so it has to go at once here and not on a later
    // turn of the event loop.
    ForgetSearch(true);
    SetFindOpenTimeDialogOpen(false);
}

const AvailableTimeQuery& CFOTDlg::GetCriteria()
{
    return g_fotCriteria;
}

int64_t CFOTDlg::GetLastFoundStart()
{
    return g_fotLastFoundStart;
}

void CFOTDlg::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Makes a date or time control whose every change reports the given rule code. The code is
    // captured by value because the lambda outlives this call.
    auto picker = [&](int id, CDateTimeCtrl::Kind kind, int code) {
        auto* control = new CDateTimeCtrl(kind, this);
        AddControl(id, control);
        QObject::connect(control, &QDateTimeEdit::dateTimeChanged, this, [this, code] { CriteriaChanged(code); });
        return control;
    };
    grid->addWidget(new QLabel(QStringLiteral("From:"), this), 0, 0);
    grid->addWidget(picker(IDC_FOT_FROM, CDateTimeCtrl::Kind::Date, kFotRuleDates), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to:"), this), 0, 2);
    grid->addWidget(picker(IDC_FOT_TO, CDateTimeCtrl::Kind::Date, kFotRuleDates), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Not before:"), this), 1, 0);
    grid->addWidget(picker(IDC_FOT_NOT_BEFORE, CDateTimeCtrl::Kind::Time, kFotRuleTimes), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("or after:"), this), 1, 2);
    grid->addWidget(picker(IDC_FOT_NOT_AFTER, CDateTimeCtrl::Kind::Time, kFotRuleTimes), 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Duration:"), this), 2, 0);
    grid->addWidget(picker(IDC_FOT_DURATION, CDateTimeCtrl::Kind::Time, kFotRuleDuration), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Days:"), this), 2, 2);
    auto* daysList = new QComboBox(this);
    for (const char* day : kFotDays)
        daysList->addItem(QString::fromLatin1(day));
    AddControl(IDC_FOT_DAYS, daysList);
    // Connected after the list is filled, since adding the first item already changes the current
    // index and would count as an edit.
    QObject::connect(daysList, &QComboBox::currentIndexChanged, this, [this] { CriteriaChanged(kFotRuleNone); });
    grid->addWidget(daysList, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Recur:"), this), 3, 2);
    auto* recur = new QPushButton(QStringLiteral("Recur..."), this);
    AddControl(IDC_FOT_RECUR, recur);
    grid->addWidget(recur, 3, 3, Qt::AlignLeft);
    column->addLayout(grid);

    auto* namesRow = new QHBoxLayout;
    auto* searchColumn = new QVBoxLayout;
    auto* namesHead = new QHBoxLayout;
    namesHead->addWidget(new QLabel(QStringLiteral("Select names:"), this));
    auto* namesButton = new QPushButton(QString::fromStdString(LoadStringResource(33346)), this);
    AddControl(IDC_FOT_NAMES, namesButton);
    namesHead->addWidget(namesButton);
    namesHead->addStretch(1);
    searchColumn->addLayout(namesHead);
    auto* searchList = new QListWidget(this);
    AddControl(IDC_FOT_SEARCH_NAMES, searchList);
    searchColumn->addWidget(searchList);
    auto* all = new QRadioButton(QStringLiteral("All names are available"), this);
    auto* any = new QRadioButton(QStringLiteral("At least one name is available"), this);
    AddControl(IDC_FOT_ALL_NAMES, all);
    AddControl(IDC_FOT_ANY_NAME, any);
    // The order sets the meaning of whenChoice: index 0 is all names, which Search and
    // FillAvailableNames test for.
    AddRadioGroup({IDC_FOT_ALL_NAMES, IDC_FOT_ANY_NAME});
    for (QRadioButton* radio : {all, any}) {
        // Qt sends clicked for user action and not for setChecked, so writing the choice back to
        // the buttons does not mark the criteria as changed.
        QObject::connect(radio, &QRadioButton::clicked, this, [this] { CriteriaChanged(kFotRuleNone); });
        searchColumn->addWidget(radio);
    }
    namesRow->addLayout(searchColumn);
    auto* availableColumn = new QVBoxLayout;
    availableColumn->addWidget(new QLabel(QStringLiteral("Available names: (select to schedule)"), this));
    auto* available = new QListWidget(this);
    AddControl(IDC_FOT_AVAILABLE, available);
    // Keeps scheduleNames equal to the ticked rows, finding the name by the id stored in the row.
    // The signal comes for other item changes too, hence the test against adding an id twice.
    QObject::connect(available, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int32_t id = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked) {
            if (!scheduleNames.Contains(id))
                scheduleNames.Add(id);
        } else {
            scheduleNames.Remove(id);
        }
        GetDlgItem(IDC_FOT_NEW_EVENT)->setEnabled(!scheduleNames.empty());
    });
    availableColumn->addWidget(available);
    namesRow->addLayout(availableColumn);
    column->addLayout(namesRow);

    auto* foundRow = new QHBoxLayout;
    foundRow->addWidget(new QLabel(QStringLiteral("Time found:"), this));
    auto* found = new QLineEdit(this);
    found->setReadOnly(true);
    found->setStyleSheet(QStringLiteral("QLineEdit { color: rgb(0, 0, 255); background: rgb(255, 255, 255); }"));
    AddControl(IDC_FOT_FOUND, found);
    foundRow->addWidget(found, 1);
    column->addLayout(foundRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto button = [&](int id, const char* caption) {
        auto* control = new QPushButton(QString::fromUtf8(caption), this);
        AddControl(id, control);
        buttons->addWidget(control);
        return control;
    };
    button(IDC_FOT_FIND_FIRST, "Find &First")->setDefault(true);
    button(IDC_FOT_FIND_NEXT, "Find &Next");
    button(IDC_FOT_NEW_EVENT, "New &Event");
    button(IDCANCEL, "Cancel");
    column->addLayout(buttons);

    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    // Gives up on an answer that is overdue, with the same text as a failed search. The window is
    // retired first, so an answer arriving after this is ignored. The query's start has not moved.
    QObject::connect(m_answerTimer, &QTimer::timeout, this, [this] {
        if (!m_searching)
            return;
        ForgetSearch();
        EndSearch(LoadStringResource(98));
    });
}

bool CFOTDlg::OnInitDialog()
{
    EnsureControls();
    SetFindOpenTimeDialogOpen(true);
    // Loading the controls fires their change signals; without this flag they would run
    // CriteriaChanged while the members are still being exchanged.
    m_exchanging = true;
    CDialog::OnInitDialog();
    m_exchanging = false;
    FillSearchNames();
    GetDlgItem(IDC_FOT_NEW_EVENT)->setEnabled(false);
    GetDlgItem(IDC_FOT_FIND_NEXT)->setEnabled(false);
    GetDlgItem(IDC_FOT_FIND_FIRST)->setEnabled(!searchNames.empty());
    // A missing time format setting counts as "0", the 12-hour clock.
    const bool twelveHour = GetLocaleValues().timeFormat.value_or("0") == "0";
    for (int id : {IDC_FOT_NOT_BEFORE, IDC_FOT_NOT_AFTER})
        GetDlgItemAs<CDateTimeCtrl>(id)->setDisplayFormat(twelveHour ? QStringLiteral("h:mm AP")
                                                                     : QStringLiteral("H:mm"));
    GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_DURATION)->setDisplayFormat(QStringLiteral("H'h 'mm'm'"));
    if (recurrence.GetType() != 0)
        ShowRecurring();
    return true;
}

void CFOTDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Date(pDX, IDC_FOT_FROM, fromDate);
    DDX_Date(pDX, IDC_FOT_TO, toDate);
    DDX_TimeOfDay(pDX, IDC_FOT_NOT_BEFORE, notBefore);
    DDX_TimeOfDay(pDX, IDC_FOT_NOT_AFTER, notAfter);
    DDX_TimeSpan(pDX, IDC_FOT_DURATION, duration);
    // While a recurrence is set, the combo holds an extra entry at index 0. Exchanging the index
    // then would overwrite days with a position that means something else, so days keeps its
    // value.
    if (recurrence.GetType() == 0)
        DDX_CBIndex(pDX, IDC_FOT_DAYS, days);
    DDX_Radio(pDX, IDC_FOT_ALL_NAMES, whenChoice);
    DDX_Text(pDX, IDC_FOT_FOUND, foundText);
}

// Answers false when the server, the name or the permission slip can't be had, so callers may use
// the server pointer after a true result without testing it.
bool CFOTDlg::MayScheduleName(int32_t id) const
{
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return false;
    TAutoPtr<CScheduleName> name;
    name.Reset(service->GetName(id));
    if (!name)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(m_app.GetMyPermissionSlip(*name));
    return slip && slip->CanScheduleEvents();
}

// Shows just the names the user may schedule. Those left out stay in searchNames and are still
// sent with the search.
void CFOTDlg::FillSearchNames()
{
    auto* list = GetDlgItemAs<QListWidget>(IDC_FOT_SEARCH_NAMES);
    list->clear();
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : searchNames) {
        if (!MayScheduleName(id))
            continue;
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        auto* item = new QListWidgetItem(QString::fromStdString(name->GetUser().GetName()), list);
        item->setData(Qt::UserRole, id);
    }
}

void CFOTDlg::FillAvailableNames(const CIDList& ids)
{
    auto* list = GetDlgItemAs<QListWidget>(IDC_FOT_AVAILABLE);
    // Without the block, setting a check state would run the itemChanged handler, which edits
    // scheduleNames and the New Event button while this loop is filling them.
    const QSignalBlocker quiet(list);
    list->clear();
    scheduleNames.clear();
    IScheduleServer* service = m_app.GetScheduleServer();
    for (int32_t id : ids) {
        if (!MayScheduleName(id))
            continue;
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(id));
        auto* item = new QListWidgetItem(QString::fromStdString(name->GetUser().GetName()), list);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // When all names had to be free, every listed one starts ticked. When one was enough, none
        // is, and New Event stays disabled until the user ticks a name.
        const bool tick = whenChoice == 0;
        item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        if (tick)
            scheduleNames.Add(id);
    }
}

// Reads the controls, corrects the value the edit put out of order, and writes everything back.
// The flag keeps that write from calling this method again through the change signals. Until
// m_mayValidate is set, an edit is marked but not corrected.
void CFOTDlg::CriteriaChanged(int rule)
{
    if (m_exchanging)
        return;
    if (m_mayValidate) {
        m_exchanging = true;
        if (UpdateData(true)) {
            if (rule == kFotRuleDates && fromDate.value > toDate.value) {
                // Moves the end to the start's day but keeps its own time of day. A start of
                // 864000 (day 10) and an end of 694800 (day 8, 01:00) give 864000 + 3600 = 867600.
                const int64_t toTime = ((toDate.value % 86400) + 86400) % 86400;
                toDate = CDateTime(fromDate.value - ((fromDate.value % 86400) + 86400) % 86400 + toTime);
            } else if (rule == kFotRuleTimes && notAfter < notBefore) {
                // The times may end up equal here, but Validate refuses equal times when a search
                // starts.
                notAfter = notBefore;
            } else if (rule == kFotRuleDuration && duration < kFotMinimumDuration) {
                duration = kFotMinimumDuration;
            }
            UpdateData(false);
        }
        m_exchanging = false;
    }
    CriteriaMarkedChanged();
}

// The last result no longer fits the criteria, so going on from it or scheduling it is blocked
// until a new Find First has ended.
void CFOTDlg::CriteriaMarkedChanged()
{
    m_mayValidate = true;
    m_changedSinceSearch = true;
    GetDlgItem(IDC_FOT_FIND_NEXT)->setEnabled(false);
    GetDlgItem(IDC_FOT_NEW_EVENT)->setEnabled(false);
}

// Missing names do not stop the checks, so a second message about dates or times may follow. Equal
// dates are valid, a search within one day; equal times are not, as they leave no room.
bool CFOTDlg::Validate()
{
    bool valid = true;
    if (searchNames.empty()) {
        AfxMessageBox(LoadStringResource(33428), MB_ICONSTOP);
        valid = false;
    }
    if (fromDate.value > toDate.value) {
        AfxMessageBox(LoadStringResource(280), MB_ICONSTOP);
        return false;
    }
    if (notBefore >= notAfter) {
        AfxMessageBox(LoadStringResource(33), MB_ICONSTOP);
        return false;
    }
    return valid;
}

bool CFOTDlg::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_FOT_FIND_FIRST:
        OnFindFirst();
        return true;
    case IDC_FOT_FIND_NEXT:
        OnFindNext();
        return true;
    case IDC_FOT_NAMES:
        OnNames();
        return true;
    case IDC_FOT_RECUR:
        OnRecur();
        return true;
    default:
        return CDialog::OnCommand(id, code);
    }
}

void CFOTDlg::OnFindFirst()
{
    m_exchanging = true;
    const bool exchanged = UpdateData(true);
    m_exchanging = false;
    if (!exchanged || !Validate())
        return;
    Search(true);
    // Opens the way for Find Next, which does nothing while this flag is set.
    m_changedSinceSearch = false;
}

void CFOTDlg::OnFindNext()
{
    if (m_changedSinceSearch)
        return;
    // Sends the stored query, not the current fields; its start was moved to the end of the last
    // hit.
    Search(false);
}

// Cancel is not in the list, so a running search can be abandoned. The days combo stays disabled
// while a recurrence replaces it.
void CFOTDlg::EnableInputs(bool enable)
{
    for (int id : {IDC_FOT_FROM, IDC_FOT_TO, IDC_FOT_NOT_BEFORE, IDC_FOT_NOT_AFTER, IDC_FOT_DURATION, IDC_FOT_FOUND,
                   IDC_FOT_AVAILABLE, IDC_FOT_NAMES, IDC_FOT_RECUR, IDC_FOT_ALL_NAMES, IDC_FOT_ANY_NAME})
        GetDlgItem(id)->setEnabled(enable);
    GetDlgItem(IDC_FOT_DAYS)->setEnabled(enable && recurrence.GetType() == 0);
}

// Every way out must end in EndSearch, now or when the answer or timeout comes, because the inputs
// and buttons are disabled here and EndSearch enables them again.
void CFOTDlg::Search(bool newSearch)
{
    for (int id : {IDC_FOT_FIND_FIRST, IDC_FOT_FIND_NEXT, IDC_FOT_NEW_EVENT})
        GetDlgItem(id)->setEnabled(false);
    SetDlgItemText(IDC_FOT_FOUND, LoadStringResource(97));
    EnableInputs(false);
    m_exchanging = true;
    UpdateData(true);
    m_exchanging = false;
    if (newSearch) {
        g_fotCriteria = AvailableTimeQuery();
        g_fotCriteria.duration = static_cast<uint32_t>(duration);
        // Joins a date and a time of day in seconds. A fromDate of 864000 (midnight of day 10)
        // with notBefore 32400 (09:00) gives 896400.
        g_fotCriteria.from = fromDate.value + notBefore;
        g_fotCriteria.until = toDate.value + notAfter;
        g_fotCriteria.dayStart = notBefore;
        g_fotCriteria.dayEnd = notAfter;
        g_fotCriteria.dayKind = days;
        g_fotCriteria.serverFlag = whenChoice == 0 ? 1 : 0;
        g_fotCriteria.recurrence = recurrence;
        g_fotLastFoundStart = 0;
        g_fotLastFoundEnd = 0;
    }
    if (searchNames.empty()) {
        foundStart = 0;
        EndSearch(std::string());
        return;
    }
    // A recurrence decides the days itself, so the days choice is applied only without one.
    if (recurrence.GetType() == 0)
        FotSkipToMatchingDay(g_fotCriteria);
    const std::string serverName = m_app.GetServerName();
    CContactedServer* entry = m_app.FindContactedServer(serverName);
    CRemoteServer* remote = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    if (remote == nullptr || !m_app.IsServerConnected(serverName)) {
        EndSearch(FormatText(LoadStringResource(kFotNotConnectedText), {serverName}));
        return;
    }
    // A window of this search's own: an answer to an earlier one finds
    // its window gone.
    ForgetSearch();
    m_answerWindow = std::make_unique<CFotAnswerWindow>(*this);
    // Set together with the wait cursor: ForgetSearch restores the cursor only when this is true,
    // which keeps Qt's cursor stack balanced.
    m_searching = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    remote->GetNextAvailableTime(g_fotCriteria, searchNames, m_answerWindow->GetSafeHwnd());
    m_answerTimer->start(answerLimitMs);
}

// Ends the wait for an answer and may be called at any time, also twice or with no search running.
// It leaves the inputs disabled; a caller that keeps the dialog open calls EndSearch next.
void CFOTDlg::ForgetSearch(bool now)
{
    if (m_searching) {
        m_searching = false;
        QApplication::restoreOverrideCursor();
    }
    // BuildControls makes the timer, so it may not exist yet when the destructor gets here.
    if (m_answerTimer != nullptr)
        m_answerTimer->stop();
    if (!m_answerWindow)
        return;
    // The answer may be running in that window's own handler: it goes once
    // the handler has returned, and takes nothing more until then.
    static_cast<CFotAnswerWindow*>(m_answerWindow.get())->Retire();
    if (now) {
        m_answerWindow.reset();
        return;
    }
    // Ownership passes to the lambda, and qApp as context lets it run even if the dialog is gone
    // by then. The window is already retired and won't touch the dialog.
    QTimer::singleShot(0, qApp, [window = m_answerWindow.release()] { delete window; });
}

void CFOTDlg::EndSearch(const std::string& text)
{
    // The found text takes part in the data exchange, so member and control are set together;
    // otherwise a later exchange would bring back an older text.
    foundText = text;
    SetDlgItemText(IDC_FOT_FOUND, text);
    EnableInputs(true);
    EnableResults();
}

void CFOTDlg::EnableResults()
{
    GetDlgItem(IDC_FOT_FIND_FIRST)->setEnabled(true);
    GetDlgItem(IDC_FOT_FIND_NEXT)->setEnabled(m_timeFound);
    GetDlgItem(IDC_FOT_NEW_EVENT)->setEnabled(m_timeFound && !scheduleNames.empty());
}

// A start above 0 is a hit. Otherwise ok tells an answered search without a free time (text 99)
// from a failed one (text 98), and Find Next and New Event stay disabled.
void CFOTDlg::OnNextAvailableTime(const NextAvailableTimeResult& result, bool ok)
{
    // Only the current search's window passes its answer on; the answer
    // is freed with its message.
    ForgetSearch();
    m_timeFound = true;
    foundStart = result.start;
    foundEnd = result.end;
    if (result.start > 0) {
        const CDateTime start(result.start);
        const CDateTime end(result.end);
        foundText = FormatText(LoadStringResource(114),
                               {start.FormatShortDate() + " " + start.FormatTime(), end.FormatTime()});
        FillAvailableNames(result.freeNames);
    } else {
        foundText = LoadStringResource(ok ? 99 : 98);
        m_timeFound = false;
    }
    // A hit of 896400 to 900000 makes the next search start at 900000. An empty hit would not move
    // the start, so it is not taken as progress.
    if (result.start != 0 && result.start != result.end) {
        g_fotCriteria.from = result.end;
        g_fotLastFoundStart = result.start;
        g_fotLastFoundEnd = result.end;
    } else {
        // Falls back to the last hit of this run of searches, or to 0 if there was none, since
        // Search(true) clears both values.
        foundStart = g_fotLastFoundStart;
        foundEnd = g_fotLastFoundEnd;
    }
    EndSearch(foundText);
}

void CFOTDlg::OnOK()
{
    // The new event needs at least one ticked name, so the dialog stays open without one.
    if (scheduleNames.empty()) {
        AfxMessageBox(LoadStringResource(33428), MB_ICONSTOP);
        return;
    }
    ForgetSearch();
    SetFindOpenTimeDialogOpen(false);
    EndDialog(IDOK);
}

void CFOTDlg::OnCancel()
{
    ForgetSearch();
    SetFindOpenTimeDialogOpen(false);
    CDialog::OnCancel();
}

void CFOTDlg::OnEndSession()
{
    // The session signal stays connected for the object's whole life, including the time before
    // the dialog opens and after it closes.
    if (IsOpen())
        OnCancel();
}

void CFOTDlg::OnNames()
{
    CAttendDlg picker(m_app, this);
    picker.mode = 5;
    picker.caption = LoadStringResource(33346);
    picker.namesServer = m_app.GetServerName();
    picker.SetIncludedNames(searchNames);
    if (picker.DoModal() != IDOK)
        return;
    searchNames = picker.includedNames;
    FillSearchNames();
    CriteriaMarkedChanged();
    // Names chosen here may be the first: a search can start now.
    GetDlgItem(IDC_FOT_FIND_FIRST)->setEnabled(!searchNames.empty());
}

// Puts the recurring entry on top of the days list and selects it, looking for it first so that
// repeated calls add it once. Signals are blocked because the new selection is not a user's edit.
void CFOTDlg::ShowRecurring()
{
    auto* list = GetDlgItemAs<QComboBox>(IDC_FOT_DAYS);
    const QSignalBlocker quiet(list);
    const QString recurring = QString::fromStdString(LoadStringResource(121));
    int at = list->findText(recurring);
    if (at < 0) {
        list->insertItem(0, recurring);
        at = 0;
    }
    list->setCurrentIndex(at);
    list->setEnabled(false);
}

void CFOTDlg::OnRecur()
{
    // The sheet edits a copy, so cancelling leaves the rule untouched. Confirming without a change
    // also returns early and keeps the last result usable.
    CRecurringInfo edited = recurrence;
    CRecurDlg sheet(this);
    sheet.rule = &edited;
    sheet.start = fromDate.value;
    if (sheet.DoModal() != IDOK || edited == recurrence)
        return;
    recurrence = edited;
    GetDlgItem(IDC_FOT_FIND_NEXT)->setEnabled(false);
    GetDlgItem(IDC_FOT_NEW_EVENT)->setEnabled(false);
    m_changedSinceSearch = true;
    auto* list = GetDlgItemAs<QComboBox>(IDC_FOT_DAYS);
    if (recurrence.GetType() != 0) {
        ShowRecurring();
    } else {
        const QSignalBlocker quiet(list);
        const int at = list->findText(QString::fromStdString(LoadStringResource(121)));
        // Removing the extra entry brings the list positions back in line with the day codes, so
        // the index can be exchanged again.
        if (at >= 0)
            list->removeItem(at);
        list->setCurrentIndex(0);
        list->setEnabled(true);
    }
}

// Splits a span into a date range and daily hours. Call it before the dialog opens, as the
// controls are loaded from these members.
void CFOTDlg::SetSearchWindow(const CDateTime& from, const CDateTime& to)
{
    constexpr int64_t kLastMinute = kSecondsPerDay - 60;
    const int64_t firstDay = DayOf(from.value);
    int64_t lastDay = DayOf(to.value);
    int64_t lastTime = to.value - lastDay;
    // An end at midnight belongs to the day before. Day 10 09:00 to day 11 00:00 becomes day 10
    // alone, with hours from 32400 to 86340 (23:59).
    if (lastTime == 0 && to.value > from.value) {
        lastDay -= kSecondsPerDay;
        lastTime = kLastMinute;
    }
    fromDate = CDateTime(firstDay);
    toDate = CDateTime(std::max(firstDay, lastDay));
    const int64_t firstTime = from.value - firstDay;
    // A span such as 22:00 to 02:00 gives hours in reverse order, which Validate would refuse, so
    // the earlier hours are kept and only the dates are taken over.
    if (firstTime < lastTime) {
        notBefore = static_cast<int32_t>(firstTime);
        notAfter = static_cast<int32_t>(lastTime);
    }
}

int RunFindOpenTime(CQuendraApp& app, QWidget* parent, const CIDList& names, const CDateTime& from,
                    const CDateTime& to)
{
    CFOTDlg dialog(app, parent);
    dialog.searchNames = names;
    dialog.SetSearchWindow(from, to);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK)
        return result;
    CMainFrame* frame = app.GetMainFrame();
    TAutoPtr<CScheduleName> person;
    const std::string identity = app.GetIdentityName();
    person.Reset(app.GetPersonName(app.GetServerName(), identity.empty() ? app.GetUserName() : identity));
    // The recurrence pointer leads into the local dialog, so it is valid only until this function
    // returns. Without a frame or a person no event is started, yet the result is still IDOK.
    if (frame != nullptr && person)
        frame->NewEvent(*person, dialog.scheduleNames, {}, false, dialog.foundStart, dialog.foundEnd,
                        EDM_NewFromOpenTime, dialog.recurrence.GetType() != 0 ? &dialog.recurrence : nullptr);
    return result;
}
