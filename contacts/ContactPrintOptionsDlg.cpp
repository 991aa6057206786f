/*
 * Builds the print options dialog in code, moves values between its controls and the inherited
 * option fields, and ends with Print, Preview or Cancel. BuildControls registers each control
 * under its id; DoDataExchange then works by those ids in both directions, filling the controls
 * when the dialog opens and reading them back on a date change, Print or Preview. A change of
 * format only switches controls on and off, while a date change runs a full read and write under
 * the m_updatingDates guard. Print and Preview share one check and differ only in the code they
 * end the dialog with.
 */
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

namespace pod = printoptsdlg;

namespace {

// Seconds in a day, the unit that the option dates are rounded to.
constexpr int64_t kPrintOptionsDay = 86400;

// The controls that only the detailed report uses.
constexpr int kDetailedOnly[] = {pod::kAgenda,   pod::kNames, pod::kContacts, pod::kDuration,    pod::kEndTime,   pod::kInfo,    pod::kLabel,
                                 pod::kKeyword,  pod::kNotes, pod::kNumber,   pod::kScheduledBy, pod::kStartTime, pod::kStartDate,
                                 pod::kEndDate, pod::kCustomFields};

// Rounds a moment in seconds down to the start of its day, also before zero: 90000 gives 86400.
int64_t PrintOptionsDayStart(int64_t moment)
{
    // Integer division cuts toward zero, which would move a negative moment up into the next day.
    // The second branch rounds the size up before negating: -1 gives -(86400 / 86400) * 86400 =
    // -86400, and -86400 stays as it is.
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

    // The two helpers register the control as they make it, so GetDlgItemAs can find a radio
    // button by its id further down.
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
    contactsLayout->addWidget(radio(pod::kCurrentRecord, "C&urrent Record"));
    contactsLayout->addWidget(radio(pod::kAllRecords, "&All Records"));
    contactsLayout->addWidget(check(pod::kPrivate, "Pr&ivate Contacts"));
    // The button group makes these two exclusive between themselves. The order given to
    // AddRadioGroup matters as well: DoDataExchange takes index 0 as the current record and 1 as
    // all records.
    auto* records = new QButtonGroup(contacts);
    records->addButton(GetDlgItemAs<QRadioButton>(pod::kCurrentRecord));
    records->addButton(GetDlgItemAs<QRadioButton>(pod::kAllRecords));
    AddRadioGroup({pod::kCurrentRecord, pod::kAllRecords});
    left->addWidget(contacts);

    auto* layoutBox = new QGroupBox(QStringLiteral("Layout"), this);
    auto* layoutGrid = new QGridLayout(layoutBox);
    auto* formatLabel = new QLabel(QStringLiteral("For&mat:"), layoutBox);
    auto* format = new QComboBox(layoutBox);
    // The position in this list is the format value itself (0 address book to 3 detailed report),
    // so the items cannot be reordered without changing what is stored.
    format->addItems({QStringLiteral("Address Book"), QStringLiteral("Labels"), QStringLiteral("Envelopes"),
                      QStringLiteral("Detailed Report")});
    AddControl(pod::kFormat, format);
    formatLabel->setBuddy(format);
    layoutGrid->addWidget(formatLabel, 0, 0);
    layoutGrid->addWidget(format, 0, 1);
    auto* rowLabel = new QLabel(QStringLiteral("Starting Ro&w:"), layoutBox);
    auto* row = new QLineEdit(layoutBox);
    AddControl(pod::kStartRow, row);
    rowLabel->setBuddy(row);
    auto* columnLabel = new QLabel(QStringLiteral("S&tarting Column:"), layoutBox);
    auto* column = new QLineEdit(layoutBox);
    AddControl(pod::kStartColumn, column);
    columnLabel->setBuddy(column);
    layoutGrid->addWidget(rowLabel, 1, 0);
    layoutGrid->addWidget(row, 1, 1);
    layoutGrid->addWidget(columnLabel, 2, 0);
    layoutGrid->addWidget(column, 2, 1);
    layoutGrid->addWidget(check(pod::kHeaders, " Show Headers"), 3, 0, 1, 2);
    left->addWidget(layoutBox);
    left->addStretch(1);

    // Contact Info in the middle.
    auto* info = new QGroupBox(QStringLiteral("Contact Info"), this);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(radio(pod::kMainAddress, "Main A&ddress"));
    infoLayout->addWidget(radio(pod::kAltAddress, "A&lt. Address"));
    auto* addresses = new QButtonGroup(info);
    addresses->addButton(GetDlgItemAs<QRadioButton>(pod::kMainAddress));
    addresses->addButton(GetDlgItemAs<QRadioButton>(pod::kAltAddress));
    // The order is again the stored value: 0 main address, 1 alternate.
    AddRadioGroup({pod::kMainAddress, pod::kAltAddress});
    for (const auto& [id, text] : {std::pair{pod::kSalutation, "Salutation"}, std::pair{pod::kCountry, "Country"},
                                   std::pair{pod::kNotes, "Notes"}, std::pair{pod::kNumber, "Number"},
                                   std::pair{pod::kInfo, "Info"}, std::pair{pod::kCustomFields, "Custom Fields"}})
        infoLayout->addWidget(check(id, text));
    infoLayout->addStretch(1);
    top->addWidget(info);

    // Linked Event Info on the right.
    auto* events = new QGroupBox(QStringLiteral("Linked Event Info"), this);
    auto* eventsLayout = new QGridLayout(events);
    // The boxes fill two columns, row by row: the ninth has place 8 and lands in row 4, column 0.
    int place = 0;
    for (const auto& [id, text] :
         {std::pair{pod::kStartTime, "Start Time"}, std::pair{pod::kEndTime, "End Time"}, std::pair{pod::kLabel, "Label"},
          std::pair{pod::kKeyword, "Keyword"}, std::pair{pod::kAgenda, "Agenda"}, std::pair{pod::kContacts, "Contacts"},
          std::pair{pod::kDuration, "Duration"}, std::pair{pod::kScheduledBy, "Scheduled by"}, std::pair{pod::kNames, "Names"}}) {
        eventsLayout->addWidget(check(id, text), place / 2, place % 2);
        ++place;
    }
    // The first free row below the boxes, rounded up for an odd count: nine boxes give (9 + 1) / 2
    // = 5.
    const int dateRow = (place + 1) / 2;
    eventsLayout->addWidget(new QLabel(QStringLiteral("Show Events From:"), events), dateRow, 0, 1, 2);
    auto* from = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, events);
    AddControl(pod::kStartDate, from);
    eventsLayout->addWidget(from, dateRow + 1, 0, 1, 2);
    eventsLayout->addWidget(new QLabel(QStringLiteral("to"), events), dateRow + 2, 0, 1, 2);
    auto* to = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, events);
    AddControl(pod::kEndDate, to);
    eventsLayout->addWidget(to, dateRow + 3, 0, 1, 2);
    top->addWidget(events);

    auto* buttons = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{IDOK, "&Print"}, std::pair{pod::kPreview, "Pre&view"},
                                   std::pair{pod::kSelectFont, "Select &Font..."}, std::pair{pod::kEditHeaders, "Edit H&eaders..."},
                                   std::pair{pod::kPrintSetup, "P&rint Setup..."}, std::pair{IDCANCEL, "&Cancel"}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        if (id == IDOK)
            button->setDefault(true);
        AddControl(id, button);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // The signals are connected last, so adding the format items above, which makes the first one
    // current, does not call a handler on a half-built dialog.
    connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnFormatChanged(); });
    connect(from, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
    connect(to, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
}

bool CContactPrintOptionsDlg::OnInitDialog()
{
    // Filling the date controls raises their change signals. Without the guard, OnDateChanged
    // would read the dialog back while only some of its controls are filled.
    m_updatingDates = true;
    const bool result = CDialog::OnInitDialog();
    m_updatingDates = false;
    if (m_foundTab)
        SetDlgItemText(pod::kAllRecords, LoadStringResource(33429));
    // This call is needed even though OnFormatChanged does the same: the combo box already stands
    // on item 0, so an address book format changes no index and sends no signal.
    ApplyEnableRules();
    return result;
}

void CContactPrintOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The stored values are 0 and 2 but the radio index is 0 or 1, so a local stands in for the
    // field; a value other than 2 shows as the current record.
    int recordsIndex = records == 2 ? 1 : 0;
    DDX_Radio(pDX, pod::kCurrentRecord, recordsIndex);
    DDX_CBIndex(pDX, pod::kFormat, format);
    DDX_Radio(pDX, pod::kMainAddress, address);
    DDX_Check(pDX, pod::kPrivate, includePrivate);
    DDX_Check(pDX, pod::kSalutation, showSalutation);
    DDX_Check(pDX, pod::kCountry, showCountry);
    DDX_Check(pDX, pod::kNotes, showNotes);
    DDX_Check(pDX, pod::kNumber, showNumber);
    DDX_Check(pDX, pod::kInfo, showInfo);
    DDX_Check(pDX, pod::kCustomFields, showCustomFields);
    DDX_Check(pDX, pod::kStartTime, showStartTime);
    DDX_Check(pDX, pod::kEndTime, showEndTime);
    DDX_Check(pDX, pod::kLabel, showLabel);
    DDX_Check(pDX, pod::kKeyword, showKeyword);
    DDX_Check(pDX, pod::kAgenda, showAgenda);
    DDX_Check(pDX, pod::kContacts, showContacts);
    DDX_Check(pDX, pod::kDuration, showDuration);
    DDX_Check(pDX, pod::kScheduledBy, showScheduledBy);
    DDX_Check(pDX, pod::kNames, showNames);
    DDX_Check(pDX, pod::kHeaders, showHeaders);
    DDX_Date(pDX, pod::kStartDate, startDate);
    DDX_Date(pDX, pod::kEndDate, endDate);
    // Both ranges are checked on a save in every format, also when the two boxes are disabled.
    // They are the same limits that Sanitize applies.
    DDX_Text(pDX, pod::kStartColumn, startColumn);
    DDV_MinMaxInt(pDX, startColumn, 1, 3);
    DDX_Text(pDX, pod::kStartRow, startRow);
    DDV_MinMaxInt(pDX, startRow, 1, 10);
    // Only on the way back from the controls are the fields normalized. The range then covers
    // whole days: an end date read as 90000 becomes 86400 + 86399 = 172799, the last second of
    // that day, and rounding it again gives the same value.
    if (pDX->m_bSaveAndValidate) {
        records = recordsIndex == 1 ? 2 : 0;
        address = std::clamp(address, 0, 1);
        startDate = CDateTime(PrintOptionsDayStart(startDate.value));
        endDate = CDateTime(PrintOptionsDayStart(endDate.value) + kPrintOptionsDay - 1);
    }
}

