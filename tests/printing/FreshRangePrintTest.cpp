// The running client against the test server prints a range it has not
// loaded: the sheet's poll for the range is queued on the worker, and the
// print waits for it (with the print's texts) before it reads the cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>

#include "app/PrintService.h"
#include "app/ServerConnectDlgs.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/views/support/ClientFixture.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kFreshDay = 86400;

class FreshRangePrintTest : public ClientOnServerTest {
protected:
    CScheduleFrame* Frame()
    {
        return dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
    }
    CRemoteServer* Remote()
    {
        CContactedServer* entry = app->FindContactedServer("south");
        return entry != nullptr ? entry->GetRemoteServer() : nullptr;
    }
};

TEST_F(FreshRangePrintTest, TheFirstPrintOfAnUnloadedRangeHoldsItsEvents)
{
    ASSERT_TRUE(Start());
    const auto printing = InstallPrinting();
    ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame()->GetActiveView() != nullptr; }));
    // Six weeks ahead: nothing the first window loads.
    const int64_t now = CDateTime().value;
    const int64_t day = now - now % kFreshDay + 42 * kFreshDay;
    const std::string ids[] = {PutOnServer("Kickoff", day + 9 * 3600), PutOnServer("Site visit", day + 13 * 3600),
                               PutOnServer("Retrospective", day + kFreshDay + 10 * 3600)};
    ASSERT_TRUE(PumpUntil([&] {
        CRemoteServer* remote = Remote();
        return remote != nullptr && remote->IsConnected() && !remote->HasUnfinishedRequests();
    })) << "the worker never became idle";
    for (const std::string& id : ids)
        ASSERT_EQ(app->GetScheduleServer()->GetEventIDByUniqueID(id), 0) << "the cache holds the range already";

    CPrintSettings& record = *Frame()->GetDocument().GetPrintSettings();
    record.ReportKind = kPrintDaily;
    record.StartDate = CDateTime(day);
    record.EndDate = CDateTime(day + kFreshDay);
    record.StartTime = 8 * 3600;
    record.EndTime = 18 * 3600;
    // The server takes its time over the poll, so that the wait shows.
    server.BeforeReply(wire::kChangeCounters.number,
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    std::string waitText;
    std::string waitButton;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CWaitingForServer*>(widget); dialog != nullptr && dialog->isVisible()) {
                waitText = dialog->GetDlgItemText(CWaitingForServer::IDC_TEXT);
                waitButton = dialog->GetDlgItemText(IDCANCEL);
            }
    });
    watcher.start(20);

    CPdfPrintDialog dialog(TempPdfPath("fresh-range"), 150);
    AnswerPrintSheet(IDPRINT);
    GetPrintService()->Print(Frame());
    watcher.stop();
    ASSERT_EQ(dialog.answered, 1);
    EXPECT_EQ(waitText, "Gathering print data from server...");
    EXPECT_EQ(waitButton, "&Print Without Update");
    EXPECT_EQ(PdfPageCount(dialog.path), 2);
    const std::string text = PdfText(dialog.path);
    for (const char* title : {"Kickoff", "Site visit", "Retrospective"})
        EXPECT_NE(text.find(title), std::string::npos) << title << " is missing from the pages";
}

}  // namespace
