#include "editing/RecurDlg.h"

#include <algorithm>
#include <ctime>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "app/GridControl.h"
#include "editing/EventTimes.h"
#include "model/DateTime.h"
#include "platform/Prompt.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/TextBox.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

std::tm Fields(int64_t seconds)
{
    std::tm fields{};
    CDateTime(seconds).ToTm(&fields);
    return fields;
}

uint32_t WeekdayBit(int64_t seconds)
{
    return 1u << Fields(seconds).tm_wday;
}

uint32_t WeekBit(int64_t seconds)
{
    return 1u << ((Fields(seconds).tm_mday - 1) / 7);
}

uint32_t DayBit(int64_t seconds)
{
    return 1u << (Fields(seconds).tm_mday - 1);
}

constexpr uint32_t kWeekdays = 62;
constexpr uint32_t kEveryDay = 127;

int Checked(QWidget* control)
{
    auto* box = dynamic_cast<QCheckBox*>(control);
    return box != nullptr && box->isChecked() ? 1 : 0;
}

QLabel* Text(const char* text, QWidget* parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// The number edit with its limits: checked when the page reads its controls.
void ExchangeNumber(CDataExchange* pDX, int32_t& value, int32_t low, int32_t high)
{
    DDX_Text(pDX, IDC_RC_NUMBER, value);
    DDV_MinMaxInt(pDX, value, low, high);
}

// "<radio> <number edit> <unit>" on one line; the number edit is IDC_RC_NUMBER.
QRadioButton* AddNumberRow(CDialog& page, QVBoxLayout* column, int radioId, const char* radioText, const char* unit)
{
    auto* row = new QHBoxLayout;
    auto* radio = new QRadioButton(QString::fromUtf8(radioText), &page);
    page.AddControl(radioId, radio);
    row->addWidget(radio);
    auto* number = new QLineEdit(&page);
    number->setFixedWidth(50);
    page.AddControl(IDC_RC_NUMBER, number);
    row->addWidget(number);
    row->addWidget(Text(unit, &page));
    row->addStretch(1);
    column->addLayout(row);
    return radio;
}

CGridControl* Grid(CDialog& page)
{
    return page.GetDlgItemAs<CGridControl>(IDC_RC_GRID);
}

}  // namespace

int64_t DefaultRecurrenceStop(int16_t type, int64_t start)
{
    CDateTime stop(start);
    auto read = [](int32_t index) { return static_cast<int32_t>(OptionsDwordSettings.Read(index)); };
    switch (type) {
    case CRecurringInfo::daily:
        stop.AddYears(read(idxRecurDailyYears));
        stop.AddMonths(read(idxRecurDailyMonths));
        stop.AddWeeks(read(idxRecurDailyWeeks));
        break;
    case CRecurringInfo::weekly:
        stop.AddYears(read(idxRecurWeeklyYears));
        stop.AddMonths(read(idxRecurWeeklyMonths));
        stop.AddWeeks(read(idxRecurWeeklyWeeks));
        break;
    case CRecurringInfo::monthly:
        stop.AddYears(read(idxRecurMonthlyYears));
        stop.AddMonths(read(idxRecurMonthlyMonths));
        break;
    case CRecurringInfo::yearly:
        stop.AddYears(read(idxRecurYearlyYears));
        break;
    default:
        break;
    }
    return stop.value;
}

// ---- the common page ----

CRecurPage::CRecurPage(uint32_t templateId, const std::string& title, int16_t type)
    : CPropertyPage(templateId, title), m_type(type)
{
}

bool CRecurPage::StartsOnWeekend() const
{
    const int weekday = Fields(start).tm_wday;
    return weekday == 0 || weekday == 6;
}

int64_t CRecurPage::StartOnRuleClock() const
{
    if (rule.GetTimeZoneID().empty())
        return start;
    const std::unique_ptr<icu::TimeZone> there = CreateTimeZoneByID(rule.GetTimeZoneID());
    return UtcToLocalSeconds(LocalToUtcSeconds(start), there.get());
}

