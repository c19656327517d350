/*
 * Detects IM Names adware by either of its program folders or a running IM-svr.exe. It then ends
 * that process, deletes its autostart value and empties each folder that exists, ending every .exe
 * listed in it first.
 */
#include "cleaner/removal/im_names.h"

#include <iostream>

#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

const std::string IMNamesTag = ".2";

bool IMNamesRemove()
{
    // The process list is taken before anything is logged or removed. A running IM-svr.exe alone
    // counts as found, even with neither folder present.
    const PidList running = FindProcByName("IM-svr.exe");
    const std::string& root = SystemPaths::GetInstance()->rootDir;
    const std::string folders[] = {
        root + "Program Files\\Instant Messenger Names\\",
        root + "Program Files\\IM Names\\",
    };

    WriteLog("IMNamesRemove(): Now checking for IMNames: " + IMNamesTag, 1);
    const bool found = IsDirectory(folders[0]) || IsDirectory(folders[1]) || !running.empty();
    if (!found) {
        WriteLog("IMNamesRemove(): IM Names not found", 1);
        return false;
    }

    WriteLog("IMNamesRemove(): IM Names found, attempting to remove", 1);
    std::cout << "IM Names found, attempting to remove..." << std::endl;
    // This kills by bare name, so any process called IM-svr.exe is ended, wherever it runs from.
    KillProcByName("IM-svr.exe");
    RegKill("IMprocess");
    for (const std::string& folder : folders) {
        if (!IsDirectory(folder))
            continue;
        // Its programs are ended first, so that their files can be deleted.
        for (const std::string& program : ListDir(folder, "*.exe"))
            KillProcByName(program);
        DeleteDir(folder, "*");
    }
    return true;
}
