#pragma once

#include <windows.h>

// Switches one privilege of a token on or off, keeping its other attribute bits.
BOOL SetPrivilege(HANDLE token, LPCSTR privilege, BOOL enable);

// The debug privilege on the program's thread, so that processes of other users
// and of the system can be opened and ended. Only the "NT" family has it.
bool SetSeDebug();
bool UnsetSeDebug();

// The shutdown privilege on the process, needed for a direct restart.
bool SetShutdownPriv();
