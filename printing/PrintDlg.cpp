/*
 * Runs the print sheet: its format page edits layout, range and orientation, and the sheet decides
 * whether the choice may be printed or previewed. Both work on the same CPrintSettings, so a
 * page's values count once SaveToSettings has written them there. Print and Preview first store
 * the active page, then check the range, its length in days and the rules of the chosen layout,
 * and last end the dialog and ask the servers for the printed window. Qt signals also fire when
 * code sets a control, so m_loading must be true around such changes, or half-loaded values would
 * be saved.
 */
#include "printing/PrintDlg.h"

#include <algorithm>
#include <ctime>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/OwnerDrawControls.h"
#include "model/DateTime.h"
#include "model/TimeRange.h"
#include "platform/Locale.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/Images.h"
#include "printing/PrintShell.h"
#include "res/StringTable.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kPrintDaySeconds = 86400;

// The Weekly sizes in list order, as PageSize values.
constexpr int32_t kWeeklySizes[] = {3, 0, 4, 1, 2};

// Searches the table for the stored size, so PageSize 4 gives index 2. A value that is not in the
// table gives index 0.
int WeeklySizeIndex(int32_t pageSize)
{
    const auto* found = std::find(std::begin(kWeeklySizes), std::end(kWeeklySizes), pageSize);
    return found == std::end(kWeeklySizes) ? 0 : static_cast<int>(found - std::begin(kWeeklySizes));
}

// The way back from the list to the record: index 0 gives 3 and index 2 gives 4. An index outside
// the table gives 0.
int32_t WeeklyPageSize(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kWeeklySizes)) ? kWeeklySizes[index] : 0;
}

// The parts start zeroed, so a field that ToTm leaves alone reads as 0. Validate uses tm_wday,
// where 0 is Sunday and 6 Saturday, and tm_mday, which counts from 1.
std::tm DateParts(const CDateTime& date)
{
    std::tm parts{};
    date.ToTm(&parts);
    return parts;
}

// An index past the end clears the selection: 4 in a list of three items becomes -1. A control
// that is no combo box is left alone and the result is null.
QComboBox* SelectIn(QWidget* control, int index)
{
    auto* combo = dynamic_cast<QComboBox*>(control);
    if (combo != nullptr)
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    return combo;
}

