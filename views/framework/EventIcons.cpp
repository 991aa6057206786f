/*
 * Keeps one shared set of masked event icon bitmaps, built on first use, looked up by ID and reset
 * together.
 */
#include "views/framework/EventIcons.h"

#include <array>

namespace {

std::array<CMaskedBitmap, 9>& Icons()
{
    static std::array<CMaskedBitmap, 9> icons{
        CMaskedBitmap(IDB_EVENT_ATTENDEES), CMaskedBitmap(IDB_EVENT_RECURRING),
        CMaskedBitmap(IDB_EVENT_AGENDA),    CMaskedBitmap(IDB_EVENT_PRIVATE),
        CMaskedBitmap(IDB_EVENT_REMINDER),  CMaskedBitmap(IDB_EVENT_CONTACTS),
        CMaskedBitmap(IDB_EVENT_WEBLINK),   CMaskedBitmap(IDB_EVENT_WEB_AVAILABLE),
        CMaskedBitmap(IDB_EVENT_WEB_FULL)};
    return icons;
}

}  // namespace

const CMaskedBitmap* EventIconBitmap(uint32_t id)
{
    for (const CMaskedBitmap& icon : Icons())
        if (icon.GetID() == id)
            return &icon;
    // An ID outside the set gives null.
    return nullptr;
}

void ResetEventIconBitmaps()
{
    // Resets the elements in place, so pointers handed out earlier still refer to the same
    // objects.
    for (CMaskedBitmap& icon : Icons())
        icon.Reset();
}