// Starting row and column belong to labels, the linked-event and detail fields to the detailed
// report, and the headers box to the address book. Disabling a control leaves its value alone, and
// DoDataExchange still carries it.
void CContactPrintOptionsDlg::ApplyEnableRules()
{
    auto enable = [this](int id, bool on) {
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(on);
    };
    enable(pod::kStartRow, format == 1);
    enable(pod::kStartColumn, format == 1);
    for (int id : kDetailedOnly)
        enable(id, format == 3);
    enable(pod::kHeaders, format == 0);
}

void CContactPrintOptionsDlg::OnFormatChanged()
{
    // Takes only the format from its control instead of calling UpdateData, so an unfinished entry
    // in another box cannot hold up the switch. No selection (-1) counts as 0.
    if (auto* combo = GetDlgItemAs<QComboBox>(pod::kFormat))
        format = std::max(0, combo->currentIndex());
    ApplyEnableRules();
}

void CContactPrintOptionsDlg::OnDateChanged()
{
    if (m_updatingDates)
        return;
    // UpdateData(false) sets the date controls again, which would call this handler anew; the
    // guard ends that. When the read fails, for instance on a starting row of 11, the dates stay
    // as entered.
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
    // The qualifier is needed because QWidget has a member called font as well.
    LOGFONT chosen = ContactPrintOptions::font;
    // A font without a height gets one from pointSize. There are 720 tenths of a point in an inch,
    // so 100 at 96 pixels per inch gives 9600 / 720 = 13 pixels, stored as -13. The product is
    // formed in 64 bits, and the height is at least one pixel.
    if (chosen.lfHeight == 0) {
        // The size as read may be any 32-bit value.
        const int64_t size = std::clamp(pointSize, 1, kMaxPointSize);
        chosen.lfHeight = -static_cast<int32_t>(std::max<int64_t>(1, size * ScreenLogPixelsY() / 720));
    }
    // Underline and strike-out are offered; the printout has no colour.
    if (!ChooseClientFont(chosen, true, nullptr, this))
        return;
    ContactPrintOptions::font = chosen;
    // The way back from pixels to tenths of a point, rounded to nearest and at least 10 (one
    // point). Whole pixels lose some of the size: 13 at 96 pixels per inch gives (9360 + 48) / 96
    // = 98, not 100.
    const int32_t pixels = std::abs(chosen.lfHeight);
    pointSize = std::max(10, (pixels * 720 + ScreenLogPixelsY() / 2) / std::max(1, ScreenLogPixelsY()));
}

