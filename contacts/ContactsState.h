// The contacts window's state file "quendra.qdc": what the window remembers
// from one opening to the next.
//
//   offset size  field
//   0      4     int32 1 (read and ignored)
//   4      44    window placement: eleven int32 (length 44, flags, show
//                command, min x/y, max x/y, normal left/top/right/bottom)
//   48     4     sort column (1 to 16)
//   52     4     sort direction (non-zero ascending)
//   56     68    column order: a permutation of 0 to 16
//   124    4     splitter position (-1 not set)
//   128    var   ContactPrintOptions block (ContactPrintOptions.h)
//   ...    var   shown names: int32 1 (ignored), int32 count, then per name in
//                ascending id order a reference (int32 1, then server name and
//                user name as archive texts; any other int32 and no texts)
//                and an int32 shown flag
//
// Integers are little-endian. The file is outside input: every length and
// count is checked against the bytes left before it is used, and values
// used later as indexes fall back to their defaults. A reference is resolved
// to a person name of the cache, created when missing; one that resolves to
// nothing is skipped, and of two that resolve to one name the first stays.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "contacts/ContactPrintOptions.h"
#include "platform/Archive.h"
#include "views/framework/ViewFile.h"

struct ContactsState {
    static constexpr int32_t kColumnCount = 17;
    using ColumnOrder = std::array<int32_t, kColumnCount>;
    static ColumnOrder DefaultColumnOrder();

    bool operator==(const ContactsState&) const = default;

    ViewPlacement placement;
    int32_t sortColumn = 1;
    int32_t sortDirection = 1;
    ColumnOrder columnOrder = DefaultColumnOrder();
    int32_t splitter = -1;
    ContactPrintOptions printOptions;
    // Name id to shown flag.
    std::map<uint32_t, bool> names;
};

// Reads into state field by field: on ArchiveError (a short or damaged
// file) what was read before the damage stays in state.
void ReadContactsState(Archive& archive, ContactsState& state);
void WriteContactsState(Archive& archive, const ContactsState& state);
