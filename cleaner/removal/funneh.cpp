#include "cleaner/removal/funneh.h"

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

bool FunnehRemove()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    bool found = false;

    const std::string variants[] = {
        paths->windowsDir + "system32\\" + "phzeprjuqe\\csrss.exe",
        paths->windowsDir + "system32\\" + "pkjoududyh\\csrss.exe",
    };
    for (const std::string& path : variants) {
        if (!FileExists(path))
            continue;
        std::cout << "You have a variant of the Funneh worm. Now removing csrss.exe\n" << std::endl;
        KillProcByName(path);
        quarantine(path, true);
        RegKill("crss");
        found = true;
    }

    const std::string aimDll = paths->rootDir + "Program Files\\AIM\\wsock32.dll";
    const std::string aim95Dll = paths->rootDir + "Program Files\\AIM95\\wsock32.dll";
    if (FileExists(aimDll) || FileExists(aim95Dll)) {
        std::cout << "Fake AIM virus removal found. Removing..." << std::endl;
        WriteLog("wsock32.dll fake removal found, removing...", 1);
        quarantine(aimDll, true);
        quarantine(aim95Dll, true);
        found = true;
    }
    return found;
}
