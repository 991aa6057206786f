// Test double of the schedule document: records every object notice.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "cache/QuendraDoc.h"

// The overrides do not call the base class: a notice or view ends up only in the lists here.
class CRecordingDoc : public CQuendraDoc {
public:
    enum class Notice { Added, Changed, Deleted };
    struct Entry {
        Notice notice;
        DBObjectType type;
        int32_t id;
        // Compares all three fields, so a test can match a whole list against the expected one.
        bool operator==(const Entry&) const = default;
    };

    void OnObjectAdded(DBObjectType type, int32_t id) override;
    void OnObjectChanged(DBObjectType type, int32_t id) override;
    void OnObjectDeleted(DBObjectType type, int32_t id) override;
    void AddView(CView* view) override;
    void RemoveView(CView* view) override;

    std::vector<Entry> Notices() const;
    std::vector<CView*> Views() const;

private:
    void Record(Notice notice, DBObjectType type, int32_t id);

    // Guards both lists; mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<Entry> m_notices;
    // Not owned: removing a view does not delete it.
    std::vector<CView*> m_views;
};
