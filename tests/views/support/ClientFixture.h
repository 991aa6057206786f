// The running client against the test server: start-up as ann on "south"
// with the real worker and the schedule windows installed, and events put
// on the server only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScheduleObjects.h"
#include "views/ClientViews.h"
#include "views/framework/ViewDocHost.h"

class ClientOnServerTest : public AppTest {
protected:
    ClientOnServerTest() { EXPECT_TRUE(server.Start()); }
    ~ClientOnServerTest() override
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        CNamesContainer::SetChooser(nullptr);
        server.Stop();
    }
    // Start-up as ann on "south" with the schedule views installed; the
    // names picker of the new window is chooser (by default it keeps the
    // names it is given).
    bool Start(CNamesContainer::Chooser chooser = {})
    {
        server.SetServerName("south");
        server.SetUser("ann", "secret");
        StoreServers({"south"}, server.Port());
        WriteSettingString("Identity", "Server", "south");
        WriteSettingString("Identity", "Name", "ann");
        LoginPassword = "secret";
        realWorker = true;
        MakeApp();
        InstallViewDocuments(app->GetDocManager());
        InstallScheduleViews(*app);
        if (!chooser)
            chooser = [](CWnd*, const std::string&, int, const CIDList& included, CIDList& chosen) {
                chosen = included;
                return true;
            };
        CNamesContainer::SetChooser(chooser);
        return app->InitInstance("");
    }
    // An event of ann on the server (not in the cache), an hour long; its
    // unique id.
    std::string PutOnServer(const std::string& title, int64_t start, int32_t revision = 1,
                            const std::string& uniqueID = {}, const std::string& agenda = {})
    {
        IScheduleServer& service = *app->GetScheduleServer();
        TAutoPtr<CScheduleName> ann;
        ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(service, {ann->GetID()}, start, 3600, title, true));
        if (!uniqueID.empty())
            event->GetInfo().SetUniqueID(uniqueID);
        event->GetInfo().SetRevision(revision);
        if (!agenda.empty())
            event->SetAgendaText(agenda);
        server.PutEvent(*event, "ann");
        server.SetCounter(testserver::kEvents, ++eventCounter);
        return event->GetInfo().GetUniqueID();
    }

    testserver::CTestServer server;
    int32_t eventCounter = 0;
};
