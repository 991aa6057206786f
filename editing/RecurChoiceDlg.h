// The three small dialogs that ask which occurrences of a recurring event a
// delete, edit or move applies to. Each answers with the id of the button
// pressed: kScopeThis (8, "&One"), kScopeAll (11, "&All"), kScopeFuture
// (577, "&Future") or IDCANCEL (also Escape).
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CRecurChoiceDlg : public CDialog {
public:
    // verb: "delete", "edit" or "move".
    CRecurChoiceDlg(uint32_t templateId, const std::string& caption, const std::string& verb, QWidget* parent);
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void BuildControls() override;

private:
    std::string m_caption;
    std::string m_verb;
};

class CRecurDeleteDialog : public CRecurChoiceDlg {
public:
    explicit CRecurDeleteDialog(QWidget* parent = nullptr)
        : CRecurChoiceDlg(218, "Delete recurring event", "delete", parent)
    {
    }
};

class CRecurEditDialog : public CRecurChoiceDlg {
public:
    explicit CRecurEditDialog(QWidget* parent = nullptr) : CRecurChoiceDlg(222, "Edit Recurring Event", "edit", parent)
    {
    }
};

class CRecurDropDialog : public CRecurChoiceDlg {
public:
    explicit CRecurDropDialog(QWidget* parent = nullptr) : CRecurChoiceDlg(223, "Move Recurring Event", "move", parent)
    {
    }
};
