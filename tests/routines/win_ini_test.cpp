/*
 * Tests the routines that clear the win.ini run and load values, which are kept in the registry's
 * Windows key, and the routine that deals with msbootini entries. Each test plants values and,
 * where needed, a running program. It then calls the routine and checks the return value, console
 * output, log text, quarantine contents and the raw value left behind. The run and load routines
 * return true whenever their value exists, even when it is empty, and leave it as an empty REG_SZ.
 * ProfilesbyteRemove shows its notice whenever msbootini exists. It returns true and deletes every
 * msbootini value when one names a program, and returns false and keeps the value when it names
 * none.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/win_ini.h"
#include "support/toolkit_fixture.h"

namespace {

const std::string kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kMsbootini = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\msbootini";

// Printed by ProfilesbyteRemove as soon as the msbootini value is found, before anything is
// removed.
const std::string kProfilesbyteNotice =
    "You have the 'profilesbyte' virus. Please make sure you are running Quibex\n"
    "in Safe Mode to effectively remove the virus. See\n"
    "http://www.quibex.example/safemode.html for instructions.\n";

struct WinIniValue {
    const char* name;
    bool (*routine)();
};

// Pairs each value name with its routine so the same checks run on both; PathOf builds the value's
// path in the form the log uses.
const WinIniValue kWinIniValues[] = {{"run", WinIniRunRemove}, {"load", WinIniLoadRemove}};

std::string PathOf(const WinIniValue& value)
{
    return "HKLM\\" + kWindowsKey + "\\" + value.name;
}

using qbx::RawValue;

// Raw form of an empty REG_SZ (type, colon and the lone terminating zero), which is what both
// routines leave in a cleared value.
const std::string kEmptyText = std::to_string(REG_SZ) + ":" + std::string(1, '\0');

using WinIniTest = qbx::ToolkitTest;

TEST_F(WinIniTest, NothingPresent)
{
    // At level 4 the existence checks are logged, and with nothing planted they are the only
    // lines.
    SetLogLevel(4);
    EXPECT_FALSE(WinIniLoadRemove());
    EXPECT_FALSE(WinIniRunRemove());
    EXPECT_FALSE(ProfilesbyteRemove());
    EXPECT_EQ(TakeOut(), "");
    // Wine has no Windows key; it has the machine's Run key.
    const std::string load = "HKLM\\" + kWindowsKey + "\\load";
    const std::string run = "HKLM\\" + kWindowsKey + "\\run";
    // The Windows key is missing, so the first two checks fail on opening it; the Run key exists,
    // so the msbootini check fails on querying the value.
    EXPECT_EQ(TakeLog(), "Entering RegValueExists() for " + load + "\nRegValueExist(): " + load +
                             " failed on RegOpenKeyEx(). Value probably does not exist\n"
                             "Entering RegValueExists() for " + run + "\nRegValueExist(): " + run +
                             " failed on RegOpenKeyEx(). Value probably does not exist\n"
                             "Entering RegValueExists() for " + kMsbootini + "\nRegValueExist() for " + kMsbootini +
                             " failed on RegQueryValueEx(). Value probably does not exist\n");
}

TEST_F(WinIniTest, AnEmptyValueCountsAndStaysAsItIs)
{
    for (const WinIniValue& value : kWinIniValues) {
        SCOPED_TRACE(value.name);
        // An empty string still counts as found, so the routine returns true but has no program to
        // end or quarantine.
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, value.name, "");
        // At level 3 only the existence line reaches the log.
        SetLogLevel(3);
        EXPECT_TRUE(value.routine());
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLog(), "RegValueExist(): " + PathOf(value) + " exists\n");
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWindowsKey, value.name), kEmptyText);
    }
}

TEST_F(WinIniTest, AProgramIsEndedAndQuarantinedAndTheValueEmptied)
{
    for (const WinIniValue& value : kWinIniValues) {
        SCOPED_TRACE(value.name);
        // The file name carries the value name (run32.exe, load32.exe), so the quarantine listing
        // at the end shows one file from each routine.
        const std::string program = scratch + "start\\" + value.name + "32.exe";
        qbx::RunningProgram running = qbx::StartPlanted(program);
        // Written back as plain text, whatever text type it had.
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, value.name, program, REG_EXPAND_SZ);
        // Level 2 leaves out the existence check and shows the removal steps in order: the process
        // is ended, then its file is quarantined.
        SetLogLevel(2);
        EXPECT_TRUE(value.routine());
        EXPECT_TRUE(running.WaitEnded());
        EXPECT_FALSE(qbx::FileThere(program));
        const std::string quoted = std::string("win.ini \"") + value.name + "\" value found";
        EXPECT_EQ(TakeOut(), quoted + ", removing...\n" + program + " successfully terminated.\n" + program +
                                 " quarantined\n");
        EXPECT_EQ(TakeLog(), quoted + ", path: " + program + "\nKillProcByName(): " + program +
                                 " successfully terminated.\nquarantine(): " + program + " quarantined\n");
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWindowsKey, value.name), kEmptyText);
    }
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"load32.exe", "run32.exe"}));
}

TEST_F(WinIniTest, TheWholeTextIsOnePath)
{
    const std::string first = scratch + "a.exe";
    const std::string second = scratch + "b.exe";
    qbx::WriteFile(first, "x");
    qbx::WriteFile(second, "x");
    // Two existing files joined by a space are taken as one path that does not exist, so neither
    // file is moved, yet the value is still emptied.
    const std::string data = first + " " + second;
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", data);
    EXPECT_TRUE(WinIniRunRemove());
    EXPECT_EQ(TakeOut(), "win.ini \"run\" value found, removing...\n");
    EXPECT_EQ(TakeLog(), "win.ini \"run\" value found, path: " + data +
                             "\nquarantine(): Attemtped to Quarantine nonexistent file " + data + "\n");
    EXPECT_TRUE(qbx::FileThere(first));
    EXPECT_TRUE(qbx::FileThere(second));
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), kEmptyText);
}

// Values longer than the old 260-byte buffer are found and read whole.
TEST_F(WinIniTest, ALongValueIsFoundAndEmptied)
{
    // The path is longer than MAX_PATH, and no file is written. The test checks only that the
    // whole path reaches the log and that the value is emptied.
    const std::string program = scratch + std::string(280, 'x') + ".exe";
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", program);
    EXPECT_TRUE(WinIniLoadRemove());
    EXPECT_EQ(TakeOut(), "win.ini \"load\" value found, removing...\n");
    EXPECT_EQ(TakeLog(), "win.ini \"load\" value found, path: " + program +
                             "\nquarantine(): Attemtped to Quarantine nonexistent file " + program + "\n");
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kWindowsKey, "load"), kEmptyText);
}

TEST_F(WinIniTest, ProfilesbyteWithoutAProgramOnlyShowsTheNotice)
{
    // An empty msbootini in the machine Run key brings up the notice, but it names no program, so
    // nothing is removed and the call returns false.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "msbootini", "");
    SetLogLevel(3);
    EXPECT_FALSE(ProfilesbyteRemove());
    EXPECT_EQ(TakeOut(), kProfilesbyteNotice);
    EXPECT_EQ(TakeLog(), "RegValueExist(): " + kMsbootini + " exists\n");
    EXPECT_TRUE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "msbootini"));
}

TEST_F(WinIniTest, ProfilesbyteIsRemovedWithEveryValueOfItsName)
{
    const std::string program = scratch + "msboot.exe";
    qbx::RunningProgram running = qbx::StartPlanted(program);
    // The machine value quotes the path and adds an argument, while the user's RunOnce value names
    // it plainly; both must be deleted.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "msbootini", "\"" + program + "\" /q");
    qbx::SetRegString(HKEY_CURRENT_USER, kRunOnce, "msbootini", program);
    EXPECT_TRUE(ProfilesbyteRemove());
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "msbootini"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRunOnce, "msbootini"));
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"msboot.exe"});
    EXPECT_EQ(TakeOut(), kProfilesbyteNotice + "Deleted registry value \"msbootini\"\n" + program +
                             " successfully terminated.\n" + program +
                             " quarantined\n"
                             "Deleted registry value \"msbootini\"\n");
    // The log names the two values with HKLM and HKCU prefixes.
    const std::string machine = "HKLM\\" + kRun + "\\msbootini";
    const std::string user = "HKCU\\" + kRunOnce + "\\msbootini";
    // The second value names the program again; it is gone by then.
    EXPECT_EQ(TakeLog(), "RegKill(): Found " + machine + "\nRegKill(): Removed " + machine +
                             "\nRegKill(): \"Run\" key msbootini found, removing value \"" + program +
                             "\"\nKillProcByName(): " + program + " successfully terminated.\n"
                             "File::Quarantine(): attempting to quarantine " + program + "\nquarantine(): " + program +
                             " quarantined\nRegKill(): Found " + user + "\nRegKill(): Removed " + user +
                             "\nRegKill(): \"Run\" key msbootini found, removing value \"" + program + "\"\n");
}

} // namespace
