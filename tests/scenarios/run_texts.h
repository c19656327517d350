#pragma once

// What a run prints, as the scenarios expect it: CR LF line ends, and the
// version text, which carries the build time of its own source file, masked.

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

// A clean run without the final prompt (-u, -s), and with it.
inline const std::string kUnattendedRun = kBanner + kSearchLines + kClosingLines;
inline const std::string kInteractiveRun = kUnattendedRun + kEnterPrompt;

// The records of a clean run, as a regular expression.
inline std::string CleanRunLogPattern(const std::string& windowsVersion)
{
    return "\r\n\r\nQuibex version: " + kVersionTextPattern +
           "\r\n"
           "Windows version: " +
           windowsVersion +
           "\r\n"
           "\r\n\\*\\*\\*ANY VIRUS FILES REMOVED WILL BE LISTED BELOW\\*\\*\\*\r\n\r\n"
           "\r\n\\*\\*\\*RUN COMPLETED\\. ANY FILES REMOVED LISTED ABOVE\\*\\*\\*\r\n" +
           std::string(58, '-') + "\r\n\r\n";
}

} // namespace qbx
