#include "cleaner/removal/win_ini.h"

#include <iostream>
#include <string>

#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"
#include "toolkit/run_keys.h"

namespace {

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
    WriteLog(found + ", path: " + data, 1);
    std::cout << found << ", removing..." << std::endl;
    KillProcByName(data);
    quarantine(data, true);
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
