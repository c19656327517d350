/*
 * Checks two csrss.exe paths below system32 and the wsock32.dll in the two AIM program folders,
 * removing whatever it finds. Both checks always run, and the result is true when either one hit.
 */
#include "cleaner/removal/funneh.h"

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

bool FunnehRemove()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    bool found = false;

    const std::string system32 = paths->windowsDir + "system32\\";
    const std::string variants[] = {
        system32 + "phzeprjuqe\\csrss.exe",
        system32 + "pkjoududyh\\csrss.exe",
    };
    // Each variant is handled on its own, so when both are present the message and RegKill("crss")
    // run twice.
    for (const std::string& path : variants) {
        if (!FileExists(path))
            continue;
        std::cout << "You have a variant of the Funneh worm. Now removing csrss.exe\n" << std::endl;
        KillProcByName(path);
        // The process is ended even when a folder link below system32 keeps the file from being
        // quarantined.
        if (NoFolderLinkBelow("FunnehRemove", system32, path))
            quarantine(path, true);
        RegKill("crss");
        found = true;
    }

    const std::string programFiles = paths->rootDir + "Program Files\\";
    const std::string aimDll = programFiles + "AIM\\wsock32.dll";
    const std::string aim95Dll = programFiles + "AIM95\\wsock32.dll";
    if (FileExists(aimDll) || FileExists(aim95Dll)) {
        std::cout << "Fake AIM virus removal found. Removing..." << std::endl;
        WriteLog("wsock32.dll fake removal found, removing...", 1);
        // Both DLL paths go through the link test and quarantine, even when only one of them
        // exists.
        for (const std::string& dll : {aimDll, aim95Dll}) {
            if (NoFolderLinkBelow("FunnehRemove", programFiles, dll))
                quarantine(dll, true);
        }
        found = true;
    }
    return found;
}
