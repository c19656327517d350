#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// One service or driver as the service manager reports it.
class ServiceInfo {
public:
    std::string GetName() const { return name; }
    std::string GetDisplayName() const { return displayName; }
    std::string GetPath() const { return path; }
    // The arguments; when none were set, the text of the path after its
    // program part and one blank.
    std::string GetArgs();
    int GetPid() const { return pid; }
    int GetState() const { return state; }

    void SetName(std::string value) { name = std::move(value); }
    void SetDisplayName(std::string value) { displayName = std::move(value); }
    void SetPath(std::string value) { path = std::move(value); }
    void SetArgs(std::string value) { args = std::move(value); }
    void SetPid(int value) { pid = value; }
    void SetState(int value) { state = value; }

private:
    std::string name;
    std::string displayName;
    std::string path;
    std::string args;
    int pid = -1;
    int state = 0;
};

// Every service and driver, in any state, in the service manager's order.
std::vector<ServiceInfo> getServiceList();
// Services by key name, display name, program path, arguments or process id.
std::vector<ServiceInfo> FindService(ServiceInfo query);
bool ServiceMatches(ServiceInfo query, ServiceInfo candidate);
// 1 when the text matches the pattern ("?" one character, "*" any run).
int WildcardMatch(const char* pattern, const char* text);

