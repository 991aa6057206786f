#include "tests/views/framework/support/NameBook.h"

using ::testing::_;

CNameBook::CNameBook()
{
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
            for (auto& [id, name] : m_names) {
                if (user == name->GetUser().GetName() && serverName == name->GetUser().GetServer()) {
                    name->AddRef();
                    return name.get();
                }
            }
            if (!create)
                return nullptr;
            created.push_back({user, serverName, kind});
            const int32_t id = Add(user, serverName, kind);
            m_names[id]->AddRef();
            return m_names[id].get();
        });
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