void ShowExclamation(uint32_t stringId)
{
    AfxMessageBox(LoadStringResource(stringId), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Puts the values into a scratch record, so that SetPrintedWindow can turn them into the window to
// print, and judges that window instead of the raw input. This lets the format page check values
// it has not stored yet.
bool IsPrintRangeValid(int32_t reportKind, int32_t length, const CDateTime& startDate, const CDateTime& endDate,
                       int32_t startTime, int32_t endTime)
{
    CPrintSettings window;
    window.ReportKind = reportKind;
    window.Length = length;
    window.StartDate = startDate;
    window.EndDate = endDate;
    window.StartTime = startTime;
    window.EndTime = endTime;
    SetPrintedWindow(window);
    // The Planner skips the date check because its end date picker is disabled and may still hold
    // an old date.
    if (reportKind != kPrintPlanner && window.EndDate.value < window.StartDate.value)
        return false;
    // Equal times fail as well, since nothing lies between them.
    return window.StartTime < window.EndTime;
}

bool IsPrintRangeValid(const CPrintSettings& settings)
{
    return IsPrintRangeValid(settings.ReportKind, settings.Length, settings.StartDate, settings.EndDate,
                             settings.StartTime, settings.EndTime);
}

// Compares the calendar days the printed window touches with the limit, working on a copy so that
// the caller's settings keep their own range.
bool IsPrintRangeShortEnough(const CPrintSettings& settings)
{
    CPrintSettings window = settings;
    SetPrintedWindow(window);
    const int64_t first = FloorDiv(window.StartDate.value + window.StartTime, kSecondsPerDay);
    // The end is exclusive, so one second comes off before the division. A window from 0:00 to
    // 24:00 on day 0 ends at 86400 - 1 = 86399 and stays on day 0; without this it would count a
    // second day.
    const int64_t last = FloorDiv(window.EndDate.value + window.EndTime - 1, kSecondsPerDay);
    // The difference is one less than the number of days touched, so a window of exactly
    // kLongestPrintedDays days still passes.
    return last - first < kLongestPrintedDays;
}

// Custom fields take two columns, while start and end time share one. With duration, label, custom
// fields and both times on, the count is 2 + 2 + 1 = 5; the highest possible is 10 + 2 + 1 = 13.
// The sheet's OnOK compares it with 9 for portrait paper.
int CountDetailListColumns(const CPrintSettings& settings)
{
    const int32_t single[] = {settings.ShowDuration,     settings.PrintAgenda,     settings.ShowNames,
                              settings.ShowNamesTotal,   settings.ShowContacts,    settings.ShowContactsTotal,
                              settings.ShowLabel,        settings.ShowKeyword,     settings.ShowScheduledBy,
                              settings.ShowLink};
    int count = static_cast<int>(std::count_if(std::begin(single), std::end(single), [](int32_t on) { return on != 0; }));
    if (settings.ShowCustomFields != 0)
        count += 2;
    if (settings.ShowStartTime != 0 || settings.ShowEndTime != 0)
        ++count;
    return count;
}

// --- the format page -------------------------------------------------------------

CPrintFormatPage::CPrintFormatPage(CPrintSettings& settings, CNamesList& names)
    : CPropertyPage(377, "Print Format and Range"), m_settings(settings), m_names(names)
{
}

// Creates the controls and registers them by id, which is how the other methods find them. Except
// for the Weekly sizes, the index of a list item is what goes into the settings, so reordering the
// texts would change what stored records mean.
void CPrintFormatPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // A label with id 0 is not registered. The size and length labels need ids because
    // UpdateControls hides them together with their lists.
    auto label = [this](int id, const char* text, QWidget* buddy) {
        auto* widget = new QLabel(QString::fromUtf8(text), this);
        widget->setBuddy(buddy);
        if (id != 0)
            AddControl(id, widget);
        return widget;
    };
    auto list = [this](int id, std::initializer_list<const char*> texts) {
        auto* combo = new QComboBox(this);
        for (const char* text : texts)
            combo->addItem(QString::fromUtf8(text));
        AddControl(id, combo);
        // Connected after the items are added, because the first item added moves the index from
        // -1 to 0 and would already fire the signal.
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this, id] {
            if (!m_loading)
                OnCommand(static_cast<uint32_t>(id), 1 /* CBN_SELCHANGE */);
        });
        return combo;
    };
    // Dates and times have separate handlers: OnTimeChanged stores the settings at once, while
    // OnDateChanged leaves that to a later SaveToSettings.
    auto picker = [this](int id, CDateTimeCtrl::Kind kind) {
        auto* control = new CDateTimeCtrl(kind, this);
        AddControl(id, control);
        if (kind == CDateTimeCtrl::Kind::Date)
            QObject::connect(control, &QDateTimeEdit::dateChanged, this, [this] {
                if (!m_loading)
                    OnDateChanged();
            });
        else
            QObject::connect(control, &QDateTimeEdit::timeChanged, this, [this] {
                if (!m_loading)
                    OnTimeChanged();
            });
        return control;
    };

    // Left: format, size or length, increment, orientation. Right: range,
    // names, grouping.
    QComboBox* format = list(IDC_PF_FORMAT, {"Daily", "Weekly", "Monthly", "Planner", "Detail List"});
    grid->addWidget(label(0, "F&ormat:", format), 0, 0);
    grid->addWidget(format, 0, 1);
    QComboBox* size = list(IDC_PF_SIZE, {});
    // The list is empty until UpdateControls fills it, so room for 16 characters is reserved here.
    size->setMinimumContentsLength(16);
    grid->addWidget(label(IDC_PF_SIZE_LABEL, "Si&ze:", size), 1, 0);
    grid->addWidget(size, 1, 1);
    // The index is the stored Length: 0 to 13 stand for 1 to 14 days, and Validate has start day
    // rules for 14 to 17.
    QComboBox* length = list(IDC_PF_LENGTH, {"1 Day", "2 Days", "3 Days", "4 Days", "5 Days", "6 Days", "7 Days",
                                             "8 Days", "9 Days", "10 Days", "11 Days", "12 Days", "13 Days", "14 Days",
                                             "Weekdays M-F", "Full Week Su-Sa", "Full Week M-Su", "Month/24 hour",
                                             "45 Days/24 hour", "60 Days/24 hour", "90 Days/24 hour"});
    grid->addWidget(label(IDC_PF_LENGTH_LABEL, "Length:", length), 2, 0);
    grid->addWidget(length, 2, 1);
    QComboBox* increment = list(IDC_PF_INCREMENT, {"10 min.", "15 min.", "30 min.", "1 hour"});
    grid->addWidget(label(IDC_PF_INCREMENT_LABEL, "Increment:", increment), 3, 0);
    grid->addWidget(increment, 3, 1);
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* radios = new QVBoxLayout(orientation);
    for (const auto& [id, text] : {std::pair{IDC_PF_PORTRAIT, "Portrait"}, std::pair{IDC_PF_LANDSCAPE, "Landscape"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), orientation);
        radios->addWidget(radio);
        AddControl(id, radio);
    }
    AddRadioGroup({IDC_PF_PORTRAIT, IDC_PF_LANDSCAPE});
    grid->addWidget(orientation, 4, 0, 2, 2, Qt::AlignTop);

    CDateTimeCtrl* startDate = picker(IDC_PF_START_DATE, CDateTimeCtrl::Kind::Date);
    grid->addWidget(label(0, "&Start:", startDate), 0, 3);
    grid->addWidget(startDate, 0, 4);
    CDateTimeCtrl* endDate = picker(IDC_PF_END_DATE, CDateTimeCtrl::Kind::Date);
    grid->addWidget(label(0, "&End:", endDate), 1, 3);
    grid->addWidget(endDate, 1, 4);
    CDateTimeCtrl* startTime = picker(IDC_PF_START_TIME, CDateTimeCtrl::Kind::Time);
    grid->addWidget(label(0, "&Between:", startTime), 2, 3);
    grid->addWidget(startTime, 2, 4);
    CDateTimeCtrl* endTime = picker(IDC_PF_END_TIME, CDateTimeCtrl::Kind::Time);
    grid->addWidget(label(0, "A&nd:", endTime), 3, 3);
    grid->addWidget(endTime, 3, 4);
    auto* names = new CQdpBmpBtn(this);
    names->SetIcon(263);
    // Without its icon the button would be blank, so it shows dots; without the bitmap that gives
    // its size it is 32 by 24.
    if (names->icon().isNull())
        names->setText(QStringLiteral("..."));
    const QImage namesSize = LoadBitmapResource("ATTENDEESU");
    names->setFixedSize(namesSize.isNull() ? QSize(32, 24) : namesSize.size());
    // In a dialog an autoDefault button takes over the Enter key while it has the focus, which
    // this one must not do.
    names->setAutoDefault(false);
    AddControl(IDC_PF_NAMES, names);
    grid->addWidget(label(0, "Na&mes Shown:", names), 4, 3);
    grid->addWidget(names, 4, 4, Qt::AlignLeft);
    QComboBox* group = list(IDC_PF_GROUP, {"None", "Names Shown", "Groups"});
    grid->addWidget(label(0, "Group Events by:", group), 5, 3);
    grid->addWidget(group, 5, 4);
    // Index 0 is the best fit; from 1 on, the index is the number of names itself.
    QComboBox* perPage = list(IDC_PF_NAMES_PER_PAGE, {"Best fit", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                      "11", "12"});
    grid->addWidget(label(0, "Names per page:", perPage), 6, 3);
    grid->addWidget(perPage, 6, 4);
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    auto* text = new QLabel(
        QStringLiteral("Select the print layout, date range and names to include on the printout."), this);
    text->setWordWrap(true);
    AddControl(IDC_PF_TEXT, text);
    layout->addWidget(text);
    layout->addLayout(grid);
    layout->addStretch(1);
}

