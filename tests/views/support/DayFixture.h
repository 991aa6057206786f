// A day view over in-memory names and events: the names and event books of
// the framework tests, a data service that finds the events of names in a
// range, a saved view document of chosen names and a schedule frame that
// shows it. Posted messages wait in the books' queue until Pump.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "tests/views/framework/support/EventBook.h"
#include "views/DayView.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewDocHost.h"

// Saves the image as <name>.png when QUENDRA_SCREENSHOTS names a folder.
void SaveScreenshot(const QImage& image, const std::string& name);

// The client pixel of a time of day in a column of a column grid, dx right
// of the column's left edge.
QPoint GridPixelAt(CMultiColumnCtrl& grid, int32_t column, int64_t time, int dx = 30);
// Pixels of the hidden-events mark's colour in rows [top, bottom) and
// columns [left, right) of an image.
int MarkPixels(const QImage& image, int left, int right, int top, int bottom);
// Selects the event under from with a first click, then drags it to to.
void DragOnGrid(QWidget& grid, QPoint from, QPoint to);

// Records what the views ask of the client.
class CRecordingViewHost : public IScheduleViewHost, public IViewDocHost {
public:
    CRecordingViewHost();
    ~CRecordingViewHost() override;

    void RequestEventSummaries(const INamesSource& names, const TimeRange& range) override;
    void AttachPalettes(CViewDoc&) override { ++paletteAttachments; }
    void AttachReminders(CViewDoc&) override { ++reminderAttachments; }
    void RequestNewEvent(bool allNames) override { newEventRequests.push_back(allNames); }

    bool IsLoginComplete() override { return loggedIn; }
    bool AreAllServersLoggedIn() override { return loggedIn; }
    bool IsNewDocumentFlagSet() override { return false; }
    bool IsContactedServer(const std::string&) override { return false; }
    void Poll(const std::string&, const PollRequest&) override {}
    bool GetServerNameIDs(const std::string&, CIDList&) override { return false; }
    void ShowMissingNames(const std::vector<std::string>&) override {}
    bool EditNames(CNamesContainer& names) override
    {
        log.push_back("edit");
        return editNames ? editNames(names) : false;
    }
    void ShowNamesPalette() override { log.push_back("palette"); }
    void HideNamesPalette() override { log.push_back("hide palette"); }
    void WaitForServers(const std::set<std::string>&, ServerWaitTexts, const std::function<bool()>&) override
    {
        log.push_back("wait");
    }
    void RemoveDocument(CViewDoc&) override {}

    struct Summary {
        CNamesList names;
        TimeRange range;
    };
    std::vector<Summary> summaries;
    std::vector<bool> newEventRequests;
    int paletteAttachments = 0;
    int reminderAttachments = 0;
    bool loggedIn = true;
    std::function<bool(CNamesContainer&)> editNames;
    std::vector<std::string> log;

private:
    IScheduleViewHost* m_previousView;
    IViewDocHost* m_previousDoc;
};

// The name book's application that grants the current user a slip on every
// name: all rights, except on the names listed in hidden (no view right).
class CSlipApp : public CNameBook::CBookApp {
public:
    CSlipApp(CNameBook& book, IScheduleServer* server) : CBookApp(book, server) {}
    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee) override;
    std::vector<int32_t> hidden;
};

class CDayFixture {
public:
    // The user is "ann" on "north"; day is the midnight of the shown day.
    CDayFixture();
    ~CDayFixture();

    int32_t AddName(const std::string& user);
    // An event of the names at hh:mm offsets of the shown day.
    CScheduleEvent& AddEvent(const std::string& title, int32_t startMinutes, int32_t endMinutes,
                             std::initializer_list<int32_t> names);
    // A document showing the names, on the shown day.
    CViewDoc& MakeDocument(const std::vector<int32_t>& names);
    // A frame of the document sized width x height, its view made and the
    // posted fetch done.
    CScheduleFrame& OpenFrame(int width = 900, int height = 640);
    CDayView& View();
    // Delivers every posted message.
    void Pump() { events.names.queue.Pump(); }
    // The frame painted, at device pixel ratio 1.
    QImage Render();

    CEventBook events;
    CSlipApp app{events.names, &events.names.server};
    CRecordingViewHost host;
    int64_t day;
    int32_t ann;
    std::vector<int32_t> eventIDs;
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CScheduleFrame> frame;
};

class CDayData;
// The titles of the fixture's events a month cell lists, in the order it
// lists them (with room for every line).
std::vector<std::string> ListedTitles(CDayFixture& fx, CDayData& cell);
