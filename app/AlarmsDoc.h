// The reminders document of a saved view: the reminders of the acting person
// (the identity's, or the user's own when there is no identity).
#pragma once

#include "app/NamesList.h"
#include "platform/Document.h"

class CAlarmsDoc : public CDocument {
public:
    // Passes the id of every reminder of the acting person, in the order the
    // cache gives them; nothing without a data service or a person name.
    void EnumerateAlarms(INamesReceiver& receiver) const;
};

// The reminders list palette's view, which the event-editing windows build:
// the main frame attaches it to the active schedule view's reminders
// document (nullptr: none is active).
class IAlarmListView {
public:
    virtual ~IAlarmListView() = default;
    virtual void AttachDocument(CAlarmsDoc* document) = 0;
};
