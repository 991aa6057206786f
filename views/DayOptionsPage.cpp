/*
 * Builds the options page shared by the views that show hours and carries its values between the
 * controls and the view's record. OnInitDialog copies the record through the m_fields pointers
 * into plain members, DoDataExchange moves these to and from the controls, and StoreOwnValues
 * writes them back. The pointers must therefore be bound, as SetOptions does, before the page
 * opens. A layout id of 0 or a null field pointer leaves out the optional parts, so the two have
 * to agree for a page.
 */
#include "views/DayOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/DateTimeDDX.h"
#include "platform/ui/DataExchange.h"
#include "views/framework/ViewData.h"
#include "views/framework/ViewFile.h"

namespace {

const char* const kTimedOptsIncrementTexts[] = {"5 minutes",  "10 minutes", "15 minutes",
                                                "20 minutes", "30 minutes", "45 minutes",
                                                "1 hour",     "2 hours",    "3 hours"};

// The planner's ranges in code order (code = index + 1).
QStringList TimedOptsRangeTexts()
{
    // Index 0 is "1 day" and index 13 is "14 days". The seven named ranges follow at 14 to 20, so
    // "Weekdays M-F" has code 15. Reordering the texts would change the meaning of stored codes.
    QStringList texts{QStringLiteral("1 day")};
    for (int days = 2; days <= 14; ++days)
        texts << QStringLiteral("%1 days").arg(days);
    texts << QStringLiteral("Weekdays M-F") << QStringLiteral("Full Week Su-Sa") << QStringLiteral("Full Week M-Su")
          << QStringLiteral("Month") << QStringLiteral("45 days") << QStringLiteral("60 days")
          << QStringLiteral("90 days");
    return texts;
}

}  // namespace

CTimedOptsPage::CTimedOptsPage(const Layout& layout)
    : CViewOptionsPage(layout.templateId, layout.title, layout.questionId), m_layout(layout)
{
}

