// The option records of a saved view, one per view kind (day, week, month,
// planner): hours shown, time increment, which event and linked-contact
// fields are drawn and in which order, fonts, header colours, display flags,
// and for the day and planner views their names with sizes and shown flags.
// Plain records that the views read and write directly; a new record takes
// its defaults from the user's settings. The file form is in ViewFile.h.
//
// Field choice: a code text gives the order of the fields, a flag text of the
// same length says for each position "1" (shown) or "0" (hidden).
//   event fields   "SECDLNKU": Start, End, Contacts, Description, Label,
//                  Names, Keyword, cUstom fields
//   contact fields "NPAHMFEOTSCDWIU1234567890": Name, business Phone,
//                  Address, Home phone, Mobile, Fax, E-mail, cOmpany, Title,
//                  Status, Category, Date, Web, Information, nUmber, custom
//                  fields 1 to 9 and 0 (the tenth)
// Times of day are seconds after midnight; widths of the column views in
// hundredths of an inch, of the planner in pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "platform/LogFont.h"
#include "platform/SystemInfo.h"
#include "platform/ui/DC.h"

inline constexpr const char* kEventFieldCodes = "SECDLNKU";
inline constexpr const char* kContactFieldCodes = "NPAHMFEOTSCDWIU1234567890";

class CScheduleName;

// The name, when there is a data service to load it from; no name has id 0.
TAutoPtr<CScheduleName> LoadName(int32_t id);

// Limits of the stored options, shared by the views and the option pages
// (values arrive from saved files and must be checked before use).
// A time increment is usable when it cuts the day into whole cells: a
// positive divisor of 86400 seconds from 5 minutes to 3 hours (90 minutes
// qualifies though no menu offers it).
bool IsUsableTimeIncrement(int32_t seconds);
// A zoom level is 1 to 6.
bool IsUsableZoomLevel(int32_t level);
// A planner range code is 1 to 21.
bool IsUsablePlannerRange(int32_t code);
// A shown day runs from start to end within the day, end after start.
bool IsUsableDayHours(int32_t start, int32_t end);
// The day a view shows when the hours it is given are no usable day.
inline constexpr int32_t kDefaultDayStart = 8 * 3600;
inline constexpr int32_t kDefaultDayEnd = 20 * 3600;

// One name column of the day view.
class ViewNameColumn {
public:
    // Stores the id and, when the name loads, takes its user name, its
    // information text and its kind's icon.
    void SetName(int32_t id);

    bool operator==(const ViewNameColumn&) const = default;

    int32_t nameID = 0;
    std::string name;
    std::string information;
    uint32_t icon = 0;  // icon resource of the name's kind; 0 none yet
    int32_t width = 0;  // 0: not set
    uint8_t shown = 1;
};

// One name row of the planner.
class ViewNameRow {
public:
    // As ViewNameColumn::SetName, and the group text "Group: <name>" of a
    // member of a group.
    void SetName(int32_t id);

    bool operator==(const ViewNameRow&) const = default;

    int32_t nameID = 0;
    std::string name;
    std::string group;
    std::string information;
    uint32_t icon = 0;
    int32_t height = 0;  // pixels; 0: not set
    uint8_t shown = 1;
};

class ViewData {
public:
    virtual ~ViewData() = default;
    // Makes the fonts again from their descriptions.
    virtual void RebuildFonts();


    std::string eventFieldCodes = kEventFieldCodes;
    std::string eventFieldFlags;
    std::string contactFieldCodes = kContactFieldCodes;
    std::string contactFieldFlags;
    LOGFONT eventFontDesc;
    LOGFONT columnHeaderFontDesc;
    LOGFONT dateHeaderFontDesc;
    CFont eventFont;
    CFont columnHeaderFont;
    CFont dateHeaderFont;
    COLORREF columnHeaderColor = 0;
    COLORREF dateHeaderColor = 0;

protected:
    // The defaults of the settings whose names start with prefix.
    explicit ViewData(const std::string& prefix, const LOGFONT& eventFont);
    ViewData(const ViewData&) = default;
    ViewData& operator=(const ViewData&) = default;
};

// Base of the day and week records.
class ColumnViewData : public ViewData {
public:
    void RebuildFonts() override;

    int32_t dayStart = 0;
    int32_t dayEnd = 0;
    int32_t timeBarWidth = 0;
    int32_t zoomLevel = 1;  // 1 to 6
    int32_t timeIncrement = 900;
    bool smallIcons = false;
    bool totalNames = false;  // the event box shows the number of names
    bool personOnly = false;  // ... counting person names only
    bool totalContacts = false;
    bool headerIcons = false;
    CFont scaledEventFont;  // the event font in hundredths of an inch

protected:
    ColumnViewData(const std::string& prefix, const LOGFONT& eventFont);
    ColumnViewData(const ColumnViewData&) = default;
    ColumnViewData& operator=(const ColumnViewData&) = default;
};

class DayViewData : public ColumnViewData {
public:
    DayViewData();

    // Index of the first column of the name, -1 when there is none.
    int32_t FindName(int32_t id) const;
    void ShowName(int32_t index) { nameColumns[static_cast<size_t>(index)].shown = 1; }
    void HideName(int32_t index) { nameColumns[static_cast<size_t>(index)].shown = 0; }
    void RemoveName(int32_t index) { nameColumns.erase(nameColumns.begin() + index); }
    int32_t CountShownColumns() const;


    bool layout = false;  // the record carries its own column layout
    std::vector<ViewNameColumn> nameColumns;
    int32_t columnWidth = 0;
};

class WeekViewData : public ColumnViewData {
public:
    WeekViewData();

    bool layout = false;
    int32_t daysWidth = 0;
    bool showWeekends = true;
};

class MonthViewData : public ViewData {
public:
    MonthViewData();

    bool initialised = false;
    double cellWidth = 0;
    double cellHeight = 0;
    bool amPm = true;
    bool textInLabelColor = true;
    bool bulletInLabelColor = false;
};

class PlannerViewData : public ViewData {
public:
    PlannerViewData();

    int32_t FindName(int32_t id) const;
    void ShowName(int32_t index) { nameRows[static_cast<size_t>(index)].shown = 1; }
    void HideName(int32_t index) { nameRows[static_cast<size_t>(index)].shown = 0; }
    void RemoveName(int32_t index) { nameRows.erase(nameRows.begin() + index); }
    int32_t CountShownNames() const;


    bool initialised = false;  // the planner has set its names width and row heights
    int32_t namesWidth = 0;
    int32_t dayStart = 0;
    int32_t dayEnd = 0;
    int32_t rangeCode = 5;  // 1 to 14 days, 15 weekdays, 16 full week, ... 21
    int32_t zoomLevel = 1;
    int32_t timeIncrement = 3600;
    bool smallIcons = false;
    bool totalNames = false;
    bool personOnly = false;
    bool totalContacts = false;
    bool headerIcons = false;
    std::vector<ViewNameRow> nameRows;
};
