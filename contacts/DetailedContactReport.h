// The contacts window's detailed report: each contact of the print list on
// one or more pages with its name, telephone numbers, address, information
// and custom fields, a table of its linked events in the chosen range
// (the Detail List's columns and row printing, grouped by day) and its
// notes. Every page is recorded when the job begins (recorded pages that
// measure like the printer); printing a page plays its recording and adds
// the footer with the print time and the page number.
//
// Lengths are printer pixels (MM_TEXT): the fixed distances below do not
// scale with the resolution.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contacts/ContactPrint.h"
#include "model/EventInstance.h"
#include "model/RecurringInfo.h"
#include "platform/ui/RecordedPage.h"
#include "printing/DetailColumns.h"

class CContact;
class CScheduleEvent;

namespace detailedreport {
constexpr int32_t kTopMargin = 150;
constexpr int32_t kBottomMargin = 200;
constexpr int32_t kSideMargin = 150;
constexpr int32_t kFooterDistance = 75;
constexpr int32_t kAddressIndent = 150;
// The resolution the fixed distances above are device pixels of; below it
// they shrink in proportion, so that the page there is the same page drawn
// smaller (at 150 dpi they would leave the address an inch of width).
constexpr int kFixedDpi = 300;
// A series that repeats more often than this within the range is cut there.
constexpr int32_t kMaxOccurrences = 10000;
}  // namespace detailedreport

// The occurrences of an event that lie in the report's range: each starts at
// or after startDate and ends no later than midnight after endDate's day.
// One that starts earlier and runs into the range is out.
std::vector<RecurInstance> LinkedOccurrences(const CScheduleEvent& event, int64_t startDate, int64_t endDate);

class CDetailedContactReport {
public:
    // One row of a day: the occurrence, and whether the user may see its
    // details (a row is printed only then).
    struct Row {
        EventInstance instance;
        bool details = true;
    };
    // Where a contact's pages stand.
    struct Cursor {
        size_t day = 0;        // the next day to print
        size_t row = 0;        // within that day
        int32_t linesDone = 0; // of that row, on earlier pages
        bool dayStarted = false;
        int32_t notesDone = 0;
        int32_t contactPage = 0;  // pages of this contact so far
        bool operator==(const Cursor&) const = default;
    };

    CDetailedContactReport(IScheduleServer& service, const ContactPrintOptions& options,
                           const ContactPrintScope& scope);
    ~CDetailedContactReport();

    // The columns of the event table, from the options.
    void ChooseColumns();
    const std::vector<CColumn*>& Columns() const { return m_columns; }

    // Records every page of the contacts in ids (fonts: the five print fonts
    // of dc's device); the page is width x height pixels.
    void Layout(CDC& dc, const CIDList& ids, const std::vector<CFont>& fonts, int32_t height, int32_t width);
    int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
    const CRecordedPage* Page(int32_t index) const;
    // Plays the recording of info's page and draws its footer.
    void PrintPage(CDC& dc, CPrintInfo& info, const std::vector<CFont>& fonts);
    void DeletePages() { m_pages.clear(); }
    // The recording failed: no further contact was laid out.
    bool Failed() const { return m_failed; }

    // The contact's linked events in range, by day (the day's midnight).
    std::map<int64_t, std::vector<Row>> CollectLinkedDays(const CContact& contact) const;

    // Draws one page of the contact; true when the contact is complete.
    bool DrawDetailedPage(CDC& dc, const CContact& contact, Cursor& cursor, int32_t height, int32_t width);

private:
    // Prints as much of the day as fits into rect; true when it is complete.
    bool DrawDay(CDC& dc, int64_t day, const std::vector<Row>& rows, Cursor& cursor, RECT& rect) const;
    // The name, telephone, address, info and custom field block on a page
    // width x height; returns the top of the table.
    int32_t DrawContactBlock(CDC& dc, const CContact& contact, int32_t lineHeight, int32_t width, int32_t height);
    // A fixed distance (detailedreport's constants) on the device of the
    // last Layout or PrintPage.
    int32_t Fixed(int32_t pixels) const;
    void FitFixedDistances(CDC& dc);
    void SelectFont(CDC& dc, int index) const;
    // The widest start-end of m_days' rows that is marked as a copy of a
    // repeated time, in the selected font; 0 for none.
    int32_t WidestMarkedTimes(CDC& dc);
    int32_t CharHeight(CDC& dc, int index) const;
    bool MayView(CScheduleEvent& event) const;
    bool MayViewDetails(CScheduleEvent& event) const;

    IScheduleServer& m_service;
    const ContactPrintOptions& m_options;
    const ContactPrintScope& m_scope;
    CColumn_DateTime m_dateTime;
    CColumn_Actual m_duration;
    CColumn_ScheduledBy m_scheduledBy;
    CColumn_EventDescription m_description;
    CColumn_Agenda m_agenda;
    CColumn_Label m_label;
    CColumn_Location m_keyword;
    CColumn_Attendees m_names;
    CColumn_Contacts m_contacts;
    std::vector<CColumn*> m_columns;
    // The Date/Time column's widest text in the body font, measured once a
    // layout (-1: not yet).
    int32_t m_dateTimeWidest = -1;
    // The widest marked range of the contact's rows; -1 not measured yet.
    int32_t m_markedTimesWidth = -1;
    const std::vector<CFont>* m_fonts = nullptr;
    std::map<int64_t, std::vector<Row>> m_days;
    std::vector<std::unique_ptr<CRecordedPage>> m_pages;
    // The names of the contact custom fields 1 to 10 (empty: none defined).
    std::vector<std::string> m_customNames;
    bool m_failed = false;
    double m_fixedScale = 1.0;
};
