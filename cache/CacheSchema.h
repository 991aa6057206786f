// The cache database's 17 tables: their columns, keys and indexes, and the
// creation of all of them in a new keyed file.
//
// Jet types map onto SQLite as follows: INTEGER, SMALLINT, DOUBLE and BIT keep
// their names (BIT is read back as -1 for true by the command layer);
// VARCHAR(n) keeps its name and length; MEMO is declared TEXT, so that a long
// text such as "0012" is kept as text. The text key columns (server, name,
// category, label and keyword names, unique ids) compare without letter case,
// as Jet compared them. Foreign keys are declared; SQLite does not enforce
// them unless a connection asks for it, and the cache connection does not.
#pragma once

#include "platform/db/DataSource.h"

#include <cstdint>
#include <string>
#include <vector>

struct CacheColumn {
    const char* name;
    const char* type;  // INTEGER, SMALLINT, DOUBLE, BIT, VARCHAR, MEMO
    int32_t length;    // VARCHAR only
    bool nullable;
    bool noCase;       // text key column
};

struct CacheIndex {
    const char* name;
    bool unique;
    std::vector<const char*> columns;  // a column name, or an expression in parentheses
};

struct CacheTable {
    const char* name;
    std::vector<CacheColumn> columns;  // creation order
    std::vector<std::string> constraints;  // primary key, then foreign keys
    std::vector<CacheIndex> indexes;
};

// The tables in creation order (each foreign key refers to a table before it).
const std::vector<CacheTable>& CacheSchemaTables();

// The CREATE TABLE statement of a table, and the CREATE INDEX statements.
std::string CreateTableStatement(const CacheTable& table);
std::vector<std::string> CreateIndexStatements(const CacheTable& table);
// The CREATE INDEX statement of the index of that name; empty when no table
// declares it.
std::string CreateIndexStatement(const char* indexName);

// Creates every table with its indexes in one transaction. Fails (and creates
// nothing) when a table already exists.
HRESULT CreateCacheSchema(CDataSource& source);

// The indexes that files made before them lack; the open adds the missing
// ones (see CSchemaBuilder::AddLaterIndexes).
const std::vector<const char*>& LaterCacheIndexes();

// Creates a new cache file at `path` keyed with `key` (mode 0600) and builds
// the schema in it; the source is left open on it. The file must not exist.
HRESULT CreateCacheDatabase(CDataSource& source, const std::string& path, const std::string& key);

// The OLE DB type code and length a declared column type stands for
// (INTEGER 3, SMALLINT 2, DOUBLE 5, BIT 11, VARCHAR(n) 129 with n, TEXT or
// MEMO 129 with 0); 0 for an unknown type.
int32_t OleDbTypeOfDeclaredType(const std::string& declared, int32_t* length);
