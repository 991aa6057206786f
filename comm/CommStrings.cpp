/*
 * Supplies the user-visible text for server communication: progress messages, errors, prompts and
 * the program's own name, all looked up by numeric id. A lookup asks the string resources first
 * and falls back to a built-in table, so a resource can replace a text without a change here.
 * Formatting and the display name both go through that same lookup and therefore honour such
 * replacements too. The table is built once and only read afterwards; the choice of name also
 * depends on the state of the application object at the moment of the call.
 */
#include "comm/CommStrings.h"

#include <map>

#include "model/Quendra.h"
#include "res/StringTable.h"

namespace {

// Keeping the map inside a function delays its construction until the first lookup, so code that
// runs during static initialisation elsewhere can already ask for a text. Since C++11 that first
// construction is also guarded against concurrent callers.
const std::map<uint32_t, const char*>& Texts()
{
    // Ids are sparse, and each key must be unique: with a repeated key the map keeps just one
    // entry and the compiler does not complain. Placeholders are part of an entry's contract with
    // its callers. Id 9, for example, takes three %s values, 33351 takes two, and 33521 takes one
    // %d, so changing their number, type or order means changing the calls that format them.
    static const std::map<uint32_t, const char*> texts = {
        {1, "Finding Events on Server ..."},
        {2, "Quendra"},
        {3, "Scheduler"},
        {4, "Requesting Next Available Time from Server ..."},
        {7, "Gathering Custom Field changes..."},
        {8, "Gathering Category changes..."},
        {9, "This version of the %s client is not compatible with the %s Server currently in use. You will need "
            "to upgrade your client or server software to ensure compatibility. Contact your %s Server "
            "Administrator for assistance.\n"},
        {10, "Can't contact the IP address you entered, Please try again."},
        {36, "Unrecognizable IP address."},
        {246, "The default client port number is 4300.  Change this number only if you must use another port to "
              "connect to your Scheduler Server."},
        {247, "Connect to Scheduler Server"},
        {269, "If you do not know the machine name or IP address, contact your System Administrator or Technical "
              "Support."},
        {330, "Server transferring contacts..."},
        {33001, "Connecting to Server ..."},
        {33002, "Disconnecting from Server ..."},
        {33003, "Requesting changes ..."},
        {33004, "Gathering Events ..."},
        {33005, "Sending new Event to Server ..."},
        {33006, "Editing Event on Server ..."},
        {33007, "Deleting Event on Server ..."},
        {33008, "Gathering Available Names ..."},
        {33009, "Gathering Permission changes ..."},
        {33013, "Sending Notification to Server ..."},
        {33014, "Requesting Notification Summary ..."},
        {33015, "Checking for double-bookings..."},
        {33016, "Checking Event for updates..."},
        {33307, "Server unable to process event due to error in event data,\nso it will be removed from the local "
                "database.\nSummary of event content (may not be complete):\n%s\nPlease note this data, report it "
                "to your system administrator and re-create the event."},
        {33308, "Edited event no longer exists on the server, it may have been\ndeleted by another user, unable to "
                "edit event."},
        {33350, "%s was not able to connect to the requested server because\nthe maximum number of client "
                "connections for the server has been reached.\nPlease contact your System Administrator."},
        {33351, "%s was not able to connect to the %s Server because it is shutting down."},
        {33396, "Unrecognized error response to lock/unlock contact request: %ld.\nPlease contact Quendra customer "
                "support and report this message."},
        {33397, "Sending new contact to server..."},
        {33398, "Editing contact on server..."},
        {33399, "Deleting contact on server..."},
        {33400, "Server unable to process contact due to error in contact data,\nso it will be removed from the "
                "local database.\nSummary of contact content (may not be complete):\n%s\nPlease note this data, "
                "report it to your system administrator and re-create the contact."},
        {33401, "Contact %s has been changed both locally and on the server and needs to be reconciled.\nSelect "
                "Yes to download the server version, select No to send the local version to the server,\nselect "
                "Cancel to skip this process and keep the local version unreconciled."},
        {33409, "Gathering contact update from server..."},
        {33410, "The currently locked contact was updated by another user on the server!\nPlease contact Quendra "
                "customer support and report this error."},
        {33456, "Updating names data from server..."},
        {33457, "&Select Without Update"},
        {33486, "Gathering label changes....."},
        {33487, "Gathering keyword changes..."},
        {33488, "Event %s has been changed both locally and on the server and needs to be reconciled.\nSelect Yes "
                "to download the server version, select No to send the local version to the server."},
        {33496, "Gathering reminders..."},
        {33497, "Sending new reminder to server..."},
        {33498, "Reminder already exists for that event for user %s.  Reminder not created."},
        {33499, "Editing reminder on server..."},
        {33500, "Deleting reminder from server..."},
        {33501, "Server unable to process reminder due to error in reminder data,\nso it will be removed from the "
                "local database.\nSummary of reminder content (may not be complete):\n%s\nPlease note this data, "
                "report it to your system administrator and re-create the reminder."},
        {33521, "Warning:  There are %d contacts to download from the server.\nThis process may take quite some "
                "time and will prevent\ncertain functions for scheduling, such as recieving event updates,\nduring "
                "the contact download.  You may cancel the contact\ndownload process by closing the Contact "
                "Quendra window.\nDo you want to go ahead and download the contacts now?"},
        {33534, "Unknown error code from server: %ld"},
    };
    return texts;
}

}  // namespace

// An id found in neither source gives an empty string, not an error. Id 5, for instance, has no
// entry in the table, so without a resource it comes back empty.
std::string CommString(uint32_t id)
{
    // The resource wins even when the table has the same id, which makes the table a fallback
    // only.
    if (auto text = FindStringResource(id))
        return std::string(*text);
    const auto it = Texts().find(id);
    // Both branches yield a std::string, so the caller gets its own copy and never a pointer into
    // the table.
    return it != Texts().end() ? it->second : std::string();
}

// The pattern comes from CommString, so a resource that replaces a text must keep placeholders
// that suit the arguments callers pass. For 33498 that is a single %s for the user. An unknown id
// hands FormatText an empty pattern.
std::string FormatCommString(uint32_t id, std::initializer_list<FormatArg> args)
{
    return FormatText(CommString(id), args);
}

// The name is worked out anew on each call, so a result obtained before the application object
// exists can differ from a later one.
std::string DisplayName()
{
    CQuendra* app = GetQuendraApp();
    // The null test must stay first, since && then skips the mode query when there is no
    // application object. The condition as a whole picks the id: embedded mode gives 3, while
    // normal mode or a null object gives 2.
    return CommString(app != nullptr && app->IsEmbeddedMode() ? 3 : 2);
}
