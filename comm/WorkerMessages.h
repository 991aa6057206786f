// The messages the communication workers post to the windows, and the heap
// payloads they carry. A payload travels as the message's owned payload
// (platform/Messages.h) and is freed with the message whether or not a
// window handles it; wParam and lParam carry the plain numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/DateTime.h"
#include "model/IDList.h"
#include "platform/Messages.h"

class CMessage;

constexpr uint32_t WM_QD_EVENTSUMMARYDONE = WM_USER + 108;    // 0, 0
constexpr uint32_t WM_QD_FINDRESULTS = WM_USER + 110;         // payload CFindResultsPayload
constexpr uint32_t WM_QD_NEXTTIMERESULT = WM_USER + 111;      // payload NextAvailableTimeResult; lParam success
constexpr uint32_t WM_QD_NOTIFICATION = WM_USER + 113;        // payload CNotificationPayload
constexpr uint32_t WM_QD_EVENTIDREFUSED = WM_USER + 114;      // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_EVENTREJECTED = WM_USER + 115;       // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_REQUESTSTATUS = WM_USER + 119;       // key, string id (0 removes)
constexpr uint32_t WM_QD_WORKEREXCEPTION = WM_USER + 124;     // 1; payload CTextPayload
constexpr uint32_t WM_QD_CONNECTIONLOST = WM_USER + 125;      // server id, thread serial
constexpr uint32_t WM_QD_CONNECTED = WM_USER + 126;           // server id, thread serial
constexpr uint32_t WM_QD_WORKERENDED = WM_USER + 127;         // server id, thread serial
constexpr uint32_t WM_QD_NAMESLOADED = WM_USER + 129;         // 0, 0
constexpr uint32_t WM_QD_CONTACTIDREFUSED = WM_USER + 130;    // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_CONTACTREJECTED = WM_USER + 131;     // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_CONTACTSTATUS = WM_USER + 132;       // key, string id (0 removes)
constexpr uint32_t WM_QD_ALARMEXISTS = WM_USER + 134;         // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_ALARMREFUSED = WM_USER + 135;        // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_ALARMREJECTED = WM_USER + 136;       // payload CUniqueIDPayload; lParam server id
constexpr uint32_t WM_QD_CONTACTPROGRESS = WM_USER + 137;     // key, percent or -1
constexpr uint32_t WM_QD_EVENTPROGRESS = WM_USER + 138;       // key, percent * 65536 + kind, or -1
constexpr uint32_t WM_QD_EVENTSDOWNLOADED = WM_USER + 139;    // 0, 0
constexpr uint32_t WM_QD_CONTACTSDOWNLOADED = WM_USER + 140;  // 0, 0
constexpr uint32_t WM_QD_FOUNDCONTACTIDS = WM_USER + 141;     // payload CIDListPayload

// A text: the exception text of +124.
struct CTextPayload : MessagePayload {
    explicit CTextPayload(std::string value) : text(std::move(value)) {}
    std::string text;
};

// The unique id of the object a create result is about (+114, +115, +130,
// +131, +134 to +136).
struct CUniqueIDPayload : MessagePayload {
    explicit CUniqueIDPayload(std::string id) : uniqueID(std::move(id)) {}
    std::string uniqueID;
};

struct CIDListPayload : MessagePayload {
    CIDList ids;
};

// One received notification message (+113).
struct CNotificationPayload : MessagePayload {
    explicit CNotificationPayload(std::unique_ptr<CMessage> value);
    ~CNotificationPayload() override;
    std::unique_ptr<CMessage> message;
};

struct CFoundEventInfo {
    std::string uniqueID;
    std::string title;
    CDateTime start{int64_t{0}};
    int64_t duration = 0;  // seconds
    // The instant start stands for (a repeated hour shows two); 0 unknown.
    int64_t startUtc = 0;
};
using CFoundEventInfoList = std::vector<CFoundEventInfo>;

struct CFoundEventReturn {
    CFoundEventInfoList events;
    CIDList ids;
};

// +110: the search text and what was found.
struct CFindResultsPayload : MessagePayload {
    std::string searchText;
    CFoundEventReturn found;
};

// +111.
struct NextAvailableTimeResult : MessagePayload {
    std::string serverName;
    int64_t start = 0;  // local seconds; 0 and 0 when nothing was found
    int64_t end = 0;
    CIDList freeNames;
};
