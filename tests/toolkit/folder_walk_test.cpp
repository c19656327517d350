/*
 * Tests how DeleteDir() and ListDir() walk a folder: the order in which files and folders are
 * visited, how the pattern chooses only among the entries of the top folder, the exact messages
 * printed and logged on success, partial failure and no match, and the refusal to walk an empty
 * path or a drive root. Deleted() and DeletedRecords() build the expected printed lines and
 * level-4 log records for one file removed without trouble. A file held open shows the path from a
 * failed delete to scheduling it for the restart.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <list>

#include "support/toolkit_fixture.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"

namespace {

using FolderWalk = qbx::ToolkitTest;
using Paths = std::list<std::string>;

// These are the two lines printed for a file that is removed at the first try.
std::string Deleted(const std::string& path)
{
    return "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n";
}

// These are the log records at level 4; the "Now entering" record is absent at the default level 2
// used by the other tests.
std::string DeletedRecords(const std::string& path)
{
    return "Now entering del() for " + path + "\ndel(): attempting to delete " + path +
           "\ndel(): successfully deleted " + path + "\n";
}

// Wine returns the entries of a folder sorted by name without regard to case,
// "." and ".." first.
TEST_F(FolderWalk, DeleteDirDeletesEveryFileThenTheFoldersDeepestFirst)
{
    // The tree is rebuilt for each pass, and both forms of the folder path must give the same
    // records, which always show the final separator.
    for (bool finalSeparator : {true, false}) {
        SCOPED_TRACE(finalSeparator ? "with the final separator" : "without it");
        const std::string folder = scratch + "tree\\";
        qbx::WriteFile(folder + "one.exe", "1");
        qbx::WriteFile(folder + "sub\\three.txt", "3");
        qbx::WriteFile(folder + "two.dll", "2");
        // A file that is read-only and hidden is still deleted.
        SetFileAttributesA((folder + "two.dll").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        SetLogLevel(4);

        EXPECT_TRUE(DeleteDir(finalSeparator ? folder : scratch + "tree", "*"));
        EXPECT_FALSE(qbx::DirThere(folder));
        // Files are visited in name order; "sub" is emptied and removed when it is reached, before
        // two.dll, and the top folder is removed last.
        EXPECT_EQ(TakeOut(), Deleted(folder + "one.exe") + Deleted(folder + "sub\\three.txt") +
                                 "DeleteDir(): Removed directory " + folder + "sub\\\n" + Deleted(folder + "two.dll") +
                                 "DeleteDir(): Removed directory " + folder + "\n");
        EXPECT_EQ(TakeLog(), DeletedRecords(folder + "one.exe") + DeletedRecords(folder + "sub\\three.txt") +
                                 "DeleteDir(): Removed directory " + folder + "sub\\\n" +
                                 DeletedRecords(folder + "two.dll") + "DeleteDir(): Removed directory " + folder + "\n");
    }
}

TEST_F(FolderWalk, DeleteDirPatternChoosesTheEntriesOfTheFolderItself)
{
    const std::string folder = scratch + "mixed\\";
    qbx::WriteFile(folder + "a.exe", "a");
    qbx::WriteFile(folder + "b.dll", "b");
    qbx::WriteFile(folder + "c\\d.exe", "d");
    // The call returns false because the folder still holds entries the pattern left behind, so it
    // cannot be removed.
    EXPECT_FALSE(DeleteDir(folder, "*.exe"));
    EXPECT_FALSE(qbx::FileThere(folder + "a.exe"));
    EXPECT_TRUE(qbx::FileThere(folder + "b.dll"));
    // The folder "c" does not match "*.exe", so the file inside it is never reached.
    EXPECT_TRUE(qbx::FileThere(folder + "c\\d.exe"));
    // The printed failure and the logged failure differ: only the log gives the system's error
    // text.
    EXPECT_EQ(TakeOut(), Deleted(folder + "a.exe") + "DeleteDir(): Failed to remove directory " + folder + "\n");
    EXPECT_EQ(TakeLog(), "del(): attempting to delete " + folder + "a.exe\ndel(): successfully deleted " + folder +
                             "a.exe\nDeleteDir(): Unable to remove directory " + folder + ": " +
                             GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n");
}

TEST_F(FolderWalk, DeleteDirOnAMissingFolderOrWithoutMatchesOnlyLogs)
{
    struct Case {
        const char* label;
        std::string dir;
        const char* pattern;
    };
    qbx::WriteFile(scratch + "dlls\\b.dll", "b");
    const Case cases[] = {
        {"missing folder", scratch + "missing\\", "*"},
        {"missing folder without separator", scratch + "missing", "*"},
        {"no match", scratch + "dlls\\", "*.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The level is raised again for each case, so records that appear only at level 4 would
        // show up here.
        SetLogLevel(4);
        EXPECT_FALSE(DeleteDir(c.dir, c.pattern));
        EXPECT_EQ(TakeOut(), "");
        // A missing folder and a folder with no match give the same single record.
        EXPECT_EQ(TakeLog(), "DeleteDir(): Unable to retrieve HANDLE from FindFirstfile()\n");
    }
    EXPECT_TRUE(qbx::FileThere(scratch + "dlls\\b.dll"));
}

TEST_F(FolderWalk, AFileInUseKeepsItsFolder)
{
    const std::string folder = scratch + "held\\";
    qbx::WriteFile(folder + "busy.dll", "x");
    qbx::WriteFile(folder + "free.exe", "y");
    // The file is opened with read sharing only, so deleting it fails with a sharing violation.
    UniqueFile held(CreateFileA((folder + "busy.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr));
    ASSERT_TRUE(held.is_valid());
    EXPECT_FALSE(DeleteDir(folder, "*"));
    EXPECT_TRUE(qbx::FileThere(folder + "busy.dll"));
    EXPECT_FALSE(qbx::FileThere(folder + "free.exe"));
    // The held file is scheduled for the restart and the walk goes on to the next file, but the
    // folder stays because it is not empty.
    EXPECT_EQ(TakeOut(), "attempting to delete " + folder + "busy.dll\nfailed to delete " + folder + "busy.dll\n" +
                             folder + "busy.dll will be removed on reboot\n" + Deleted(folder + "free.exe") +
                             "DeleteDir(): Failed to remove directory " + folder + "\n");
    EXPECT_EQ(TakeLog(), "del(): attempting to delete " + folder + "busy.dll\ndel(): failed to delete " + folder +
                             "busy.dll: " + GetErrorText(ERROR_SHARING_VIOLATION) +
                             ", will attempt to remove on reboot\ndel(): " + folder +
                             "busy.dll set to remove on reboot\ndel(): attempting to delete " + folder +
                             "free.exe\ndel(): successfully deleted " + folder + "free.exe\n" +
                             "DeleteDir(): Unable to remove directory " + folder + ": " +
                             GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n");
    // Only the file waits for the restart; folders are never scheduled.
    EXPECT_EQ(qbx::PendingRenames(), (std::vector<std::string>{"\\??\\" + folder + "busy.dll", ""}));
}

TEST_F(FolderWalk, ListDirGivesTheFilesInWalkOrder)
{
    const std::string folder = scratch + "list\\";
    qbx::WriteFile(folder + "a.exe", "");
    qbx::WriteFile(folder + "b.dll", "");
    qbx::WriteFile(folder + "c\\d.exe", "");
    qbx::WriteFile(folder + "e.exe\\f.txt", "");
    qbx::WriteFile(folder + "e.exe\\g\\h.dll", "");
    // An empty folder adds nothing to the list.
    qbx::MakeDirs(folder + "empty\\");
    struct Case {
        const char* pattern;
        Paths expected;
    };
    const Case cases[] = {
        {"*",
         {folder + "a.exe", folder + "b.dll", folder + "c\\d.exe", folder + "e.exe\\f.txt", folder + "e.exe\\g\\h.dll"}},
        // A subfolder is walked only when its own name matches, and then whole.
        {"*.exe", {folder + "a.exe", folder + "e.exe\\f.txt", folder + "e.exe\\g\\h.dll"}},
        {"b.dll", {folder + "b.dll"}},
    };
    SetLogLevel(4);
    for (const Case& c : cases) {
        // The path with and without the final separator must give the same list.
        for (const std::string& dir : {folder, scratch + "list"}) {
            SCOPED_TRACE(std::string(c.pattern) + " in " + dir);
            EXPECT_EQ(ListDir(dir, c.pattern), c.expected);
        }
    }
    EXPECT_EQ(TakeOut(), "");
    // A successful listing writes nothing to the log, even at level 4.
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(FolderWalk, ListDirWithoutMatchesLogsAndGivesNothing)
{
    qbx::WriteFile(scratch + "dlls\\b.dll", "");
    // A folder with no match and a missing folder both give an empty list and the same record.
    for (const std::string& dir : {scratch + "dlls\\", scratch + "missing\\"}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(ListDir(dir, "*.exe"), Paths());
        EXPECT_EQ(TakeLog(), "ListDir(): Unable to retrieve HANDLE from FindFirstFile()\n");
    }
    EXPECT_EQ(TakeOut(), "");
}

// A walk from the top of a drive would reach every file on it. The probe file
// is the only entry the pattern could match, should the refusal fail.
TEST_F(FolderWalk, NeitherWalkStartsAtADriveRootOrFromNothing)
{
    const std::string probe = "qbx-walk-probe.txt";
    // The probe is the only entry at the drive root that the pattern could match, so a walk that
    // was not refused would reach it.
    qbx::WriteFile("C:\\" + probe, "probe");
    struct Case {
        std::string dir;
        std::string refusal;   // the record's text after the walk's name
    };
    // The refusal quotes the path with a separator added, so "c:" appears as "c:\\", and a ".."
    // step that leads back to the root, or the top of a network share, counts as a drive root.
    const Case cases[] = {
        {"", "Refusing to walk an empty folder path"},
        {"C:\\", "Refusing to walk the drive root C:\\"},
        {"c:", "Refusing to walk the drive root c:\\"},
        {"\\", "Refusing to walk the drive root \\"},
        {"C:\\windows\\..", "Refusing to walk the drive root C:\\windows\\..\\"},
        {"\\\\server\\share", "Refusing to walk the drive root \\\\server\\share\\"},
    };
    SetLogLevel(4);
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.dir + "\"");
        EXPECT_FALSE(DeleteDir(c.dir, probe));
        EXPECT_EQ(TakeLog(), "DeleteDir(): " + c.refusal + "\n");
        EXPECT_EQ(ListDir(c.dir, probe), Paths());
        EXPECT_EQ(TakeLog(), "ListDir(): " + c.refusal + "\n");
        EXPECT_EQ(TakeOut(), "");
        // The probe survives every case, so neither walk reached the root.
        EXPECT_TRUE(qbx::FileThere("C:\\" + probe));
    }
}

} // namespace
