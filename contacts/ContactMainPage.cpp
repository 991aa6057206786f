/*
 * Builds the tab that edits a contact's names, two addresses, phone numbers, category, date and
 * notes, and carries those values between a contact record and the widgets. ShowContact copies a
 * record into members and WriteControls pushes them to the widgets; on the way back ReadAndCheck
 * reads and checks them, and WriteTo copies the members into a record. DoDataExchange serves both
 * directions. Much of the code must also work before the widgets exist, so it asks IsBuilt first
 * and otherwise uses the members alone. m_filling marks the times when code, not the user, changes
 * a widget, and the edit host can refuse a change, in which case the old value is put back.
 */
#include "contacts/ContactMainPage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/DateTimeDDX.h"
#include "app/OwnerDrawControls.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "contacts/AddressLists.h"
#include "contacts/ContactEditParts.h"
#include "contacts/ContactValidation.h"
#include "editing/DialogParts.h"
#include "editing/WebLink.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/TextBox.h"
#include "res/StringTable.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

// The page's texts, in the order the save checks them. label: the id of the
// label whose text names the field; nameString: the string that names a
// field without a label of its own.
struct MainTextField {
    // Serves both as the id the box is registered under in BuildControls and as the key
    // TextIndexOf searches for.
    int id;
    // A pointer to member lets one loop load all the texts in ShowContact and another store them
    // in WriteTo, so a new row here needs no copying code of its own.
    std::string CContact::*field;
    // Handed to CheckContactTexts on save and not set on the box, so typing is not cut off at this
    // length.
    size_t limit;
    int label;
    uint32_t nameString;
};

constexpr int kNotesId = 126;
constexpr int kSalutationId = 437;
constexpr int kCategoryId = 404;
constexpr int kDateId = 460;
constexpr int kPrivateId = 104;
constexpr int kMarkedId = 160;
constexpr int kEnableLoginId = 707;
constexpr int kSelectorId = 487;
constexpr int kStampId = 441;
constexpr int kNoticeId = 469;
constexpr int kEmailLabelId = 471;
constexpr int kNameLabelId = 440;
constexpr int kTitleLabelId = 467;

// Row i describes m_texts[i], so the order of the rows also fixes the order of that array. A row
// with label 0 takes its name from nameString: box 290 has the address selector beside it instead
// of a label, so messages name it with string 33460.
const MainTextField kMainTexts[CContactMainEditPage::kTextCount] = {
    {290, &CContact::Address1, 254, 0, 33460},
    {114, &CContact::Address2, 254, 488, 0},
    {115, &CContact::City, 99, 489, 0},
    {116, &CContact::State, 31, 468, 0},
    {117, &CContact::Country, 99, 490, 0},
    {118, &CContact::Zipcode, 31, 491, 0},
    {291, &CContact::Address1Ship, 254, 0, 33461},
    {124, &CContact::Address2Ship, 254, 493, 0},
    {125, &CContact::CityShip, 99, 494, 0},
    {127, &CContact::StateShip, 31, 470, 0},
    {128, &CContact::CountryShip, 99, 492, 0},
    {129, &CContact::ZipcodeShip, 31, 495, 0},
    {111, &CContact::CompanyName, 254, 557, 0},
    {112, &CContact::BusinessPh, 19, 559, 0},
    {122, &CContact::Email, 254, kEmailLabelId, 0},
    // The cache keeps the scrambled form of at most kMaxPasswordBytes.
    {205, &CContact::MyPassword, 31, 403, 0},
    {120, &CContact::Fax, 29, 561, 0},
    {119, &CContact::HomePh, 19, 560, 0},
    {121, &CContact::MobilePh, 19, 562, 0},
    {329, &CContact::FirstName, 99, 0, 33462},
    {331, &CContact::LastName, 99, 0, 33463},
    {330, &CContact::MiddleInitial, 1, 0, 33464},
    {kNotesId, &CContact::Notes, 32767, 558, 0},
    {123, &CContact::Status, 254, 563, 0},
    {110, &CContact::Title, 254, kTitleLabelId, 0},
};

// The boxes of each address: line 1, line 2, city, state, country, zip; and
// the labels of lines 2 to zip.
constexpr int kAddressBoxes[2][6] = {{290, 114, 115, 116, 117, 118}, {291, 124, 125, 127, 128, 129}};
constexpr int kAddressLabels[2][5] = {{488, 489, 468, 490, 491}, {493, 494, 470, 492, 495}};

