#include "toolkit/reboot.h"

#include <windows.h>

#include <vector>

#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/privilege.h"

namespace {

// Runs the system folder's own shutdown.exe by its full path and waits until
// it has handed the restart to the system; true when the system took it. Never
// through the command interpreter: that would first run any shutdown program
// planted in the current folder or on the path.
bool RunShutdownCommand()
{
    std::string commandLine = ShutdownCommandLine();
    if (commandLine.empty())
        return false;
    std::vector<char> mutableCommand(commandLine.begin(), commandLine.end());
    mutableCommand.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, mutableCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
        return false;
    return ShutdownCommandAccepted(exitCode);
}

} // namespace

bool ShutdownCommandAccepted(unsigned long exitCode)
{
    return exitCode == 0;
}

std::string ShutdownCommandLine()
{
    char folder[MAX_PATH + 1];
    UINT length = GetSystemDirectoryA(folder, sizeof(folder));
    if (length == 0 || length >= sizeof(folder))
        return "";
    std::string program(folder, length);
    if (program.back() != '\\')
        program += '\\';
    program += "shutdown.exe";
    return "\"" + program + "\" -r -t 20";
}

bool PromptReboot(bool useShutdownCommand)
{
    if (MessageBoxA(nullptr, "Ok to restart the computer now?", "Quibex", MB_YESNO) != IDYES) {
        WriteLog("Reboot cancelled by user", 2);
        return false;
    }
    WriteLog("Reboot requested by user", 1);

    if (useShutdownCommand) {
        if (RunShutdownCommand())
            return true;
        WriteLog("Reboot failed!", 2);
        return false;
    }
    if (SystemReboot()) {
        WriteLog("Reboot successfully initialized", 1);
        return true;
    }
    WriteLog("Reboot failed!", 2);
    return false;
}

bool SystemReboot()
{
    if (!SetShutdownPriv()) {
        WriteLog("SystemReboot() failed: unable to set Shutdown privilege", 2);
        return false;
    }
    if (!ExitWindowsEx(EWX_REBOOT, 0)) {
        WriteLog("SystemReboot() failed on ExitWindowsEx(): " + GetLastErrorText(), 2);
        return false;
    }
    return true;
}
