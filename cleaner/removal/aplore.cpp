#include "cleaner/removal/aplore.h"

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

bool AploreRemove()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    // Windows 98 and 2000 count as 5.0 and are not examined.
    if (!(paths->osVersion < 5.0f))
        return false;

    const std::string sys32Path = paths->windowsDir + "system32\\" + "Explorer.exe";
    const std::string sysPath = paths->windowsDir + "system\\" + "Explorer.exe";
    if (!FileExists(sys32Path) && !FileExists(sysPath))
        return false;

    std::cout << "BestFriends/Aplore virus found, removing..." << std::endl << std::endl;
    KillProcByName(sys32Path);
    KillProcByName(sysPath);
    // Each file on its own: only one that is there is quarantined.
    if (FileExists(sys32Path))
        quarantine(sys32Path, true);
    if (FileExists(sysPath))
        quarantine(sysPath, true);
    RegDeleteRunKey("Microsoft RPC Module");
    return true;
}
