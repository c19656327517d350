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

std::string Shown(const std::vector<std::string>& args)
{
    std::string shown;
    for (const std::string& arg : args)
        shown += "[" + arg + "]";
    return shown;
}

TEST(Console, BannerShowsTheVersionText)
{
    qbx::RunOptions options;
    options.args = {"-u"};
    qbx::RunResult run = qbx::RunQuibex(options);
    ASSERT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);
    std::smatch version;
    ASSERT_TRUE(std::regex_search(run.out, version, std::regex("\r\n\r\nVersion: ([^\r\n]*)\r\n-")));
    EXPECT_TRUE(std::regex_match(version[1].str(),
                                 std::regex("1\\.0\\.0\\.1 \\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)")))
        << version[1].str();
}

// Unattended and silent runs end without the prompt, while their input stays
// open and empty.
TEST(Console, UnattendedAndSilentRunsEndWithoutThePrompt)
{
    const std::vector<std::string> argLists[] = {
        {"-u"}, {"/u"}, {"-s"}, {"/s"}, {"-s", "-n"}, {"-u", "-s"}, {"-p", "-u"},
    };
    for (const std::vector<std::string>& args : argLists) {
        SCOPED_TRACE(Shown(args));
        qbx::RunOptions options;
        options.args = args;
        options.keepInputOpen = true;
        options.inputDelayMs = 60000;
        options.timeoutMs = 90000;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_TRUE(run.endedBeforeInput);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);
    }
}

TEST(Console, UnattendedRunLogsNothingAboutTheWindow)
{
    qbx::RunOptions options;
    options.args = {"-u"};
    qbx::RunQuibex(options);
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(CleanRunLogPattern("6\\.1")))) << qbx::ReadLog();
}

// Without a display there is no console window: the title cannot be read,
// which the log records, and the run goes on.
TEST(Console, SilentRunWithoutAConsoleWindowLogsWhyAndGoesOn)
{
    qbx::RunOptions options;
    options.args = {"-s"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);
    std::string log = qbx::ReadLog();
    EXPECT_TRUE(std::regex_match(log, std::regex("GetMyHWND\\(\\): Unable to retrieve the current window title: [^\r\n]+\r\n"
                                                 "Unable to obtain current window handle!\r\n" +
                                                 CleanRunLogPattern("6\\.1"))))
        << log;
}

TEST(Console, SilentRunWithoutALogWritesNone)
{
    qbx::RunOptions options;
    options.args = {"-s", "-n"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
}

// The prompt waits for input and ends on its first character, with the input
// still open.
TEST(Console, InteractiveRunEndsOnOneCharacterOfInput)
{
    for (const char* input : {"x", "\n", "yes\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        qbx::RunOptions options;
        options.input = input;
        options.inputDelayMs = 1500;
        options.keepInputOpen = true;
        options.timeoutMs = 60000;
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
    options.timeoutMs = 60000;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_FALSE(run.endedBeforeInput);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(CleanRunLogPattern("6\\.1")))) << qbx::ReadLog();
}

} // namespace
