#pragma once

#include <string>
#include <vector>

// Ids of matching processes; FindProcByName stops at the first match, so it
// holds one id at most.
using PidList = std::vector<int>;

// A process matches when its program's full path, or else that path's file
// name, equals the name without regard to case.
PidList FindProcByName(std::string name);
bool KillProcByName(std::string name);
bool KillProcByPID(int pid);

// Kept for callers that set up each family first: processes need no set-up.
int InitProcessTools();