void CRecurPage::AddCommonControls(QVBoxLayout* column)
{
    column->addStretch(1);
    auto* stopRow = new QHBoxLayout;
    auto* stopLabel = Text("&Stop after this date:", this);
    stopRow->addWidget(stopLabel);
    auto* stop = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, this);
    stopLabel->setBuddy(stop);
    AddControl(IDC_RC_STOP, stop);
    stopRow->addWidget(stop);
    stopRow->addStretch(1);
    column->addLayout(stopRow);
    auto* summary = new CTextBox(this);
    summary->setReadOnly(true);
    summary->setFixedHeight(summary->fontMetrics().lineSpacing() * 3 + 12);
    AddControl(IDC_RC_SUMMARY, summary);
    column->addWidget(summary);
    WatchChanges(stop);
}

void CRecurPage::WatchChanges(QWidget* control)
{
    if (auto* box = dynamic_cast<QCheckBox*>(control))
        QObject::connect(box, &QCheckBox::clicked, this, [this] { OnControlChanged(); });
    else if (auto* radio = dynamic_cast<QRadioButton*>(control))
        QObject::connect(radio, &QRadioButton::clicked, this, [this] { OnControlChanged(); });
    else if (auto* edit = dynamic_cast<QLineEdit*>(control))
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { OnControlChanged(); });
    else if (auto* picker = dynamic_cast<QDateTimeEdit*>(control))
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { OnControlChanged(); });
}

void CRecurPage::ExchangeCommon(CDataExchange* pDX)
{
    if (GetDlgItem(IDC_RC_STOP) == nullptr)
        return;
    CDateTime stop(rule.GetUntil());
    DDX_Date(pDX, IDC_RC_STOP, stop);
    if (pDX->m_bSaveAndValidate) {
        // A plain date stops after its midnight.
        rule.SetUntil(TimeOfDayOf(stop.value) == 0 ? stop.value + 1 : stop.value);
        return;
    }
    SetDlgItemText(IDC_RC_SUMMARY, rule.GetDescription());
}

void CRecurPage::OnControlChanged()
{
    if (m_exchanging)
        return;
    m_exchanging = true;
    if (UpdateData(true)) {
        UpdateData(false);
        modified = true;
    }
    UpdateEnabling();
    m_exchanging = false;
}

bool CRecurPage::OnInitDialog()
{
    m_exchanging = true;
    CPropertyPage::OnInitDialog();
    m_exchanging = false;
    UpdateEnabling();
    if (readOnly)
        for (QWidget* child : findChildren<QWidget*>())
            if (GetDlgCtrlID(child) != 0)
                child->setEnabled(false);
    return true;
}

bool CRecurPage::OnCommand(uint32_t id, uint32_t code)
{
    if (id == IDC_RC_GRID) {
        OnControlChanged();
        return true;
    }
    return CPropertyPage::OnCommand(id, code);
}

// ---- Don't Repeat ----

void CRecurNeverPage::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* text = Text("This event does not repeat.  To make the event repeat, select another of the tabs above.", this);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
}

// ---- Daily ----

void CRecurDailyPage::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* weekday = new QRadioButton(QStringLiteral("Every &weekday"), this);
    AddControl(IDC_RC_DAILY_WEEKDAY, weekday);
    column->addWidget(weekday);
    QRadioButton* every = AddNumberRow(*this, column, IDC_RC_DAILY_EVERY, "&Every", "days");
    QWidget* number = GetDlgItem(IDC_RC_NUMBER);
    auto* other = new QRadioButton(QStringLiteral("Every &other day"), this);
    AddControl(IDC_RC_DAILY_OTHER, other);
    column->addWidget(other);
    AddRadioGroup({IDC_RC_DAILY_WEEKDAY, IDC_RC_DAILY_EVERY, IDC_RC_DAILY_OTHER});
    auto* exclude = new QCheckBox(QStringLiteral("E&xclude weekends"), this);
    AddControl(IDC_RC_EXCLUDE, exclude);
    column->addWidget(exclude);
    AddCommonControls(column);
    for (QWidget* control : {static_cast<QWidget*>(weekday), static_cast<QWidget*>(every),
                             static_cast<QWidget*>(other), static_cast<QWidget*>(exclude),
                             static_cast<QWidget*>(number)})
        WatchChanges(control);
}