// The position here is also the index in the salutation box and the value of m_salutation. The
// first entry is a single blank, which WriteTo trims, so picking it stores an empty salutation.
const char* const kSalutations[] = {" ", "Mr.", "Ms.", "Mrs.", "Miss", "Dr."};

// Gives the position of a box's text in m_texts, or -1 for an id that is not in the table. The
// callers index m_texts with the result unchecked, so they may pass only ids that have a row.
int TextIndexOf(int id)
{
    for (int i = 0; i < CContactMainEditPage::kTextCount; ++i)
        if (kMainTexts[i].id == id)
            return i;
    return -1;
}

// Null when there is no application object or it is of another type, so each caller tests the
// result before using it.
CQuendraApp* MainPageApp()
{
    return dynamic_cast<CQuendraApp*>(GetQuendraApp());
}

}  // namespace

// Creates no widgets. Until BuildControls has run, pointers such as m_categoryBox cannot be relied
// on to lead to a widget, which is why later methods test them or IsBuilt.
CContactMainEditPage::CContactMainEditPage(IScheduleServer& service, IContactEditHost& host)
    : CContactEditPage(101, "Main", service, host)
{
}

// Creates the widgets, registers them by id and lays them out. The ids must match kMainTexts and
// the address tables, since the other methods find the widgets through GetDlgItem with those
// numbers.
void CContactMainEditPage::BuildControls()
{
    // Registering a label under its id is what lets ReadAndCheck take a field's name from the
    // label's text and ShowAddress hide the label along with its box.
    auto label = [this](int id, const char* text) {
        auto* widget = new QLabel(QString::fromUtf8(text), this);
        widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (id != 0)
            AddControl(id, widget);
        return widget;
    };
    auto edit = [this](int id) {
        auto* widget = new QLineEdit(this);
        AddControl(id, widget);
        // textEdited is raised by typing but not by setText, so filling the box from a contact
        // does not count as a change and needs no m_filling test.
        QObject::connect(widget, &QLineEdit::textEdited, this, [this] { OnUserChange(); });
        widget->installEventFilter(this);
        return widget;
    };
    auto combo = [this](int id, bool editable) {
        auto* widget = new QComboBox(this);
        widget->setEditable(editable);
        if (editable) {
            // Without this, pressing Enter would add the typed text to the list of suggestions.
            widget->setInsertPolicy(QComboBox::NoInsert);
            // What is typed is stored as typed, not completed from the list.
            widget->setCompleter(nullptr);
        }
        widget->setMaxVisibleItems(12);
        AddControl(id, widget);
        widget->installEventFilter(this);
        // In an editable combo the typing goes to the inner line edit, which receives its own
        // events, so the filter has to be installed there too. A combo that is not editable has no
        // line edit.
        if (widget->lineEdit() != nullptr)
            widget->lineEdit()->installEventFilter(this);
        return widget;
    };
    // Check boxes get no event filter and no handler here. Each caller connects its own click
    // handler, because marking a contact follows a different path from the other two boxes.
    auto check = [this](int id, const char* text) {
        auto* widget = new QCheckBox(QString::fromUtf8(text), this);
        AddControl(id, widget);
        return widget;
    };

    m_notice = new QLabel(QString::fromStdString(LoadStringResource(33411)), this);
    m_notice->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0)"));
    AddControl(kNoticeId, m_notice);
    QCheckBox* privateBox = check(kPrivateId, "Private");
    QCheckBox* marked = check(kMarkedId, "Marked");
    QObject::connect(privateBox, &QCheckBox::clicked, this, [this] { OnGuardedClick(); });
    // Marking does not ask the host to begin an edit and does not report a user change; the host
    // is told of the new mark directly. The controls are read first, so the members also hold what
    // has been typed so far.
    QObject::connect(marked, &QCheckBox::clicked, this, [this](bool on) {
        ReadControls();
        m_marked = on ? 1 : 0;
        m_host.SetCurrentContactMarked(on);
    });
    auto* top = new QHBoxLayout;
    top->addWidget(m_notice, 1);
    top->addWidget(privateBox);
    top->addWidget(marked);

    // Left block: labels in column 0, boxes in columns 1 to 4.
    auto* left = new QGridLayout;
    left->setHorizontalSpacing(4);
    left->setVerticalSpacing(3);
    int row = 0;
    left->addWidget(label(kNameLabelId, "Name"), row, 0);
    auto* names = new QHBoxLayout;
    QComboBox* salutation = combo(kSalutationId, false);
    for (const char* text : kSalutations)
        salutation->addItem(QString::fromUtf8(text));
    salutation->setFixedWidth(salutation->fontMetrics().horizontalAdvance(QStringLiteral("Mrs.WWW")) + 16);
    QObject::connect(salutation, &QComboBox::activated, this, [this] { OnUserChange(); });
    QLineEdit* middle = edit(330);
    // One character can be typed; a longer stored one still shows in full
    // (a length limit would cut it) and is refused on save.
    middle->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".?")), middle));
    middle->setFixedWidth(middle->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 10);
    names->addWidget(salutation);
    names->addWidget(edit(329), 5);
    names->addWidget(middle);
    names->addWidget(edit(331), 6);
    left->addLayout(names, row++, 1, 1, 4);
    left->addWidget(label(kTitleLabelId, "Title"), row, 0);
    left->addWidget(edit(110), row++, 1, 1, 4);
    left->addWidget(label(557, "Company"), row, 0);
    left->addWidget(edit(111), row++, 1, 1, 4);
    QComboBox* selector = combo(kSelectorId, false);
    selector->addItem(QStringLiteral("Address"));
    selector->addItem(QStringLiteral("Alt. Address"));
    // Choosing which address to look at changes nothing in the contact, so the filter that combo()
    // installed is taken off again.
    selector->removeEventFilter(this);
    // activated is raised by a user's choice and not by setCurrentIndex, so ShowAddress can set
    // the selector itself without being called again.
    QObject::connect(selector, &QComboBox::activated, this, [this](int index) { ShowAddress(index); });
    left->addWidget(selector, row, 0);
    left->addWidget(edit(290), row, 1, 1, 4);
    left->addWidget(edit(291), row++, 1, 1, 4);
    left->addWidget(label(488, "Address 2"), row, 0);
    left->addWidget(label(493, "Alt. Address 2"), row, 0);
    left->addWidget(edit(114), row, 1, 1, 4);
    left->addWidget(edit(124), row++, 1, 1, 4);
    const std::vector<std::string> countries[2] = {CountryList(false), CountryList(true)};
    for (int which = 0; which < 2; ++which) {
        const int* boxes = kAddressBoxes[which];
        const int* labels = kAddressLabels[which];
        // Both passes start from the same row, since the loop does not advance it. The two sets
        // therefore lie on top of each other in two rows, which are counted once after the loop.
        const int base = row;
        QComboBox* city = combo(boxes[2], true);
        QComboBox* state = combo(boxes[3], true);
        QComboBox* country = combo(boxes[4], true);
        for (const char* name : StateProvinceList())
            state->addItem(QString::fromUtf8(name));
        for (const std::string& name : countries[which])
            country->addItem(QString::fromStdString(name));
        // The state box is left out because a new state must also refill the city suggestions,
        // which OnStateChanged does.
        for (QComboBox* box : {city, country}) {
            QObject::connect(box, &QComboBox::activated, this, [this] { OnUserChange(); });
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { OnUserChange(); });
        }
        const int stateId = boxes[3];
        const int cityId = boxes[2];
        QObject::connect(state, &QComboBox::activated, this,
                         [this, state, stateId, cityId](int index) { OnStateChanged(stateId, cityId, state->itemText(index)); });
        QObject::connect(state->lineEdit(), &QLineEdit::textEdited, this,
                         [this, stateId, cityId](const QString& text) { OnStateChanged(stateId, cityId, text); });
        left->addWidget(label(labels[1], which == 0 ? "City" : "Alt. City"), base, 0);
        left->addWidget(city, base, 1);
        left->addWidget(label(labels[2], which == 0 ? "State/Province" : "Alt. State/Prov."), base, 2);
        left->addWidget(state, base, 3, 1, 2);
        left->addWidget(label(labels[3], which == 0 ? "Country" : "Alt. Country"), base + 1, 0);
        left->addWidget(country, base + 1, 1);
        left->addWidget(label(labels[4], which == 0 ? "Zip" : "Alt. Zip"), base + 1, 2);
        left->addWidget(edit(boxes[5]), base + 1, 3, 1, 2);
    }
    row += 2;
    left->addWidget(label(565, "Date"), row, 0);
    auto* date = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, this);
    date->SetCalendarRightAligned();
    AddControl(kDateId, date);
    date->installEventFilter(this);
    // dateChanged is also raised when code sets the date, hence the m_filling test. By the time it
    // arrives the picker already shows the new date, so a refused edit is undone by writing back
    // the members, where m_date still has the old one. WriteControls sets m_filling, which keeps
    // that write from coming back here.
    QObject::connect(date, &QDateTimeEdit::dateChanged, this, [this] {
        if (m_filling)
            return;
        if (m_host.BeginRecordEdit()) {
            OnUserChange();
        } else {
            WriteControls();
            m_host.TakeFocus();
        }
    });
    left->addWidget(date, row, 1);
    left->addWidget(label(563, "Status"), row, 2);
    left->addWidget(edit(123), row++, 3, 1, 2);
    left->setColumnStretch(1, 3);
    left->setColumnStretch(3, 2);

    // Right block.
    auto* right = new QGridLayout;
    right->setHorizontalSpacing(4);
    right->setVerticalSpacing(3);
    const std::pair<int, int> phones[] = {{559, 112}, {560, 119}, {561, 120}, {562, 121}};
    const char* const phoneLabels[] = {"Business #", "Home #", "Fax #", "Mobile #"};
    int rrow = 0;
    for (size_t i = 0; i < std::size(phones); ++i) {
        right->addWidget(label(phones[i].first, phoneLabels[i]), rrow, 0);
        right->addWidget(edit(phones[i].second), rrow++, 1);
    }
    auto* email = new CContactLinkLabel(QStringLiteral("E-mail"), this);
    email->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    email->onClick = [this] { OnEmailLink(); };
    AddControl(kEmailLabelId, email);
    right->addWidget(email, rrow, 0);
    right->addWidget(edit(122), rrow++, 1);
    right->addWidget(label(403, "Password"), rrow, 0);
    QLineEdit* password = edit(205);
    password->setEchoMode(QLineEdit::Password);
    right->addWidget(password, rrow++, 1);
    QCheckBox* login = check(kEnableLoginId, "Enable Web Log-in");
    QObject::connect(login, &QCheckBox::clicked, this, [this] { OnGuardedClick(); });
    right->addWidget(login, rrow++, 1);
    right->addWidget(label(564, "Category"), rrow, 0);
    m_categoryBox = new CQDIDComboBox(this);
    AddControl(kCategoryId, m_categoryBox);
    m_categoryBox->installEventFilter(this);
    QObject::connect(m_categoryBox, &QComboBox::activated, this, [this] { OnUserChange(); });
    right->addWidget(m_categoryBox, rrow++, 1);
    // The empty row below the last control takes the spare height, so the rows above stay together
    // at the top.
    right->setRowStretch(rrow, 1);
    right->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 24);

    auto* middleRow = new QHBoxLayout;
    middleRow->addLayout(left, 3);
    middleRow->addSpacing(8);
    middleRow->addLayout(right, 1);

    // Notes, with the date-stamp button under its label.
    auto* notesLabel = new QVBoxLayout;
    notesLabel->addWidget(label(558, "Notes"));
    auto* stamp = new CQdpBmpBtn(this);
    stamp->SetIcon(353);
    // Until the program carries its own picture for the stamp.
    if (stamp->icon().isNull())
        stamp->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    stamp->setToolTip(QStringLiteral("Date stamp"));
    stamp->setFixedSize(24, 24);
    AddControl(kStampId, stamp);
    QObject::connect(stamp, &QPushButton::clicked, this, [this] { OnDateStamp(); });
    notesLabel->addWidget(stamp, 0, Qt::AlignRight);
    notesLabel->addStretch(1);
    m_notes = new CTextBox(this);
    // Tab moves on to the next control instead of putting a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    AddControl(kNotesId, m_notes);
    m_notes->installEventFilter(this);
    // Unlike textEdited on the line boxes, textChanged is also raised when code fills the notes,
    // so m_filling has to be tested.
    QObject::connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            OnUserChange();
    });
    auto* notesRow = new QHBoxLayout;
    notesRow->addLayout(notesLabel);
    notesRow->addWidget(m_notes, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addLayout(middleRow);
    layout->addLayout(notesRow, 1);

    // The alternate address starts hidden.
    for (int id : kAddressBoxes[1])
        GetDlgItem(id)->hide();
    for (int id : kAddressLabels[1])
        GetDlgItem(id)->hide();
}

