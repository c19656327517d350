#include "cleaner/removal/win_ini.h"

#include <iostream>
#include <string>

#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

namespace {

// The program file of a win.ini value, placed without the working folder: a
// bare file name is looked up where the file record looks, in the drive root
// and the Windows folders.
void QuarantineProgram(const std::string& valueName, const std::string& data)
{
    if (DependsOnWorkingFolder(data)) {
        WriteLog("win.ini \"" + valueName + "\" value: " + data + " is a relative path, not quarantined", 2);
        return;
    }
    if (data.find_first_of("\\/:") == std::string::npos) {
        File program;
        program.SetPath(data);
        if (program.Exists())
            quarantine(program.GetPath(), true);
        return;
    }
    quarantine(OnWindowsDrive(data, SystemPaths::GetInstance()->rootDir), true);
}

// Windows reads the value on every start, so it is left in place with empty
// text rather than deleted. The whole text is taken as one program path.
bool WinIniValueRemove(const std::string& valueName)
{
    RegEntry entry;
    entry.SetPath("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\" + valueName);
    if (!RegValueExists(entry))
        return false;
    RegValueRead(entry);
    const std::string data = entry.GetData();
    if (data.empty())
        return true;

    const std::string found = "win.ini \"" + valueName + "\" value found";
    WriteLog(found + ", path: " + EscapeControls(data), 1);
    std::cout << found << ", removing..." << std::endl;
    KillProcByName(data);
    QuarantineProgram(valueName, data);
    RegValueWrite(entry, "");
    return true;
}

} // namespace

bool WinIniRunRemove()
{
    return WinIniValueRemove("run");
}

bool WinIniLoadRemove()
{
    return WinIniValueRemove("load");
}

bool ProfilesbyteRemove()
{
    RegEntry entry;
    entry.SetPath("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\msbootini");
    if (!RegValueExists(entry))
        return false;

    // The virus restores its files while Windows runs normally.
    std::cout << "You have the 'profilesbyte' virus. Please make sure you are running Quibex" << std::endl;
    std::cout << "in Safe Mode to effectively remove the virus. See" << std::endl;
    std::cout << SafeModeHelpAddress << " for instructions." << std::endl;

    RegValueRead(entry);
    if (entry.GetData().empty())
        return false;
    RegKill("msbootini");
    return true;
}
