// The contacts view's right pane: the contact editor sheet, who owns, last
// changed and created the record, and the Revert, Save and Save && New
// buttons. The pane owns the edit state of the shown record (changed or not,
// when it was last touched) and the save, revert and ask-on-leave flows; it
// scrolls its content when it is smaller than the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "contacts/ContactEditParts.h"
#include "contacts/ContactEditSheet.h"
#include "contacts/ContactRecordPane.h"
#include "platform/ui/DC.h"
#include "views/framework/ScrollCtrl.h"

class CContactsController;
class CTextDisplay;
class QPushButton;

class CContactQuendraEditCtrl : public CScrollCtrl, public IContactRecordPane, private IContactEditHost {
public:
    static constexpr int kRevertId = 442;
    static constexpr int kSaveId = 443;
    static constexpr int kSaveNewId = 287;
    static constexpr int kModifiedLabelId = 445;
    static constexpr int kOwnerLabelId = 307;
    static constexpr int kCreatedLabelId = 444;
    // The edit is saved when the lock was held this long without a change.
    static constexpr int64_t kAutoSaveSeconds = 600;

    CContactQuendraEditCtrl(IScheduleServer& service, CContactsController* controller, IContactRecordHost& host,
                            QWidget* parent = nullptr);
    ~CContactQuendraEditCtrl() override;

    // IContactRecordPane
    void MarkReady() override;
    void SetContentSize(int width, int height) override;
    void ShowRecord(int32_t contactId) override;
    void ReloadRecord(int32_t contactId) override;
    void ClearRecord() override { ShowRecord(-1); }
    void EndEdit(bool ask) override;
    bool CanLeaveRecord() override;
    void CancelEdit() override;
    void FocusFirstField() override;
    void SetMarked(bool marked) override { m_sheet->SetMarked(marked); }
    void ApplyFonts() override { m_sheet->ApplyDisplaySettings(); }
    void RefreshCategories() override { m_sheet->RefreshCategories(); }
    void RefreshCustomFields() override { m_sheet->RefreshCustomFieldLabels(); }
    void RefreshLinkedEvents() override { m_sheet->DetailsPage().RefreshLinkedEvents(); }
    void UpdateWebLoginAvailability() override { m_sheet->UpdateWebLoginAvailability(); }
    bool IsEditing() const override { return m_editing; }
    int64_t LastEditTime() const override { return m_lastEditTime; }
    int ActivePage() const override { return m_sheet->GetActiveIndex(); }
    bool IsEditFocused() const override { return m_sheet->IsEditFocused(); }
    bool CanUndo() const override { return m_sheet->CanUndo(); }
    bool CanPaste() const override { return m_sheet->CanPaste(); }
    bool IsPageModified(int page) const override;
    void EditUndo() override { m_sheet->EditUndo(); }
    void EditCut() override { m_sheet->EditCut(); }
    void EditCopy() override { m_sheet->EditCopy(); }
    void EditPaste() override { m_sheet->EditPaste(); }
    void ShowMainPage() override { m_sheet->ShowMainPage(); }
    void ShowDetailsPage() override { m_sheet->ShowDetailsPage(); }

    // The buttons' commands. Save answers whether the record left Editing
    // (false: a page refused and the typing stays).
    bool Save();
    void Revert();
    void SaveAndNew();
    // While a save or a question runs, nothing else may end the edit.
    bool IsBusy() const { return m_busy; }

    CContactEditSheet& Sheet() { return *m_sheet; }
    // The time the pane calls now (tests); an empty function: the clock.
    std::function<int64_t()> clock;

    // CScrollCtrl
    void GetExtent(CRect& extent) override;
    int32_t GetHorzLineStep(int32_t minimum, int32_t maximum) override;
    int32_t GetVertLineStep(int32_t minimum, int32_t maximum) override;
    void ScrollTo(int32_t x, int32_t y) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void OnSize(int width, int height) override;
    void OnPaint(CDC& dc) override;

private:
    // IContactEditHost
    int32_t GetCurrentContactId() const override { return m_host.GetCurrentContact(); }
    bool CanEditContacts() const override;
    bool CanAddContacts() const override;
    bool BeginRecordEdit() override;
    void NotifyRecordChanged() override;
    void SetCurrentContactMarked(bool marked) override;
    void TakeFocus() override;
    bool IsServerConnected() const override;

    int64_t Now() const;
    // The sheet shows the contact; what it was loaded from is remembered.
    void LoadSheet(int32_t contactId);
    void EndEditState();
    void UpdateLabels(int32_t contactId);
    void LayoutBelowSheet();
    void Reposition();

    IScheduleServer& m_service;
    CContactsController* m_controller;
    IContactRecordHost& m_host;
    CFont m_font;
    CContactEditSheet* m_sheet = nullptr;
    QPushButton* m_buttons[3] = {};
    CTextDisplay* m_labels[3] = {};  // owner, modified, created
    bool m_ready = false;
    bool m_editing = false;
    bool m_busy = false;
    bool m_asking = false;
    int64_t m_lastEditTime = 0;
    // The stored contact as the sheet last loaded it.
    struct {
        int32_t contactId = -1;
        int32_t revision = 0;
        std::vector<uint8_t> fields;  // RecordFields of it
    } m_base;
    int m_contentWidth = 685;
    int m_contentHeight = 455;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_lastHeight = 0;
};
