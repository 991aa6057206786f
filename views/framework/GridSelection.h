// What a grid reports as its selection.
#pragma once

#include <cstdint>

#include "model/EventInstance.h"

struct GridSelection {
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kEvent = 1;
    static constexpr int32_t kTimeRange = 2;
    // Bit 0 of flags: the view allows viewing the current event.
    static constexpr uint8_t kViewable = 0x01;

    int32_t kind = kNone;
    EventInstance instance;
    uint8_t flags = 0;
};
