/*
 * Tests the sweep of listed file names through folders, and the list of autostart values to
 * remove. Each test plants files, running programs or registry values, runs the program, then
 * checks what is left. The checks cover what remains on disk, the .bak files in the Desktop's
 * quarantine folder, pending renames, console finding lines and log records. A quarantined file
 * counts when a .bak name in that folder is digits, an underscore, the file name and ".bak".
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Lists the quarantine folder's .bak entries; its size checks that each finding left exactly one
// file.
std::vector<std::string> QuarantinedNames()
{
    return qbx::FolderEntries(qbx::DesktopDir() + "quibex_quarantine\\*.bak");
}

bool Quarantined(const std::string& fileName)
{
    for (const std::string& name : QuarantinedNames()) {
        if (std::regex_match(name, std::regex("[0-9]+_" + std::regex_replace(fileName, std::regex("[.\\[\\] ]"), "\\$&") +
                                              "\\.bak")))
            return true;
    }
    // No match, including an empty or absent quarantine folder, counts as not quarantined.
    return false;
}

TEST(Sweep, AListedFileInTwoFoldersIsHandledInEach)
{
    const std::string inWindows = qbx::WindowsDir() + "frmwrk32.exe";
    const std::string inSystem32 = qbx::WindowsDir() + "system32\\frmwrk32.exe";
    // The two copies have different contents, and each must become its own .bak file.
    qbx::WriteFile(inWindows, "one");
    qbx::WriteFile(inSystem32, "two");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::FileThere(inWindows));
    EXPECT_FALSE(qbx::FileThere(inSystem32));
    EXPECT_EQ(QuarantinedNames().size(), 2u);
    // The Windows folder comes before its system32 folder in the folder list.
    EXPECT_EQ(FindingLines(run.out), Crlf(inWindows + " quarantined\n" + inSystem32 + " quarantined\n"));
    // In the log, each path gets a "found" record before its quarantine record, in the same folder
    // order as the console.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()), Crlf(inWindows + " found, attempting to remove...\nquarantine(): " +
                                                   inWindows + " quarantined\n" + inSystem32 +
                                                   " found, attempting to remove...\nquarantine(): " + inSystem32 +
                                                   " quarantined\n"));
}

TEST(Sweep, RunningFileIsEndedByPathAndItsAutostartValuesGo)
{
    const std::string path = qbx::WindowsDir() + "frmwrk32.exe";
    // The planted program is left running so the sweep must end it by its full path before it can
    // move the file.
    qbx::RunningProgram program = qbx::StartPlanted(path);
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "frmwrk32.exe", path);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "frmwrk32", path);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(path));
    EXPECT_TRUE(Quarantined("frmwrk32.exe"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "frmwrk32.exe"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "frmwrk32"));
    // On the console the order is: end the process, remove the HKCU value, remove the HKLM value,
    // then quarantine.
    EXPECT_EQ(FindingLines(run.out), Crlf(path + " successfully terminated.\n"
                                                 "Registry value \"frmwrk32.exe\" removed.\n"
                                                 "Registry value \"frmwrk32\" removed.\n" +
                                          path + " quarantined\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(path + " found, attempting to remove...\nKillProcByName(): " + path +
                   " successfully terminated.\nRegDeleteRunKey() removed key: HKCU\\" + kRun +
                   "\\frmwrk32.exe\nRegDeleteRunKey() removed key: HKLM\\" + kRun + "\\frmwrk32\nquarantine(): " +
                   path + " quarantined\n"));
}

TEST(Sweep, ARunningListedProgramElsewhereIsEndedByItsEntry)
{
    // Found in the Windows folder, while a copy of the same name runs from a
    // folder the sweep does not look in: the second call, by entry, ends it.
    const std::string path = qbx::WindowsDir() + "frmwrk32.exe";
    qbx::WriteFile(path, "x");
    // The running copy lies outside the swept folders, so only the call by bare entry name can end
    // it.
    qbx::RunningProgram elsewhere = qbx::StartPlanted("C:\\elsewhere\\frmwrk32.exe");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(elsewhere.WaitEnded());
    // The call by entry reports the bare name "frmwrk32.exe", not a path, then the found file is
    // quarantined.
    EXPECT_EQ(FindingLines(run.out), Crlf("frmwrk32.exe successfully terminated.\n" + path + " quarantined\n"));
}

TEST(Sweep, EntriesWithFolderPartsAndOddEnds)
{
    struct Case {
        std::string planted;    // the file on disk
        std::string reported;   // folder + entry, as the sweep names it
        std::string fileName;   // the name part of the quarantined file
    };
    const std::string windows = qbx::WindowsDir();
    const Case cases[] = {
        // Below the drive root and below the Windows folder.
        {"C:\\Program Files\\antiviirus.exe", "C:\\Program Files\\antiviirus.exe", "antiviirus.exe"},
        {windows + "system32\\1025e.exe", windows + "system32\\1025e.exe", "1025e.exe"},
        // An entry that begins with "\": a doubled separator behind the folder.
        {windows + "system32\\iexplore.exe", windows + "\\System32\\iexplore.exe", "iexplore.exe"},
        // A trailing blank or dot is dropped by the platform, kept by the sweep.
        {windows + "nimizd.dll", windows + "nimizd.dll ", "nimizd.dll "},
        {windows + "VSADNIN.exe", windows + "VSADNIN.exe.", "VSADNIN.exe."},
    };
    // Each file holds its own path as content.
    for (const Case& c : cases)
        qbx::WriteFile(c.planted, c.planted);
    qbx::RunResult run = qbx::RunQuibex();
    std::string log = qbx::ReadLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        EXPECT_FALSE(qbx::FileThere(c.planted));
        EXPECT_TRUE(Quarantined(c.fileName)) << testing::PrintToString(QuarantinedNames());
        // The log must name the path as the sweep built it, keeping the doubled separator and the
        // trailing blank or dot.
        EXPECT_NE(log.find(Crlf(c.reported + " found, attempting to remove...\nquarantine(): " + c.reported +
                                " quarantined\n")),
                  std::string::npos)
            << log;
        EXPECT_NE(run.out.find(Crlf(c.reported + " quarantined\n")), std::string::npos) << run.out;
    }
    // One .bak per case, so no planted file was quarantined twice through two spellings.
    EXPECT_EQ(QuarantinedNames().size(), std::size(cases));
}

TEST(Sweep, ListedNamesThatCanNeverMatch)
{
    // A folder named like an entry without extension, and the whole-folder
    // entry of five backslashes: a folder is never opened as a file.
    qbx::MakeDirs(qbx::WindowsDir() + "Debug\\");
    qbx::MakeDirs(qbx::WindowsDir() + "kzntcsb\\");
    qbx::RunResult run = qbx::RunQuibex();
    // Both folders leave the console exactly as on a clean machine.
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_EQ(FindingRecords(qbx::ReadLog()), "");
    // The folder named like the whole-folder entry must survive the run.
    EXPECT_TRUE(qbx::DirThere(qbx::WindowsDir() + "kzntcsb"));
}

TEST(Sweep, AFileInUseIsScheduledAndFoundAgainByTheRepeatedEntry)
{
    // "winlogin.exe" stands twice in the list; the first move must wait for the
    // restart, so the second entry finds the file again.
    const std::string path = qbx::WindowsDir() + "winlogin.exe";
    qbx::WriteFile(path, "x");
    // The file is opened with read sharing only, so the program's move fails while this handle
    // stays open during the run.
    UniqueFile held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(qbx::FileThere(path));
    const std::string scheduled = "Error quaranting " + path + ". Please run the tool in Safe Mode\n" + path +
                                  " will be quarantined on reboot\n";
    EXPECT_EQ(FindingLines(run.out), Crlf(scheduled + scheduled));
    std::vector<std::string> pending = qbx::PendingRenames();
    // Each scheduled move adds a source and a target, so the two schedules of one file give four
    // strings.
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], "\\??\\" + path);
    EXPECT_EQ(pending[2], "\\??\\" + path);
    // The two targets differ, so the second schedule does not point at the first one's quarantine
    // name.
    EXPECT_NE(pending[1], pending[3]);
}

TEST(AutostartList, ListedValuesGoWithTheProgramsTheyStart)
{
    struct Case {
        std::string key;
        std::string name;
        std::string program;
    };
    // The names, with their question marks, leading asterisk and tab, must be matched as they
    // stand. Each value quotes its program and adds "/autorun".
    const Case cases[] = {
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "?????????", "C:\\planted\\questions.exe"},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "*amazingwin", "C:\\planted\\amazing1.exe"},
        {kRun, "Windows System\tManager", "C:\\planted\\tabbed.exe"},
        {kRun, "amazingwin", "C:\\planted\\amazing2.exe"},
    };
    std::vector<qbx::RunningProgram> running;
    for (const Case& c : cases) {
        running.push_back(qbx::StartPlanted(c.program));
        qbx::SetRegString(HKEY_CURRENT_USER, c.key, c.name, "\"" + c.program + "\" /autorun");
    }
    // The same words with a blank in the place of the tab are another entry.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Windows Systems Manager", "C:\\planted\\keep.exe");
    qbx::RunResult run = qbx::RunQuibex();

    std::string expectedOut;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, c.key, c.name)) << c.name;
        EXPECT_TRUE(running[i].WaitEnded()) << c.program;
        EXPECT_FALSE(qbx::FileThere(c.program));
        // For each value the console shows the deletion, the ended process and the quarantine, in
        // case order.
        expectedOut += "Deleted registry value \"" + c.name + "\"\n" + c.program + " successfully terminated.\n" +
                       c.program + " quarantined\n";
    }
    EXPECT_TRUE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "Windows Systems Manager"));
    EXPECT_EQ(FindingLines(run.out), Crlf(expectedOut));
    EXPECT_EQ(QuarantinedNames().size(), std::size(cases));

    std::string records = FindingRecords(qbx::ReadLog());
    const Case& tab = cases[2];
    // The console shows the name as it is; the log writes its tab as "\t".
    const std::string logged = "Windows System\\tManager";
    // The tabbed value's full chain is checked in order: existence check, found, removed, the
    // program's data, its end, then the quarantine.
    EXPECT_NE(records.find(Crlf("RegRunKeyExist(): Found HKCU\\" + kRun + "\\" + logged + "\nRegKill(): Found HKCU\\" +
                                kRun + "\\" + logged + "\nRegKill(): Removed HKCU\\" + kRun + "\\" + logged +
                                "\nRegKill(): \"Run\" key " + logged + " found, removing value \"" + tab.program +
                                "\"\nKillProcByName(): " + tab.program +
                                " successfully terminated.\nFile::Quarantine(): attempting to quarantine " +
                                tab.program + "\nquarantine(): " + tab.program + " quarantined\n")),
              std::string::npos)
        << records;
}

} // namespace
