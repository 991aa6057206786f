/*
 * Holds the program's texts in one constant array and finds them by number. The first lookup
 * builds a hash index over the array, and later lookups reuse it. FindStringResource reports
 * whether an id is known, LoadStringResource builds on it and hands out an own copy, and
 * StringTableEntries exposes the array itself without touching the index. Texts come back exactly
 * as written, with placeholders, ampersands, line breaks and outer spaces in place, so filling and
 * joining them is the caller's work.
 */
#include "res/StringTable.h"

#include <unordered_map>

namespace {

// Append new texts anywhere; ids must stay unique (a test checks).
constexpr StringTableEntry kStrings[] = {
    {5, "Everyone"},
    {6, "Guest"},
    {33322, "An internal database error occured.\nReasons: object - %s, action - %s, object id - %u.\nDescription: %s."},
    {33326, "An internal database error occured.\nDescription: %s."},
    // Opening and upgrading the cache database.
    {268, "Scheduler was unable to open the database.  If your Scheduler Client was installed under a different "
          "User Account than this one, Exit now and run the Scheduler Installer under this User Account and select "
          "\"Repair.\""},
    {33325, "Unable to create database file."},
    {33430, "Unable to upgrade database.  Please contact your System Administrator."},
    {33468, "Upgrading database..."},
    {33469, "Percent complete: %d"},
    {33470, "Upgrading table: %s"},
    {33471, "Servers"},
    {33472, "Resources"},
    {33473, "Events"},
    {33484, "Alarms"},
    {33485, "Contacts"},
    // Identity, log-in and the account dialogs.
    {15, "Server address: %s"},
    {26, "Please use the \"Connect to Server...\" button to select your Scheduler Server."},
    {243, "Please connect to your Scheduler Server."},
    {244, "Enter your Scheduler user name and password:"},
    {264, "Quendra Quickstart.pdf"},
    {278, "Your connection to the %s Server was lost.\nIf your connection icon at the right of your toolbar\n"
          "continues displaying a red \"X\", contact your %s\nServer Administrator for assistance."},
    {279, "Unable to connect to the %s Server.\nPlease contact your %s Server Adminstrator for assistance."},
    {33000, "Communicating with Server ..."},
    {33312, "You have failed to enter the correct user name or password,\nso your Identity has not been changed."},
    {33533, "You have failed to enter the correct user name or password,\nso you have not been connected to the %s "
            "Server."},
    {33336, "You must delete your current server connection before connecting to another\nserver. Choose "
            "\"Preferences\" from the \"Edit\" menu and click the Servers tab\nto delete your current server "
            "connection."},
    {33353, "Set Password Error"},
    {33354, "The new password and the verify password entries must\nmatch to change your password."},
    {33355, "Current password entered is incorrect.\nPlease enter the correct current password to set the new "
            "password."},
    {33361, "Unable to set the password, no server connection currently available.\nPlease re-connect to the "
            "server to set the password."},
    {33391, "The name %s does not exist on the %s Server Names List or is not a person but another type of "
            "resource.\nPlease contact your %s System Administrator to get your log-in name.\n"},
    {33392, "Your password is missing or incorrect.\nPlease re-enter your password."},
    {33423, "No associated application was found to access the supplied  %s.\nYou must have %s installed to use "
            "this functionality."},
    {33424, "Error accessing this address, code %ld."},
    {33478, ".pdf file"},
    {33479, "Adobe Acrobat"},
    {33480, "Invalid file supplied.  Please enter a valid .pdf file\nto access this functionality."},
    {33492, "Please use the \"Connect to Server...\" button to select your Quendra Server."},
    {33493, "\"Please enter an identity...\""},
    {33515, "The name %s does not match the log-in name stored for this %s client.\nPlease contact your %s "
            "Administrator to get your log-in name."},
    {33520, "%s does not have a password.\nPlease leave the password field blank & try again.\nContact your %s "
            "Server Administrator\nto set a password."},
    {33524, "The name %s is not a person but another type of resource.\nOnly names of the type \"person\" may log "
            "in to the %s system."},
    // Preferences and the server settings page.
    {196, "Preferences"},
    {250, "Are you sure you want to delete your scheduler server connection?\nThe Scheduler will Exit immediately "
          "and you will need to re-enter the new\nconnection information the next time you open the Scheduler."},
    {33444, "You are connected to %s."},
    {33445, "You are not currently connected to %s."},
    {33446, "No server has been selected."},
    {33447, "Acti&vate"},
    {33448, "Deacti&vate"},
    {33526, "Server update request period must be 3 minutes or longer."},
    {33527, "TCP/IP timeout periods must be 10 minutes or less."},
    {33528, "You may not set the TCP/IP timeout periods longer than the Server update request period."},
    {33529, "Are you sure you want to delete your server connection?\nAll open views will be closed and the server "
            "will be\ndisconnected immediately."},
    // Recurrence rule in words.
    {128, "Sunday"},
    {130, "Monday"},
    {132, "Tuesday"},
    {134, "Wednesday"},
    {136, "Thursday"},
    {138, "Friday"},
    {140, "Saturday"},
    // Short day names of the week and month headers.
    {127, "Sun"},
    {129, "Mon"},
    {131, "Tue"},
    {133, "Wed"},
    {135, "Thu"},
    {137, "Fri"},
    {139, "Sat"},
    // Events in the month view and contacts dropped on events.
    {33296, "You cannot view this event because\n\"%s\" has not given you permission."},
    {33297, "You cannot view this event because it is\nprivate and \"%s\" has not given\nyou permission."},
    {33309, "You cannot link the contact to this event because\n\"%s\" has not given you permission to edit events."},
    {33313, "This contact is already linked to this event!"},
    {153, "Don't repeat this event."},
    {154, "Every %syear%s"},
    {155, ", "},
    {156, "Every %smonth%s on the "},
    {157, "Every day"},
    {158, "Every weekday"},
    {159, "Every weekend"},
    {160, "Every %sday"},
    {161, " every %d weeks"},
    {164, " until "},
    {165, "Every "},
    {166, " of the month"},
    {175, "Every other day"},
    {176, " of every other week"},
    {231, "Every %sdays"},
    {242, "week"},
    {255, " excluding weekends"},
    {390, "Every other weekday"},
    // The event dialog and its sub-dialogs.
    {74, "You may view this event but you may not make changes."},
    {75, "Edit this event."},
    {76, "Create a new event."},
    {186, "Enter Name"},
    {270, "Partial Update: You may edit this event when it is fully retrieved from the server."},
    {290, "You may edit some, but not all, items in this event."},
    {33327, "Server offline - no double-book check"},
    {33420, "Edit Event"},
    {33421, "New Event"},
    {33422, "View Event"},
    {33425, "Invalid URL supplied for Web field.  Please enter a valid URL\nto access this functionality."},
    {33474, "web address"},
    {33476, "a web browser"},
    {33428, "You must select names to schedule an event."},
    {33347, "Removing all names from this event will delete it."},
    {380, "The minimum number of %s for this event is %d.  Please use the include button to add %d %s or adjust "
          "the minimum number of %s for this event."},
    {375, "The minimum number of %s for this event is %d.  Please use the include button to add %d %s."},
    {371, "The maximum number of %s for this event is %d.  Please use the exclude button to remove %d %s or adjust "
          "the maximum number of %s for this event."},
    {370, "The maximum number of %s for this event is %d.  Please use the exclude button to remove %d %s."},
    {378, "contact"},
    {33344, "Event Start time falls after the End time.  Please correct the start and end times."},
    // The Find dialog, the search results and the found-events palette.
    {274, "Tip: To find ALL events with contacts within chosen dates or filters, choose 'contains' and leave the "
          "Search fields empty."},
    {275, "Tip: To find ALL events within chosen dates or other filters, leave the Search for field empty."},
    {276, "Tip: To find ALL contacts within chosen dates or other filters, choose 'contains' and leave the Search "
          "field empty."},
    {322, "Modified By Filter"},
    {323, "Created By Filter"},
    {33531, " Any"},
    {33384, "Search Format Error"},
    {33385, "The format for date search entries must be mm/dd/yyyy."},
    {33386, "Number search entries must not contain characters other than digits."},
    {33387, "Range entries must be in the form #..# or mm/dd/yyyy..mm/dd/yyyy."},
    {33250, "contains"},
    {33251, "is"},
    {33252, "is not"},
    {33253, "starts with"},
    {33254, "ends with"},
    {33270, "="},
    {33271, ">"},
    {33272, "<"},
    {33273, ">="},
    {33274, "<="},
    {33275, "in range"},
    {33201, "First & Last Name"},
    {33202, "Last Name"},
    {33203, "First Name"},
    {33204, "Full Name"},
    {33205, "Title"},
    {33206, "Company"},
    {33207, "Address"},
    {33208, "City"},
    {33209, "State"},
    {33210, "Country"},
    {33211, "Zip"},
    {33212, "Alt. Address"},
    {33213, "Alt. City"},
    {33214, "Alt. State"},
    {33215, "Alt. Country"},
    {33216, "Alt. Zip"},
    {33217, "Business Phone"},
    {33218, "Home Phone"},
    {33219, "Fax"},
    {33220, "Mobile Phone"},
    {33221, "Email"},
    {33222, "Status"},
    {33223, "Date"},
    {33224, "Notes"},
    {33225, "Web"},
    {33226, "Info"},
    {33227, "Number"},
    {33228, "Custom1"},
    {33229, "Custom2"},
    {33230, "Custom3"},
    {33231, "Custom4"},
    {33232, "Custom5"},
    {33233, "Custom6"},
    {33234, "Custom7"},
    {33235, "Custom8"},
    {33236, "Custom9"},
    {33237, "Custom10"},
    {17, "Number of events found: %d\nTotal duration: "},
    {18, "Found events %s"},
    {34, "The export failed."},
    {118, "Export"},
    {123, "Print Report"},
    {266, "Print Found Events Report"},
    {289, "To view the day for any of the found events below, click on the event.\nTo edit any found event, "
          "double-click on the event."},
    {33305, "Cannot find event. Possibly it was deleted. Search for event again."},
    {33317, "Recurring event overlaps itself.  Please adjust start or end date/time."},
    {33291, "The scheduled time is invalid."},
    {33518, "Double-booking found - Please change time or names and click 'OK'"},
    {33519, "Double-booking found. Press Double-book or change the time or names."},
    {55, "Agenda for \""},
    {260, "URL linked to this event:"},
    {33441, "Repeat Event"},
    {48, "You can't remove all of the names."},
    {49, "Remove Name"},
    {245, "To add names, you should connect to a Scheduler Server. Choose \"Identity\" from the \"File\" menu and "
          "press the \"Connect to Server\" button."},
    {287, "This list shows only those names you have permission to view."},
    {320, "Include Contacts Created by:"},
    {321, "Include Contacts Modified by:"},
    {372, "The maximum number of %s for this event is %d.  Please select no more than %d %s."},
    {373, "The minimum number of %s is greater than the maximum number of %s required for this event."},
    {374, "The maximum number of %s for this event is %d."},
    {376, "person"},
    {377, "persons"},
    {379, "The maximum number of %s for this event is %d.  If you want to add more %s, please adjust the maximum "
          "number of %s for this event."},
    {383, "The maximum number of %s for this event is %d.  Please select no more than %d %s or adjust the maximum "
          "number of %s for this event."},
    {33346, "Names"},
    {33352, "Select names to include in this view:"},
    {33378, "You must select at least one name."},
    {33454, " All"},
    {33532, "Select names to include in this search:"},
    {73, "Select a sound file"},
    {299, "Please select at least one name to remind."},
    {307, "Email reminders and notifications will not be functional until the appropriate settings are enabled on "
          "the Quendra Server. If they were recently enabled, exit and restart your Quendra application to clear "
          "this alert message."},
    {33330, "Please select sound location."},
    {33494, "You cannot remove the reminder from %s, you cannot delete their reminders."},
    {124, "Day"},
    // The planner: range texts, refusals.
    {282, "Month/24Hr"},
    {284, "days/24Hr"},
    {302, "Weekdays M-F"},
    {303, "Full Week Su-Sa"},
    {304, "Full Week M-Su"},
    {232, "Date"},
    {177, "Invalid Daily recurring entry: cannot exclude weekends for an event that starts on a weekend day.  Tip: "
          "Try moving the event start date back a day or two."},
    {178, "Invalid Weekly recurring entry:  no day and/or week selections chosen."},
    {179, "Invalid Monthly recurring entry: no day/date selected."},
    {388, "Invalid Monthly recurring entry: cannot exclude weekends for an event that starts on a weekend day.  "
          "Tip: Try moving the event start date back a month or two."},
    {389, "Invalid Yearly recurring entry: cannot exclude weekends for an event that starts on a weekend day.  "
          "Tip: Try moving the event start date back a year or two."},
    // Event renderings and the reminder template.
    {33453, " None"},
    {213, "This is a reminder for the following event:\r\n\r\n"},
    {293, "This event"},
    {214, "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\n"},
    {385, "For: "},
    {66, "Created by: "},
    {92, "Keyword: "},
    {94, "Label: "},
    {272, "Contacts: "},
    {273, "Web Link: "},
    {95, "Agenda/Notes: "},
    // Reminder description.
    {386, "Starts now."},
    {387, "Starts in: "},
    {58, "Started:"},
    {59, " ago"},
    {122, "day"},
    {283, "days"},
    {235, "hour"},
    {236, "hours"},
    {237, "minute"},
    {238, "minutes"},
    // Loading event occurrences into views.
    {33341, "Loading events ..."},
    {33342, "Processing %u of %u"},
    {33343, "Processing events ..."},
    // Server probes.
    {36, "Unrecognizable IP address."},
    // Application shell: captions, status bar and dialog data exchange.
    {2, "Quendra"},
    {115, "Ready"},
    {28, "Value for %s not in range %s - %s"},
    {29, "Please enter a time in the format \""},
    {30, "Please enter a date in the format \""},
    // Application start-up, main frame and palettes.
    {3, "Scheduler"},
    {14, "qdclientguide.pdf"},
    {27, "Unable to Initialize Windows Sockets, cannot connect to any servers."},
    {37, "Find is already in progress."},
    {249, "Unable to connect to the Scheduler Server.  Do you wish to try another IP address?"},
    {38, "A serious error has occured while opening the document.\nYour database or document file may be corrupted.  Restore from backup."},
    {64, "&Close"},
    {65, "Reminders List"},
    {101, "\nUntitled\nSchedule\nSchedules (*.qds)\n.qds\nQuendraSchedule\nQuendra Schedule"},
    {201, "Hide Date &Palette"},
    {202, "Show Date &Palette"},
    {203, "Show &Names Shown Palette"},
    {204, "Hide &Names Shown Palette"},
    {205, "Zoom"},
    {206, "Identity: %s"},
    {207, "events"},
    {208, "permissions"},
    {209, "names"},
    {210, "contacts"},
    {211, "Hide Reminder List &Palette"},
    {212, "Show Reminder List &Palette"},
    {291, "Click on names to show/hide them.\nCtrl-click on a name to hide all others."},
    {292, "Change Names"},
    {33017, "New Event"},
    {33018, "Names"},
    {33019, "Find Time"},
    {33020, "Find"},
    {33021, "Day"},
    {33022, "Week"},
    {33023, "Month"},
    {33024, "Planner"},
    {33025, "Print"},
    {33026, "Date"},
    {33027, "Prev"},
    {33028, "Today"},
    {33029, "Next"},
    {33030, "Contacts"},
    {33418, "Names Shown"},
    {33427, "Activating Quendra Contacts..."},
    {33523, "Downloading %s update from server %d%% complete..."},
    // Event operations, meeting notices and the double-booking check.
    {52, "Unable to create event notification window, out of memory."},
    {163, "Error"},
    {86, " has scheduled the event \""},
    {87, " has changed the event \""},
    {88, " has deleted the event \""},
    {89, "The event starts at "},
    {90, " and continues for "},
    {33431, "days"},
    {233, "and"},
    {234, "until"},
    {239, "Names:"},
    {312, "This event occurs "},
    {33435, "Every"},
    {33516, "double-booking allowed"},
    {33517, "no double-booking allowed"},
    {391, "Recurring event overlaps itself, unable to complete changes."},
    {33015, "Checking for double-bookings..."},
    {33525, "No double-bookings found"},
    {33316, "Please try again, communication with server was interrupted"},
    {33292, "Are you sure you want to delete the selected event?\nThis action can not be undone."},
    {33295, "You cannot delete this event because\n\"%s\" has not given you permission."},
    {33310, "Moving this type of repeating event to a different day reqiures editing\nthe recurring information for this event directly.\nPlease use the Edit Event dialog to change this event."},
    {33311, "Move Recurring"},
    {33328, "The time for the reminder you are trying to create has already passed.\nPlease enter another time."},
    {33413, "Linked Contacts"},
    // Saved schedule views.
    {47, "Unable to save schedule."},
    {61697, "Failed to open document."},
    {61698, "Failed to save document."},
    {61699, "Save changes to %1?"},
    {61728, "Unexpected file format."},
    {33600, "The file %s cannot be found. It has been taken off the list of recently used files."},
    {339, "No information for this name"},
    {382, "Information not set to show for this name"},
    // Schedule views.
    {288, "Options..."},
    // Meeting-notification window.
    {31, "Failed to create notification message!"},
    {53, "Window"},
    {77, "To: "},
    {78, "Sent:"},
    {79, "From:"},
    {80, "Subject:"},
    {81, "Meeting Notification"},
    {82, "&Cancel"},
    {83, "&Reply"},
    {84, "&Send"},
    {85, "&OK"},
    {96, " replies:"},
    {308, "Reply to:"},
    {309, "CC:"},
    {310, "Incorrect syntax used for the CC email address(es),\nplease correct the email address."},
    {311, "Enter additional notification recipients' emails separated by commas in CC field above."},
    {33790, "The notification can't be sent: the %s server is not contacted.\nConnect to it and send again."},
    // Reminders list palette.
    {19, "Name"},
    {20, "Next Occurance"},
    {21, "Scheduled By"},
    {22, "Note: Editing or deleting reminders for recurring events affects all instances of the recurring event."},
    {62, "&Edit Reminder"},
    {63, "&Delete Reminder"},
    {162, "This reminder has no event!  Unable to edit reminder."},
    // Find open time dialog.
    {33, "Error: Not Before is later than or equal to Not After."},
    {97, "Searching..."},
    {98, "Timed out waiting for server response"},
    {99, "No time found with these parameters"},
    {114, "%s to %s"},
    {121, "Recurring"},
    {280, "Start date is later than End date."},
    {33791, "The %s server is not connected. Connect to it and search again."},
    // Column views: opening events and linking dropped contacts.
    // Schedule window commands.
    {33294, "You cannot schedule %s\nbecause you do not have permission."},
    {33298, "You cannot complete the cut operation for this event\nbecause \"%s\" has not given you permission to "
            "delete events."},
    {33300, "You cannot complete the copy operation for this event\nbecause \"%s\" has not given you view "
            "permissions."},
    {33442, "You cannot duplicate this event because %s has not given\nyou view permissions."},
    {33443, "You cannot duplicate this event because it is private\nand %s has not given you permission to view "
            "private events."},
    {33495, "You cannot set a reminder for this event since you are not an attendee."},
    {277, "You cannot schedule %s because you do not have permission.\nWould you like to go ahead and create an "
          "event for the other names?"},
    {296, "Invalid URL supplied for Web address.  Unable to continue."},
    // The view options sheet.
    {301, "View Options"},
    {331, "Start Time"},
    {332, "End Time"},
    {333, "Description"},
    {334, "Label"},
    {335, "Keyword"},
    {336, "Names"},
    {337, "Custom"},
    {338, "Contact"},
    {366, "Are you sure you want to display the event end time\nbefore the event start time on the day view?"},
    {367, "Are you sure you want to display the event end time\nbefore the event start time on the week view?"},
    {368, "Are you sure you want to display the event end time\nbefore the event start time on the month view?"},
    {369, "Are you sure you want to display the event end time\nbefore the event start time on the planner view?"},
    // Printed reports.
    {224, "Page %d of %d"},
    {241, "Weekly Calendar"},
    {34301, "Agenda for: "},
    {34302, "Description:"},
    {34303, "Start Time:"},
    {34304, "End Time:"},
    {34305, "Duration:"},
    {34306, "Scheduled By:"},
    {34307, "wrong user name"},
    {34308, "Print preview is not available yet."},
    {34309, "Only the Daily report can be printed yet."},
};

// Maps an id to a view of its text. The array is grouped by where texts are used and not sorted by
// id (33322 stands before 268), so a binary search over it would miss entries; hashing lets the
// groups stay as they are and a new text go anywhere. Only the id identifies an entry, since the
// same words may stand under several ids: "Names" is 336, 33018 and 33346. Changing one of them
// leaves the others as they were.
const std::unordered_map<uint32_t, std::string_view>& Index()
{
    // Built on the first call rather than at program start, and the language runs this initializer
    // once even when several threads arrive together. The array is constexpr and thus ready before
    // any dynamic initialization, so a lookup made while another global is being constructed finds
    // it filled. The lambda is called on the spot, which lets the finished map be const: after
    // this statement it is only read, and concurrent lookups need no lock. The map is destroyed at
    // program exit, so destructors that run after that must not look texts up.
    static const std::unordered_map<uint32_t, std::string_view> index = [] {
        // The values are views, so the map holds no characters of its own. They stay valid because
        // they point at string literals, which last as long as the program.
        std::unordered_map<uint32_t, std::string_view> map;
        // emplace leaves an existing key alone, so if an id were entered twice the earlier entry
        // would win and the later text could never be looked up, without any error. An entry
        // written over several source lines is still one text: adjacent literals join with nothing
        // between them, so a space at the seam has to be inside one of the pieces, as in 268,
        // whose first piece ends in "different ".
        for (const StringTableEntry& entry : kStrings)
            map.emplace(entry.id, entry.text);
        return map;
    }();
    // A reference is enough because the static map outlives the call; returning it by value would
    // copy every entry at each lookup.
    return index;
}

} // namespace

