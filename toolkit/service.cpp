/*
 * Wraps the service manager's calls for one service named by its key name. Each function opens the
 * manager, opens the service with all access, makes one request, and lets the Unique handles close
 * both on return. KillService chains the steps: it reads the program path, stops, disables and
 * deletes the service, ends the program by name only when the stop fails, and quarantines the
 * file. ServiceExists and ServiceDelete also look at the LEGACY_ key under Enum\Root that carries
 * the name. LookUpServiceName serves both name conversions, which differ only in the function and
 * the log texts passed in.
 */
#include "toolkit/service.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"
#include "toolkit/system_paths.h"

namespace {

// The service name is appended to this path, so "Foo" gives ...\root\legacy_Foo.
const char* const kLegacyPrefix = "HKLM\\system\\currentcontrolset\\enum\\root\\legacy_";
// A fixed size for QueryServiceConfigA's buffer. A configuration that needs more makes the call
// fail, and GetServicePath then works on an empty command line.
const DWORD kConfigBufferSize = 8192;
// Capacity, in characters including the terminator, of the buffer that receives a converted name.
// A longer name makes the lookup fail and yield "".
const DWORD kNameBufferSize = 260;

UniqueServiceHandle OpenManager()
{
    // A null machine name means the local machine; ServicesActive is the database of installed
    // services.
    return UniqueServiceHandle(OpenSCManagerA(nullptr, "ServicesActive", SC_MANAGER_ALL_ACCESS));
}

} // namespace

UniqueServiceHandle GetSCMHandle()
{
    UniqueServiceHandle manager = OpenManager();
    if (!manager)
        WriteLog("OpenSCManager failed: " + GetLastErrorText(), 2);
    return manager;
}

UniqueServiceHandle GetServiceHandle(std::string name)
{
    // A fresh manager handle for each call. It closes when this function returns, while the
    // service handle is handed to the caller.
    UniqueServiceHandle manager = GetSCMHandle();
    if (!manager) {
        WriteLog("GetSCMHandle() failed in GetServiceHandle() for " + EscapeControls(name), 3);
        return UniqueServiceHandle();
    }
    UniqueServiceHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        WriteLog("OpenService failed for " + name + ": " + GetLastErrorText(), 2);
    return service;
}

std::string GetServicePath(std::string name)
{
    WriteLog("Now entering GetServicePath() for " + EscapeControls(name), 4);
    // LPTR gives zero-filled memory, which UniqueLocalMemory frees on every return path.
    UniqueLocalMemory buffer(LocalAlloc(LPTR, kConfigBufferSize));
    UniqueServiceHandle service = GetServiceHandle(name);
    if (!buffer) {
        WriteLog("GetServicePath(): failed to allocate memory for qscfg using LocalAlloc()", 2);
        return "";
    }

    std::string imagePath;
    // A failed open or query leaves imagePath empty, so the caller gets ExtractCommandPath of ""
    // rather than an error.
    if (!service) {
        WriteLog("GetServiceHandle() failed for service " + name + " in GetServicePath()", 2);
    } else {
        WriteLog("GetServicePath(): now attempting to run QueryServiceConfig() for service " + EscapeControls(name), 4);
        auto* config = static_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
        DWORD needed = 0;
        if (QueryServiceConfigA(service.get(), config, kConfigBufferSize, &needed)) {
            WriteLog("QueryServiceConfig() succeeded for service" + name + "in GetServicePath()", 4);
            if (config->lpBinaryPathName != nullptr)
                imagePath = config->lpBinaryPathName;
            WriteLog("QueryServiceConfig path for service " + name + " is " + EscapeControls(imagePath), 3);
        } else {
            WriteLog("QueryServiceConfig() failed for service " + name + " in GetServicePath(): " + GetLastErrorText(),
                     2);
        }
    }
    // The configured binary path may carry arguments; only its program part is returned.
    std::string programPath = ExtractCommandPath(imagePath);
    WriteLog("GetServicePath(): returning " + imagePath + " as " + EscapeControls(programPath), 4);
    return programPath;
}

