// The printing service of the running client: the shell's print commands
// (File > Print..., the schedule window's Print..., Print Setup) reach the
// printed reports through it. It owns the one printing view of the program:
// a new job replaces it only while no job uses it, and it goes with the
// service at shut-down.
#pragma once

#include <functional>
#include <memory>

#include "app/PrintService.h"
#include "printing/PrintCommand.h"
#include "printing/PrintingView.h"

class CReportPreview;
class CScheduleView;

// The report of the settings' kind and page size; nullptr for a kind that
// is not built yet.
std::unique_ptr<CPrintingView> CreatePrintingView(const CPrintSettings& settings);

class CPrintingService : public IPrintService {
public:
    CPrintingService();
    ~CPrintingService() override;

    // The frame's print sheet, then the report chosen (File > Print and
    // File > Print Preview alike).
    void Print(IScheduleFrame* frame) override;
    void PrintPreview(IScheduleFrame* frame) override;
    // The page setup dialog on the application's printer.
    void PrintSetup() override;
    // The found list's Print Report over the main window's active schedule
    // frame (RunFoundEventsPrint); nothing without one or while busy.
    void PrintFoundEvents(const CFoundEventInfoList& found, const CIDList& names, CPrintSettings& settings,
                          QWidget* parent) override;

    // Makes the report of settings the current printing view and prints it
    // (the print dialog, then the job). False when nothing printed: a job
    // is running, the kind is not available, or the dialog was cancelled.
    bool PrintReport(const PrintSource& source, const CPrintSettings& settings);
    // The same for found events: no range or time window applies.
    bool PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                const CFoundEventInfoList& found);

    // Makes the report of settings the current printing view and previews
    // it; frame hears how the preview ended. False when it did not start.
    bool PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame,
                       bool reopenDialog = true);
    // The found events previewed; closing the preview never reopens a sheet.
    bool PreviewFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                  const CFoundEventInfoList& found, HWND frame);
    // The reports as the print sheet's callers start them.
    IReportRunner& Runner() { return *m_runner; }

    CPrintingView* CurrentPrintingView() const { return m_view.get(); }
    // A job runs or a preview shows the current view.
    bool IsBusy() const;

private:
    // Makes the report of settings the current printing view and runs it.
    bool RunReport(const CPrintSettings& settings, const std::function<bool(CPrintingView&)>& run);
    // Whether the current view may be replaced by a new job's.
    bool MayReplaceView();
    // While a print command cannot run: an open preview comes to the front
    // in its place (a job under way has its own dialogs in front).
    void ShowWhyBusy();
    // Makes the report of settings the current printing view, fills it with
    // prepare and previews it.
    bool StartPreview(const CPrintSettings& settings, HWND frame, bool reopenDialog,
                      const std::function<void(CPrintingView&)>& prepare);

    std::unique_ptr<CPrintingView> m_view;
    // Goes before the view it previews.
    std::unique_ptr<CReportPreview> m_preview;
    std::unique_ptr<IReportRunner> m_runner;
    bool m_busy = false;
};

// The found-events list's Print Report over view, the active schedule view
// of frame: a print source of the list's names with the view's fonts, the
// record's range from the view (an hour long when it ends where it starts),
// then the print sheet in its found-list mode over parent; Print and Preview
// start the found events' Detail List on runner, the preview telling frame
// how it ended. The sheet's choices stay in the record. Returns the sheet's
// result.
int RunFoundEventsPrint(const CScheduleView& view, HWND frame, const CFoundEventInfoList& found,
                        const CIDList& names, CPrintSettings& record, QWidget* parent, IReportRunner& runner);

// Installs a printing service while the result lives; the program keeps it
// until it ends.
class CPrintingInstallation {
public:
    CPrintingInstallation();
    ~CPrintingInstallation();
    CPrintingInstallation(const CPrintingInstallation&) = delete;
    CPrintingInstallation& operator=(const CPrintingInstallation&) = delete;
    CPrintingService& Service() { return m_service; }

private:
    CPrintingService m_service;
    IPrintService* m_previous = nullptr;
};
std::unique_ptr<CPrintingInstallation> InstallPrinting();