bool CPrintFormatPage::OnInitDialog()
{
    // Filling the controls must not run the change handlers, which would write values to the
    // settings before the page has loaded them.
    m_loading = true;
    const bool focus = CPropertyPage::OnInitDialog();
    m_loading = false;
    // A found list brings its own events, so names, format and range are locked. UpdateControls
    // runs again later, which is why it and EnableTimes test m_foundList too.
    if (m_foundList) {
        for (int id : {IDC_PF_NAMES, IDC_PF_FORMAT, IDC_PF_START_DATE, IDC_PF_END_DATE, IDC_PF_START_TIME, IDC_PF_END_TIME})
            GetDlgItem(id)->setEnabled(false);
        SetDlgItemText(IDC_PF_TEXT, LoadStringResource(267));
    }
    return focus;
}

// Format, size, grouping and orientation are handled outside this exchange. The size cannot be a
// plain index here, because its meaning depends on the format.
void CPrintFormatPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Date(pDX, IDC_PF_START_DATE, m_startDate);
    DDX_Date(pDX, IDC_PF_END_DATE, m_endDate);
    DDX_TimeOfDay(pDX, IDC_PF_START_TIME, m_startTime);
    DDX_TimeOfDay(pDX, IDC_PF_END_TIME, m_endTime);
    DDX_CBIndex(pDX, IDC_PF_INCREMENT, m_increment);
    DDX_CBIndex(pDX, IDC_PF_LENGTH, m_length);
    DDX_CBIndex(pDX, IDC_PF_NAMES_PER_PAGE, m_namesPerPage);
}

