/*
 * Sets the default font, writes and reads the print options as one tagged block, and replaces
 * values that are out of range. Store and Load step through the fields in the same fixed order and
 * share kFlags for the flags, so a field added to one needs its match at the same place in the
 * other. Numbers go through a CQDStream over the archive, while the headers and the font go to
 * that archive directly, between the stream's writes. Load takes the values as they come; Sanitize
 * is a separate step.
 */
#include "contacts/ContactPrintOptions.h"

#include <array>

#include "model/QDStream.h"

namespace {

// The seventeen flags in their stored order.
constexpr std::array<int32_t ContactPrintOptions::*, 17> kFlags = {
    &ContactPrintOptions::includePrivate, &ContactPrintOptions::showSalutation, &ContactPrintOptions::showCountry,
    &ContactPrintOptions::showNotes,      &ContactPrintOptions::showNumber,     &ContactPrintOptions::showInfo,
    &ContactPrintOptions::showCustomFields, &ContactPrintOptions::showStartTime, &ContactPrintOptions::showEndTime,
    &ContactPrintOptions::showLabel,      &ContactPrintOptions::showKeyword,    &ContactPrintOptions::showAgenda,
    &ContactPrintOptions::showContacts,   &ContactPrintOptions::showDuration,   &ContactPrintOptions::showScheduledBy,
    &ContactPrintOptions::showNames,      &ContactPrintOptions::showHeaders,
};

}  // namespace

// Only the font is filled in here; the other fields have their defaults in the class. The negative
// height asks for a character height instead of a cell height.
ContactPrintOptions::ContactPrintOptions()
{
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 0x12;
    font.SetFaceName("Times New Roman");
}

void ContactPrintOptions::Store(Archive& archive) const
{
    CQDStream stream(&archive);
    stream.WriteLong(kTagBase | kVersion);
    stream.WriteLong(format);
    stream.WriteLong(records);
    stream.WriteLong(address);
    for (auto flag : kFlags)
        stream.WriteLong(this->*flag);
    stream.WriteLongLong(startDate.value);
    stream.WriteLongLong(endDate.value);
    stream.WriteLong(startRow);
    stream.WriteLong(startColumn);
    headers.Store(archive);
    stream.WriteLong(pointSize);
    StoreFontBlock(archive, font);
}

void ContactPrintOptions::Load(Archive& archive)
{
    CQDStream stream(&archive);
    const int32_t tag = stream.ReadLong();
    if ((tag & ~0xFF) != kTagBase)
        return;
    // A version above 2 is read in the version 2 layout.
    const int32_t version = tag & 0xFF;
    format = stream.ReadLong();
    records = stream.ReadLong();
    address = stream.ReadLong();
    for (auto flag : kFlags)
        this->*flag = stream.ReadLong();
    // Two eight-byte reads here would take in both short dates, startRow and startColumn, and
    // shift everything after them.
    if (version < 2) {
        startDate = CDateTime(static_cast<int64_t>(stream.ReadLong()));
        endDate = CDateTime(static_cast<int64_t>(stream.ReadLong()));
    } else {
        startDate = CDateTime(stream.ReadLongLong());
        endDate = CDateTime(stream.ReadLongLong());
    }
    startRow = stream.ReadLong();
    startColumn = stream.ReadLong();
    headers.Load(archive);
    pointSize = stream.ReadLong();
    LoadFontBlock(archive, font);
}

void ContactPrintOptions::Sanitize()
{
    // A fresh object supplies the defaults, so they are written down only once, in the class.
    const ContactPrintOptions defaults;
    // The dialog picks its radio buttons by these values.
    if (records != 0 && records != 2)
        records = defaults.records;
    if (format < 0 || format > 3)
        format = defaults.format;
    if (address != 0 && address != 1)
        address = defaults.address;
    // The label cell to start with; the dialog refuses others.
    if (startRow < 1 || startRow > 10)
        startRow = defaults.startRow;
    if (startColumn < 1 || startColumn > 3)
        startColumn = defaults.startColumn;
    // Line heights derive from it and divide; pixel sizes multiply it.
    if (pointSize <= 0 || pointSize > kMaxPointSize)
        pointSize = defaults.pointSize;
}
