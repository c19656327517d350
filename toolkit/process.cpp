#include "toolkit/process.h"

#include <windows.h>

#include <cstring>
#include <iostream>

#include "toolkit/file_guard.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/system_library.h"

namespace {

const DWORD kAllAccess = 0x1F0FFF;

using EnumProcessesFunction = BOOL(WINAPI*)(DWORD* ids, DWORD size, DWORD* returned);
using GetModuleFileNameExFunction = DWORD(WINAPI*)(HANDLE process, HMODULE module, LPSTR name, DWORD size);

// The two process calls of psapi. Windows 7 and later have them in kernel32
// as K32EnumProcesses and K32GetModuleFileNameExA; older versions only in
// psapi.dll, which is not one of Windows' known DLLs there, so it is loaded
// by its full path in the system folder rather than imported by name.
struct ProcessFunctions {
    UniqueLibrary psapi;
    EnumProcessesFunction enumProcesses = nullptr;
    GetModuleFileNameExFunction moduleFileName = nullptr;
};

const ProcessFunctions& Functions()
{
    static const ProcessFunctions functions = [] {
        ProcessFunctions found;
        found.enumProcesses = KernelFunction<EnumProcessesFunction>("K32EnumProcesses");
        found.moduleFileName = KernelFunction<GetModuleFileNameExFunction>("K32GetModuleFileNameExA");
        if (found.enumProcesses == nullptr || found.moduleFileName == nullptr) {
            found.psapi = LoadSystemLibrary("psapi.dll");
            found.enumProcesses = LibraryFunction<EnumProcessesFunction>(found.psapi.get(), "EnumProcesses");
            found.moduleFileName =
                LibraryFunction<GetModuleFileNameExFunction>(found.psapi.get(), "GetModuleFileNameExA");
        }
        return found;
    }();
    return functions;
}

BOOL EnumProcesses(DWORD* ids, DWORD size, DWORD* returned)
{
    if (Functions().enumProcesses == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return Functions().enumProcesses(ids, size, returned);
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR name, DWORD size)
{
    if (Functions().moduleFileName == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    return Functions().moduleFileName(process, module, name, size);
}

// Every running process, however many: the table grows until the call
// returns fewer bytes than it was offered.
bool EnumerateProcessIds(std::vector<DWORD>* ids)
{
    std::vector<DWORD> table(1024);
    for (;;) {
        DWORD offered = static_cast<DWORD>(table.size() * sizeof(DWORD));
        DWORD returned = 0;
        if (!EnumProcesses(table.data(), offered, &returned))
            return false;
        if (returned < offered) {
            table.resize(returned / sizeof(DWORD));
            *ids = std::move(table);
            return true;
        }
        table.resize(table.size() * 2);
    }
}

// The main module's path at its full length: the buffer grows while the call
// fills it completely.
bool ModulePath(HANDLE process, std::string* path)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameExA(process, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return false;
        if (length < buffer.size() - 1 || buffer.size() >= 32768) {
            path->assign(buffer.data(), length);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The search behind FindProcByName. To end what it finds, it passes over the
// processes that must go on running and goes on looking: a bare name such as
// "lsass.exe" then ends an infection's copy, never Windows' own.
PidList FindProcesses(const std::string& name, bool toEnd)
{
    PidList found;
    WriteLog("FindProcByName(" + name + "):", 3);

    std::vector<DWORD> ids;
    if (!EnumerateProcessIds(&ids)) {
        WriteLog("FindProcByName(): failed on EnumProcesses(): " + GetLastErrorText(), 2);
        return found;
    }

    for (DWORD rawId : ids) {
        const int id = static_cast<int>(rawId);
        WriteLog("FindProcByName(): checking PID: " + std::to_string(id), 4);
        UniqueHandle process(OpenProcess(kAllAccess, FALSE, rawId));
        if (!process.is_valid()) {
            std::string error = GetLastErrorText();
            WriteLog("FindProcByName(): failed on OpenProcess() for PID " + std::to_string(id) + ": " + error, 3);
            continue;
        }
        std::string modulePath;
        if (!ModulePath(process.get(), &modulePath)) {
            std::string error = GetLastErrorText();
            WriteLog("FindProcByName() failed on GetModuleFileNameEx() for PID " + std::to_string(id) + ": " + error,
                     3);
            continue;
        }
        WriteLog("FindProcByName(): GetModuleFileNameEx() found: " + EscapeControls(modulePath), 4);
        if (_stricmp(modulePath.c_str(), name.c_str()) == 0 ||
            _stricmp(GetFileName(modulePath).c_str(), name.c_str()) == 0) {
            if (toEnd) {
                const std::string refusal = ProcessEndRefusal(id, modulePath);
                if (!refusal.empty()) {
                    WriteLog("KillProcByName(): " + modulePath + " " + refusal + ", not ended", 2);
                    continue;
                }
            }
            WriteLog("FindProcByName(): found " + name + " PID of " + std::to_string(id), 3);
            found.push_back(id);
            break;
        }
    }
    return found;
}

} // namespace

PidList FindProcByName(std::string name)
{
    return FindProcesses(name, false);
}

bool KillProcByPID(int pid)
{
    if (pid < 0) {
        WriteLog("KillProcByPID(): Invalid PID given (less than zero)", 2);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (static_cast<DWORD>(pid) == GetCurrentProcessId()) {
        WriteLog("KillProcByPID(): process with PID " + std::to_string(pid) + " is this program itself, not ended", 2);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    UniqueHandle process(OpenProcess(kAllAccess, FALSE, static_cast<DWORD>(pid)));
    if (!process.is_valid()) {
        DWORD code = GetLastError();
        WriteLog("KillProcByPID(): failed on OpenProcess(): " + GetErrorText(code), 3);
        // The caller reports this failure with the error of the failed call,
        // not with whatever the log write left behind.
        SetLastError(code);
        return false;
    }
    std::string modulePath;
    if (ModulePath(process.get(), &modulePath) && !ProcessEndRefusal(pid, modulePath).empty()) {
        WriteLog("KillProcByPID(): " + modulePath + " is a Windows system file, not ended", 2);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!TerminateProcess(process.get(), 0)) {
        DWORD code = GetLastError();
        WriteLog("KillProcByPID(): failed on TerminateProcess(): " + GetErrorText(code), 3);
        SetLastError(code);
        return false;
    }
    WriteLog("KillProcByPID(): process with PID " + std::to_string(pid) + " terminated", 3);
    return true;
}

bool KillProcByName(std::string name)
{
    WriteLog("KillProcByName(): entering call to KillProcByName() for " + EscapeControls(name), 4);
    PidList pids = FindProcesses(name, true);
    if (pids.empty()) {
        WriteLog("KillProcByName(): Process " + name + " was not found", 3);
        return false;
    }
    bool killed = false;
    for (int pid : pids) {
        killed = KillProcByPID(pid);
        if (killed) {
            WriteLog("KillProcByName(): " + name + " successfully terminated.", 1);
            std::cout << name << " successfully terminated." << std::endl;
        } else {
            std::string error = GetLastErrorText();
            WriteLog("KillProcByName(): " + name + " could not be terminated: " + error, 2);
            std::cout << name << " could not be terminated." << std::endl;
        }
    }
    return killed;
}

int InitProcessTools()
{
    return 0;
}