// The guard covers the base class call, so signals raised while the page is set up are not taken
// for user edits. The steps after it need existing widgets: FillCategoryList, for one, returns at
// once if the page is not built.
bool CContactMainEditPage::OnInitDialog()
{
    {
        CFillGuard guard(m_filling);
        CContactEditPage::OnInitDialog();
    }
    GetDlgItemAs<QComboBox>(kSelectorId)->setCurrentIndex(0);
    ApplyDisplaySettings();
    FillCategoryList();
    ApplyMode();
    return true;
}

// Moves values from members to widgets, or back when m_bSaveAndValidate is set. A refused value
// ends the reading, so the order matters: fields after it keep their earlier member values. The
// three name parts go first and are skipped in the loop so that they are not exchanged twice.
void CContactMainEditPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBIndex(pDX, kSalutationId, m_salutation);
    DDX_Text(pDX, 329, m_texts[TextIndexOf(329)]);
    DDX_Text(pDX, 330, m_texts[TextIndexOf(330)]);
    // Checked on saving alone, so a longer stored initial can be shown without a complaint.
    if (pDX->m_bSaveAndValidate)
        DDV_MaxChars(pDX, m_texts[TextIndexOf(330)], 1);
    DDX_Text(pDX, 331, m_texts[TextIndexOf(331)]);
    for (int i = 0; i < kTextCount; ++i) {
        const int id = kMainTexts[i].id;
        if (id != 329 && id != 330 && id != 331)
            DDX_Text(pDX, id, m_texts[i]);
    }
    // m_category is a position in the list, not a category id. Whatever refills or shortens the
    // list must set it anew, or it would point at a different category.
    if (pDX->m_bSaveAndValidate)
        m_category = m_categoryBox->currentIndex();
    else
        m_categoryBox->setCurrentIndex(m_category);
    DDX_Check(pDX, kMarkedId, m_marked);
    DDX_Check(pDX, kPrivateId, m_private);
    DDX_Check(pDX, kEnableLoginId, m_enableLogin);
    // A contact without a date shows none; reading a picker that still has
    // none keeps the value, and so the contact's date, as it was.
    if (!pDX->m_bSaveAndValidate && CContact::IsNoDate(m_date.value))
        GetDlgItemAs<CDateTimeCtrl>(kDateId)->SetNoDate();
    else
        DDX_Date(pDX, kDateId, m_date);
}

