#pragma once

#include <windows.h>

// The start banner with the version text.
void PrintBanner();

// Gives the console a title of its own ("Quibex - " and the process id) and
// returns the top-level window that bears it, or none.
HWND GetMyHWND();

// Prompts, reads one character from standard input and ends the process with
// exit code 0.
[[noreturn]] void WaitForEnter();
