/*
 * Exercises CleanMstc against four traces: system32\mstc.exe, the HKCU key Software\GNU\foo, the
 * autostart value "Microsoft Domain Controller", and a running process named mstc.exe. The tests
 * show that the file, the value or the process each counts as a finding while the key alone does
 * not, and that the file is deleted rather than quarantined. ValueNowhereTrace rebuilds the log of
 * a value search that fails in every autostart key, so expected logs can include it whatever keys
 * exist.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/mstc.h"
#include "support/toolkit_fixture.h"

namespace {

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kValue = "Microsoft Domain Controller";
// The key's name as it appears in log records; the tests create it as Software\GNU\foo under
// HKEY_CURRENT_USER.
const std::string kKey = "HKCU\\Software\\GNU\\foo";

// The trace of one RegRunKeyExist that finds the value nowhere, as Wine's
// keys stand: an absent key fails to open, a present one fails the query.
std::string ValueNowhereTrace()
{
    std::string trace;
    // Every key in qbx::kAutostartKeys is searched, HKLM before HKCU, matching the order of the
    // routine's own records.
    for (const char* key : qbx::kAutostartKeys) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            // For the Run key under HKCU this gives
            // "HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\Microsoft Domain Controller".
            const std::string path = std::string(root == HKEY_LOCAL_MACHINE ? "HKLM\\" : "HKCU\\") + key + "\\" + kValue;
            trace += "Entering RegValueExists() for " + path + "\n";
            // Which failure is logged depends on whether the key exists: a missing key fails to
            // open, an existing one fails the query.
            trace += qbx::RegKeyThere(root, key)
                         ? "RegValueExist() for " + path + " failed on RegQueryValueEx(). Value probably does not exist\n"
                         : "RegValueExist(): " + path + " failed on RegOpenKeyEx(). Value probably does not exist\n";
        }
    }
    return trace;
}

std::string Mstc()
{
    return qbx::WindowsDir() + "system32\\mstc.exe";
}

using MstcTest = qbx::ToolkitTest;

TEST_F(MstcTest, NothingPresent)
{
    SetLogLevel(4);
    // At level 4 an empty machine logs the process-search header, the whole failed value search
    // and the not-found record.
    EXPECT_FALSE(CleanMstc());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLogWithoutProcessScan(), "FindProcByName(mstc.exe):\n" + ValueNowhereTrace() +
                                               "CleanMstc(): mstc not found\n");
}

TEST_F(MstcTest, TheKeyAloneIsNotMstc)
{
    // Only the key is planted, so the result is false, the key stays and no key deletion is even
    // attempted.
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\GNU\\foo", "x", "y");
    EXPECT_FALSE(CleanMstc());
    EXPECT_EQ(TakeLog(), "CleanMstc(): mstc not found\n");
    EXPECT_TRUE(qbx::RegKeyThere(HKEY_CURRENT_USER, "Software\\GNU\\foo"));
}

TEST_F(MstcTest, TheFileAlone)
{
    qbx::WriteFile(Mstc(), "x");
    SetLogLevel(4);
    // With the file found, every step still runs: the key deletion fails, the value search and
    // process search find nothing, and only then is the file deleted.
    EXPECT_TRUE(CleanMstc());
    EXPECT_FALSE(qbx::FileThere(Mstc()));
    EXPECT_EQ(TakeOut(), "attempting to delete " + Mstc() + "\nsuccessfully deleted " + Mstc() + "\n");
    EXPECT_EQ(TakeLogWithoutProcessScan(),
              "FindProcByName(mstc.exe):\n"
              "CleanMstc(): found mstc\n"
              "Entering RegKeyDelete() for " + kKey + "\nRegKeyDelete(): " + kKey +
                  " failed on RegOpenKeyEx(). Key probably does not exist\n"
                  "CleanMstc(): failed to remove registry key " + kKey + "\n" + ValueNowhereTrace() +
                  "Searching for Process \"mstc.exe\"\n"
                  "CleanMstc(): FindProcByName failed\n"
                  "CleanMstc(): found " + Mstc() + "\nNow entering del() for " + Mstc() +
                  "\ndel(): attempting to delete " + Mstc() + "\ndel(): successfully deleted " + Mstc() + "\n");
}

TEST_F(MstcTest, TheValueAlone)
{
    // The value's data names a file that does not exist; the value alone counts as a finding and
    // is the only thing removed.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, kValue, "C:\\nowhere\\mstc.exe");
    EXPECT_TRUE(CleanMstc());
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, kValue));
    EXPECT_EQ(TakeOut(), "Registry value \"" + kValue + "\" removed.\n");
    const std::string place = "HKCU\\" + kRun + "\\" + kValue;
    // The value is found twice, once to detect mstc and once before deleting it, and the key
    // deletion failure is logged in between.
    EXPECT_EQ(TakeLog(), "RegRunKeyExist(): Found " + place +
                             "\nCleanMstc(): found mstc\n"
                             "CleanMstc(): failed to remove registry key " + kKey +
                             "\nRegRunKeyExist(): Found " + place +
                             "\nCleanMstc(): found mstc.exe regkey\n"
                             "RegDeleteRunKey() removed key: " + place +
                             "\nSearching for Process \"mstc.exe\"\n"
                             "CleanMstc(): FindProcByName failed\n");
}

// Only the system32 file is deleted; a copy elsewhere is only ended. Of two
// running copies, the first found is ended.
TEST_F(MstcTest, ARunningCopyFromAnotherFolder)
{
    const std::string first = scratch + "one\\mstc.exe";
    const std::string second = scratch + "two\\MSTC.EXE";
    qbx::RunningProgram one = qbx::StartPlanted(first);
    qbx::RunningProgram two = qbx::StartPlanted(second);
    // Only the system32 copy is deleted, so both scratch files remain after the run.
    EXPECT_TRUE(CleanMstc());
    EXPECT_TRUE(one.WaitEnded());
    EXPECT_TRUE(two.Running());
    EXPECT_TRUE(qbx::FileThere(first));
    EXPECT_EQ(TakeOut(), "mstc.exe successfully terminated\n");
    EXPECT_EQ(TakeLog(), "CleanMstc(): found mstc\n"
                         "CleanMstc(): failed to remove registry key " + kKey +
                             "\nSearching for Process \"mstc.exe\"\n"
                             "CleanMstc(): \"mstc.exe\" found with FindProcByName, attempting to terminate\n"
                             "CleanMstc(): KillProcByPID successful\n");
}

TEST_F(MstcTest, EverythingAtOnce)
{
    qbx::RunningProgram running = qbx::StartPlanted(Mstc());
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\GNU\\foo", "settings", "1");
    // A sibling under Software\GNU, used to show that only foo is deleted.
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\GNU\\bar", "keep", "1");
    // The value is set in both hives; each is removed, HKLM first.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, kValue, Mstc());
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, kValue, Mstc());
    EXPECT_TRUE(CleanMstc());
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(Mstc()));
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, "Software\\GNU\\foo"));
    EXPECT_TRUE(qbx::RegKeyThere(HKEY_CURRENT_USER, "Software\\GNU\\bar"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, kValue));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, kValue));
    // Deleted, not quarantined.
    EXPECT_TRUE(qbx::QuarantinedFileNames().empty());
    // Console order: the two value removals, then the ended process, then the deleted file.
    EXPECT_EQ(TakeOut(), "Registry value \"" + kValue + "\" removed.\nRegistry value \"" + kValue +
                             "\" removed.\nmstc.exe successfully terminated\nattempting to delete " + Mstc() +
                             "\nsuccessfully deleted " + Mstc() + "\n");
    const std::string machine = "HKLM\\" + kRun + "\\" + kValue;
    const std::string user = "HKCU\\" + kRun + "\\" + kValue;
    // The key is deleted first, then both values are found before either is removed, then the
    // process is ended and the file deleted.
    EXPECT_EQ(TakeLog(), "CleanMstc(): found mstc\n"
                         "RegKeyDelete(): " + kKey + " successfully removed.\n"
                         "CleanMstc(): successfully removed registry key HKCU\\Software\\GNU\\\n"
                         "RegRunKeyExist(): Found " + machine + "\nRegRunKeyExist(): Found " + user +
                             "\nCleanMstc(): found mstc.exe regkey\n"
                             "RegDeleteRunKey() removed key: " + machine + "\nRegDeleteRunKey() removed key: " + user +
                             "\nSearching for Process \"mstc.exe\"\n"
                             "CleanMstc(): \"mstc.exe\" found with FindProcByName, attempting to terminate\n"
                             "CleanMstc(): KillProcByPID successful\n"
                             "CleanMstc(): found " + Mstc() + "\ndel(): attempting to delete " + Mstc() +
                             "\ndel(): successfully deleted " + Mstc() + "\n");
}

} // namespace