// Shows the members in the widgets. The guard keeps the date and notes handlers from reporting
// this as a user's change.
void CContactMainEditPage::WriteControls()
{
    CFillGuard guard(m_filling);
    UpdateData(false);
}

// Before the page is built there is nothing to read and the members already hold the values, so
// that counts as success. False means a control's value was refused and the members may be partly
// updated.
bool CContactMainEditPage::ReadControls()
{
    return !IsBuilt() || UpdateData(true);
}

// The click has already flipped the box when this runs. If the host refuses the edit, the members
// still hold the old state and are written back: with m_private 0, a click ticks the box and
// WriteControls clears it again.
void CContactMainEditPage::OnGuardedClick()
{
    if (m_host.BeginRecordEdit()) {
        OnUserChange();
        return;
    }
    WriteControls();
    m_host.TakeFocus();
}

// Takes the state from the signal, whether picked or typed, and refills the city suggestions of
// the same address, so the alternate address's state leaves the main city list alone.
void CContactMainEditPage::OnStateChanged(int stateId, int cityId, const QString& state)
{
    (void)stateId;
    OnUserChange();
    std::string text = state.toStdString();
    FillCitiesForState(*GetDlgItemAs<QComboBox>(cityId), text);
}

void CContactMainEditPage::FillCities(int cityId, int stateId)
{
    std::string state = GetDlgItemText(stateId);
    FillCitiesForState(*GetDlgItemAs<QComboBox>(cityId), state);
}

