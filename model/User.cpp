#include "model/User.h"

#include <cstring>

#include "model/QDStream.h"
#include "model/StreamText.h"

CUser::CUser()
{
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_server, 0, sizeof m_server);
}

CUser::CUser(const std::string& name) : CUser()
{
    SetName(name);
}

CUser::CUser(const std::string& name, const std::string& server) : CUser()
{
    SetName(name);
    SetServer(server);
}

bool CUser::operator==(const CUser& other) const
{
    return std::strcmp(m_name, other.m_name) == 0 && std::strcmp(m_server, other.m_server) == 0;
}

void CUser::SetName(const std::string& name)
{
    CopyToBuffer(m_name, sizeof m_name, name);
}

void CUser::SetServer(const std::string& server)
{
    CopyToBuffer(m_server, sizeof m_server, server);
}

void CUser::Read(IQDStream& stream)
{
    char name[kNameSize];
    char server[kServerSize];
    stream.Read(name, sizeof name);
    stream.Read(server, sizeof server);
    // Whatever followed a terminator on the wire is not kept.
    SetName(TextOfBuffer(name, sizeof name - 1));
    SetServer(TextOfBuffer(server, sizeof server - 1));
}

void CUser::Write(IQDStream& stream)
{
    stream.Write(m_name, sizeof m_name);
    stream.Write(m_server, sizeof m_server);
}
