// Messages that the control channel sends to the main frame, with the
// payloads the frame takes over (the workers' are in comm/WorkerMessages.h).
// A payload rides in the message (WindowMessage::payload) and is freed with
// it on every path: after the handler, when the handler refuses it, or when
// the frame is gone.
#pragma once

#include <cstdint>
#include <string>

#include "comm/WorkerMessages.h"
#include "app/HostEventRecord.h"
#include "platform/Messages.h"

struct IdentityInfo;

constexpr uint32_t WM_QD_HOST_IDENTITY = WM_APP + 100;
constexpr uint32_t WM_QD_HOST_DATE = WM_APP + 101;
constexpr uint32_t WM_QD_HOST_EVENT = WM_APP + 102;
constexpr uint32_t WM_QD_CLOSE_DIALOGS = WM_APP + 200;

// Results of WM_APP+102.
constexpr LRESULT kHostEventStored = 0;
constexpr LRESULT kHostEventNotFound = 4008;
constexpr LRESULT kHostEventCancelled = 4099;

// A CDateTime value in local seconds (WM_APP+101).
struct DateTimePayload : MessagePayload {
    explicit DateTimePayload(int64_t value = 0) : seconds(value) {}
    int64_t seconds;
};

// The host's event request (WM_APP+102): sent, so it stays the sender's;
// lParam points at it. Times are CDateTime seconds, 0 when absent; ids 0
// when absent. The frame writes back the unique id of an event it creates.

// The identity chosen by the host (WM_APP+100).
struct IdentityPayload : MessagePayload {
    std::string serverName;
    std::string userName;
    std::string password;
    std::string identityName;
    bool dontAsk = false;
};
