// CUser: one user of one server, a login name and a server name.
//
// Stream form: the name in 64 bytes, then the server name in 32, each the
// text's outside bytes (Windows-1252) zero-filled past their terminator, so
// no stale bytes go on the wire; both hold at most 63 and 31 of those bytes.
#pragma once

#include <cstddef>
#include <string>

#include "model/Streamable.h"

class CUser : public IStreamable {
public:
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kServerSize = 32;
    static constexpr size_t kStreamSize = kNameSize + kServerSize;

    CUser();
    explicit CUser(const std::string& name);
    CUser(const std::string& name, const std::string& server);
    CUser(const CUser&) = default;
    CUser& operator=(const CUser&) = default;
    virtual ~CUser() = default;

    // Both texts equal byte for byte (case-sensitive).
    bool operator==(const CUser& other) const;
    bool operator!=(const CUser& other) const { return !(*this == other); }

    const char* GetName() const { return m_name.c_str(); }
    const char* GetServer() const { return m_server.c_str(); }
    // Cut on a character so that they take 63 and 31 bytes in the stream.
    void SetName(const std::string& name);
    void SetServer(const std::string& server);

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

private:
    std::string m_name;
    std::string m_server;
};
