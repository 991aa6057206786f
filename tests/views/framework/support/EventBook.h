// A data service that keeps names, labels and events in memory, installed
// as the application's service: what the event drawers and grids load.
// Counts the events it hands out, so that tests see how often a box was laid
// out.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/AutoPtr.h"
#include "model/EventInstance.h"
#include "model/Label.h"
#include "model/ScheduleEvent.h"
#include "model/UserImpl.h"
#include "tests/views/framework/support/NameBook.h"

class CEventBook {
public:
    CEventBook();

    // A stored event of the names from start to end; its id counts from 100.
    CScheduleEvent& Add(const std::string& title, int64_t start, int64_t end, std::initializer_list<int32_t> names = {});
    CScheduleEvent& Get(int32_t id) { return *m_events.at(id); }
    // A stored label; its id.
    int32_t AddLabel(const std::string& name, int red, int green, int blue);
    // The occurrence of an event at its own times.
    static EventInstance Instance(const CScheduleEvent& event);

    int eventLoads = 0;
    CNameBook names;

private:
    std::map<int32_t, TAutoPtr<CScheduleEvent>> m_events;
    std::map<int32_t, TAutoPtr<CLabel>> m_labels;
    int32_t m_nextID = 100;
};

// A visible occurrence whose four permission flags are all set, or only
// flag 0 (may see it) when contents is false.
class CAllFlags : public IDefferedFlags {
public:
    explicit CAllFlags(bool contents = true) : m_contents(contents) {}
    bool GetFlag(int32_t flag) override { return flag == 0 || m_contents; }

private:
    bool m_contents;
};
