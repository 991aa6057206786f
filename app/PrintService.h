// The printing commands of the shell as hooks onto the printing subsystem:
// it installs a service; without one the commands say that printing is not
// available.
#pragma once

class IScheduleFrame;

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
};

// Not owned; nullptr removes it. Returns the one installed before.
IPrintService* SetPrintService(IPrintService* service);
IPrintService* GetPrintService();
// Tells the user that no printing support is installed.
void ShowPrintingUnavailable();