void CRecurDailyPage::DoDataExchange(CDataExchange* pDX)
{
    int choice = 0;
    int exclude = 0;
    int32_t number = 1;
    if (!pDX->m_bSaveAndValidate) {
        const int32_t interval = rule.GetInterval();
        choice = interval == -1 ? 2 : interval != 0 ? 1 : 0;
        exclude = choice != 0 && rule.GetWeekdayMask() == kWeekdays ? 1 : 0;
        number = interval > 0 ? interval : 1;
    }
    DDX_Radio(pDX, IDC_RC_DAILY_WEEKDAY, choice);
    DDX_Check(pDX, IDC_RC_EXCLUDE, exclude);
    ExchangeNumber(pDX, number, 1, 999);
    if (pDX->m_bSaveAndValidate) {
        rule.SetWeekOfMonthMask(31);
        if (choice == 0) {
            rule.SetWeekdayMask(kWeekdays);
            rule.SetInterval(0);
        } else {
            rule.SetWeekdayMask(exclude != 0 ? kWeekdays : kEveryDay);
            rule.SetInterval(choice == 1 ? number : -1);
        }
    }
    ExchangeCommon(pDX);
}

void CRecurDailyPage::UpdateEnabling()
{
    if (readOnly)
        return;
    const int interval = rule.GetInterval();
    GetDlgItem(IDC_RC_EXCLUDE)->setEnabled(interval != 0);
    GetDlgItem(IDC_RC_NUMBER)->setEnabled(interval > 0);
}

uint32_t CRecurDailyPage::Validate() const
{
    const bool excludes = rule.GetInterval() == 0 || rule.GetWeekdayMask() == kWeekdays;
    return excludes && StartsOnWeekend() ? 177 : 0;
}

// ---- Weekly ----

void CRecurWeeklyPage::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* daysLabel = Text("On &these days:", this);
    column->addWidget(daysLabel);
    auto* grid = new CGridControl(this);
    daysLabel->setBuddy(grid);
    grid->SetGridSize(7, 1);
    const char* days[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int day = 0; day < 7; ++day)
        grid->GetItem(day, 0)->text = days[day];
    grid->setFixedSize(7 * 26 + 1, 24);
    AddControl(IDC_RC_GRID, grid);
    column->addWidget(grid);
    QRadioButton* every = AddNumberRow(*this, column, IDC_RC_WEEKLY_EVERY, "&Every", "weeks");
    QWidget* number = GetDlgItem(IDC_RC_NUMBER);
    auto* weeksRow = new QHBoxLayout;
    auto* weeks = new QRadioButton(QStringLiteral("On these &weeks:"), this);
    AddControl(IDC_RC_WEEKLY_WEEKS, weeks);
    weeksRow->addWidget(weeks);
    const std::pair<int, const char*> checks[] = {
        {IDC_RC_WEEK1, "&1st"}, {IDC_RC_WEEK2, "&2nd"}, {IDC_RC_WEEK3, "&3rd"}, {IDC_RC_WEEK4, "&4th"},
        {IDC_RC_WEEK5, "&5th (Last)"}};
    for (const auto& [id, text] : checks) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        AddControl(id, box);
        weeksRow->addWidget(box);
        WatchChanges(box);
    }
    weeksRow->addStretch(1);
    column->addLayout(weeksRow);
    auto* other = new QRadioButton(QStringLiteral("Every &other week"), this);
    AddControl(IDC_RC_WEEKLY_OTHER, other);
    column->addWidget(other);
    AddRadioGroup({IDC_RC_WEEKLY_EVERY, IDC_RC_WEEKLY_WEEKS, IDC_RC_WEEKLY_OTHER});
    AddCommonControls(column);
    for (QWidget* control : {static_cast<QWidget*>(every), static_cast<QWidget*>(weeks),
                             static_cast<QWidget*>(other), static_cast<QWidget*>(number)})
        WatchChanges(control);
}

