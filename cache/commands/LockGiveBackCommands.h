// The contact locks a server may still hold for this client, to be given
// back at the next connect: one row per contact and server, keyed as the
// unanswered sends are (the Windows-1252 bytes of the unique id and the
// server's name). The table stands beside the cache's own tables (the
// structure check knows nothing of it) and is made by the first lock kept.
//
// Builds before held the keys' UTF-8 bytes in a table of another name, which
// is carried over into this one once and dropped: a name of its own keeps
// those rows apart from these (many keys read as either).
#pragma once

#include "cache/commands/CommandFramework.h"

inline constexpr const char* kCreateLocksToGiveBackTable =
    "CREATE TABLE IF NOT EXISTS ContactLocksToGiveBack(UniqueID VARCHAR(255) NOT NULL COLLATE NOCASE,"
    " ServerName VARCHAR(32) NOT NULL COLLATE NOCASE, PRIMARY KEY (UniqueID, ServerName))";

struct CLockToGiveBackKey {
    char UniqueID[256];
    char ServerName[33];
};

struct CInsertLockToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("INSERT OR IGNORE INTO ContactLocksToGiveBack(UniqueID, ServerName) VALUES (?,?)")
    QD_PARAM_MAP(UniqueID, ServerName)
};
class CInsertLockToGiveBack : public CTransactedCommand<CInsertLockToGiveBackAccessor> {};

struct CDeleteLockToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("DELETE FROM ContactLocksToGiveBack WHERE UniqueID = ? AND ServerName = ?")
    QD_PARAM_MAP(UniqueID, ServerName)
};
class CDeleteLockToGiveBack : public CTransactedCommand<CDeleteLockToGiveBackAccessor> {};

struct CLocksToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("SELECT UniqueID FROM ContactLocksToGiveBack WHERE ServerName = ?")
    QD_PARAM_MAP(ServerName)
    QD_COLUMN_MAP(UniqueID)
};
class CLocksToGiveBack : public CTransactedCommand<CLocksToGiveBackAccessor> {};

// The earlier table's rows, whatever their server, and its end.
struct CEarlierLocksToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("SELECT UniqueID, ServerName FROM LocksToGiveBack")
    QD_COLUMN_MAP(UniqueID, ServerName)
};
class CEarlierLocksToGiveBack : public CTransactedCommand<CEarlierLocksToGiveBackAccessor> {};

struct CDropEarlierLocksToGiveBackAccessor {
    QD_COMMAND_TEXT("DROP TABLE IF EXISTS LocksToGiveBack")
};
class CDropEarlierLocksToGiveBack : public CTransactedCommand<CDropEarlierLocksToGiveBackAccessor> {};
