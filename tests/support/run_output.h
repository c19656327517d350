#pragma once

// What a run prints and logs, as the scenarios expect it: CR LF line ends, and
// the version text, which carries the build time of its own source file,
// masked. Helpers cut out what lies between the fixed parts.

#include <regex>
#include <string>

#include "support/scenario.h"

namespace qbx {

// The version text: four numbers, then the build date and time.
inline const std::string kVersionTextPattern =
    "\\d+\\.\\d+\\.\\d+\\.\\d+ \\([A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)";

// Replaces every version text by "<version>".
inline std::string MaskVersion(const std::string& text)
{
    return std::regex_replace(text, std::regex(kVersionTextPattern), "<version>");
}

inline const std::string kBanner = Crlf(
    std::string(80, '-') + "\n"
    "Quibex 1.0 by the Quibex team. Created to remove known AIM viruses\n"
    "\n"
    "Thanks to everyone who sent in samples and reports of AIM-spread infections.\n"
    "\n"
    "http://www.quibex.example/help.html        support@quibex.example\n"
    "\n"
    "Version: <version>\n" +
    std::string(80, '-') + "\n");

// Printed on the "NT" family only.
inline const std::string kPrivilegeLines = Crlf("Setting security privileges for Quibex...\n\n");

inline const std::string kSearchLines = Crlf(
    "Now searching for and removing any KNOWN viruses...\n"
    "***Any virus files detected will be listed below.***\n"
    "\n");

inline const std::string kClosingLines = Crlf(
    "\n"
    "***Finished. Any viruses removed will be listed above.***\n"
    "\n"
    "Remember to change your passwords to email/IM accounts!\n");

inline const std::string kEnterPrompt = Crlf("\nPress ENTER or RETURN to exit.\n");

// A clean run on "NT" without the final prompt (-u, -s), and with it.
inline const std::string kUnattendedRun = kBanner + kPrivilegeLines + kSearchLines + kClosingLines;
inline const std::string kInteractiveRun = kUnattendedRun + kEnterPrompt;

// A whole run's console output (version masked) with the given lines before
// the search lines and between the search and the closing lines, both written
// with plain line feeds.
inline std::string ExpectedRun(const std::string& beforeSearch, const std::string& findings,
                               bool interactive = true, bool nt = true)
{
    return kBanner + (nt ? kPrivilegeLines : std::string()) + Crlf(beforeSearch) + kSearchLines + Crlf(findings) +
           kClosingLines + (interactive ? kEnterPrompt : std::string());
}

// Log records as on disk.
inline const std::string kPrivilegeRecord = "SeDebug Privilege set successfully\r\n";
inline const std::string kSearchRecord = "\r\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\r\n\r\n";
inline const std::string kClosingRecords =
    "\r\n***RUN COMPLETED. ANY FILES REMOVED LISTED ABOVE***\r\n" + std::string(58, '-') + "\r\n\r\n";

// The record of the Userinit repair on "NT" when the Windows folder has no
// system32\userinit.exe, as a fresh prefix has none.
inline std::string UserinitSkipRecord(const std::string& windowsDir = WindowsDir())
{
    return "RestoreUserinit(): " + windowsDir + "system32\\userinit.exe not found, Userinit left unchanged\r\n";
}

// The records of a clean run, as a regular expression. On "NT" the Userinit
// repair's record follows the removal routines' records: userinitRecord, ""
// where the test planted userinit.exe.
inline std::string CleanRunLogPattern(const std::string& windowsVersion, bool nt = true,
                                      const std::string& userinitRecord = UserinitSkipRecord())
{
    return "\r\n\r\nQuibex version: " + kVersionTextPattern +
           "\r\n"
           "Windows version: " +
           windowsVersion + "\r\n" + (nt ? kPrivilegeRecord : std::string()) +
           "\r\n\\*\\*\\*ANY VIRUS FILES REMOVED WILL BE LISTED BELOW\\*\\*\\*\r\n\r\n" +
           std::regex_replace(CleanRoutineRecords() + (nt ? userinitRecord : std::string()),
                              std::regex("[.()\\\\*?\\[\\]+^$|{}]"), "\\$&") +
           "\r\n\\*\\*\\*RUN COMPLETED\\. ANY FILES REMOVED LISTED ABOVE\\*\\*\\*\r\n" +
           std::string(58, '-') + "\r\n\r\n";
}

// The console output between the search lines and the closing lines.
inline std::string FindingLines(const std::string& out)
{
    size_t from = out.find(kSearchLines);
    size_t to = out.rfind(kClosingLines);
    if (from == std::string::npos || to == std::string::npos || to < from + kSearchLines.size())
        return "(output incomplete) " + out;
    from += kSearchLines.size();
    return out.substr(from, to - from);
}

// The log records between the search record and the closing records, all of
// them.
inline std::string AllFindingRecords(const std::string& log)
{
    const std::string closing = "\r\n***RUN COMPLETED.";
    size_t from = log.find(kSearchRecord);
    size_t to = log.find(closing);
    if (from == std::string::npos || to == std::string::npos || to < from + kSearchRecord.size())
        return "(log incomplete) " + log;
    from += kSearchRecord.size();
    return log.substr(from, to - from);
}

// The same without the records that the removal routines write when they find
// nothing and the Userinit repair's record of a fresh prefix (each taken out
// once, wherever it stands), so that a finding's records can be compared on
// their own.
inline std::string FindingRecords(const std::string& log)
{
    std::string records = AllFindingRecords(log);
    const std::string clean = CleanRoutineRecords() + UserinitSkipRecord();
    for (size_t from = 0; from < clean.size();) {
        size_t end = clean.find("\r\n", from);
        const std::string line = clean.substr(from, end + 2 - from);
        from = end + 2;
        if (records.compare(0, line.size(), line) == 0) {
            records.erase(0, line.size());
            continue;
        }
        size_t at = records.find("\r\n" + line);
        if (at != std::string::npos)
            records.erase(at + 2, line.size());
    }
    return records;
}

} // namespace qbx
