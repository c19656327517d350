#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::CleanRunLogPattern;
using qbx::MaskVersion;

// Unattended and silent runs end without the prompt while their input stays
// open and empty: a run that waited would not end before its time is up.
// The spellings and combinations of -u and -s are applied in-process by the
// unit tests (RunCommandLine.UnattendedAndSilentOptions).
qbx::RunResult RunWithoutInput(const std::vector<std::string>& args)
{
    qbx::RunOptions options;
    options.args = args;
    options.keepInputOpen = true;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);
    return run;
}

// The banner carries the version text, and a run that does not hide its
// window logs nothing about it.
TEST(Console, UnattendedRunEndsWithoutThePrompt)
{
    qbx::RunResult run = RunWithoutInput({"-u"});
    std::smatch version;
    ASSERT_TRUE(std::regex_search(run.out, version, std::regex("\r\n\r\nVersion: ([^\r\n]*)\r\n-")));
    EXPECT_TRUE(std::regex_match(version[1].str(),
                                 std::regex("1\\.0\\.0\\.1 \\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)")))
        << version[1].str();
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(CleanRunLogPattern("6\\.1")))) << qbx::ReadLog();
}

// Without a display there is no console window: the title cannot be read,
// which the log records, and the run goes on to its end without the prompt.
TEST(Console, SilentRunWithoutAConsoleWindowLogsWhyAndGoesOn)
{
    RunWithoutInput({"/s"});
    std::string log = qbx::ReadLog();
    EXPECT_TRUE(std::regex_match(log, std::regex("GetMyHWND\\(\\): Unable to retrieve the current window title: [^\r\n]+\r\n"
                                                 "Unable to obtain current window handle!\r\n" +
                                                 CleanRunLogPattern("6\\.1"))))
        << log;
}

// The prompt waits for input and ends on its first character, with the input
// still open.
TEST(Console, InteractiveRunEndsOnOneCharacterOfInput)
{
    for (const char* input : {"x", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        qbx::RunOptions options;
        options.input = input;
        options.inputDelayMs = 1500;
        options.keepInputOpen = true;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_FALSE(run.endedBeforeInput);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    }
}

TEST(Console, InteractiveRunEndsAtTheEndOfInput)
{
    qbx::RunOptions options;
    options.inputDelayMs = 1500;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_FALSE(run.endedBeforeInput);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(CleanRunLogPattern("6\\.1")))) << qbx::ReadLog();
}

} // namespace
