#pragma once

#include <list>
#include <string>

// The process-wide log sink. A record reaches the disk only once a path is set
// and its level is at or below the threshold; earlier records are dropped. The
// first record that cannot be written to a path prints one console line.
class Logger {
public:
    static Logger* GetInstance();

    void SetLevel(int newLevel);
    int GetLevel() const;
    void SetPath(std::string newPath);
    std::string GetPath() const;

    void AddLine(std::string line);
    bool Flush();

    // Kept for callers that expect a readiness check; the sink is always ready.
    bool IsReady() const;

private:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    int level = 2;
    std::string path;
    std::list<std::string> pendingLines;
    // The console has been told that this path cannot be written.
    bool unwritableReported = false;
};

// Levels: 1 result, 2 error or warning, 3 detail, 4 trace.
void WriteLog(std::string message, int level);

// The system's text for GetLastError(), without its final CR LF.
std::string GetLastErrorText();

// The system's text for a given error code, formed as GetLastErrorText forms
// it; the registry calls return their code instead of setting the last error.
std::string GetErrorText(unsigned long code);

void LogLastError(int level);
