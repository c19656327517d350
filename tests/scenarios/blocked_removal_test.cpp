#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/run_output.h"
#include "support/scenario.h"
#include "toolkit/log.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex("[.()\\\\*?\\[\\]+^$|{}]"), "\\$&");
}

// An infection that keeps its own file open with no sharing cannot hide it:
// the sweep finds it, and the move that cannot be made now waits for the
// restart.
TEST(BlockedRemoval, AListedFileHeldWithoutSharingIsFoundAndQuarantinedAtTheRestart)
{
    const std::string path = qbx::WindowsDir() + "frmwrk32.exe";
    qbx::WriteFile(path, "x");
    qbx::RunningProgram holder = qbx::HoldFile(path, 0);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(holder.Running());
    EXPECT_TRUE(qbx::FileThere(path));
    EXPECT_EQ(FindingLines(run.out), Crlf("Error quaranting " + path + ". Please run the tool in Safe Mode\n" + path +
                                          " will be quarantined on reboot\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(path + " found, attempting to remove...\nquarantine(): " + path + " could not be quarantined: " +
                   GetErrorText(ERROR_SHARING_VIOLATION) + ", will attempt to remove on reboot\nquarantine(): " + path +
                   " set to quarantine on reboot\n"));
    const std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "\\??\\" + path);
    EXPECT_TRUE(std::regex_match(
        pending[1], std::regex("!?" + Escaped("\\??\\" + qbx::DesktopDir() + "quibex_quarantine\\") + "[0-9]+_frmwrk32\\.exe\\.bak")))
        << pending[1];
}

// A file where the quarantine folder goes: that folder can never be made, so
// the sweep deletes what it finds, as it does when the Desktop is missing,
// instead of scheduling moves into a folder that can never be there.
TEST(BlockedRemoval, AFileInThePlaceOfTheQuarantineFolderTurnsTheSweepIntoDeletions)
{
    const std::string blocker = qbx::DesktopDir() + "quibex_quarantine";
    qbx::WriteFile(blocker, "in the way");
    const std::string path = qbx::WindowsDir() + "frmwrk32.exe";
    qbx::WriteFile(path, "x");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::FileThere(path));
    EXPECT_EQ(qbx::ReadFile(blocker), "in the way");
    EXPECT_TRUE(qbx::PendingRenames().empty());
    EXPECT_EQ(FindingLines(run.out), Crlf("Error creating quarantine directory! falling back on delete method\n"
                                          "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(path + " found, attempting to remove...\n"
                          "quarantine(): Error creating quarantine directory. Using delete method instead\n"
                          "del(): attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n"));
}

} // namespace
