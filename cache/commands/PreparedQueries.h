// The 56 read queries prepared once per open, in list order. The cache
// database object creates them with CreatePreparedQueries and reaches each by
// its index (a value of PreparedQuery) for the whole life of the object.
#pragma once

#include "cache/commands/CommandFramework.h"

#include <memory>
#include <vector>

#define QD_PREPARED_QUERIES(X)                                                                               \
    X(CAlarmByID) X(CAlarmsID) X(CAlarmsIDByResourceID) X(CAlarmsIDByEventID) X(CAlarmIDByUniqueID)          \
    X(CAlarmIDByItemIDAndResourceID) X(CAttendeesByEventID) X(CEventByID) X(CEventIDByUniqueID)              \
    X(CEventsIDRangeOfEvents) X(CEventsIDStartTimeInRange) X(CEventIDs) X(CNotificationsByServerID)          \
    X(CPermByID) X(CPermIDByOwnerAndResource) X(CPermIDForOwner) X(CPermSummaryForUser)                      \
    X(CRealResourcesIDByServerID) X(CRealResourcesID) X(CRealResourcesIDByNotType) X(CRealResourcesIDByType) \
    X(CRecipientsByNotificationID) X(CResourceByID) X(CResourcesIDByNameAndServer) X(CResourcesIDByName)     \
    X(CGroupMembersByGroupID) X(CGroupsByMemberID) X(CSendToAddrByAlarmID) X(CServerByID)                    \
    X(CServerIDByName) X(CServersID) X(CCountServers) X(CCategoryByID) X(CCategoryIDByNameAndServer)         \
    X(CCategoryIDByUniqueIDAndServer) X(CCategoryIDByUniqueID) X(CCategoryIDsByServerID)                     \
    X(CCategoryIDsNoServer) X(CCustomFieldByNumberAndServerName) X(CCustomFieldByNumberAndServerID)          \
    X(CContactByID) X(CContactIDByUniqueID) X(CContactIDs) X(CLinkedEventsByEventID)                         \
    X(CLinkedEventsByContactID) X(CRecurExceptsByEventID) X(CLabelByID) X(CLabelIDByNameAndServer)           \
    X(CLabelIDByUniqueIDAndServer) X(CLabelIDByUniqueID) X(CLabelIDsByServerID) X(CKeywordByID)              \
    X(CKeywordIDByNameAndServer) X(CKeywordIDByUniqueIDAndServer) X(CKeywordIDByUniqueID)                    \
    X(CKeywordIDsByServerID)

// Index of each query in the list: PreparedQuery::CEventByID is 7.
enum class PreparedQuery : int {
#define QD_ENUM_ENTRY(name) name,
    QD_PREPARED_QUERIES(QD_ENUM_ENTRY)
#undef QD_ENUM_ENTRY
    Count
};

inline constexpr int kPreparedQueryCount = static_cast<int>(PreparedQuery::Count);

// New, unprepared objects of the 56 queries, in list order.
std::vector<std::unique_ptr<IPreparedCommand>> CreatePreparedQueries();

// The query's name, for messages and tests.
const char* PreparedQueryName(PreparedQuery query);
