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
// The user's delete of a contact that is still a create here. One whose
// create went out unanswered may be on the server: it is kept as a delete by
// unique id until the server answers, else the next download would bring it
// back; set so on the instance (the store keeps a create a create), for the
// caller to store and send. One never sent leaves the cache here (true).
// Decided and removed under the contacts' lock, under which the worker notes
// a create while the contact is there: the delete finds the create noted,
// or the worker finds the contact gone.
bool RemoveContactCreateNeverSent(IScheduleServer& service, CContact& contact);
