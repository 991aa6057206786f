/*
 * Fills the client area, draws an optional bottom line and puts one line of text over both, all
 * from the members as they stand at paint time.
 */
#include "views/framework/TextDisplay.h"

CTextDisplay::CTextDisplay(QWidget* parent)
    : CRetainedWnd(parent), m_textColor(GetSysColor(COLOR_WINDOWTEXT)), m_backgroundColor(GetSysColor(COLOR_BTNFACE))
{
    // The paint fills the whole window: no image of its own until needed.
    SetRetainsOnDemand();
}

void CTextDisplay::SetFont(const CFont* font)
{
    m_font = font;
    Invalidate(true);
}

void CTextDisplay::SetText(const std::string& text)
{
    if (text == GetWindowText())
        return;
    SetWindowText(text);
    Invalidate(true);
}

void CTextDisplay::OnPaint(CDC& dc)
{
    const int saved = dc.SaveDC();
    if (m_font != nullptr)
        dc.SelectObject(*m_font);
    CRect client = GetClientRect();
    dc.FillSolidRect(client, m_backgroundColor);
    // client.bottom is the first row outside the window, so the line goes one row up: at y 19 for
    // a client height of 20.
    if (m_bottomLine) {
        dc.SelectObject(CPen(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW)));
        dc.MoveTo(client.left, client.bottom - 1);
        dc.LineTo(client.right, client.bottom - 1);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColor);
    dc.DrawText(GetWindowText(), client, m_format | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    dc.RestoreDC(saved);
}
