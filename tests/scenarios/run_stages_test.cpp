/*
 * Plants one trigger for each later stage of a run, then answers "y" on standard input. It checks
 * the exact order of the console's finding lines, the DisableTaskMgr repair in the registry, and
 * the log's closing record.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;

// One finding for each of the later stages: the win.ini, profilesbyte,
// Oscarbot, mstc and Desktop page routines, the listed autostart values, the
// sweep, the buddy profiles and the repairs, met in that order.
TEST(RunStages, TheLaterStagesInTheirOrder)
{
    const std::string windows = qbx::WindowsDir();
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string loaded = "C:\\startup\\loaded.exe";
    qbx::WriteFile(loaded, "x");
    // A "load" value under the NT Windows key is what the win.ini stage reads; its program exists
    // so it can be quarantined.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "load", loaded);
    // An empty msbootini gives only the profilesbyte notice; the autostart-list stage later
    // deletes the value.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, run, "msbootini", "");
    // A taskmgr.exe at the drive root is the trigger for the "Bogus taskmgr.exe" finding.
    qbx::WriteFile("C:\\taskmgr.exe", "x");
    const std::string mstc = windows + "system32\\mstc.exe";
    qbx::WriteFile(mstc, "x");
    const std::string page = windows + "privacy_danger\\index.htm";
    qbx::WriteFile(page, "x");
    qbx::SetRegString(HKEY_CURRENT_USER, run, "amazingwin", "");
    const std::string hit = windows + "frmwrk32.exe";
    qbx::WriteFile(hit, "x");
    // The DataPath and the alice user key make the buddy-profile stage look for C:\AIM
    // Data\alice\info.htm and ask about alice.
    const std::string aim = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\";
    qbx::SetRegString(HKEY_CURRENT_USER, aim + "Misc", "DataPath", "C:\\AIM Data");
    qbx::SetRegString(HKEY_CURRENT_USER, aim + "Users\\alice", "", "");
    qbx::WriteFile("C:\\AIM Data\\alice\\info.htm", "x");
    const std::string policies = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    qbx::SetRegString(HKEY_CURRENT_USER, policies, "DisableTaskMgr", "1");

    qbx::RunOptions options;
    // The single "y" answers the profile question for alice; the final prompt then meets the end
    // of input.
    options.input = "y\n";
    qbx::RunResult result = qbx::RunQuibex(options);
    // HKCU's amazingwin is deleted before HKLM's msbootini, and the profile answer follows the
    // sweep's quarantine line on the same console line.
    EXPECT_EQ(FindingLines(result.out),
              Crlf("win.ini \"load\" value found, removing...\n" + loaded +
                   " quarantined\n"
                   "You have the 'profilesbyte' virus. Please make sure you are running Quibex\n"
                   "in Safe Mode to effectively remove the virus. See\n"
                   "http://www.quibex.example/safemode.html for instructions.\n"
                   "Bogus taskmgr.exe detected. Removing...\n"
                   "C:\\taskmgr.exe quarantined\n"
                   "attempting to delete " + mstc + "\nsuccessfully deleted " + mstc + "\n" + page +
                   " quarantined\n"
                   "Deleted registry value \"amazingwin\"\n"
                   "Deleted registry value \"msbootini\"\n" +
                   hit + " quarantined\nWould you like to edit the profile for user alice? (y/n): Profile cleaned for "
                         "alice\n"));
    // After the repairs, GetRegString must return an empty string for DisableTaskMgr.
    EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, policies, "DisableTaskMgr"), std::string());
    // The sweep's finding offers a restart, which no display can answer.
    const std::string log = qbx::ReadLog();
    // 26 is the length of "Reboot cancelled by user\r\n": 24 characters plus CR LF, so this must
    // be the last record.
    EXPECT_EQ(log.substr(log.size() - 26), "Reboot cancelled by user\r\n");
}

} // namespace