// No selection counts as index 0, so callers can compare the result with the kPrint constants
// directly.
int32_t CPrintFormatPage::SelectedFormat() const
{
    auto* format = GetDlgItemAs<QComboBox>(IDC_PF_FORMAT);
    return format != nullptr ? std::max(0, format->currentIndex()) : 0;
}

// Fills the members alone; the pickers show the values after the next UpdateData(false).
void CPrintFormatPage::LoadTimesFromSettings()
{
    m_startDate = m_settings.StartDate;
    m_endDate = m_settings.EndDate;
    m_startTime = m_settings.StartTime;
    m_endTime = m_settings.EndTime;
}

// A found list keeps the time pickers disabled whatever the caller asks for.
void CPrintFormatPage::EnableTimes(bool enable)
{
    for (int id : {IDC_PF_START_TIME, IDC_PF_END_TIME})
        GetDlgItem(id)->setEnabled(enable && !m_foundList);
}

// Reloads the page from the settings each time it is shown. The order matters: UpdateControls
// needs the format and length selected, and it resets size and increment to starting values, so
// the stored ones are put back after it.
bool CPrintFormatPage::OnSetActive()
{
    m_loading = true;
    LoadTimesFromSettings();
    SelectIn(GetDlgItem(IDC_PF_FORMAT), m_settings.ReportKind);
    // The Planner's whole-day lengths decide what UpdateControls enables.
    SelectIn(GetDlgItem(IDC_PF_LENGTH), m_settings.Length);
    UpdateControls();
    // The Daily and the Monthly show the size they print in; a change of
    // format still starts them at Full Page.
    const int32_t format = SelectedFormat();
    // These formats have three sizes, so a stored Weekly size such as 4 is passed over and the
    // list stays at its first item.
    if ((format == kPrintDaily || format == kPrintMonthly) && m_settings.PageSize >= 0 && m_settings.PageSize <= 2)
        SelectIn(GetDlgItem(IDC_PF_SIZE), m_settings.PageSize);
    m_length = m_settings.Length;
    m_increment = m_settings.Increment;
    SelectIn(GetDlgItem(IDC_PF_GROUP), m_settings.GroupBy);
    m_namesPerPage = m_settings.NamesPerPage;
    // A missing locale value is taken as "0", the 12-hour clock.
    const bool twelveHour = GetLocaleValues().timeFormat.value_or("0") == "0";
    for (int id : {IDC_PF_START_TIME, IDC_PF_END_TIME})
        GetDlgItemAs<CDateTimeCtrl>(id)->setDisplayFormat(twelveHour ? QStringLiteral("h:mm AP ")
                                                                     : QStringLiteral("H:mm "));
    m_orientation = m_settings.Orientation;
    ShowOrientation();
    UpdateData(false);
    m_loading = false;
    return CPropertyPage::OnSetActive();
}

void CPrintFormatPage::ShowOrientation()
{
    GetDlgItemAs<QRadioButton>(m_orientation == 2 ? IDC_PF_LANDSCAPE : IDC_PF_PORTRAIT)->setChecked(true);
}

