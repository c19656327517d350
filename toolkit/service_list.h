#pragma once

#include <string>
#include <vector>

// The services and drivers that the service manager knows, and searches
// among them.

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

