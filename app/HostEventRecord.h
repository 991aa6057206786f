// The host's request to create or change an event (WM_APP+102). The control
// channel fills it and sends it to the main frame; the record stays the
// channel's, and the frame writes the unique id of an event it creates into
// it. The payload shares the record, so it survives whichever side lets go
// first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Messages.h"

struct HostEventRecord {
    std::string uniqueID;  // the event to change; empty for a new one
    std::string title;
    int64_t start = 0;     // local seconds, 0 when absent
    int64_t end = 0;
    int32_t labelID = 0;   // 0 for none
    int32_t keywordID = 0;
    std::string agenda;
    std::string custom1;
    std::string custom1Name;
    std::string custom2;
};

struct HostEventPayload : MessagePayload {
    explicit HostEventPayload(std::shared_ptr<HostEventRecord> shared) : record(std::move(shared)) {}
    std::shared_ptr<HostEventRecord> record;
};
