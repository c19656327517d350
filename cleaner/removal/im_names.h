#pragma once

#include <string>

// IM Names adware: its process "IM-svr.exe", its two possible program folders
// and its autostart value.

// Appended to the routine's first log record.
extern const std::string IMNamesTag;

// True when IM Names was found (and its removal attempted).
bool IMNamesRemove();
