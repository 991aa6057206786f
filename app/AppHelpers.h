// Small services of the application object that need no window: the
// reversible password scrambler, the icon of a name kind, the effective
// permission slip search, the client id and the start-up decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cache/commands/RowRecords.h"

class CPermissionSlip;
class CScheduleName;
class IScheduleServer;

// The message for a password over kMaxPasswordBytes.
std::string PasswordTooLongText();
// The longest user name a name record can hold whole.
inline constexpr size_t kMaxUserNameBytes = 63;
// The message for a user name over that length.
std::string UserNameTooLongText();

// "03010363" for "abc": the length, then the odd positions' pairs from the
// highest down, then the even positions' pairs from 0 up. Texts longer than
// 255 bytes cannot be scrambled (their length would not fit two digits) and
// raise std::invalid_argument. Both return a fresh string: safe on any thread.
std::string ScrambleText(const std::string& text);
// The inverse; a text that is not a well-formed scramble gives "".
std::string UnscrambleText(const std::string& scrambled);

// Icon resource of a four-character name kind; 180 for nullptr or an unknown kind.
uint32_t NameKindIcon(uint32_t kind);
uint32_t GetNameKindIcon(const CScheduleName* name);

// The effective slip of grantee on owner: the stored one, else a new slip
// whose rights come from the first slip found along the group, "Everyone"
// and "Guest" search, else from the fallback slip. One reference handed over.
CPermissionSlip* FindEffectivePermissionSlip(IScheduleServer& service, const CScheduleName& owner,
                                             const CScheduleName& grantee, const CPermissionSlip& everyone,
                                             const CPermissionSlip& guest, const std::string& guestName,
                                             const std::string& everyoneName);

// One network adapter as getifaddrs reports it (AF_PACKET entries).
struct AdapterInfo {
    std::string name;
    bool ethernet = false;  // ARPHRD_ETHER
    bool loopback = false;
    std::vector<uint8_t> address;
};
std::vector<AdapterInfo> ListAdapters();
// Lower-case hexadecimal hardware address of the first Ethernet adapter that
// is not a loopback; "" when there is none.
std::string ClientIdFromAdapters(const std::vector<AdapterInfo>& adapters);

// True when the command line is the embedded-mode switch "/rc" in any case.
bool IsEmbeddedSwitch(const std::string& commandLine);

// The default cache file: "qdclient.mdb" in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share, then "Norvane Corporation/Quendra"),
// the folder created with mode 0700. Empty when no folder can be had.
std::filesystem::path DefaultCachePath();

// The current server at start-up: the remembered one, the first contacted
// server when none is remembered, "" when there are no contacted servers.
std::string ChooseCurrentServer(const std::string& remembered, const std::vector<std::string>& contacted);

// Minutes between polls: period, times 60 unless the units flag is set.
int32_t RequestPeriodMinutes(int32_t period, int32_t unitsAreMinutes);

// The documents to reopen, in opening order (from "Doc<Number>" down to
// "Doc1"), skipping missing, empty and non-existing ones; activeIndex is the
// index in the result of the document numbered activeDoc, -1 when that one
// was not opened.
struct ReopenPlan {
    std::vector<std::string> paths;
    int activeIndex = -1;
};
ReopenPlan PlanReopen(int32_t number, int32_t activeDoc, const std::function<std::string(int32_t)>& docSetting,
                      const std::function<bool(const std::string&)>& exists);

// Starts the reminder program when its file exists, from an argument vector
// (never a shell). False when there is no such file or it could not start.
bool StartReminderProgram(const std::filesystem::path& installDir);
inline constexpr const char* kReminderProgramName = "tollbeck";
