/*
 * Draws a row or column of header items and turns presses on it into selecting, moving and
 * resizing, told to an owner when there is one. Each mouse handler converts its point with
 * ToHeaderUnits and asks a HeaderLayout made from the current items what lies there. A press
 * starts a drag in m_drag and takes the mouse capture, moves set the cursor and report tracking,
 * and a drag changes m_items only on release. Sizes and scroll offsets are in units of m_mapMode,
 * whereas PaintItem works in pixels. Text measurements are kept per thread.
 */
#include "views/framework/TableHeadCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <QMouseEvent>

#include "res/images/ImageIDs.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/ScrollCtrl.h"

namespace {

constexpr COLORREF kButtonFace = MakeColorRef(233, 234, 253);
constexpr COLORREF kOddItem = MakeColorRef(255, 255, 230);
constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr COLORREF kRedText = MakeColorRef(255, 0, 0);
// Least sizes along the head that a resize drag can give an item, the width for a horizontal head
// and the height for a vertical one; OnMouseMove and OnLButtonUp both apply them.
constexpr int32_t kMinWidth = 30;
constexpr int32_t kMinHeight = 40;

// A copy of base with the asked changes. Italic is toggled, so an italic base turns upright and
// the variant stands out either way; without underline an underline of the base stays, and a
// weight of 0 keeps the base's weight.
CFont Derived(const CFont& base, bool invertItalic, bool underline, int32_t weight = 0)
{
    LOGFONT font = base.GetLogFont();
    if (invertItalic)
        font.lfItalic = font.lfItalic ? 0 : 1;
    if (underline)
        font.lfUnderline = 1;
    if (weight != 0)
        font.lfWeight = weight;
    CFont made;
    made.CreateFontIndirect(font);
    return made;
}

// A text's width in font on dc. A head measures all its texts at each paint
// to choose between long and short ones, and a paint's context measures
// afresh; the width depends on the font, the map mode and the resolution
// alone, so it is kept per thread. Selects font into dc when it measures.
int32_t HeadTextWidth(CDC& dc, const CFont& font, const std::string& text)
{
    struct Widths {
        LOGFONT font;
        int mapMode;
        int dpiX;
        int dpiY;
        std::unordered_map<std::string, int32_t> ofText;
    };
    // Both limits bound the memory: a ninth font pushes out the one kept longest, and a full table
    // of texts is emptied and filled again.
    constexpr size_t kFontsKept = 8;
    constexpr size_t kTextsKept = 1024;
    thread_local std::vector<Widths> kept;
    const LOGFONT& logFont = font.GetLogFont();
    const int mapMode = dc.GetMapMode();
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Widths& each) {
        return each.mapMode == mapMode && each.dpiX == dpiX && each.dpiY == dpiY && each.font == logFont;
    });
    if (found == kept.end()) {
        if (kept.size() >= kFontsKept)
            kept.erase(kept.begin());
        kept.push_back(Widths{logFont, mapMode, dpiX, dpiY, {}});
        // push_back may move the vector's elements, so the iterator is taken anew.
        found = kept.end() - 1;
    }
    auto& widths = found->ofText;
    if (const auto known = widths.find(text); known != widths.end())
        return known->second;
    if (widths.size() >= kTextsKept)
        widths.clear();
    // A width that is already known returns before this, so the font in dc afterwards depends on
    // what was kept; callers must select their own font or restore the context.
    dc.SelectObject(font);
    const int32_t width = dc.GetTextExtent(text).cx;
    widths.emplace(text, width);
    return width;
}

void Line(CDC& dc, int x1, int y1, int x2, int y2)
{
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

}  // namespace

// ---------------------------------------------------------------------------
// HeaderLayout

int32_t HeaderLayout::SizeOf(int32_t i) const
{
    // The index is not checked here; callers pass one inside the list.
    const HeaderItem& item = m_items[static_cast<size_t>(i)];
    return m_horizontal ? item.width : item.height;
}

