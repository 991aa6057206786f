/*
 * Moves three month flags between the document's record, int members and check boxes. SetOptions
 * has to come first, because OnInitDialog and StoreOwnValues use the record pointer without a
 * test. OnInitDialog copies the record into the ints, DoDataExchange carries them to or from the
 * boxes, and StoreOwnValues writes them back.
 */
#include "views/MonthOptionsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"
#include "views/framework/ViewFile.h"

CMonthOpts::CMonthOpts() : CViewOptionsPage(IDD, "Month", 368) {}

void CMonthOpts::SetOptions(ViewDocData& data)
{
    // Points into the caller's data rather than at a copy, so that data must outlive the page's
    // use of it.
    m_record = &data.monthData;
    BindViewData(m_record);
}

void CMonthOpts::BuildControls()
{
    auto* settings = new QGroupBox(QStringLiteral("View Settings"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    const struct {
        int id;
        const char* text;
    } checks[] = {{IDC_AM_PM, "AM/PM Indication"},
                  {IDC_TEXT_IN_LABEL_COLOR, "Display Event Text in Label Color"},
                  {IDC_BULLET, "Show Bullet in Label Color"}};
    for (const auto& entry : checks) {
        auto* box = new QCheckBox(QString::fromUtf8(entry.text), settings);
        settingsLayout->addWidget(box);
        AddControl(entry.id, box);
    }
    settingsLayout->addStretch(1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(settings, 0, 0);
    layout->addWidget(BuildFieldsGroup(), 0, 1);
    layout->addWidget(BuildFontsGroup(), 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    WatchControls({IDC_AM_PM, IDC_TEXT_IN_LABEL_COLOR, IDC_BULLET});
}

bool CMonthOpts::OnInitDialog()
{
    // Set before the base call, so an exchange made there already finds the record's values.
    m_amPm = m_record->amPm ? 1 : 0;
    m_textInLabelColor = m_record->textInLabelColor ? 1 : 0;
    m_bullet = m_record->bulletInLabelColor ? 1 : 0;
    return CViewOptionsPage::OnInitDialog();
}

void CMonthOpts::DoDataExchange(CDataExchange* pDX)
{
    // Saving before the controls exist leaves the ints as they are.
    if (pDX->m_bSaveAndValidate && !IsCreated())
        return;
    DDX_Check(pDX, IDC_AM_PM, m_amPm);
    DDX_Check(pDX, IDC_TEXT_IN_LABEL_COLOR, m_textInLabelColor);
    DDX_Check(pDX, IDC_BULLET, m_bullet);
}

void CMonthOpts::StoreOwnValues()
{
    m_record->amPm = m_amPm != 0;
    m_record->textInLabelColor = m_textInLabelColor != 0;
    m_record->bulletInLabelColor = m_bullet != 0;
}
