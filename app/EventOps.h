// What the application's event and reminder operations share with the main
// frame: the occurrence a user acted on, the meeting-notification windows
// they open, and the texts they build (the operations themselves are members
// of CQuendraApp, defined in app/EventOps.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/IDList.h"

class CMessage;
class CScheduleEvent;

// The instance of a recurring event a user acted on; all zero when none.
// start and end are local seconds as the views show them; the instants (UTC
// seconds) they stand for tell the two copies of a repeated hour apart, and
// OccurrenceIn finds them where the caller knew only the local times.
struct CEventOccurance {
    int64_t start = 0;
    int64_t end = 0;
    bool atInstants = false;
    int64_t startUtc = 0;
    int64_t endUtc = 0;
    bool IsEmpty() const { return start == 0 && end == 0; }
};

// The occurrence of the event that shows as occurrence's local times, with
// its instants (CScheduleEventInfo::OccurrenceAt); an empty one stays empty.
CEventOccurance OccurrenceIn(const CScheduleEvent& event, const CEventOccurance& occurrence);

// Kinds of a meeting notice.
constexpr int kNoticeScheduled = 3;
constexpr int kNoticeChanged = 1;
constexpr int kNoticeDeleted = 2;

// The meeting-notification windows of the event editors. Opening one may run
// out of memory (std::bad_alloc).
class INotificationWindows {
public:
    virtual ~INotificationWindows() = default;
    // A received message; the window takes it over.
    virtual void ShowMessage(std::unique_ptr<CMessage> message, bool moveFocus) = 0;
    // A notice about an event to compose, prefilled.
    virtual void Compose(int32_t ownerID, const CScheduleEvent& description, const CIDList& names,
                         const CIDList& contacts, const std::string& labelText, const std::string& agendaText,
                         int kind, const std::string& text) = 0;
    // Destroys every open notification window (the host's close-all and
    // shut-down).
    virtual void CloseAll() = 0;
};

// "1 hour and 30 minutes until ": the span of a notice, from its seconds.
std::string FormatNoticeDuration(int64_t seconds);

// "<start date> <start time> - <end> : " of one double-booking line, from
// its instants; the end shows its date only when it falls on another day
// than the start, and a time the clock shows twice says which copy it is.
std::string FormatConflictPrefix(int64_t startUtc, int64_t endUtc);
