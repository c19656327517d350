#pragma once

// The fixed parts of a run's console output and log, and helpers that cut out
// what lies between them.

#include <string>

#include "support/scenario.h"

namespace qbx {

// Console texts with plain line feeds (pass them through Crlf to compare).
inline const std::string kPrivilegeLines = "Setting security privileges for Quibex...\n\n";
inline const std::string kSearchLines = "Now searching for and removing any KNOWN viruses...\n"
                                        "***Any virus files detected will be listed below.***\n"
                                        "\n";
inline const std::string kClosingLines = "\n"
                                         "***Finished. Any viruses removed will be listed above.***\n"
                                         "\n"
                                         "Remember to change your passwords to email/IM accounts!\n";

// Log records as on disk.
inline const std::string kPrivilegeRecord = "SeDebug Privilege set successfully\r\n";
inline const std::string kSearchRecord = "\r\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\r\n\r\n";
inline const std::string kClosingRecords =
    "\r\n***RUN COMPLETED. ANY FILES REMOVED LISTED ABOVE***\r\n" + std::string(58, '-') + "\r\n\r\n";

// The console output between the search lines and the closing lines.
inline std::string FindingLines(const std::string& out)
{
    const std::string search = Crlf(kSearchLines);
    const std::string closing = Crlf(kClosingLines);
    size_t from = out.find(search);
    size_t to = out.rfind(closing);
    if (from == std::string::npos || to == std::string::npos || to < from + search.size())
        return "(output incomplete) " + out;
    from += search.size();
    return out.substr(from, to - from);
}

// The log records between the search record and the closing records.
inline std::string FindingRecords(const std::string& log)
{
    const std::string closing = "\r\n***RUN COMPLETED.";
    size_t from = log.find(kSearchRecord);
    size_t to = log.find(closing);
    if (from == std::string::npos || to == std::string::npos || to < from + kSearchRecord.size())
        return "(log incomplete) " + log;
    from += kSearchRecord.size();
    return log.substr(from, to - from);
}

} // namespace qbx
