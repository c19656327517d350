/*
 * Tests the registry repair routines by planting values, calling each routine and comparing the
 * raw value left behind, with its type and its bytes. A table of Repair rows drives the shared
 * checks, so each of RestoreShell, EnableRegedit, EnableTaskMgr and ResetHttpZone goes through
 * every case. RestoreUserinit has its own tests because its result depends on the Windows folder
 * and OS name held in the SystemPaths singleton. The fixture declares the Winlogon Shell value to
 * the base fixture before a test runs. After each test it puts back the singleton fields that
 * tests overwrite.
 */
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>

#include "cleaner/removal/repairs.h"
#include "support/machine_restore.h"
#include "support/toolkit_fixture.h"
#include "toolkit/system_paths.h"

namespace {

const std::string kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kPolicies = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const std::string kProtocols = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\ProtocolDefaults";

using qbx::RawValue;

// Builds the form compared against RawValue for a REG_SZ value: the type number, a colon, then the
// data with its terminating zero. For example, Text("Explorer.exe") ends in 13 data bytes.
std::string Text(const std::string& text)
{
    return std::to_string(REG_SZ) + ":" + text + std::string(1, '\0');
}

// Same form for REG_DWORD: the type number, a colon, then the four bytes of the number in memory
// order. On Windows that is little-endian, so Number(3) ends in 03 00 00 00.
std::string Number(DWORD number)
{
    char bytes[4];
    std::memcpy(bytes, &number, 4);
    return std::to_string(REG_DWORD) + ":" + std::string(bytes, 4);
}

// One row of the shared table: the routine to call, where its value lives, and the exact
// type-and-data it must leave there.
struct Repair {
    const char* name;
    void (*operation)();
    HKEY root;
    std::string key;
    const char* value;
    std::string expected;
};

// The expected strings are built at run time, so the table is returned fresh each time a test
// loops over it.
std::vector<Repair> Repairs()
{
    return {
        {"RestoreShell", RestoreShell, HKEY_LOCAL_MACHINE, kWinlogon, "Shell", Text("Explorer.exe")},
        {"EnableRegedit", EnableRegedit, HKEY_CURRENT_USER, kPolicies, "DisableRegedit", Number(0)},
        {"EnableTaskMgr", EnableTaskMgr, HKEY_CURRENT_USER, kPolicies, "DisableTaskMgr", Number(0)},
        {"ResetHttpZone", ResetHttpZone, HKEY_CURRENT_USER, kProtocols, "http", Number(3)},
    };
}

// Wine has no userinit.exe; Windows always has one.
void PlantUserinit()
{
    // RestoreUserinit looks for this file under WindowsDir(), so the tests that expect Userinit to
    // be rewritten plant it first.
    qbx::WriteFile(qbx::WindowsDir() + "system32\\userinit.exe", "x");
}

// The tests plant Windows' shell and the repairs set it back: both on
// purpose.
class RepairsTest : public qbx::ToolkitTest {
protected:
    // The base setup runs first. Then the HKLM Shell value that RestoreShell rewrites is declared
    // as a change.
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        qbx::DeclareRegistryValueChange(HKEY_LOCAL_MACHINE, kWinlogon, "Shell");
    }
    void TearDown() override
    {
        // Several tests assign osName and windowsDir directly, so both are restored before the
        // base teardown for the tests that follow.
        SystemPaths* paths = SystemPaths::GetInstance();
        paths->osName = savedName;
        paths->windowsDir = savedWindows;
        qbx::ToolkitTest::TearDown();
    }

    // Member initializers run when the fixture is constructed, before SetUp, so these hold the
    // values seen before any test touches them.
    std::string savedName = SystemPaths::GetInstance()->osName;
    std::string savedWindows = SystemPaths::GetInstance()->windowsDir;
};

TEST_F(RepairsTest, AValueOfAnyKindIsWrittenAnewAndNothingIsSaid)
{
    // The type is part of the compared string, so a routine that rewrote only the data and kept a
    // REG_BINARY or REG_EXPAND_SZ type would fail.
    const std::pair<DWORD, std::string> planted[] = {
        {REG_SZ, std::string("1") + '\0'},
        {REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {REG_BINARY, std::string("\xff\xfe", 2)},
        {REG_EXPAND_SZ, std::string("%SystemRoot%\\x.exe") + '\0'},
    };
    // Even with the log level raised to 4, console output and log must both be empty after every
    // routine has run over every planted type.
    SetLogLevel(4);
    for (const Repair& repair : Repairs()) {
        for (const auto& [type, bytes] : planted) {
            SCOPED_TRACE(std::string(repair.name) + " over type " + std::to_string(type));
            qbx::SetRegValue(repair.root, repair.key, repair.value, type, bytes);
            repair.operation();
            EXPECT_EQ(RawValue(repair.root, repair.key, repair.value), repair.expected);
            // A second call leaves the same value.
            repair.operation();
            EXPECT_EQ(RawValue(repair.root, repair.key, repair.value), repair.expected);
        }
    }
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(RepairsTest, AMissingValueIsCreatedInItsKey)
{
    for (const Repair& repair : Repairs()) {
        SCOPED_TRACE(repair.name);
        // A sibling value in the same key shows that the routine writes only its own value and
        // does not recreate or clear the key.
        qbx::SetRegString(repair.root, repair.key, "other", "stays");
        SHDeleteValueA(repair.root, repair.key.c_str(), repair.value);
        // RawValue reports "absent" for a missing value, so this confirms the delete took effect
        // before the routine runs.
        ASSERT_EQ(RawValue(repair.root, repair.key, repair.value), "absent");
        repair.operation();
        EXPECT_EQ(RawValue(repair.root, repair.key, repair.value), repair.expected);
        EXPECT_EQ(qbx::GetRegString(repair.root, repair.key, "other"), "stays");
    }
}

TEST_F(RepairsTest, AMissingKeyIsNotCreated)
{
    for (const Repair& repair : Repairs()) {
        SCOPED_TRACE(repair.name);
        // Declared before the delete so the base fixture treats the whole key as changed; the loop
        // deletes every table key, Winlogon included.
        qbx::DeclareRegistryChange(repair.root, repair.key);
        qbx::DeleteRegTree(repair.root, repair.key);
        ASSERT_FALSE(qbx::RegKeyThere(repair.root, repair.key));
        repair.operation();
        EXPECT_FALSE(qbx::RegKeyThere(repair.root, repair.key));
    }
    // With userinit.exe present, RestoreUserinit would have a value to write under Winlogon, so
    // this checks that it too leaves the deleted key absent.
    PlantUserinit();
    RestoreUserinit();
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_LOCAL_MACHINE, kWinlogon));
}

