// The one way a contact leaves the cache, for the contacts window and the
// worker alike.
#pragma once

class CContact;
class IScheduleServer;

// Removes a contact from the cache (its link rows go with it). Its linked
// events are read again without it and, unless the server deleted the contact
// (state 4: the server dropped the links itself) or the event is deleted
// itself, marked changed and sent so that their servers learn of the lost
// link. An event keeps one revision for all its servers, so with names on two
// servers both are sent the change.
void RemoveContactFromCache(IScheduleServer& service, const CContact& contact);
