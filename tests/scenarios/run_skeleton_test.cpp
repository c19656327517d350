#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/scenario.h"

namespace {

using qbx::Crlf;

const std::string kSearchLines = Crlf(
    "Now searching for and removing any KNOWN viruses...\n"
    "***Any virus files detected will be listed below.***\n"
    "\n");
const std::string kClosingLines = Crlf(
    "\n"
    "***Finished. Any viruses removed will be listed above.***\n"
    "\n"
    "Remember to change your passwords to email/IM accounts!\n");

const std::string kDashes = std::string(58, '-');

// The records of a clean run, with the version text and the Windows version as
// regular expressions.
std::string CleanRunLogPattern(const std::string& windowsVersion)
{
    return "\r\n\r\nQuibex version: \\d+\\.\\d+\\.\\d+\\.\\d+ \\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)\r\n"
           "Windows version: " +
           windowsVersion +
           "\r\n"
           "\r\n\\*\\*\\*ANY VIRUS FILES REMOVED WILL BE LISTED BELOW\\*\\*\\*\r\n\r\n" +
           std::regex_replace(qbx::CleanRoutineRecords(), std::regex("[.()\\\\]"), "\\$&") +
           "\r\n\\*\\*\\*RUN COMPLETED\\. ANY FILES REMOVED LISTED ABOVE\\*\\*\\*\r\n" +
           kDashes + "\r\n\r\n";
}

TEST(RunSkeleton, CleanMachinePrintsSearchAndClosingLinesAndLogsItsRecords)
{
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kSearchLines + kClosingLines);
    std::string log = qbx::ReadLog();
    EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern("6\\.1")))) << log;
}

TEST(RunSkeleton, ASecondRunAppendsToTheSameLog)
{
    qbx::RunQuibex();
    std::string first = qbx::ReadLog();
    ASSERT_FALSE(first.empty());
    qbx::RunQuibex();
    std::string both = qbx::ReadLog();
    ASSERT_EQ(both.size(), first.size() * 2);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_TRUE(std::regex_match(both.substr(first.size()), std::regex(CleanRunLogPattern("6\\.1"))));
}

TEST(RunSkeleton, VersionRecordShowsTheBuildDateInItsFixedForm)
{
    qbx::RunQuibex();
    std::smatch match;
    std::string log = qbx::ReadLog();
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Quibex version: ([0-9.]+) \\((\\w{3}) (..) (\\d{4}) ")));
    EXPECT_EQ(match[1].str(), "1.0.0.1");
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    EXPECT_NE(months.find(match[2].str()), std::string::npos);
    // The day is padded with a blank, never with a zero.
    EXPECT_NE(match[3].str()[0], '0');
}

// Wine reports the version that its Version setting names.
TEST(RunSkeleton, WindowsVersionRecordFollowsTheSystem)
{
    struct Case {
        const char* wineVersion;
        const char* record;
    };
    const Case cases[] = {{"winxp", "5.1"}, {"win2k", "5"}, {"nt40", "4"}, {"win7", "6.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wineVersion);
        qbx::SetWineVersionForQuibex(c.wineVersion);
        DeleteFileA(qbx::LogPath().c_str());
        qbx::RunResult run = qbx::RunQuibex();
        EXPECT_EQ(run.out, kSearchLines + kClosingLines);
        std::string log = qbx::ReadLog();
        EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern(c.record)))) << log;
    }
}

// On the 9x family the Desktop is the Windows folder's Desktop folder.
TEST(RunSkeleton, NinetyEightFamilyLogsToTheWindowsDesktopFolder)
{
    qbx::SetWineVersionForQuibex("win98");
    std::string desktop98 = qbx::WindowsDir() + "Desktop\\";
    qbx::MakeDirs(desktop98);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.out, kSearchLines + kClosingLines);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    ASSERT_TRUE(qbx::FileThere(desktop98 + "Quibex.log"));
    std::string log = qbx::ReadFile(desktop98 + "Quibex.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern("5")))) << log;
}

TEST(RunSkeleton, WithoutUserProfileTheLogGoesToTheFallbackDesktop)
{
    qbx::MakeDirs("C:\\Desktop\\");
    qbx::RunOptions options;
    options.env["USERPROFILE"] = std::nullopt;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.out, kSearchLines + kClosingLines);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    ASSERT_TRUE(qbx::FileThere("C:\\Desktop\\Quibex.log"));
    // The fallback's own record was made before the log had its file.
    EXPECT_TRUE(std::regex_match(qbx::ReadFile("C:\\Desktop\\Quibex.log"), std::regex(CleanRunLogPattern("6\\.1"))));
}

TEST(RunSkeleton, MissingOrEmptyWindowsAndTempVariablesDoNotStopTheRun)
{
    for (const char* name : {"WINDIR", "TEMP"}) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(std::string(name) + (empty ? " empty" : " unset"));
            DeleteFileA(qbx::LogPath().c_str());
            qbx::RunOptions options;
            options.env[name] = empty ? std::optional<std::string>("") : std::nullopt;
            qbx::RunResult run = qbx::RunQuibex(options);
            EXPECT_EQ(run.exitCode, 0u);
            EXPECT_EQ(run.out, kSearchLines + kClosingLines);
            EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(CleanRunLogPattern("6\\.1"))));
        }
    }
}

TEST(RunSkeleton, ADesktopThatCannotHoldTheLogLeavesTheRunUnchanged)
{
    qbx::RunOptions options;
    options.env["USERPROFILE"] = "C:\\no such profile";
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, kSearchLines + kClosingLines);
    EXPECT_FALSE(qbx::DirThere("C:\\no such profile"));
}

} // namespace
