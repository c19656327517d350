#pragma once

// The mstc infection: mstc.exe in the system32 folder, its running process,
// its autostart value and its registry key. True when any of the program
// file, the value or the process was found.
bool CleanMstc();
