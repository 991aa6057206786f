// The saved view file (".qds"): what a saved view document keeps, its
// current form (file version 4, the only one written), the earlier versions
// 1 to 3 and the legacy form (its own versions 1 to 10), which are read and
// converted. Everything little-endian; "text" is the archive string form of
// platform/ArchiveText.h.
//
// Primitives
//   name reference  int32 1, text server, text name (another version: no
//                   texts, both empty; it then resolves to no name, id 0)
//   font            int32 height, width, escapement, orientation, weight,
//                   8 bytes italic, underline, strike-out, charset, output
//                   precision, clip precision, quality, pitch and family,
//                   text face (31 bytes kept)
//   flag byte       written 0 or 1, read as not 0
//   header          int32 record version, int32 flags (bit 0: the layout bit
//                   of the day and week records, the initialised bit of the
//                   month and planner records)
//
// Current form
//   "DVDQ", int32 4, name reference (creator), day record (version 6), week
//   record (4), month record (3), planner record (3), names block, print
//   settings (PrintSettings.h), int32 view kind, 44 bytes window placement
//   (eleven int32: length, flags, showCmd, min x, y, max x, y, normal left,
//   top, right, bottom).
//   Version 3: no planner record; version 2: no planner record and no print
//   settings; version 1: an identity block (int32 1, text server, text user,
//   text identity, int32 don't-ask) in place of the name reference, no
//   planner record, no print settings, and only the 16-byte normal rectangle.
//
//   names block  int32 1, int32 count, per name (ascending id): name
//                reference, int32 shown
//   day record   header; int32 day start, day end; 5 flag bytes (small
//                icons, total names, person only, total contacts, header
//                icons); 4 texts (event codes, event flags, contact codes,
//                contact flags); int32 time bar width, increment (seconds),
//                column width, zoom; font event; font column header; int32
//                colour; font date header; int32 colour; int32 count, per
//                column: name reference, int32 width, flag byte shown
//   week record  as the day record with a sixth flag byte (weekends), days
//                width for column width, and no columns
//   month record header; 3 flag bytes (AM/PM, text in label colour, bullet
//                in label colour); 4 texts; double cell width, height;
//                fonts and colours as the day record
//   planner      header; int32 day start, day end; 5 flag bytes; 4 texts;
//                int32 names width, increment, range code, zoom; fonts and
//                colours; int32 count, per row: name reference, int32
//                height, flag byte shown
// Older record versions are read by thresholds (ViewFile.cpp); where they
// kept the field choice as nine flag bytes, those become the four texts.
//
// Legacy form (first four bytes not "DVDQ"): int16 version 1 to 10, the
// window rectangle and style, user and server, unused fields, the view
// selector, the increments, the month zoom, print options, the day names with
// their widths, the time bar width and, from version 9, the print range.
// Converting its month zoom and widths needs the screen metrics it was
// written with: LegacyScreenMetrics, which tests fix.
//
// Outside input: every count and length is checked against the bytes left
// before anything is allocated. Failures are ArchiveError: endOfFile for a
// short file, badIndex for a version the reader does not know, badLength for
// a negative count. Values that later serve as divisors or loop steps are
// replaced by the record's defaults when unusable (SanitizeOptions).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "views/framework/PrintSettings.h"
#include "views/framework/ViewData.h"

// The server and user name of a schedule name: how a file refers to a name.
class NamePair {
public:
    // Both texts empty when the name does not load.
    static NamePair FromNameID(int32_t id);

    bool operator==(const NamePair&) const = default;

    std::string server;
    std::string name;
};

// The id of the named person, created in the cache when it is missing; 0
// for a pair with an empty name, and when no name comes back.
int32_t ResolveNamePair(const NamePair& pair);

// The stored window placement: eleven int32 (see above).
struct ViewPlacement {
    enum Field { length, flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom, fieldCount };
    static constexpr int32_t kLength = 44;
    static constexpr int32_t kShowMinimized = 2;
    static constexpr int32_t kShowMaximized = 3;
    static constexpr int32_t kShow = 5;

    ViewPlacement() { fields[length] = kLength; }
    int32_t& operator[](Field field) { return fields[field]; }
    int32_t operator[](Field field) const { return fields[field]; }
    bool operator==(const ViewPlacement&) const = default;

    std::array<int32_t, fieldCount> fields{};
};

// Everything a saved view file holds.
class ViewDocData {
public:
    enum ViewKind { kindNone, kindDay, kindWeek, kindMonth, kindPlanner };

    NamePair creator;
    DayViewData dayData;
    WeekViewData weekData;
    MonthViewData monthData;
    PlannerViewData plannerData;
    // Name id to shown flag, by ascending id.
    std::map<int32_t, uint8_t> names;
    CPrintSettings printSettings;
    int32_t viewKind = kindNone;
    ViewPlacement windowPlacement;
};

// Window metrics of the screen a legacy file was written on, in pixels.
struct LegacyScreenMetrics {
    int32_t frameX = 4;      // sizing border width
    int32_t frameY = 4;      // sizing border height
    int32_t caption = 18;    // caption bar height
    int32_t textHeight = 16;  // height of "My" in the main window's font
    int32_t dpiX = 96;
    int32_t dpiY = 96;
};
// The metrics of this screen.
LegacyScreenMetrics ScreenLegacyMetrics();

inline constexpr char kViewFileMagic[4] = {'D', 'V', 'D', 'Q'};
inline constexpr int32_t kViewFileVersion = 4;
// The largest width or height in pixels a file's records keep (column and
// time bar widths, the names width, row heights); larger ones are cut to it
// when read. Month cell sizes beyond it, or no number, are dropped.
inline constexpr int32_t kMaxViewFileSize = 0x7FFF;

// True when the first bytes of a file are the current form's magic.
bool HasViewFileMagic(const uint8_t* bytes, size_t size);

// The current form.
void WriteViewFile(Archive& archive, const ViewDocData& data);
// Reads the current form (current) or the legacy form into data, which
// should be fresh: a failure leaves it partly read.
void ReadViewFile(Archive& archive, bool current, ViewDocData& data, const LegacyScreenMetrics& metrics);
// Chooses the form by the first four bytes.
void ReadViewFile(const std::vector<uint8_t>& bytes, ViewDocData& data, const LegacyScreenMetrics& metrics);

// The readers' guard: unusable increments, day hours, zoom levels, planner
// range codes and field texts whose flags differ in length take the values
// of a new record.
void SanitizeOptions(DayViewData& data);
void SanitizeOptions(WeekViewData& data);
void SanitizeOptions(MonthViewData& data);
void SanitizeOptions(PlannerViewData& data);
