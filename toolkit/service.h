#pragma once

#include <windows.h>

#include <string>

// Windows services by key name. Every call opens the service manager afresh
// and closes every handle it opened before it returns.

// A new handle to the local service manager, or null; the caller closes it.
SC_HANDLE GetSCMHandle();
// A service handle with all access, or null; the caller closes it.
SC_HANDLE GetServiceHandle(std::string name);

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

// Owns one service-manager or service handle.
class ScopedServiceHandle {
public:
    explicit ScopedServiceHandle(SC_HANDLE h = nullptr) : handle(h) {}
    ~ScopedServiceHandle()
    {
        if (handle != nullptr)
            CloseServiceHandle(handle);
    }
    ScopedServiceHandle(const ScopedServiceHandle&) = delete;
    ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;

    SC_HANDLE Get() const { return handle; }

private:
    SC_HANDLE handle;
};