void CContactPrintOptionsDlg::EditHeaders()
{
    CDlgPrntHeaders dialog(this);
    // The dialog is itself a PrintedPageHeaders, so the casts copy just that part in and out.
    // Leaving it other than by OK keeps the headers as they were.
    static_cast<PrintedPageHeaders&>(dialog) = headers;
    if (dialog.DoModal() == IDOK)
        headers = static_cast<const PrintedPageHeaders&>(dialog);
}

bool CContactPrintOptionsDlg::ReadAndCheck()
{
    if (!UpdateData(true))
        return false;
    // A detailed report needs at least the start or the end time of its events. Other formats skip
    // the test, as both boxes are disabled there.
    if (format == 3 && !showStartTime && !showEndTime) {
        CaptionedMessageBox(LoadStringResource(194), LoadStringResource(193), MB_OK | MB_ICONERROR);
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
    // Ends with the value of IDPREVIEW_CONTACTS, by which the caller tells a preview from Print
    // (IDOK).
    if (ReadAndCheck())
        EndDialog(pod::kPreview);
}

bool CContactPrintOptionsDlg::OnCommand(uint32_t id, uint32_t code)
{
    // The first three open further dialogs and leave this one up; Preview closes it if the check
    // passes. Print and Cancel have no case here and go to CDialog with the remaining ids.
    switch (id) {
    case pod::kSelectFont: SelectFont(); return true;
    case pod::kEditHeaders: EditHeaders(); return true;
    case pod::kPrintSetup: GetPrintShell().OnPrintSetup(); return true;
    case pod::kPreview: Preview(); return true;
    default: return CDialog::OnCommand(id, code);
    }
}
