// The bodies of the requests, byte for byte; the header is added by the
// exchange. Names travel as their user names, already looked up by the
// caller; times are local and go out as UTC.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comm/Wire.h"
#include "model/RecurringInfo.h"
#include "model/TimeRange.h"

namespace wire {

using Body = std::vector<uint8_t>;

Body HelloBody();                                   // 1
Body QueryNameBody(const std::string& userName);    // 2
Body SessionBody(const std::string& sessionName);   // 3, 4
Body ChangeCountersBody();                          // 5
Body EventSummaryBody(const TimeRange& range, const std::vector<std::string>& userNames);  // 6
// 7 and 27 with body kind 2: one object by unique id.
Body FetchOneBody(uint32_t objectClass, const std::string& uniqueID);
// 7 and 27 with body kind 1: several objects by unique id.
Body FetchManyBody(uint32_t objectClass, const std::vector<std::string>& uniqueIDs);
// 8, 16, 24, 39: the class code and the object's stream bytes.
Body CreateBody(uint32_t objectClass, std::span<const uint8_t> object);
// 9, 25: class code, unique id, object bytes.
Body UpdateBody(uint32_t objectClass, const std::string& uniqueID, std::span<const uint8_t> object);
// 10, 26: class code, unique id.
Body DeleteBody(uint32_t objectClass, const std::string& uniqueID);
Body NamesBody();                                           // 11
Body SlipSummaryBody(const std::string& identity);          // 12
Body FetchSlipsBody(const std::vector<int32_t>& slipIDs);   // 13
Body MessageSummaryBody(const std::string& identity);       // 17
Body FetchMessageBody(int32_t messageID);                   // 18

struct FindContactFields {
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::string text;
    CDateTime start{int64_t{0}};
    CDateTime end{int64_t{0}};
    int32_t categoryUniqueID = 0;
    std::array<std::pair<int32_t, CDateTime>, 3> pairs{std::pair<int32_t, CDateTime>{0, int64_t{0}},
                                                       std::pair<int32_t, CDateTime>{0, int64_t{0}},
                                                       std::pair<int32_t, CDateTime>{0, int64_t{0}}};
    std::array<std::vector<std::string>, 3> userLists;
    bool idsOnly = false;
};

struct FindFields {
    std::string text;
    std::array<uint8_t, 3> flags{};
    int32_t label = 0;    // unique id of the label, 0 none, 1 for a negative criterion
    int32_t keyword = 0;  // the same for the keyword
    CDateTime start{int64_t{0}};
    CDateTime end{int64_t{0}};
    std::string secondText;
    std::vector<std::string> userNames;
    std::optional<FindContactFields> contact;
};
Body FindBody(const FindFields& fields);  // 19

struct NextTimeName {
    std::string userName;
    uint32_t kind = kKindPerson;
    int32_t flag = 0;
};
struct NextTimeFields {
    int32_t first = 0;
    CDateTime start{int64_t{0}};
    CDateTime end{int64_t{0}};
    int32_t second = 0;
    int32_t third = 0;
    CRecurringInfo rule;
    int32_t fourth = 0;
    uint8_t fifth = 0;
    std::vector<NextTimeName> names;
};
Body NextTimeBody(const NextTimeFields& fields);  // 20

Body ContactAddressBody(const std::string& identity, const std::string& address);  // 21
Body DoubleBookingBody(std::span<const uint8_t> event);                            // 22
Body LockBody(const std::string& contactUniqueID, bool lock);                     // 23
Body ContactSummaryBody(const std::vector<std::string>& ownerUserNames);          // 28
Body SyncMarkBody(int64_t mark);                                                   // 30, 32, 35, 37

struct CustomFieldKey {
    int32_t number = 0;
    int16_t type = 0;
};
// 31: the declared length counts 8 bytes a pair; the 2 missing a pair follow
// the pairs as zero bytes.
Body FetchCustomFieldsBody(const std::vector<CustomFieldKey>& keys);
// 33, 36, 38: categories, labels, keywords by id.
Body FetchByIDsBody(uint32_t objectClass, const std::vector<int32_t>& ids);
Body UpdateAlarmBody(const std::string& uniqueID, uint8_t flag, std::span<const uint8_t> object);  // 40
Body DeleteAlarmBody(const std::string& uniqueID, uint8_t flag);                                 // 41
Body FetchAlarmBody(const std::string& uniqueID);                                                // 42
Body AlarmSummaryBody(const std::string& identity);                                              // 43
Body PasswordBody(const std::string& identity, const std::string& password);                    // 44

struct TransferEntry {
    std::string uniqueID;
    int32_t revision = 0;
};
Body TransferBody(const std::string& ownerUserName, const std::vector<TransferEntry>& contacts);  // 45

}  // namespace wire
