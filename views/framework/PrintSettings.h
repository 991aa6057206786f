// The print settings record: what one printout is made from apart from the
// events (report format, page size, date and time range, fields shown,
// options, the event font of each format, page headers), and the names
// remembered for the next print dialog. A saved view keeps one in its file.
//
// Stored form (little-endian, texts in the archive's string form), written
// as version 14; a reader takes each field only from the version shown:
//
//   field                                          bytes      from version
//   tag 0x20504Fvv (vv = version)                  4          all
//   ReportKind (below 12 a stored 3 reads as 4)    4          all
//   PageSize                                       4          all
//   Length                                         4          12
//   NamesPerPage                                   4          14
//   StartDate, EndDate                             8 + 8      6 (2 to 5: 4 + 4,
//                                                              high half zero)
//   StartTime, EndTime                             4 + 4      2
//   ShowStartTime ... ShowScheduledBy (11)         4 each     all
//   ShowContacts                                   4          4
//   ShowCustomFields                               4          7
//   ShowLink                                       4          10
//   ShowNamesTotal ... ShowContactsTotal (4)       4 each     11
//   PersonOnly, TextInLabelColor, BulletIn... (3)  4 each     13
//   IncludeFooter ... SmallCalendars (4)           4 each     5
//   ReducedSpacing                                 4          9
//   Orientation                                    2          5
//   Increment                                      4          5
//   GroupBy                                        4          8
//   Headers (PrintedPageHeaders below)             block      all
//   EventFonts[0]                                  font       3
//   EventFonts[1..3]                               fonts      5
//   EventFonts[4]                                  font       12
//
// A font is lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight (4 bytes
// each), the eight byte members, then the face name as a text (at most 31
// bytes kept, cut on a character boundary). A tag whose upper three bytes are
// not 0x20, 0x50, 0x4F ends the record after the tag; fields not read keep
// their values. DisplayCodes and SavedNames are never stored.
//
// PrintedPageHeaders: int32 tag 0x50504801, then MainHeader and SubHeader as
// texts; any other tag leaves both texts as they were and reads nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/NamesList.h"
#include "model/DateTime.h"
#include "platform/Archive.h"
#include "platform/LogFont.h"
#include "settings/FontSettings.h"

class PrintedPageHeaders {
public:
    static constexpr int32_t kTag = 0x50504801;

    void Store(Archive& archive) const;
    void Load(Archive& archive);

    bool operator==(const PrintedPageHeaders&) const = default;

    std::string MainHeader;
    std::string SubHeader;
};

class CPrintSettings {
public:
    static constexpr int32_t kVersion = 14;
    static constexpr int32_t kTagBase = 0x20504F00;
    static constexpr int32_t kDetailList = 4;
    // EventFonts indexes.
    enum { fontDetailList, fontDaily, fontWeekly, fontMonthly, fontPlanner, fontCount };

    CPrintSettings();
    CPrintSettings(const CPrintSettings& other);
    // Copies every field but SavedNames.
    CPrintSettings& operator=(const CPrintSettings& other);

    // The stored form above.
    void Store(Archive& archive) const;
    void Load(Archive& archive);

    // From the first and the last moment of a view's shown range: each date
    // is the moment cut to its day (toward zero), each time what is left.
    void SetRange(const CDateTime& first, const CDateTime& last);

    // Values from outside (a damaged file) that serve as indexes, divisors
    // or times: a code outside its list, a time of day outside 0 to 86400 or
    // an orientation not 1 or 2 takes its default; a date outside the years
    // 1970 to 2037 becomes unset.
    void Sanitize();

    // The event font every format starts with: Arial, 11 pixels.
    static LOGFONT DefaultEventFont();

    int32_t ReportKind = 0;  // 0 Daily, 1 Weekly, 2 Monthly, 3 Planner, 4 Detail List
    int32_t PageSize = 0;
    int32_t Length = 4;  // index into the planner lengths, 4 = "5 Days"
    int32_t Increment = 1;
    int32_t GroupBy = 0;
    int32_t NamesPerPage = 0;
    CDateTime StartDate{int64_t{0}};
    CDateTime EndDate{int64_t{0}};
    int32_t StartTime = 0;
    int32_t EndTime = 0;

    int32_t ShowStartTime = 1;
    int32_t ShowEndTime = 0;
    int32_t ShowNames = 1;
    int32_t PrintAgenda = 0;
    int32_t IncludePrivate = 1;
    int32_t IncludeWeekends = 1;
    int32_t IncludeHeaders = 1;
    int32_t ShowLabel = 1;
    int32_t ShowKeyword = 0;
    int32_t ShowDuration = 0;
    int32_t ShowScheduledBy = 1;
    int32_t ShowContacts = 1;
    int32_t ShowCustomFields = 0;
    int32_t ShowLink = 0;
    int32_t ShowNamesTotal = 0;
    int32_t ShowContactAddress = 1;
    int32_t ShowContactPhone = 1;
    int32_t ShowContactsTotal = 0;
    int32_t PersonOnly = 0;
    int32_t TextInLabelColor = 1;
    int32_t BulletInLabelColor = 0;

    // Event and contact field codes of the day, week, month and planner
    // options, two per format.
    std::array<std::string, 8> DisplayCodes;

    int32_t IncludeFooter = 1;
    int32_t WrapText = 1;
    int32_t GrayBackgrounds = 1;
    int32_t SmallCalendars = 1;
    int32_t ReducedSpacing = 0;
    int16_t Orientation = 1;  // 1 portrait, 2 landscape

    std::array<LOGFONT, fontCount> EventFonts;
    PrintedPageHeaders Headers;
    CNamesList SavedNames;

    // The 21 option values in their stored order.
    static const std::array<int32_t CPrintSettings::*, 21> kOptions;
    // The five values stored after the options.
    static const std::array<int32_t CPrintSettings::*, 5> kPageOptions;
};

// The largest font height a stored font block may give (logical units: ten
// inches in hundredths of an inch, far more in pixels than any schedule needs).
constexpr int32_t kMaxFontHeight = kMaxStoredFontHeight;
// One font block of the stored forms.
void StoreFontBlock(Archive& archive, const LOGFONT& font);
// A stored height beyond kMaxFontHeight either way leaves font's height as it was.
void LoadFontBlock(Archive& archive, LOGFONT& font);
