#pragma once

// Registry values through which infections start themselves: the win.ini
// mapping values run and load, and the profilesbyte virus's autostart value.

// A program named by the value is ended and quarantined, and the value is
// emptied. True when the value exists, also when it is empty.
bool WinIniRunRemove();
bool WinIniLoadRemove();

// True when msbootini exists with a program, which is then removed with every
// autostart value of that name.
bool ProfilesbyteRemove();
