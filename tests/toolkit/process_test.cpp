/*
 * Tests process lookup and termination by starting planted programs under the fixture's scratch
 * folder and running FindProcByName, KillProcByName and KillProcByPID against them. A name matches
 * by bare file name or by full path, without regard to case, and the console and log text of each
 * call is compared exactly. KillProcByName ends only the first match in the order the system lists
 * processes. For that reason the twin test reads that order before it kills anything.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "support/toolkit_fixture.h"
#include "toolkit/process.h"

namespace {

using Processes = qbx::ToolkitTest;

TEST_F(Processes, FindByFileNameOrFullPathWithoutRegardToCase)
{
    // The folder has a blank and mixed case, so full-path matching is exercised on such a path.
    const std::string path = scratch + "Program Files\\AIM\\aim.exe";
    qbx::RunningProgram aim = qbx::StartPlanted(path);
    ASSERT_TRUE(aim.Running());
    // Each spelling, three by file name and one by full path, must find exactly the one planted
    // process.
    for (const std::string& name : {std::string("aim.exe"), std::string("AIM.EXE"), std::string("Aim.Exe"), path}) {
        PidList found = FindProcByName(name);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0], static_cast<int>(aim.Pid()));
    }
    std::string upper = path;
    // Upper-cases the whole path in place, showing that full paths also match without regard to
    // case.
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(FindProcByName(upper).size(), 1u);

    // The same file name in another folder, as a full path, is another program.
    EXPECT_TRUE(FindProcByName(scratch + "elsewhere\\aim.exe").empty());
    // Matching is exact on the whole name: an empty name, the name without its extension and a
    // wildcard all find nothing.
    EXPECT_TRUE(FindProcByName("").empty());
    EXPECT_TRUE(FindProcByName("aim").empty());
    EXPECT_TRUE(FindProcByName("*.exe").empty());
}

TEST_F(Processes, FindLogsItsSearch)
{
    const std::string path = scratch + "seek.exe";
    qbx::RunningProgram program = qbx::StartPlanted(path);
    // Level 3 must log a header naming the search and the line for the match.
    SetLogLevel(3);
    PidList found = FindProcByName("seek.exe");
    ASSERT_EQ(found.size(), 1u);
    std::string log = TakeLog();
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "FindProcByName(seek.exe):\n");
    EXPECT_NE(log.find("FindProcByName(): found seek.exe PID of " + std::to_string(program.Pid()) + "\n"),
              std::string::npos)
        << log;
    // The search stops at the match: it is the last record.
    EXPECT_EQ(log.substr(log.size() - 1), "\n");
    // If any record followed the match, the last "FindProcByName" would lie after the last
    // "found", so equal positions show the search stopped at the match.
    EXPECT_EQ(log.rfind("FindProcByName(): found"), log.rfind("FindProcByName"));

    // Level 4 adds a line for each PID visited and the module path read for it.
    SetLogLevel(4);
    FindProcByName("seek.exe");
    log = TakeLog();
    EXPECT_NE(log.find("FindProcByName(): checking PID: " + std::to_string(program.Pid()) + "\n"), std::string::npos);
    EXPECT_NE(log.find("FindProcByName(): GetModuleFileNameEx() found: " + path + "\n"), std::string::npos);
}

TEST_F(Processes, KillByNameEndsTheFirstMatchOnly)
{
    const std::string first = scratch + "one\\twin.exe";
    const std::string second = scratch + "two\\twin.exe";
    qbx::RunningProgram one = qbx::StartPlanted(first);
    qbx::RunningProgram two = qbx::StartPlanted(second);
    // The first match is the first that the system lists, whichever started
    // first.
    const std::vector<DWORD> ids = qbx::ProcessIds();
    const auto oneAt = std::find(ids.begin(), ids.end(), one.Pid());
    const auto twoAt = std::find(ids.begin(), ids.end(), two.Pid());
    ASSERT_TRUE(oneAt != ids.end() && twoAt != ids.end());
    // a is the twin listed earlier, which the first kill must end. b must keep running until the
    // second kill.
    const qbx::RunningProgram& a = oneAt < twoAt ? one : two;
    const qbx::RunningProgram& b = oneAt < twoAt ? two : one;
    EXPECT_TRUE(KillProcByName("twin.exe"));
    EXPECT_TRUE(a.WaitEnded());
    EXPECT_TRUE(b.Running());
    EXPECT_EQ(TakeOut(), "twin.exe successfully terminated.\n");
    EXPECT_EQ(TakeLog(), "KillProcByName(): twin.exe successfully terminated.\n");

    // The upper-case call finds the remaining twin. Console and log echo the name as it was given.
    EXPECT_TRUE(KillProcByName("TWIN.EXE"));
    EXPECT_TRUE(b.WaitEnded());
    EXPECT_EQ(TakeOut(), "TWIN.EXE successfully terminated.\n");
    EXPECT_EQ(TakeLog(), "KillProcByName(): TWIN.EXE successfully terminated.\n");

    SetLogLevel(4);
    // With both twins gone, the call fails and prints nothing. Its log starts with an entry line
    // and ends with a not-found line.
    EXPECT_FALSE(KillProcByName("twin.exe"));
    EXPECT_EQ(TakeOut(), "");
    std::string log = TakeLog();
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "KillProcByName(): entering call to KillProcByName() for twin.exe\n");
    // Searching back from just before the final newline finds where the last line starts.
    EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "KillProcByName(): Process twin.exe was not found\n");
}

TEST_F(Processes, KillByFullPathInAnyCase)
{
    const std::string path = scratch + "Evil Dir\\payload.exe";
    qbx::RunningProgram program = qbx::StartPlanted(path);
    std::string lower = path;
    // Lower-casing a full path that has a blank in a folder shows that path-form names also match
    // without regard to case.
    CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    SetLogLevel(3);
    EXPECT_TRUE(KillProcByName(lower));
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_EQ(TakeOut(), lower + " successfully terminated.\n");
    std::string log = TakeLog();
    // The PID-level termination line comes straight before the name-level success line.
    EXPECT_NE(log.find("KillProcByPID(): process with PID " + std::to_string(program.Pid()) + " terminated\n" +
                       "KillProcByName(): " + lower + " successfully terminated.\n"),
              std::string::npos)
        << log;
}

TEST_F(Processes, KillByPidRefusesNegativeIdsAndReportsFailures)
{
    SetLogLevel(3);
    // A negative PID is refused before any system call.
    EXPECT_FALSE(KillProcByPID(-1));
    EXPECT_EQ(TakeLog(), "KillProcByPID(): Invalid PID given (less than zero)\n");
    // PID 0 passes that check but cannot be opened, so the OpenProcess failure is logged with some
    // error text after the prefix.
    EXPECT_FALSE(KillProcByPID(0));
    std::string log = TakeLog();
    EXPECT_EQ(log.substr(0, std::strlen("KillProcByPID(): failed on OpenProcess(): ")),
              "KillProcByPID(): failed on OpenProcess(): ");
    // Being longer than the bare prefix plus the newline shows that some error text was written.
    EXPECT_GT(log.size(), std::strlen("KillProcByPID(): failed on OpenProcess(): \n"));

    // The caller reads the error of the failed call, not one the log write
    // left behind.
    SetLastError(0);
    // This gets the error OpenProcess itself gives for PID 0, to compare with what KillProcByPID
    // leaves behind.
    HANDLE idle = OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0);
    DWORD openError = GetLastError();
    ASSERT_EQ(idle, nullptr);
    // Clearing the error first means a stale value cannot pass for the right one.
    SetLastError(0);
    EXPECT_FALSE(KillProcByPID(0));
    EXPECT_EQ(GetLastError(), openError);
    EXPECT_EQ(TakeLog(), "KillProcByPID(): failed on OpenProcess(): " + GetErrorText(openError) + "\n");

    qbx::RunningProgram program = qbx::StartPlanted(scratch + "byid.exe");
    // A live program ended by its PID logs only the termination line and prints nothing.
    EXPECT_TRUE(KillProcByPID(static_cast<int>(program.Pid())));
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_EQ(TakeLog(), "KillProcByPID(): process with PID " + std::to_string(program.Pid()) + " terminated\n");
    EXPECT_EQ(TakeOut(), "");
}

} // namespace
