#include "contacts/ContactPrintOptionsDlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "platform/Prompt.h"
#include "platform/SystemInfo.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "printing/PrintHeadersDlg.h"
#include "printing/PrintShell.h"
#include "res/StringTable.h"
#include "views/framework/ViewOptionsPage.h"

using namespace printoptsdlg;

namespace {

constexpr int64_t kPrintOptionsDay = 86400;

// The controls that only the detailed report uses.
constexpr int kDetailedOnly[] = {kAgenda,   kNames, kContacts, kDuration,    kEndTime,   kInfo,    kLabel,
                                 kKeyword,  kNotes, kNumber,   kScheduledBy, kStartTime, kStartDate,
                                 kEndDate, kCustomFields};

int64_t PrintOptionsDayStart(int64_t moment)
{
    return moment >= 0 ? moment / kPrintOptionsDay * kPrintOptionsDay
                       : -((-moment + kPrintOptionsDay - 1) / kPrintOptionsDay) * kPrintOptionsDay;
}

}  // namespace

CContactPrintOptionsDlg::CContactPrintOptionsDlg(QWidget* parent, bool foundTabShown)
    : CDialog(363, parent), m_foundTab(foundTabShown)
{
    setWindowTitle(QStringLiteral("Print Options"));
}

void CContactPrintOptionsDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    auto check = [this](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        AddControl(id, box);
        return box;
    };
    auto radio = [this](int id, const char* text) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        AddControl(id, button);
        return button;
    };

    // Print Contacts and Layout on the left.
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    auto* contacts = new QGroupBox(QStringLiteral("Print Contacts"), this);
    auto* contactsLayout = new QVBoxLayout(contacts);
    contactsLayout->addWidget(radio(kCurrentRecord, "C&urrent Record"));
    contactsLayout->addWidget(radio(kAllRecords, "&All Records"));
    contactsLayout->addWidget(check(kPrivate, "Pr&ivate Contacts"));
    auto* records = new QButtonGroup(contacts);
    records->addButton(GetDlgItemAs<QRadioButton>(kCurrentRecord));
    records->addButton(GetDlgItemAs<QRadioButton>(kAllRecords));
    AddRadioGroup({kCurrentRecord, kAllRecords});
    left->addWidget(contacts);

    auto* layoutBox = new QGroupBox(QStringLiteral("Layout"), this);
    auto* layoutGrid = new QGridLayout(layoutBox);
    auto* formatLabel = new QLabel(QStringLiteral("For&mat:"), layoutBox);
    auto* format = new QComboBox(layoutBox);
    format->addItems({QStringLiteral("Address Book"), QStringLiteral("Labels"), QStringLiteral("Envelopes"),
                      QStringLiteral("Detailed Report")});
    AddControl(kFormat, format);
    formatLabel->setBuddy(format);
    layoutGrid->addWidget(formatLabel, 0, 0);
    layoutGrid->addWidget(format, 0, 1);
    auto* rowLabel = new QLabel(QStringLiteral("Starting Ro&w:"), layoutBox);
    auto* row = new QLineEdit(layoutBox);
    AddControl(kStartRow, row);
    rowLabel->setBuddy(row);
    auto* columnLabel = new QLabel(QStringLiteral("S&tarting Column:"), layoutBox);
    auto* column = new QLineEdit(layoutBox);
    AddControl(kStartColumn, column);
    columnLabel->setBuddy(column);
    layoutGrid->addWidget(rowLabel, 1, 0);
    layoutGrid->addWidget(row, 1, 1);
    layoutGrid->addWidget(columnLabel, 2, 0);
    layoutGrid->addWidget(column, 2, 1);
    layoutGrid->addWidget(check(kHeaders, " Show Headers"), 3, 0, 1, 2);
    left->addWidget(layoutBox);
    left->addStretch(1);

    // Contact Info in the middle.
    auto* info = new QGroupBox(QStringLiteral("Contact Info"), this);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(radio(kMainAddress, "Main A&ddress"));
    infoLayout->addWidget(radio(kAltAddress, "A&lt. Address"));
    auto* addresses = new QButtonGroup(info);
    addresses->addButton(GetDlgItemAs<QRadioButton>(kMainAddress));
    addresses->addButton(GetDlgItemAs<QRadioButton>(kAltAddress));
    AddRadioGroup({kMainAddress, kAltAddress});
    for (const auto& [id, text] : {std::pair{kSalutation, "Salutation"}, std::pair{kCountry, "Country"},
                                   std::pair{kNotes, "Notes"}, std::pair{kNumber, "Number"},
                                   std::pair{kInfo, "Info"}, std::pair{kCustomFields, "Custom Fields"}})
        infoLayout->addWidget(check(id, text));
    infoLayout->addStretch(1);
    top->addWidget(info);

    // Linked Event Info on the right.
    auto* events = new QGroupBox(QStringLiteral("Linked Event Info"), this);
    auto* eventsLayout = new QGridLayout(events);
    int place = 0;
    for (const auto& [id, text] :
         {std::pair{kStartTime, "Start Time"}, std::pair{kEndTime, "End Time"}, std::pair{kLabel, "Label"},
          std::pair{kKeyword, "Keyword"}, std::pair{kAgenda, "Agenda"}, std::pair{kContacts, "Contacts"},
          std::pair{kDuration, "Duration"}, std::pair{kScheduledBy, "Scheduled by"}, std::pair{kNames, "Names"}}) {
        eventsLayout->addWidget(check(id, text), place / 2, place % 2);
        ++place;
    }
    const int dateRow = (place + 1) / 2;
    eventsLayout->addWidget(new QLabel(QStringLiteral("Show Events From:"), events), dateRow, 0, 1, 2);
    auto* from = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, events);
    AddControl(kStartDate, from);
    eventsLayout->addWidget(from, dateRow + 1, 0, 1, 2);
    eventsLayout->addWidget(new QLabel(QStringLiteral("to"), events), dateRow + 2, 0, 1, 2);
    auto* to = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, events);
    AddControl(kEndDate, to);
    eventsLayout->addWidget(to, dateRow + 3, 0, 1, 2);
    top->addWidget(events);

    auto* buttons = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{IDOK, "&Print"}, std::pair{kPreview, "Pre&view"},
                                   std::pair{kSelectFont, "Select &Font..."}, std::pair{kEditHeaders, "Edit H&eaders..."},
                                   std::pair{kPrintSetup, "P&rint Setup..."}, std::pair{IDCANCEL, "&Cancel"}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        if (id == IDOK)
            button->setDefault(true);
        AddControl(id, button);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnFormatChanged(); });
    connect(from, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
    connect(to, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
}

bool CContactPrintOptionsDlg::OnInitDialog()
{
    m_updatingDates = true;
    const bool result = CDialog::OnInitDialog();
    m_updatingDates = false;
    if (m_foundTab)
        SetDlgItemText(kAllRecords, LoadStringResource(33429));
    ApplyEnableRules();
    return result;
}

void CContactPrintOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    int recordsIndex = records == 2 ? 1 : 0;
    DDX_Radio(pDX, kCurrentRecord, recordsIndex);
    DDX_CBIndex(pDX, kFormat, format);
    DDX_Radio(pDX, kMainAddress, address);
    DDX_Check(pDX, kPrivate, includePrivate);
    DDX_Check(pDX, kSalutation, showSalutation);
    DDX_Check(pDX, kCountry, showCountry);
    DDX_Check(pDX, kNotes, showNotes);
    DDX_Check(pDX, kNumber, showNumber);
    DDX_Check(pDX, kInfo, showInfo);
    DDX_Check(pDX, kCustomFields, showCustomFields);
    DDX_Check(pDX, kStartTime, showStartTime);
    DDX_Check(pDX, kEndTime, showEndTime);
    DDX_Check(pDX, kLabel, showLabel);
    DDX_Check(pDX, kKeyword, showKeyword);
    DDX_Check(pDX, kAgenda, showAgenda);
    DDX_Check(pDX, kContacts, showContacts);
    DDX_Check(pDX, kDuration, showDuration);
    DDX_Check(pDX, kScheduledBy, showScheduledBy);
    DDX_Check(pDX, kNames, showNames);
    DDX_Check(pDX, kHeaders, showHeaders);
    DDX_Date(pDX, kStartDate, startDate);
    DDX_Date(pDX, kEndDate, endDate);
    DDX_Text(pDX, kStartColumn, startColumn);
    DDV_MinMaxInt(pDX, startColumn, 1, 3);
    DDX_Text(pDX, kStartRow, startRow);
    DDV_MinMaxInt(pDX, startRow, 1, 10);
    if (pDX->m_bSaveAndValidate) {
        records = recordsIndex == 1 ? 2 : 0;
        address = std::clamp(address, 0, 1);
        startDate = CDateTime(PrintOptionsDayStart(startDate.value));
        endDate = CDateTime(PrintOptionsDayStart(endDate.value) + kPrintOptionsDay - 1);
    }
}

