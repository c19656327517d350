#pragma once

#include <windows.h>

// IsWow64Process, looked up by name: Windows 2000 and XP before SP2 lack it.
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE process, PBOOL wow64);

// True when isWow64Process is there and says that the process is a 32-bit
// program on 64-bit Windows, whose view of the system folders and of
// HKLM\Software is redirected. A missing function or a failed call means a
// Windows without WOW64.
bool RunsUnderWow64(IsWow64ProcessFunction isWow64Process, HANDLE process);

// The same for this process, with IsWow64Process looked up in kernel32.
bool RunsUnderWow64();
