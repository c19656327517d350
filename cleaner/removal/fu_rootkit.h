#pragma once

#include <string>

// Finds and removes the FU rootkit with the programs that come with it. When
// found, the program registers itself to run once after the restart and
// offers the restart at once. True when the rootkit was found.
bool FURootkitRemove();

// The data of the self-restart value: the program path in double quotes, so
// that a path with blanks cannot start another program. Empty when the path
// is not usable (empty, or cut short by the buffer).
std::string SelfRestartData(const std::string& modulePath, unsigned long bufferSize);
