// CGridControl: a small window of cells in rows and columns, each with a
// short centred text, that a click selects or deselects unless the cell is
// disabled; every click inside the grid tells the parent window (WM_COMMAND
// with the control's id). Dialogs create it by its class name "Quendra Grid
// Control" once RegisterWindowClass has run.
//
// Where the cells lie and which cell a point hits are decided by
// GridCellRect and GridHitTest, which tests call without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/RetainedWnd.h"
#include "platform/ui/WindowClass.h"

inline constexpr char kGridControlClass[] = "Quendra Grid Control";

class CGridItem {
public:
    virtual ~CGridItem() = default;

    int32_t selected = 0;
    int32_t enabled = 1;
    std::string text;
};

// The rectangle of cell (column, row) in area, inside the grid lines; empty
// when the grid has no columns or no rows.
CRect GridCellRect(const CRect& area, int32_t columns, int32_t rows, int32_t column, int32_t row);
// The cell under point; false when it lies outside the grid (or the grid or
// its area is empty).
bool GridHitTest(const CRect& area, int32_t columns, int32_t rows, POINT point, int32_t& column, int32_t& row);

class CGridControl : public CRetainedWnd {
public:
    explicit CGridControl(QWidget* parent = nullptr);
    ~CGridControl() override;

    // Registers the class; its atom, or 0 when that fails (also when it is
    // registered already).
    static ATOM RegisterWindowClass();

    // Replaces the cells by columns x rows new ones (enabled, not selected,
    // no text). A negative count or 2^28 cells or more throws
    // std::bad_alloc; the old cells are gone by then and the grid has none.
    // Neither redraws nor notifies.
    void SetGridSize(int32_t columns, int32_t rows);
    // The spare cell for a position outside the grid or while there are no cells.
    CGridItem* GetItem(int32_t column, int32_t row);
    void GetCellRect(int32_t column, int32_t row, CRect* rect) const;

    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }
    bool HasCells() const { return m_cells != nullptr; }
    const CRect& GetArea() const { return m_area; }
    // Set when the control was made through its window class and belongs to
    // its parent window.
    bool IsSelfDeleting() const { return m_selfDelete; }

    // What a left click at point does (mouse presses come here).
    void OnLButtonDown(POINT point);

protected:
    void OnPaint(CDC& dc) override;
    void OnSize(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selfDelete = false;
    std::unique_ptr<std::vector<CGridItem>> m_cells;
    CGridItem m_spare;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    CRect m_area;
};
