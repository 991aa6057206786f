// The structure template, derived from the schema's table definitions.
#include "cache/DBStructTemplate.h"

#include "cache/CacheSchema.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Builds once, from the schema's table definitions, the list of tables and columns that a database
// is compared with. The constructor walks this name array, looks each name up in the schema and
// copies its columns with their type codes and lengths; two columns are then moved. Callers get
// the shared instance and search it by exact name. The array's order becomes the order of the
// tables, and the constructor relies on it by index.
const char* const kTemplateOrder[] = {"Alarms",        "Events",          "Resources",    "Servers",
                                      "Permissions",   "Notifications",   "Recipients",   "Attendees",
                                      "SendToAddresses", "GroupMembers",  "Categories",   "CustomFields",
                                      "Contacts",      "LinkedEvents",    "RecurringExceptions", "Labels",
                                      "Keywords"};

void MoveBefore(DBTableDesc& table, const char* first, const char* second)
{
    auto& c = table.columns;
    auto a = std::find_if(c.begin(), c.end(), [&](const DBColumnDesc& d) { return d.name == first; });
    auto b = std::find_if(c.begin(), c.end(), [&](const DBColumnDesc& d) { return d.name == second; });
    // With columns Revision, X, ResourceID, moving ResourceID before Revision gives ResourceID,
    // Revision, X: the others keep their order. Nothing changes when either is missing or the
    // order is already right.
    if (a != c.end() && b != c.end() && a > b) std::rotate(b, a, a + 1);
}
}  // namespace

CDBStructTemplate::CDBStructTemplate()
{
    const auto& schema = CacheSchemaTables();
    for (const char* name : kTemplateOrder) {
        auto it = std::find_if(schema.begin(), schema.end(),
                               [&](const CacheTable& t) { return std::strcmp(t.name, name) == 0; });
        if (it == schema.end()) continue;
        DBTableDesc table{it->name, {}};
        for (const CacheColumn& col : it->columns) {
            // The length is put back into the declaration, 50 giving "VARCHAR(50)", since the type
            // lookup takes one declared string.
            std::string declared = std::strcmp(col.type, "VARCHAR") == 0
                                       ? "VARCHAR(" + std::to_string(col.length) + ")"
                                       : std::string(col.type);
            int32_t length = 0;
            int32_t type = OleDbTypeOfDeclaredType(declared, &length);
            table.columns.push_back({col.name, type, length});
        }
        m_tables.push_back(std::move(table));
    }
    // The template lists these two columns ahead of their creation order.
    MoveBefore(m_tables[1], "ResourceID", "Revision");
    // Indexes 1 and 2 are Events and Resources only while no earlier name was skipped above.
    MoveBefore(m_tables[2], "ServerID", "ResourceName");
}

const DBTableDesc* CDBStructTemplate::FindTable(const std::string& name) const
{
    for (const DBTableDesc& t : m_tables)
        if (t.name == name) return &t;
    return nullptr;
}

const CDBStructTemplate& GetDBStructTemplate()
{
    // Built on the first call; later calls share it.
    static const CDBStructTemplate instance;
    return instance;
}

const DBColumnDesc* FindColumn(const DBTableDesc& table, const std::string& name)
{
    // The pointer refers into the caller's table and lasts only as long as its column vector stays
    // unchanged.
    for (const DBColumnDesc& c : table.columns)
        if (c.name == name) return &c;
    return nullptr;
}