// Before the controls are built there are no radio buttons to set, so just the value is kept.
void CPrintFormatPage::SetOrientation(int16_t orientation)
{
    m_orientation = orientation;
    if (IsBuilt())
        ShowOrientation();
}

// Sets up size list, visibility and enabled state for the selected format. Everything is first put
// into a common state, and the switch then changes what differs, so nothing is left over from the
// format before.
void CPrintFormatPage::UpdateControls()
{
    // OnSetActive calls this with the flag already set and OnFormatChanged with it clear, so the
    // old value is restored at the end instead of a plain false.
    const bool wasLoading = std::exchange(m_loading, true);
    auto* size = GetDlgItemAs<QComboBox>(IDC_PF_SIZE);
    size->clear();
    for (uint32_t id : {217u, 218u, 219u})
        size->addItem(QString::fromStdString(LoadStringResource(id)));
    size->setEnabled(true);
    EnableTimes(true);

    const int32_t format = SelectedFormat();
    auto show = [this](int id, bool shown) { GetDlgItem(id)->setVisible(shown); };
    auto enable = [this](int id, bool enabled) { GetDlgItem(id)->setEnabled(enabled); };
    const bool planner = format == kPrintPlanner;
    show(IDC_PF_SIZE, !planner);
    show(IDC_PF_LENGTH, planner);
    enable(IDC_PF_GROUP, format == kPrintDetailList);
    enable(IDC_PF_NAMES_PER_PAGE, format == kPrintDaily || planner);
    enable(IDC_PF_INCREMENT, format == kPrintDaily || planner);
    enable(IDC_PF_END_DATE, !planner && !m_foundList);
    switch (format) {
    case kPrintWeekly:
        size->clear();
        for (uint32_t id : {220u, 217u, 221u, 222u, 223u})
            size->addItem(QString::fromStdString(LoadStringResource(id)));
        // The record still holds the size from before the change of format, since SaveToSettings
        // runs after this method.
        size->setCurrentIndex(WeeklySizeIndex(m_settings.PageSize));
        break;
    case kPrintMonthly:
        size->setCurrentIndex(0);
        EnableTimes(false);
        break;
    case kPrintPlanner: {
        size->setCurrentIndex(0);
        // Index 2 is 30 minutes, the starting value after a change of format; the Daily starts at
        // index 1, 15 minutes.
        SelectIn(GetDlgItem(IDC_PF_INCREMENT), 2);
        auto* length = GetDlgItemAs<QComboBox>(IDC_PF_LENGTH);
        // Whole-day lengths have no hours to choose, so increment and times are switched off.
        if (length->currentIndex() >= kFirstWholeDayLength) {
            enable(IDC_PF_INCREMENT, false);
            EnableTimes(false);
        }
        break;
    }
    case kPrintDetailList:
        size->setCurrentIndex(0);
        size->setEnabled(false);
        break;
    default:  // Daily
        size->setCurrentIndex(0);
        SelectIn(GetDlgItem(IDC_PF_INCREMENT), 1);
        break;
    }
    // isVisibleTo tells whether the list would show inside the page. isVisible would be false
    // while the page itself is still hidden, and the label would vanish.
    show(IDC_PF_SIZE_LABEL, GetDlgItem(IDC_PF_SIZE)->isVisibleTo(this));
    GetDlgItem(IDC_PF_SIZE_LABEL)->setEnabled(size->isEnabled());
    show(IDC_PF_LENGTH_LABEL, GetDlgItem(IDC_PF_LENGTH)->isVisibleTo(this));
    m_loading = wasLoading;
}

