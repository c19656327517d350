#pragma once

#include <string>

// What the program shows of itself: its version, the web pages that its
// banner, messages and notices point to, and its credits.

// major.minor.build.revision; the application manifest (quibex.manifest)
// names the program with the same number.
inline constexpr const char* VersionNumber = "1.0.0.1";

// A macro, not a function: every source file that shows the version text shows
// the date and time of its own build.
#define QUIBEX_VERSION_TEXT() (std::string(VersionNumber) + " (" + __DATE__ + " " + __TIME__ + ")")

// The web page that the banner and the buddy-profile notice point users to for help.
inline constexpr const char* HelpPageAddress = "http://www.quibex.example/help.html";
// Instructions for starting Windows in Safe Mode, shown by the profilesbyte
// and Oscarbot notices.
inline constexpr const char* SafeModeHelpAddress = "http://www.quibex.example/safemode.html";
// The Safe Mode page that the Block-Checker notice shows.
inline constexpr const char* BlockCheckerHelpAddress = "http://quibex.example.org/help/safemode.html";
// The product's page, linked in the Desktop page notice.
inline constexpr const char* ProductPageAddress = "http://www.quibex.example/";

// The banner's credits and contact.
inline constexpr const char* AuthorCredit = "the Quibex team";
inline constexpr const char* CreditsLine = "Thanks to everyone who sent in samples and reports of AIM-spread infections.";
inline constexpr const char* ContactAddress = "support@quibex.example";
