/*
 * Runs the Event Info and Options pages of the print sheet, both driven by tables that tie a check
 * box id to its text and to a settings member. The shared base copies those members into m_values
 * on construction, exchanges m_values with the controls, and writes them back in Store when the
 * page is left or confirmed. Activating a page enables the boxes that suit the current report
 * kind. The event font and the header texts bypass m_values and go straight into the settings.
 */
#include "printing/PrintOptionPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/CustomField.h"
#include "model/Quendra.h"
#include "platform/ui/DataExchange.h"
#include "printing/PrintHeadersDlg.h"
#include "res/StringTable.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

// The order here fixes only the order of m_values; the place of a box on the page comes from
// BuildControls, which looks entries up by id.
const std::vector<CPrintCheckPage::Box> kEventInfoBoxes = {
    {IDC_PEI_START_TIME, "&Start Time", &CPrintSettings::ShowStartTime},
    {IDC_PEI_END_TIME, "&End Time", &CPrintSettings::ShowEndTime},
    {IDC_PEI_DURATION, "D&uration", &CPrintSettings::ShowDuration},
    {IDC_PEI_LABEL, "&Label", &CPrintSettings::ShowLabel},
    {IDC_PEI_KEYWORD, "&Keyword", &CPrintSettings::ShowKeyword},
    {IDC_PEI_CUSTOM_FIELDS, "Custom Fields", &CPrintSettings::ShowCustomFields},
    {IDC_PEI_SCHEDULED_BY, "Scheduled b&y", &CPrintSettings::ShowScheduledBy},
    {IDC_PEI_NAMES, "Names", &CPrintSettings::ShowNames},
    {IDC_PEI_NAMES_TOTAL, "Total", &CPrintSettings::ShowNamesTotal},
    {IDC_PEI_PERSON_ONLY, "Person Only", &CPrintSettings::PersonOnly},
    {IDC_PEI_CONTACTS, "Contacts", &CPrintSettings::ShowContacts},
    {IDC_PEI_ADDRESS, "Address", &CPrintSettings::ShowContactAddress},
    {IDC_PEI_PHONE, "Phone", &CPrintSettings::ShowContactPhone},
    {IDC_PEI_CONTACTS_TOTAL, "Total", &CPrintSettings::ShowContactsTotal},
    {IDC_PEI_AGENDA, "A&genda", &CPrintSettings::PrintAgenda},
    {IDC_PEI_PRIVATE, "Pr&ivate Events", &CPrintSettings::IncludePrivate},
    {IDC_PEI_LINK, "Link", &CPrintSettings::ShowLink},
};

const std::vector<CPrintCheckPage::Box> kOptionBoxes = {
    {IDC_PO_HEADERS, "Include &Headers", &CPrintSettings::IncludeHeaders},
    {IDC_PO_GRAY, "Use &Gray Backgrounds", &CPrintSettings::GrayBackgrounds},
    {IDC_PO_FOOTER, "Include &Footer", &CPrintSettings::IncludeFooter},
    {IDC_PO_SMALL_CALENDARS, "&Show Small Calendars", &CPrintSettings::SmallCalendars},
    {IDC_PO_WRAP, "Event Text &Wrap", &CPrintSettings::WrapText},
    {IDC_PO_WEEKENDS, "Include &Weekends", &CPrintSettings::IncludeWeekends},
    {IDC_PO_REDUCED_SPACING, "Use Reduced Event Spacing", &CPrintSettings::ReducedSpacing},
    {IDC_PO_TEXT_IN_LABEL_COLOR, "Event Text in Label Color", &CPrintSettings::TextInLabelColor},
    {IDC_PO_BULLET_IN_LABEL_COLOR, "Show Bullet in Label Color", &CPrintSettings::BulletInLabelColor},
};

// An id that is not in the table yields the first entry, so a new box needs its table row before
// BuildControls asks for it. The table must not be empty.
const CPrintCheckPage::Box& BoxOf(const std::vector<CPrintCheckPage::Box>& boxes, int id)
{
    for (const auto& box : boxes)
        if (box.id == id)
            return box;
    return boxes.front();
}

