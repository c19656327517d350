#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::MaskVersion;

// A clean interactive run whose log cannot be written: the one line comes at
// the first record, the version record right after the banner.
std::string RunWithUnwritableLog(const std::string& logPath)
{
    return qbx::kBanner + qbx::Crlf("Unable to write the log file " + logPath + "\n") + qbx::kPrivilegeLines +
           qbx::kSearchLines + qbx::kClosingLines + qbx::kEnterPrompt;
}

TEST(UnwritableLog, IsSaidOnceAndTheRunGoesOn)
{
    const std::string scratch = qbx::MakeScratchDir();   // ends in "\"
    const std::string folder = scratch.substr(0, scratch.size() - 1);
    // -l names a folder whose Quibex.log is itself a folder.
    qbx::MakeDirs(scratch + "Quibex.log\\");
    qbx::WriteFile(scratch + "held.log", "earlier\r\n");
    qbx::RunningProgram holder = qbx::HoldFile(scratch + "held.log", 0);
    struct Case {
        std::vector<std::string> args;
        std::string logPath;
    };
    const Case cases[] = {
        {{"-l", folder}, scratch + "Quibex.log"},
        // The folder exists for the parser, which splits at "\" only; Windows
        // also splits at "/", and finds no folder "missing".
        {{"-l", scratch + "missing/run.log"}, scratch + "missing/run.log"},
        // Another program holds the log open with no sharing.
        {{"-l", scratch + "held.log"}, scratch + "held.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logPath);
        qbx::RunOptions options;
        options.args = c.args;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), RunWithUnwritableLog(c.logPath));
    }
    EXPECT_TRUE(qbx::DirThere(scratch + "Quibex.log"));
    EXPECT_FALSE(qbx::DirThere(scratch + "missing"));
    EXPECT_TRUE(holder.Running());
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
}

// With -n there is no log, and so nothing to say about one.
TEST(UnwritableLog, NoLogSaysNothing)
{
    const std::string scratch = qbx::MakeScratchDir();
    const std::string folder = scratch.substr(0, scratch.size() - 1);
    qbx::MakeDirs(scratch + "Quibex.log\\");
    const std::vector<std::string> argLists[] = {
        {"-n"},
        {"-l", folder, "-n"},
    };
    for (const std::vector<std::string>& args : argLists) {
        qbx::RunOptions options;
        options.args = args;
        options.env["USERPROFILE"] = "C:\\no such profile";
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    }
}

} // namespace
