// The data service over the process's cache store. Kept apart so that a
// service over another store does not bring the store in.
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"

CScheduleServer::CScheduleServer(std::unique_ptr<COLEDBImpl> store) : m_connect(&store->ConnectParams())
{
    m_store = std::move(store);
    ListServersThatDeleted();
}

CScheduleServer::CScheduleServer() : CScheduleServer(std::make_unique<COLEDBImpl>()) {}

CScheduleServerCache::CScheduleServerCache() : CScheduleServer(std::make_unique<COLEDBImpl>()) {}
