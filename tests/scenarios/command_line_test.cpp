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

const std::string kUsage = Crlf(
    "\nUsage: Quibex.exe [options] [path-to-log]\n"
    "\t-h|/?\tprint this help\n"
    "\t-u|/u\tunattended mode\n"
    "\t-s|/s\trun in \"silent\" mode\n"
    "\t-l|/l\tspecify log file location\n"
    "\t-n|/n\tdo not create a log\n"
    "\t-p|/p\tdo not edit buddy profiles\n"
    "\t-v|/v\tprint Quibex version number and exit\n");

const std::string kVersionLine = Crlf("\nQuibex version: <version>\n");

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
        options.timeoutMs = 60000;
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

// A command line that cannot be followed is a failure: exit code 2.
TEST(CommandLine, ErrorsEndTheProgramWithTheirMessageAndExitCode2)
{
    const std::string missingFolder = "C:\\no such folder\\";
    CheckEndsBeforeTheRun({
        {{"-x"}, InvalidOption("-x"), 2},
        {{"-H"}, InvalidOption("-H"), 2},
        {{"-U"}, InvalidOption("-U"), 2},
        {{"-help"}, InvalidOption("-help"), 2},
        {{"--helpx"}, InvalidOption("--helpx"), 2},
        {{"-"}, InvalidOption("-"), 2},
        {{"--"}, InvalidOption("--"), 2},
        {{"-un"}, InvalidOption("-un"), 2},
        {{"/x=1"}, InvalidOption("-x"), 2},
        {{"-lC:\\a.log"}, InvalidOption("-lC:\\a.log"), 2},
        {{"C:\\a.log", "-x", "-u"}, InvalidOption("-x"), 2},
        {{"-u", "-bogus"}, InvalidOption("-bogus"), 2},
        {{"-x", "-v"}, InvalidOption("-x"), 2},
        {{"-n=1"}, InvalidArgument("-n", "1"), 2},
        {{"/u=yes"}, InvalidArgument("-u", "yes"), 2},
        {{"-h="}, InvalidArgument("-h", ""), 2},
        {{"-l"}, MissingArgument("-l"), 2},
        {{"/l"}, MissingArgument("-l"), 2},
        {{"x", "-l"}, MissingArgument("-l"), 2},
        {{"-u", "-l"}, MissingArgument("-l"), 2},
        {{"-l", missingFolder + "a.log"}, InvalidArgument("-l", "Nonexistent directory"), 2},
        {{"-l=" + missingFolder + "a.log"}, InvalidArgument("-l", "Nonexistent directory"), 2},
        {{"-l", missingFolder}, InvalidArgument("-l", "Nonexistent directory"), 2},
        {{"-l", "no such folder"}, InvalidArgument("-l", "Nonexistent directory"), 2},
        {{"-l="}, InvalidArgument("-l", "Nonexistent directory"), 2},
        // The first -l ends the program before the second is looked at.
        {{"-l", missingFolder + "a.log", "-l", "C:\\"}, InvalidArgument("-l", "Nonexistent directory"), 2},
    });
}

TEST(CommandLine, UsageFromEverySpellingEndsWithExitCode1)
{
    std::vector<EndCase> cases;
    for (const char* spelling : {"-h", "/h", "-?", "/?", "--help", "--h", "--he", "--hel"})
        cases.push_back({{spelling}, kUsage, 1});
    // A slash before a dash is no switch: "/-help" is a plain argument.
    cases.push_back({{"/-help", "-h"}, kUsage, 1});
    cases.push_back({{"-u", "C:\\a.log", "-h", "-x"}, kUsage, 1});
    cases.push_back({{"-h", "-v"}, kUsage, 1});
    CheckEndsBeforeTheRun(cases);
}

TEST(CommandLine, VersionEndsWithExitCode1)
{
    CheckEndsBeforeTheRun({
        {{"-v"}, kVersionLine, 1},
        {{"/v"}, kVersionLine, 1},
        {{"-v", "-x"}, kVersionLine, 1},
        {{"-v", "-h"}, kVersionLine, 1},
        {{"x", "-v", "-l"}, kVersionLine, 1},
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

// Each -l form, with the file that receives the log.
TEST(CommandLine, LogPathOption)
{
    const std::string scratch = qbx::MakeScratchDir();   // ends in "\"
    const std::string folder = scratch.substr(0, scratch.size() - 1);
    qbx::MakeDirs(scratch + "second\\");
    struct Case {
        std::vector<std::string> args;
        std::string logFile;   // "" for the default log
    };
    const Case cases[] = {
        {{"-l", folder}, scratch + "Quibex.log"},
        // With the final "\" the path has two of them before the name.
        {{"-l", scratch}, scratch + "Quibex.log"},
        {{"-l", scratch + "run.txt"}, scratch + "run.txt"},
        {{"/l", scratch + "slash.txt"}, scratch + "slash.txt"},
        {{"-l=" + scratch + "equals.txt"}, scratch + "equals.txt"},
        {{"-l", "C:\\"}, "C:\\Quibex.log"},
        {{"-l", scratch + "first.txt", "-l", scratch + "second\\"}, scratch + "second\\Quibex.log"},
        {{scratch + "plain.txt", "-l", scratch + "after plain.txt", "more"}, scratch + "after plain.txt"},
        // A -l followed by an option is dropped; the option counts.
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
        EXPECT_FALSE(qbx::FileThere(scratch + "first.txt"));
        EXPECT_FALSE(qbx::FileThere(scratch + "plain.txt"));
    }
}

TEST(CommandLine, NoLogWritesNoLogAnywhere)
{
    const std::string scratch = qbx::MakeScratchDir();
    const std::vector<std::string> argLists[] = {
        {"-n"},
        {"/n"},
        {"-n", "-l", scratch},
        {"-l", scratch, "-n"},
        {"-l", "-n"},
    };
    for (const std::vector<std::string>& args : argLists) {
        SCOPED_TRACE(Shown(args));
        qbx::RunOptions options;
        options.args = args;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
        EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
        EXPECT_FALSE(qbx::FileThere(scratch + "Quibex.log"));
    }
}

// Options that change nothing the run shows yet, and plain arguments, leave a
// clean run as it is.
TEST(CommandLine, OtherArgumentsLeaveTheRunAsItIs)
{
    const std::vector<std::string> argLists[] = {
        {"-p"},
        {"/p"},
        {"C:\\some\\path.log"},
        {"/"},
        {"/-u"},
        {"x=1", "-p", "y"},
    };
    for (const std::vector<std::string>& args : argLists) {
        SCOPED_TRACE(Shown(args));
        DeleteFileA(qbx::LogPath().c_str());
        qbx::RunOptions options;
        options.args = args;
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MaskVersion(run.out), qbx::kInteractiveRun);
        EXPECT_TRUE(std::regex_match(qbx::ReadLog(), std::regex(kCleanLog))) << qbx::ReadLog();
    }
}

} // namespace