TEST_F(RepairsTest, TheShellAloneIsExplorer)
{
    // Programs after Explorer.exe are not kept: the whole value becomes Explorer.exe alone.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "Explorer.exe C:\\windows\\oscar.exe");
    RestoreShell();
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), Text("Explorer.exe"));
}

TEST_F(RepairsTest, UserinitFollowsTheWindowsFolder)
{
    PlantUserinit();
    // The value is rebuilt from the Windows folder, not trimmed after the comma, and the result
    // keeps one trailing comma.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "C:\\windows\\system32\\userinit.exe,evil.exe");
    RestoreUserinit();
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), Text(qbx::WindowsDir() + "system32\\userinit.exe,"));

    // 33 characters and the terminating zero. Wine's C: drive ignores case.
    SystemPaths::GetInstance()->windowsDir = "C:\\WINDOWS\\";
    RestoreUserinit();
    const std::string data = "C:\\WINDOWS\\system32\\userinit.exe,";
    ASSERT_EQ(data.size(), 33u);
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), Text(data));
}

TEST_F(RepairsTest, UserinitOnlyOnTheNTSystems)
{
    PlantUserinit();
    // Neither name counts as an NT system here, so the value stays as planted even though
    // userinit.exe exists.
    for (const char* name : {"98", "NT4"}) {
        SCOPED_TRACE(name);
        SystemPaths::GetInstance()->osName = name;
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
        RestoreUserinit();
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), "as it was");
    }
}

// A Userinit that names no program would let nobody log on, so a Windows
// folder without userinit.exe (a missing or empty WINDIR) changes nothing.
TEST_F(RepairsTest, UserinitNeverNamesAMissingProgram)
{
    // No userinit.exe is planted in this test, so under Wine even the real folder lacks one; the
    // lone backslash stands for an empty WINDIR.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
    for (const char* windows : {"C:\\windows\\", "\\", "C:\\Windows\\", "C:\\WINNT\\"}) {
        SCOPED_TRACE(windows);
        SystemPaths::GetInstance()->windowsDir = windows;
        RestoreUserinit();
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), "as it was");
    }
}

// The skipped repair is logged with the program it missed; on the systems
// without the repair, and with the program there, nothing is said.
TEST_F(RepairsTest, AUserinitLeftUnchangedIsLogged)
{
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
    // Each missing-file case logs the folder it checked, while the console stays silent.
    for (const char* windows : {"C:\\windows\\", "\\", "C:\\WINNT\\"}) {
        SCOPED_TRACE(windows);
        SystemPaths::GetInstance()->windowsDir = windows;
        RestoreUserinit();
        EXPECT_EQ(TakeLog(), "RestoreUserinit(): " + std::string(windows) +
                                 "system32\\userinit.exe not found, Userinit left unchanged\n");
    }
    EXPECT_EQ(TakeOut(), "");

    // With the real folder back, neither the non-NT names nor the NT case with the file present
    // may add a log line.
    SystemPaths::GetInstance()->windowsDir = savedWindows;
    for (const char* name : {"98", "NT4"}) {
        SystemPaths::GetInstance()->osName = name;
        RestoreUserinit();
    }
    // Set explicitly because the loop above left osName at NT4.
    SystemPaths::GetInstance()->osName = "NT";
    PlantUserinit();
    RestoreUserinit();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), qbx::WindowsDir() + "system32\\userinit.exe,");
}

// WINDIR is the user's to set: a Windows folder that is not the one Windows
// reports never goes into Userinit, even with a userinit.exe of its own.
TEST_F(RepairsTest, UserinitNeverNamesAnotherWindowsFolder)
{
    PlantUserinit();
    const std::string fake = scratch + "qbxfake\\";
    qbx::WriteFile(fake + "system32\\userinit.exe", "x");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
    // The fake folder has a userinit.exe of its own, so only the comparison with the folder
    // Windows reports can keep the value unchanged.
    SystemPaths::GetInstance()->windowsDir = fake;
    RestoreUserinit();
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), "as it was");
    EXPECT_EQ(TakeLog(), "RestoreUserinit(): " + fake + " is not the Windows folder, Userinit left unchanged\n");
    EXPECT_EQ(TakeOut(), "");
}

} // namespace
