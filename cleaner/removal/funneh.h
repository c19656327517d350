#pragma once

// The Funneh worm, two variants of a csrss.exe in a folder of its own below
// the Windows system32 folder, and a fake AIM virus removal: a wsock32.dll in
// one of the two AIM program folders.

// True when any of the three was found.
bool FunnehRemove();