void CRecurWeeklyPage::DoDataExchange(CDataExchange* pDX)
{
    static const int weekIds[] = {IDC_RC_WEEK1, IDC_RC_WEEK2, IDC_RC_WEEK3, IDC_RC_WEEK4, IDC_RC_WEEK5};
    CGridControl* grid = Grid(*this);
    int choice = 0;
    int32_t number = 1;
    if (!pDX->m_bSaveAndValidate) {
        const int32_t interval = rule.GetInterval();
        choice = interval == -1 ? 2 : interval != 0 ? 0 : 1;
        number = interval > 0 ? interval : 1;
        for (int week = 0; week < 5; ++week)
            GetDlgItemAs<QCheckBox>(weekIds[week])->setChecked((rule.GetWeekOfMonthMask() >> week) & 1u);
        for (int day = 0; day < 7; ++day)
            grid->GetItem(day, 0)->selected = (rule.GetWeekdayMask() >> day) & 1u;
        grid->Invalidate();
    }
    DDX_Radio(pDX, IDC_RC_WEEKLY_EVERY, choice);
    ExchangeNumber(pDX, number, 1, 99);
    if (pDX->m_bSaveAndValidate) {
        if (choice == 1) {
            uint32_t weeks = 0;
            for (int week = 0; week < 5; ++week)
                weeks |= static_cast<uint32_t>(Checked(GetDlgItem(weekIds[week]))) << week;
            rule.SetWeekOfMonthMask(weeks);
            rule.SetInterval(0);
        } else if (choice == 2) {
            rule.SetInterval(-1);
        } else {
            rule.SetInterval(number);
            if (number == 1)
                rule.SetWeekOfMonthMask(31);
        }
        uint32_t days = 0;
        for (int day = 0; day < 7; ++day)
            days |= grid->GetItem(day, 0)->selected != 0 ? 1u << day : 0u;
        rule.SetWeekdayMask(days);
    }
    ExchangeCommon(pDX);
}

void CRecurWeeklyPage::UpdateEnabling()
{
    if (readOnly)
        return;
    const int32_t interval = rule.GetInterval();
    GetDlgItem(IDC_RC_NUMBER)->setEnabled(interval > 0);
    for (int id : {IDC_RC_WEEK1, IDC_RC_WEEK2, IDC_RC_WEEK3, IDC_RC_WEEK4, IDC_RC_WEEK5})
        GetDlgItem(id)->setEnabled(interval == 0);
}

uint32_t CRecurWeeklyPage::Validate() const
{
    const bool noDay = (rule.GetWeekdayMask() & kEveryDay) == 0;
    const bool noWeek = rule.GetInterval() == 0 && (rule.GetWeekOfMonthMask() & 31u) == 0;
    return noDay || noWeek ? 178 : 0;
}

// ---- Monthly ----

