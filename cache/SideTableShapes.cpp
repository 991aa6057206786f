#include "cache/SideTableShapes.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleNames.h"
#include "cache/StepStatement.h"
#include "cache/commands/KeptPartCommands.h"
#include "cache/commands/LockGiveBackCommands.h"
#include "cache/commands/SentChangeCommands.h"

namespace {

struct SideTable {
    const char* name;
    std::vector<std::string> needed;    // what this build reads and writes
    std::vector<std::string> types;     // their declared types, in that order
    std::vector<std::string> optional;  // carried over when present
    // Keys our reads and deletes find without case, as the cache's own keys
    // compare: a key held in another case would be missed, and a replace
    // would leave the old record beside the new one.
    std::vector<std::string> withoutCase;
    const char* create;
    const char* index;  // or nullptr
};

const std::vector<SideTable>& SideTables()
{
    static const std::vector<SideTable> tables = {
        {"SentChanges", {"Kind", "UniqueID", "ServerName", "Form"}, {"SMALLINT", "VARCHAR", "VARCHAR", "VARCHAR"},
         {}, {"UniqueID", "ServerName"}, kCreateSentChangesTable, nullptr},
        {"ServerKept", {"Kind", "OwnerID", "Part", "Bytes"}, {"SMALLINT", "INTEGER", "VARCHAR", "MEMO"},
         {"Revision"}, {}, kCreateServerKeptTable, kCreateServerKeptIndex},
        {"ContactLocksToGiveBack", {"UniqueID", "ServerName"}, {"VARCHAR", "VARCHAR"}, {}, {"UniqueID", "ServerName"},
         kCreateLocksToGiveBackTable, nullptr},
        {"UpgradeSteps", {"Step"}, {"VARCHAR"}, {}, {}, kCreateUpgradeStepsTable, nullptr},
    };
    return tables;
}

struct FoundColumn {
    std::string name;
    std::string type;
    bool blocksWrites;  // NOT NULL without a default
};

// How the database takes a value into a column of that declared type (its
// affinity): a text that looks like a number goes into a column of numbers
// as one, and reads back otherwise ("5" as "5.0").
char Affinity(std::string type)
{
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto holds = [&](const char* part) { return type.find(part) != std::string::npos; };
    if (holds("INT")) return 'I';
    if (holds("CHAR") || holds("CLOB") || holds("TEXT")) return 'T';
    if (type.empty() || holds("BLOB")) return 'B';
    if (holds("REAL") || holds("FLOA") || holds("DOUB")) return 'R';
    return 'N';
}

// Column names compare as the store compares names: ASCII letters without case.
bool SameName(const std::string& a, const std::string& b) { return SameNameText(a.c_str(), b); }

// Whether the column's comparisons ignore case. A comparison with a column
// of a compound select takes the collation of its first select's column
// (the limit keeps the comparison outside, where that holds). Names are the
// program's own constants.
bool ComparesWithoutCase(CSession& session, const std::string& table, const std::string& column)
{
    CStepStatement probe(session, "SELECT COUNT(*) FROM (SELECT " + column + " AS C FROM " + table +
                                      " WHERE 0 UNION ALL SELECT 'a' LIMIT 1) WHERE C = 'A'");
    return probe.Next() && probe.Int(0) == 1;
}

void Rebuild(CSession& session, const SideTable& table, const std::vector<std::string>& kept)
{
    const std::string name = table.name;
    const std::string aside = name + "_OtherShape";
    std::string columns;
    for (const std::string& column : kept) columns += (columns.empty() ? "" : ", ") + column;
    CStepStatement(session, "DROP TABLE IF EXISTS " + aside).Run();
    CStepStatement(session, "ALTER TABLE " + name + " RENAME TO " + aside).Run();
    CStepStatement(session, table.create).Run();
    // The locks' key is unique: rows that name one twice are one lock.
    CStepStatement(session, "INSERT OR IGNORE INTO " + name + " (" + columns + ") SELECT " + columns + " FROM " +
                                aside)
        .Run();
    // The old table's indexes go with it; ours are made on the new one.
    CStepStatement(session, "DROP TABLE " + aside).Run();
    if (table.index != nullptr) CStepStatement(session, table.index).Run();
}

[[noreturn]] void Refuse(const SideTable& table, const std::string& fault)
{
    throw COLEDBImpl::COledb_error(std::string("The cache file's table ") + table.name + " " + fault +
                                       ": another program or a damaged disk left it so. The file was left as it is",
                                   E_FAIL);
}

}  // namespace

void CheckSideTableShapes(CSession& session)
{
    for (const SideTable& table : SideTables()) {
        {
            // A view or an index under the name would take no write, and the
            // first write's CREATE TABLE IF NOT EXISTS passes over it.
            CStepStatement other(session, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE AND "
                                          "type <> 'table'");
            other.With(std::string(table.name));
            if (other.Next()) Refuse(table, "is a " + other.Text(0));
        }
        if (!HasTable(session, table.name)) continue;  // made by the first write that needs it
        std::vector<FoundColumn> found;
        {
            // Table names are the program's own constants: no outside text.
            CStepStatement columns(session, std::string("PRAGMA table_info(") + table.name + ")");
            while (columns.Next())
                found.push_back({columns.Text(1), columns.Text(2), columns.Int(3) != 0 && columns.Text(4).empty()});
        }
        const auto has = [&](const std::string& name) {
            return std::any_of(found.begin(), found.end(), [&](const FoundColumn& c) { return SameName(c.name, name); });
        };
        for (const std::string& column : table.needed)
            if (!has(column)) Refuse(table, "has no column " + column);
        const auto ours = [&](const std::string& name) {
            const auto same = [&](const std::string& column) { return SameName(column, name); };
            return std::any_of(table.needed.begin(), table.needed.end(), same) ||
                   std::any_of(table.optional.begin(), table.optional.end(), same);
        };
        const bool blocked = std::any_of(found.begin(), found.end(), [&](const FoundColumn& column) {
            return column.blocksWrites && !ours(column.name);
        });
        const bool otherType = std::any_of(found.begin(), found.end(), [&](const FoundColumn& column) {
            for (size_t i = 0; i < table.needed.size(); ++i)
                if (SameName(column.name, table.needed[i]) && Affinity(column.type) != Affinity(table.types[i]))
                    return true;
            return false;
        });
        const bool withCase = std::any_of(table.withoutCase.begin(), table.withoutCase.end(), [&](const std::string& c) {
            return !ComparesWithoutCase(session, table.name, c);
        });
        if (!blocked && !otherType && !withCase) continue;
        std::vector<std::string> kept = table.needed;
        for (const std::string& column : table.optional)
            if (has(column)) kept.push_back(column);
        Rebuild(session, table, kept);
    }
}
