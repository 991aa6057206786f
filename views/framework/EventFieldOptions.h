// CEventFieldOptions: the field choice that grids and event drawers work
// with, copied from a view's option record (or the printing defaults).
#pragma once

#include <cstdint>
#include <string>

class ViewData;

class CEventFieldOptions {
public:
    static constexpr int32_t kPlannerMode = 2;

    // The printing defaults: every event field, contact name and phones,
    // all four bits.
    CEventFieldOptions();
    // From an option record; mode kPlannerMode for the planner, anything
    // else for a column view.
    CEventFieldOptions(const ViewData& data, int32_t mode);

    // Copies the four texts; the bits come from the planner record in
    // planner mode, else from a day or week record.
    void LoadFromViewData(const ViewData& data, int32_t mode);

    bool operator==(const CEventFieldOptions&) const = default;

    // Layout numbers of the event box. The first two are carried along
    // unread by the drawers.
    int32_t reserved1 = 13;
    int32_t reserved2 = -16;
    int32_t rightMargin = 1;
    int32_t iconRowGap = 0;
    int32_t leftMargin = 3;
    int32_t topMargin = 0;
    int32_t iconGap = 3;  // after the icons

    std::string eventCodes;
    std::string eventFlags;
    std::string contactCodes;
    std::string contactFlags;

    bool smallIcons = true;
    bool totalContacts = true;
    bool totalNames = true;
    bool personOnly = true;
};
