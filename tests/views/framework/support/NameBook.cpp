/*
 * Answers a mock data service's name lookups from an in-memory map, by id or by user and server.
 * The service's find-or-create call and the application's GetPersonName both try Find first and
 * fall back to Add, but only the former notes what it makes in created.
 */
#include "tests/views/framework/support/NameBook.h"

using ::testing::_;

CNameBook::CNameBook()
{
    SetMessageQueue(&queue);
    ON_CALL(server, GetName(_)).WillByDefault([this](int32_t id) -> CScheduleName* {
        const auto it = m_names.find(id);
        if (it == m_names.end())
            return nullptr;
        it->second->AddRef();
        return it->second.get();
    });
    ON_CALL(server, FindOrCreateName(_, _, _, _, _))
        .WillByDefault([this](const std::string& user, const std::string& serverName, uint32_t kind, bool,
                              bool create) -> CScheduleName* {
            int32_t id = Find(user, serverName);
            if (id == 0) {
                if (!create)
                    return nullptr;
                created.push_back({user, serverName, kind});
                id = Add(user, serverName, kind);
            }
            // The reference is the caller's to release, for a found name as for a new one.
            m_names[id]->AddRef();
            return m_names[id].get();
        });
}

CNameBook::~CNameBook()
{
    // The queue is a member and goes with the book, so it must not stay installed.
    SetMessageQueue(nullptr);
}

int32_t CNameBook::Add(const std::string& user, const std::string& serverName, uint32_t kind)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName);
    name->SetID(m_nextID);
    name->SetUser(CUser(user, serverName));
    name->SetKind(kind);
    m_names[m_nextID] = name;
    return m_nextID++;
}

int32_t CNameBook::Find(const std::string& user, const std::string& serverName) const
{
    for (const auto& [id, name] : m_names)
        if (user == name->GetUser().GetName() && serverName == name->GetUser().GetServer())
            return id;
    // Ids start at 10, so 0 cannot be mistaken for a stored name.
    return 0;
}

CScheduleName* CNameBook::CBookApp::GetPersonName(const std::string& serverName, const std::string& user)
{
    int32_t id = m_book.Find(user, serverName);
    if (id == 0)
        id = m_book.Add(user, serverName);
    CScheduleName* name = &m_book.Get(id);
    name->AddRef();
    return name;
}
