// "Missing Names": the names of a saved schedule view that the current server
// no longer knows, listed in the order given.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QListWidget;

constexpr int IDC_MISSING_NAMES = 136;

class CMissingNamesDlg : public CDialog {
public:
    explicit CMissingNamesDlg(QWidget* parent = nullptr);
    // The caller keeps owning the texts; set before the dialog runs.
    void SetNames(const std::vector<std::string>* names) { m_names = names; }
    bool OnInitDialog() override;
    QListWidget* GetList() const { return m_list; }

protected:
    void BuildControls() override;

private:
    const std::vector<std::string>* m_names = nullptr;
    QListWidget* m_list = nullptr;
};