void CContactMainEditPage::ShowAddress(int which)
{
    // Any value other than 1 means the main address, so the index into the tables below stays 0 or
    // 1.
    which = which == 1 ? 1 : 0;
    m_address = which;
    auto* city = GetDlgItemAs<QComboBox>(kAddressBoxes[which][2]);
    // The city list is filled when its address is first shown. Later contacts refresh it in
    // ShowContact.
    if (city->count() == 0)
        FillCities(kAddressBoxes[which][2], kAddressBoxes[which][3]);
    for (int set = 0; set < 2; ++set) {
        for (int id : kAddressBoxes[set])
            GetDlgItem(id)->setVisible(set == which);
        for (int id : kAddressLabels[set])
            GetDlgItem(id)->setVisible(set == which);
    }
    // Brings the selector into line when the address is switched by code and not by the user.
    auto* selector = GetDlgItemAs<QComboBox>(kSelectorId);
    if (selector->currentIndex() != which)
        selector->setCurrentIndex(which);
}

// Returns the position of the first entry with exactly this name, or -1 if there is none. Two
// categories can share a name, so SelectCategory compares ids instead.
int CContactMainEditPage::CategoryIndexOf(const std::string& name) const
{
    return m_categoryBox->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Sets m_category but not the box, so the caller must still show it. Id 0 and a category that
// cannot be found give position 0, the entry FillCategoryList adds first. A deleted category is
// not in the list, so it gets an extra entry with id -1 that keeps its name visible.
void CContactMainEditPage::SelectCategory(int32_t categoryId)
{
    m_category = 0;
    if (categoryId == 0)
        return;
    TAutoPtr<CCategory> category;
    category.Reset(m_service.GetCategory(categoryId));
    if (!category)
        return;
    if (category->IsDeleted()) {
        if (m_categoryBox != nullptr)
            m_category = m_categoryBox->AddEntry(category->GetCategoryName(), -1);
        return;
    }
    // Categories of one name are told apart by id.
    if (m_categoryBox != nullptr) {
        for (int i = 0; i < m_categoryBox->count(); ++i)
            if (m_categoryBox->GetEntryId(i) == categoryId)
                m_category = i;
    }
}

// Loads a contact, or starts a new one for id -1. All members are cleared first, so a contact that
// cannot be fetched shows blank fields and not those of the previous one.
void CContactMainEditPage::ShowContact(int32_t contactId)
{
    m_modified = false;
    m_texts.fill({});
    m_marked = m_private = m_enableLogin = 0;
    m_date = CDateTime();
    m_category = 0;
    m_salutation = -1;
    // Drops the extra entry that a deleted category may have added for the contact shown before.
    if (m_categoryBox != nullptr)
        m_categoryBox->RemoveUnsetItems();
    if (contactId == -1) {
        CQuendraApp* app = MainPageApp();
        CContactedServer* server = app != nullptr
            ? dynamic_cast<CContactedServer*>(app->FindContactedServer(app->GetIdentity().serverName))
            : nullptr;
        const int32_t defaultId =
            server != nullptr && server->GetRemoteServer() != nullptr ? server->GetRemoteServer()->GetDefaultCategoryID() : 0;
        if (defaultId != 0)
            SelectCategory(defaultId);
        // A new contact must not start in a deleted category. If the server's default is one,
        // SelectCategory has just added it with id -1, so the entry is removed and the choice
        // returns to position 0.
        if (m_categoryBox != nullptr && m_categoryBox->count() > 0 && m_categoryBox->GetEntryId(m_category) == -1) {
            m_categoryBox->RemoveUnsetItems();
            m_category = 0;
        }
    } else {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(contactId));
        if (contact) {
            m_marked = contact->Marked ? 1 : 0;
            m_private = contact->Private ? 1 : 0;
            m_enableLogin = contact->EnableLogin ? 1 : 0;
            m_date = CDateTime(contact->ContactDate);
            SelectCategory(contact->CategoryID);
            // A salutation that matches no entry leaves m_salutation at -1, which selects nothing.
            // An empty one does so too, as the first entry is a blank and not an empty string.
            for (int i = 0; i < static_cast<int>(std::size(kSalutations)); ++i)
                if (contact->Salutation == kSalutations[i])
                    m_salutation = i;
            for (int i = 0; i < kTextCount; ++i)
                m_texts[i] = (*contact).*kMainTexts[i].field;
        }
    }
    if (!IsBuilt())
        return;
    WriteControls();
    // Both addresses' suggestions follow the freshly loaded states.
    for (int which = 0; which < 2; ++which) {
        auto* city = GetDlgItemAs<QComboBox>(kAddressBoxes[which][2]);
        // Must follow WriteControls, because FillCities reads the state from its box. A hidden
        // address whose city list is still empty is skipped, since ShowAddress fills it when
        // needed.
        if (which == m_address || city->count() > 0)
            FillCities(kAddressBoxes[which][2], kAddressBoxes[which][3]);
    }
    ApplyMode();
}

