// The double-booking query with its progress window, and a pasted event:
// stored as a new event of its owner, after that query when an attendee
// asks for one.
#include <chrono>
#include <thread>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"

// Returns false only when the query went unanswered, after telling the user so. True with empty
// lines means no double booking was found, so callers test both the result and lines.
bool CMainFrame::QueryDoubleBookings(const std::string& server, const CScheduleEvent& candidate,
                                     const CScheduleEvent* reference, bool otherOccurrences,
                                     std::vector<std::string>& lines, CIDList& blocked)
{
    // The progress window is optional: on null the query runs the same way without it.
    std::unique_ptr<IConflictProgress> progress = GetEventEditors().ShowConflictProgress();
    if (progress)
        progress->SetText(LoadStringResource(33015));
    m_app.BeginWaitCursor();
    const bool answered = m_app.FindDoubleBookings(server, candidate, reference, otherOccurrences, lines, blocked);
    m_app.EndWaitCursor();
    if (progress) {
        progress->StopAnimation();
        // Only the clear result is announced here, held for half a second before the window goes;
        // found bookings are left to the caller to show.
        if (answered && lines.empty()) {
            progress->SetText(LoadStringResource(33525));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // The progress window goes before the error message comes up, so the two don't stand on
        // the screen together.
        progress.reset();
    }
    if (!answered)
        AfxMessageBox(LoadStringResource(33316), MB_ICONSTOP);
    return answered;
}

// Returns false when the event was not stored: the query failed, no dialog could be made, the user
// cancelled it, or the event has no ID after AddEvent.
bool CMainFrame::AddPastedEvent(CScheduleName& owner, CScheduleEvent& event, bool checkDoubleBookings)
{
    const std::string server = owner.GetUser().GetServer();
    if (checkDoubleBookings) {
        std::vector<std::string> lines;
        CIDList blocked;
        if (!QueryDoubleBookings(server, event, nullptr, false, lines, blocked))
            return false;
        if (!lines.empty()) {
            // The user revises the event against its double bookings.
            std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(this);
            if (!dialog)
                return false;
            dialog->Setup(EDM_EditAfterConflicts, &event, server, OS_All, false);
            dialog->SetOwnerName(&owner);
            dialog->SetDoubleBookings(lines, blocked);
            if (RunEventDialog(*dialog) != IDOK)
                return false;
            // The revision is written into the caller's event, which is the object AddEvent stores
            // below.
            dialog->SaveToEvent(event);
        }
    }
    m_app.AddEvent(server, owner.GetID(), event, false);
    return event.GetID() != 0;
}