// Gives a view without copying, or nullopt for an id the table lacks, so a caller can tell an
// unknown id from a text that is empty. Ids are matched as plain numbers, and some callers compute
// them: the weekly column headings add twice the weekday to the id of Sunday's short name. The
// short names must therefore stay two apart, 127 "Sun" to 139 "Sat", with the full names on the
// even ids between. Counted from 127, Wednesday is 127 + 2 * 3 = 133, "Wed"; renumbering one of
// them would put a wrong or empty name over a column.
std::optional<std::string_view> FindStringResource(uint32_t id)
{
    const auto& index = Index();
    // find is used because operator[] isn't available on a const map, and on a mutable one it
    // would insert an empty text for each unknown id.
    const auto it = index.find(id);
    // Tested before the iterator is used, since the end iterator refers to no entry and must not
    // be dereferenced.
    if (it == index.end())
        return std::nullopt;
    // Copies the view, a pointer and a length, not the characters. The result refers to the
    // literal and not to the map, so callers may keep it without holding on to anything here.
    return it->second;
}

// The form for callers that want a string in any case: an unknown id yields an empty one, so a
// mistyped id shows up as missing text rather than as an error. Where that difference matters, use
// FindStringResource. Placeholders are returned unfilled, so an edited text must keep their
// number, order and kind for the code that supplies the values: 33322 takes two strings, an
// unsigned number and another string. A literal percent sign in such a text is doubled, as in
// 33523, and 61699 marks its place with %1 instead of %s.
std::string LoadStringResource(uint32_t id)
{
    // The copy belongs to the caller, who can append to it or join it with +, as the column
    // headings do with "-" and the day number. The default view has length zero, so the string
    // made from it is empty. The text is copied anew at each call, so a loop that needs the same
    // one many times does better to load it once.
    return std::string(FindStringResource(id).value_or(std::string_view()));
}

// For code that has to walk the whole table, such as a check that ids are unique. It must go
// through this span and not through lookups: if an id were repeated, the index would hold just the
// first entry, while the span shows both. Entries come in source order, which says nothing about
// their ids. They are const, so no caller can alter a text for the others.
std::span<const StringTableEntry> StringTableEntries()
{
    // The span takes its length from the array type, so an added entry is included with no count
    // to maintain. It refers to the static array itself, so nothing is copied and it doesn't
    // expire.
    return kStrings;
}
