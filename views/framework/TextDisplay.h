// CTextDisplay: one line of text on a flat background, with its own colours,
// alignment and an optional separator line along its bottom; the date
// heading of the schedule views and similar captions. It repaints only when
// the text really changes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/RetainedWnd.h"

class CTextDisplay : public CRetainedWnd {
public:
    explicit CTextDisplay(QWidget* parent = nullptr);

    // Not owned; must outlive the window. nullptr: the default font.
    void SetFont(const CFont* font);
    const CFont* GetFont() const { return m_font; }
    // A different text is shown (the whole window repainted); the same text
    // changes nothing.
    void SetText(const std::string& text);
    std::string GetText() const { return GetWindowText(); }

    // Set by the owner after creation.
    uint32_t m_format = DT_LEFT;
    COLORREF m_textColor;
    COLORREF m_backgroundColor;
    bool m_bottomLine = false;

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC&) override {}

private:
    const CFont* m_font = nullptr;
};
