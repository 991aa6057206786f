/*
 * Keeps a login name and a server name within what their stream fields hold. Read and the
 * constructors that take texts store them through SetName and SetServer, so the cut is made on the
 * way in and Write can copy the members as they are.
 */
#include "model/User.h"

#include <cstring>

#include "model/QDStream.h"
#include "model/StreamText.h"

CUser::CUser() = default;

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
    return m_name == other.m_name && m_server == other.m_server;
}

namespace {

// The text before any zero byte, as a C string ends there.
std::string UserTextBeforeZero(const std::string& text)
{
    // Without a zero byte find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\0'));
}

}  // namespace

void CUser::SetName(const std::string& name)
{
    m_name = TruncateText(UserTextBeforeZero(name), kNameSize - 1);
}

void CUser::SetServer(const std::string& server)
{
    m_server = TruncateText(UserTextBeforeZero(server), kServerSize - 1);
}

void CUser::Read(IQDStream& stream)
{
    char name[kNameSize];
    char server[kServerSize];
    // Both fields are read before either is stored, so a throw here leaves the user unchanged.
    stream.Read(name, sizeof name);
    stream.Read(server, sizeof server);
    // Whatever followed a terminator on the wire is not kept.
    SetName(TextOfBuffer(name, sizeof name - 1));
    // The last byte is never looked at: an unterminated 32-byte field gives 31 bytes.
    SetServer(TextOfBuffer(server, sizeof server - 1));
}

void CUser::Write(IQDStream& stream)
{
    char name[kNameSize];
    char server[kServerSize];
    CopyToBuffer(name, sizeof name, m_name);
    CopyToBuffer(server, sizeof server, m_server);
    stream.Write(name, sizeof name);
    stream.Write(server, sizeof server);
}
