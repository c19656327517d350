#pragma once

// Windows settings that infections change, put back to their defaults. Each
// repair acts only when its key opens; it never creates the key, and it
// reports nothing either way.

void RestoreShell();
// On the "NT" systems only, and only when the program it names is there; a
// missing program is logged, and Userinit is left as it is.
void RestoreUserinit();
void EnableRegedit();
void EnableTaskMgr();
// The run does not call it.
void ResetHttpZone();
