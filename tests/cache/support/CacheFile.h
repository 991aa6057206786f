// Cache files for the open, structure check, builder and upgrade tests: a
// temporary folder, keyed files written with plain SQL (the structures of
// older versions included), a logical dump to compare a file before and after,
// and a way to make the n-th statement of the store's connection fail.
#pragma once

#include "platform/db/DataSource.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::string File(const std::string& name) const { return (m_dir / name).string(); }
    const std::filesystem::path& Path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// A plain connection on a keyed file (created when asked), for building
// fixtures and looking at results.
class CPlainDb {
public:
    static constexpr const char* kKey = "tepzo83";

    CPlainDb(const std::string& path, bool create, const std::string& key = kKey);
    ~CPlainDb();
    CPlainDb(const CPlainDb&) = delete;
    CPlainDb& operator=(const CPlainDb&) = delete;

    CDataSource& Source() { return m_source; }
    CSession& Session() { return m_session; }

    void Exec(const std::string& sql);
    int64_t Int(const std::string& sql);
    double Double(const std::string& sql);
    std::string Text(const std::string& sql);
    std::vector<std::string> Column(const std::string& sql);
    // Declared type of each column of a table, "name:TYPE" in order.
    std::vector<std::string> Columns(const std::string& table);
    void Close() { m_session.Close(); m_source.Close(); }

private:
    CDataSource m_source;
    CSession m_session;
};

// Inserts a row given as column -> SQL literal; the columns not given get 0,
// or '' when they hold text.
void InsertRow(CPlainDb& db, const std::string& table, const std::map<std::string, std::string>& values);

// A new file with the current schema, recording the data version given
// (0: none).
void CreateCurrentFile(const std::string& path, int32_t recordedVersion);

// Makes the file one a build before this one left: its application id set,
// and without the record of this build's upgrade steps (those builds kept
// none).
void MakeEarlierBuildsFile(CPlainDb& db, int32_t applicationID);

// Makes the table anew without that column (types as declared, no keys).
void RemoveColumn(const std::string& path, const std::string& table, const std::string& column);

// A current file that the builder cannot repair: Events has Custom1 but not
// Custom1Name, so the group is skipped and the check still fails.
void CreateUnrepairableFile(const std::string& path, int32_t recordedVersion);

// A new file in the structure of an early version (a "5.x" cache): every
// table the upgrade chains know in its old form, with times as 1904-based
// DATETIME columns, plus a few rows.
void CreateVersion5File(const std::string& path);

// Everything a file holds, as text: the recorded version, each catalogue
// entry and every row of every table in a fixed order.
std::string DumpDatabase(const std::string& path, const std::string& key = CPlainDb::kKey);

// Counts the statements the connections opened while it exists prepare (the
// authoriser's calls for anything but column reads and functions) and makes
// the one numbered failAt (counted from 1) fail as not authorised.
class CStatementFailure {
public:
    explicit CStatementFailure(int failAt = 0);
    ~CStatementFailure();
    CStatementFailure(const CStatementFailure&) = delete;
    CStatementFailure& operator=(const CStatementFailure&) = delete;

    int Count() const;
    bool Fired() const;
    // Fail the first statement whose text contains this instead of a number.
    static void FailText(const std::string& text);
};

// Copies a file (the database only; fixtures are closed, so there is no log).
void CopyFile(const std::string& from, const std::string& to);
