#pragma once

#include <string>

// AIM buddy profiles: each AIM user's info.htm below the AIM data folder,
// which an infection may have filled with its code.

// One answer from standard input, past leading white space, upper-cased; at
// the end of input a character that is neither 'Y' nor 'N'.
char GetYesNo();

// Quarantines the profile of every AIM user of the current Windows user and,
// on a yes, writes a notice profile in its place. False when profile editing
// is off or no AIM data folder is recorded.
bool EditProfiles();

// Whether an AIM user name names one folder below the AIM data folder, so
// that the profile path cannot leave it: no "\", "/" or ":", and not dots and
// blanks alone.
bool IsPlainUserName(const std::string& user);

// Whether a profile path names a file directly inside one folder of the AIM
// data folder, without regard to letter case. Both paths come resolved as
// Windows resolves them (GetFullPath).
bool IsProfileInDataFolder(const std::string& fullDataFolder, const std::string& fullProfile);