// Without resizing, the items share the length evenly and hidden ones count too: three items over
// 100 start at 0, 33 and 66. With resizing, the start is the sum of the sizes of the shown items
// before i, and an i past the end gives the whole sum.
int32_t HeaderLayout::ItemStart(int32_t i) const
{
    const auto count = static_cast<int32_t>(m_items.size());
    if (count == 0)
        return 0;
    // The product is formed in 64 bits, as index times length could exceed 32.
    if (!m_resizable)
        return static_cast<int32_t>(static_cast<int64_t>(i) * m_length / count);
    int32_t start = 0;
    for (int32_t j = 0; j < i && j < count; ++j)
        if (m_items[static_cast<size_t>(j)].shown)
            start += SizeOf(j);
    return start;
}

// An item that is hidden or out of range has no extent, so its end is its start. Evenly shared
// items end on their last unit, 32, 65 and 99 for three over 100, whereas a resizable item ends
// where the next one starts.
int32_t HeaderLayout::ItemEnd(int32_t i) const
{
    const auto count = static_cast<int32_t>(m_items.size());
    if (i < 0 || i >= count || !m_items[static_cast<size_t>(i)].shown)
        return ItemStart(i);
    if (!m_resizable)
        return static_cast<int32_t>(static_cast<int64_t>(i + 1) * m_length / count - 1);
    return ItemStart(i) + SizeOf(i);
}

int32_t HeaderLayout::LastShown() const
{
    for (auto i = static_cast<int32_t>(m_items.size()) - 1; i >= 0; --i)
        if (m_items[static_cast<size_t>(i)].shown)
            return i;
    return -1;
}

// The margin on both sides of each item is left to ItemBorderAt. With items of 50 and 70 and a
// margin of 4, position 20 is in item 0 and 54 in item 1, while 46 to 53 give -1.
int32_t HeaderLayout::ItemAt(int32_t position, int32_t margin) const
{
    const int32_t last = static_cast<int32_t>(m_items.size()) - 1;
    if (last < 0 || position < ItemStart(0) + margin || position > ItemEnd(last) - margin)
        return -1;
    int32_t start = 0;
    for (int32_t i = 0; i <= last; ++i) {
        if (!m_items[static_cast<size_t>(i)].shown)
            continue;
        const int32_t end = start + SizeOf(i);
        if (position >= start + margin && position < end - margin)
            return i;
        start = end;
    }
    return -1;
}

// A border belongs to the shown item that ends there, as that is the one a drag resizes. With
// items of 50 and 70 and a margin of 4, both 46 to 49 and 50 to 53 give item 0. The left edge of
// the first shown item belongs to none and gives -1.
int32_t HeaderLayout::ItemBorderAt(int32_t position, int32_t margin) const
{
    int32_t start = 0;
    int32_t previous = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(m_items.size()); ++i) {
        if (!m_items[static_cast<size_t>(i)].shown)
            continue;
        const int32_t end = start + SizeOf(i);
        if (position >= end - margin && position < end)
            return i;
        if (position >= start && position < start + margin)
            return previous;
        // Hidden items never get here, so the border at a hidden item goes to the shown item
        // before it.
        previous = i;
        start = end;
    }
    // The outer half of the last border lies past all items: with the sizes above, 120 to 123
    // still take hold of item 1.
    const int32_t last = LastShown();
    if (last >= 0 && position > 0 && position >= start && position < start + margin)
        return last;
    return -1;
}

// ---------------------------------------------------------------------------
// CTableHeadCtrl

CTableHeadCtrl::CTableHeadCtrl(ITableHeadOwner* owner, QWidget* parent)
    : CRetainedWnd(parent), m_textColor(GetSysColor(COLOR_WINDOWTEXT)), m_owner(owner)
{
    setFocusPolicy(Qt::NoFocus);  // clicking a header never takes the focus
    setMouseTracking(true);
    SetBackgroundBrush(CBrush::SysColor(COLOR_BTNFACE));
    // The erase fills the window and the items paint over it: no image of
    // its own until a draw outside a paint needs one.
    SetRetainsOnDemand();
    // The window is as high as a line of its font.
    const int saved = m_mapMode;
    // resize wants pixels, and TextHeight measures in the current map mode, so the mode is MM_TEXT
    // for this one call.
    m_mapMode = MM_TEXT;
    resize(width(), TextHeight(m_font) + 8);
    m_mapMode = saved;
}

