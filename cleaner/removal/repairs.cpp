#include "cleaner/removal/repairs.h"

#include <windows.h>

#include <string>

#include "toolkit/file.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/system_paths.h"

namespace {

const char* const WinlogonKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";
const char* const SystemPoliciesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
const char* const ProtocolDefaultsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\ProtocolDefaults\\";

// Deleting first replaces a value of any other type with the right one. A key
// that does not open is left alone: a missing key is Windows' own default.
void RewriteValue(HKEY hive, const char* keyPath, const char* valueName, DWORD type, const BYTE* data, DWORD size)
{
    UniqueRegKey key;
    if (RegOpenKeyExA(hive, keyPath, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key.get(), valueName);
    RegSetValueExA(key.get(), valueName, 0, type, data, size);
}

void RewriteText(HKEY hive, const char* keyPath, const char* valueName, const std::string& text)
{
    RewriteValue(hive, keyPath, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

void RewriteNumber(HKEY hive, const char* keyPath, const char* valueName, DWORD number)
{
    RewriteValue(hive, keyPath, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

std::string UserinitData(const std::string& windowsDir)
{
    return windowsDir + "system32\\" + "userinit.exe,";
}

} // namespace

void RestoreShell()
{
    RewriteText(HKEY_LOCAL_MACHINE, WinlogonKey, "Shell", "Explorer.exe");
}

void RestoreUserinit()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    if (paths->osName != "NT")
        return;
    const std::string data = UserinitData(paths->windowsDir);
    // Windows cannot log anybody on with a Userinit that names no program, as
    // it would with a Windows folder taken from a missing or wrong WINDIR.
    const std::string program = data.substr(0, data.size() - 1);
    if (!FileExists(program)) {
        WriteLog("RestoreUserinit(): " + program + " not found, Userinit left unchanged", 2);
        return;
    }
    // WINDIR is the user's to set: a folder that an infection made, with a
    // userinit.exe of its own, would have Windows start that program at
    // every logon.
    if (!IsSameFolderText(paths->windowsDir, ReportedWindowsDir())) {
        WriteLog("RestoreUserinit(): " + paths->windowsDir + " is not the Windows folder, Userinit left unchanged", 2);
        return;
    }
    RewriteText(HKEY_LOCAL_MACHINE, WinlogonKey, "Userinit", data);
}

void EnableRegedit()
{
    RewriteNumber(HKEY_CURRENT_USER, SystemPoliciesKey, "DisableRegedit", 0);
}

void EnableTaskMgr()
{
    RewriteNumber(HKEY_CURRENT_USER, SystemPoliciesKey, "DisableTaskMgr", 0);
}

void ResetHttpZone()
{
    RewriteNumber(HKEY_CURRENT_USER, ProtocolDefaultsKey, "http", 3);
}
