/*
 * Rewrites a cache file while the service has it closed, then opens it through the service's store
 * again. StartOnEarlierBuildsFile empties the service's caches and closes the store before it
 * changes the file over a connection of its own. It ends in OpenCacheAsTheApplicationDoes, which
 * can also be called alone once the store is closed.
 */
#include "tests/comm/support/EarlierBuildCache.h"

#include <gtest/gtest.h>

#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"
#include "platform/db/DataSource.h"
#include "settings/Settings.h"
#include "tests/comm/support/WorkerFixture.h"

bool StartOnEarlierBuildsFile(CScheduleServerCache& service, const std::filesystem::path& path,
                              int32_t applicationID, const std::vector<std::string>& statements)
{
    // A new process: nothing of the file is held in memory (the names as
    // well, which the upgrade may mark).
    service.ClearEventCache();
    service.ClearContactCache();
    service.ClearNameCache();
    service.SetUnreconciledSpan(0, 0);
    service.GetStore().Close();
    {
        CDataSource file;
        if (file.Open(path.string(), CTempCache::kKey) != S_OK) {
            ADD_FAILURE() << "the cache file did not open";
            return false;
        }
        // The caller's statements run first and the application id is set last, so none of them
        // can replace the mark. The first failure stops the run, with the earlier statements
        // already carried out.
        std::vector<std::string> all = statements;
        // Those builds kept no record of this build's upgrade steps.
        all.push_back("DROP TABLE IF EXISTS UpgradeSteps");
        all.push_back("PRAGMA application_id = " + std::to_string(applicationID));
        for (const std::string& statement : all)
            if (file.ExecuteDirect(statement.c_str()) != S_OK) {
                ADD_FAILURE() << "failed: " << statement;
                return false;
            }
    }
    return OpenCacheAsTheApplicationDoes(service, path);
}

bool OpenCacheAsTheApplicationDoes(CScheduleServerCache& service, const std::filesystem::path& path)
{
    // The setting holds the test key just for the open and gets its old value back even when that
    // fails.
    const std::string key = OLEDBStringSettings[idxOLEDBDBKey];
    OLEDBStringSettings.Write(idxOLEDBDBKey, CTempCache::kKey);
    auto& store = static_cast<COLEDBImpl&>(service.GetStore());
    store.ConnectParams().DataSource = path.string();
    const bool opened = store.Open();
    OLEDBStringSettings.Write(idxOLEDBDBKey, key);
    EXPECT_TRUE(opened) << "the cache did not open again";
    return opened;
}