void CRecurMonthlyPage::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* onDates = new QRadioButton(QStringLiteral("&On these dates:"), this);
    AddControl(IDC_RC_ON_DATES, onDates);
    column->addWidget(onDates);
    auto* grid = new CGridControl(this);
    grid->SetGridSize(7, 6);
    // "31", then 1 to 31, then 1 to 10: day d is cell d.
    for (int cell = 0; cell < 42; ++cell) {
        CGridItem* item = grid->GetItem(cell % 7, cell / 7);
        const int day = cell == 0 ? 31 : cell <= 31 ? cell : cell - 31;
        item->text = std::to_string(day);
        item->enabled = cell >= 1 && cell <= 31 ? 1 : 0;
    }
    grid->setFixedSize(7 * 26 + 1, 6 * 18 + 1);
    AddControl(IDC_RC_GRID, grid);
    column->addWidget(grid);
    auto* startRow = new QHBoxLayout;
    auto* onStart = new QRadioButton(QStringLiteral("On the event start"), this);
    AddControl(IDC_RC_ON_START, onStart);
    startRow->addWidget(onStart);
    auto* dateOrDay = new QComboBox(this);
    dateOrDay->addItem(QString::fromStdString(LoadStringResource(232)));
    dateOrDay->addItem(QString::fromStdString(LoadStringResource(124)));
    AddControl(IDC_RC_DATE_OR_DAY, dateOrDay);
    startRow->addWidget(dateOrDay);
    startRow->addWidget(Text("every", this));
    auto* number = new QLineEdit(this);
    number->setFixedWidth(50);
    AddControl(IDC_RC_NUMBER, number);
    startRow->addWidget(number);
    startRow->addWidget(Text("months", this));
    startRow->addStretch(1);
    column->addLayout(startRow);
    AddRadioGroup({IDC_RC_ON_DATES, IDC_RC_ON_START});
    auto* exclude = new QCheckBox(QStringLiteral("Exclude weekends (move to Friday before)"), this);
    AddControl(IDC_RC_EXCLUDE, exclude);
    column->addWidget(exclude);
    column->addWidget(Text("Note: This feature is not available for some selections.", this));
    AddCommonControls(column);
    for (QWidget* control : {static_cast<QWidget*>(onDates), static_cast<QWidget*>(onStart),
                             static_cast<QWidget*>(exclude), static_cast<QWidget*>(number)})
        WatchChanges(control);
    QObject::connect(dateOrDay, qOverload<int>(&QComboBox::activated), this, [this] { OnDateOrDay(); });
}

void CRecurMonthlyPage::DoDataExchange(CDataExchange* pDX)
{
    CGridControl* grid = Grid(*this);
    auto* dateOrDay = GetDlgItemAs<QComboBox>(IDC_RC_DATE_OR_DAY);
    int choice = 0;
    int exclude = 0;
    int32_t number = 1;
    if (!pDX->m_bSaveAndValidate) {
        const int32_t interval = rule.GetInterval();
        const bool byDay = rule.GetWeekdayMask() != 0 && rule.GetWeekOfMonthMask() != 0;
        choice = interval != 0 ? 1 : 0;
        number = interval > 0 ? interval : 1;
        if (interval != 0)
            dateOrDay->setCurrentIndex(byDay ? 1 : 0);
        exclude = !(interval != 0 && byDay) && rule.GetWeekdayMask() == kWeekdays ? 1 : 0;
        if (interval != 0 && byDay)
            exclude = Checked(GetDlgItem(IDC_RC_EXCLUDE));
        for (int day = 1; day <= 31; ++day)
            grid->GetItem(day % 7, day / 7)->selected = (rule.GetDayOfMonthMask() >> (day - 1)) & 1u;
        grid->Invalidate();
    }
    DDX_Radio(pDX, IDC_RC_ON_DATES, choice);
    DDX_Check(pDX, IDC_RC_EXCLUDE, exclude);
    ExchangeNumber(pDX, number, 1, 999);
    if (pDX->m_bSaveAndValidate) {
        rule.SetWeekdayMask(0);
        rule.SetWeekOfMonthMask(0);
        if (choice == 1) {
            const int64_t there = StartOnRuleClock();
            rule.SetDayOfMonthMask(DayBit(there));
            rule.SetInterval(number);
            if (dateOrDay->currentText().toStdString() == LoadStringResource(124)) {
                rule.SetWeekdayMask(WeekdayBit(there));
                rule.SetWeekOfMonthMask(WeekBit(there));
            } else {
                rule.SetWeekdayMask(exclude != 0 ? kWeekdays : 0);
            }
        } else {
            uint32_t days = 0;
            for (int day = 1; day <= 31; ++day)
                days |= grid->GetItem(day % 7, day / 7)->selected != 0 ? 1u << (day - 1) : 0u;
            rule.SetDayOfMonthMask(days);
            rule.SetInterval(0);
            rule.SetWeekdayMask(exclude != 0 ? kWeekdays : 0);
        }
    }
    ExchangeCommon(pDX);
}

