// CUser: one user of one server, a login name and a server name in fixed
// text buffers.
//
// Stream form: the 64 bytes of the name buffer, then the 32 bytes of the
// server buffer. The buffers are zero-filled past their terminator, so no
// stale bytes go on the wire; reading keeps at most 63 and 31 characters.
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

    const char* GetName() const { return m_name; }
    const char* GetServer() const { return m_server; }
    // Cut to 63 and 31 bytes.
    void SetName(const std::string& name);
    void SetServer(const std::string& server);

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

private:
    char m_name[kNameSize];
    char m_server[kServerSize];
};
