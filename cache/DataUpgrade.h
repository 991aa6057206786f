// The data upgrade: moves the data of a cache last written by an older
// version into the form the current version (10.0) expects, after the schema
// builder has brought the tables up to date. Which steps run depends on the
// data version, which the file records as PRAGMA user_version (major x 100 +
// minor; 0 when it records none).
//
// The steps read and write with bound statements on the open transaction of
// the caller (the open procedure), so that a failure anywhere leaves the file
// as it was. A step cut short by a database error shows message 33326 and the
// next step still runs while the transaction stands; the upgrade then answers
// false. An error that ended the transaction stops the upgrade there.
#pragma once

#include "platform/db/DataSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IProgressPrompt;
struct EventRow;

// The process-wide upgrade state: whether an upgrade is due and the data
// version of the program that last wrote the cache.
extern bool UpgradePending;
extern int32_t DataVersionMajor;
extern int32_t DataVersionMinor;

inline constexpr int32_t kCurrentDataVersionMajor = 10;
inline constexpr int32_t kCurrentDataVersionMinor = 0;
// The current version as the file records it.
inline constexpr int32_t kCurrentRecordedDataVersion = kCurrentDataVersionMajor * 100 + kCurrentDataVersionMinor;

// The data version is below major.minor.
bool DataVersionBelow(int32_t major, int32_t minor);

// Sets the upgrade state from the version a file records: 0 (none) counts as
// current; an older version makes the upgrade pending.
void SetUpgradeStateFromRecorded(int32_t recorded);

// The file's recorded version (PRAGMA user_version); raises COledb_error.
int32_t ReadRecordedDataVersion(CSession& session);
// Records the current version in the file; raises COledb_error.
void WriteRecordedDataVersion(CSession& session);

// Caches written before every text was read as Windows-1252 hold UTF-8 (cut
// by bytes at a column's width) beside Windows-1252, and the bytes cannot be
// told apart by looking. Such a file is dealt with once, when it is opened:
// what the server holds is fetched again whole by the next poll (objects in
// step lose their cached revision; the server rows' change counters and sync
// marks start over); only what the server cannot give back (unsent changes,
// notices, scrambled passwords, names of no server) and the keys its objects
// are found by when they come again (names, labels, unique ids) are read the
// old way, valid UTF-8 as UTF-8, and stored in Windows-1252: lookups then try
// the stored form only. The file's application id
// (PRAGMA application_id, which the structure check does not look at)
// records that it was done; files made since carry it from the start. The
// data version says nothing here, as it has not changed since those builds.
inline constexpr int32_t kTextsMarkerApplicationID = 1252;

// Whether the file carries the marker, or the stamp that earlier builds of
// this one set in its place (below); raises COledb_error, as do the two
// below.
bool HasTextsMarker(CSession& session);
// Sets the marker on a file that holds no earlier texts.
void SetTextsMarker(CSession& session);
// Converts the texts of a file without the marker and sets it, on the open
// transaction of the caller.
void ConvertEarlierTexts(CSession& session);

// This build's steps of a file's upgrade, taken after the texts' conversion,
// each once per file. A step that ran is recorded by its name in a table of
// this build's own (UpgradeSteps), which earlier builds neither read nor
// write: the application id and the data version (user_version), which they
// read and write, stay as they know them, so that a file that goes back to
// an earlier release and comes here again is converted and upgraded once.
// A new file records every step (it holds nothing they mend).
inline constexpr const char* kCreateUpgradeStepsTable =
    "CREATE TABLE IF NOT EXISTS UpgradeSteps(Step VARCHAR(64) NOT NULL PRIMARY KEY)";
// Earlier builds of this one recorded their steps by this application id,
// which the releases before read as a file never converted: such a file
// goes back to the texts marker, with those steps recorded in the table.
inline constexpr int32_t kLaterStepsApplicationID = 1253;
// The names of the steps, as the table records them, in their order.
std::vector<std::string> LaterUpgradeStepNames();
// Takes the steps not recorded yet, on the open transaction of the caller,
// and records them; true when they wrote marks into the table of sends
// (which then exists). readEvent reads an event's row by its id.
bool RunLaterUpgradeSteps(CSession& session, const std::function<bool(int32_t, EventRow&)>& readEvent);
// A new file: the texts marker set and every step recorded.
void RecordNewFileUpgraded(CSession& session);
// Contacts an earlier build kept cut are fetched again, for the server's
// whole texts to keep beside them. The step is recorded by the table of kept
// parts with its revision stamp and no part without one: a file an earlier
// build wrote lacks either, and one that knows the table but not the stamp
// leaves its parts unstamped each time it runs (they are never read, and go
// here). On the open transaction of the caller; true when it wrote marks
// into the table of sends (which then exists). The table of kept parts
// exists afterwards.
bool MarkContactsKeptCut(CSession& session);

class CDataUpgrade {
public:
    explicit CDataUpgrade(CSession& session) : m_session(session) {}

    // Runs the steps for the current upgrade state; true when every step ran
    // to its end. Nothing runs, and no dialog shows, at 10.0 or above.
    bool Run();

private:
    void PermissionCleanup();
    void Servers();
    void Reminders();
    void Names();
    void Events();
    void Contacts();
    // Progress of a table: percent done, with the table's name (string id).
    void ShowProgress(int percent, uint32_t tableNameId);
    void ShowRow(size_t row, size_t rows, uint32_t tableNameId);
    // Runs perRow for each id the query yields, showing the table's
    // progress: 0 first, after each row its share, 100 at the end (also
    // for no row when fullWhenEmpty).
    void EachRow(uint32_t tableNameId, const char* idsQuery, bool fullWhenEmpty,
                 const std::function<void(int32_t)>& perRow);

    CSession& m_session;
    IProgressPrompt* m_progress = nullptr;
};
