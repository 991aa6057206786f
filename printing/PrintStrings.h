// Ids of the string-table texts of the printed reports that have no id of
// their own elsewhere (res/StringTable.cpp holds the texts).
#pragma once

#include <cstdint>

constexpr uint32_t IDS_PRINT_PAGE_OF = 224;  // "Page %d of %d"
constexpr uint32_t IDS_PRINT_WEEKLY_CALENDAR = 241;
constexpr uint32_t IDS_PRINT_SHORT_SUNDAY = 127;  // "Sun"; the next days follow two ids apart
constexpr uint32_t IDS_PRINT_AGENDA_FOR = 34301;
constexpr uint32_t IDS_PRINT_DESCRIPTION = 34302;
constexpr uint32_t IDS_PRINT_START_TIME = 34303;
constexpr uint32_t IDS_PRINT_END_TIME = 34304;
constexpr uint32_t IDS_PRINT_DURATION = 34305;
constexpr uint32_t IDS_PRINT_SCHEDULED_BY = 34306;
constexpr uint32_t IDS_PRINT_WRONG_USER_NAME = 34307;
constexpr uint32_t IDS_PRINT_PREVIEW_UNAVAILABLE = 34308;
constexpr uint32_t IDS_PRINT_REPORT_UNAVAILABLE = 34309;