CTableHeadCtrl::~CTableHeadCtrl()
{
    // A head destroyed in the middle of a drag must not stay the capture window.
    if (GetCapture() == this)
        ReleaseCapture();
}

// Replaces these four bits together, so a flag passed as false is switched off; other bits of
// m_style stay.
void CTableHeadCtrl::SetStyle(bool horizontal, bool resizable, bool movable, bool selectable)
{
    m_style &= ~(kHorizontal | kResizable | kMovable | kSelectable);
    m_style |= (horizontal ? kHorizontal : 0) | (resizable ? kResizable : 0) | (movable ? kMovable : 0) |
               (selectable ? kSelectable : 0);
}

// Starts over with default items, so texts and sizes have to be set after this call. A negative
// count gives an empty head.
void CTableHeadCtrl::SetItemCount(int32_t count)
{
    m_items.assign(static_cast<size_t>(std::max(0, count)), HeaderItem{});
}

HeaderLayout CTableHeadCtrl::Layout() const
{
    return HeaderLayout(m_items, IsHorizontal(), (m_style & kResizable) != 0, IsHorizontal() ? m_width : m_height);
}

void CTableHeadCtrl::SetWidth(int32_t width)
{
    if (width == m_width)
        return;
    m_width = width;
    // In a vertical head the width runs across the items and is common to them all; in a
    // horizontal one each item keeps its own width. SetHeight does the same for the other axis.
    if (!IsHorizontal())
        for (HeaderItem& item : m_items)
            item.width = width;
    Invalidate(true);
}

void CTableHeadCtrl::SetHeight(int32_t height)
{
    if (height == m_height)
        return;
    m_height = height;
    if (IsHorizontal())
        for (HeaderItem& item : m_items)
            item.height = height;
    Invalidate(true);
}

void CTableHeadCtrl::SetSelectedItem(int32_t index)
{
    m_selected = index;
    Invalidate(true);
}

void CTableHeadCtrl::Scroll(int32_t x, int32_t y)
{
    // Paints what is still pending at the old offset first, as the pixels moved below must be up
    // to date.
    UpdateWindow();
    CConversionDC conversion(m_mapMode, 0, 0);
    // Both offsets are converted whole and then subtracted. Converting the difference instead
    // would let rounding errors add up over many small scrolls.
    const POINT before = conversion.ToDevice(POINT{m_scrollX, m_scrollY});
    const POINT after = conversion.ToDevice(POINT{x, y});
    ScrollWindow(after.x - before.x, after.y - before.y);
    m_scrollX = x;
    m_scrollY = y;
}

void CTableHeadCtrl::SetScrollOffset(int32_t x)
{
    if (x != m_scrollX)
        Scroll(x, m_scrollY);
}

void CTableHeadCtrl::SetScrollPos(int32_t y)
{
    if (y != m_scrollY)
        Scroll(m_scrollX, y);
}

int32_t CTableHeadCtrl::TextHeight(const CFont& font) const
{
    // Every head measures its font when made and when given one: resolving
    // a font for a fresh context costs more than the rest of a small head's
    // paint, and the answer depends on the font, the map mode and the
    // resolution of the controls' images alone.
    struct Known {
        LOGFONT font;
        int mapMode;
        int dpiX;
        int dpiY;
        int32_t height;
    };
    thread_local std::vector<Known> known;
    const LOGFONT& logFont = font.GetLogFont();
    CConversionDC conversion(m_mapMode, 0, 0);
    const DCMapping& mapping = conversion.Mapping();
    for (const Known& each : known)
        if (each.mapMode == m_mapMode && each.dpiX == mapping.dpiX && each.dpiY == mapping.dpiY &&
            each.font == logFont)
            return each.height;
    conversion.DC().SelectObject(font);
    const int32_t extent = conversion.DC().GetTextExtent("My").cy;
    // In MM_LOENGLISH y grows upwards, so a height downwards is negative, as OnSize gets it too.
    const int32_t height = m_mapMode == MM_LOENGLISH ? -extent : extent;
    if (known.size() >= 8)
        known.erase(known.begin());
    known.push_back(Known{logFont, m_mapMode, mapping.dpiX, mapping.dpiY, height});
    return height;
}

