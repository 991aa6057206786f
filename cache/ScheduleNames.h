// Remembering the names resolved while a batch of fetched objects is read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class IScheduleServer;

// The store's comparison of user and server names: ASCII letters without case.
bool SameNameText(const char* a, const std::string& b);

// While one is open on a thread, FindOrCreateName of that service on that
// thread recalls the names it found or made before, instead of asking the
// store again: a fetch of a hundred events naming the same few people looks
// each of them up once, not once per event (each look-up outside a
// transaction takes and releases the file's locks). A recalled name is used
// only while the cache still holds it under that user and server name; the
// rest of the look-up (guest flag, binding, renaming) runs as ever. Open it
// only for a short run of reads: names that others add meanwhile are not
// seen. Scopes nest; the innermost one for the service is used.
class CNameLookupScope {
public:
    explicit CNameLookupScope(const IScheduleServer& service);
    ~CNameLookupScope();
    CNameLookupScope(const CNameLookupScope&) = delete;
    CNameLookupScope& operator=(const CNameLookupScope&) = delete;

    // The innermost scope open on this thread for that service, or nullptr.
    static CNameLookupScope* Current(const IScheduleServer& service);

    // The id last resolved for that user and server name, if any.
    bool Recall(const std::string& userName, const std::string& serverName, int32_t& id) const;
    void Remember(const std::string& userName, const std::string& serverName, int32_t id);
    void Forget(const std::string& userName, const std::string& serverName);

private:
    const IScheduleServer& m_service;
    CNameLookupScope* m_outer;
    std::map<std::pair<std::string, std::string>, int32_t> m_ids;
};
