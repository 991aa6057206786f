// The shapes of the tables that stand beside the cache's own (the record of
// sends, the servers' kept parts, the contact locks to give back, the record
// of the file's upgrade steps): the structure check knows nothing of them,
// and another build or a damaged disk can leave one of another shape, which
// would pass the open and make every later write or read of it fail.
//
// At the open, on the caller's transaction, each such table is held against
// the columns this build reads and writes:
// - all of them present, and no other column that a write of ours would
//   leave without a value (NOT NULL without a default): as it is;
// - all of them present, and such another column, or one of them of a type
//   that takes values otherwise (a form that looks like a number would read
//   back changed): built again in this build's shape, every row kept with
//   the columns this build has;
// - one of them missing, or a view or other object under the table's name:
//   the file is refused (COledb_error, saying which), as its rows cannot be
//   read or written without losing what they record (a pending send's form,
//   a server's text, a lock still held).
// ServerKept's Revision is left to its own step, which adds it.
#pragma once

#include "platform/db/DataSource.h"

void CheckSideTableShapes(CSession& session);
