#pragma once

#include <string>

// Block-Checker adware: its program folder, the files it drops into the
// Windows system folders, its shortcuts, its processes and its autostart
// value.

// Appended to the routine's first log record.
extern const std::string BlockRemoveTag;

// True when Block-Checker was found (and its removal attempted).
bool BlockRemove();
