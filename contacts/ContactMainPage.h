// The Main page of the contact editor: name, title, company, the two postal
// addresses (one shown at a time), telephones, e-mail, status, category,
// date, notes, the Private and Marked flags and the web log-in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/DateTime.h"
#include "contacts/ContactEditParts.h"

class CContact;
class CQDIDComboBox;
class IContactEditHost;
class IScheduleServer;
class QComboBox;
class QLabel;
class QPlainTextEdit;

class CContactMainEditPage : public CContactEditPage {
public:
    static constexpr int kTextCount = 25;

    CContactMainEditPage(IScheduleServer& service, IContactEditHost& host);

    // -1: a new contact.
    void ShowContact(int32_t contactId);
    // Reads the controls and checks them; false when the page refused (its
    // message shown).
    bool ReadAndCheck();
    // Writes the values ReadAndCheck accepted into the contact.
    void WriteTo(CContact& contact);
    void SetMarked(bool marked);
    void ApplyDisplaySettings();
    void FillCategoryList();
    void UpdateWebLoginAvailability();
    void FocusFirstName();
    // 0 the main address, 1 the alternate one.
    void ShowAddress(int which);
    void OnEmailLink();
    void OnDateStamp();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void BuildControls() override;

private:
    void ApplyMode();
    void OnStateChanged(int stateId, int cityId, const QString& state);
    void FillCities(int cityId, int stateId);
    void SelectCategory(int32_t categoryId);
    int CategoryIndexOf(const std::string& name) const;
    void WriteControls();
    // False when a box's text was refused (its message shown).
    bool ReadControls();
    // A click on a box that needs the edit right: undone when refused.
    void OnGuardedClick();

    std::array<std::string, kTextCount> m_texts;
    int m_salutation = -1;
    int m_category = 0;
    int m_marked = 0;
    int m_private = 0;
    int m_enableLogin = 0;
    CDateTime m_date;
    int m_address = 0;
    // The shown record's mode as last applied: its fields may be changed.
    bool m_editable = false;
    CQDIDComboBox* m_categoryBox = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_notice = nullptr;
};
