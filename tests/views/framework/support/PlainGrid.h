// A column grid whose view operations give fixed answers: no operation
// range, columns are names, a moved box stays where it was pressed and
// coordinates are not snapped. For tests and benchmarks of the grid itself.
#pragma once

#include "views/framework/MultiColumnCtrl.h"

class CPlainGrid : public CMultiColumnCtrl {
public:
    using CMultiColumnCtrl::CMultiColumnCtrl;
    bool CurrentOperationRange(GridSelection&) override { return false; }
    bool ColumnsAreNames() override { return true; }
    void MoveRect(CRect& rect, const CRect& pressed, POINT, POINT, bool& allowed) override
    {
        rect = pressed;
        allowed = true;
    }
    int32_t SnapToCell(int32_t, int32_t coordinate, int32_t, int32_t, int32_t) override { return coordinate; }
};
