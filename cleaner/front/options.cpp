#include "cleaner/front/options.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cleaner/settings.h"
#include "toolkit/paths.h"

namespace {

// Option ids: the four switches share one id and are told apart by their text.
constexpr int UsageId = 0;
constexpr int SwitchId = 1;
constexpr int LogPathId = 2;
constexpr int VersionId = 3;

constexpr int UsageExitCode = 1;
// A command line that cannot be followed must not look like a finished run.
constexpr int CommandLineErrorExitCode = 2;

} // namespace

const OptionSpec OptionTable[] = {
    {LogPathId, "-l", SeparateArgument},
    {SwitchId, "-n", NoArgument},
    {SwitchId, "-s", NoArgument},
    {VersionId, "-v", NoArgument},
    {SwitchId, "-p", NoArgument},
    {SwitchId, "-u", NoArgument},
    {UsageId, "-h", NoArgument},
    {UsageId, "-?", NoArgument},
    {UsageId, "--help", NoArgument},
    {-1, nullptr, NoArgument},
};

Options* Options::GetInstance()
{
    static Options instance;
    return &instance;
}

Options::Options()
{
    SetUnattended(false);
    SetEditProfiles(true);
    SetNoLog(false);
    SetSilent(false);
}

void Options::SetUnattended(bool value) { unattended = value; }
bool Options::IsUnattended() const { return unattended; }
void Options::SetSilent(bool value) { silent = value; }
bool Options::IsSilent() const { return silent; }
void Options::SetEditProfiles(bool value) { editProfiles = value; }
bool Options::GetEditProfiles() const { return editProfiles; }
void Options::SetNoLog(bool value) { noLog = value; }
bool Options::GetNoLog() const { return noLog; }
void Options::SetSpareText(std::string value) { spareText = std::move(value); }
std::string Options::GetSpareText() const { return spareText; }
void Options::SetLogPath(std::string value) { logPath = std::move(value); }
std::string Options::GetLogPath() const { return logPath; }

void Options::Parse(int argc, char** argv)
{
    // The parser and its scratch space are gone before the process ends.
    int exitCode = Apply(argc, argv);
    if (exitCode != 0)
        std::exit(exitCode);
}

int Options::Apply(int argc, char** argv)
{
    CommandLineParser parser(argc, argv, OptionTable, 0);
    std::string candidate;

    while (parser.Next()) {
        const std::string text = parser.OptionText() != nullptr ? parser.OptionText() : "";
        switch (parser.LastError()) {
        case ParseSuccess:
            switch (parser.OptionId()) {
            case UsageId:
                ShowUsage();
                return UsageExitCode;
            case VersionId:
                PrintVersion();
                return UsageExitCode;
            case LogPathId:
                candidate = parser.OptionArg() != nullptr ? parser.OptionArg() : "";
                if (PathIsDirectoryA(GetDirectory(candidate).c_str()) == 0) {
                    std::cout << "\nERROR: Invalid argument for option " << text << ": Nonexistent directory"
                              << std::endl;
                    return CommandLineErrorExitCode;
                }
                if (PathIsDirectoryA(candidate.c_str()) != 0)
                    candidate += "\\Quibex.log";
                SetLogPath(candidate);
                break;
            default:
                if (text == "-u") {
                    SetUnattended(true);
                } else if (text == "-p") {
                    SetEditProfiles(false);
                } else if (text == "-n") {
                    SetNoLog(true);
                } else if (text == "-s") {
                    SetSilent(true);
                    SetUnattended(true);
                }
                break;
            }
            break;
        case UnexpectedArgument:
            std::cout << "\nERROR: Invalid argument for option " << text << ": "
                      << (parser.OptionArg() != nullptr ? parser.OptionArg() : "") << std::endl;
            return CommandLineErrorExitCode;
        case UnrecognisedOption:
            std::cout << "\nERROR: Invalid option: " << text << std::endl;
            return CommandLineErrorExitCode;
        case MissingArgument:
            std::cout << "\nERROR: Missing argument for option " << text << std::endl;
            return CommandLineErrorExitCode;
        default:
            // An ambiguous option, or an option whose argument looks like an
            // option: it has no effect, and the argument is read on its own.
            break;
        }
    }
    return 0;
}

void ShowUsage()
{
    std::cout << "\nUsage: Quibex.exe [options] [path-to-log]\n"
                 "\t-h|/?\tprint this help"
              << std::endl;
    std::cout << "\t-u|/u\tunattended mode" << std::endl;
    std::cout << "\t-s|/s\trun in \"silent\" mode" << std::endl;
    std::cout << "\t-l|/l\tspecify log file location" << std::endl;
    std::cout << "\t-n|/n\tdo not create a log" << std::endl;
    std::cout << "\t-p|/p\tdo not edit buddy profiles" << std::endl;
    std::cout << "\t-v|/v\tprint Quibex version number and exit" << std::endl;
}

void PrintVersion()
{
    std::cout << "\nQuibex version: " << QUIBEX_VERSION_TEXT() << std::endl;
}