void CTableHeadCtrl::SetFont(const CFont& font, bool redraw)
{
    m_font = font;
    const int32_t height = TextHeight(font);
    // The padding follows the sign: a text height of 15 makes 23, and one of -15 makes -23.
    // SetHeight repaints when the height changes, whatever redraw says.
    SetHeight(height + (height < 0 ? -8 : 8));
    if (redraw)
        Invalidate(true);
}

void CTableHeadCtrl::OnSize(int width, int height)
{
    CConversionDC conversion(m_mapMode, m_scrollX, m_scrollY);
    // Two corners are converted and subtracted, so the scroll offset in the mapping cancels out
    // and only the size is left.
    const POINT origin = conversion.ToLogical(POINT{0, 0});
    const POINT corner = conversion.ToLogical(POINT{width, height});
    SetWidth(corner.x - origin.x);
    SetHeight(corner.y - origin.y);
}

POINT CTableHeadCtrl::ToHeaderUnits(POINT device) const
{
    return CConversionDC(m_mapMode, m_scrollX, m_scrollY).ToLogical(device);
}

// The coordinate along the head of a point in header units, on the screen; this is the form in
// which the owner gets tracking positions.
int32_t CTableHeadCtrl::ToScreen(POINT headerPoint) const
{
    const POINT device = CConversionDC(m_mapMode, m_scrollX, m_scrollY).ToDevice(headerPoint);
    return Along(ClientToScreen(device));
}

// One shown item whose text does not fit switches the whole head to short texts, so long and short
// ones are not mixed by width. An item of width 60 has 56 to offer; an icon 16 wide takes 21 of
// them, so a text over 35 is too long.
bool CTableHeadCtrl::UsesShortTexts(CDC& dc) const
{
    const CFont alternate = Derived(m_font, true, false);
    // Measuring may select other fonts, which the restore below undoes for OnPaint.
    const int saved = dc.SaveDC();
    bool useShort = false;
    for (const HeaderItem& item : m_items) {
        if (!item.shown)
            continue;
        int32_t needed = HeadTextWidth(dc, (item.flags & HeaderItem::kAlternateFont) ? alternate : m_font, item.text);
        if ((item.flags & HeaderItem::kHasIcon) && item.icon != nullptr)
            needed += item.icon->GetWidth() + 5;
        if (item.width - 4 < needed) {
            useShort = true;
            break;
        }
    }
    dc.RestoreDC(saved);
    return useShort;
}

void CTableHeadCtrl::OnEraseBkgnd(CDC& dc)
{
    dc.FillSolidRect(dc.GetClipBox(), GetSysColor(COLOR_BTNFACE));
}

