/*
 * Tests quarantine(), del() and the File record's Quarantine and Delete on real files under the
 * fixture's scratch folder and a quarantine folder on the Desktop. A successful quarantine moves
 * the file into that folder under a name made of digits, an underscore, the original file name and
 * ".bak". A file held open is instead scheduled as a rename at restart, which qbx::PendingRenames
 * reads back as source and target pairs. When the folder cannot be made, quarantine falls back on
 * deletion and returns false. The verbose flag changes the console text in these cases, not the
 * log.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/toolkit_fixture.h"
#include "toolkit/file.h"
#include "toolkit/system_paths.h"

namespace {

class Quarantine : public qbx::ToolkitTest {
protected:
    // desktopDir must end in a separator for this to name a folder inside the Desktop.
    std::string Folder() const { return SystemPaths::GetInstance()->desktopDir + "quibex_quarantine"; }

    // The names in the quarantine folder.
    std::vector<std::string> Quarantined() const { return qbx::FolderEntries(Folder() + "\\*"); }
};

TEST_F(Quarantine, MovesTheFileIntoANewFolderUnderItsNumberedName)
{
    // The folder must not exist yet, so the move has to create it.
    ASSERT_FALSE(qbx::DirThere(Folder()));
    const std::string path = scratch + "mstc.exe";
    qbx::WriteFile(path, "infected");
    // Read-only and hidden attributes must not stop the move.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    SetLogLevel(4);
    EXPECT_TRUE(quarantine(path, true));
    EXPECT_FALSE(qbx::FileThere(path));
    std::vector<std::string> names = Quarantined();
    ASSERT_EQ(names.size(), 1u);
    // The prefix is a number with no leading zeros, as in 0_mstc.exe.bak or 1712_mstc.exe.bak. The
    // original name is kept and ".bak" is added.
    EXPECT_TRUE(std::regex_match(names[0], std::regex("(0|[1-9][0-9]*)_mstc\\.exe\\.bak"))) << names[0];
    EXPECT_EQ(qbx::ReadFile(Folder() + "\\" + names[0]), "infected");
    EXPECT_EQ(TakeOut(), path + " quarantined\n");
    // Level 4 adds the entering line before the result line.
    EXPECT_EQ(TakeLog(), "Now entering quarantine() for " + path + "\nquarantine(): " + path + " quarantined\n");
}

TEST_F(Quarantine, QuietQuarantinePrintsNothing)
{
    qbx::WriteFile(scratch + "info.htm", "x");
    // Quiet mode prints nothing but still logs the result.
    EXPECT_TRUE(quarantine(scratch + "info.htm", false));
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "quarantine(): " + scratch + "info.htm quarantined\n");
}

TEST_F(Quarantine, SameNameTwiceInOneSecondGetsTwoNames)
{
    // The three names clash without regard to case. They are quarantined back to back and must get
    // three distinct names, so none overwrites another.
    qbx::WriteFile(scratch + "one\\x.exe", "first");
    qbx::WriteFile(scratch + "two\\x.exe", "second");
    qbx::WriteFile(scratch + "three\\X.EXE", "third");
    EXPECT_TRUE(quarantine(scratch + "one\\x.exe", true));
    EXPECT_TRUE(quarantine(scratch + "two\\x.exe", true));
    EXPECT_TRUE(quarantine(scratch + "three\\X.EXE", true));
    std::vector<std::string> names = Quarantined();
    ASSERT_EQ(names.size(), 3u);
    // Contents identify each file, since the numbered names cannot be predicted.
    std::set<std::string> contents;
    for (const std::string& name : names)
        contents.insert(qbx::ReadFile(Folder() + "\\" + name));
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second", "third"}));
    EXPECT_EQ(TakeOut(), scratch + "one\\x.exe quarantined\n" + scratch + "two\\x.exe quarantined\n" + scratch +
                             "three\\X.EXE quarantined\n");
}

TEST_F(Quarantine, AFileInUseIsQuarantinedAtTheRestart)
{
    const std::string path = scratch + "busy.exe";
    qbx::WriteFile(path, "x");
    // Sharing only reads keeps the file from being moved or deleted while this handle is open.
    UniqueFile held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    EXPECT_TRUE(quarantine(path, true));
    // The call succeeds even though the file stays in place until the restart.
    EXPECT_TRUE(qbx::FileThere(path));

    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "\\??\\" + path);
    EXPECT_TRUE(std::regex_match(pending[1], std::regex("!?\\\\\\?\\?\\\\" +
                                                        std::regex_replace(Folder(), std::regex("\\\\"), "\\\\") +
                                                        "\\\\[0-9]+_busy\\.exe\\.bak")))
        << pending[1];

    std::string out = TakeOut();
    EXPECT_EQ(out, "Error quaranting " + path + ". Please run the tool in Safe Mode\n" + path +
                       " will be quarantined on reboot\n");
    std::string log = TakeLog();
    // The text between the colon and the comma comes from the system, so it is matched loosely.
    EXPECT_TRUE(std::regex_match(log, std::regex("quarantine\\(\\): .*busy\\.exe could not be quarantined: .+, will "
                                                 "attempt to remove on reboot\nquarantine\\(\\): .*busy\\.exe set to "
                                                 "quarantine on reboot\n")))
        << log;
}

TEST_F(Quarantine, AScheduledTargetIsNotHandedOutTwice)
{
    qbx::WriteFile(scratch + "a\\same.exe", "a");
    qbx::WriteFile(scratch + "b\\same.exe", "b");
    UniqueFile heldA(CreateFileA((scratch + "a\\same.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    UniqueFile heldB(CreateFileA((scratch + "b\\same.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(quarantine(scratch + "a\\same.exe", false));
    // Neither move has happened yet, so no file stands at the first target. The two scheduled
    // targets must still differ.
    EXPECT_TRUE(quarantine(scratch + "b\\same.exe", false));
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 4u);
    // Entries come as source then target, so entries 1 and 3 are the two targets.
    EXPECT_NE(pending[1], pending[3]);
}

TEST_F(Quarantine, NamesThatCannotStandInAFolder)
{
    // No separator after the first character: the file name part is ".".
    // Relative paths resolve against the current folder.
    char current[MAX_PATH];
    // Saves the current folder so it can be restored after the relative call.
    GetCurrentDirectoryA(MAX_PATH, current);
    SetCurrentDirectoryA(scratch.c_str());
    qbx::WriteFile(scratch + "rel.exe", "x");
    EXPECT_TRUE(quarantine("rel.exe", false));
    // Restored before any assertion, so a failure cannot leave later tests running in the scratch
    // folder.
    SetCurrentDirectoryA(current);
    std::vector<std::string> names = Quarantined();
    ASSERT_EQ(names.size(), 1u);
    // Because the name part is ".", the file arrives as, for example, 7_..bak.
    EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9]+_\\.\\.bak"))) << names[0];
}

TEST_F(Quarantine, AMissingFileIsAnErrorWithoutAConsoleLine)
{
    SetLogLevel(4);
    // A missing file fails without writing to the console.
    EXPECT_FALSE(quarantine(scratch + "gone.exe", true));
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "Now entering quarantine() for " + scratch + "gone.exe\nquarantine(): Attemtped to Quarantine "
                         "nonexistent file " + scratch + "gone.exe\n");
    // A failed call must not leave the quarantine folder behind.
    EXPECT_FALSE(qbx::DirThere(Folder()));
}

// The quarantine folder cannot be made without a Desktop folder, nor where a
// file of its name stands: the creation then fails with "already exists", but
// every move into the folder would fail, now and at the restart. Either way
// the file is deleted instead, and a file in the way is left alone.
TEST_F(Quarantine, AFolderThatCannotBeMadeTurnsIntoADeletion)
{
    const std::string desktop = SystemPaths::GetInstance()->desktopDir;
    const std::string path = scratch + "bad.exe";
    // The first pass removes the Desktop itself. The second recreates it and puts a file where the
    // folder would go.
    for (bool fileInTheWay : {false, true}) {
        SCOPED_TRACE(fileInTheWay ? "a file in the way" : "no Desktop");
        if (fileInTheWay) {
            qbx::MakeDirs(desktop);
            qbx::WriteFile(Folder(), "in the way");
        } else {
            // RemoveDirectoryA succeeds only on an empty folder, so the Desktop must be empty at
            // this point.
            ASSERT_TRUE(RemoveDirectoryA(desktop.c_str()));
        }
        for (bool verbose : {true, false}) {
            // Written again each round, because the fallback deletes it.
            qbx::WriteFile(path, "x");
            // Returns false even though the file is gone, since it was deleted rather than
            // quarantined.
            EXPECT_FALSE(quarantine(path, verbose));
            EXPECT_FALSE(qbx::FileThere(path));
            EXPECT_EQ(TakeOut(),
                      std::string(verbose ? "Error creating quarantine directory! falling back on delete method\n"
                                          : "") +
                          "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n");
            EXPECT_EQ(TakeLog(), "quarantine(): Error creating quarantine directory. Using delete method instead\ndel(): "
                                 "attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n");
        }
        EXPECT_FALSE(qbx::DirThere(Folder()));
        // Neither a move nor a deletion is left scheduled for the restart.
        EXPECT_TRUE(qbx::PendingRenames().empty());
    }
    // The file in the way keeps its content.
    EXPECT_EQ(qbx::ReadFile(Folder()), "in the way");
}

TEST_F(Quarantine, FileRecordGuardsTheWindowsShellInAnyCase)
{
    const std::string windowsDir = SystemPaths::GetInstance()->windowsDir;
    // The real shell must exist in the Windows folder for the guard to be tested.
    ASSERT_TRUE(qbx::FileThere(windowsDir + "explorer.exe"));
    // Three spellings are tried, and each log line names the path as Explorer.exe, so the guard
    // matches without regard to case.
    for (const char* spelling : {"Explorer.exe", "explorer.exe", "EXPLORER.EXE"}) {
        File shell;
        shell.SetPath(windowsDir + spelling);
        ASSERT_TRUE(shell.Exists());
        EXPECT_FALSE(shell.Quarantine());
        EXPECT_EQ(TakeLog(), "File::Quarantine(): prevented quarantine of " + windowsDir + "Explorer.exe\n");
        EXPECT_FALSE(shell.Delete());
        EXPECT_EQ(TakeLog(), "File::Delete(): prevented delete of " + windowsDir + "Explorer.exe\n");
    }
    // Neither call may have touched the shell.
    EXPECT_TRUE(qbx::FileThere(windowsDir + "explorer.exe"));
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(Quarantine, FileRecordQuarantinesThroughQuarantine)
{
    qbx::WriteFile(scratch + "x.exe", "x");
    File record;
    record.SetPath(scratch + "x.exe");
    // File::Quarantine logs its own attempt line, then hands over to quarantine(), whose result
    // line follows.
    EXPECT_TRUE(record.Quarantine());
    EXPECT_FALSE(qbx::FileThere(scratch + "x.exe"));
    EXPECT_EQ(TakeOut(), scratch + "x.exe quarantined\n");
    EXPECT_EQ(TakeLog(), "File::Quarantine(): attempting to quarantine " + scratch + "x.exe\nquarantine(): " + scratch +
                             "x.exe quarantined\n");
}

TEST_F(Quarantine, DelOfAFileInUseIsDoneAtTheRestart)
{
    const std::string path = scratch + "busy.dll";
    qbx::WriteFile(path, "x");
    UniqueFile held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // del returns true once the deletion is scheduled, even though the file is still present.
    EXPECT_TRUE(del(path, true));
    EXPECT_TRUE(qbx::FileThere(path));
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "\\??\\" + path);
    // An empty target in a pending pair means the file is deleted at the restart rather than
    // renamed.
    EXPECT_EQ(pending[1], "");
    EXPECT_EQ(TakeOut(), "attempting to delete " + path + "\nfailed to delete " + path + "\n" + path +
                             " will be removed on reboot\n");
    std::string log = TakeLog();
    EXPECT_TRUE(std::regex_match(log, std::regex("del\\(\\): attempting to delete .*busy\\.dll\ndel\\(\\): failed to "
                                                 "delete .*busy\\.dll: .+, will attempt to remove on reboot\ndel\\(\\): "
                                                 ".*busy\\.dll set to remove on reboot\n")))
        << log;
}

} // namespace
