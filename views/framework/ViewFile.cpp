/*
 * Saves a view document to a byte archive and reads it back from the current form or the older
 * legacy form. Reading goes through CIn and writing through COut, both thin wrappers over one
 * Archive, and each record has a writer and a reader that must handle its items in the same order.
 * The records carry no lengths, so a reader that takes one byte too many or too few shifts
 * everything after it. Names travel as server and name texts and become ids through the current
 * schedule server while the file is being read. After either form is read, the SanitizeOptions
 * overloads replace or cut values the views could not use.
 */
#include "views/framework/ViewFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/Quendra.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/ArchiveText.h"
#include "platform/SystemInfo.h"

namespace {

// The versions the writers put out. The record readers compare against literal numbers instead, so
// raising one of these also needs a new branch in the matching reader, with the older branches
// kept.
constexpr int32_t kNameRefVersion = 1;
constexpr int32_t kNamesBlockVersion = 1;
constexpr int32_t kDayVersion = 6;
constexpr int32_t kWeekVersion = 4;
constexpr int32_t kMonthVersion = 3;
constexpr int32_t kPlannerVersion = 3;
// Least bytes of one entry of each list, for checking a count before the
// list is sized: a name reference of another version holds 4 bytes only.
constexpr uint64_t kMinNameEntry = 4 + 4;       // reference, int32 shown
constexpr uint64_t kMinColumnEntry = 4 + 4;     // reference, width (+ shown from version 4)
constexpr uint64_t kMinRowEntry = 4 + 4 + 1;    // reference, height, shown
// In file order: two texts of at least one byte each, an int32, two single bytes and the int32
// width, 12 bytes in all. From version 8 a third text adds one more.
constexpr uint64_t kMinLegacyName = 1 + 1 + 4 + 1 + 1 + 4;

// Little-endian reads and writes of the file's items.
class CIn {
public:
    // Both members work on the same archive, and the readers mix them freely, relying on each call
    // to continue where the last one stopped.
    explicit CIn(Archive& archive) : m_archive(archive), m_stream(&archive) {}
    int32_t Long() { return m_stream.ReadLong(); }
    int16_t Short() { return m_stream.ReadShort(); }
    uint8_t Byte()
    {
        uint8_t value = 0;
        m_archive.Read(&value, 1);
        return value;
    }
    bool Flag() { return Byte() != 0; }
    // Builds the value from the last byte down, so the result does not depend on the byte order of
    // the machine. For 1.0 the file holds six zero bytes, then F0 and 3F; the loop starts with 3F
    // and ends at 0x3FF0000000000000.
    double Double()
    {
        uint8_t bytes[8];
        m_archive.Read(bytes, 8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | bytes[i];
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text() { return ReadArchiveText(m_archive); }
    // Reads and discards through a small buffer, so the size of the gap does not matter: 16 bytes
    // take one read, 100 take one of 64 and one of 36.
    void Skip(size_t n)
    {
        uint8_t buffer[64];
        while (n > 0) {
            const size_t chunk = n < sizeof buffer ? n : sizeof buffer;
            m_archive.Read(buffer, chunk);
            n -= chunk;
        }
    }
    // A count read from the file, checked against the bytes left.
    size_t Count(uint64_t minEntryBytes)
    {
        // The sign is tested before the cast, because a negative count would turn into a huge
        // unsigned one. The product is formed in 64 bits and cannot overflow with the entry sizes
        // used here: 1000 planner rows at 9 bytes need 9000 bytes left, or Require stops the read
        // before any list is sized.
        const int32_t count = Long();
        if (count < 0)
            throw ArchiveError(ArchiveError::badLength, "view file: negative count");
        m_archive.Require(static_cast<uint64_t>(count) * minEntryBytes);
        return static_cast<size_t>(count);
    }
    Archive& archive() { return m_archive; }

private:
    Archive& m_archive;
    CQDStream m_stream;
};

// The writing counterpart of CIn: each method must produce the bytes its namesake there consumes.
class COut {
public:
    explicit COut(Archive& archive) : m_archive(archive), m_stream(&archive) {}
    void Long(int32_t value) { m_stream.WriteLong(value); }
    void Byte(uint8_t value) { m_archive.Write(&value, 1); }
    void Flag(bool value) { Byte(value ? 1 : 0); }
    void Double(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        uint8_t bytes[8];
        // Lowest byte first, the reverse of the loop in CIn::Double.
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
        m_archive.Write(bytes, 8);
    }
    void Text(const std::string& text) { WriteArchiveText(m_archive, text); }
    Archive& archive() { return m_archive; }

private:
    Archive& m_archive;
    CQDStream m_stream;
};

// --- name references ---------------------------------------------------------

NamePair ReadNamePair(CIn& in)
{
    // With an unknown version only the four version bytes are consumed and the pair stays empty.
    // The caller then goes on with the field that follows the reference.
    NamePair pair;
    if (in.Long() != kNameRefVersion)
        return pair;
    pair.server = in.Text();
    pair.name = in.Text();
    return pair;
}

// An empty pair is written in full too, as the version and two empty texts, so a name that no
// longer loads keeps its place in the list and comes back as id 0.
void WriteNamePair(COut& out, const NamePair& pair)
{
    out.Long(kNameRefVersion);
    out.Text(pair.server);
    out.Text(pair.name);
}

// The texts are consumed before the lookup, so the position in the file does not depend on whether
// the name is found. Reading may add a person to the cache.
int32_t ReadNameID(CIn& in)
{
    return ResolveNamePair(ReadNamePair(in));
}

// --- pieces shared by the records -----------------------------------------------

void ReadTexts(CIn& in, ViewData& data)
{
    data.eventFieldCodes = in.Text();
    data.eventFieldFlags = in.Text();
    data.contactFieldCodes = in.Text();
    data.contactFieldFlags = in.Text();
}

void WriteTexts(COut& out, const ViewData& data)
{
    out.Text(data.eventFieldCodes);
    out.Text(data.eventFieldFlags);
    out.Text(data.contactFieldCodes);
    out.Text(data.contactFieldFlags);
}

// The nine flag bytes of older records: label, keyword, names, custom
// fields, contacts, contact address, contact phone, start, end.
void ReadOldFieldFlags(CIn& in, ViewData& data)
{
    // Index 0 stays unused so that the indexes match the order of the bytes in the record, counted
    // from 1.
    bool b[10];
    for (int i = 1; i <= 9; ++i)
        b[i] = in.Flag();
    auto c = [](bool flag) { return flag ? '1' : '0'; };
    data.eventFieldCodes = kEventFieldCodes;
    // Each flag sits at the position of its code in kEventFieldCodes. The fourth has no old
    // counterpart and is turned on. With only label and start set the result is "10011000".
    data.eventFieldFlags = {c(b[8]), c(b[9]), c(b[5]), '1', c(b[1]), c(b[3]), c(b[2]), c(b[4])};
    data.contactFieldCodes = kContactFieldCodes;
    // The old phone flag feeds two positions, the second and the fifth. Five flags and the 20
    // zeros below make 25, which has to equal the length of kContactFieldCodes, or SanitizeTexts
    // puts the defaults in place of both strings.
    data.contactFieldFlags = {c(b[5]), c(b[7]), c(b[6]), '0', c(b[7])};
    data.contactFieldFlags.append(20, '0');
}

// Reads the font descriptions and colours only; callers follow it with RebuildFonts so that the
// fonts match the new descriptions.
void ReadFontsAndColours(CIn& in, ViewData& data)
{
    LoadFontBlock(in.archive(), data.eventFontDesc);
    LoadFontBlock(in.archive(), data.columnHeaderFontDesc);
    data.columnHeaderColor = static_cast<COLORREF>(in.Long());
    LoadFontBlock(in.archive(), data.dateHeaderFontDesc);
    data.dateHeaderColor = static_cast<COLORREF>(in.Long());
}

void WriteFontsAndColours(COut& out, const ViewData& data)
{
    StoreFontBlock(out.archive(), data.eventFontDesc);
    StoreFontBlock(out.archive(), data.columnHeaderFontDesc);
    out.Long(static_cast<int32_t>(data.columnHeaderColor));
    StoreFontBlock(out.archive(), data.dateHeaderFontDesc);
    out.Long(static_cast<int32_t>(data.dateHeaderColor));
}

void ReadColumnFlags(CIn& in, ColumnViewData& data)
{
    data.smallIcons = in.Flag();
    data.totalNames = in.Flag();
    data.personOnly = in.Flag();
    data.totalContacts = in.Flag();
    data.headerIcons = in.Flag();
}

void WriteColumnFlags(COut& out, const ColumnViewData& data)
{
    out.Flag(data.smallIcons);
    out.Flag(data.totalNames);
    out.Flag(data.personOnly);
    out.Flag(data.totalContacts);
    out.Flag(data.headerIcons);
}

// --- day record -----------------------------------------------------------------

void WriteDay(COut& out, const DayViewData& data)
{
    out.Long(kDayVersion);
    out.Long(data.layout ? 1 : 0);
    out.Long(data.dayStart);
    out.Long(data.dayEnd);
    WriteColumnFlags(out, data);
    WriteTexts(out, data);
    out.Long(data.timeBarWidth);
    out.Long(data.timeIncrement);
    out.Long(data.columnWidth);
    out.Long(data.zoomLevel);
    WriteFontsAndColours(out, data);
    // The count comes directly before the entries, since ReadDay sizes its list from it.
    out.Long(static_cast<int32_t>(data.nameColumns.size()));
    for (const ViewNameColumn& column : data.nameColumns) {
        WriteNamePair(out, NamePair::FromNameID(column.nameID));
        out.Long(column.width);
        out.Flag(column.shown != 0);
    }
}

// Fields that an older version lacks are not touched, so they keep whatever the caller's data
// held, which for a fresh object are the values of a new record.
void ReadDay(CIn& in, DayViewData& data)
{
    const int32_t v = in.Long();
    data.layout = (in.Long() & 1) != 0;
    if (v >= 5) {
        data.dayStart = in.Long();
        data.dayEnd = in.Long();
        // The two forms of the field choice sit on different sides of the column flags: version 5
        // has its nine bytes before them, version 6 its four texts after them.
        if (v == 5)
            ReadOldFieldFlags(in, data);
        ReadColumnFlags(in, data);
        if (v > 5)
            ReadTexts(in, data);
    } else if (!data.layout) {
        // Below version 5 a record with the layout bit clear ends after its header. Reading on
        // would take the start of the week record for widths. From version 5 the body follows
        // whatever the bit says.
        return;
    }
    data.timeBarWidth = in.Long();
    data.timeIncrement = in.Long();
    if (v > 1)
        data.columnWidth = in.Long();
    if (v > 2)
        data.zoomLevel = in.Long();
    if (v > 4) {
        ReadFontsAndColours(in, data);
        data.RebuildFonts();
    }
    // An entry takes at least 8 bytes before version 4 and 9 from then on. Using 9 throughout
    // could reject a short old file that is complete.
    const size_t count = in.Count(kMinColumnEntry + (v >= 4 ? 1 : 0));
    data.nameColumns.resize(count);
    for (ViewNameColumn& column : data.nameColumns) {
        column.SetName(ReadNameID(in));
        column.width = in.Long();
        // Before version 4 there was no shown byte, and a width of 0 or less stood for a hidden
        // column. The width therefore has to be read first.
        column.shown = v >= 4 ? in.Flag() : column.width > 0;
    }
}

// --- week record ----------------------------------------------------------------

void WriteWeek(COut& out, const WeekViewData& data)
{
    out.Long(kWeekVersion);
    out.Long(data.layout ? 1 : 0);
    out.Long(data.dayStart);
    out.Long(data.dayEnd);
    WriteColumnFlags(out, data);
    out.Flag(data.showWeekends);
    WriteTexts(out, data);
    out.Long(data.timeBarWidth);
    out.Long(data.timeIncrement);
    out.Long(data.daysWidth);
    out.Long(data.zoomLevel);
    WriteFontsAndColours(out, data);
}

// Follows the same pattern as ReadDay with its own thresholds: the hours, flags and fonts arrive
// with version 3, the zoom with version 2, and the four texts replace the nine flag bytes in
// version 4.
void ReadWeek(CIn& in, WeekViewData& data)
{
    const int32_t v = in.Long();
    data.layout = (in.Long() & 1) != 0;
    if (v >= 3) {
        data.dayStart = in.Long();
        data.dayEnd = in.Long();
        if (v == 3)
            ReadOldFieldFlags(in, data);
        ReadColumnFlags(in, data);
        data.showWeekends = in.Flag();
        if (v > 3)
            ReadTexts(in, data);
    } else if (!data.layout) {
        // As in the day record, an old record without layout has no body, and the month record
        // starts here.
        return;
    }
    data.timeBarWidth = in.Long();
    data.timeIncrement = in.Long();
    data.daysWidth = in.Long();
    if (v > 1)
        data.zoomLevel = in.Long();
    // Versions 1 and 2 end after the sizes and carry no fonts, so the current ones stay and need
    // no rebuilding.
    if (v < 3)
        return;
    ReadFontsAndColours(in, data);
    data.RebuildFonts();
}

// --- month record ---------------------------------------------------------------

void WriteMonth(COut& out, const MonthViewData& data)
{
    out.Long(kMonthVersion);
    out.Long(data.initialised ? 1 : 0);
    out.Flag(data.amPm);
    out.Flag(data.textInLabelColor);
    out.Flag(data.bulletInLabelColor);
    WriteTexts(out, data);
    out.Double(data.cellWidth);
    out.Double(data.cellHeight);
    WriteFontsAndColours(out, data);
}

// Version 2 brought the flags and fonts, version 3 the texts. The nine old bytes come before the
// three month flags, the texts after them.
void ReadMonth(CIn& in, MonthViewData& data)
{
    const int32_t v = in.Long();
    data.initialised = (in.Long() & 1) != 0;
    if (v >= 2) {
        if (v == 2)
            ReadOldFieldFlags(in, data);
        data.amPm = in.Flag();
        data.textInLabelColor = in.Flag();
        data.bulletInLabelColor = in.Flag();
        if (v > 2)
            ReadTexts(in, data);
    } else if (!data.initialised) {
        return;
    }
    // The cell sizes are taken as stored, even if they are not finite numbers; SanitizeOptions
    // deals with those once the whole file is read.
    data.cellWidth = in.Double();
    data.cellHeight = in.Double();
    if (v < 2)
        return;
    ReadFontsAndColours(in, data);
    data.RebuildFonts();
}

// --- planner record -------------------------------------------------------------

void WritePlanner(COut& out, const PlannerViewData& data)
{
    out.Long(kPlannerVersion);
    out.Long(data.initialised ? 1 : 0);
    out.Long(data.dayStart);
    out.Long(data.dayEnd);
    out.Flag(data.smallIcons);
    out.Flag(data.totalNames);
    out.Flag(data.personOnly);
    out.Flag(data.totalContacts);
    out.Flag(data.headerIcons);
    WriteTexts(out, data);
    out.Long(data.namesWidth);
    out.Long(data.timeIncrement);
    out.Long(data.rangeCode);
    out.Long(data.zoomLevel);
    WriteFontsAndColours(out, data);
    out.Long(static_cast<int32_t>(data.nameRows.size()));
    for (const ViewNameRow& row : data.nameRows) {
        WriteNamePair(out, NamePair::FromNameID(row.nameID));
        out.Long(row.height);
        out.Flag(row.shown != 0);
    }
}

// Version 1 has neither hours, flags nor fonts, but does have the zoom and the rows. Unlike day
// columns, rows carry their shown byte in every version, so the minimum entry size is fixed.
void ReadPlanner(CIn& in, PlannerViewData& data)
{
    const int32_t v = in.Long();
    data.initialised = (in.Long() & 1) != 0;
    if (v >= 2) {
        data.dayStart = in.Long();
        data.dayEnd = in.Long();
        if (v == 2)
            ReadOldFieldFlags(in, data);
        data.smallIcons = in.Flag();
        data.totalNames = in.Flag();
        data.personOnly = in.Flag();
        data.totalContacts = in.Flag();
        data.headerIcons = in.Flag();
        if (v > 2)
            ReadTexts(in, data);
    } else if (!data.initialised) {
        return;
    }
    data.namesWidth = in.Long();
    data.timeIncrement = in.Long();
    data.rangeCode = in.Long();
    data.zoomLevel = in.Long();
    if (v > 1) {
        ReadFontsAndColours(in, data);
        data.RebuildFonts();
    }
    const size_t count = in.Count(kMinRowEntry);
    data.nameRows.resize(count);
    for (ViewNameRow& row : data.nameRows) {
        row.SetName(ReadNameID(in));
        row.height = in.Long();
        row.shown = in.Flag();
    }
}

// --- names block and placement --------------------------------------------------

void WriteNames(COut& out, const std::map<int32_t, uint8_t>& names)
{
    out.Long(kNamesBlockVersion);
    out.Long(static_cast<int32_t>(names.size()));
    // The map yields ascending ids, so the order in the file follows the ids of the cache at the
    // time of writing.
    for (const auto& [id, shown] : names) {
        WriteNamePair(out, NamePair::FromNameID(id));
        out.Long(shown != 0 ? 1 : 0);
    }
}

void ReadNames(CIn& in, std::map<int32_t, uint8_t>& names)
{
    // Unlike a name reference, an unknown block version ends the read: nothing in the block tells
    // how long it is, so the reader could not find the data behind it.
    if (in.Long() != kNamesBlockVersion)
        throw ArchiveError(ArchiveError::badIndex, "view file: unknown names block version");
    const size_t count = in.Count(kMinNameEntry);
    for (size_t i = 0; i < count; ++i) {
        // References that resolve to no name all give id 0 and share a single map entry, which
        // keeps the shown flag of the first of them.
        const int32_t id = ReadNameID(in);
        const int32_t shown = in.Long();
        names.emplace(id, shown != 0 ? 1 : 0);  // a repeated id keeps its first entry
    }
}

void ReadRect(CIn& in, ViewPlacement& placement)
{
    placement[ViewPlacement::left] = in.Long();
    placement[ViewPlacement::top] = in.Long();
    placement[ViewPlacement::right] = in.Long();
    placement[ViewPlacement::bottom] = in.Long();
}

void ReadPlacement(CIn& in, ViewPlacement& placement)
{
    // Relies on the Field enum listing the fields in file order.
    for (int32_t& field : placement.fields)
        field = in.Long();
    // The stored length is read to move past it, then replaced by the fixed 44.
    placement[ViewPlacement::length] = ViewPlacement::kLength;
}

// --- the current form -----------------------------------------------------------

void ReadCurrent(CIn& in, ViewDocData& data)
{
    char magic[4];
    // Only moves past the four bytes. They are not compared here, because the caller has already
    // chosen the form.
    in.archive().Read(magic, 4);
    const int32_t version = in.Long();
    if (version < 1 || version > kViewFileVersion)
        throw ArchiveError(ArchiveError::badIndex, "view file: unknown version");
    if (version == 1) {
        // Any value other than 1 means that no identity follows, and the creator keeps the texts
        // it had.
        if (in.Long() == 1) {
            data.creator.server = in.Text();
            data.creator.name = in.Text();
            // This text and the number after it have no place in ViewDocData, but must be consumed
            // to reach the day record.
            in.Text();  // identity name
            in.Long();  // don't-ask flag
        }
    } else {
        data.creator = ReadNamePair(in);
    }
    ReadDay(in, data.dayData);
    ReadWeek(in, data.weekData);
    ReadMonth(in, data.monthData);
    if (version >= 4)
        ReadPlanner(in, data.plannerData);
    ReadNames(in, data.names);
    if (version >= 3)
        data.printSettings.Load(in.archive());
    data.viewKind = in.Long();
    // Version 1 stored the normal rectangle alone, so the other fields are reset first: the
    // minimum and maximum points stay 0 and the window is simply shown.
    if (version == 1) {
        data.windowPlacement = ViewPlacement();
        data.windowPlacement[ViewPlacement::showCmd] = ViewPlacement::kShow;
        ReadRect(in, data.windowPlacement);
    } else {
        ReadPlacement(in, data.windowPlacement);
    }
}

// --- the legacy form ------------------------------------------------------------

constexpr int32_t kStyleMaximize = 0x01000000;
constexpr int32_t kStyleMinimize = 0x20000000;

// Device pixels to hundredths of an inch, rounded half away from zero.
int64_t ToLogical(int64_t pixels, int32_t dpi)
{
    // Guards the division; a screen without a usable resolution gives size 0.
    if (dpi <= 0)
        return 0;
    const int64_t product = pixels * 100;
    // The sign is taken off before rounding so that both directions behave alike. At 96 dpi, 12
    // pixels give (1200 + 48) / 96 = 13 for an exact 12.5, and -12 pixels give -13.
    const int64_t magnitude = ((product < 0 ? -product : product) + dpi / 2) / dpi;
    return product < 0 ? -magnitude : magnitude;
}

void ReadLegacy(CIn& in, ViewDocData& data, const LegacyScreenMetrics& metrics)
{
    const int16_t version = in.Short();
    if (version < 1 || version > 10)
        throw ArchiveError(ArchiveError::badIndex, "view file: unknown legacy version");
    // The legacy form has no record headers, so the bits they would hold are set here. The day and
    // week bits are cleared again further down if the file has no time bar width.
    data.dayData.layout = true;
    data.weekData.layout = true;
    data.monthData.initialised = true;
    data.plannerData.initialised = true;
    ViewPlacement& placement = data.windowPlacement;
    placement = ViewPlacement();
    ReadRect(in, placement);
    // Copied into 64 bits because the rectangle comes straight from the file, and differences of
    // its edges could overflow 32.
    const int64_t left = placement[ViewPlacement::left];
    const int64_t top = placement[ViewPlacement::top];
    const int64_t right = placement[ViewPlacement::right];
    const int64_t bottom = placement[ViewPlacement::bottom];
    const int32_t style = in.Long();
    // Maximized is tested first and wins if both bits are set.
    placement[ViewPlacement::showCmd] = (style & kStyleMaximize)   ? ViewPlacement::kShowMaximized
                                        : (style & kStyleMinimize) ? ViewPlacement::kShowMinimized
                                                                   : ViewPlacement::kShow;
    // Here and in the day names below, the user name comes before the server, the reverse of a
    // name reference.
    data.creator.name = in.Text();
    data.creator.server = in.Text();

    // From here to the view selector the values are read and dropped. The version tests matter all
    // the same, as they decide how many bytes lie before the selector.
    in.Short();
    if (version > 4)
        in.Long();
    if (version > 7)
        in.Text();
    if (version > 1) {
        in.Text();
        in.Text();
    }
    if (version > 4)
        in.Long();

    switch (in.Short()) {
    case 0: data.viewKind = ViewDocData::kindMonth; break;
    case 1: data.viewKind = ViewDocData::kindWeek; break;
    case 2: data.viewKind = ViewDocData::kindDay; break;
    default: data.viewKind = ViewDocData::kindNone; break;
    }
    // The first increment serves both week and planner, the second the day.
    data.weekData.timeIncrement = in.Long();
    data.plannerData.timeIncrement = data.weekData.timeIncrement;
    data.dayData.timeIncrement = in.Long();

    const int32_t zoom = in.Long();
    // Both sizes 0 let the month fit itself to the window, so no size is worked out for a zoom of
    // 100 or less or for a minimized window.
    if (zoom <= 100 || placement[ViewPlacement::showCmd] == ViewPlacement::kShowMinimized) {
        data.monthData.cellWidth = 0;
        data.monthData.cellHeight = 0;
    } else {
        // Takes the frame, caption and text line off the window to get the inner area. With the
        // default metrics and a window from 0, 0 to 808, 654, the edges become 800 and 600, which
        // gives a width of 833 and a height of -625.
        const int64_t cellRight = right - 2 * int64_t{metrics.frameX};
        const int64_t cellBottom =
            bottom - (3 * int64_t{metrics.frameY} + 8 + metrics.textHeight + metrics.caption);
        // Hundredths of an inch grow upwards: the height comes out negative.
        double width = static_cast<double>(ToLogical(cellRight, metrics.dpiX) - ToLogical(left, metrics.dpiX));
        double height = static_cast<double>(-ToLogical(cellBottom, metrics.dpiY) + ToLogical(top, metrics.dpiY));
        // Each zoom step enlarges by 1.2, so 125 turns a height of -625 into -750 and 200
        // multiplies by 1.728. Other values above 100 take no step and keep the window's size.
        const int steps = zoom == 125 ? 1 : zoom == 150 ? 2 : zoom == 200 ? 3 : 0;
        for (int i = 0; i < steps; ++i) {
            width *= 1.2;
            height *= 1.2;
        }
        data.monthData.cellWidth = width;
        data.monthData.cellHeight = height;
    }
    in.Short();

    if (version > 3) {
        // One option per bit, with names and agenda in swapped order. The value 13 has bits 0, 2
        // and 3 set: start time, agenda and names are on, end time and private entries off.
        const int32_t bits = in.Long();
        CPrintSettings& print = data.printSettings;
        print.ShowStartTime = bits & 1;
        print.ShowEndTime = (bits >> 1) & 1;
        print.ShowNames = (bits >> 3) & 1;
        print.PrintAgenda = (bits >> 2) & 1;
        print.IncludePrivate = (bits >> 4) & 1;
        print.PageSize = in.Long();
        // Versions 4 and 5 hold one more number here, which is dropped.
        if (version < 6)
            in.Long();
    }

    const size_t count = in.Count(kMinLegacyName + (version > 7 ? 1 : 0));
    std::vector<ViewNameColumn>& columns = data.dayData.nameColumns;
    columns.resize(count);
    bool clear = false;
    for (ViewNameColumn& column : columns) {
        NamePair pair;
        pair.name = in.Text();
        pair.server = in.Text();
        if (version > 7)
            in.Text();
        in.Long();
        in.Byte();
        const bool shown = in.Flag();
        const int32_t width = in.Long();
        const int32_t id = ResolveNamePair(pair);
        column.SetName(id);
        column.shown = shown;
        // The name joins the list even when the columns are thrown away below. For a repeated id
        // the first shown flag stays.
        data.names.emplace(id, shown ? 1 : 0);
        // Only the low 16 bits are the width kept: 0x10050 becomes 80. A single width of 0 or less
        // drops the whole column list after the loop, but the loop still runs on to consume the
        // remaining entries.
        if (width > 0)
            column.width = width & 0xFFFF;
        else
            clear = true;
    }
    if (clear)
        columns.clear();  // the day view lays out its columns afresh

    const int32_t timeBarWidth = in.Long();
    if (timeBarWidth > 0) {
        data.dayData.timeBarWidth = timeBarWidth;
        data.weekData.timeBarWidth = timeBarWidth;
        // For a window 972 pixels wide with frames of 4 at 96 dpi, 972 - 12 = 960 converts to
        // 1000; a time bar of 60 leaves 940 for the days.
        const int64_t days = ToLogical(right - left - 3 * int64_t{metrics.frameX}, metrics.dpiX) - timeBarWidth;
        data.weekData.daysWidth = static_cast<int32_t>(days);
    } else {
        // Without a time bar width the day and week count as not laid out, which takes back the
        // bits set at the top.
        data.dayData.layout = false;
        data.weekData.layout = false;
    }
    in.Long();

    if (version > 8) {
        CPrintSettings& print = data.printSettings;
        // CIn has no 64-bit read, so a second stream on the same archive fetches the two dates
        // between the values read through in.
        CQDStream stream(&in.archive());
        print.ReportKind = in.Long();
        print.StartDate = CDateTime(stream.ReadLongLong());
        print.EndDate = CDateTime(stream.ReadLongLong());
        print.StartTime = in.Long();
        print.EndTime = in.Long();
        // Six options, entries 5 to 10 of the member pointer table, stored in table order.
        // Reordering kOptions would change what these numbers are read into.
        for (size_t i = 5; i < 11; ++i)
            print.*CPrintSettings::kOptions[i] = in.Long();
    }
    if (version > 9) {
        in.Skip(16);
        in.Long();
    }
}

// --- guards -----------------------------------------------------------------------

void SanitizeTexts(ViewData& data, const ViewData& defaults)
{
    // A flag belongs to the code at the same position, so codes and flags are replaced together.
    // Only the lengths are compared.
    if (data.eventFieldCodes.size() != data.eventFieldFlags.size()) {
        data.eventFieldCodes = defaults.eventFieldCodes;
        data.eventFieldFlags = defaults.eventFieldFlags;
    }
    if (data.contactFieldCodes.size() != data.contactFieldFlags.size()) {
        data.contactFieldCodes = defaults.contactFieldCodes;
        data.contactFieldFlags = defaults.contactFieldFlags;
    }
}

// The hours and steps of a new record come from the settings file: a
// fallback is checked like the value it replaces, and the built-in values
// stand when it fails too.
constexpr int32_t kBuiltInIncrement = 1800;
constexpr int32_t kBuiltInZoom = 1;
constexpr int32_t kBuiltInRange = 7;

void SanitizeHours(int32_t& dayStart, int32_t& dayEnd, int32_t defaultStart, int32_t defaultEnd)
{
    if (IsUsableDayHours(dayStart, dayEnd))
        return;
    // The hours are judged and replaced as a pair, so a start from the file is not combined with
    // an end from the defaults.
    const bool usable = IsUsableDayHours(defaultStart, defaultEnd);
    dayStart = usable ? defaultStart : kDefaultDayStart;
    dayEnd = usable ? defaultEnd : kDefaultDayEnd;
}

// Increment and zoom are checked separately, so one bad value does not cost the other. Each falls
// back to the default and then to the built-in value, 1800 seconds for the increment.
void SanitizeStep(int32_t& increment, int32_t& zoom, int32_t defaultIncrement, int32_t defaultZoom)
{
    if (!IsUsableTimeIncrement(increment))
        increment = IsUsableTimeIncrement(defaultIncrement) ? defaultIncrement : kBuiltInIncrement;
    if (!IsUsableZoomLevel(zoom))
        zoom = IsUsableZoomLevel(defaultZoom) ? defaultZoom : kBuiltInZoom;
}

// A width or height of pixels read from a file: cut to the bound, so that
// sums of them stay within 32 bits.
void BoundSize(int32_t& size)
{
    // Only the upper end is cut: 40000 becomes 32767, while 0 and negative sizes pass unchanged.
    size = std::min(size, kMaxViewFileSize);
}

// A month cell size in hundredths of an inch: a number within the bound, or
// the month is fitted to the window (both 0).
bool IsUsableMonthSize(double size)
{
    // The absolute value is needed because legacy heights are negative: -625 is kept, while 40000
    // in either direction is refused.
    return std::isfinite(size) && std::fabs(size) <= kMaxViewFileSize;
}

void SanitizeColumns(ColumnViewData& data, const ColumnViewData& defaults)
{
    SanitizeTexts(data, defaults);
    SanitizeHours(data.dayStart, data.dayEnd, defaults.dayStart, defaults.dayEnd);
    SanitizeStep(data.timeIncrement, data.zoomLevel, defaults.timeIncrement, defaults.zoomLevel);
    BoundSize(data.timeBarWidth);
}

}  // namespace

// --- names ------------------------------------------------------------------------

NamePair NamePair::FromNameID(int32_t id)
{
    // Without a server, for id 0 or for a name that does not load, the empty pair goes back, and
    // ResolveNamePair turns that into 0 again. Since files hold texts, a name may have another id
    // when it is read than when it was written.
    NamePair pair;
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr || id == 0)  // no name has id 0
        return pair;
    TAutoPtr<CScheduleName> name;
    name.Reset(service->GetName(id));
    if (name) {
        pair.server = name->GetUser().GetServer();
        pair.name = name->GetUser().GetName();
    }
    return pair;
}

int32_t ResolveNamePair(const NamePair& pair)
{
    // A name that was gone when the file was written, or a reference the
    // reader did not know: no name, and no empty-named person made for it.
    // The cache keeps a name up to its first zero byte.
    if (pair.name.empty() || pair.name.front() == '\0')
        return 0;
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return 0;
    TAutoPtr<CScheduleName> name;
    name.Reset(service->FindOrCreateName(pair.name, pair.server, CScheduleName::kKindPerson, false, true));
    return name ? name->GetID() : 0;
}

// --- entry points -------------------------------------------------------------------

LegacyScreenMetrics ScreenLegacyMetrics()
{
    LegacyScreenMetrics metrics;
    metrics.dpiX = ScreenLogPixelsX();
    metrics.dpiY = ScreenLogPixelsY();
    // The classic window metrics at 96 dots per inch, scaled to the screen.
    metrics.frameX = 4 * metrics.dpiX / 96;
    // Multiplying before dividing matters in whole numbers, since 4 / 96 alone would be 0. At 120
    // dpi the frame becomes 5 and the caption 22, with the half cut off.
    metrics.frameY = 4 * metrics.dpiY / 96;
    metrics.caption = 18 * metrics.dpiY / 96;
    metrics.textHeight = 16 * metrics.dpiY / 96;
    return metrics;
}

bool HasViewFileMagic(const uint8_t* bytes, size_t size)
{
    // The size is tested first, so an empty or very short buffer is not read. It then counts as
    // legacy, where the reader fails for lack of bytes.
    return size >= 4 && std::memcmp(bytes, kViewFileMagic, 4) == 0;
}

void WriteViewFile(Archive& archive, const ViewDocData& data)
{
    COut out(archive);
    // The order from here on is the one ReadCurrent expects for version 4. Adding, removing or
    // moving an item needs a new file or record version, or files already saved would be misread.
    archive.Write(kViewFileMagic, 4);
    out.Long(kViewFileVersion);
    WriteNamePair(out, data.creator);
    WriteDay(out, data.dayData);
    WriteWeek(out, data.weekData);
    WriteMonth(out, data.monthData);
    WritePlanner(out, data.plannerData);
    WriteNames(out, data.names);
    data.printSettings.Store(archive);
    out.Long(data.viewKind);
    for (int32_t field : data.windowPlacement.fields)
        out.Long(field);
}

void ReadViewFile(Archive& archive, bool current, ViewDocData& data, const LegacyScreenMetrics& metrics)
{
    CIn in(archive);
    if (current)
        ReadCurrent(in, data);
    else
        ReadLegacy(in, data, metrics);
    // Runs for both forms, after the whole file has been read. If the read throws, this is
    // skipped, so partly read data must not be used.
    SanitizeOptions(data.dayData);
    SanitizeOptions(data.weekData);
    SanitizeOptions(data.monthData);
    SanitizeOptions(data.plannerData);
    data.printSettings.Sanitize();
}

void ReadViewFile(const std::vector<uint8_t>& bytes, ViewDocData& data, const LegacyScreenMetrics& metrics)
{
    // Looking for the magic does not move the archive, so the chosen reader starts at the first
    // byte.
    MemoryArchive archive(bytes);
    ReadViewFile(archive, HasViewFileMagic(bytes.data(), bytes.size()), data, metrics);
}

void SanitizeOptions(DayViewData& data)
{
    // The temporary with the defaults lives until the call returns, long enough for the reference
    // passed on.
    SanitizeColumns(data, DayViewData());
    BoundSize(data.columnWidth);
    for (ViewNameColumn& column : data.nameColumns)
        BoundSize(column.width);
}

void SanitizeOptions(WeekViewData& data)
{
    SanitizeColumns(data, WeekViewData());
    BoundSize(data.daysWidth);
}

void SanitizeOptions(MonthViewData& data)
{
    SanitizeTexts(data, MonthViewData());
    // One bad side resets both, as the fitted size is marked by two zeros.
    if (!IsUsableMonthSize(data.cellWidth) || !IsUsableMonthSize(data.cellHeight)) {
        data.cellWidth = 0;
        data.cellHeight = 0;
    }
}

void SanitizeOptions(PlannerViewData& data)
{
    const PlannerViewData defaults;
    SanitizeTexts(data, defaults);
    SanitizeHours(data.dayStart, data.dayEnd, defaults.dayStart, defaults.dayEnd);
    SanitizeStep(data.timeIncrement, data.zoomLevel, defaults.timeIncrement, defaults.zoomLevel);
    // The same chain as for the steps: the file's value, then the default, then the built-in 7.
    if (!IsUsablePlannerRange(data.rangeCode))
        data.rangeCode = IsUsablePlannerRange(defaults.rangeCode) ? defaults.rangeCode : kBuiltInRange;
    BoundSize(data.namesWidth);
    for (ViewNameRow& row : data.nameRows)
        BoundSize(row.height);
}