void CTableHeadCtrl::OnPaint(CDC& dc)
{
    // Rebuilt at each paint, with the index, pixel rectangle and caption of each shown item.
    m_painted.clear();
    CDCOriginScope scope(dc, m_scrollX, m_scrollY, m_mapMode);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(m_font);
    const bool useShort = UsesShortTexts(dc);
    POINT at{0, 0};
    int32_t shownSoFar = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const HeaderItem& item = m_items[i];
        if (!item.shown)
            continue;
        CRect rect(at.x, at.y, at.x + item.width, at.y + item.height);
        dc.LPtoDP(&rect);
        // A map mode whose y grows upwards turns top and bottom round in the conversion.
        rect.NormalizeRect();
        // An item without a short text keeps its long one and is clipped when drawn.
        const std::string& caption = useShort && !item.shortText.empty() ? item.shortText : item.text;
        m_painted.push_back(HeaderItemPaint{static_cast<int32_t>(i), rect, caption});
        // Everything of an item is drawn in pixels.
        const int saved = dc.SaveDC();
        // rect is already in device pixels, so mapping and origins are reset or it would be
        // converted twice. The restore after PaintItem brings the mapping back for the next item.
        dc.SetMapMode(MM_TEXT);
        dc.SetViewportOrg(0, 0);
        dc.SetWindowOrg(0, 0);
        // The stripes follow the count of shown items, not the index, so they still alternate when
        // an item between is hidden.
        PaintItem(dc, item, rect, caption, shownSoFar % 2 == 1, static_cast<int32_t>(i) == m_selected);
        dc.RestoreDC(saved);
        ++shownSoFar;
        if (IsHorizontal())
            at.x += item.width;
        else
            at.y += item.height;
    }
}

void CTableHeadCtrl::PaintItem(CDC& dc, const HeaderItem& item, const CRect& rect, const std::string& caption,
                               bool odd, bool selected)
{
    if (item.flags & HeaderItem::kButton) {
        dc.FillSolidRect(rect, kButtonFace);
        // Raised, or pressed when selected; the highlight is COLOR_3DHIGHLIGHT.
        const COLORREF lightEdge = selected ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT);
        // When selected, the dark edge takes the colour of the face and vanishes, while the shadow
        // moves to the left and top edges.
        const COLORREF darkEdge = selected ? kButtonFace : GetSysColor(COLOR_BTNSHADOW);
        dc.SelectObject(CPen(PS_SOLID, 1, lightEdge));
        Line(dc, rect.left, rect.bottom - 1, rect.left, rect.top);
        Line(dc, rect.left, rect.top, rect.right, rect.top);
        dc.SelectObject(CPen(PS_SOLID, 1, darkEdge));
        // Two lines make the edge, the inner one shorter by a pixel at each end: for a rectangle
        // of 100 by 20 at the origin the bottom runs from 0 to 100 at y 19 and from 1 to 99 at y
        // 18.
        for (int32_t inset = 1; inset <= 2; ++inset) {
            Line(dc, rect.left + inset - 1, rect.bottom - inset, rect.right - inset + 1, rect.bottom - inset);
            Line(dc, rect.right - inset, rect.top + inset - 1, rect.right - inset, rect.bottom - inset + 1);
        }
    } else {
        dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
        dc.SelectObject(CBrush(odd ? kOddItem : kWhite));
        dc.Rectangle(rect);
    }

    // The leftmost place for the caption; an icon pushes it right. An icon 16 wide in an item at 0
    // puts it at 23 in a horizontal head and at 22 in a vertical one.
    int32_t textLeft = rect.left;
    const bool horizontal = IsHorizontal();
    if ((item.flags & HeaderItem::kHasIcon) && item.icon != nullptr && m_showIcons) {
        const int32_t iconTop = horizontal ? rect.top + (rect.Height() - item.icon->GetHeight()) / 2 : rect.top + 4;
        item.icon->DrawTrans(dc, rect.left + 4, iconTop);
        textLeft = rect.left + 4 + item.icon->GetWidth() + 2 + (horizontal ? 1 : 0);
    }

    dc.SetTextColor((item.flags & HeaderItem::kRed) ? kRedText : m_textColor);
    // Underlining wins when an item has both flags.
    if (item.flags & HeaderItem::kUnderlined)
        dc.SelectObject(Derived(m_font, false, true));
    else if (item.flags & HeaderItem::kAlternateFont)
        dc.SelectObject(Derived(m_font, true, false));
    else
        dc.SelectObject(m_font);

    if (horizontal) {
        const CSize extent = dc.GetTextExtent(caption);
        int32_t x = rect.left + 3;
        if (item.flags & HeaderItem::kCentred)
            x = rect.left + (rect.Width() - extent.cx) / 2;
        else if (item.flags & HeaderItem::kRight)
            x = rect.right - 3 - extent.cx;
        // A centred or right-aligned caption wider than its item would start left of it; this
        // keeps its beginning in view and lets the clip cut the end.
        x = std::max(x, textLeft);
        const int32_t y = rect.top + (rect.Height() - extent.cy) / 2 + 1;
        const CRect clip(rect.left, rect.top, rect.right - 2, rect.bottom);
        dc.ExtTextOut(x, y, ETO_CLIPPED, &clip, caption);
        return;
    }
    // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
    uint32_t format = DT_WORDBREAK | DT_NOPREFIX;
    if (item.flags & HeaderItem::kCentred)
        format |= DT_CENTER;
    else if (item.flags & HeaderItem::kRight)
        format |= DT_RIGHT;
    CRect box(std::max(rect.left + 4, textLeft), rect.top + 4, rect.right - 2, rect.bottom);
    // DT_CALCRECT changes the rectangle it is given, so a copy is measured: box stays whole for
    // the drawing, and the copy's bottom tells where the second text starts.
    CRect measured = box;
    dc.DrawText(caption, measured, format | DT_CALCRECT);
    dc.DrawText(caption, box, format);
    if (!item.text2.empty()) {
        // Weight 400 is normal, so the second text is not bold even when the head's font is.
        dc.SelectObject(Derived(m_font, false, false, 400));
        CRect below(box.left, measured.bottom, box.right, rect.bottom);
        dc.DrawText(item.text2, below, format);
    }
}

