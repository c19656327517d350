#pragma once

#include <list>
#include <string>

// The process-wide log sink. A record reaches the disk only once a path is set
// and its level is at or below the threshold; earlier records are dropped. The
// first record that cannot be written to a path prints one console line.
// Records go only into a plain file of the log's own: never through a link
// into a file that has another name elsewhere.
class Logger {
public:
    static Logger* GetInstance();

    void SetLevel(int newLevel);
    int GetLevel() const;
    // A path that the user chose: a link there is not written through.
    void SetPath(std::string newPath);
    // The program's own log name on the Desktop, where anybody may have put a
    // link: the link is removed and a new log started in its place.
    void SetDefaultPath(std::string newPath);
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
    // A link found at the path is replaced by a new log.
    bool replaceLinks = false;
    std::list<std::string> pendingLines;
    // The console has been told that this path cannot be written.
    bool unwritableReported = false;
};

// What stands at the log's place, as its open handle shows it: a plain file
// with this one name, a name of a file that has others (a hard link) or a
// link to somewhere else (a reparse point), or no file on disk at all.
enum class LogFileKind { Own, Link, NotAFile };
LogFileKind JudgeLogFile(unsigned long fileType, unsigned long attributes, unsigned long linkCount);

// Machine data as a record shows it: each control character written as \r,
// \n, \t or \xNN (two upper-case hex digits), so that no data can start a
// line of its own. For data at the very start or end of a message, which the
// record would otherwise keep as layout.
std::string EscapeControls(std::string text);

// A message as its record holds it: a leading and a trailing run of line
// breaks are the program's own layout (the empty lines around its headings)
// and stay; every other control character is escaped as EscapeControls does.
std::string RecordText(std::string message);

// Levels: 1 result, 2 error or warning, 3 detail, 4 trace. The record is
// RecordText(message): a message that begins or ends with machine data (a
// path, a registry name or data) passes that data through EscapeControls.
void WriteLog(std::string message, int level);

// The system's text for GetLastError(), without its final CR LF.
std::string GetLastErrorText();

// The system's text for a given error code, formed as GetLastErrorText forms
// it; the registry calls return their code instead of setting the last error.
std::string GetErrorText(unsigned long code);

void LogLastError(int level);