bool ServiceExists(std::string name)
{
    RegEntry legacy;
    legacy.SetPath(kLegacyPrefix + name);
    // A LEGACY_ key on its own counts as existing, even when the service manager no longer lists
    // the name.
    if (RegKeyExist(legacy)) {
        WriteLog("ServiceExists(): Found legacy service entry for " + EscapeControls(name), 1);
        return true;
    }
    UniqueServiceHandle manager = OpenManager();
    // Failing to open the manager reads as absent, whatever the service's real state.
    if (!manager) {
        WriteLog("OpenSCManager failed during ServiceExists for " + name + ": " + GetLastErrorText(), 2);
        return false;
    }
    UniqueServiceHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        DWORD error = GetLastError();
        // Only these two errors mean absent; any other failure falls through to true.
        if (error == ERROR_INVALID_NAME || error == ERROR_SERVICE_DOES_NOT_EXIST) {
            WriteLog("ServiceExists(): " + name + " Does not exist", 4);
            return false;
        }
    }
    // Opened, or refused for another reason (access denied): it is there.
    WriteLog("ServiceExists(): Found service " + EscapeControls(name), 1);
    return true;
}

bool StopService(std::string name)
{
    UniqueServiceHandle service = GetServiceHandle(name);
    if (!service) {
        WriteLog("GetServiceHandle failed during ServiceStop() for " + EscapeControls(name), 2);
        return false;
    }
    SERVICE_STATUS status;
    // ControlService returns once the stop request is accepted, so true does not mean the service
    // has already stopped.
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        WriteLog("StopService(): failed on call to ControlService() for \"" + name + "\": " + GetLastErrorText(), 2);
        return false;
    }
    WriteLog("Service " + name + " successfully stopped", 1);
    return true;
}

bool ServiceDisable(std::string name)
{
    UniqueServiceHandle service = GetServiceHandle(name);
    if (!service) {
        WriteLog("GetServiceHandle failed during DisableService for " + EscapeControls(name), 2);
        return false;
    }
    // SERVICE_NO_CHANGE and the nulls leave type, error control, path, group, dependencies,
    // account and display name as they are. Only the start type becomes disabled.
    if (!ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr)) {
        WriteLog("ServiceDisable(): Service \"" + name + "\" unable to be disabled: " + GetLastErrorText(), 2);
        return false;
    }
    WriteLog("Service " + name + " successfully disabled", 1);
    return true;
}

bool ServiceDelete(std::string name)
{
    UniqueServiceHandle service = GetServiceHandle(name);

    // The legacy key is removed before the handle is checked, so it goes even when the service
    // itself cannot be opened.
    RegEntry legacy;
    legacy.SetPath(kLegacyPrefix + name);
    if (RegKeyExist(legacy) && RegKeyDelete(legacy))
        WriteLog("ServiceDelete(): " + name + " removed from legacy keys", 1);

    if (!service) {
        WriteLog("GetServiceHandle failed during DeleteService for " + EscapeControls(name), 2);
        return false;
    }
    // DeleteService only marks the service for deletion. The manager removes it once every handle
    // to it has closed, so it can stay listed until then.
    if (!DeleteService(service.get())) {
        WriteLog("ServiceDelete(): Service \"" + name + "\" unable to be deleted: " + GetLastErrorText(), 2);
        return false;
    }
    WriteLog("Service " + name + " successfully deleted", 1);
    return true;
}

bool KillService(std::string name)
{
    WriteLog("Now entering KillService() function", 4);
    bool result = true;

    WriteLog("Attempting to get service path for " + EscapeControls(name), 4);
    // Read before the stop, disable and delete steps change the service, so the kill and
    // quarantine steps still know which file to act on.
    const std::string path = GetServicePath(name);
    WriteLog("Path retrieved for " + name + ": " + EscapeControls(path), 4);
    // Driver paths come in the service manager's own forms.
    const std::string file = ServiceImageFile(path, SystemPaths::GetInstance()->windowsDir);

    // Every step runs even after an earlier one failed. result is true only when stop, disable and
    // delete all succeeded.
    if (StopService(name)) {
        std::cout << name << " service stopped" << std::endl;
    } else {
        WriteLog("KillService(): Unable to stop service, trying kill", 1);
        // The process is killed by its program file only when the service would not stop.
        KillProcByName(file);
        result = false;
    }

    if (ServiceDisable(name)) {
        std::cout << name << " service disabled" << std::endl;
        std::cout << "Please reboot for changes to take effect" << std::endl;
    } else {
        result = false;
    }

    if (ServiceDelete(name)) {
        std::cout << name << " service deleted" << std::endl;
        std::cout << "Please reboot for changes to take effect" << std::endl;
    } else {
        result = false;
    }

    std::cout << "Attempting to quarantine \"" << name << "\" service executable" << std::endl;
    WriteLog("Now attempting quarantine of \"" + name + "\" executable: " + EscapeControls(path), 1);
    // The file is quarantined whether or not the earlier steps succeeded, provided a path was
    // found and the file exists.
    if (!file.empty()) {
        File program;
        program.SetPath(file);
        if (program.Exists())
            program.Quarantine();
    }
    return result;
}

