// The "Go to " button's record and its delivery to this user's listeners.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/InstanceChannel.h"
#include "editing/GoToLink.h"
#include "platform/net/UniqueFd.h"

namespace {

// Builds a record from an overlong field and a multi-byte one, sends it to two Unix stream sockets
// bound in a temporary folder, and turns the line that arrives back into bytes. Listen binds and
// queues connections, so the broadcast can connect and write before ReadLine accepts. ReadLine
// stops at a newline or when the peer closes.
CUniqueFd Listen(const std::filesystem::path& path)
{
    CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd.Get(), 4), 0);
    return fd;
}

std::string ReadLine(int listener)
{
    CUniqueFd peer(::accept(listener, nullptr, nullptr));
    std::string line;
    char c = 0;
    while (peer.IsValid() && ::read(peer.Get(), &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST(GoToLinkTest, RecordFieldsAreCutToFitAndSentToTheUsersListeners)
{
    const std::string long1(300, 'a');
    // "é" is two bytes: a cut never splits it.
    const std::string name = "Customer number \xc3\xa9\xc3\xa9\xc3\xa9";
    const std::string record = GoToRecord(long1, name, "42");
    ASSERT_EQ(record.size(), kGoToRecordSize);
    EXPECT_EQ(record.substr(0, 256), std::string(255, 'a') + '\0');
    // The name has bytes 256 to 275, the last a NUL. Sixteen ASCII bytes and one "é" make 18; a
    // second "é" would need 20 where 19 fit.
    EXPECT_EQ(std::string(record.c_str() + 256), "Customer number \xc3\xa9");
    EXPECT_EQ(std::string(record.c_str() + 276), "42");

    char pattern[] = "/tmp/goto-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    CUniqueFd host = Listen(folder / "host.sock");
    CUniqueFd own = Listen(folder / CInstanceChannel::kSocketName);
    // Two sockets listen but one delivery is counted: the instance's own socket name is not.
    EXPECT_EQ(BroadcastGoTo(folder, record), 1);
    const std::string line = ReadLine(host.Get());
    ASSERT_EQ(line.substr(0, 8), "QD_GoTo ");
    std::string decoded;
    for (size_t i = 8; i + 1 < line.size(); i += 2)
        decoded += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    EXPECT_EQ(decoded, record);
    std::filesystem::remove_all(folder);
}

}  // namespace
