#include "contacts/ContactsState.h"

#include <algorithm>

#include "model/QDStream.h"
#include "platform/ArchiveText.h"

namespace {

// A reference and a flag: the least bytes a stored name takes.
constexpr uint64_t kMinNameEntry = 8;

void ReadNames(Archive& archive, std::map<uint32_t, bool>& names)
{
    CQDStream stream(&archive);
    stream.ReadLong();
    const int32_t count = stream.ReadLong();
    if (count < 0)
        throw ArchiveError(ArchiveError::badLength, "negative count of shown names");
    // Before any name is resolved or made: the count must fit the bytes.
    archive.Require(static_cast<uint64_t>(count) * kMinNameEntry);
    for (int32_t index = 0; index < count; ++index) {
        NamePair pair;
        if (stream.ReadLong() == 1) {
            pair.server = ReadArchiveText(archive);
            pair.name = ReadArchiveText(archive);
        }
        const bool shown = stream.ReadLong() != 0;
        if (const int32_t id = ResolveNamePair(pair); id != 0)
            names.emplace(static_cast<uint32_t>(id), shown);
    }
}

}  // namespace

ContactsState::ColumnOrder ContactsState::DefaultColumnOrder()
{
    ColumnOrder order{};
    for (int32_t index = 0; index < kColumnCount; ++index)
        order[static_cast<size_t>(index)] = index;
    return order;
}

void ReadContactsState(Archive& archive, ContactsState& state)
{
    CQDStream stream(&archive);
    stream.ReadLong();
    // Taken whole or not at all: a placement cut short would misplace the
    // window.
    ViewPlacement placement;
    for (int32_t& field : placement.fields)
        field = stream.ReadLong();
    placement[ViewPlacement::length] = ViewPlacement::kLength;
    state.placement = placement;
    const int32_t column = stream.ReadLong();
    // The list sorts by the column of this index.
    state.sortColumn = column >= 1 && column < ContactsState::kColumnCount ? column : 1;
    state.sortDirection = stream.ReadLong();
    ContactsState::ColumnOrder order{};
    for (int32_t& entry : order)
        entry = stream.ReadLong();
    // The list places its columns by these: only a permutation will do.
    ContactsState::ColumnOrder sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == ContactsState::DefaultColumnOrder())
        state.columnOrder = order;
    state.splitter = stream.ReadLong();
    try {
        state.printOptions.Load(archive);
    } catch (const ArchiveError&) {
        state.printOptions.Sanitize();
        throw;
    }
    state.printOptions.Sanitize();
    ReadNames(archive, state.names);
}

void WriteContactsState(Archive& archive, const ContactsState& state)
{
    CQDStream stream(&archive);
    stream.WriteLong(1);
    for (int32_t field : state.placement.fields)
        stream.WriteLong(field);
    stream.WriteLong(state.sortColumn);
    stream.WriteLong(state.sortDirection);
    for (int32_t column : state.columnOrder)
        stream.WriteLong(column);
    stream.WriteLong(state.splitter);
    state.printOptions.Store(archive);
    stream.WriteLong(1);
    stream.WriteLong(static_cast<int32_t>(state.names.size()));
    for (const auto& [id, shown] : state.names) {
        const NamePair pair = NamePair::FromNameID(static_cast<int32_t>(id));
        stream.WriteLong(1);
        WriteArchiveText(archive, pair.server);
        WriteArchiveText(archive, pair.name);
        stream.WriteLong(shown ? 1 : 0);
    }
}
