/*
 * Tests the win.ini stage. It covers the "load" and "run" values under the NT Windows key and the
 * msbootini Run value, with their programs running, and checks that they are ended and
 * quarantined. It also covers an empty msbootini, which only gets the notice and is left to the
 * later autostart-value list.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

const std::string kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// This is printed whenever msbootini exists, even when it is empty.
const std::string kProfilesbyteNotice =
    "You have the 'profilesbyte' virus. Please make sure you are running Quibex\n"
    "in Safe Mode to effectively remove the virus. See\n"
    "http://www.quibex.example/safemode.html for instructions.\n";

// load, then run, then msbootini, each with its running program.
TEST(WinIni, TheThreeValuesInTheRun)
{
    const std::string loaded = "C:\\startup\\loaded.exe";
    const std::string ran = "C:\\startup\\ran.exe";
    const std::string booted = "C:\\startup\\msboot.exe";
    qbx::RunningProgram first = qbx::StartPlanted(loaded);
    qbx::RunningProgram second = qbx::StartPlanted(ran);
    qbx::RunningProgram third = qbx::StartPlanted(booted);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", loaded);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", ran);
    // The trailing argument must be dropped to find the program named by msbootini.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "msbootini", booted + " -boot");
    qbx::RunResult run = qbx::RunQuibex();

    EXPECT_TRUE(first.WaitEnded());
    EXPECT_TRUE(second.WaitEnded());
    EXPECT_TRUE(third.WaitEnded());
    for (const std::string& program : {loaded, ran, booted})
        EXPECT_FALSE(qbx::FileThere(program)) << program;
    // The expected names are in alphabetical order, not in the load, run, msbootini order of
    // quarantine.
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"loaded.exe", "msboot.exe", "ran.exe"}));
    // The win.ini values stay, empty; msbootini goes.
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load"), "");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "msbootini"));

    // For msbootini the notice comes first, then the deletion, the end of the program and the
    // quarantine.
    EXPECT_EQ(FindingLines(run.out),
              Crlf("win.ini \"load\" value found, removing...\n" + loaded + " successfully terminated.\n" + loaded +
                   " quarantined\nwin.ini \"run\" value found, removing...\n" + ran + " successfully terminated.\n" +
                   ran + " quarantined\n" + kProfilesbyteNotice + "Deleted registry value \"msbootini\"\n" + booted +
                   " successfully terminated.\n" + booted + " quarantined\n"));
    const std::string msbootini = "HKLM\\" + kRun + "\\msbootini";
    std::string log = qbx::ReadLog();
    // The log writes "found, path:" for the win.ini values, where the console writes "found,
    // removing...".
    EXPECT_EQ(FindingRecords(log),
              Crlf("win.ini \"load\" value found, path: " + loaded + "\nKillProcByName(): " + loaded +
                   " successfully terminated.\nquarantine(): " + loaded + " quarantined\n"
                   "win.ini \"run\" value found, path: " + ran + "\nKillProcByName(): " + ran +
                   " successfully terminated.\nquarantine(): " + ran + " quarantined\n"
                   "RegKill(): Found " + msbootini + "\nRegKill(): Removed " + msbootini +
                   "\nRegKill(): \"Run\" key msbootini found, removing value \"" + booted + "\"\nKillProcByName(): " +
                   booted + " successfully terminated.\nFile::Quarantine(): attempting to quarantine " + booted +
                   "\nquarantine(): " + booted + " quarantined\n"));
    // Nothing that asks for a restart.
    EXPECT_EQ(log.find("Reboot"), std::string::npos);
}

// An empty msbootini gets the notice only; the listed autostart values then
// take it.
TEST(WinIni, AnEmptyMsbootiniIsLeftToTheAutostartList)
{
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "msbootini", "");
    // An empty "run" value produces no finding and is left as an empty string.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", "");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "msbootini"));
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");
    // With empty data there is no program to end or quarantine, so only the notice and the
    // deletion line appear.
    EXPECT_EQ(FindingLines(run.out), Crlf(kProfilesbyteNotice + "Deleted registry value \"msbootini\"\n"));
    const std::string msbootini = "HKLM\\" + kRun + "\\msbootini";
    // The RegRunKeyExist record first, and the empty quotes, show that the autostart list removed
    // the value.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf("RegRunKeyExist(): Found " + msbootini + "\nRegKill(): Found " + msbootini +
                   "\nRegKill(): Removed " + msbootini + "\nRegKill(): \"Run\" key msbootini found, removing value \"\"\n"));
}

} // namespace
