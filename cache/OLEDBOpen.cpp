// Opening the cache database: the keyed file from the settings, checked
// against the expected structure, built or repaired and upgraded where needed,
// and, when it cannot be used, the "Database Open Failed" choice.
//
// The check, the build, the upgrade and the recording of the data version run
// in one transaction: a file is either brought fully up to date or left
// exactly as it was.
#include "cache/OLEDBImpl.h"

#include "cache/DataUpgrade.h"
#include "cache/SchemaBuilder.h"
#include "cache/SideTableShapes.h"
#include "cache/commands/RowRecords.h"
#include "model/Helpers.h"
#include "model/Quendra.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr const char* kProvider = "Microsoft.Jet.OLEDB.4.0";
constexpr const char* kUser = "Admin";
constexpr int32_t kDialogInitMode = 16;
constexpr const char* kFileName = "qdclient.mdb";
constexpr const char* kFilter = "Database files (*.mdb)|*.mdb||";
// Files SQLite keeps beside the database; they belong to it.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves the file at path, with the files beside it, to the first free backup
// name ("<path>.bak", "<path>.bak1", ...). True when nothing is left at path.
bool MoveAside(const std::string& path)
{
    bool any = Exists(path);
    for (const char* sidecar : kSidecars) any = any || Exists(path + sidecar);
    if (!any) return true;
    for (int n = 0; n < 1000; ++n) {
        const std::string backup = path + ".bak" + (n ? std::to_string(n) : std::string());
        bool taken = Exists(backup);
        for (const char* sidecar : kSidecars) taken = taken || Exists(backup + sidecar);
        if (taken) continue;
        // The log first: a database moved without its log would lose the
        // changes the log still holds.
        for (const char* sidecar : kSidecars) {
            const std::string from = path + sidecar;
            if (Exists(from) && std::rename(from.c_str(), (backup + sidecar).c_str()) != 0) return false;
        }
        return !Exists(path) || std::rename(path.c_str(), backup.c_str()) == 0;
    }
    return false;
}

// A new, empty cache file keyed with key and stamped with the current data
// version; whatever was at path is moved aside first, never destroyed.
bool CreateEmptyDatabase(const std::string& path, const std::string& key)
{
    if (path.empty() || !MoveAside(path)) return false;
    CDataSource source;
    if (FAILED(source.Open(path, key, CDataSource::OpenMode::CreateNew))) return false;
    CSession session(source);
    try {
        WriteRecordedDataVersion(session);
    } catch (const COLEDBImpl::COledb_error&) {
        source.Close();
        std::remove(path.c_str());
        return false;
    }
    source.Close();
    return true;
}

std::string InstallDir()
{
    std::string dir = PathsSettings[idxInstallDir];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

} // namespace

bool COLEDBImpl::Open()
{
    if (m_open) return false;
    const std::string key = OLEDBStringSettings[idxOLEDBDBKey];

    // On the open data source: check, build or repair, prepare, upgrade and
    // record the version, all in one transaction. False when the structure
    // is not right and cannot be made right (nothing changed then); raises
    // with the data source released.
    auto openChecked = [this](bool created) {
        CSession session;
        HRESULT hr = session.Open(m_dataSource);
        if (FAILED(hr)) Raise(hr);
        try {
            hr = session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Full);
            if (FAILED(hr)) Raise(hr);
            const int32_t recorded = ReadRecordedDataVersion(session);
            SetUpgradeStateFromRecorded(recorded);
            // A new database is current and has nothing to upgrade.
            if (created) UpgradePending = false;

            bool changed = false;
            bool matches = false;
            if (created || UpgradePending) {
                BuildStructure();
                changed = true;
                matches = VerifyStructure();
            } else if (!(matches = VerifyStructure())) {
                BuildStructure();
                changed = true;
                matches = VerifyStructure();
                if (matches) {
                    // Repaired: upgrade from the version the file records; a
                    // file that records none is taken to be as old as can be.
                    UpgradePending = true;
                    if (recorded <= 0) {
                        DataVersionMajor = 5;
                        DataVersionMinor = 0;
                    }
                }
            }
            if (!matches) {
                session.Abort();
                return false;
            }
            // Indexes added since the file was made go in now, whatever its version.
            CSchemaBuilder(session, DataVersionMajor, DataVersionMinor).AddLaterIndexes();
            CheckSideTableShapes(session);

            OpenReadSession();
            if (!created && UpgradePending) {
                CPromptStatusScope status(LoadStringResource(33468));
                if (!UpgradeDB()) ThrowFormattedError(33430);
            }
            if (created)
                RecordNewFileUpgraded(session);
            else if (!HasTextsMarker(session)) {
                ConvertEarlierTexts(session);
                m_sentChangesTable = true;  // it holds the marks
            }
            if (RunLaterUpgradeSteps(session, [this](int32_t id, EventRow& row) { return ReadEvent(id, row); }))
                m_sentChangesTable = true;
            if (MarkContactsKeptCut(session)) m_sentChangesTable = true;
            m_keptTable = true;
            if (changed && recorded < kCurrentRecordedDataVersion) WriteRecordedDataVersion(session);
            hr = session.Commit();
            if (FAILED(hr)) Raise(hr);
        } catch (...) {
            // Whatever was built or upgraded goes back; the store stays closed.
            if (session.InTransaction()) session.Abort();
            ReleaseDataSource();
            throw;
        }
        if (UpgradePending || created) SetUpgradeStateFromRecorded(kCurrentRecordedDataVersion);
        return true;
    };

    bool created = false;  // a new empty database was made by this call
    for (;;) {
        if (SUCCEEDED(OpenDataSource(m_connect.DataSource, key)) && openChecked(created)) {
            m_open = true;
            ++m_openings;
            return true;
        }
        ReleaseDataSource();
        created = false;

        CQuendra* app = GetQuendraApp();
        const int choice = GetPrompt().ChooseDatabase(app != nullptr && app->IsEmbeddedMode());
        if (choice != IDSELECTEXISTING && choice != IDSELECTEMPTY) return false;
        if (m_connect.Provider.empty()) m_connect.Provider = kProvider;
        if (m_connect.User.empty()) m_connect.User = kUser;
        m_connect.InitMode = kDialogInitMode;
        if (choice == IDSELECTEXISTING) {
            FileOpenRequest request;
            request.fileName = kFileName;
            request.defaultExtension = "mdb";
            request.filter = kFilter;
            request.initialDir = InstallDir();
            std::string path;
            if (!GetPrompt().ChooseFileToOpen(request, path)) return false;
            m_connect.DataSource = path;
        } else {
            if (m_connect.DataSource.empty()) m_connect.DataSource = InstallDir() + "/" + kFileName;
            created = CreateEmptyDatabase(m_connect.DataSource, key);
            if (!created) ShowFormattedError(33325);
        }
    }
}

