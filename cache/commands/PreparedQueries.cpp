// The prepared list.
#include "cache/commands/PreparedQueries.h"

#include "cache/commands/EventQueries.h"
#include "cache/commands/NameQueries.h"

// Expands one macro list into both the command objects and their names, so a PreparedQuery value
// indexes either; the range query instead builds its text from the number of IDs given.
std::vector<std::unique_ptr<IPreparedCommand>> CreatePreparedQueries()
{
    std::vector<std::unique_ptr<IPreparedCommand>> list;
    list.reserve(kPreparedQueryCount);
#define QD_CREATE_ENTRY(name) list.push_back(std::make_unique<name>());
    QD_PREPARED_QUERIES(QD_CREATE_ENTRY)
#undef QD_CREATE_ENTRY
    return list;
}

const char* PreparedQueryName(PreparedQuery query)
{
    static const char* const names[] = {
#define QD_NAME_ENTRY(name) #name,
        QD_PREPARED_QUERIES(QD_NAME_ENTRY)
#undef QD_NAME_ENTRY
    };
    int i = static_cast<int>(query);
    // Count and values beyond it give the empty string.
    return i >= 0 && i < kPreparedQueryCount ? names[i] : "";
}

HRESULT CEventsIDByResourcesInRange::Create(CSession& session, const IDVector& resourceIDs)
{
    // No command is created for an empty list; S_FALSE still passes SUCCEEDED, so only a test for
    // S_OK tells.
    if (resourceIDs.empty()) return S_FALSE;
    m_ResourceIDs.assign(resourceIDs.begin(), resourceIDs.end());
    return CreateCommand(session, FormatInList(CommandText(), BoundMarkers(resourceIDs.size())), false);
}
