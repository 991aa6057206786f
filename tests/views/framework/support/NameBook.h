// A data service that keeps names in memory, installed as the application's
// service with an application stand-in: what the view records, files and
// documents ask of names (load by id, find or create by user and server, the
// user's own person name), with a message queue and the service's document
// for the documents' change notices.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cache/QuendraDoc.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"

class CNameBook {
public:
    CNameBook();
    ~CNameBook();

    // A stored name; its id (ids count from 10).
    int32_t Add(const std::string& user, const std::string& server, uint32_t kind = CScheduleName::kKindPerson);
    CScheduleName& Get(int32_t id) { return *m_names.at(id); }
    // The id of a stored name, 0 when there is none.
    int32_t Find(const std::string& user, const std::string& server) const;

    struct Created {
        std::string user;
        std::string server;
        uint32_t kind;
        bool operator==(const Created&) const = default;
    };
    // The names FindOrCreateName made.
    std::vector<Created> created;

    // The person names GetPersonName hands out come from the book.
    class CBookApp : public CFakeQuendra {
    public:
        CBookApp(CNameBook& book, IScheduleServer* server) : CFakeQuendra(server), m_book(book) {}
        CScheduleName* GetPersonName(const std::string& server, const std::string& user) override;

    private:
        CNameBook& m_book;
    };

    CMessageQueue queue;
    CQuendraDocImpl serviceDocument;
    ::testing::NiceMock<CMockScheduleServer> server{&serviceDocument};
    CBookApp app{*this, &server};

private:
    std::map<int32_t, TAutoPtr<CScheduleName>> m_names;
    int32_t m_nextID = 10;
};
