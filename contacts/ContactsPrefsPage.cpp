/*
 * Lets the user choose how contact names, fonts, colours and toolbar icons appear, and stores the
 * choices only when the page is confirmed. BuildControls creates the widgets and registers them
 * under ids, which the later methods use to find them. OnInitDialog copies the global settings
 * into members, DoDataExchange moves the plain options between members and controls, and OnOK
 * writes the members back. Fonts and colours bypass that exchange: ChooseFont edits their members
 * directly and ShowFontButton displays them. The flag m_initialised, set at the end of
 * OnInitDialog, keeps OnOK from storing members that were never loaded.
 */
#include "contacts/ContactsPrefsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Preferences.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "views/framework/ViewOptionsPage.h"

CContactQuendraPrefsPage::CContactQuendraPrefsPage() : CPropertyPage(107, "Quendra Contacts") {}

void CContactQuendraPrefsPage::BuildControls()
{
    auto radio = [this](int id, const char* text) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        AddControl(id, button);
        return button;
    };
    // Qt emits clicked for user clicks but not for setChecked, so filling the boxes from code does
    // not mark the page as modified.
    auto check = [this](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        AddControl(id, box);
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
        return box;
    };
    // The id is captured by value because the handler runs long after this helper has returned; it
    // tells ChooseFont which font to edit.
    auto fontButton = [this](int id) {
        auto* button = new QPushButton(QStringLiteral("Font..."), this);
        button->setMinimumWidth(150);
        AddControl(id, button);
        connect(button, &QPushButton::clicked, this, [this, id] { ChooseFont(id); });
        return button;
    };

    // Controls are created as children of the page, but adding them to a group box's layout makes
    // that box their parent.
    auto* record = new QGroupBox(QStringLiteral("Record View"), this);
    auto* recordLayout = new QGridLayout(record);
    recordLayout->addWidget(radio(IDC_CP_RECORD_LAST, "Show &Lastname, Firstname M."), 0, 0, 1, 2);
    recordLayout->addWidget(radio(IDC_CP_RECORD_FIRST, "Show &Firstname M. Lastname"), 1, 0, 1, 2);
    recordLayout->addWidget(radio(IDC_CP_RECORD_COMPANY, "Show &Company Name"), 2, 0, 1, 2);
    // The order matters: a radio choice is exchanged as a position in its group, so Lastname is 0,
    // Firstname 1 and Company 2. Reordering the ids would change the meaning of settings already
    // stored.
    AddRadioGroup({IDC_CP_RECORD_LAST, IDC_CP_RECORD_FIRST, IDC_CP_RECORD_COMPANY});
    auto* titleLabel = new QLabel(QStringLiteral("&Title Font:"), record);
    // The button is created inside this call, so the row below has to fetch it again by id; this
    // line must therefore come first.
    titleLabel->setBuddy(fontButton(IDC_CP_TITLE_FONT));
    recordLayout->addWidget(titleLabel, 3, 0);
    recordLayout->addWidget(GetDlgItem(IDC_CP_TITLE_FONT), 3, 1);
    recordLayout->addWidget(check(IDC_CP_SHOW_SALUTATION, "Show &Salutation"), 4, 0, 1, 2);
    recordLayout->addWidget(check(IDC_CP_DATE_STAMP, "Include Name on &Date Stamp"), 5, 0, 1, 2);
    auto* notesLabel = new QLabel(QStringLiteral("&Notes Font:"), record);
    notesLabel->setBuddy(fontButton(IDC_CP_NOTES_FONT));
    recordLayout->addWidget(notesLabel, 6, 0);
    recordLayout->addWidget(GetDlgItem(IDC_CP_NOTES_FONT), 6, 1);

    auto* list = new QGroupBox(QStringLiteral("List View"), this);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->addWidget(radio(IDC_CP_LIST_LAST, "Show Lastna&me, Firstname M."));
    listLayout->addWidget(radio(IDC_CP_LIST_FIRST, "Show Fi&rstname M. Lastname"));
    AddRadioGroup({IDC_CP_LIST_LAST, IDC_CP_LIST_FIRST});

    auto* toolbar = new QGroupBox(QStringLiteral("Toolbar"), this);
    auto* toolbarLayout = new QVBoxLayout(toolbar);
    toolbarLayout->addWidget(check(IDC_CP_SHOW_ICONS, "Show &Icons"));

    // The radio helper connects nothing, so every radio button of both groups gets its modified
    // notice here.
    for (int id : {IDC_CP_RECORD_LAST, IDC_CP_RECORD_FIRST, IDC_CP_RECORD_COMPANY, IDC_CP_LIST_LAST,
                   IDC_CP_LIST_FIRST})
        connect(GetDlgItemAs<QRadioButton>(id), &QRadioButton::clicked, this, [this] { SetModified(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(record);
    layout->addWidget(list);
    layout->addWidget(toolbar);
    layout->addStretch(1);
}

bool CContactQuendraPrefsPage::OnInitDialog()
{
    // The option members are loaded before the base class call because nothing later in this
    // method passes them to the controls.
    recordNameOrder = OptionsDwordSettings[idxContactShowName];
    listNameOrder = OptionsDwordSettings[idxContactShowNameList];
    // Any nonzero stored value becomes 1, so a stored 5 shows as a ticked box and is written back
    // as 1.
    showSalutation = OptionsBoolSettings[idxContactShowSalutation] != 0 ? 1 : 0;
    showIcons = OptionsBoolSettings[idxContactShowIcons] != 0 ? 1 : 0;
    nameOnDateStamp = OptionsBoolSettings[idxContactDateStampName] != 0 ? 1 : 0;
    titleColor = static_cast<COLORREF>(ColorsSettings[idxContactTitleFg]);
    notesColor = static_cast<COLORREF>(ColorsSettings[idxContactNotesFg]);
    CPropertyPage::OnInitDialog();
    // Without a stored font the member keeps the value it already has.
    if (ContactTitleFont)
        titleFont = *ContactTitleFont;
    if (ContactNotesFont)
        notesFont = *ContactNotesFont;
    // Needs both the fonts and the colours loaded above, since the button's look is built from
    // them.
    ShowFontButton(IDC_CP_TITLE_FONT);
    ShowFontButton(IDC_CP_NOTES_FONT);
    m_initialised = true;
    return true;
}

void CContactQuendraPrefsPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_CP_RECORD_LAST, recordNameOrder);
    DDX_Check(pDX, IDC_CP_SHOW_SALUTATION, showSalutation);
    DDX_Check(pDX, IDC_CP_DATE_STAMP, nameOnDateStamp);
    DDX_Radio(pDX, IDC_CP_LIST_LAST, listNameOrder);
    DDX_Check(pDX, IDC_CP_SHOW_ICONS, showIcons);
}