// Enables or disables the controls for the current record. Call it after the host's current
// contact changes, as ShowContact does at its end.
void CContactMainEditPage::ApplyMode()
{
    const bool isNew = m_host.GetCurrentContactId() == -1;
    const bool editable = ApplyNotice(*m_notice);
    for (const MainTextField& text : kMainTexts)
        GetDlgItem(text.id)->setEnabled(editable);
    for (int control : {kSalutationId, kCategoryId, kDateId, kStampId, kPrivateId})
        GetDlgItem(control)->setEnabled(editable);
    // An existing contact can be marked even when it is not editable, which fits the click handler
    // that begins no edit. A new contact that is not editable cannot be marked.
    GetDlgItem(kMarkedId)->setEnabled(editable || !isNew);
    // Kept so that UpdateWebLoginAvailability can react to a change of connection without working
    // out the whole mode again.
    m_editable = editable;
    GetDlgItem(kEnableLoginId)->setEnabled(editable && m_host.IsServerConnected());
}

void CContactMainEditPage::UpdateWebLoginAvailability()
{
    // A record the user may not change keeps the box off whatever the connection.
    if (IsBuilt())
        GetDlgItem(kEnableLoginId)->setEnabled(m_editable && m_host.IsServerConnected());
}

// Reads the widgets and checks the texts, and returns true only if both succeed. Call it before
// WriteTo, which copies the members without reading or checking anything.
bool CContactMainEditPage::ReadAndCheck()
{
    // A box refused while reading has said why, and the boxes after it were
    // not read: the checks still run, but nothing is saved.
    const bool read = ReadControls();
    std::vector<ContactTextField> fields;
    fields.reserve(kTextCount);
    for (int i = 0; i < kTextCount; ++i) {
        const MainTextField& text = kMainTexts[i];
        std::string name;
        // The field's name for a message comes from its label on a built page. Without widgets the
        // label's text is out of reach, so the e-mail row falls back on a fixed name; a row with a
        // string id loads that string.
        if (text.label != 0 && IsBuilt())
            name = GetDlgItemText(text.label);
        else if (text.label != 0)
            name = text.label == kEmailLabelId ? "E-mail" : std::string();
        if (name.empty() && text.nameString != 0)
            name = LoadStringResource(text.nameString);
        // The last value tells the check whether the box differs from what was loaded. On a page
        // that is not built nothing can have been edited, so it is false.
        fields.push_back({name, &m_texts[i], text.limit, IsBuilt() && !IsDlgItemTextAsLoaded(*this, text.id)});
    }
    const std::string fault = CheckContactTexts(fields);
    if (!fault.empty()) {
        AfxMessageBox(fault, MB_OK | MB_ICONERROR);
        return false;
    }
    return read;
}