// An event custom field counts as named when its definition exists on the
// current server under a name of its own.
bool IsEventCustomFieldNamed(int16_t number)
{
    CQuendra* app = GetQuendraApp();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    if (service == nullptr)
        return false;
    // A missing definition leaves field empty and counts as unnamed. String 186 is the name that
    // does not count as the field's own.
    TAutoPtr<CCustomField> field;
    field.Reset(service->GetCustomField(number, CCustomField::eventField, app->GetServerName()));
    return field && field->GetFieldName() != LoadStringResource(186);
}

}  // namespace

// --- check-box pages ----------------------------------------------------------

CPrintCheckPage::CPrintCheckPage(uint32_t templateId, const std::string& title, CPrintSettings& settings,
                                 std::vector<Box> boxes)
    : CPropertyPage(templateId, title), m_settings(settings), m_boxes(std::move(boxes))
{
    // m_values runs parallel to m_boxes: index i in one belongs to index i in the other, which
    // GetValue, DoDataExchange and Store rely on.
    for (const Box& box : m_boxes)
        m_values.push_back(m_settings.*box.field);
}

QWidget* CPrintCheckPage::MakeBox(const Box& box)
{
    auto* check = new QCheckBox(QString::fromUtf8(box.text), this);
    AddControl(box.id, check);
    // clicked fires for the user's clicks but not for setChecked, so loading values into the boxes
    // does not mark the page modified.
    QObject::connect(check, &QCheckBox::clicked, this, [this] { SetModified(); });
    return check;
}

// Reads the control itself, not m_values, so it is current even before an exchange; an id without
// a check box counts as unchecked.
bool CPrintCheckPage::IsChecked(int id) const
{
    auto* check = GetDlgItemAs<QCheckBox>(id);
    return check != nullptr && check->isChecked();
}

// Changes only whether the box can be used. Its tick stays, and Store still writes it while the
// box is disabled.
void CPrintCheckPage::Enable(int id, bool enable)
{
    if (QWidget* control = GetDlgItem(id))
        control->setEnabled(enable);
}

// Gives the value as of the last exchange, or the constructor's copy before any; 0 for an id this
// page does not have.
int CPrintCheckPage::GetValue(int id) const
{
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i].id == id)
            return m_values[i];
    return 0;
}

void CPrintCheckPage::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < m_boxes.size(); ++i)
        DDX_Check(pDX, m_boxes[i].id, m_values[i]);
}

void CPrintCheckPage::Store()
{
    // A page that was never built has no controls to read; m_values then still holds what the
    // constructor copied.
    if (IsBuilt())
        UpdateData(true);
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_settings.*m_boxes[i].field = m_values[i];
}

// Leaving the page stores it, so the settings are up to date before another page becomes active.
// Returning true lets the switch go ahead.
bool CPrintCheckPage::OnKillActive()
{
    Store();
    return true;
}

void CPrintCheckPage::OnOK()
{
    Store();
}

// --- Event Info ------------------------------------------------------------------

CPrintEventInfoPage::CPrintEventInfoPage(CPrintSettings& settings)
    : CPrintCheckPage(378, "Event Info", settings, kEventInfoBoxes)
{
}

void CPrintEventInfoPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Select the event information you would like to see on your printed schedule."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto box = [this](int id) { return MakeBox(BoxOf(kEventInfoBoxes, id)); };

    auto* info = new QGroupBox(QStringLiteral("Event Info:"), this);
    auto* grid = new QGridLayout(info);
    // Left column: times and texts; right column: names and contacts with
    // their sub-choices indented beside them.
    int row = 0;
    // These eight fill rows 0 to 7 of column 0. The right-hand boxes use fixed rows of the same
    // grid, so each sub-choice lines up beside or below its parent: Total sits next to Names in
    // row 0 and Person Only under it in row 1.
    for (int id : {IDC_PEI_START_TIME, IDC_PEI_END_TIME, IDC_PEI_DURATION, IDC_PEI_LABEL, IDC_PEI_KEYWORD,
                   IDC_PEI_CUSTOM_FIELDS, IDC_PEI_SCHEDULED_BY, IDC_PEI_LINK})
        grid->addWidget(box(id), row++, 0);
    grid->addWidget(box(IDC_PEI_NAMES), 0, 1);
    grid->addWidget(box(IDC_PEI_NAMES_TOTAL), 0, 2);
    grid->addWidget(box(IDC_PEI_PERSON_ONLY), 1, 2);
    grid->addWidget(box(IDC_PEI_CONTACTS), 2, 1);
    grid->addWidget(box(IDC_PEI_CONTACTS_TOTAL), 2, 2);
    grid->addWidget(box(IDC_PEI_ADDRESS), 3, 2);
    grid->addWidget(box(IDC_PEI_PHONE), 4, 2);
    // The empty fourth column takes the spare width and keeps the others packed to the left.
    grid->setColumnStretch(3, 1);
    layout->addWidget(info);

    auto* include = new QGroupBox(QStringLiteral("Include:"), this);
    auto* row2 = new QHBoxLayout(include);
    row2->addWidget(box(IDC_PEI_AGENDA));
    row2->addWidget(box(IDC_PEI_PRIVATE));
    row2->addStretch(1);
    layout->addWidget(include);
    layout->addStretch(1);
    // Enabled only when the server names a custom field.
    Enable(IDC_PEI_CUSTOM_FIELDS, false);
}

