// CTableHeadCtrl: the header strip above or beside a grid (the name or day
// captions of the column views, the planner's day and name captions, the
// month header). It keeps its own items, lays them out across (horizontal)
// or down (vertical), paints them in two styles, scrolls in step with its
// grid, and lets the user click, double-click, resize and reorder items,
// reporting each to its owner view. The views' headers only fill the items.
//
// Where the items lie is decided by HeaderLayout, which tests use without a
// window. A header without items has no item anywhere (-1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Images.h"
#include "platform/ui/RetainedWnd.h"

struct HeaderItem {
    // Flag bits.
    static constexpr uint16_t kCentred = 0x01;
    static constexpr uint16_t kRight = 0x02;
    static constexpr uint16_t kHasIcon = 0x04;
    static constexpr uint16_t kUnderlined = 0x08;
    static constexpr uint16_t kButton = 0x10;
    static constexpr uint16_t kAlternateFont = 0x20;
    static constexpr uint16_t kRed = 0x80;

    uint16_t flags = 0;
    std::string text;
    std::string text2;      // under the text in vertical headers
    std::string shortText;  // when the texts do not fit
    int32_t data = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool shown = true;
    const CTransBmp* icon = nullptr;  // not owned
};

// Item geometry along a header's axis (x across, y down), in its units.
class HeaderLayout {
public:
    HeaderLayout(const std::vector<HeaderItem>& items, bool horizontal, bool resizable, int32_t length)
        : m_items(items), m_horizontal(horizontal), m_resizable(resizable), m_length(length)
    {
    }

    // The item's own size along the axis.
    int32_t SizeOf(int32_t i) const;
    // Resizable: the sizes of the shown items before i; otherwise i x length
    // / count.
    int32_t ItemStart(int32_t i) const;
    // ItemStart for a hidden item; (i + 1) x length / count - 1 when not
    // resizable; else ItemStart plus the size.
    int32_t ItemEnd(int32_t i) const;
    // The shown item whose extent less margin at both ends holds position.
    int32_t ItemAt(int32_t position, int32_t margin) const;
    // The item whose trailing edge is within margin of position.
    int32_t ItemBorderAt(int32_t position, int32_t margin) const;

private:
    int32_t LastShown() const;

    const std::vector<HeaderItem>& m_items;
    bool m_horizontal;
    bool m_resizable;
    int32_t m_length;
};

// What a header asks of and tells its view.
class ITableHeadOwner {
public:
    virtual ~ITableHeadOwner() = default;
    virtual void OnHeaderClick(int32_t index) = 0;
    virtual void ShowOptions() = 0;
    virtual void OnHeaderDoubleClick(int32_t index) = 0;
    virtual void OnHeaderItemMoved(int32_t from, int32_t to) = 0;
    // Positions along the axis in screen pixels.
    virtual void OnHeaderTrackBegin(int32_t index, int32_t screenPosition) = 0;
    virtual void OnHeaderTrack(int32_t index, int32_t screenPosition) = 0;
    virtual void OnHeaderTrackEnd(int32_t index, int32_t newSize) = 0;
};

// One item as painted: its rectangle (device pixels) and the caption shown.
struct HeaderItemPaint {
    int32_t index = 0;
    CRect rect;
    std::string caption;
};

class CTableHeadCtrl : public CRetainedWnd {
public:
    // Style bits.
    static constexpr uint32_t kHorizontal = 0x1;
    static constexpr uint32_t kResizable = 0x2;
    static constexpr uint32_t kMovable = 0x4;
    static constexpr uint32_t kSelectable = 0x8;
    // Press distance from an item's edge, and the smallest and largest sizes
    // a resize gives.
    static constexpr int32_t kEdgeMargin = 6;
    static constexpr int32_t kMaxItemSize = 1000;

    explicit CTableHeadCtrl(ITableHeadOwner* owner, QWidget* parent = nullptr);
    ~CTableHeadCtrl() override;

    void SetStyle(bool horizontal, bool resizable, bool movable, bool selectable);
    uint32_t GetStyle() const { return m_style; }
    bool IsHorizontal() const { return (m_style & kHorizontal) != 0; }
    // count new items in place of the old ones.
    void SetItemCount(int32_t count);
    std::vector<HeaderItem>& Items() { return m_items; }
    const std::vector<HeaderItem>& Items() const { return m_items; }
    HeaderLayout Layout() const;

    virtual void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    void SetSelectedItem(int32_t index);
    int32_t GetSelectedItem() const { return m_selected; }
    // Follow the grid's scrolling (logical units, the negated scroll
    // position, like the grid's drawing origin).
    void SetScrollOffset(int32_t x);
    void SetScrollPos(int32_t y);
    POINT GetScrollOffset() const { return POINT{m_scrollX, m_scrollY}; }
    void SetMapMode(int mode) { m_mapMode = mode; }
    int GetMapMode() const { return m_mapMode; }
    void SetShowIcons(bool show) { m_showIcons = show; }
    // WM_SETFONT: the height becomes that of "My" plus 8.
    void SetFont(const CFont& font, bool redraw);
    const CFont& GetFont() const { return m_font; }
    COLORREF m_textColor;

    // Whether short texts replace the texts of the whole header.
    bool UsesShortTexts(CDC& dc) const;
    // The shown items as the last paint placed them.
    const std::vector<HeaderItemPaint>& GetPainted() const { return m_painted; }

    // The mouse, at client points.
    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnMouseMove(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;
    void OnLButtonDblClk(uint32_t flags, POINT point) override;

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC& dc) override;
    void OnSize(int width, int height) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Drag {
        int32_t kind = 0;  // 0 moving, 1 resizing
        int32_t item = -1;
        int32_t tracked = 0;
    };

    POINT ToHeaderUnits(POINT device) const;
    int32_t Along(POINT point) const { return IsHorizontal() ? point.x : point.y; }
    // A position along the axis in screen pixels.
    int32_t ToScreen(POINT headerPoint) const;
    void Scroll(int32_t x, int32_t y);
    int32_t TextHeight(const CFont& font) const;
    bool IsItem(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(m_items.size()); }
    void PaintItem(CDC& dc, const HeaderItem& item, const CRect& rect, const std::string& caption, bool odd,
                   bool selected);

    ITableHeadOwner* m_owner;
    std::vector<HeaderItem> m_items;
    int32_t m_height = 100;
    int32_t m_width = 0;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    uint32_t m_style = kHorizontal;
    int m_mapMode = MM_TEXT;
    int32_t m_selected = -1;
    bool m_showIcons = false;
    CFont m_font;
    std::optional<Drag> m_drag;
    std::vector<HeaderItemPaint> m_painted;
};
