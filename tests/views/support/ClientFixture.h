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
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScheduleObjects.h"
#include "views/ClientViews.h"
#include "views/ScheduleFrame.h"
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
        MakeApp(adjustHooks);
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
    // An event of ann on the server (not in the cache), an hour long unless
    // told; its unique id.
    std::string PutOnServer(const std::string& title, int64_t start, int32_t revision = 1,
                            const std::string& uniqueID = {}, const std::string& agenda = {},
                            int64_t length = 3600)
    {
        IScheduleServer& service = *app->GetScheduleServer();
        TAutoPtr<CScheduleName> ann;
        ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(service, {ann->GetID()}, start, length, title, true));
        if (!uniqueID.empty())
            event->GetInfo().SetUniqueID(uniqueID);
        event->GetInfo().SetRevision(revision);
        if (!agenda.empty())
            event->SetAgendaText(agenda);
        server.PutEvent(*event, "ann");
        server.SetCounter(testserver::kEvents, ++eventCounter);
        return event->GetInfo().GetUniqueID();
    }

    // The active schedule window's frame; nullptr when there is none.
    CScheduleFrame* Frame()
    {
        return dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
    }
    // The connection to "south"; nullptr when there is none.
    CRemoteServer* Remote()
    {
        CContactedServer* entry = app->FindContactedServer("south");
        return entry != nullptr ? entry->GetRemoteServer() : nullptr;
    }

    testserver::CTestServer server;
    int32_t eventCounter = 0;
    // Given to the client's hooks at each start.
    std::function<void(CQuendraApp::Hooks&)> adjustHooks;
};
