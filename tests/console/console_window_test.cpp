// Runs inside a real console window (wineconsole on a display): what silent
// mode does to the window that the run shares with this program.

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

std::string ConsoleTitle()
{
    char title[1024] = "";
    if (GetConsoleTitleA(title, sizeof(title)) == 0)
        return "(no title: error " + std::to_string(GetLastError()) + ")";
    return title;
}

// Every test starts with a visible window and a title of its own, and puts
// them back for the next one.
class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window = GetConsoleWindow();
        ASSERT_NE(window, nullptr) << "no console window: run this under wineconsole on a display";
        ASSERT_NE(SetConsoleTitleA(kOwnTitle), 0);
        ShowWindow(window, SW_SHOW);
        ASSERT_TRUE(IsWindowVisible(window));
        ASSERT_EQ(FindWindowA(nullptr, kOwnTitle), window);
    }
    void TearDown() override
    {
        if (window != nullptr) {
            SetConsoleTitleA(kOwnTitle);
            ShowWindow(window, SW_SHOW);
        }
    }

    static constexpr const char* kOwnTitle = "Quibex console window tests";
    HWND window = nullptr;
};

TEST_F(ConsoleWindow, SilentRunRetitlesAndHidesTheWindow)
{
    const std::string folder = qbx::MakeScratchDir();
    qbx::RunOptions options;
    options.args = {"-s", "-l", folder};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);

    const std::string title = "Quibex - " + std::to_string(run.processId);
    EXPECT_EQ(ConsoleTitle(), title);
    EXPECT_EQ(FindWindowA(nullptr, title.c_str()), window);
    EXPECT_FALSE(IsWindowVisible(window));

    // The window was found: nothing about it in the log.
    std::string log = qbx::ReadFile(folder + "Quibex.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern("6\\.1")))) << log;
}

TEST_F(ConsoleWindow, SilentRunWithoutALogHidesTheWindowToo)
{
    DeleteFileA(qbx::LogPath().c_str());
    qbx::RunOptions options;
    options.args = {"/s", "-n"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ConsoleTitle(), "Quibex - " + std::to_string(run.processId));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
}

// Only -s and /s make a run silent (RunCommandLine.UnattendedAndSilentOptions).
TEST_F(ConsoleWindow, OtherRunsLeaveTitleAndWindowAlone)
{
    const std::vector<std::string> argLists[] = {{"-u"}, {}};
    for (const std::vector<std::string>& args : argLists) {
        SCOPED_TRACE(args.empty() ? "interactive" : args.front());
        qbx::RunOptions options;
        options.args = args;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(ConsoleTitle(), kOwnTitle);
        EXPECT_TRUE(IsWindowVisible(window));
    }
}

} // namespace