void CTimedOptsPage::BuildControls()
{
    auto* settings = new QGroupBox(QStringLiteral("View Settings"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* form = new QFormLayout();
    auto* start = new QLineEdit(settings);
    auto* end = new QLineEdit(settings);
    auto* increment = new QComboBox(settings);
    for (const char* text : kTimedOptsIncrementTexts)
        increment->addItem(QString::fromUtf8(text));
    form->addRow(QStringLiteral("Start Time:"), start);
    form->addRow(QStringLiteral("End Time:"), end);
    form->addRow(QStringLiteral("Time Increment:"), increment);
    AddControl(m_layout.start, start);
    AddControl(m_layout.end, end);
    AddControl(m_layout.increment, increment);
    // Only a layout with a range control gets this box. DoDataExchange repeats the test, so the id
    // 0 is not exchanged.
    if (m_layout.days != 0) {
        auto* days = new QComboBox(settings);
        days->addItems(TimedOptsRangeTexts());
        // The list has 21 entries, so it opens whole, without scrolling.
        days->setMaxVisibleItems(21);
        form->addRow(QStringLiteral("Number of Days:"), days);
        AddControl(m_layout.days, days);
    }
    settingsLayout->addLayout(form);
    // Boxes appear on the page in the order of these calls, while the id ties each one to its
    // value.
    auto check = [&](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), settings);
        settingsLayout->addWidget(box);
        AddControl(id, box);
    };
    check(m_layout.headerIcons, m_layout.headerIconsText);
    check(m_layout.smallIcons, "Small Icons");
    if (m_layout.namesBeforeContacts) {
        check(m_layout.totalNames, "Total Names");
        check(m_layout.totalContacts, "Total Contacts");
    } else {
        check(m_layout.totalContacts, "Total Contacts");
        check(m_layout.totalNames, "Total Names");
    }
    check(m_layout.personOnly, "Person Only");
    if (m_layout.weekends != 0)
        check(m_layout.weekends, "Show Weekends");
    settingsLayout->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(settings, 0, 0);
    layout->addWidget(BuildFieldsGroup(), 0, 1);
    layout->addWidget(BuildFontsGroup(), 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    // The optional controls are watched separately below, because an id of 0 stands for no
    // control.
    WatchControls({m_layout.start, m_layout.end, m_layout.increment, m_layout.headerIcons, m_layout.personOnly,
                   m_layout.totalContacts, m_layout.smallIcons, m_layout.totalNames});
    if (m_layout.days != 0)
        WatchControls({m_layout.days});
    if (m_layout.weekends != 0)
        WatchControls({m_layout.weekends});
}

bool CTimedOptsPage::OnInitDialog()
{
    // The members are filled before the base call, so an exchange started there already has the
    // record's values.
    m_start = *m_fields.dayStart;
    m_end = *m_fields.dayEnd;
    m_incrementIndex = ViewOptionIncrementIndex(*m_fields.increment);
    // Code 15 becomes index 14. An unusable code becomes -1, no selection, and StoreOwnValues then
    // leaves the stored code alone.
    if (m_fields.rangeCode != nullptr)
        m_daysIndex = IsUsablePlannerRange(*m_fields.rangeCode) ? *m_fields.rangeCode - 1 : -1;
    m_headerIcons = *m_fields.headerIcons ? 1 : 0;
    m_smallIcons = *m_fields.smallIcons ? 1 : 0;
    m_totalContacts = *m_fields.totalContacts ? 1 : 0;
    m_totalNames = *m_fields.totalNames ? 1 : 0;
    m_personOnly = *m_fields.personOnly ? 1 : 0;
    m_weekends = m_fields.weekends != nullptr && *m_fields.weekends ? 1 : 0;
    return CViewOptionsPage::OnInitDialog();
}

void CTimedOptsPage::DoDataExchange(CDataExchange* pDX)
{
    // Without created controls there is nothing to read back, so the members keep their values.
    if (pDX->m_bSaveAndValidate && !IsCreated())
        return;
    DDX_TimeText(pDX, m_layout.start, m_start, false);
    DDX_TimeText(pDX, m_layout.end, m_end, true);
    DDX_CBIndex(pDX, m_layout.increment, m_incrementIndex);
    if (m_layout.days != 0)
        DDX_CBIndex(pDX, m_layout.days, m_daysIndex);
    DDX_Check(pDX, m_layout.headerIcons, m_headerIcons);
    DDX_Check(pDX, m_layout.smallIcons, m_smallIcons);
    DDX_Check(pDX, m_layout.totalContacts, m_totalContacts);
    DDX_Check(pDX, m_layout.totalNames, m_totalNames);
    DDX_Check(pDX, m_layout.personOnly, m_personOnly);
    if (m_layout.weekends != 0)
        DDX_Check(pDX, m_layout.weekends, m_weekends);
}

bool CTimedOptsPage::OnCommand(uint32_t id, uint32_t code)
{
    // The totals need the small icons, and Person Only counts the names.
    if (code == BN_CLICKED && static_cast<int>(id) == m_layout.smallIcons)
        EnableByCheck(m_layout.smallIcons, {m_layout.totalContacts, m_layout.totalNames});
    else if (code == BN_CLICKED && static_cast<int>(id) == m_layout.totalNames)
        EnableByCheck(m_layout.totalNames, {m_layout.personOnly});
    return CViewOptionsPage::OnCommand(id, code);
}

bool CTimedOptsPage::Validate()
{
    // A page that was not created holds no edits and passes. Otherwise the hours last read into
    // the members are checked.
    return !IsCreated() || IsUsableDayHours(m_start, m_end);
}

void CTimedOptsPage::StoreOwnValues()
{
    *m_fields.dayStart = m_start;
    *m_fields.dayEnd = m_end;
    // No list selection (a stored increment the list lacks): kept.
    *m_fields.increment = ViewOptionIncrementAt(m_incrementIndex, *m_fields.increment);
    // Index 14 is stored as code 15. With no selection, or for a view without a range, nothing is
    // written.
    if (m_fields.rangeCode != nullptr && m_daysIndex >= 0)
        *m_fields.rangeCode = m_daysIndex + 1;
    *m_fields.headerIcons = m_headerIcons != 0;
    *m_fields.smallIcons = m_smallIcons != 0;
    *m_fields.totalContacts = m_totalContacts != 0;
    *m_fields.totalNames = m_totalNames != 0;
    *m_fields.personOnly = m_personOnly != 0;
    if (m_fields.weekends != nullptr)
        *m_fields.weekends = m_weekends != 0;
}

// --- the Day page ------------------------------------------------------------

CDayOpts::CDayOpts()
    : CTimedOptsPage({IDD, "Day", 366, IDC_START, IDC_END, IDC_INCREMENT, 0, IDC_HEADER_ICONS,
                      "Show Column Header Icons", IDC_SMALL_ICONS, IDC_TOTAL_CONTACTS, IDC_TOTAL_NAMES,
                      IDC_PERSON_ONLY, 0, false})
{
}

void CDayOpts::SetOptions(ViewDocData& data)
{
    // Binds the document's day record. The range and weekends pointers stay null, matching the
    // zero ids in the constructor's layout.
    BindTimed(data.dayData);
}
