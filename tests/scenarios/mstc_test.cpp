/*
 * Checks one cleaning routine from start to finish. A planted program is started from the system
 * folder, and a user key and a machine Run value naming that program are set before the cleaner
 * runs once. The test then expects the process to have ended and the file to be deleted outright
 * rather than quarantined. It also expects the leaf key to be removed while its parent stays, and
 * the Run value to be gone. Console and log output are compared whole, and the log records follow
 * the routine's order: key, Run value, process, file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kValue = "Microsoft Domain Controller";

TEST(Mstc, TheProgramItsValueAndItsKey)
{
    const std::string mstc = qbx::WindowsDir() + "system32\\mstc.exe";
    qbx::RunningProgram running = qbx::StartPlanted(mstc);
    // An empty value name with data "x" makes sure the key exists. Only this leaf key is expected
    // to go, so the parent check below tells the two apart.
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\GNU\\foo", "", "x");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, kValue, mstc);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(mstc));
    // The file is deleted outright, so the quarantine is expected to stay empty even though the
    // file is gone.
    EXPECT_TRUE(qbx::QuarantinedFileNames().empty());
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, "Software\\GNU\\foo"));
    EXPECT_TRUE(qbx::RegKeyThere(HKEY_CURRENT_USER, "Software\\GNU"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, kValue));
    EXPECT_EQ(FindingLines(run.out), Crlf("Registry value \"" + kValue +
                                          "\" removed.\n"
                                          "mstc.exe successfully terminated\n"
                                          "attempting to delete " + mstc + "\nsuccessfully deleted " + mstc + "\n"));
    // The log names the value by its full path under the short HKLM prefix. This one string is
    // reused for both the found record and the removed record.
    const std::string place = "HKLM\\" + kRun + "\\" + kValue;
    // Found, so the routine's clean-machine record is not there.
    EXPECT_EQ(qbx::AllFindingRecords(qbx::ReadLog()),
              Crlf("BlockRemove(): Now checking for Block-Checker: .5\nBlockRemove(): Block-Checker not found\n"
                   "IMNamesRemove(): Now checking for IMNames: .2\nIMNamesRemove(): IM Names not found\n"
                   "CleanMstc(): found mstc\n"
                   "RegKeyDelete(): HKCU\\Software\\GNU\\foo successfully removed.\n"
                   "CleanMstc(): successfully removed registry key HKCU\\Software\\GNU\\\n"
                   "RegRunKeyExist(): Found " + place + "\nCleanMstc(): found mstc.exe regkey\n"
                   "RegDeleteRunKey() removed key: " + place + "\nSearching for Process \"mstc.exe\"\n"
                   "CleanMstc(): \"mstc.exe\" found with FindProcByName, attempting to terminate\n"
                   "CleanMstc(): KillProcByPID successful\n"
                   "CleanMstc(): found " + mstc + "\ndel(): attempting to delete " + mstc +
                   "\ndel(): successfully deleted " + mstc + "\n") +
                  qbx::UserinitSkipRecord());
}

} // namespace
