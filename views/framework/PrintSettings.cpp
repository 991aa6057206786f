/*
 * Holds the print settings' defaults, copying, range checks and archive format. Store writes a tag
 * whose low byte is the version, then the fields in one fixed order without names or lengths; Load
 * walks the same order and skips what an older version had not yet stored. The two member-pointer
 * tables drive the copy, the store and the load alike, so their order is part of the format. Load
 * takes numbers as they come, apart from font heights; Sanitize is the separate step that brings
 * the rest into range.
 */
#include "views/framework/PrintSettings.h"

#include "model/QDStream.h"
#include "platform/ArchiveText.h"

// Load reads a prefix of this table whose length depends on the version, so a new option goes at
// the end: one put in the middle would shift every later value of existing archives.
const std::array<int32_t CPrintSettings::*, 21> CPrintSettings::kOptions = {
    &CPrintSettings::ShowStartTime,    &CPrintSettings::ShowEndTime,       &CPrintSettings::ShowNames,
    &CPrintSettings::PrintAgenda,      &CPrintSettings::IncludePrivate,    &CPrintSettings::IncludeWeekends,
    &CPrintSettings::IncludeHeaders,   &CPrintSettings::ShowLabel,         &CPrintSettings::ShowKeyword,
    &CPrintSettings::ShowDuration,     &CPrintSettings::ShowScheduledBy,   &CPrintSettings::ShowContacts,
    &CPrintSettings::ShowCustomFields, &CPrintSettings::ShowLink,          &CPrintSettings::ShowNamesTotal,
    &CPrintSettings::ShowContactAddress, &CPrintSettings::ShowContactPhone, &CPrintSettings::ShowContactsTotal,
    &CPrintSettings::PersonOnly,       &CPrintSettings::TextInLabelColor,  &CPrintSettings::BulletInLabelColor,
};

// Archives of versions 5 to 8 hold only the first four, so ReducedSpacing has to stay last.
const std::array<int32_t CPrintSettings::*, 5> CPrintSettings::kPageOptions = {
    &CPrintSettings::IncludeFooter, &CPrintSettings::WrapText, &CPrintSettings::GrayBackgrounds,
    &CPrintSettings::SmallCalendars, &CPrintSettings::ReducedSpacing,
};

void PrintedPageHeaders::Store(Archive& archive) const
{
    CQDStream stream(&archive);
    stream.WriteLong(kTag);
    WriteArchiveText(archive, MainHeader);
    WriteArchiveText(archive, SubHeader);
}

// With another tag both texts stay as they were. The texts are read into locals first, so a read
// that throws cannot leave one new and one old.
void PrintedPageHeaders::Load(Archive& archive)
{
    CQDStream stream(&archive);
    if (stream.ReadLong() != kTag)
        return;
    std::string main = ReadArchiveText(archive);
    std::string sub = ReadArchiveText(archive);
    MainHeader = std::move(main);
    SubHeader = std::move(sub);
}

