// The contacts window's print choices, kept in its state file and edited by
// its print options dialog.
//
// Stored form (little-endian; written as version 2):
//
//   size  field
//   4     tag 0x43504F02: version in the low byte, "OPC" above it
//   4     format, 4 records, 4 address
//   68    seventeen int32 flags, includePrivate to showHeaders in field order
//   8+8   startDate, endDate (int64 seconds; int32 each before version 2,
//         widened with their sign)
//   4     startRow, 4 startColumn
//   var   PrintedPageHeaders block
//   4     pointSize
//   20    font height, width, escapement, orientation, weight
//   8     font italic, underline, strike-out, charset, out precision, clip
//         precision, quality, pitch and family (one byte each)
//   var   font face name as an archive text
//
// A tag whose upper three bytes are not "OPC" ends the block there and leaves
// every field as it was. The file is outside input: a value that later picks
// a control, a label cell or a divisor and is out of its range reads back as
// its default (see Sanitize).
#pragma once

#include <cstdint>

#include "model/DateTime.h"
#include "platform/Archive.h"
#include "platform/LogFont.h"
#include "views/framework/PrintSettings.h"

struct ContactPrintOptions {
    static constexpr int32_t kTagBase = 0x43504F00;
    static constexpr int32_t kVersion = 2;

    ContactPrintOptions();

    void Store(Archive& archive) const;
    // Throws ArchiveError when the bytes end inside the block.
    void Load(Archive& archive);
    // Puts the defaults back into fields that a stored file may hold out of
    // range.
    void Sanitize();

    bool operator==(const ContactPrintOptions&) const = default;

    int32_t records = 0;  // 0 current record, 2 all shown
    int32_t format = 0;   // 0 address book, 1 labels, 2 envelopes, 3 detailed
    int32_t address = 0;  // 0 main, 1 alternate
    int32_t includePrivate = 1;
    int32_t showSalutation = 0;
    int32_t showCountry = 0;
    int32_t showNotes = 1;
    int32_t showNumber = 1;
    int32_t showInfo = 1;
    int32_t showCustomFields = 1;
    int32_t showStartTime = 1;
    int32_t showEndTime = 1;
    int32_t showLabel = 1;
    int32_t showKeyword = 1;
    int32_t showAgenda = 0;
    int32_t showContacts = 0;
    int32_t showDuration = 0;
    int32_t showScheduledBy = 1;
    int32_t showNames = 1;
    int32_t showHeaders = 1;
    CDateTime startDate{0};  // 0: no range chosen yet
    CDateTime endDate{0};
    // The largest size the font dialog offers, in tenths of a point.
    static constexpr int32_t kMaxPointSize = 16380;
    int32_t pointSize = 100;  // tenths of a point, 1 to kMaxPointSize
    LOGFONT font;
    int32_t startRow = 1;     // first label row, 1 to 10
    int32_t startColumn = 1;  // first label column, 1 to 3
    PrintedPageHeaders headers;
};