namespace {

using NameLookUp = BOOL(WINAPI*)(SC_HANDLE, LPCSTR, LPSTR, LPDWORD);

// The log texts for one conversion direction. notFoundLevel is the WriteLog level used when the
// lookup fails.
struct NameLookUpTexts {
    const char* operation;   // "ServiceKeyName"
    const char* found;       // " key name: "
    const char* notFound;    // "could not retrieve key name for "
    int notFoundLevel;
};

// Turns one kind of service name into the other through the service manager.
std::string LookUpServiceName(const std::string& given, NameLookUp lookUp, const NameLookUpTexts& texts)
{
    const std::string operation = std::string(texts.operation) + "(): ";
    UniqueServiceHandle manager = GetSCMHandle();
    char buffer[kNameBufferSize];
    // size works both ways: it carries the buffer's capacity in and the name's length back.
    DWORD size = kNameBufferSize;
    if (!manager) {
        WriteLog(operation + "could not retrieve SCM Handle", 2);
    } else if (lookUp(manager.get(), given.c_str(), buffer, &size)) {
        const std::string result = buffer;
        WriteLog(operation + given + texts.found + EscapeControls(result), 4);
        return result;
    }
    // A missing manager and a failed lookup both end here, with the same log line and "".
    WriteLog(operation + texts.notFound + EscapeControls(given), texts.notFoundLevel);
    return "";
}

} // namespace

std::string ServiceKeyName(std::string displayName)
{
    return LookUpServiceName(displayName, GetServiceKeyNameA,
                             {"ServiceKeyName", " key name: ", "could not retrieve key name for ", 3});
}

std::string ServiceDisplayName(std::string keyName)
{
    return LookUpServiceName(keyName, GetServiceDisplayNameA,
                             {"ServiceDisplayName", " display name: ", "could not retrieve display name for ", 2});
}

bool ServiceIsRunning(std::string name)
{
    UniqueServiceHandle service = GetServiceHandle(name);
    if (!service) {
        WriteLog("GetServiceHandle failed during ServiceIsRunning() for " + EscapeControls(name), 2);
        return false;
    }
    DWORD needed = 0;
    // The first call, with no buffer, only learns the size needed, so ERROR_INSUFFICIENT_BUFFER is
    // its expected failure.
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, nullptr, 0, &needed) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        WriteLog("ServiceIsRunning(): QueryServiceStatusEx error - " + GetLastErrorText(), 2);
        return false;
    }
    // Never smaller than the structure, so the read below stays inside the buffer even if needed
    // came back 0.
    std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(SERVICE_STATUS_PROCESS)));
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &needed)) {
        WriteLog("ServiceIsRunning(): QueryServiceStatusEx error - " + GetLastErrorText(), 2);
        return false;
    }
    const auto* status = reinterpret_cast<const SERVICE_STATUS_PROCESS*>(buffer.data());
    switch (status->dwCurrentState) {
    // Start pending and continue pending count as running; paused, stop pending and stopped do
    // not.
    case SERVICE_START_PENDING:
    case SERVICE_RUNNING:
    case SERVICE_CONTINUE_PENDING:
        WriteLog("ServiceIsRunning(): service \"" + name + "\" is running", 3);
        return true;
    default:
        return false;
    }
}

bool ServiceStart(std::string name)
{
    UniqueServiceHandle service = GetServiceHandle(name);
    if (!service) {
        WriteLog("GetServiceHandle failed during ServiceStart() for " + EscapeControls(name), 2);
        return false;
    }
    // Any failure, including a service that is already running, returns false without a log line.
    if (!StartServiceA(service.get(), 0, nullptr))
        return false;
    WriteLog("Service " + name + " successfully started", 1);
    return true;
}
