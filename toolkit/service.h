#pragma once

#include <windows.h>

#include <string>

#include "toolkit/handles.h"

// Windows services by key name. Every call opens the service manager afresh
// and closes every handle it opened before it returns.

// A new handle to the local service manager; empty when it cannot be opened.
UniqueServiceHandle GetSCMHandle();
// A service opened with all access; empty when it cannot be opened.
UniqueServiceHandle GetServiceHandle(std::string name);

std::string GetServicePath(std::string name);
bool ServiceExists(std::string name);
bool StopService(std::string name);
bool ServiceDisable(std::string name);
bool ServiceDelete(std::string name);
bool KillService(std::string name);
std::string ServiceKeyName(std::string displayName);
std::string ServiceDisplayName(std::string keyName);
bool ServiceIsRunning(std::string name);
bool ServiceStart(std::string name);