// Copies the page into the shared settings without checking it; the callers that need a valid
// range check it themselves.
void CPrintFormatPage::SaveToSettings()
{
    UpdateData(true);
    const int32_t format = SelectedFormat();
    m_settings.ReportKind = format;
    const int sizeIndex = std::max(0, GetDlgItemAs<QComboBox>(IDC_PF_SIZE)->currentIndex());
    // The Weekly list is not in PageSize order, so its index is translated: the third item, index
    // 2, is stored as 4.
    if (format == kPrintWeekly)
        m_settings.PageSize = WeeklyPageSize(sizeIndex);
    else if (format == kPrintPlanner)
        // The page size stays, so that Weekly finds its own size again.
        m_settings.Length = std::max(0, m_length);
    else
        m_settings.PageSize = sizeIndex;
    // An empty selection is stored as 0, because the record's values are used as list indexes
    // again.
    m_settings.Increment = std::max(0, m_increment);
    m_settings.GroupBy = std::max(0, GetDlgItemAs<QComboBox>(IDC_PF_GROUP)->currentIndex());
    m_settings.NamesPerPage = std::max(0, m_namesPerPage);
    m_settings.StartDate = m_startDate;
    m_settings.EndDate = m_endDate;
    m_settings.StartTime = m_startTime;
    m_settings.EndTime = m_endTime;
    m_settings.Orientation = m_orientation;
    GetPrintShell().SetPrinterOrientation(m_orientation);
}

// Narrows the stored times to the hours of the day or week view in the active frame; other
// formats, or no document, leave them as they are. With a view from 8:00 to 18:00, a range of 7:00
// to 17:00 becomes 8:00 to 17:00.
void CPrintFormatPage::ClampTimesToView()
{
    const int32_t format = m_settings.ReportKind;
    if (format != kPrintDaily && format != kPrintWeekly)
        return;
    CViewDoc* document = GetPrintShell().GetActiveFrameDocument();
    if (document == nullptr)
        return;
    const ColumnViewData& view = format == kPrintDaily ? static_cast<const ColumnViewData&>(document->Data().dayData)
                                                       : static_cast<const ColumnViewData&>(document->Data().weekData);
    if (m_settings.StartTime < view.dayStart)
        m_settings.StartTime = view.dayStart;
    // An end of 0 means the end of the day, so it is later than the view's end although the number
    // is smaller.
    if (m_settings.EndTime > view.dayEnd || m_settings.EndTime == 0)
        m_settings.EndTime = view.dayEnd;
}

// The steps depend on each other: UpdateControls sets up the new format's lists, SaveToSettings
// stores the new kind, which ClampTimesToView reads, and the narrowed times then go back through
// the members to the pickers.
void CPrintFormatPage::OnFormatChanged()
{
    UpdateControls();
    SaveToSettings();
    ClampTimesToView();
    LoadTimesFromSettings();
    m_loading = true;
    UpdateData(false);
    m_loading = false;
}

// Applies the whole-day rule of UpdateControls again without rebuilding the lists, which would
// reset the increment.
void CPrintFormatPage::OnLengthChanged()
{
    SaveToSettings();
    const bool hours = m_settings.Length < kFirstWholeDayLength;
    EnableTimes(hours);
    GetDlgItem(IDC_PF_INCREMENT)->setEnabled(hours);
}

// Moves an end before the start up to the start: with the end on the 8th, a new start on the 10th
// makes the end the 10th too. The flag keeps UpdateData from calling this handler again.
void CPrintFormatPage::OnDateChanged()
{
    UpdateData(true);
    if (m_endDate.value < m_startDate.value)
        m_endDate = m_startDate;
    m_loading = true;
    UpdateData(false);
    m_loading = false;
    SetModified();
}

void CPrintFormatPage::OnTimeChanged()
{
    UpdateData(true);
    // An end of 00:00 is the end of the day, never earlier than the start.
    if (m_endTime != 0 && m_endTime < m_startTime)
        m_endTime = m_startTime;
    m_loading = true;
    UpdateData(false);
    m_loading = false;
    SaveToSettings();
    SetModified();
}

bool CPrintFormatPage::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_PF_FORMAT:
        OnFormatChanged();
        SetModified();
        return true;
    case IDC_PF_LENGTH:
        OnLengthChanged();
        SetModified();
        return true;
    // Nothing is stored here; SaveToSettings reads these lists when the page is left or the sheet
    // is confirmed.
    case IDC_PF_SIZE:
    case IDC_PF_INCREMENT:
    case IDC_PF_GROUP:
    case IDC_PF_NAMES_PER_PAGE:
        SetModified();
        return true;
    case IDC_PF_NAMES:
        // Edits the list passed in by the sheet's caller directly, not a copy.
        m_names.Edit(nullptr);
        SetModified();
        return true;
    case IDC_PF_PORTRAIT:
    case IDC_PF_LANDSCAPE:
        m_orientation = id == IDC_PF_PORTRAIT ? 1 : 2;
        SetModified();
        return true;
    default:
        return CPropertyPage::OnCommand(id, code);
    }
}

