/*
 * Checks the settings the run repairs without printing anything: the Task Manager and registry
 * editor policy values, the Winlogon Shell and Userinit values, and how the Userinit repair
 * depends on the reported Windows version and on WINDIR. Each test seeds the registry, runs the
 * tool and reads the values back. Number builds raw REG_DWORD data and ValueType reads a value's
 * type, because the repairs change type as well as content.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/machine_restore.h"
#include "support/run_output.h"
#include "support/scenario.h"

namespace {

const std::string kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kPolicies = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const std::string kProtocols = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\ProtocolDefaults";

std::string Number(DWORD number)
{
    // Copies the DWORD's four bytes in memory order; on x86 Windows Number(1) gives bytes 01 00 00
    // 00.
    char bytes[4];
    std::memcpy(bytes, &number, 4);
    return std::string(bytes, 4);
}

// The value's type, or 0 when it is absent.
DWORD ValueType(HKEY root, const std::string& key, const std::string& name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    // Passing null data and size asks only for the type.
    LONG rc = RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, nullptr);
    RegCloseKey(opened);
    return rc == ERROR_SUCCESS ? type : 0;
}

// Wine has no userinit.exe; Windows always has one.
void PlantUserinit()
{
    qbx::WriteFile(qbx::WindowsDir() + "system32\\userinit.exe", "x");
}

// The repairs say nothing: the run looks like a clean one.
TEST(Repairs, EverySettingIsPutBackSilently)
{
    PlantUserinit();
    qbx::SetRegValue(HKEY_CURRENT_USER, kPolicies, "DisableTaskMgr", REG_DWORD, Number(1));
    qbx::SetRegString(HKEY_CURRENT_USER, kPolicies, "DisableRegedit", "1");
    // Each hijacked value carries an extra program after the legitimate one.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "Explorer.exe C:\\windows\\oscar.exe");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "C:\\windows\\system32\\userinit.exe,oscar.exe");
    // The run leaves the http zone alone.
    qbx::DeclareRegistryValueChange(HKEY_CURRENT_USER, kProtocols, "http");
    qbx::SetRegValue(HKEY_CURRENT_USER, kProtocols, "http", REG_DWORD, Number(1));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(qbx::CleanRunLogPattern("6\\.1", true, ""))));
    // DisableRegedit was planted as a string but must come back as REG_DWORD, so the repair
    // rewrites the value with a new type.
    EXPECT_EQ(ValueType(HKEY_CURRENT_USER, kPolicies, "DisableTaskMgr"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, kPolicies, "DisableTaskMgr"), std::string());
    EXPECT_EQ(ValueType(HKEY_CURRENT_USER, kPolicies, "DisableRegedit"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, kPolicies, "DisableRegedit"), std::string());
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
    // The result is rebuilt from the Windows folder with a trailing comma, not edited from the
    // planted data.
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"),
              qbx::WindowsDir() + "system32\\userinit.exe,");
    EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, kProtocols, "http"), std::string("\x01"));
}

TEST(Repairs, AMissingPolicyKeyIsNotCreated)
{
    // Precondition: the policy key must be absent before the run for the check below to mean
    // anything.
    ASSERT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, kPolicies));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, kPolicies));
    // Wine's own Shell value is rewritten in Windows' spelling.
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
}

// Userinit on the "NT" systems only: Wine's nt40 is NT 4.0, which counts as
// "NT"; win98 is "98".
TEST(Repairs, UserinitFollowsTheSystem)
{
    PlantUserinit();
    struct Case {
        const char* wineVersion;
        bool repaired;
    };
    for (const Case& c : {Case{"win98", false}, Case{"nt40", true}}) {
        SCOPED_TRACE(c.wineVersion);
        qbx::SetWineVersionForQuibex(c.wineVersion);
        // The 9x desktop under the Windows folder must exist for the win98 run, which writes
        // there.
        qbx::MakeDirs(qbx::WindowsDir() + "Desktop\\");
        // Reset on every pass, so each case starts from the same planted values.
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "as it was");
        qbx::RunQuibex();
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"),
                  c.repaired ? qbx::WindowsDir() + "system32\\userinit.exe," : "as it was");
        // Shell is repaired on both versions; only Userinit depends on the version.
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
    }
}

// Without WINDIR the Windows folder is a guess, C:\Windows\, and an empty one
// gives "\": a Userinit built from either would name no program.
TEST(Repairs, UserinitIsLeftAloneWhenItsProgramIsNotThere)
{
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
    for (bool empty : {false, true}) {
        qbx::RunOptions options;
        // false leaves WINDIR unset (nullopt); true sets it to an empty string.
        options.env["WINDIR"] = empty ? std::optional<std::string>("") : std::nullopt;
        qbx::RunQuibex(options);
        // userinit.exe is not planted here, so neither guessed folder holds it and the value must
        // stay.
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), "as it was");
    }
}

} // namespace