// Copies the members into the record and clears the modified flag; storing the record is left to
// the caller. On a page that is not built CategoryID is not touched, because m_category has no
// meaning without the list.
void CContactMainEditPage::WriteTo(CContact& contact)
{
    contact.Marked = m_marked != 0;
    contact.Private = m_private != 0;
    contact.EnableLogin = m_enableLogin != 0;
    contact.ContactDate = m_date.value;
    if (IsBuilt()) {
        // A deleted category (id -1) stays the contact's own.
        const int32_t id = m_category >= 0 ? m_categoryBox->GetEntryId(m_category) : 0;
        if (id != -1)
            contact.CategoryID = id;
    }
    // Position 1 gives "Mr."; position 0 and -1 both give an empty string.
    contact.Salutation =
        m_salutation >= 0 && m_salutation < static_cast<int>(std::size(kSalutations)) ? TrimBlanks(kSalutations[m_salutation]) : std::string();
    for (int i = 0; i < kTextCount; ++i)
        contact.*kMainTexts[i].field = m_texts[i];
    m_modified = false;
}

void CContactMainEditPage::SetMarked(bool marked)
{
    // Reads first, because WriteControls below rewrites all the controls and would otherwise
    // replace text typed since the last read.
    ReadControls();
    m_marked = marked ? 1 : 0;
    if (IsBuilt())
        WriteControls();
}