bool CRecurMonthlyPage::OnCommand(uint32_t id, uint32_t code)
{
    return CRecurPage::OnCommand(id, code);
}

void CRecurMonthlyPage::OnDateOrDay()
{
    auto* dateOrDay = GetDlgItemAs<QComboBox>(IDC_RC_DATE_OR_DAY);
    if (dateOrDay->currentIndex() == 1) {
        rule.SetWeekdayMask(WeekdayBit(StartOnRuleClock()));
        rule.SetWeekOfMonthMask(WeekBit(StartOnRuleClock()));
    } else {
        rule.SetWeekdayMask(0);
        rule.SetWeekOfMonthMask(0);
    }
    OnControlChanged();
}

void CRecurMonthlyPage::UpdateEnabling()
{
    if (readOnly)
        return;
    const bool onStart = rule.GetInterval() != 0;
    const bool byDay = GetDlgItemAs<QComboBox>(IDC_RC_DATE_OR_DAY)->currentIndex() == 1;
    Grid(*this)->setEnabled(!onStart);
    GetDlgItem(IDC_RC_NUMBER)->setEnabled(onStart);
    GetDlgItem(IDC_RC_DATE_OR_DAY)->setEnabled(onStart);
    auto* exclude = GetDlgItemAs<QCheckBox>(IDC_RC_EXCLUDE);
    if (onStart) {
        exclude->setEnabled(!byDay);
        return;
    }
    // Dates one or two days apart can't both move to a Friday.
    bool close = false;
    int previous = 0;
    for (int day = 1; day <= 31; ++day) {
        if (((rule.GetDayOfMonthMask() >> (day - 1)) & 1u) == 0)
            continue;
        if (previous != 0 && day - previous <= 2)
            close = true;
        previous = day;
    }
    if (close)
        exclude->setChecked(false);
    exclude->setEnabled(!close);
}

uint32_t CRecurMonthlyPage::Validate() const
{
    if (rule.GetInterval() == 0 && rule.GetDayOfMonthMask() == 0)
        return 179;
    return Checked(GetDlgItem(IDC_RC_EXCLUDE)) != 0 && StartsOnWeekend() ? 388 : 0;
}

// ---- Yearly ----

void CRecurYearlyPage::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(Text("On this day:", this));
    auto* day = new QLabel(this);
    AddControl(IDC_RC_YEAR_DAY, day);
    dayRow->addWidget(day);
    dayRow->addStretch(1);
    column->addLayout(dayRow);
    auto* everyRow = new QHBoxLayout;
    auto* everyLabel = Text("&Every", this);
    everyRow->addWidget(everyLabel);
    auto* number = new QLineEdit(this);
    number->setFixedWidth(50);
    everyLabel->setBuddy(number);
    AddControl(IDC_RC_NUMBER, number);
    everyRow->addWidget(number);
    everyRow->addWidget(Text("years", this));
    everyRow->addStretch(1);
    column->addLayout(everyRow);
    auto* exclude = new QCheckBox(QStringLiteral("Exclude weekends (move to Friday before)"), this);
    AddControl(IDC_RC_EXCLUDE, exclude);
    column->addWidget(exclude);
    AddCommonControls(column);
    WatchChanges(exclude);
    WatchChanges(number);
}

bool CRecurYearlyPage::OnInitDialog()
{
    SetDlgItemText(IDC_RC_YEAR_DAY, CDateTime(start).FormatDateTime("%B %d", false));
    return CRecurPage::OnInitDialog();
}

void CRecurYearlyPage::DoDataExchange(CDataExchange* pDX)
{
    int32_t number = rule.GetInterval() > 0 ? rule.GetInterval() : 1;
    int exclude = rule.GetWeekdayMask() == kWeekdays ? 1 : 0;
    ExchangeNumber(pDX, number, 1, 99);
    DDX_Check(pDX, IDC_RC_EXCLUDE, exclude);
    if (pDX->m_bSaveAndValidate) {
        rule.SetInterval(number);
        rule.SetWeekdayMask(exclude != 0 ? kWeekdays : 0);
        rule.SetDayOfMonthMask(DayBit(start));
    }
    ExchangeCommon(pDX);
}

