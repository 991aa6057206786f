// Contact search in the cache (never the server): the candidates of the
// owners, each loaded once and tested against the criteria.
#pragma once

#include <cstddef>
#include <functional>

#include "comm/FindCriteria.h"
#include "model/IDList.h"

class CContactQuendra;
class QWidget;
class CQuendraApp;
class CScheduleName;
class IScheduleServer;

// Whose contacts are searched and, empty for any, who created or last
// modified them.
struct ContactSearchNames {
    CIDList owners;
    CIDList creators;
    CIDList modifiers;
};

// Whether the acting user may see the private contacts of an owner.
using PrivateContactsRight = std::function<bool(const CScheduleName& owner)>;
// The whole-number percentage of candidates loaded, each time it changes.
using ContactSearchProgress = std::function<void(int percent)>;

// Contacts a search loads together (GetContacts) at a time.
inline constexpr size_t kContactSearchSlice = 500;

// The public contacts of the owners (category and mark filtered in the
// query), then the private contacts of the owners that load and grant the
// right; the ids of those that load and meet the criteria, in that order.
CIDList SearchContacts(IScheduleServer& service, const ContactFindCriteria& criteria, const ContactSearchNames& names,
                       const PrivateContactsRight& mayViewPrivate, const ContactSearchProgress& progress = {});

// The acting user's right to see an owner's private contacts (the
// view-contacts bit of the user's slip on the owner).
bool MayViewPrivateContacts(CQuendraApp& app, const CScheduleName& owner);

// The Find command's search: "Finding contacts (n% complete)..." on the main
// frame's and, while it is open, the contacts window's status bar for its
// length under the wait cursor, rewritten when the whole percent changes.
CIDList RunContactSearch(CQuendraApp& app, CContactQuendra& module, IScheduleServer& service,
                         const ContactFindCriteria& criteria, const ContactSearchNames& names);

// The Find command's contact search with its outcome shown: the found
// contacts on the window's Found tab, or, when none matched, a beep and the
// "Search Results" dialog over resultsParent (the main frame when null).
// True when the user chose New Find there.
bool FindAndShowContacts(CQuendraApp& app, CContactQuendra& module, IScheduleServer& service,
                         const ContactFindCriteria& criteria, const ContactSearchNames& names,
                         QWidget* resultsParent);
