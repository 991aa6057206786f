// The one way a reminder leaves the cache without a word to its server, for
// the worker and the pass that sends pending reminders alike.
#pragma once

class CAlarm;
class IScheduleServer;

// The writes that take a reminder already read out of the cache: the record
// of its sends to its owner's server, and its row. Nothing is read, so they
// may join a store batch of the caller's that holds more (its event's
// removal).
void RemoveReminderRows(IScheduleServer& service, CAlarm& alarm);

// Those writes as one batch of their own: a program ended between them
// would leave a record of a send that nothing settles.
void RemoveReminderFromCache(IScheduleServer& service, CAlarm& alarm);

// A reminder of an event the cache no longer holds leaves as the event did
// (RemoveReminderFromCache): true when it did. One of no event, or whose
// event is there, stays.
bool RemoveReminderWithoutEvent(IScheduleServer& service, CAlarm& alarm);
