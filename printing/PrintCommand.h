// The schedule window's Print command: a working copy of the document's
// print settings, the print sheet, then Print, Preview or Cancel with their
// effects on the remembered names and the modified flag. Reports start
// through a report runner: the printing service in the client, a recorder
// in tests.
#pragma once

#include "comm/WorkerMessages.h"
#include "platform/Messages.h"

class CPrintSettings;
class CScheduleFrame;
class PrintSource;

class IReportRunner {
public:
    virtual ~IReportRunner() = default;
    virtual void PrintReport(const PrintSource& source, const CPrintSettings& settings) = 0;
    // frame: the window that hears how the preview ended (kNoWindow: none).
    virtual void PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame) = 0;
    virtual void PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                        const CFoundEventInfoList& found) = 0;
    virtual void PreviewFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                          const CFoundEventInfoList& found, HWND frame) = 0;
};

// Runs the sheet for the frame's active view and the report chosen; the
// sheet's result (IDPRINT, IDPREVIEW, IDCANCEL), IDCANCEL without a view.
int RunSchedulePrint(CScheduleFrame& frame, IReportRunner& runner);
