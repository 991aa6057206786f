// Test double of the print shell: records what the print dialog and the
// preview ask of the application and the main frame, and installs itself
// for its lifetime.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QSize>
#include <QWidget>

#include "app/PrintService.h"
#include "printing/PrintShell.h"

class CRecordingPrintShell : public IPrintShell {
public:
    CRecordingPrintShell() : m_previous(SetPrintShell(this)) {}
    ~CRecordingPrintShell() override { SetPrintShell(m_previous); }
    CRecordingPrintShell(const CRecordingPrintShell&) = delete;
    CRecordingPrintShell& operator=(const CRecordingPrintShell&) = delete;

    int16_t GetDevModeOrientation() override { return orientation; }
    void SetPrinterOrientation(int16_t value) override
    {
        orientation = value;
        log.push_back("orientation " + std::to_string(value));
    }
    void OnPrintSetup() override
    {
        log.push_back("setup");
        if (setup)
            setup();
    }
    void CenterDialog(QWidget* window) override
    {
        log.push_back("center");
        if (window != nullptr)
            centredSize = window->size();
    }
    CViewDoc* GetActiveFrameDocument() override { return activeDocument; }

    void SetPreviewMode(bool preview) override { log.push_back(preview ? "preview on" : "preview off"); }
    void SetPendingPrintView(IPrintView* view) override
    {
        pending = view;
        log.push_back(view != nullptr ? "pending" : "no pending");
    }
    void SendFilePrint() override
    {
        log.push_back("print");
        // The main frame prints the pending view and forgets it.
        if (IPrintView* view = std::exchange(pending, nullptr))
            view->OnFilePrint();
    }
    QWidget* GetMainWindow() override { return nullptr; }

    // The entries of log that start with prefix, in order.
    std::vector<std::string> Entries(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        return found;
    }

    int16_t orientation = 1;
    std::vector<std::string> log;
    std::function<void()> setup;
    CViewDoc* activeDocument = nullptr;
    IPrintView* pending = nullptr;
    // The size of the last window centred, when it was centred.
    QSize centredSize;

private:
    IPrintShell* m_previous;
};
