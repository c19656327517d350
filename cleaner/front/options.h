#pragma once

#include <string>

#include "cleaner/front/command_line.h"

// The rows the command line is matched against; ends with a row of id -1.
extern const OptionSpec OptionTable[];

// What the command line says, once for the whole process.
class Options {
public:
    static Options* GetInstance();

    // Fills the options from the program's arguments (reordering them in
    // place). Usage and version output end the process with exit code 1, a
    // command-line error with its message and exit code 2.
    void Parse(int argc, char** argv);

    void SetUnattended(bool value);
    bool IsUnattended() const;
    void SetSilent(bool value);
    bool IsSilent() const;
    void SetEditProfiles(bool value);
    bool GetEditProfiles() const;
    void SetNoLog(bool value);
    bool GetNoLog() const;
    // Held for callers that want a text beside the log path; the run sets none.
    void SetSpareText(std::string value);
    std::string GetSpareText() const;
    void SetLogPath(std::string value);
    std::string GetLogPath() const;

private:
    Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // The exit code when the arguments end the process, else 0 after filling
    // the options.
    int Apply(int argc, char** argv);

    bool unattended = false;
    bool silent = false;
    bool editProfiles = true;
    bool noLog = false;
    std::string spareText;
    std::string logPath;
};

void ShowUsage();
void PrintVersion();
