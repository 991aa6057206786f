// The two small size dialogs of the View menu: the column width of the
// column views ("Set Column Widths", with automatic fitting) and the row
// height of the planner ("Set Row Height", with a height that fits the
// window). The caller fills the members, runs DoModal and on IDOK applies
// them; the members then hold values inside the limits below.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"

class QLineEdit;

// Column widths in hundredths of an inch, as the column views keep them;
// the day view widens any narrower column to the lower limit.
inline constexpr int32_t kColumnWidthMin = 100;
inline constexpr int32_t kColumnWidthMax = 1000;
// Planner row heights in pixels.
inline constexpr uint32_t kRowHeightMin = 40;
inline constexpr uint32_t kRowHeightMax = 1000;

class CColWidthDlg : public CDialog {
public:
    enum { IDD = 176, IDC_WIDTH = 156, IDC_AUTO_SIZE = 397 };

    explicit CColWidthDlg(QWidget* parent = nullptr);

    // The start value is brought into the limits, so that a view whose
    // fitted columns are wider or narrower can still be confirmed.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    int32_t width = 0;   // hundredths of an inch
    int autoSize = 1;    // fit the columns to the window

protected:
    void BuildControls() override;

private:
    // Typing a width asks for that width: Auto Size goes off.
    void OnWidthEdited();
};

class CRowHeightDlg : public CDialog {
public:
    enum { IDD = 430, IDC_HEIGHT = 329, IDC_FIT_TO_SCREEN = 678 };

    explicit CRowHeightDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    uint32_t height = kRowHeightMin;  // pixels
    // The row height that fits the view's window (Fit to Screen).
    std::function<uint32_t()> fitToScreenHeight;

protected:
    void BuildControls() override;
};