void CTableHeadCtrl::OnLButtonDown(uint32_t, POINT point)
{
    const POINT at = ToHeaderUnits(point);
    const HeaderLayout layout = Layout();
    const int32_t position = Along(at);
    const int32_t item = layout.ItemAt(position, kEdgeMargin);
    if (m_style & kSelectable) {
        // m_selected is set before the owner is told, so the owner finds the new selection in
        // place.
        if (IsItem(item)) {
            m_selected = item;
            if (m_owner != nullptr)
                m_owner->OnHeaderClick(item);
        }
    } else if (IsItem(item) && !((m_style & kMovable) && (m_style & kResizable))) {
        if (m_owner != nullptr)
            m_owner->ShowOptions();
    }
    // Moving comes before resizing, and the two do not compete: with the edge margin, a press near
    // a border hits no item and falls through to the resize below.
    if ((m_style & kMovable) && IsItem(item)) {
        // Kind 0 is a move and kind 1 a resize; the last field is the tracked position, which a
        // move does not use.
        m_drag = Drag{0, item, 0};
        SetCapture();
        SetCursor(IDC_SIZEALL);
        return;
    }
    if (m_style & kResizable) {
        const int32_t border = layout.ItemBorderAt(position, kEdgeMargin);
        if (IsItem(border)) {
            SetCapture();
            m_drag = Drag{1, border, position};
            SetCursor(IsHorizontal() ? IDC_HEADER_SIZE_WE : IDC_HEADER_SIZE_NS);
            if (m_owner != nullptr)
                m_owner->OnHeaderTrackBegin(border, ToScreen(at));
        }
    }
}

