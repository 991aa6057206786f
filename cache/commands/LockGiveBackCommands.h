// The contact locks a server may still hold for this client, to be given
// back at the next connect: one row per contact and server. The table stands
// beside the cache's own tables (the structure check knows nothing of it)
// and is made by the first lock kept.
#pragma once

#include "cache/commands/CommandFramework.h"

inline constexpr const char* kCreateLocksToGiveBackTable =
    "CREATE TABLE IF NOT EXISTS LocksToGiveBack(UniqueID VARCHAR(255) NOT NULL COLLATE NOCASE,"
    " ServerName VARCHAR(32) NOT NULL COLLATE NOCASE, PRIMARY KEY (UniqueID, ServerName))";

struct CLockToGiveBackKey {
    char UniqueID[256];
    char ServerName[33];
};

struct CInsertLockToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("INSERT OR IGNORE INTO LocksToGiveBack(UniqueID, ServerName) VALUES (?,?)")
    QD_PARAM_MAP(UniqueID, ServerName)
};
class CInsertLockToGiveBack : public CTransactedCommand<CInsertLockToGiveBackAccessor> {};

struct CDeleteLockToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("DELETE FROM LocksToGiveBack WHERE UniqueID = ? AND ServerName = ?")
    QD_PARAM_MAP(UniqueID, ServerName)
};
class CDeleteLockToGiveBack : public CTransactedCommand<CDeleteLockToGiveBackAccessor> {};

struct CLocksToGiveBackAccessor : CLockToGiveBackKey {
    QD_COMMAND_TEXT("SELECT UniqueID FROM LocksToGiveBack WHERE ServerName = ?")
    QD_PARAM_MAP(ServerName)
    QD_COLUMN_MAP(UniqueID)
};
class CLocksToGiveBack : public CTransactedCommand<CLocksToGiveBackAccessor> {};
