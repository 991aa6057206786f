#include "editing/RecurringPrefsDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editing/DialogParts.h"
#include "platform/ui/DataExchange.h"

namespace {

struct Field {
    int id;
    int32_t CRecurringPrefsDlg::*member;
    int32_t low, high;
};

// In member order.
constexpr Field kFields[] = {
    {331, &CRecurringPrefsDlg::dailyMonths, 0, 11},   {330, &CRecurringPrefsDlg::dailyWeeks, 0, 51},
    {329, &CRecurringPrefsDlg::dailyYears, 0, 30},    {337, &CRecurringPrefsDlg::monthlyMonths, 0, 11},
    {335, &CRecurringPrefsDlg::monthlyYears, 0, 30},  {334, &CRecurringPrefsDlg::weeklyMonths, 0, 11},
    {333, &CRecurringPrefsDlg::weeklyWeeks, 0, 51},   {332, &CRecurringPrefsDlg::weeklyYears, 0, 30},
    {338, &CRecurringPrefsDlg::yearlyYears, 1, 30},
};

// The page's order (that of the settings) by name.
constexpr int32_t CRecurringPrefsDlg::*kSettingsOrder[9] = {
    &CRecurringPrefsDlg::dailyYears,   &CRecurringPrefsDlg::dailyMonths,   &CRecurringPrefsDlg::dailyWeeks,
    &CRecurringPrefsDlg::weeklyYears,  &CRecurringPrefsDlg::weeklyMonths,  &CRecurringPrefsDlg::weeklyWeeks,
    &CRecurringPrefsDlg::monthlyYears, &CRecurringPrefsDlg::monthlyMonths, &CRecurringPrefsDlg::yearlyYears,
};

}  // namespace

CRecurringPrefsDlg::CRecurringPrefsDlg(QWidget* parent) : CDialog(396, parent) {}

void CRecurringPrefsDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Default Recurring Preferences"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(
        new QLabel(QStringLiteral("Please indicate how far into the future events should recur by default:"), this));
    auto* grid = new QGridLayout;
    // Rows as the template lays them out: kind, then years, months, weeks.
    const struct {
        const char* kind;
        int years, months, weeks;
    } rows[] = {{"Daily:", 329, 331, 330}, {"Weekly:", 332, 334, 333}, {"Monthly:", 335, 337, 0}, {"Yearly:", 338, 0, 0}};
    int row = 0;
    for (const auto& line : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(line.kind), this), row, 0);
        int cell = 1;
        for (const auto& [id, unit] : {std::pair<int, const char*>{line.years, "years"},
                                       {line.months, "months"},
                                       {line.weeks, "weeks"}}) {
            if (id != 0) {
                auto* edit = new QLineEdit(this);
                edit->setFixedWidth(40);
                AddControl(id, edit);
                grid->addWidget(edit, row, cell);
                grid->addWidget(new QLabel(QString::fromUtf8(unit), this), row, cell + 1);
            }
            cell += 2;
        }
        ++row;
    }
    column->addLayout(grid);
    AddOkCancelRow(*this, column);
}

void CRecurringPrefsDlg::DoDataExchange(CDataExchange* pDX)
{
    for (const Field& field : kFields) {
        int32_t& value = this->*field.member;
        DDX_Text(pDX, field.id, value);
        DDV_MinMaxInt(pDX, value, field.low, field.high);
    }
}

bool EditRecurringDefaults(std::array<int32_t, 9>& values, QWidget* parent)
{
    CRecurringPrefsDlg dialog(parent);
    for (size_t i = 0; i < values.size(); ++i)
        dialog.*kSettingsOrder[i] = values[i];
    if (dialog.DoModal() != IDOK)
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = dialog.*kSettingsOrder[i];
    return true;
}
