#include "cleaner/removal/bogus_system_files.h"

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

namespace {

std::string InWindowsFolder(const char* fileName)
{
    return SystemPaths::GetInstance()->windowsDir + fileName;
}

// Only the copy in the Windows folder itself is looked at, and its process is
// ended by full path: the real program of the same name runs from system32.
bool RemoveBogusSystemFile(const char* fileName, const char* consoleLine, const char* record)
{
    const std::string path = InWindowsFolder(fileName);
    if (!FileExists(path))
        return false;
    std::cout << consoleLine << std::endl;
    WriteLog(record, 1);
    KillProcByName(path);
    quarantine(path, true);
    return true;
}

} // namespace

bool RemoveBogusLsass()
{
    return RemoveBogusSystemFile("lsass.exe", "Bogus lsass.exe detected, removing...", "Bogus lsass.exe detected");
}

bool RemoveBogusRegsvr32()
{
    return RemoveBogusSystemFile("regsvr32.exe", "Bogus regsvr32.exe detected, removing...",
                                 "Bogus regsvr32.exe detected");
}

bool RemoveBogusUserinit()
{
    return RemoveBogusSystemFile("userinit.exe", "Bogus userinit.exe detected, removing...",
                                 "Bogus userinit.exe detected");
}

bool RemoveBogusWmiprvse()
{
    return RemoveBogusSystemFile("wmiprvse.exe", "Bogus wmiprvse.exe detected, removing...",
                                 "Bogus wmiprvse.exe detected");
}

bool RemoveBogusSpoolsv()
{
    if (!RemoveBogusSystemFile("spoolsv.exe", "Removing bogus spoolsv.exe\n", "Removing bogus spoolsv.exe"))
        return false;
    RegKill("SVCHOST");
    return true;
}

bool RemoveBogusSmss()
{
    const std::string path = InWindowsFolder("smss.exe");
    const bool found = FileExists(path) || RegRunKeyExist("Microsoft Tech Support");
    if (!found)
        return false;
    std::cout << "Bogus smss.exe found, removing..." << std::endl;
    // Also when only the autostart value was found: the file may be held.
    KillProcByName(path);
    quarantine(path, true);
    RegDeleteRunKey("Microsoft Tech Support");
    return true;
}
