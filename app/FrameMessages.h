// Messages that the communication workers and the control channel send to
// the main frame, with the payloads the frame takes over. A payload rides in
// the message (WindowMessage::payload) and is freed with it on every path:
// after the handler, when the handler refuses it, or when the frame is gone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Messages.h"

struct IdentityInfo;

constexpr uint32_t WM_QD_NOTIFICATION = WM_USER + 113;
constexpr uint32_t WM_QD_EVENT_ID_TAKEN = WM_USER + 114;
constexpr uint32_t WM_QD_EVENT_REJECTED = WM_USER + 115;
constexpr uint32_t WM_QD_STATUS = WM_USER + 119;
constexpr uint32_t WM_QD_FATAL = WM_USER + 124;
constexpr uint32_t WM_QD_CONNECTION_LOST = WM_USER + 125;
constexpr uint32_t WM_QD_CONNECTED = WM_USER + 126;
constexpr uint32_t WM_QD_WORKER_ENDED = WM_USER + 127;
constexpr uint32_t WM_QD_NAMES_STORED = WM_USER + 129;
constexpr uint32_t WM_QD_CONTACT_ID_TAKEN = WM_USER + 130;
constexpr uint32_t WM_QD_CONTACT_REJECTED = WM_USER + 131;
constexpr uint32_t WM_QD_STATUS_CONTACTS = WM_USER + 132;
constexpr uint32_t WM_QD_ALARM_REJECTED = WM_USER + 134;
constexpr uint32_t WM_QD_ALARM_ID_TAKEN = WM_USER + 135;
constexpr uint32_t WM_QD_ALARM_REFUSED = WM_USER + 136;
constexpr uint32_t WM_QD_CONTACTS_PROGRESS = WM_USER + 137;
constexpr uint32_t WM_QD_DOWNLOAD_PROGRESS = WM_USER + 138;
constexpr uint32_t WM_QD_REFRESH_SCHEDULES = WM_USER + 139;
constexpr uint32_t WM_QD_REFRESH_CONTACTS = WM_USER + 140;

constexpr uint32_t WM_QD_HOST_IDENTITY = WM_APP + 100;
constexpr uint32_t WM_QD_HOST_DATE = WM_APP + 101;
constexpr uint32_t WM_QD_HOST_EVENT = WM_APP + 102;
constexpr uint32_t WM_QD_CLOSE_DIALOGS = WM_APP + 200;

// Results of WM_APP+102.
constexpr LRESULT kHostEventStored = 0;
constexpr LRESULT kHostEventNotFound = 4008;
constexpr LRESULT kHostEventCancelled = 4099;

// A text handed over with a message (unique ids, exception texts).
struct TextPayload : MessagePayload {
    explicit TextPayload(std::string value = {}) : text(std::move(value)) {}
    std::string text;
};

// A CDateTime value in local seconds (WM_APP+101).
struct DateTimePayload : MessagePayload {
    explicit DateTimePayload(int64_t value = 0) : seconds(value) {}
    int64_t seconds;
};

// The identity chosen by the host (WM_APP+100).
struct IdentityPayload : MessagePayload {
    std::string serverName;
    std::string userName;
    std::string password;
    std::string identityName;
    bool dontAsk = false;
};
