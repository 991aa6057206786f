// The printing service of the running client: the shell's print commands
// (File > Print..., the schedule window's Print..., Print Setup) reach the
// printed reports through it. It owns the one printing view of the program:
// a new job replaces it only while no job uses it, and it goes with the
// service at shut-down.
#pragma once

#include <functional>
#include <memory>

#include "app/PrintService.h"
#include "printing/PrintingView.h"

// The report of the settings' kind and page size; nullptr for a kind that
// is not built yet.
std::unique_ptr<CPrintingView> CreatePrintingView(const CPrintSettings& settings);

class CPrintingService : public IPrintService {
public:
    CPrintingService();
    ~CPrintingService() override;

    void Print(IScheduleFrame* frame) override;
    void PrintPreview(IScheduleFrame* frame) override;
    void PrintSetup() override;
    // The found list's Print Report: the list's names with the active
    // schedule view's fonts, the record's range from that view (an hour long
    // when it ends where it starts), then the Detail List of the found events.
    void PrintFoundEvents(const CFoundEventInfoList& found, const CIDList& names, CPrintSettings& settings) override;

    // Makes the report of settings the current printing view and prints it
    // (the print dialog, then the job). False when nothing printed: a job
    // is running, the kind is not available, or the dialog was cancelled.
    bool PrintReport(const PrintSource& source, const CPrintSettings& settings);
    // The same for found events: no range or time window applies.
    bool PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                const CFoundEventInfoList& found);

    CPrintingView* CurrentPrintingView() const { return m_view.get(); }
    bool IsBusy() const { return m_busy; }

private:
    // Makes the report of settings the current printing view and runs it.
    bool RunReport(const CPrintSettings& settings, const std::function<bool(CPrintingView&)>& run);

    std::unique_ptr<CPrintingView> m_view;
    bool m_busy = false;
};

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
