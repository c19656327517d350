/*
 * Drives BlockRemove through its cases against files, processes and Run values that the qbx
 * helpers plant, and compares the console text from TakeOut and the log text from TakeLog word for
 * word. Notice, Deleted and DeletedRecords build the expected printed and logged lines. BlockFiles
 * lists the fourteen paths in the order the routine handles them, so expected output can be built
 * by walking that list. Several tests call BlockRemove twice to show what the second call adds.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/block_checker.h"
#include "cleaner/settings.h"
#include "support/toolkit_fixture.h"
#include "toolkit/log.h"

namespace {

// Run key where the routine looks for an autostart value; the tests use it under both HKCU and
// HKLM.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The trailing backslash matters: expected paths append file names directly, and DeleteDir reports
// the folder with it.
const std::string kFolder = "C:\\Program Files\\Block Checker\\";
// Logged first on every call, whether or not anything is found.
const std::string kTagRecord = "BlockRemove(): Now checking for Block-Checker: .5\n";
// Logged once anything is found, before any removal step.
const std::string kDetectedRecord = "BlockRemove(): Block-Checker detected. Attempting to remove...\n";
// Closes the log when kFolder is absent at the end, as after a file outside it was removed or only
// a process was found.
const std::string kNoFolderRecord = "DeleteDir(): Unable to retrieve HANDLE from FindFirstfile()\n";

// Printed once per call that finds anything, ahead of all removal lines; it includes
// BlockCheckerHelpAddress, so changing that setting changes every expected output.
std::string Notice()
{
    return "Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n" +
           std::string(BlockCheckerHelpAddress) + "\n\nNow removing Block Checker...\n\n";
}

// Console lines for one successful delete; a failed delete prints other lines, as the in-use test
// shows.
std::string Deleted(const std::string& path)
{
    return "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n";
}

// Log counterpart of Deleted, with every line prefixed by del().
std::string DeletedRecords(const std::string& path)
{
    return "del(): attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n";
}

// One entry per file the routine removes, carrying the path it prints and the path the test
// writes.
struct BlockFile {
    std::string named;     // as the routine names it
    std::string planted;   // where the test puts it
    // When true, removing the file leaves kFolder empty, so DeleteDir removes the folder and logs
    // that instead of kNoFolderRecord.
    bool inFolder;         // below the Block-Checker folder
};

// The 14 files in the order the routine tests and removes them.
std::vector<BlockFile> BlockFiles()
{
    const std::string windows = qbx::WindowsDir();
    const std::string profile = qbx::Env("USERPROFILE") + "\\";
    // A fixed path, not built from USERPROFILE; the last entry covers the profile-based spelling.
    const std::string quickLaunch =
        "C:\\Documents and Settings\\Administrator\\Application Data\\Microsoft\\Internet Explorer\\";
    std::vector<BlockFile> files;
    // Indices 0 to 5 lie inside kFolder; indices 6 to 9 under the Windows folder follow, and the
    // in-use test picks entries 7 and 8 by index, so this order must match the routine's.
    for (const char* name :
         {"block-checker.exe", "csrss.exe", "uninstall.exe", "setup_finish.exe", "setup.log", "block checker.exe"})
        files.push_back({kFolder + name, kFolder + name, true});
    for (const char* name : {"system\\navshext.dll", "system\\ccapp.exe", "system32\\navshext.dll",
                             "system32\\ccapp.exe"})
        files.push_back({windows + name, windows + name, false});
    // Indices 10 and 11: a link inside this Start Menu folder's subfolder, then one directly in
    // it.
    const std::string startMenu = "C:\\Documents and Settings\\all users\\start menu\\programs\\block checker\\";
    files.push_back({startMenu + "block checker\\block checker.lnk", startMenu + "block checker\\block checker.lnk",
                     false});
    files.push_back({startMenu + "block checker.lnk", startMenu + "block checker.lnk", false});
    // The routine's own spelling differs in case from the folder on disk.
    files.push_back({quickLaunch + "QUick Launch\\block checker.lnk", quickLaunch + "Quick Launch\\block checker.lnk",
                     false});
    // Index 13, built from USERPROFILE, so it follows the fixture's profile; named and planted are
    // the same here.
    const std::string profileLink = profile + "application data\\Microsoft\\Internet Explorer\\Quick Launch\\block "
                                              "checker.lnk";
    files.push_back({profileLink, profileLink, false});
    return files;
}

using BlockChecker = qbx::ToolkitTest;

TEST_F(BlockChecker, NothingPresentAtEachLogThreshold)
{
    // From level 3 the log gains one FindProcByName record per searched name: the program by bare
    // name, then csrss.exe by its full path in kFolder.
    const std::string searches = "FindProcByName(block-checker.exe):\nFindProcByName(" + kFolder + "csrss.exe):\n";
    struct Case {
        int level;
        std::string records;
    };
    // Levels 1 and 2 give the same records; level 3 adds the searches, and level 4 adds the two
    // "Checking for" lines before them.
    const Case cases[] = {
        {1, kTagRecord + "BlockRemove(): Block-Checker not found\n"},
        {2, kTagRecord + "BlockRemove(): Block-Checker not found\n"},
        {3, kTagRecord + searches + "BlockRemove(): Block-Checker not found\n"},
        {4, kTagRecord + "BlockRemove(): Checking for Block-Checker files...\n"
                         "BlockRemove(): Checking for Block-Checker processes...\n" +
                searches + "BlockRemove(): Block-Checker not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetLogLevel(c.level);
        // Nothing planted: false is returned and nothing is printed at any level.
        EXPECT_FALSE(BlockRemove());
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLogWithoutProcessScan(), c.records);
    }
}

TEST_F(BlockChecker, EachFileAloneIsFoundAndDeleted)
{
    for (const BlockFile& file : BlockFiles()) {
        SCOPED_TRACE(file.named);
        // The previous iteration's file is already gone, so each call sees exactly one file.
        qbx::WriteFile(file.planted, "stand-in");
        EXPECT_TRUE(BlockRemove());
        EXPECT_FALSE(qbx::FileThere(file.planted));
        EXPECT_FALSE(qbx::DirThere(kFolder));
        // Example: entry 0 gives the notice, its two delete lines and the folder removal; entry 6
        // has no folder line, and its log ends with kNoFolderRecord instead.
        EXPECT_EQ(TakeOut(), Notice() + Deleted(file.named) +
                                 (file.inFolder ? "DeleteDir(): Removed directory " + kFolder + "\n" : ""));
        EXPECT_EQ(TakeLog(), kTagRecord + kDetectedRecord + DeletedRecords(file.named) +
                                 (file.inFolder ? "DeleteDir(): Removed directory " + kFolder + "\n" : kNoFolderRecord));
    }
    // Files found on their own are deleted, not quarantined.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
}

// Found by its process alone: the notice is shown, but a program running from
// elsewhere is ended only when the autostart value starts it.
TEST_F(BlockChecker, ProgramRunningFromElsewhere)
{
    const std::string program = scratch + "block-checker.exe";
    qbx::RunningProgram running = qbx::StartPlanted(program);
    // Only the process name matches: the notice is printed and true returned, yet the program
    // outside kFolder keeps running.
    EXPECT_TRUE(BlockRemove());
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(TakeOut(), Notice());
    EXPECT_EQ(TakeLog(), kTagRecord + kDetectedRecord + kNoFolderRecord);

    // The value holds a quoted path plus an argument; the expected records show the routine takes
    // the quoted path as the program to end and quarantine.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "BlockChecker", "\"" + program + "\" /tray");
    EXPECT_TRUE(BlockRemove());
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "BlockChecker"));
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"block-checker.exe"});
    EXPECT_EQ(TakeOut(), Notice() + "Deleted registry value \"BlockChecker\"\n" + program +
                             " successfully terminated.\n" + program + " quarantined\n");
    // Log order: the value is found and removed, the process ended, the file quarantined, and
    // kNoFolderRecord closes it because kFolder never existed.
    EXPECT_EQ(TakeLog(), kTagRecord + kDetectedRecord + "RegKill(): Found HKCU\\" + kRun + "\\BlockChecker\nRegKill(): Removed HKCU\\" +
                             kRun + "\\BlockChecker\nRegKill(): \"Run\" key BlockChecker found, removing value \"" +
                             program + "\"\nKillProcByName(): " + program +
                             " successfully terminated.\nFile::Quarantine(): attempting to quarantine " + program +
                             "\nquarantine(): " + program + " quarantined\n" + kNoFolderRecord);
}

// Its csrss.exe is told from any other by the full path.
TEST_F(BlockChecker, OnlyItsOwnCsrssIsEnded)
{
    // Same file name in another folder: false is returned and nothing is printed.
    qbx::RunningProgram other = qbx::StartPlanted(scratch + "csrss.exe");
    EXPECT_FALSE(BlockRemove());
    EXPECT_EQ(TakeOut(), "");

    // Started from kFolder, it matches by full path; it is ended, then deleted, and the emptied
    // kFolder is removed.
    qbx::RunningProgram own = qbx::StartPlanted(kFolder + "csrss.exe");
    EXPECT_TRUE(BlockRemove());
    EXPECT_TRUE(own.WaitEnded());
    EXPECT_TRUE(other.Running());
    EXPECT_FALSE(qbx::DirThere(kFolder));
    EXPECT_EQ(TakeOut(), Notice() + kFolder + "csrss.exe successfully terminated.\n" + Deleted(kFolder + "csrss.exe") +
                             "DeleteDir(): Removed directory " + kFolder + "\n");
}

TEST_F(BlockChecker, AFileInUseWaitsForTheRestartAndTheRoutineGoesOn)
{
    const std::vector<BlockFile> files = BlockFiles();
    const std::string busy = files[7].named;
    const std::string next = files[8].named;
    qbx::WriteFile(busy, "busy");
    qbx::WriteFile(next, "next");
    // Opened with read sharing only, so deleting the file fails with a sharing violation while
    // held lives.
    UniqueFile held(CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    EXPECT_TRUE(BlockRemove());
    EXPECT_TRUE(qbx::FileThere(busy));
    // The failure does not stop the routine: the next entry is still deleted.
    EXPECT_FALSE(qbx::FileThere(next));
    // A single pending pair, the prefixed source and an empty target, which marks a delete at
    // restart.
    EXPECT_EQ(qbx::PendingRenames(), (std::vector<std::string>{"\\??\\" + busy, ""}));
    EXPECT_EQ(TakeOut(), Notice() + "attempting to delete " + busy + "\nfailed to delete " + busy + "\n" + busy +
                             " will be removed on reboot\n" + Deleted(next));
    EXPECT_EQ(TakeLog(), kTagRecord + kDetectedRecord + "del(): attempting to delete " + busy +
                             "\ndel(): failed to delete " + busy + ": " + GetErrorText(ERROR_SHARING_VIOLATION) +
                             ", will attempt to remove on reboot\ndel(): " + busy + " set to remove on reboot\n" +
                             DeletedRecords(next) + kNoFolderRecord);
}

TEST_F(BlockChecker, FullRemoval)
{
    const std::vector<BlockFile> files = BlockFiles();
    for (const BlockFile& file : files)
        qbx::WriteFile(file.planted, "stand-in");
    const std::string program = kFolder + "block-checker.exe";
    const std::string csrss = kFolder + "csrss.exe";
    qbx::RunningProgram main = qbx::StartPlanted(program);
    qbx::RunningProgram helper = qbx::StartPlanted(csrss);
    // An extra file in a subfolder that BlockFiles does not list, to show DeleteDir empties
    // kFolder recursively.
    qbx::WriteFile(kFolder + "skins\\blue.bmp", "skin");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "BlockChecker", "\"" + program + "\"");

    EXPECT_TRUE(BlockRemove());
    EXPECT_TRUE(main.WaitEnded());
    EXPECT_TRUE(helper.WaitEnded());
    for (const BlockFile& file : files)
        EXPECT_FALSE(qbx::FileThere(file.planted)) << file.planted;
    EXPECT_FALSE(qbx::DirThere(kFolder));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "BlockChecker"));
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"block-checker.exe"});

    // Printed order: notice, the Run value, the main program ended and quarantined, then csrss.exe
    // ended; the file deletions follow.
    std::string out = Notice() + "Deleted registry value \"BlockChecker\"\n" + program + " successfully terminated.\n" +
                      program + " quarantined\n" + csrss + " successfully terminated.\n";
    std::string log = kTagRecord + kDetectedRecord + "RegKill(): Found HKLM\\" + kRun +
                      "\\BlockChecker\nRegKill(): Removed HKLM\\" + kRun +
                      "\\BlockChecker\nRegKill(): \"Run\" key BlockChecker found, removing value \"" + program +
                      "\"\nKillProcByName(): " + program +
                      " successfully terminated.\nFile::Quarantine(): attempting to quarantine " + program +
                      "\nquarantine(): " + program + " quarantined\nKillProcByName(): " + csrss +
                      " successfully terminated.\n";
    // The first file went with its autostart value.
    for (size_t i = 1; i < files.size(); ++i) {
        out += Deleted(files[i].named);
        log += DeletedRecords(files[i].named);
    }
    // DeleteDir deletes the leftover file, then its subfolder, then kFolder itself, innermost
    // first.
    out += Deleted(kFolder + "skins\\blue.bmp") + "DeleteDir(): Removed directory " + kFolder +
           "skins\\\nDeleteDir(): Removed directory " + kFolder + "\n";
    log += DeletedRecords(kFolder + "skins\\blue.bmp") + "DeleteDir(): Removed directory " + kFolder +
           "skins\\\nDeleteDir(): Removed directory " + kFolder + "\n";
    EXPECT_EQ(TakeOut(), out);
    EXPECT_EQ(TakeLog(), log);
}

} // namespace