// Checks what the controls hold before storing it; after message 32 the false return refuses to
// leave the page.
bool CPrintFormatPage::OnKillActive()
{
    UpdateData(true);
    const int32_t format = SelectedFormat();
    // The page's length is stored for the Planner alone, so for other formats the settings hold
    // the valid one.
    const int32_t length = format == kPrintPlanner ? m_length : m_settings.Length;
    if (!IsPrintRangeValid(format, length, m_startDate, m_endDate, m_startTime, m_endTime)) {
        AfxMessageBox(LoadStringResource(32));
        return false;
    }
    SaveToSettings();
    return CPropertyPage::OnKillActive();
}

void CPrintFormatPage::OnOK()
{
    SaveToSettings();
}

// Checks the start and end days that certain layouts need. It reads the settings and not the
// controls, so the page must be stored first, as StoreAndCheck does.
bool CPrintFormatPage::Validate()
{
    const std::tm start = DateParts(m_settings.StartDate);
    const std::tm end = DateParts(m_settings.EndDate);
    uint32_t refusal = 0;
    // This size has to run from a Sunday to a Saturday.
    if (m_settings.ReportKind == kPrintWeekly && m_settings.PageSize == 4) {
        if (start.tm_wday != 0)
            refusal = 33303;
        else if (end.tm_wday != 6)
            refusal = 33304;
    } else if (m_settings.ReportKind == kPrintWeekly) {
        // With weekends left out, a range of one Saturday or Sunday would have no day to print.
        if (m_settings.IncludeWeekends == 0 && m_settings.StartDate == m_settings.EndDate &&
            (start.tm_wday == 0 || start.tm_wday == 6))
            refusal = 256;
    } else if (m_settings.ReportKind == kPrintPlanner) {
        // The month, 17, must start on the 1st, the weeks 14 and 16 on a Monday and week 15 on a
        // Sunday. Length 16 with a start on Wednesday, tm_wday 3, is refused with message 305.
        if (m_settings.Length == 17 && start.tm_mday != 1)
            refusal = 286;
        else if ((m_settings.Length == 14 || m_settings.Length == 16) && start.tm_wday != 1)
            refusal = 305;
        else if (m_settings.Length == 15 && start.tm_wday != 0)
            refusal = 306;
    }
    if (refusal == 0)
        return true;
    ShowExclamation(refusal);
    return false;
}

// --- the sheet ------------------------------------------------------------------

CPrintDlg::CPrintDlg(CNamesList& names, CPrintSettings& settings, CViewDoc* document, const std::string& caption,
                     QWidget* parent, int firstPage)
    : CPropertySheet(caption, parent, firstPage),
      m_names(names),
      m_settings(settings),
      m_document(document),
      m_format(settings, names),
      m_eventInfo(settings),
      m_options(settings)
{
    SetSheetFlags(PSH_NOAPPLYNOW);
    // The order of these calls gives the page numbers that firstPage refers to.
    AddPage(&m_format);
    AddPage(&m_eventInfo);
    AddPage(&m_options);
    // A sheet without a document prints a found list, and the page locks its range for that.
    m_format.SetFoundList(document == nullptr);
}

void CPrintDlg::BuildControls()
{
    // The base class creates OK and the button row, so it has to run first.
    CPropertySheet::BuildControls();
    // Page Setup and Preview sit left of OK, 4 units apart, the size of OK.
    QHBoxLayout* row = GetButtonRow();
    QWidget* ok = GetDlgItem(IDOK);
    // The position of OK is noted before it is taken out, so that the group of three goes back to
    // the same place.
    const int at = row->indexOf(ok);
    row->removeWidget(ok);
    auto* trio = new QHBoxLayout;
    trio->setSpacing(4);
    std::vector<QPushButton*> buttons;
    for (const auto& [id, text] : {std::pair{IDC_PD_PAGE_SETUP, 216u}, std::pair{IDPREVIEW, 215u}}) {
        auto* button = new QPushButton(QString::fromStdString(LoadStringResource(text)), this);
        button->setAutoDefault(false);
        AddControl(id, button);
        trio->addWidget(button);
        buttons.push_back(button);
    }
    trio->addWidget(ok);
    buttons.push_back(static_cast<QPushButton*>(ok));
    static_cast<QPushButton*>(ok)->setText(QString::fromStdString(LoadStringResource(13)));
    // The widest of the three decides for all, measured after OK has its final text.
    int width = 0;
    for (QPushButton* button : buttons)
        width = std::max(width, button->sizeHint().width());
    for (QPushButton* button : buttons)
        button->setFixedWidth(width);
    row->insertLayout(at, trio);
}

