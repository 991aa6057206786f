// CDlgSrchConflicts: the window without buttons that shows while a
// double-booking query runs outside the event dialog; it shows while the
// object lives.
#pragma once

#include <string>

#include "app/EventEditors.h"
#include "platform/ui/Dialog.h"

constexpr int IDC_CONFLICT_ANIMATION = 370;
constexpr int IDC_CONFLICT_STATUS = 366;

class CDlgSrchConflicts : public CDialog, public IConflictProgress {
public:
    CDlgSrchConflicts();
    ~CDlgSrchConflicts() override;
    void SetText(const std::string& text) override;
    void StopAnimation() override;

protected:
    void BuildControls() override;
};
