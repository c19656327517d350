/*
 * Exercises IMNamesRemove against a process named IM-svr.exe, two program folders and an
 * "IMprocess" autostart value. The tests check which processes end, that each folder is deleted
 * with its subfolders, that only the server reaches the quarantine, and the exact console and log
 * text. The helpers produce the paired console and log text for each deleted file and removed
 * directory, so an expected run is spelled out as a sequence of such pieces in deletion order.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/im_names.h"
#include "support/toolkit_fixture.h"

namespace {

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kFirst = "C:\\Program Files\\Instant Messenger Names\\";
const std::string kSecond = "C:\\Program Files\\IM Names\\";
// Logged first on every call, whether or not anything is found.
const std::string kTagRecord = "IMNamesRemove(): Now checking for IMNames: .2\n";
const std::string kFoundRecord = "IMNamesRemove(): IM Names found, attempting to remove\n";
const std::string kFoundLine = "IM Names found, attempting to remove...\n";
// Logged when listing a folder's "*.exe" files finds none; the folder is then deleted all the
// same.
const std::string kNoExeRecord = "ListDir(): Unable to retrieve HANDLE from FindFirstFile()\n";

// Console pair for one deleted file; DeletedRecords below is the same pair with the del() prefix
// for the log.
std::string Deleted(const std::string& path)
{
    return "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n";
}

std::string DeletedRecords(const std::string& path)
{
    return "del(): attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n";
}

// The same text goes to both console and log; folder paths end with a backslash.
std::string Removed(const std::string& folder)
{
    return "DeleteDir(): Removed directory " + folder + "\n";
}

using IMNames = qbx::ToolkitTest;

// At levels 1 and 2 only the routine's own records appear; from level 3 the FindProcByName header
// is logged before them.
TEST_F(IMNames, NothingPresentAtEachLogThreshold)
{
    // The process search comes before the routine's first record.
    const std::string notFound = kTagRecord + "IMNamesRemove(): IM Names not found\n";
    const std::pair<int, std::string> cases[] = {
        {1, notFound},
        {2, notFound},
        {3, "FindProcByName(IM-svr.exe):\n" + notFound},
        {4, "FindProcByName(IM-svr.exe):\n" + notFound},
    };
    for (const auto& [level, records] : cases) {
        SCOPED_TRACE(level);
        SetLogLevel(level);
        // Nothing found gives false and no console output at any level.
        EXPECT_FALSE(IMNamesRemove());
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLogWithoutProcessScan(), records);
    }
}

TEST_F(IMNames, OnlyTheProcessRunning)
{
    // The server is found by name wherever it runs, here in the fixture's scratch folder; it is
    // ended but its file stays, and the console names it without its folder.
    qbx::RunningProgram server = qbx::StartPlanted(scratch + "IM-svr.exe");
    EXPECT_TRUE(IMNamesRemove());
    EXPECT_TRUE(server.WaitEnded());
    EXPECT_TRUE(qbx::FileThere(scratch + "IM-svr.exe"));
    EXPECT_EQ(TakeOut(), kFoundLine + "IM-svr.exe successfully terminated.\n");
    EXPECT_EQ(TakeLog(), kTagRecord + kFoundRecord + "KillProcByName(): IM-svr.exe successfully terminated.\n");
}

// A folder without programs is deleted all the same.
TEST_F(IMNames, OnlyTheFirstFolder)
{
    qbx::WriteFile(kFirst + "names.dat", "names");
    EXPECT_TRUE(IMNamesRemove());
    EXPECT_FALSE(qbx::DirThere(kFirst));
    EXPECT_EQ(TakeOut(), kFoundLine + Deleted(kFirst + "names.dat") + Removed(kFirst));
    // The first folder holds no program, so the listing record appears before the data file is
    // deleted.
    EXPECT_EQ(TakeLog(), kTagRecord + kFoundRecord + kNoExeRecord + DeletedRecords(kFirst + "names.dat") + Removed(kFirst));
}

// Programs directly in the folder are ended by full path; the subfolder's are
// not listed, as its name does not match "*.exe", but its files are deleted.
TEST_F(IMNames, OnlyTheSecondFolder)
{
    qbx::RunningProgram a = qbx::StartPlanted(kSecond + "a.exe");
    qbx::WriteFile(kSecond + "b.dll", "b");
    // The subfolder's program is not ended, only deleted with the subfolder's files.
    qbx::WriteFile(kSecond + "c\\d.exe", "d");
    EXPECT_TRUE(IMNamesRemove());
    EXPECT_TRUE(a.WaitEnded());
    EXPECT_FALSE(qbx::DirThere(kSecond));
    // Order: programs found directly in the folder are ended by full path, then files are deleted,
    // then the subfolder is removed before its parent.
    EXPECT_EQ(TakeOut(), kFoundLine + kSecond + "a.exe successfully terminated.\n" + Deleted(kSecond + "a.exe") +
                             Deleted(kSecond + "b.dll") + Deleted(kSecond + "c\\d.exe") + Removed(kSecond + "c\\") +
                             Removed(kSecond));
    EXPECT_EQ(TakeLog(), kTagRecord + kFoundRecord + "KillProcByName(): " + kSecond + "a.exe successfully terminated.\n" +
                             DeletedRecords(kSecond + "a.exe") + DeletedRecords(kSecond + "b.dll") +
                             DeletedRecords(kSecond + "c\\d.exe") + Removed(kSecond + "c\\") + Removed(kSecond));
}

TEST_F(IMNames, FullRemoval)
{
    const std::string server = kFirst + "IM-svr.exe";
    qbx::RunningProgram serverRunning = qbx::StartPlanted(server);
    qbx::WriteFile(kFirst + "names.dat", "names");
    qbx::RunningProgram helper = qbx::StartPlanted(kSecond + "helper.exe");
    qbx::WriteFile(kSecond + "skins\\blue.bmp", "skin");
    // The value's data quotes the path and adds an argument; the log shows the bare path being
    // quarantined, so both are dropped first.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "IMprocess", "\"" + server + "\" -hide");

    EXPECT_TRUE(IMNamesRemove());
    EXPECT_TRUE(serverRunning.WaitEnded());
    EXPECT_TRUE(helper.WaitEnded());
    EXPECT_FALSE(qbx::DirThere(kFirst));
    EXPECT_FALSE(qbx::DirThere(kSecond));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "IMprocess"));
    // The server went into the quarantine with its autostart value; the
    // folders' other files are deleted.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"IM-svr.exe"});

    EXPECT_EQ(TakeOut(), kFoundLine + "IM-svr.exe successfully terminated.\nDeleted registry value \"IMprocess\"\n" +
                             server + " quarantined\n" + Deleted(kFirst + "names.dat") + Removed(kFirst) + kSecond +
                             "helper.exe successfully terminated.\n" + Deleted(kSecond + "helper.exe") +
                             Deleted(kSecond + "skins\\blue.bmp") + Removed(kSecond + "skins\\") + Removed(kSecond));
    // The listing record appears for the first folder only, because the server was already
    // quarantined from it; the second folder still holds helper.exe.
    EXPECT_EQ(TakeLog(), kTagRecord + kFoundRecord + "KillProcByName(): IM-svr.exe successfully terminated.\n" +
                             "RegKill(): Found HKCU\\" + kRun + "\\IMprocess\nRegKill(): Removed HKCU\\" + kRun +
                             "\\IMprocess\nRegKill(): \"Run\" key IMprocess found, removing value \"" + server +
                             "\"\nFile::Quarantine(): attempting to quarantine " + server + "\nquarantine(): " + server +
                             " quarantined\n" + kNoExeRecord + DeletedRecords(kFirst + "names.dat") + Removed(kFirst) +
                             "KillProcByName(): " + kSecond + "helper.exe successfully terminated.\n" +
                             DeletedRecords(kSecond + "helper.exe") + DeletedRecords(kSecond + "skins\\blue.bmp") +
                             Removed(kSecond + "skins\\") + Removed(kSecond));
}

} // namespace
