#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::CleanRunLogPattern;
using qbx::Crlf;
using qbx::MaskVersion;

const std::string kUsage = Crlf(qbx::kUsageText);
const std::string kVersionLine = Crlf(qbx::kVersionLineText);

const std::string kCleanLog = CleanRunLogPattern("6\\.1");

std::string Shown(const std::vector<std::string>& args)
{
    std::string shown;
    for (const std::string& arg : args)
        shown += "[" + arg + "]";
    return shown;
}

struct EndCase {
    std::vector<std::string> args;
    std::string out;      // with the version text masked
    DWORD exitCode;
};

// Runs each case on a machine without a log and checks that the command line
// ended the program before it did anything else.
void CheckEndsBeforeTheRun(const std::vector<EndCase>& cases)
{
    for (const EndCase& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        qbx::RunOptions options;
        options.args = c.args;
        options.keepInputOpen = true;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(MaskVersion(run.out), c.out);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    }
}

std::string InvalidArgument(const std::string& option, const std::string& what)
{
    return Crlf("\nERROR: Invalid argument for option " + option + ": " + what + "\n");
}

std::string InvalidOption(const std::string& text)
{
    return Crlf("\nERROR: Invalid option: " + text + "\n");
}

std::string MissingArgument(const std::string& option)
{
    return Crlf("\nERROR: Missing argument for option " + option + "\n");
}

// Every command line that ends the program, and every other option, is
// applied in-process by the unit tests (RunCommandLine); these runs show that
// Quibex.exe follows what its command line says.

// A command line that cannot be followed is a failure: exit code 2.
TEST(CommandLine, ErrorsEndTheProgramWithTheirMessageAndExitCode2)
{
    CheckEndsBeforeTheRun({
        {{"-x"}, InvalidOption("-x"), 2},
        {{"-n=1"}, InvalidArgument("-n", "1"), 2},
        {{"-u", "-l"}, MissingArgument("-l"), 2},
        {{"-l", "C:\\no such folder\\a.log"}, InvalidArgument("-l", "Nonexistent directory"), 2},
    });
}

TEST(CommandLine, UsageAndVersionEndWithExitCode1)
{
    CheckEndsBeforeTheRun({
        {{"/?"}, kUsage, 1},
        {{"-u", "C:\\a.log", "-h", "-x"}, kUsage, 1},
        {{"-v"}, kVersionLine, 1},
    });
}

TEST(CommandLine, VersionLineShowsTheVersionNumberAndBuildTime)
{
    qbx::RunOptions options;
    options.args = {"-v"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("\r\nQuibex version: 1\\.0\\.0\\.1 \\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)\r\n")))
        << run.out;
}

// The log goes to the file that -l names; a -l without its path leaves the
// default log.
TEST(CommandLine, LogPathOption)
{
    const std::string scratch = qbx::MakeScratchDir();   // ends in "\"
    const std::string folder = scratch.substr(0, scratch.size() - 1);
    struct Case {
        std::vector<std::string> args;
        std::string logFile;   // "" for the default log
    };
    const Case cases[] = {
        {{"-l", folder}, scratch + "Quibex.log"},
        {{"-l", "-p"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        const std::string logFile = c.logFile.empty() ? qbx::LogPath() : c.logFile;
        qbx::RunOptions options;
        options.args = c.args;
        options.args.push_back("-u");
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), qbx::kUnattendedRun);
        ASSERT_TRUE(qbx::FileThere(logFile));
        std::string log = qbx::ReadFile(logFile);
        EXPECT_TRUE(std::regex_match(log, std::regex(kCleanLog))) << log;
        qbx::RemoveTree(logFile);
        EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    }
}

// -n wins over a log path given before or after it.
TEST(CommandLine, NoLogWritesNoLogAnywhere)
{
    const std::string scratch = qbx::MakeScratchDir();
    qbx::RunOptions options;
    options.args = {"-l", scratch, "-n"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
    EXPECT_FALSE(qbx::FileThere(scratch + "Quibex.log"));
    EXPECT_TRUE(qbx::FolderEntries(scratch + "*").empty());
}

// Options that change nothing the run shows yet, and plain arguments, leave a
// clean run as it is.
TEST(CommandLine, OtherArgumentsLeaveTheRunAsItIs)
{
    qbx::RunOptions options;
    options.args = {"x=1", "-p", "y"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(kCleanLog))) << qbx::ReadLog();
}

} // namespace
