// "Quick Add Contact": the essentials of a new contact (names, company, one
// address, phones, e-mail), checked as the contact editor checks them.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CContact;
class CWnd;

constexpr int IDC_QA_FIRST = 329;
constexpr int IDC_QA_MIDDLE = 330;
constexpr int IDC_QA_LAST = 331;
constexpr int IDC_QA_COMPANY = 597;
constexpr int IDC_QA_ADDRESS = 290;
constexpr int IDC_QA_ADDRESS2 = 110;
constexpr int IDC_QA_CITY = 115;
constexpr int IDC_QA_STATE = 116;
constexpr int IDC_QA_COUNTRY = 117;
constexpr int IDC_QA_ZIP = 118;
constexpr int IDC_QA_BUSINESS = 568;
constexpr int IDC_QA_HOME = 569;
constexpr int IDC_QA_MOBILE = 571;
constexpr int IDC_QA_EMAIL = 122;

class CQuickAddContactDlg : public CDialog {
public:
    explicit CQuickAddContactDlg(CWnd* parent = nullptr);

    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Assigns the fourteen texts; the contact's other fields stay.
    void CopyToContact(CContact& contact) const;

    std::string firstName, middleInitial, lastName, company, address, address2, city, state, zip, country,
        businessPhone, homePhone, mobilePhone, email;

protected:
    void BuildControls() override;
};
