#pragma once

#include <string>

// major.minor.build.revision; the application manifest (quibex.manifest)
// names the program with the same number.
inline constexpr const char* VersionNumber = "1.0.0.1";

// A macro, not a function: every source file that shows the version text shows
// the date and time of its own build.
#define QUIBEX_VERSION_TEXT() (std::string(VersionNumber) + " (" + __DATE__ + " " + __TIME__ + ")")
