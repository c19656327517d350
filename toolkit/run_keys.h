#pragma once

#include <list>
#include <string>

// The six autostart keys, each looked up under HKLM and under HKCU; written
// without a hive, with a leading and a trailing "\".
extern const std::string RunKeys[];
extern const int RunKeyCount;

// The Winlogon notification packages that Windows itself installs.
extern const std::string KnownNotifyKeys[];
extern const int KnownNotifyKeyCount;

bool RegRunKeyExist(std::string name);
bool RegKill(std::string name);
bool RegKillList(const std::string names[], int count);
bool RegDeleteRunKey(std::string name);
std::list<std::string> GetUnknownNotifyKeys();

// Kept for callers that set up each family first: the keys need no set-up.
int InitRunKeys();