void CContactPrintOptionsDlg::ApplyEnableRules()
{
    auto enable = [this](int id, bool on) {
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(on);
    };
    enable(kStartRow, format == 1);
    enable(kStartColumn, format == 1);
    for (int id : kDetailedOnly)
        enable(id, format == 3);
    enable(kHeaders, format == 0);
}

void CContactPrintOptionsDlg::OnFormatChanged()
{
    if (auto* combo = GetDlgItemAs<QComboBox>(kFormat))
        format = std::max(0, combo->currentIndex());
    ApplyEnableRules();
}

void CContactPrintOptionsDlg::OnDateChanged()
{
    if (m_updatingDates)
        return;
    m_updatingDates = true;
    if (UpdateData(true)) {
        if (endDate.value < startDate.value)
            endDate = startDate;
        UpdateData(false);
    }
    m_updatingDates = false;
}

void CContactPrintOptionsDlg::SelectFont()
{
    LOGFONT chosen = ContactPrintOptions::font;
    if (chosen.lfHeight == 0)
        chosen.lfHeight = -std::max(1, pointSize * ScreenLogPixelsY() / 720);
    if (!ChooseClientFont(chosen, nullptr, this))
        return;
    ContactPrintOptions::font = chosen;
    const int32_t pixels = std::abs(chosen.lfHeight);
    pointSize = std::max(10, (pixels * 720 + ScreenLogPixelsY() / 2) / std::max(1, ScreenLogPixelsY()));
}

void CContactPrintOptionsDlg::EditHeaders()
{
    CDlgPrntHeaders dialog(this);
    static_cast<PrintedPageHeaders&>(dialog) = headers;
    if (dialog.DoModal() == IDOK)
        headers = static_cast<const PrintedPageHeaders&>(dialog);
}

bool CContactPrintOptionsDlg::ReadAndCheck()
{
    if (!UpdateData(true))
        return false;
    if (format == 3 && !showStartTime && !showEndTime) {
        // The message box of this platform has no caption of its own (193).
        AfxMessageBox(LoadStringResource(194), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CContactPrintOptionsDlg::OnOK()
{
    if (ReadAndCheck())
        EndDialog(IDOK);
}

void CContactPrintOptionsDlg::Preview()
{
    if (ReadAndCheck())
        EndDialog(kPreview);
}

bool CContactPrintOptionsDlg::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case kSelectFont: SelectFont(); return true;
    case kEditHeaders: EditHeaders(); return true;
    case kPrintSetup: GetPrintShell().OnPrintSetup(); return true;
    case kPreview: Preview(); return true;
    default: return CDialog::OnCommand(id, code);
    }
}
