/*
 * Runs the program on a clean machine and checks three things: the exit code, the console text
 * with its version masked, and the log records, which are matched as a regular expression. The
 * tests vary the Windows version that Wine reports. They also vary USERPROFILE, WINDIR, TEMP and
 * the Desktop folder, and check where the log lands and that the run still ends normally. Every
 * expected text is built from the scenario and run_output helpers.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::CleanRunLogPattern;
using qbx::MaskVersion;

// Without input the final prompt ends at once, at the end of standard input.
const std::string kCleanRun = qbx::kInteractiveRun;

// The version record is passed as "6\\.1" because the pattern is a regular expression. regex_match
// must cover the whole log, so any extra record fails the test.
TEST(RunSkeleton, CleanMachinePrintsSearchAndClosingLinesAndLogsItsRecords)
{
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    // MaskVersion swaps the build-dependent version text for "<version>", so the console text can
    // be compared exactly.
    EXPECT_EQ(MaskVersion(run.out), kCleanRun);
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
    // Both runs write the same build's version text, so a clean second run adds exactly as many
    // bytes as the first. Double the size with an unchanged first half means the log was appended
    // to, not rewritten.
    ASSERT_EQ(both.size(), first.size() * 2);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_TRUE(std::regex_match(both.substr(first.size()), std::regex(CleanRunLogPattern("6\\.1"))));
}

TEST(RunSkeleton, VersionRecordShowsTheBuildDateInItsFixedForm)
{
    qbx::RunQuibex();
    std::smatch match;
    std::string log = qbx::ReadLog();
    // The groups are the four-part version, a three-letter month, the two-character day and the
    // year; the time follows the trailing blank.
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Quibex version: ([0-9.]+) \\((\\w{3}) (..) (\\d{4}) ")));
    EXPECT_EQ(match[1].str(), "1.0.0.1");
    // The month passes if its three letters occur anywhere in the joined list, for example "Mar"
    // at offset 6.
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
    // Whole-numbered versions are expected bare: win2k logs "5" and nt40 logs "4", with no minor
    // part.
    const Case cases[] = {{"winxp", "5.1"}, {"win2k", "5"}, {"nt40", "4"}, {"win7", "6.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wineVersion);
        qbx::SetWineVersionForQuibex(c.wineVersion);
        // Each case starts from an empty log, because runs append and regex_match would otherwise
        // see several runs' records.
        DeleteFileA(qbx::LogPath().c_str());
        qbx::RunResult run = qbx::RunQuibex();
        EXPECT_EQ(MaskVersion(run.out), kCleanRun);
        std::string log = qbx::ReadLog();
        EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern(c.record)))) << log;
    }
}

// On the 9x family the Desktop is the Windows folder's Desktop folder.
TEST(RunSkeleton, NinetyEightFamilyLogsToTheWindowsDesktopFolder)
{
    qbx::SetWineVersionForQuibex("win98");
    // WindowsDir ends in a backslash, so the folder name is appended directly.
    std::string desktop98 = qbx::WindowsDir() + "Desktop\\";
    qbx::MakeDirs(desktop98);
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(MaskVersion(run.out), qbx::ExpectedRun("", "", true, false));
    // The log must not be written to the usual LogPath at all, only to the 9x Desktop folder.
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    ASSERT_TRUE(qbx::FileThere(desktop98 + "Quibex.log"));
    std::string log = qbx::ReadFile(desktop98 + "Quibex.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(CleanRunLogPattern("5", false)))) << log;
}

TEST(RunSkeleton, WithoutUserProfileTheLogGoesToTheFallbackDesktop)
{
    // The fallback folder is created beforehand so the log has somewhere to go.
    qbx::MakeDirs("C:\\Desktop\\");
    qbx::RunOptions options;
    // std::nullopt removes the variable for the run, whereas an empty string sets it to "".
    options.env["USERPROFILE"] = std::nullopt;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(MaskVersion(run.out), kCleanRun);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    ASSERT_TRUE(qbx::FileThere("C:\\Desktop\\Quibex.log"));
    // The fallback's own record was made before the log had its file.
    EXPECT_TRUE(std::regex_match(qbx::ReadFile("C:\\Desktop\\Quibex.log"), std::regex(CleanRunLogPattern("6\\.1"))));
}

TEST(RunSkeleton, MissingOrEmptyWindowsAndTempVariablesDoNotStopTheRun)
{
    // This makes four runs: WINDIR unset, WINDIR empty, TEMP unset and TEMP empty. The log is
    // cleared before each.
    for (const char* name : {"WINDIR", "TEMP"}) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(std::string(name) + (empty ? " empty" : " unset"));
            DeleteFileA(qbx::LogPath().c_str());
            qbx::RunOptions options;
            options.env[name] = empty ? std::optional<std::string>("") : std::nullopt;
            qbx::RunResult run = qbx::RunQuibex(options);
            EXPECT_EQ(run.exitCode, 0u);
            EXPECT_EQ(MaskVersion(run.out), kCleanRun);
            // Without WINDIR the Windows folder is a guess, C:\Windows\; an empty
            // one gives "\".
            std::string windows = qbx::WindowsDir();
            // Only the WINDIR cases change the folder named in the Userinit skip record; with TEMP
            // altered, the real Windows folder is expected.
            if (std::string(name) == "WINDIR")
                windows = empty ? "\\" : "C:\\Windows\\";
            EXPECT_TRUE(std::regex_match(qbx::ReadLog(),
                                         std::regex(CleanRunLogPattern("6\\.1", true, qbx::UserinitSkipRecord(windows)))))
                << qbx::ReadLog();
        }
    }
}

// The run goes on without its log, and says so once, at the first record.
TEST(RunSkeleton, ADesktopThatCannotHoldTheLogIsSaidOnce)
{
    qbx::RunOptions options;
    // The profile folder does not exist, so its Desktop cannot hold Quibex.log.
    options.env["USERPROFILE"] = "C:\\no such profile";
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    // The failure line appears once, between the banner and the privilege lines, even though the
    // run keeps making records.
    EXPECT_EQ(MaskVersion(run.out),
              qbx::kBanner + qbx::Crlf("Unable to write the log file C:\\no such profile\\Desktop\\Quibex.log\n") +
                  qbx::kPrivilegeLines + qbx::kSearchLines + qbx::kClosingLines + qbx::kEnterPrompt);
    // The run must not create the missing profile folder just to write its log.
    EXPECT_FALSE(qbx::DirThere("C:\\no such profile"));
}

} // namespace