void CContactMainEditPage::ApplyDisplaySettings()
{
    if (!IsBuilt())
        return;
    const bool show = OptionsBoolSettings[idxContactShowSalutation];
    // Hiding the box does not take it out of DoDataExchange, so a salutation is still loaded and
    // saved while it is not shown.
    GetDlgItem(kSalutationId)->setVisible(show);
    if (ContactNotesFont)
        m_notes->setFont(ViewOptionsQFont(*ContactNotesFont));
    // The notes' own colour while the box is enabled; a disabled box keeps the style's.
    const QColor notesColor = ToQColor(static_cast<COLORREF>(ColorsSettings[idxContactNotesFg]));
    QPalette palette = m_notes->palette();
    palette.setColor(QPalette::Active, QPalette::Text, notesColor);
    palette.setColor(QPalette::Inactive, QPalette::Text, notesColor);
    m_notes->setPalette(palette);
}

void CContactMainEditPage::FillCategoryList()
{
    if (!IsBuilt())
        return;
    // The id and text of the selected entry are taken before the list is cleared, since its
    // position may differ afterwards. With nothing selected, id 0 is used.
    const int index = m_categoryBox->currentIndex();
    const int32_t data = index >= 0 ? m_categoryBox->GetEntryId(index) : 0;
    const std::string text = index >= 0 ? m_categoryBox->itemText(index).toStdString() : std::string();
    m_categoryBox->clear();
    IDVector ids;
    int32_t serverId = 0;
    CQuendraApp* app = MainPageApp();
    const std::string serverName = app != nullptr ? app->GetIdentity().serverName : std::string();
    // If the user's server is known, its categories are listed; otherwise those that belong to no
    // server.
    if (m_service.GetServerIDByName(serverName, serverId))
        m_service.GetCategoryIDsOfServer(serverId, ids);
    else
        m_service.GetCategoryIDsWithoutServer(ids);
    std::vector<std::pair<QString, int32_t>> entries;
    for (uint32_t id : ids) {
        TAutoPtr<CCategory> category;
        category.Reset(m_service.GetCategory(static_cast<int32_t>(id)));
        if (category && !category->IsDeleted())
            entries.emplace_back(QString::fromStdString(category->GetCategoryName()), static_cast<int32_t>(id));
    }
    // The list sorts its entries, letter case aside.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    // Must come first: id 0 at position 0 is what SelectCategory and ShowContact fall back on.
    m_categoryBox->AddEntry(LoadStringResource(33453), 0);
    for (const auto& [name, id] : entries)
        m_categoryBox->AddEntry(name.toStdString(), id);
    // The entry of a deleted category has no usable id to look up again, so it is rebuilt from the
    // saved text.
    if (data == -1) {
        m_category = m_categoryBox->AddEntry(text, -1);
    } else {
        SelectCategory(data);
    }
    const CFillGuard guard(m_filling);
    m_categoryBox->setCurrentIndex(m_category);
}

void CContactMainEditPage::FocusFirstName()
{
    if (IsBuilt())
        GetDlgItem(329)->setFocus();
}

void CContactMainEditPage::OnEmailLink()
{
    // Uses the address as it stands in the box, saved or not.
    ReadControls();
    const std::string address = TrimBlanks(m_texts[TextIndexOf(122)]);
    if (address.empty())
        return;
    // Encoded, so that "?", "&", "#" or a line break cannot add headers.
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(address), "@");
    OpenWebLink("mailto:" + encoded.toStdString(), 33425, 33475, 33477);
}

void CContactMainEditPage::OnDateStamp()
{
    // Permission is asked before the notes are touched, so a refusal leaves nothing to undo.
    if (!m_host.BeginRecordEdit()) {
        m_host.TakeFocus();
        return;
    }
    const CDateTime now;
    std::string stamp = now.FormatShortDate() + " " + now.FormatTime();
    CQuendraApp* app = MainPageApp();
    if (OptionsBoolSettings[idxContactDateStampName] && app != nullptr)
        stamp += " " + app->GetIdentity().userName;
    QTextCursor cursor = m_notes->textCursor();
    // Inserts at the cursor and replaces selected text, if there is a selection. The cursor is a
    // copy, so it has to be set on the box afterwards for typing to continue after the stamp.
    cursor.insertText(QString::fromStdString(stamp));
    m_notes->setTextCursor(cursor);
    m_notes->ensureCursorVisible();
    m_notes->setFocus();
    OnUserChange();
}