// The base call goes first, because Enable does nothing for a control that does not exist yet. One
// named field out of numbers 1 and 2 is enough to enable the box.
bool CPrintEventInfoPage::OnInitDialog()
{
    const bool focus = CPrintCheckPage::OnInitDialog();
    Enable(IDC_PEI_CUSTOM_FIELDS, IsEventCustomFieldNamed(1) || IsEventCustomFieldNamed(2));
    return focus;
}

// A chain of conditions: Total needs the Detail List and Names, and Person Only needs Total ticked
// as well. With the Detail List, Names ticked and Total cleared, Total is enabled and Person Only
// is not.
void CPrintEventInfoPage::EnableNamesTotals()
{
    const bool list = IsDetailList();
    Enable(IDC_PEI_NAMES_TOTAL, list && IsChecked(IDC_PEI_NAMES));
    Enable(IDC_PEI_PERSON_ONLY, list && IsChecked(IDC_PEI_NAMES) && IsChecked(IDC_PEI_NAMES_TOTAL));
}

// Address and Phone follow Contacts in any report kind, while its Total also needs the Detail
// List.
void CPrintEventInfoPage::EnableContactParts()
{
    const bool contacts = IsChecked(IDC_PEI_CONTACTS);
    Enable(IDC_PEI_ADDRESS, contacts);
    Enable(IDC_PEI_PHONE, contacts);
    Enable(IDC_PEI_CONTACTS_TOTAL, IsDetailList() && contacts);
}

bool CPrintEventInfoPage::OnSetActive()
{
    // The values must reach the controls first, since the two Enable helpers below decide by the
    // ticks they find there. All of this is repeated at each activation because the report kind
    // may have changed on another page.
    UpdateData(false);
    const bool list = IsDetailList();
    for (int id : {IDC_PEI_SCHEDULED_BY, IDC_PEI_DURATION, IDC_PEI_LINK})
        Enable(id, list);
    EnableNamesTotals();
    EnableContactParts();
    return CPrintCheckPage::OnSetActive();
}

bool CPrintEventInfoPage::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_PEI_NAMES:
        case IDC_PEI_NAMES_TOTAL:
            // Brings m_values up to date, so that GetValue agrees with the boxes between
            // activations.
            UpdateData(true);
            EnableNamesTotals();
            return true;
        case IDC_PEI_CONTACTS:
            UpdateData(true);
            EnableContactParts();
            return true;
        default:
            break;
        }
    }
    return CPrintCheckPage::OnCommand(id, code);
}

// --- Options ---------------------------------------------------------------------

CPrintOptionsPage::CPrintOptionsPage(CPrintSettings& settings) : CPrintCheckPage(379, "Options", settings, kOptionBoxes)
{
}

void CPrintOptionsPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Select the print options below. Not all options are available for all print formats."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* grid = new QGridLayout;
    // The arrays hold the on-screen order of the two columns, which differs from the table's
    // order.
    const int left[] = {IDC_PO_HEADERS, IDC_PO_FOOTER, IDC_PO_GRAY, IDC_PO_SMALL_CALENDARS, IDC_PO_WEEKENDS};
    const int right[] = {IDC_PO_WRAP, IDC_PO_REDUCED_SPACING, IDC_PO_TEXT_IN_LABEL_COLOR, IDC_PO_BULLET_IN_LABEL_COLOR};
    int row = 0;
    for (int id : left)
        grid->addWidget(MakeBox(BoxOf(kOptionBoxes, id)), row++, 0);
    row = 0;
    for (int id : right)
        grid->addWidget(MakeBox(BoxOf(kOptionBoxes, id)), row++, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{IDC_PO_EVENT_FONT, "Event Font&..."}, std::pair{IDC_PO_EDIT_HEADERS, "Edit Hea&ders..."}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        // Keeps Enter from pressing these buttons in place of the dialog's default one.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        AddControl(id, button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

// Availability depends on the report kind and, for weekly (kind 1), on the page size. Weekly at
// size 0 enables weekends, wrap and small calendars; at size 4 it enables none of the three.
// Monthly (kind 2) enables wrap, small calendars and the three spacing and label color boxes, but
// not weekends. The header and footer boxes are not touched here.
bool CPrintOptionsPage::OnSetActive()
{
    UpdateData(false);
    const int32_t kind = m_settings.ReportKind;
    const int32_t size = m_settings.PageSize;
    const bool weekly = kind == 1;
    const bool monthly = kind == 2;
    Enable(IDC_PO_WEEKENDS, weekly && size != 4);
    Enable(IDC_PO_EVENT_FONT, true);
    Enable(IDC_PO_WRAP, monthly || (weekly && size == 0));
    Enable(IDC_PO_SMALL_CALENDARS, kind == 0 || monthly || kind == 3 || (weekly && size == 0));
    for (int id : {IDC_PO_REDUCED_SPACING, IDC_PO_TEXT_IN_LABEL_COLOR, IDC_PO_BULLET_IN_LABEL_COLOR})
        Enable(id, monthly);
    Enable(IDC_PO_GRAY, kind != CPrintSettings::kDetailList);
    return CPrintCheckPage::OnSetActive();
}

// Maps a report kind to its slot in EventFonts. Kinds other than 0 to 3 share the Detail List's
// font, so the result is a named slot for whatever value comes in.
int CPrintOptionsPage::EventFontIndex(int32_t reportKind)
{
    switch (reportKind) {
    case 0:
        return CPrintSettings::fontDaily;
    case 1:
        return CPrintSettings::fontWeekly;
    case 2:
        return CPrintSettings::fontMonthly;
    case 3:
        return CPrintSettings::fontPlanner;
    default:
        return CPrintSettings::fontDetailList;
    }
}

bool CPrintOptionsPage::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED && id == static_cast<uint32_t>(IDC_PO_EVENT_FONT)) {
        ChooseEventFont();
        return true;
    }
    if (code == BN_CLICKED && id == static_cast<uint32_t>(IDC_PO_EDIT_HEADERS)) {
        EditHeaders();
        return true;
    }
    return CPrintCheckPage::OnCommand(id, code);
}

void CPrintOptionsPage::ChooseEventFont()
{
    // The face name is bounded by LOGFONT itself. Choosing a font does not
    // mark the page modified.
    LOGFONT& font = m_settings.EventFonts[static_cast<size_t>(EventFontIndex(m_settings.ReportKind))];
    // The chooser works on a copy, so a cancelled choice leaves the stored font alone. An accepted
    // one is in the settings at once, without waiting for Store, and affects only the current
    // report kind's font.
    LOGFONT chosen = font;
    if (ChooseClientFont(chosen, nullptr, this))
        font = chosen;
}

void CPrintOptionsPage::EditHeaders()
{
    CDlgPrntHeaders dialog(this);
    // The dialog inherits PrintedPageHeaders, so assigning through that base copies just the
    // header texts. It has to happen before DoModal for the boxes to open with the current texts,
    // and the copy back runs only on IDOK.
    static_cast<PrintedPageHeaders&>(dialog) = m_settings.Headers;
    if (dialog.DoModal() == IDOK)
        m_settings.Headers = static_cast<const PrintedPageHeaders&>(dialog);
    // Marked modified even when cancelled.
    SetModified();
}