bool CPrintDlg::OnInitDialog()
{
    const bool focus = CPropertySheet::OnInitDialog();
    SetDlgItemText(IDOK, LoadStringResource(13));
    // Centred at the size it shows with, not at the unlaid-out one.
    adjustSize();
    GetPrintShell().CenterDialog(this);
    return focus;
}

// Stores first and then checks from the general to the particular; the first failure shows its
// message and returns false, which keeps the sheet open.
bool CPrintDlg::StoreAndCheck()
{
    // Storing the active page is enough for the format page, which also saves itself when it is
    // left.
    if (CPropertyPage* active = GetActivePage())
        active->OnOK();
    if (!IsPrintRangeValid(m_settings)) {
        AfxMessageBox(LoadStringResource(32));
        return false;
    }
    // A found list prints its own events, whatever the dates.
    if (m_document != nullptr && !IsPrintRangeShortEnough(m_settings)) {
        ShowExclamation(33306);
        return false;
    }
    // Weekly with PageSize 0, Daily, Monthly and Detail List have no start day rules and pass
    // without Validate.
    const bool planners = (m_settings.ReportKind == kPrintWeekly && m_settings.PageSize != 0) ||
                          m_settings.ReportKind == kPrintPlanner;
    return !planners || m_format.Validate();
}

// Asks the servers for the same window the report will use. A found list has no document and needs
// no events loaded.
void CPrintDlg::PollForRange()
{
    if (m_document == nullptr)
        return;
    // The window the report will load.
    CPrintSettings window = m_settings;
    // Applied to the copy, so the settings keep the range the user chose.
    SetPrintedWindow(window);
    const TimeRange range(CDateTime(window.StartDate.value + window.StartTime),
                          CDateTime(window.EndDate.value + window.EndTime));
    m_document->PollShownServers(range, m_names, true, false);
}

void CPrintDlg::OnOK()
{
    if (!StoreAndCheck())
        return;
    // More than 9 columns in portrait need a Yes; another answer leaves the sheet open for
    // changes. Seven single columns with custom fields and a time make 7 + 2 + 1 = 10 and bring up
    // the question.
    if (m_settings.ReportKind == kPrintDetailList && m_settings.Orientation == 1 &&
        CountDetailListColumns(m_settings) > 9 &&
        CaptionedMessageBox(LoadStringResource(251), LoadStringResource(252), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    EndDialog(IDPRINT);
    // This still runs inside DoModal, so the request is out before RunSchedulePrint goes on to
    // wait for the servers.
    PollForRange();
}

// Does the same as OnOK, but without the question about columns.
void CPrintDlg::OnPreview()
{
    if (!StoreAndCheck())
        return;
    EndDialog(IDPREVIEW);
    PollForRange();
}

void CPrintDlg::OnPageSetup()
{
    IPrintShell& shell = GetPrintShell();
    // Stores the page first, so that the setup dialog starts with the orientation just chosen
    // there.
    if (CPropertyPage* active = GetActivePage())
        active->OnOK();
    shell.SetPrinterOrientation(m_settings.Orientation);
    shell.OnPrintSetup();
    // The record follows the printer too, whichever page is active.
    m_settings.Orientation = shell.GetDevModeOrientation();
    // The format page keeps its own copy; without this its next SaveToSettings would write the old
    // orientation back.
    m_format.SetOrientation(m_settings.Orientation);
}

bool CPrintDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id == static_cast<uint32_t>(IDPREVIEW)) {
        OnPreview();
        return true;
    }
    if (id == static_cast<uint32_t>(IDC_PD_PAGE_SETUP)) {
        OnPageSetup();
        return true;
    }
    return CPropertySheet::OnCommand(id, code);
}
