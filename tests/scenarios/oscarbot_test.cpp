/*
 * Runs the cleaner against a full planting of one worm and checks every file, process, registry
 * value and message it leaves behind. The first test starts three planted programs and writes the
 * rest as files. It points the Run, RunServices, Windows-key and both Winlogon values at them,
 * runs once, then compares the registry, the quarantine, the console and the log. The second test
 * sets a 9x version. There, Shell is still trimmed to Explorer.exe, while Userinit is expected to
 * keep whatever it held.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunServices = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const std::string kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The warning block is printed once, starting with an empty line. The 9x test reuses it as the
// only finding text that ExpectedRun should see.
const std::string kNotice = "\n"
                            "You have the Oscarbot virus.\n"
                            "Please reboot your computer and run Quibex again\n"
                            "if any file is not deleted properly. \n"
                            "See http://www.quibex.example/safemode.html for instructions.\n";

std::string RegKillRecords(const std::string& place, const std::string& name, const std::string& program)
{
    return "RegKill(): Found " + place + "\nRegKill(): Removed " + place + "\nRegKill(): \"Run\" key " + name +
           " found, removing value \"" + program + "\"\n";
}

TEST(Oscarbot, TheWholeWorm)
{
    const std::string windows = qbx::WindowsDir();
    const std::string find = windows + "find.exe";
    const std::string cmd = "C:\\cmd.exe";
    const std::string csrss = windows + "system32\\rxshhkt\\csrss.exe";
    const std::string soundman = windows + "soundman.exe";
    const std::string svchost = windows + "svchost.exe";
    const std::string taskmgr = "C:\\taskmgr.exe";
    const std::string mgs = windows + "system\\mgs";
    const std::string started = windows + "oscar\\run.exe";

    qbx::RunningProgram findRunning = qbx::StartPlanted(find);
    qbx::RunningProgram csrssRunning = qbx::StartPlanted(csrss);
    qbx::RunningProgram svchostRunning = qbx::StartPlanted(svchost);
    // These files are written but never started, so they are expected to be quarantined without a
    // termination line. The mgs file is the one named by the Shell value.
    for (const std::string& file : {cmd, soundman, taskmgr, mgs, started})
        qbx::WriteFile(file, "x");
    // The system userinit.exe exists, so the first entry of the Userinit value names a real file.
    // Only the svchost entry after the comma is expected to be removed.
    qbx::WriteFile(windows + "system32\\userinit.exe", "x");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Find", find);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "REGRUN", cmd);
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "csrss", csrss);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRunServices, "soundman", soundman);
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Service Host Process", svchost);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", started);
    // Shell holds Explorer.exe followed by the worm's file name. The entry is expected to be cut
    // back to "Explorer.exe", while the mgs file itself stays on disk.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "Explorer.exe mgs");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", windows + "system32\\userinit.exe," + svchost);

    qbx::RunResult run = qbx::RunQuibex();

    EXPECT_TRUE(findRunning.WaitEnded());
    EXPECT_TRUE(csrssRunning.WaitEnded());
    EXPECT_TRUE(svchostRunning.WaitEnded());
    // Seven files are expected gone, matching the seven names in the quarantine list below.
    for (const std::string& file : {find, cmd, csrss, soundman, svchost, taskmgr, started})
        EXPECT_FALSE(qbx::FileThere(file)) << file;
    // The worm's own files are only reported.
    EXPECT_TRUE(qbx::FileThere(mgs));
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"cmd.exe", "csrss.exe", "find.exe", "run.exe",
                                                                      "soundman.exe", "svchost.exe", "taskmgr.exe"}));
    // Each of the four values is checked under both the HKCU and HKLM Run keys, although each was
    // set under only one of them.
    for (const char* value : {"Find", "REGRUN", "csrss", "Service Host Process"}) {
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, value)) << value;
        EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, value)) << value;
    }
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRunServices, "soundman"));
    // The win.ini run value is expected to read back as an empty string.
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), windows + "system32\\userinit.exe,");

    // The run value is met first by its own routine, before the worm's.
    EXPECT_EQ(FindingLines(run.out),
              Crlf("win.ini \"run\" value found, removing...\n" + started + " quarantined\n" + find +
                   " successfully terminated.\n" + find + " quarantined\nDeleted registry value \"Find\"\n" + cmd +
                   " quarantined\nRegistry value \"REGRUN\" removed.\n"
                   "You appear to have the Oscarbot virus. Now removing csrss.exe\n\n" +
                   csrss + " successfully terminated.\n" + csrss +
                   " quarantined\nDeleted registry value \"csrss\"\n"
                   "You appear to have the Oscarbot virus. Now removing soundman.exe\n\n"
                   "Deleted registry value \"soundman\"\n" +
                   soundman + " quarantined\nBogus svchost.exe detected. Removing...\n" + svchost +
                   " successfully terminated.\n" + svchost +
                   " quarantined\nBogus taskmgr.exe detected. Removing...\n" + taskmgr + " quarantined\n" + kNotice +
                   "Registry value \"Service Host Process\" removed.\n"));
    const std::string userRun = "HKCU\\" + kRun + "\\";
    const std::string soundmanPlace = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices\\soundman";
    // The log uses wording of its own that differs from the console. Its records show svchost
    // quarantined, and then a later quarantine attempt that reports the same file as nonexistent.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf("win.ini \"run\" value found, path: " + started + "\nquarantine(): " + started +
                   " quarantined\nKillProcByName(): " + find + " successfully terminated.\nquarantine(): " + find +
                   " quarantined\n" + RegKillRecords(userRun + "Find", "Find", find) + "quarantine(): " + cmd +
                   " quarantined\nRegDeleteRunKey() removed key: HKLM\\" + kRun + "\\REGRUN\nKillProcByName(): " +
                   csrss + " successfully terminated.\nquarantine(): " + csrss + " quarantined\n" +
                   RegKillRecords(userRun + "csrss", "csrss", csrss) +
                   RegKillRecords(soundmanPlace, "soundman", soundman) +
                   "File::Quarantine(): attempting to quarantine " + soundman + "\nquarantine(): " + soundman +
                   " quarantined\nBogus svshost.exe detected.\nKillProcByName(): " + svchost +
                   " successfully terminated.\nquarantine(): " + svchost +
                   " quarantined\nBogus taskmgr.exe detected.\nquarantine(): " + taskmgr +
                   " quarantined\nquarantine(): Attemtped to Quarantine nonexistent file " + svchost +
                   "\nRegDeleteRunKey() removed key: " + userRun + "Service Host Process\n"));
}

// The worm as a whole on an old Windows: the repairs leave Userinit to the
// "NT" systems.
TEST(Oscarbot, TheWormOnWindows98)
{
    // With the 9x version set, the run keeps its log and quarantine under the Windows folder's
    // Desktop, so that folder is made first.
    qbx::SetWineVersionForQuibex("win98");
    qbx::MakeDirs(qbx::WindowsDir() + "Desktop\\");
    // This time the worm's file stands in system32. It is only reported and is expected to remain
    // on disk.
    const std::string mgs = qbx::WindowsDir() + "system32\\mgs";
    qbx::WriteFile(mgs, "x");
    qbx::WriteFile(qbx::WindowsDir() + "system32\\userinit.exe", "x");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "Explorer.exe mgs");
    // Arbitrary data, read back unchanged, shows the run leaves Userinit alone on this version.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit", "as it was");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(qbx::FileThere(mgs));
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit"), "as it was");
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::ExpectedRun("", kNotice, true, false));
}

} // namespace
