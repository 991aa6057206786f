// A data service that keeps names in memory, installed as the application's
// service with an application stand-in: what the view records and files ask
// of names (load by id, find or create by user and server).
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"

class CNameBook {
public:
    CNameBook();

    // A stored name; its id (ids count from 10).
    int32_t Add(const std::string& user, const std::string& server, uint32_t kind = CScheduleName::kKindPerson);
    CScheduleName& Get(int32_t id) { return *m_names.at(id); }

    struct Created {
        std::string user;
        std::string server;
        uint32_t kind;
        bool operator==(const Created&) const = default;
    };
    // The names FindOrCreateName made.
    std::vector<Created> created;

    ::testing::NiceMock<CMockScheduleServer> server;
    CFakeQuendra app{&server};

private:
    std::map<int32_t, TAutoPtr<CScheduleName>> m_names;
    int32_t m_nextID = 10;
};
