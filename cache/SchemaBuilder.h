// The schema builder: brings any cache database to the current structure. In
// an empty database it creates the 17 tables with their keys and indexes; in
// one written by an earlier version it runs each table's upgrade chain, whose
// statements keep the Jet dialect of the file's history ("ALTER TABLE t ALTER
// COLUMN c DOUBLE NOT NULL") and are performed on SQLite here:
//
//   ADD COLUMN       ALTER TABLE ... ADD COLUMN, NOT NULL with a default
//   ALTER COLUMN     a rebuild of the table when the type or NOT NULL differs
//   DROP COLUMN      a rebuild without the column
//   DROP/ADD CONSTRAINT   a rebuild without / with the named constraint
//   CREATE INDEX, DROP TABLE   as they stand
//
// A rebuild creates the new table under a scratch name, copies the rows,
// drops the old table, renames the new one and makes the old indexes again
// (those on a dropped column go with it).
//
// Each statement's outcome is decided from the catalogue before it runs, as
// Jet decided it when it ran: 0 done, 1 refused (the table, column, index or
// constraint exists already, or does not exist for a drop or change). Where
// the chain does not allow a refusal, or a statement fails, the builder raises
// COLEDBImpl::COledb_error. The whole build is one transaction: a failure
// leaves the file as it was.
#pragma once

#include "platform/db/DataSource.h"

#include <string>

class CSchemaBuilder {
public:
    enum Outcome { Done = 0, Refused = 1 };

    // dataMajor, dataMinor: the data version, which decides whether the
    // custom-field definitions are made anew (below 8.2).
    CSchemaBuilder(CSession& session, int32_t dataMajor, int32_t dataMinor);

    // Runs every table's chain inside the session's transaction, or inside
    // one of its own when none is open. Raises on the first failure.
    void Run();

    // One statement of the chains (Jet dialect); raises when it fails.
    Outcome Execute(const std::string& statement);
    // Creates each of the later indexes (LaterCacheIndexes) that the file
    // lacks, in the session's open transaction; raises when one fails.
    void AddLaterIndexes();

private:
    void RunChains();
    // Runs the statement; a refusal raises with its description.
    void Must(const std::string& statement);
    // Creates the table with its indexes; Refused when it exists.
    Outcome CreateTable(const char* name);

    CSession& m_session;
    int32_t m_major;
    int32_t m_minor;
};
