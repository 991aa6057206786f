/*
 * Gathers free functions that keep no state between calls: a reversible text scrambler, icon
 * lookup by name kind, the search for the rights one name has over another, and decisions taken at
 * start-up. Several failures come back as an empty string, an empty path or false, while
 * ScrambleText throws. ClientIdFromAdapters and PlanReopen get their facts as arguments or
 * callbacks; ListAdapters, DefaultCachePath and StartReminderProgram ask the system themselves.
 */
#include "app/AppHelpers.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/Process.h"

std::string PasswordTooLongText()
{
    return "The password is too long: at most " + std::to_string(kMaxPasswordBytes) + " characters are allowed.";
}

std::string UserNameTooLongText()
{
    return "The name is too long: at most " + std::to_string(kMaxUserNameBytes) + " characters are allowed.";
}

namespace {

void AppendHex(std::string& out, unsigned value)
{
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", value & 0xFF);
    out += pair;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Both characters must exist, so callers check the length first. -1 marks a character that is no
// hex digit; "1f" gives 1 * 16 + 15 = 31.
int HexPair(const std::string& text, size_t at)
{
    int high = HexDigit(text[at]);
    int low = HexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string ScrambleText(const std::string& text)
{
    const size_t n = text.size();
    if (n == 0)
        return {};
    if (n > 255)
        throw std::invalid_argument("text too long to scramble");
    std::string front;  // odd positions, highest first
    std::string back;   // even positions, lowest first
    for (size_t i = 0; i < n; ++i) {
        // Each byte is mixed with the plain byte after it and the last one stays plain, so
        // decoding can start from the end. For "abc" the pairs are 03 (61 xor 62), 01 (62 xor 63)
        // and 63.
        auto c = static_cast<unsigned char>(text[i]);
        if (i + 1 < n)
            c ^= static_cast<unsigned char>(text[i + 1]);
        std::string pair;
        AppendHex(pair, c);
        if (i % 2 == 0)
            back += pair;
        else
            front.insert(0, pair);
    }
    std::string result;
    AppendHex(result, static_cast<unsigned>(n));
    return result + front + back;
}

std::string UnscrambleText(const std::string& scrambled)
{
    if (scrambled.size() < 2)
        return {};
    const int n = HexPair(scrambled, 0);
    // A zero or unreadable length, or fewer pairs than the length promises, gives an empty text
    // before any pair is read.
    if (n <= 0 || scrambled.size() < 2 + 2 * static_cast<size_t>(n))
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    size_t left = 2;
    size_t right = scrambled.size();
    // Odd positions are taken from the front, even ones from the back. In "03010363" position 2
    // reads 63 at the end, position 1 reads 01 after the length and position 0 reads 03.
    for (int p = n - 1; p >= 0; --p) {
        int value;
        if (p % 2 == 0) {
            right -= 2;
            value = HexPair(scrambled, right);
        } else {
            value = HexPair(scrambled, left);
            left += 2;
        }
        if (value < 0)
            return {};
        s[static_cast<size_t>(p)] = static_cast<char>(value);
    }
    // Going downwards matters, because each byte needs its already restored neighbour: 01 xor 63
    // gives 62, then 03 xor 62 gives 61.
    for (int i = n - 2; i >= 0; --i)
        s[static_cast<size_t>(i)] = static_cast<char>(s[static_cast<size_t>(i)] ^ s[static_cast<size_t>(i) + 1]);
    return s.substr(0, s.find('\0'));
}

namespace {
// Packs four characters with the first in the highest byte, so "Bldg" becomes 0x426C6467. The
// parameter type refuses a literal of any other length, hence the trailing space in "Car ".
constexpr uint32_t Kind(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

struct KindIcon {
    uint32_t kind;
    uint32_t icon;
};
constexpr KindIcon kKindIcons[] = {
    {Kind("Bldg"), 313}, {Kind("Book"), 182}, {Kind("Camp"), 316}, {Kind("Car "), 183}, {Kind("Comp"), 181},
    {Kind("Conf"), 184}, {Kind("Corb"), 191}, {Kind("Flty"), 314}, {Kind("Fold"), 185}, {Kind("Gnds"), 317},
    {Kind("Hdph"), 196}, {Kind("Key "), 187}, {Kind("Ligk"), 190}, {Kind("Micp"), 197}, {Kind("Modm"), 201},
    {Kind("Moni"), 200}, {Kind("Ovhp"), 194}, {Kind("Pers"), 156}, {Kind("Powb"), 189}, {Kind("Prrr"), 203},
    {Kind("Room"), 381}, {Kind("Schl"), 318}, {Kind("Soft"), 179}, {Kind("Sprt"), 326}, {Kind("Stud"), 315},
    {Kind("Tapd"), 198}, {Kind("Telv"), 202}, {Kind("Teph"), 192}, {Kind("Trip"), 199}, {Kind("Van "), 188},
    {Kind("Vcrr"), 193}, {Kind("Vdcm"), 195}, {Kind("Vido"), 186},
};
}  // namespace

uint32_t NameKindIcon(uint32_t kind)
{
    for (const KindIcon& entry : kKindIcons)
        if (entry.kind == kind)
            return entry.icon;
    return 180;
}

uint32_t GetNameKindIcon(const CScheduleName* name)
{
    return name == nullptr ? 180 : NameKindIcon(name->GetKind());
}

// A stored slip for the exact pair wins outright. Otherwise a fresh slip for owner and grantee
// gets its rights copied from the first slip that applies, and the looked-up slip itself is not
// returned.
CPermissionSlip* FindEffectivePermissionSlip(IScheduleServer& service, const CScheduleName& owner,
                                             const CScheduleName& grantee, const CPermissionSlip& everyone,
                                             const CPermissionSlip& guest, const std::string& guestName,
                                             const std::string& everyoneName)
{
    if (CPermissionSlip* stored = service.GetPermissionFor(owner.GetID(), grantee.GetID()))
        return stored;

    auto* slip = new CPermissionSlip(owner.GetUser(), grantee.GetUser());
    const std::string ownerServer = owner.GetUser().GetServer();
    const std::string granteeServer = grantee.GetUser().GetServer();

    // Takes the rights of a looked-up slip; true when there was one.
    auto take = [&](CPermissionSlip* found) {
        TAutoPtr<CPermissionSlip> held;
        held.Reset(found);
        if (found == nullptr)
            return false;
        slip->SetRights(found->GetRights());
        return true;
    };

    // Across servers, groups and everyone are not consulted: the owner's slip for the guest name
    // on the owner's server counts, else the guest fallback.
    if (ownerServer != granteeServer) {
        int32_t guestID = 0;
        bool found = service.FindNameID(guestName, ownerServer, guestID) &&
                     take(service.GetPermissionFor(owner.GetID(), guestID));
        if (!found)
            slip->SetRights(guest.GetRights());
        return slip;
    }

    const CUser everyoneUser(everyoneName, ownerServer);
    int32_t ownerGroup = 0;
    int32_t granteeGroup = 0;
    const bool hasOwnerGroup = owner.GetGroupID(ownerGroup);
    const bool hasGranteeGroup = grantee.GetGroupID(granteeGroup);
    // Gives false when the group's name record cannot be fetched; the searches by user that need
    // it are then skipped.
    auto userOf = [&](int32_t id, CUser& user) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        if (!name)
            return false;
        user = name->GetUser();
        return true;
    };
    CUser ownerGroupUser;
    CUser granteeGroupUser;
    const bool hasOwnerGroupUser = hasOwnerGroup && userOf(ownerGroup, ownerGroupUser);
    const bool hasGranteeGroupUser = hasGranteeGroup && userOf(granteeGroup, granteeGroupUser);

    // The order is the precedence, and the chain stops at the first slip found, whatever it
    // grants. The grantee's group comes first, then the owner's group with the grantee and with
    // the grantee's group. Next comes everyone as grantee of the owner and of the owner's group,
    // and last everyone as owner for the grantee, the grantee's group and everyone.
    if ((hasGranteeGroup && take(service.GetPermissionFor(owner.GetID(), granteeGroup))) ||
        (hasOwnerGroup && take(service.GetPermissionFor(ownerGroup, grantee.GetID()))) ||
        (hasOwnerGroup && hasGranteeGroup && take(service.GetPermissionFor(ownerGroup, granteeGroup))) ||
        take(service.GetPermissionForUsers(owner.GetUser(), everyoneUser)) ||
        (hasOwnerGroupUser && take(service.GetPermissionForUsers(ownerGroupUser, everyoneUser))) ||
        take(service.GetPermissionForUsers(everyoneUser, grantee.GetUser())) ||
        (hasGranteeGroupUser && take(service.GetPermissionForUsers(everyoneUser, granteeGroupUser))) ||
        take(service.GetPermissionForUsers(everyoneUser, everyoneUser)))
        return slip;
    slip->SetRights(everyone.GetRights());
    return slip;
}

std::vector<AdapterInfo> ListAdapters()
{
    std::vector<AdapterInfo> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry can lack an address, and only AF_PACKET entries have the layout that
        // sockaddr_ll describes.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        AdapterInfo info;
        info.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        info.ethernet = link->sll_hatype == ARPHRD_ETHER;
        info.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // The reported length is capped at the array's size, so the copy cannot read past
        // sll_addr.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        info.address.assign(link->sll_addr, link->sll_addr + length);
        adapters.push_back(std::move(info));
    }
    freeifaddrs(list);
    return adapters;
}

std::string ClientIdFromAdapters(const std::vector<AdapterInfo>& adapters)
{
    for (const AdapterInfo& adapter : adapters) {
        if (!adapter.ethernet || adapter.loopback)
            continue;
        std::string id;
        for (uint8_t byte : adapter.address)
            AppendHex(id, byte);
        // The first match decides, even if its address is empty. Bytes 0, 26 and 43 give "001a2b".
        return id;
    }
    return {};
}

bool IsEmbeddedSwitch(const std::string& commandLine)
{
    return commandLine.size() == 3 && commandLine[0] == '/' &&
           std::tolower(static_cast<unsigned char>(commandLine[1])) == 'r' &&
           std::tolower(static_cast<unsigned char>(commandLine[2])) == 'c';
}

std::filesystem::path DefaultCachePath()
{
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is passed over in favour of HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        base = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    const std::filesystem::path folder = base / "Norvane Corporation" / "Quendra";
    std::error_code error;
    // Only the parents are made here, as the last folder needs its own mode. A failure needs no
    // test, because the mkdir below then fails too.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // EEXIST also covers a plain file of that name, so the path is checked to be a folder.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return folder / "qdclient.mdb";
}

std::string ChooseCurrentServer(const std::string& remembered, const std::vector<std::string>& contacted)
{
    // With nothing contacted, even a remembered server is dropped.
    if (contacted.empty())
        return {};
    if (remembered.empty())
        return contacted.front();
    return remembered;
}

int32_t RequestPeriodMinutes(int32_t period, int32_t unitsAreMinutes)
{
    return unitsAreMinutes != 0 ? period : period * 60;
}

ReopenPlan PlanReopen(int32_t number, int32_t activeDoc, const std::function<std::string(int32_t)>& docSetting,
                      const std::function<bool(const std::string&)>& exists)
{
    ReopenPlan plan;
    for (int32_t n = number; n >= 1; --n) {
        std::string path = docSetting(n);
        if (path.empty() || !exists(path))
            continue;
        // Must come before push_back, while the size is still the index the path will get. With
        // number 3, activeDoc 1 and Doc2 missing, Doc3 gets index 0 and Doc1 index 1, so
        // activeIndex is 1.
        if (n == activeDoc)
            plan.activeIndex = static_cast<int>(plan.paths.size());
        plan.paths.push_back(std::move(path));
    }
    return plan;
}

bool StartReminderProgram(const std::filesystem::path& installDir)
{
    const std::filesystem::path program = installDir / kReminderProgramName;
    std::error_code error;
    // An empty folder would leave a bare program name, looked up in the current directory, so it
    // is refused. The overload with error gives false instead of throwing.
    if (installDir.empty() || !std::filesystem::is_regular_file(program, error))
        return false;
    int startError = 0;
    pid_t pid = StartProcess({program.string()}, installDir, &startError);
    return pid > 0;
}