bool CContactQuendraPrefsPage::OnKillActive()
{
    // A page that was never initialised agrees to lose activation without running the base class's
    // handling.
    return !m_initialised || CPropertyPage::OnKillActive();
}

void CContactQuendraPrefsPage::ShowFontButton(int button)
{
    auto* widget = GetDlgItemAs<QPushButton>(button);
    if (widget == nullptr)
        return;
    // Any id other than the title button's selects the notes font and colour.
    const LOGFONT& font = button == IDC_CP_TITLE_FONT ? titleFont : notesFont;
    const COLORREF color = button == IDC_CP_TITLE_FONT ? titleColor : notesColor;
    // The face name in its own font and colour; a disabled button greys it.
    widget->setText(font.FaceName().empty() ? QStringLiteral("Font...")
                                            : QString::fromUtf8(font.FaceName().data(),
                                                                static_cast<qsizetype>(font.FaceName().size())));
    widget->setFont(ViewOptionsQFont(font));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, ToQColor(color));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, ToQColor(color));
    widget->setPalette(palette);
}

void CContactQuendraPrefsPage::ChooseFont(int button)
{
    LOGFONT& font = button == IDC_CP_TITLE_FONT ? titleFont : notesFont;
    COLORREF& color = button == IDC_CP_TITLE_FONT ? titleColor : notesColor;
    // The dialog works on copies, so cancelling leaves the font and colour members unchanged.
    // Accepted values replace them together, but reach the settings only in OnOK.
    LOGFONT chosen = font;
    COLORREF chosenColor = color;
    if (!ChooseClientFont(chosen, &chosenColor, this))
        return;
    font = chosen;
    color = chosenColor;
    ShowFontButton(button);
    SetModified();
}

void CContactQuendraPrefsPage::OnOK()
{
    // A page never shown has nothing of the user's to store.
    if (!m_initialised)
        return;
    // Brings the controls' current state into the members, so it must precede the writes below.
    // The fonts and colours are already current through ChooseFont.
    UpdateData(true);
    OptionsDwordSettings.Write(idxContactShowName, recordNameOrder);
    OptionsDwordSettings.Write(idxContactShowNameList, listNameOrder);
    OptionsBoolSettings.Write(idxContactShowSalutation, showSalutation);
    OptionsBoolSettings.Write(idxContactShowIcons, showIcons);
    OptionsBoolSettings.Write(idxContactDateStampName, nameOnDateStamp);
    ContactTitleFont = titleFont;
    ContactNotesFont = notesFont;
    // Set on every confirmed page, without comparing the fonts with the previous ones.
    FontsChanged = 1;
    ColorsSettings.Write(idxContactTitleFg, static_cast<int32_t>(titleColor));
    ColorsSettings.Write(idxContactNotesFg, static_cast<int32_t>(notesColor));
}

void InstallContactsPrefsPage()
{
    // Registers a way to make the page rather than a page, so each call of the factory yields a
    // new one owned by its caller.
    SetContactsPrefsPageFactory([] { return std::make_unique<CContactQuendraPrefsPage>(); });
}
