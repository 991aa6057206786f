/*
 * Runs a form of fourteen text boxes from which a contact can be filled. BuildControls creates the
 * boxes and registers each under its id, and DoDataExchange ties each id to one of the public
 * strings. OnOK pulls the texts in, checks them and closes with IDOK when nothing is wrong;
 * otherwise the form stays open with what was typed. The dialog creates and stores no contact
 * itself: CopyToContact writes the strings into one that the caller supplies, so it belongs after
 * a run that ended in IDOK.
 */
#include "contacts/QuickAddDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "contacts/ContactPickers.h"
#include "contacts/ContactValidation.h"
#include "model/Contact.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"

namespace {

// Registering the box under its id is what lets GetDlgItem and DDX_Text find it later. The box is
// a child of the dialog, so Qt deletes it; the caller still has to put it into a layout.
QLineEdit* QuickAddEdit(CDialog* dialog, int id)
{
    auto* edit = new QLineEdit(dialog);
    dialog->AddControl(id, edit);
    return edit;
}

}  // namespace

CQuickAddContactDlg::CQuickAddContactDlg(CWnd* parent) : CDialog(371, ParentWidget(parent))
{
    setWindowTitle(QStringLiteral("Quick Add Contact"));
}

void CQuickAddContactDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int row = 0;
    // A label's mnemonic moves the focus to the first box of its row.
    auto label = [&](const char* text, int buddy) {
        auto* widget = new QLabel(QString::fromUtf8(text), this);
        // The buddy is looked up by id, so the box must be registered before label() is called for
        // it. The label goes into the current row, and row moves on when the box beside it is
        // placed.
        widget->setBuddy(GetDlgItem(buddy));
        grid->addWidget(widget, row, 0);
    };

    // All three name boxes are created before any other control, since Qt's default Tab order
    // follows the order of creation.
    QLineEdit* first = QuickAddEdit(this, IDC_QA_FIRST);
    QLineEdit* middle = QuickAddEdit(this, IDC_QA_MIDDLE);
    QLineEdit* last = QuickAddEdit(this, IDC_QA_LAST);
    label("&Name:", IDC_QA_FIRST);
    auto* names = new QHBoxLayout;
    // Agrees with the limit of 1 that OnOK checks for the middle initial.
    middle->setMaxLength(1);
    middle->setFixedWidth(middle->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
    // The first and last name share the spare width 3 to 4, while the middle box keeps its fixed
    // width.
    names->addWidget(first, 3);
    names->addWidget(middle);
    names->addWidget(last, 4);
    grid->addLayout(names, row++, 1);

    const std::pair<const char*, int> singles[] = {
        {"Company:", IDC_QA_COMPANY}, {"&Address:", IDC_QA_ADDRESS}, {"Address &2:", IDC_QA_ADDRESS2}};
    for (const auto& [text, id] : singles) {
        QLineEdit* edit = QuickAddEdit(this, id);
        label(text, id);
        // row is advanced here, after label() has used it; the other way round, the caption would
        // stand one row below its box.
        grid->addWidget(edit, row++, 1);
    }
    QLineEdit* city = QuickAddEdit(this, IDC_QA_CITY);
    label("City/&State/Zip:", IDC_QA_CITY);
    auto* place = new QHBoxLayout;
    place->addWidget(city, 4);
    place->addWidget(QuickAddEdit(this, IDC_QA_STATE), 2);
    place->addWidget(QuickAddEdit(this, IDC_QA_ZIP), 2);
    grid->addLayout(place, row++, 1);
    const std::pair<const char*, int> rest[] = {{"Co&untry:", IDC_QA_COUNTRY},
                                                {"&Business #:", IDC_QA_BUSINESS},
                                                {"&Home #:", IDC_QA_HOME},
                                                {"&Mobile #:", IDC_QA_MOBILE},
                                                {"&Email:", IDC_QA_EMAIL}};
    for (const auto& [text, id] : rest) {
        QLineEdit* edit = QuickAddEdit(this, id);
        label(text, id);
        grid->addWidget(edit, row++, 1);
    }
    grid->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 48);

    auto* note = new QLabel(QStringLiteral("Enter at least the Name to create a new contact record."), this);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// One table serves both directions: strings to boxes when the dialog fills, boxes to strings on
// UpdateData(true). A new field needs a line here, a box in BuildControls and an assignment in
// CopyToContact.
void CQuickAddContactDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_QA_FIRST, firstName);
    DDX_Text(pDX, IDC_QA_MIDDLE, middleInitial);
    DDX_Text(pDX, IDC_QA_LAST, lastName);
    DDX_Text(pDX, IDC_QA_COMPANY, company);
    DDX_Text(pDX, IDC_QA_ADDRESS, address);
    DDX_Text(pDX, IDC_QA_ADDRESS2, address2);
    DDX_Text(pDX, IDC_QA_CITY, city);
    DDX_Text(pDX, IDC_QA_STATE, state);
    DDX_Text(pDX, IDC_QA_ZIP, zip);
    DDX_Text(pDX, IDC_QA_COUNTRY, country);
    DDX_Text(pDX, IDC_QA_BUSINESS, businessPhone);
    DDX_Text(pDX, IDC_QA_HOME, homePhone);
    DDX_Text(pDX, IDC_QA_MOBILE, mobilePhone);
    DDX_Text(pDX, IDC_QA_EMAIL, email);
}

void CQuickAddContactDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // Either name is enough. A middle initial or a company alone is refused.
    if (firstName.empty() && lastName.empty()) {
        AfxMessageBox(LoadStringResource(33467), MB_OK | MB_ICONERROR);
        return;
    }
    // The contact editor's limits and order: the cache column would cut a
    // longer text without a word, and the server refuses a "<".
    const ContactTextField fields[] = {
        {LoadStringResource(33460), &address, 254},
        {"Address 2", &address2, 254},
        {"City", &city, 99},
        {"State/Province", &state, 31},
        {"Country", &country, 99},
        {"Zip", &zip, 31},
        {"Company", &company, 254},
        {"Business #", &businessPhone, 19},
        {"E-mail", &email, 254},
        {"Home #", &homePhone, 19},
        {"Mobile #", &mobilePhone, 19},
        {LoadStringResource(33462), &firstName, 99},
        {LoadStringResource(33463), &lastName, 99},
        {LoadStringResource(33464), &middleInitial, 1},
    };
    // The table holds pointers to the members, so the check sees the texts just exchanged. It
    // answers with the message to show, or an empty string when all texts pass.
    const std::string fault = CheckContactTexts(fields);
    if (!fault.empty()) {
        AfxMessageBox(fault, MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}

// A box left empty overwrites too: the contact's old text in that field becomes empty.
void CQuickAddContactDlg::CopyToContact(CContact& contact) const
{
    contact.FirstName = firstName;
    contact.MiddleInitial = middleInitial;
    contact.LastName = lastName;
    contact.CompanyName = company;
    contact.Address1 = address;
    contact.Address2 = address2;
    contact.City = city;
    contact.State = state;
    contact.Zipcode = zip;
    contact.Country = country;
    contact.BusinessPh = businessPhone;
    contact.HomePh = homePhone;
    contact.MobilePh = mobilePhone;
    contact.Email = email;
}
