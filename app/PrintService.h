// The printing commands of the shell as hooks onto the printing subsystem:
// it installs a service; without one the commands say that printing is not
// available.
#pragma once

#include <vector>

class CIDList;
class CPrintSettings;
class IScheduleFrame;
class QWidget;
struct CFoundEventInfo;

// Tells the user that no printing support is installed.
void ShowPrintingUnavailable();

// A view that prints itself with its standard print command.
class IPrintView {
public:
    virtual ~IPrintView() = default;
    virtual void OnFilePrint() = 0;
};

class IPrintService {
public:
    virtual ~IPrintService() = default;
    // Prints or previews what the frame shows; frame may be nullptr.
    virtual void Print(IScheduleFrame* frame) = 0;
    virtual void PrintPreview(IScheduleFrame* frame) = 0;
    virtual void PrintSetup() = 0;
    // The found-events list's Print Report: the print sheet over parent,
    // then the found events printed or previewed as a Detail List of the
    // list's names, with the list's own print record (its range taken from
    // the active schedule view; the sheet's choices stay in it). Nothing
    // without an active schedule view.
    virtual void PrintFoundEvents(const std::vector<CFoundEventInfo>& found, const CIDList& names,
                                  CPrintSettings& settings, QWidget* parent)
    {
        (void)found, (void)names, (void)settings, (void)parent;
        ShowPrintingUnavailable();
    }
};

// Not owned; nullptr removes it. Returns the one installed before.
IPrintService* SetPrintService(IPrintService* service);
IPrintService* GetPrintService();
