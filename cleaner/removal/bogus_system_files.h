#pragma once

// Files named like Windows system programs that lie directly in the Windows
// folder, where Windows keeps none of them. Each routine returns true when it
// found its file (or, for smss.exe, its autostart value) and went through its
// removal steps.

bool RemoveBogusLsass();
bool RemoveBogusRegsvr32();
bool RemoveBogusUserinit();
bool RemoveBogusWmiprvse();
bool RemoveBogusSpoolsv();
bool RemoveBogusSmss();
