#pragma once

#include <string>

// Asks whether the computer may restart now and, on Yes, starts the restart:
// with the system's shutdown program when useShutdownCommand is true, else
// through SystemReboot.
bool PromptReboot(bool useShutdownCommand);

// Restarts at once through ExitWindowsEx, after enabling the shutdown privilege.
bool SystemReboot();

// The command line that starts the system's own shutdown program for a
// restart in 20 seconds; empty when the system folder is unknown.
std::string ShutdownCommandLine();

// Whether shutdown.exe's exit code says that the system took the restart: any
// other code than 0 (no right to shut down, a restart already under way) means
// that nothing will restart.
bool ShutdownCommandAccepted(unsigned long exitCode);
