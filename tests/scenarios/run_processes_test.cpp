/*
 * Covers the steps that end processes and delete a Run value around the removal routines: closing
 * AIM copies before the search, ending listed downloaded programs, and removing the "Windows
 * System32" Run value under both hives. Tests put lines printed before the search heading in
 * ExpectedRun's first argument and findings lines in its second, matching where the log places
 * them. LogWithoutVersion cuts the build-dependent version records off so that whole logs can be
 * compared.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;

// The search record, then what the removal routines and the Userinit repair
// log on a clean machine.
const std::string kSearchRecord = qbx::kSearchRecord + qbx::CleanRoutineRecords() + qbx::UserinitSkipRecord();
const std::string kClosingRecords = qbx::kClosingRecords;

std::string LogWithoutVersion(const std::string& log)
{
    // Drops the version records, which change with every build.
    size_t search = log.find(kSearchRecord);
    // A log without the search record comes back whole, so the comparison fails and shows it.
    return search == std::string::npos ? log : log.substr(search);
}

TEST(RunClosesAim, AimFromAIM95IsEndedByItsPathAndAnotherByName)
{
    const std::string aim95 = "C:\\Program Files\\AIM95\\aim.exe";
    // Upper-case name outside the AIM95 folder, for the by-name kill.
    const std::string other = "C:\\Games\\chat\\AIM.EXE";
    qbx::RunningProgram first = qbx::StartPlanted(aim95);
    qbx::RunningProgram second = qbx::StartPlanted(other);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(first.WaitEnded());
    EXPECT_TRUE(second.WaitEnded());
    // The AIM95 copy is reported by full path and the other by bare name, in that order.
    EXPECT_EQ(qbx::MaskVersion(run.out),
              qbx::ExpectedRun("First, closing any running copies of AOL Instant Messenger (aim.exe):\n" + aim95 +
                                   " successfully terminated.\naim.exe successfully terminated.\n",
                               ""));
    // Kill records come before the search record, so what follows it is exactly as long as on a
    // clean run.
    EXPECT_EQ(LogWithoutVersion(qbx::ReadLog()).size(), (kSearchRecord + kClosingRecords).size());
    std::string log = qbx::ReadLog();
    EXPECT_NE(log.find("First, closing any running copies of AOL Instant Messenger (aim.exe):\r\nKillProcByName(): " +
                       aim95 + " successfully terminated.\r\nKillProcByName(): aim.exe successfully terminated.\r\n" +
                       kSearchRecord),
              std::string::npos)
        << log;
}

TEST(RunClosesAim, AimFromTheUsualFolderIsEndedOnce)
{
    const std::string aim = "C:\\Program Files\\Aim\\aim.exe";
    qbx::RunningProgram program = qbx::StartPlanted(aim);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(program.WaitEnded());
    // A single terminated line shows the copy in the usual folder is not ended a second time by
    // name.
    EXPECT_EQ(qbx::MaskVersion(run.out),
              qbx::ExpectedRun("First, closing any running copies of AOL Instant Messenger (aim.exe):\n" + aim +
                                   " successfully terminated.\n",
                               ""));
}

TEST(RunClosesAim, NothingWhenAimIsNotRunning)
{
    // An installed but idle AIM is left alone.
    qbx::PlantProgram("C:\\Program Files\\AIM95\\aim.exe");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_EQ(LogWithoutVersion(qbx::ReadLog()), kSearchRecord + kClosingRecords);
    EXPECT_TRUE(qbx::FileThere("C:\\Program Files\\AIM95\\aim.exe"));
}

TEST(RunEndsDownloadedPrograms, EachListedNameIsEndedInListOrder)
{
    qbx::RunningProgram csvas = qbx::StartPlanted("C:\\downloads\\csvas.exe");
    qbx::RunningProgram pic = qbx::StartPlanted("C:\\downloads\\pic[1].pif");
    qbx::RunningProgram pics = qbx::StartPlanted("C:\\downloads\\PICS[1].EXE");
    // pics[2].exe is not a listed name, so it must keep running.
    qbx::RunningProgram unlisted = qbx::StartPlanted("C:\\downloads\\pics[2].exe");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(csvas.WaitEnded());
    EXPECT_TRUE(pic.WaitEnded());
    EXPECT_TRUE(pics.WaitEnded());
    EXPECT_TRUE(unlisted.Running());
    // Kills follow the list's order, not start order, and PICS[1].EXE is reported as pics[1].exe.
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::ExpectedRun("",
                                                          "pic[1].pif successfully terminated.\n"
                                                          "csvas.exe successfully terminated.\n"
                                                          "pics[1].exe successfully terminated.\n"));
    EXPECT_EQ(LogWithoutVersion(qbx::ReadLog()), kSearchRecord +
                                                     "KillProcByName(): pic[1].pif successfully terminated.\r\n"
                                                     "KillProcByName(): csvas.exe successfully terminated.\r\n"
                                                     "KillProcByName(): pics[1].exe successfully terminated.\r\n" +
                                                     kClosingRecords);
}

TEST(RunRemovesWindowsSystem32Value, UnderEveryHive)
{
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The two values have different data, so the match is on the value name.
    qbx::SetRegString(HKEY_CURRENT_USER, run, "Windows System32", "C:\\windows\\system32\\csvas.exe");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, run, "Windows System32", "csvas.exe");
    // A neighbouring name that differs by one character must survive.
    qbx::SetRegString(HKEY_CURRENT_USER, run, "Windows System33", "keep me");
    qbx::RunResult result = qbx::RunQuibex();
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, run, "Windows System32"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, run, "Windows System32"));
    EXPECT_TRUE(qbx::RegValueThere(HKEY_CURRENT_USER, run, "Windows System33"));
    EXPECT_EQ(qbx::MaskVersion(result.out), qbx::ExpectedRun("",
                                                             "Registry value \"Windows System32\" removed.\n"
                                                             "Registry value \"Windows System32\" removed.\n"));
    // The log shows the HKLM value removed before the HKCU one.
    EXPECT_EQ(LogWithoutVersion(qbx::ReadLog()),
              kSearchRecord + "RegDeleteRunKey() removed key: HKLM\\" + run +
                  "\\Windows System32\r\n"
                  "RegDeleteRunKey() removed key: HKCU\\" + run + "\\Windows System32\r\n" + kClosingRecords);
}

} // namespace
