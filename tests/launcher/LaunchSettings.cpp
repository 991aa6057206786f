// Where "LaunchCmd" and "Directory" come from: machine-wide store first, then
// the user's, text values of at most 511 bytes only.
#include "launcher/Launcher.h"

#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/launcher/support/LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

// A value to put in one hive: a text, a DWORD, or nothing.
struct Value {
    // A Value made with {} is None, which is how the case table says that a hive has no such
    // value.
    enum Kind { None, Text, Number } kind = None;
    std::string text;

    static Value Sz(std::string s) { return {Text, std::move(s)}; }
    static Value Dword() { return {Number, {}}; }
};

// For None neither branch runs, so the name stays absent from that hive. That differs from Sz(""),
// which does store a value, an empty one.
void Put(CRegistrySandbox& registry, RegistryHive hive, const std::string& name, const Value& value)
{
    if (value.kind == Value::Text) registry.SetString(hive, name, value.text);
    if (value.kind == Value::Number) registry.SetDword(hive, name, 7);
}

TEST(LaunchSettings, MachineWideValueOfAnyKindComesFirst)
{
    // The two lengths lie on either side of the limit: 511 bytes must still be accepted and 512
    // must be refused.
    const std::string fits(511, 'm');
    const std::string tooLong(512, 'm');
    struct Case {
        const char* name;
        Value machine;
        Value user;
        std::optional<std::string> expected;  // nullopt: the default stays
    };
    // A machine-wide DWORD ends the search with the default, while a machine-wide text of 512
    // bytes lets the search go on to the user's hive. An empty machine text counts as found, so
    // its expected value is "" and not nullopt.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, std::nullopt},
        {"machine text", Value::Sz("/srv/m"), Value::Sz("/srv/u"), "/srv/m"},
        {"machine DWORD hides the user's text", Value::Dword(), Value::Sz("/srv/u"), std::nullopt},
        {"user text alone", {}, Value::Sz("/srv/u"), "/srv/u"},
        {"user DWORD alone", {}, Value::Dword(), std::nullopt},
        {"machine text of 511 bytes", Value::Sz(fits), Value::Sz("/srv/u"), fits},
        {"machine text too long falls to the user's", Value::Sz(tooLong), Value::Sz("/srv/u"), "/srv/u"},
        {"user text too long", {}, Value::Sz(tooLong), std::nullopt},
        {"empty machine text", Value::Sz(""), Value::Sz("/srv/u"), ""},
    };
    for (const char* valueName : {"LaunchCmd", "Directory"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(valueName) + ": " + c.name);
            CRegistrySandbox registry;
            Put(registry, RegistryHive::LocalMachine, valueName, c.machine);
            Put(registry, RegistryHive::CurrentUser, valueName, c.user);
            CScriptedUI ui;
            CLauncher launcher(ui);
            // Both reads run in every case although only one value is stored, so the last check
            // also shows that neither read picks up the other's value.
            launcher.ReadLaunchCmd();
            launcher.ReadDirectory();
            const bool isCommand = std::string(valueName) == "LaunchCmd";
            const std::string& got = isCommand ? launcher.CommandLine() : launcher.Directory();
            const std::string byDefault = isCommand ? CLauncher::kDefaultCommandLine : CLauncher::kDefaultDirectory;
            EXPECT_EQ(got, c.expected.value_or(byDefault));
            // The other value is untouched.
            EXPECT_EQ(isCommand ? launcher.Directory() : launcher.CommandLine(),
                      isCommand ? CLauncher::kDefaultDirectory : CLauncher::kDefaultCommandLine);
        }
    }
}

TEST(LaunchSettings, EachValueFindsItsOwnHive)
{
    CRegistrySandbox registry;
    // LaunchCmd is in both hives and Directory only in the user's. Finding the first machine-wide
    // must not tie the second to that hive.
    registry.SetString(RegistryHive::LocalMachine, "LaunchCmd", "server-m");
    registry.SetString(RegistryHive::CurrentUser, "LaunchCmd", "server-u");
    registry.SetString(RegistryHive::CurrentUser, "Directory", "/srv/u");
    CScriptedUI ui;
    CLauncher launcher(ui);
    launcher.ReadLaunchCmd();
    launcher.ReadDirectory();
    EXPECT_EQ(launcher.CommandLine(), "server-m");
    EXPECT_EQ(launcher.Directory(), "/srv/u");
}

TEST(LaunchSettings, UnreadableMachineKeyCountsAsMissing)
{
    CRegistrySandbox registry;
    registry.SetString(RegistryHive::CurrentUser, "LaunchCmd", "server-u");
    const auto machineFile = RegistryKeyFile(RegistryHive::LocalMachine, CLauncher::kRegistryKey);
    // An ofstream creates no folders and would fail silently here. The key would then be missing
    // rather than unreadable, and the test would pass without testing its case.
    std::filesystem::create_directories(machineFile.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the launcher reads it.
    std::ofstream(machineFile) << "not a key file\n";

    CScriptedUI ui;
    CLauncher launcher(ui);
    launcher.ReadLaunchCmd();
    EXPECT_EQ(launcher.CommandLine(), "server-u");
}

// Two of the paths contain a blank, so each must be quoted to come out of the split as a single
// argument.
TEST(LaunchSettings, DefaultCommandQuotesPathsWithBlanks)
{
    // The default keeps its form: program, class path, main class, root folder.
    EXPECT_EQ(SplitCommandLine(CLauncher::kDefaultCommandLine),
              (std::vector<std::string>{"java", "-cp", "/opt/Norvane Corporation/QDServer/WebHost/classes/QDPServ.zip",
                                        "QDPServer", "-root", "/opt/Norvane Corporation/QDServer/WebHost/Root"}));
    EXPECT_STREQ(CLauncher::kDefaultDirectory, "/opt/Norvane Corporation/QDServer");
}

}  // namespace
