// Numeric ids of the program's bitmap and cursor resources.
#pragma once

#include <cstdint>

// 16 x 16 event icons, white is transparent.
constexpr uint32_t IDB_EVENT_RECURRING = 245;
constexpr uint32_t IDB_EVENT_PRIVATE = 246;
constexpr uint32_t IDB_EVENT_REMINDER = 247;
constexpr uint32_t IDB_EVENT_AGENDA = 248;
constexpr uint32_t IDB_EVENT_ATTENDEES = 249;
constexpr uint32_t IDB_EVENT_WEBLINK = 310;
constexpr uint32_t IDB_EVENT_CONTACTS = 362;
constexpr uint32_t IDB_EVENT_WEB_AVAILABLE = 447;
constexpr uint32_t IDB_EVENT_WEB_FULL = 448;

// 16 x 16 icons on a transparent ground: the names palette's mark of a shown
// name.
constexpr uint32_t IDI_NAME_SHOWN = 228;

// Cursors of the headers: sizing an item across, sizing it down, and the
// place where a moved item of a vertical header drops.
constexpr uint32_t IDC_HEADER_SIZE_WE = 30980;
constexpr uint32_t IDC_HEADER_SIZE_NS = 30981;
constexpr uint32_t IDC_HEADER_DROP = 427;
