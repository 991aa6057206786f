// The contact editor: a property sheet with the Main and Details pages that
// lives inside the record pane (no buttons of its own, no window of its
// own). It shows the contact the view made current and writes the pages into
// a CContact when the record pane saves.
#pragma once

#include <cstdint>

#include <QRect>

#include "contacts/ContactDetailsPage.h"
#include "contacts/ContactMainPage.h"
#include "platform/ui/PropertySheet.h"

class IContactEditHost;
class IScheduleServer;
class QTabWidget;

class CContactEditSheet : public CPropertySheet {
public:
    CContactEditSheet(IScheduleServer& service, IContactEditHost& host, QWidget* parent);

    // Builds the controls and the Main page; the Details page waits until it
    // is first shown.
    void Create();
    CContactMainEditPage& MainPage() { return m_main; }
    CContactDetailsEditPage& DetailsPage() { return m_details; }
    QTabWidget* Tabs() const;

    void ShowContact(int32_t contactId);
    // False when a page refused (its message shown); the contact is then untouched.
    bool SaveToContact(CContact& contact);
    void SetMarked(bool marked);
    void ApplyDisplaySettings() { m_main.ApplyDisplaySettings(); }
    void RefreshCategories() { m_main.FillCategoryList(); }
    void RefreshCustomFieldLabels() { m_details.RefreshCustomFieldLabels(); }
    void UpdateWebLoginAvailability() { m_main.UpdateWebLoginAvailability(); }
    bool EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    bool IsEditFocused() const;
    bool CanUndo() const;
    bool CanPaste() const;
    void FocusFirstName();
    void ShowMainPage();
    void ShowDetailsPage();

    void RememberInitialSize();
    QSize InitialSize() const { return m_initial.size(); }
    // The sheet's initial width and its initial height plus delta; the Notes
    // box and the linked-events list take the difference.
    void GrowBy(int delta);
    void RestoreInitialSize();

    // Nothing ends the embedded sheet.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    void BuildControls() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CContactMainEditPage m_main;
    CContactDetailsEditPage m_details;
    QRect m_initial;
};