uint32_t CRecurYearlyPage::Validate() const
{
    return rule.GetWeekdayMask() == kWeekdays && StartsOnWeekend() ? 389 : 0;
}

// ---- the sheet ----

CRecurDlg::CRecurDlg(QWidget* parent) : CPropertySheet(LoadStringResource(33441), parent)
{
    m_pages.push_back(std::make_unique<CRecurNeverPage>());
    m_pages.push_back(std::make_unique<CRecurDailyPage>());
    m_pages.push_back(std::make_unique<CRecurWeeklyPage>());
    m_pages.push_back(std::make_unique<CRecurMonthlyPage>());
    m_pages.push_back(std::make_unique<CRecurYearlyPage>());
    for (auto& page : m_pages)
        AddPage(page.get());
}

CRecurDlg::~CRecurDlg()
{
    // The pages go before the sheet's tabs: no tab change may reach them.
    if (auto* tabs = findChild<QTabWidget*>())
        tabs->blockSignals(true);
}

bool CRecurDlg::OnInitDialog()
{
    const CRecurringInfo given = rule != nullptr ? *rule : CRecurringInfo();
    for (auto& page : m_pages) {
        CRecurringInfo& copy = page->rule;
        copy = given;
        const int16_t type = page->GetType();
        const bool same = given.GetType() == type;
        switch (type) {
        case CRecurringInfo::daily:
            if (!same) {
                copy.SetWeekdayMask(kWeekdays);
                copy.SetInterval(0);
            }
            break;
        case CRecurringInfo::weekly:
            if (!same) {
                copy.SetWeekdayMask(WeekdayBit(start));
                copy.SetWeekOfMonthMask(WeekBit(start));
                copy.SetInterval(1);
            }
            break;
        case CRecurringInfo::monthly:
            if (!same) {
                copy.SetDayOfMonthMask(copy.GetDayOfMonthMask() | DayBit(start));
                copy.SetWeekdayMask(0);
                copy.SetWeekOfMonthMask(0);
                copy.SetInterval(0);
            }
            break;
        case CRecurringInfo::yearly:
            if (!same) {
                copy.SetInterval(1);
                copy.SetWeekdayMask(0);
                copy.SetDayOfMonthMask(DayBit(start));
            }
            break;
        default:
            break;
        }
        copy.SetType(type);
        if (given.GetUntil() == 0 && type != CRecurringInfo::none)
            copy.SetUntil(DefaultRecurrenceStop(type, start));
        page->start = start;
        page->readOnly = readOnly;
    }
    const int first = std::clamp<int>(given.GetType(), 0, 4);
    CPropertySheet::OnInitDialog();
    SetActivePage(first);
    if (QWidget* apply = GetDlgItem(ID_APPLY_NOW))
        apply->hide();
    // The pages are built when first shown: room for the largest (monthly).
    setMinimumSize(480, 450);
    if (readOnly)
        if (auto* tabs = findChild<QTabWidget*>())
            tabs->tabBar()->setEnabled(false);
    return true;
}

void CRecurDlg::OnOK()
{
    const int active = GetActiveIndex();
    CRecurPage* page = GetRecurPage(active);
    const int16_t type = rule != nullptr ? rule->GetType() : 0;
    if (active == type)
        changed = active != 0 && page->modified;
    else
        changed = true;
    if (!changed) {
        EndDialog(IDCANCEL);
        return;
    }
    if (active == 0) {
        if (rule != nullptr)
            rule->SetType(CRecurringInfo::none);
        EndDialog(IDOK);
        return;
    }
    if (!page->UpdateData(true))
        return;
    if (const uint32_t message = page->Validate(); message != 0) {
        AfxMessageBox(LoadStringResource(message), MB_ICONSTOP);
        return;
    }
    if (rule != nullptr)
        *rule = page->rule;
    EndDialog(IDOK);
}

bool CRecurDlg::QueryEndSession()
{
    EndDialog(IDOK);
    return true;
}