// The block has no tag or length of its own: LoadFontBlock must read exactly these five numbers,
// eight bytes and the face name, in this order.
void StoreFontBlock(Archive& archive, const LOGFONT& font)
{
    CQDStream stream(&archive);
    stream.WriteLong(font.lfHeight);
    stream.WriteLong(font.lfWidth);
    stream.WriteLong(font.lfEscapement);
    stream.WriteLong(font.lfOrientation);
    stream.WriteLong(font.lfWeight);
    const uint8_t bytes[8] = {font.lfItalic,       font.lfUnderline,     font.lfStrikeOut, font.lfCharSet,
                              font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
    archive.Write(bytes, sizeof bytes);
    WriteArchiveText(archive, font.FaceName());
}

void LoadFontBlock(Archive& archive, LOGFONT& font)
{
    CQDStream stream(&archive);
    LOGFONT read;
    read.lfHeight = stream.ReadLong();
    // Drawing negates and scales the height: one out of range keeps the
    // font's own.
    if (read.lfHeight < -kMaxFontHeight || read.lfHeight > kMaxFontHeight)
        read.lfHeight = font.lfHeight;
    read.lfWidth = stream.ReadLong();
    read.lfEscapement = stream.ReadLong();
    read.lfOrientation = stream.ReadLong();
    read.lfWeight = stream.ReadLong();
    uint8_t bytes[8];
    archive.Read(bytes, sizeof bytes);
    read.lfItalic = bytes[0];
    read.lfUnderline = bytes[1];
    read.lfStrikeOut = bytes[2];
    read.lfCharSet = bytes[3];
    read.lfOutPrecision = bytes[4];
    read.lfClipPrecision = bytes[5];
    read.lfQuality = bytes[6];
    read.lfPitchAndFamily = bytes[7];
    // The face field holds 31 bytes: a longer name keeps what fits.
    read.SetFaceName(ReadArchiveText(archive));
    font = read;
}

LOGFONT CPrintSettings::DefaultEventFont()
{
    LOGFONT font;
    // A negative height asks for the character height, a positive one for the cell height.
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 0x22;
    font.SetFaceName("Arial");
    return font;
}

CPrintSettings::CPrintSettings()
{
    // Load skips the font blocks an old archive lacks, so each font needs a usable value
    // beforehand.
    EventFonts.fill(DefaultEventFont());
}

// SavedNames is not taken over: the copy starts with an empty list.
CPrintSettings::CPrintSettings(const CPrintSettings& other)
{
    *this = other;
}

// Copies everything but SavedNames, which the target keeps. Fields outside the two tables are
// listed by hand, so a new one must be added here too.
CPrintSettings& CPrintSettings::operator=(const CPrintSettings& other)
{
    if (this == &other)
        return *this;
    CNamesList names = std::move(SavedNames);
    ReportKind = other.ReportKind;
    PageSize = other.PageSize;
    Length = other.Length;
    Increment = other.Increment;
    GroupBy = other.GroupBy;
    NamesPerPage = other.NamesPerPage;
    StartDate = other.StartDate;
    EndDate = other.EndDate;
    StartTime = other.StartTime;
    EndTime = other.EndTime;
    for (auto member : kOptions)
        this->*member = other.*member;
    DisplayCodes = other.DisplayCodes;
    for (auto member : kPageOptions)
        this->*member = other.*member;
    Orientation = other.Orientation;
    EventFonts = other.EventFonts;
    Headers = other.Headers;
    SavedNames = std::move(names);
    return *this;
}

// Splits each moment into its midnight and the seconds after it. Rounding down matters for
// negative values: -1 gives the date -86400 and the time 86399, where plain division would give
// date 0 and time -1.
void CPrintSettings::SetRange(const CDateTime& first, const CDateTime& last)
{
    // The days the moments fall on, also before 1970.
    StartDate = CDateTime(FloorDiv(first.value, 86400) * 86400);
    StartTime = static_cast<int32_t>(first.value - StartDate.value);
    EndDate = CDateTime(FloorDiv(last.value, 86400) * 86400);
    EndTime = static_cast<int32_t>(last.value - EndDate.value);
}

// A value out of range is replaced by its default, not moved to the nearest limit; a date becomes
// 0. Each field is judged alone, so an end before its start passes.
void CPrintSettings::Sanitize()
{
    const CPrintSettings defaults;
    const auto within = [](int32_t& value, int32_t low, int32_t high, int32_t fallback) {
        if (value < low || value > high)
            value = fallback;
    };
    within(ReportKind, 0, 4, defaults.ReportKind);
    within(PageSize, 0, 4, defaults.PageSize);
    within(Length, 0, 20, defaults.Length);
    within(Increment, 0, 3, defaults.Increment);
    within(GroupBy, 0, 2, defaults.GroupBy);
    within(NamesPerPage, 0, 12, defaults.NamesPerPage);
    within(StartTime, 0, 86400, defaults.StartTime);
    within(EndTime, 0, 86400, defaults.EndTime);
    if (Orientation != 1 && Orientation != 2)
        Orientation = defaults.Orientation;
    // The calendar's years; an end may be the midnight that closes them
    // (12:00 AM of the day after the last printed).
    for (CDateTime* date : {&StartDate, &EndDate})
        if (date->value < kFirstCalendarSecond || date->value > kEndCalendarSecond)
            *date = CDateTime(int64_t{0});
}

void CPrintSettings::Store(Archive& archive) const
{
    CQDStream stream(&archive);
    // The version must fit the low byte, since Load masks it off to compare the rest with
    // kTagBase.
    stream.WriteLong(kTagBase | kVersion);
    stream.WriteLong(ReportKind);
    stream.WriteLong(PageSize);
    stream.WriteLong(Length);
    stream.WriteLong(NamesPerPage);
    stream.WriteLongLong(StartDate.value);
    stream.WriteLongLong(EndDate.value);
    stream.WriteLong(StartTime);
    stream.WriteLong(EndTime);
    for (auto member : kOptions)
        stream.WriteLong(this->*member);
    for (auto member : kPageOptions)
        stream.WriteLong(this->*member);
    stream.WriteShort(Orientation);
    stream.WriteLong(Increment);
    stream.WriteLong(GroupBy);
    Headers.Store(archive);
    // Written in array order, which has to match the order in which Load picks fonts by index.
    for (const LOGFONT& font : EventFonts)
        StoreFontBlock(archive, font);
}

// A foreign tag leaves the settings untouched; a field its version lacks keeps the value it had
// before the call.
void CPrintSettings::Load(Archive& archive)
{
    CQDStream stream(&archive);
    const int32_t tag = stream.ReadLong();
    if ((tag & ~0xFF) != kTagBase)
        return;
    const int32_t v = tag & 0xFF;
    ReportKind = stream.ReadLong();
    // Before version 12 the number 3 stood for the detail list.
    if (v < 12 && ReportKind == 3)
        ReportKind = kDetailList;
    PageSize = stream.ReadLong();
    if (v > 11)
        Length = stream.ReadLong();
    if (v > 13)
        NamesPerPage = stream.ReadLong();
    if (v > 1) {
        if (v < 6) {
            // Stored as 32 bits, read with a zero high half.
            StartDate = CDateTime(int64_t{static_cast<uint32_t>(stream.ReadLong())});
            EndDate = CDateTime(int64_t{static_cast<uint32_t>(stream.ReadLong())});
        } else {
            StartDate = CDateTime(stream.ReadLongLong());
            EndDate = CDateTime(stream.ReadLongLong());
        }
        StartTime = stream.ReadLong();
        EndTime = stream.ReadLong();
    }
    // Options 1 to 11 are always there; the later ones came with versions.
    size_t options = 11;
    // The tests run upwards and the last that holds wins: version 11 passes four of them and ends
    // at 18, up to ShowContactsTotal.
    if (v > 3)
        options = 12;
    if (v > 6)
        options = 13;
    if (v > 9)
        options = 14;
    if (v > 10)
        options = 18;
    if (v > 12)
        options = 21;
    for (size_t i = 0; i < options; ++i)
        this->*kOptions[i] = stream.ReadLong();
    if (v > 4) {
        for (size_t i = 0; i < (v > 8 ? 5u : 4u); ++i)
            this->*kPageOptions[i] = stream.ReadLong();
        Orientation = stream.ReadShort();
        Increment = stream.ReadLong();
    }
    if (v > 7)
        GroupBy = stream.ReadLong();
    Headers.Load(archive);
    if (v >= 3)
        LoadFontBlock(archive, EventFonts[fontDetailList]);
    if (v > 4)
        for (int font = fontDaily; font <= fontMonthly; ++font)
            LoadFontBlock(archive, EventFonts[font]);
    // Versions 5 to 11 end with the monthly font, so the planner's stays as it was.
    if (v >= 12)
        LoadFontBlock(archive, EventFonts[fontPlanner]);
}