void CTableHeadCtrl::OnMouseMove(uint32_t, POINT point)
{
    const POINT at = ToHeaderUnits(point);
    const HeaderLayout layout = Layout();
    const int32_t position = Along(at);
    const uint32_t sizeCursor = IsHorizontal() ? IDC_HEADER_SIZE_WE : IDC_HEADER_SIZE_NS;
    // Without a drag the pointer only hints at where a border can be taken hold of.
    if (GetCapture() != this || !m_drag) {
        if ((m_style & kResizable) && IsItem(layout.ItemBorderAt(position, kEdgeMargin)))
            SetCursor(sizeCursor);
        else if (GetCursor() != IDC_ARROW)
            SetCursor(IDC_ARROW);
        return;
    }
    if (m_drag->kind == 0) {
        const int32_t over = layout.ItemAt(position, kEdgeMargin);
        const int32_t last = static_cast<int32_t>(m_items.size()) - 1;
        // Past the last item counts as a drop at the end. The test below is the one OnLButtonUp
        // makes, so the cursor shows whether a release here would move the item; change both
        // together.
        const bool beyond = position > layout.ItemEnd(last);
        if ((over < 0 || over == m_drag->item) && !beyond)
            SetCursor(position < layout.ItemStart(0) ? IDC_NO : IDC_SIZEALL);
        else
            SetCursor(IsHorizontal() ? IDC_UPARROW : IDC_HEADER_DROP);
        return;
    }
    SetCursor(sizeCursor);
    const int32_t start = layout.ItemStart(m_drag->item);
    const int32_t least = IsHorizontal() ? kMinWidth : kMinHeight;
    // An item starting at 100 in a horizontal head tracks at 130 when the pointer is at 110, as it
    // cannot go below 30. The item itself keeps its size until the release.
    m_drag->tracked = start + std::max(position - start, least);
    POINT tracked = at;
    (IsHorizontal() ? tracked.x : tracked.y) = m_drag->tracked;
    if (m_owner != nullptr)
        m_owner->OnHeaderTrack(m_drag->item, ToScreen(tracked));
}

void CTableHeadCtrl::OnLButtonUp(uint32_t, POINT point)
{
    if (GetCapture() != this || !m_drag)
        return;
    // Copied and then cleared before the owner is told, so that calls from its callbacks find no
    // drag under way.
    const Drag drag = *m_drag;
    const POINT at = ToHeaderUnits(point);
    const HeaderLayout layout = Layout();
    const int32_t position = Along(at);
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    m_drag.reset();
    if (drag.kind == 0) {
        const int32_t over = layout.ItemAt(position, kEdgeMargin);
        const int32_t last = static_cast<int32_t>(m_items.size()) - 1;
        const bool beyond = position > layout.ItemEnd(last);
        if ((over < 0 || over == drag.item) && !beyond)
            return;
        // Here over is negative only when the pointer is past the end, so the last place is meant.
        const int32_t target = over >= 0 ? over : last;
        if (target == drag.item || !IsItem(target))
            return;
        const HeaderItem moved = m_items[static_cast<size_t>(drag.item)];
        // target is the index after the removal: in A B C D, dragging item 0 onto 2 gives B C A D,
        // and dragging item 2 onto 0 gives C A B D. The owner gets these same two indices and must
        // remove and insert in the same order.
        m_items.erase(m_items.begin() + drag.item);
        m_items.insert(m_items.begin() + target, moved);
        if (m_owner != nullptr)
            m_owner->OnHeaderItemMoved(drag.item, target);
        Invalidate(true);
        return;
    }
    const int32_t least = IsHorizontal() ? kMinWidth : kMinHeight;
    // With an item starting at 100 in a horizontal head, a release at 180 gives a width of 80 and
    // one at 110 gives 30. The upper limit is applied here only, not while tracking.
    const int32_t size = std::clamp(position - layout.ItemStart(drag.item), least, kMaxItemSize);
    HeaderItem& item = m_items[static_cast<size_t>(drag.item)];
    (IsHorizontal() ? item.width : item.height) = size;
    if (m_owner != nullptr)
        m_owner->OnHeaderTrackEnd(drag.item, size);
    Invalidate(true);
}

void CTableHeadCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    DeliverDoubleClick(*this, *event);
}

void CTableHeadCtrl::OnLButtonDblClk(uint32_t, POINT point)
{
    // No margin here, so a double click near a border still counts for the item it falls on.
    const int32_t item = Layout().ItemAt(Along(ToHeaderUnits(point)), 0);
    if ((m_style & kSelectable) && IsItem(item) && m_owner != nullptr)
        m_owner->OnHeaderDoubleClick(item);
}
