// The changes sent to a server whose answer has not arrived: one row per
// send of an event or contact, with the form of what was sent. The table
// stands beside the cache's own tables (the structure check knows nothing of
// it) and is made by the first send.
#pragma once

#include "cache/SentChangeKinds.h"
#include "cache/commands/CommandFramework.h"

inline constexpr const char* kCreateSentChangesTable =
    "CREATE TABLE IF NOT EXISTS SentChanges(Kind SMALLINT NOT NULL, UniqueID VARCHAR(255) NOT NULL COLLATE NOCASE,"
    " ServerName VARCHAR(32) NOT NULL COLLATE NOCASE, Form VARCHAR(80) NOT NULL)";

struct CSentChangeKey {
    int16_t Kind;
    char UniqueID[256];
    char ServerName[33];
};

struct CInsertSentChangeAccessor : CSentChangeKey {
    char Form[81];
    QD_COMMAND_TEXT("INSERT INTO SentChanges(Kind, UniqueID, ServerName, Form) VALUES (?,?,?,?)")
    QD_PARAM_MAP(Kind, UniqueID, ServerName, Form)
};
class CInsertSentChange : public CTransactedCommand<CInsertSentChangeAccessor> {};

struct CDeleteSentChangesAccessor : CSentChangeKey {
    QD_COMMAND_TEXT("DELETE FROM SentChanges WHERE Kind = ? AND UniqueID = ? AND ServerName = ?")
    QD_PARAM_MAP(Kind, UniqueID, ServerName)
};
class CDeleteSentChanges : public CTransactedCommand<CDeleteSentChangesAccessor> {};

struct CSentChangesByKeyAccessor : CSentChangeKey {
    // Wider than a send's form: the upgrade's note of a fetched copy
    // ("refetch", its modified time and a name of up to 63 bytes) reads whole.
    char Form[96];
    QD_COMMAND_TEXT("SELECT Form FROM SentChanges WHERE Kind = ? AND UniqueID = ? AND ServerName = ?")
    QD_PARAM_MAP(Kind, UniqueID, ServerName)
    QD_COLUMN_MAP(Form)
};
class CSentChangesByKey : public CTransactedCommand<CSentChangesByKeyAccessor> {};

struct CSentChangeServersAccessor {
    int16_t Kind;
    char UniqueID[256];
    char ServerName[33];
    QD_COMMAND_TEXT("SELECT ServerName FROM SentChanges WHERE Kind = ? AND UniqueID = ?")
    QD_PARAM_MAP(Kind, UniqueID)
    QD_COLUMN_MAP(ServerName)
};
class CSentChangeServers : public CTransactedCommand<CSentChangeServersAccessor> {};

struct CSentChangeIDsByKindAccessor {
    int16_t Kind;
    char UniqueID[256];
    QD_COMMAND_TEXT("SELECT DISTINCT UniqueID FROM SentChanges WHERE Kind = ?")
    QD_PARAM_MAP(Kind)
    QD_COLUMN_MAP(UniqueID)
};
class CSentChangeIDsByKind : public CTransactedCommand<CSentChangeIDsByKindAccessor> {};
