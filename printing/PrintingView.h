// CPrintingView: the base of every printed report. A report is a view that
// is never shown: it takes a copy of the print source and settings, collects
// the events of the job (Init: the names' events over the range, each
// occurrence handed to the report once per printed day on which it meets
// the time window), and then prints through the job driver of platform/ui
// (OnBeginPrinting: scales, layout and page count; OnPrint once per page).
//
// Lengths on paper are hundredths of an inch turned into device units with
// ScaleX and ScaleY (device units per hundredth of an inch); the page
// furniture every calendar report shares (header block, footer, small month
// calendars) lives here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "comm/WorkerMessages.h"
#include "model/EventInstance.h"
#include "model/EventsReceiver.h"
#include "platform/ui/PrintJob.h"
#include "printing/PrintSource.h"
#include "views/framework/PrintSettings.h"

class CDetailsPages;
class IDefferedFlags;

// What the event filter hands a report: an occurrence with its flags, once
// for each printed day (00:00) it meets.
class IExtEventsReceiver {
public:
    virtual ~IExtEventsReceiver() = default;
    virtual void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) = 0;
};

// Report formats (ReportKind).
enum PrintReportKind : int32_t { kPrintDaily, kPrintWeekly, kPrintMonthly, kPrintPlanner, kPrintDetailList };
// The first of the Planner lengths that print whole days ("Month/24 hour").
constexpr int32_t kFirstWholeDayLength = 17;
// Whether the format prints whole days: the Monthly, and the Planner in its
// whole-day lengths. Their times are hidden from the user.
bool PrintsWholeDays(int32_t reportKind, int32_t length);

// The days and times of day a report prints, as every report reads them
// and as the print sheet asks the servers for them: formats that print
// whole days run from 00:00 of the start date to 24:00 of the end date,
// whatever their hidden times hold; for the others an end of 00:00 is 24:00
// of the day before. The Planner's days follow from its start date and
// Length, not from the end date the sheet greys out.
void SetPrintedWindow(CPrintSettings& settings);

// Local seconds now; tests pin it.
using PrintClock = std::function<int64_t()>;
// Returns the clock set before; an empty clock reads the system's.
PrintClock SetPrintClock(PrintClock clock);
int64_t PrintNow();
// The moment formatted as the footers show it: long date, a blank, time.
std::string FormatPrintStamp(int64_t moment);

// Decides which printed days an occurrence reaches (the event filter):
// every day d of the range whose window [d + StartTime, d + EndTime) it
// meets (OccurrenceMeetsRange: one of no length at the window's start is
// in it, one at its end is not). Private events are left out when the settings say so,
// and occurrences the user may not view (flag 0).
class CEventsFilter : public CEventsReceiver {
public:
    CEventsFilter(const CPrintSettings& settings, IExtEventsReceiver& receiver)
        : m_settings(settings), m_receiver(receiver)
    {
    }
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override;

private:
    const CPrintSettings& m_settings;
    IExtEventsReceiver& m_receiver;
};

// One footer line at the bottom of area: left text (cut with an ellipsis
// before the centre), centre and right text, an optional rule above; the
// area's bottom moves up by the line and a gap.
void DrawFooterLine(const std::string& right, CDC& dc, CRect& area, const std::string& left,
                    const std::string& centre, bool rule, double scaleX);

class CPrintingView : public CPrintableView, public IExtEventsReceiver {
public:
    CPrintingView();
    ~CPrintingView() override;

    // The layout of the previous job goes (columns, details pages).
    virtual void ClearLayout() = 0;
    // Collects the events of the names over the range.
    virtual void Init();
    virtual void InitFromFoundList(const CFoundEventInfoList& found);
    // The main and sub header block; its height (0 without headers).
    virtual int32_t DrawPageHeader(CDC& dc, const CRect& rect, int32_t offset);

    // Copies source and settings, Init, then the print command (dialog and
    // job). False when the dialog was cancelled.
    bool Print(const PrintSource& source, const CPrintSettings& settings);
    // Copies and Init only: a caller that drives the job itself.
    void Prepare(const PrintSource& source, const CPrintSettings& settings);

    // Drawing rectangle, ScaleX and ScaleY. Every report calls it first.
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;

    // 0.20 inch left and right, 0.05 inch at the bottom.
    void ApplyPageMargins(CRect& rect) const;
    // The small page sizes sit in the top left of the paper; true when the
    // rectangle is taller than wide.
    bool FitToPaperForm(CRect& rect) const;
    // The agenda pages laid out on the printable area less the margins (or
    // dropped without Agenda), then pageRect: the printable area with the
    // page form and the margins.
    void LayOutDetailsAndPage(CDC& dc, const CPrintInfo& info, CDetailsPages& details, CRect& pageRect) const;
    // The page counting rule: totals, and the job's last page.
    void SetPageCount(CPrintInfo& info, int32_t reportPages, int32_t detailsPages);
    // Whether page is one of the appended details pages, and which (from 0).
    bool IsDetailsPage(int32_t page, int32_t& index) const;

    // The footer of page at the bottom of area (moved up by it); nothing
    // when IncludeFooter is off.
    void DrawPageFooter(CDC& dc, int32_t page, CRect& area);
    // The month of first (its first day) in box.
    void DrawSmallCalendar(CDC& dc, const CRect& box, const CDateTime& first);
    // Box filled with fill inside a black frame that a reader sees on any
    // printer: a hundredth of an inch wide, not one device pixel.
    void DrawFurnitureFrame(CDC& dc, const CRect& box, COLORREF fill) const;
    // A nominal size with the size reduction of the small page sizes.
    double ReducedSize(double size) const;
    // h-units and v-units: hundredths of an inch as device units.
    int32_t HUnits(double hundredths) const { return static_cast<int32_t>(ScaleX * hundredths); }
    int32_t VUnits(double hundredths) const { return static_cast<int32_t>(ScaleY * hundredths); }

    // The current user's person name, looked up once per job.
    const std::string& FooterName();

    PrintSource Source;
    CPrintSettings Settings;
    bool ReopenDialogAfterPreview = true;
    // 32-bit: a long Daily reaches far past 32767 pages.
    int32_t TotalPages = 0;
    int32_t DetailsPages = 0;
    std::string PrintStamp;
    double ScaleX = 1.0;
    double ScaleY = 1.0;

protected:
    // The whole printable area of the job, from OnBeginPrinting.
    CRect m_printable;

private:
    std::string m_footerName;
    bool m_footerNameKnown = false;
};
