/*
 * Detects the FU rootkit by any of three signs: one of its autostart values, one of its services,
 * or one of its files in any of five folders. On a hit it first registers this program to run once
 * after the restart. It then removes the autostart values and quarantines each file found, ending
 * its process and any service named after it. SVKP.SYS gets the same treatment, then the listed
 * services are stopped and a reboot is offered.
 */
#include "cleaner/removal/fu_rootkit.h"

#include <windows.h>

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/reboot.h"
#include "toolkit/registry.h"
#include "toolkit/run_keys.h"
#include "toolkit/service.h"
#include "toolkit/system_paths.h"

namespace {

// Each name is tested in each of the five folders, so 64 × 5 = 320 paths. When a file is found,
// its name without the extension is also tried as a service name.
const std::string FURootkitFiles[] = {
    "msdirectx.sys",   "lo70.exe",     "lockx.exe",     "lover.exe",      "haxdrv.sys",      "msdrv.exe",
    "sdkcore.exe",     "lo31.exe",     "rdriv.sys",     "lock1.exe",      "l071.exe",        "remon.sys",
    "lockbr.exe",      "nvidGUIv.exe", "lockbar.exe",   "cdROM Drivers",  "l074.exe",        "xz.bat",
    "pics.exe",        "pics[1].exe",  "lockx10.exe",   "lockx11.exe",    "lockx12.exe",     "lockx2.exe",
    "lockx3.exe",      "lockx4.exe",   "lockx5.exe",    "lockx7.exe",     "lockx8.exe",      "lockx1.exe",
    "lockx6.exe",      "lockx9.exe",   "lockts.xexe",   "directxclks.sys", "drivemngr.sys",  "haxdrv.sys",
    "hide_evr2.sys",   "Hpdriver.sys", "hxdefdrv.sys",  "kernel.sys",     "KWatch1.sys",     "main.sys",
    "msdirect.sys",    "msdirectx.sys", "msdndr.sys",   "msfsr.sys",      "msgegh.sys",      "mssync20.sys",
    "MZU_DRV.sys",     "new_drv.sys",  "nkit.dll",      "ntndis.sys",     "rdriv.sys",       "reg.sys",
    "remon.sys",       "rofl.sys",     "runtime.sys",   "SMONITOR.SYS",   "SndSystem.sys",   "szr_dr.sys",
    "timedrv26.sys",   "vissv.sys",    "wincom32.sys",  "winmon.sys",
};
// This count is passed to FileExistsInDirs together with the array, and the static_assert below
// stops the build when the array no longer holds 64 entries.
const int FURootkitFileCount = 64;
static_assert(sizeof(FURootkitFiles) / sizeof(FURootkitFiles[0]) == 64, "64 rootkit files");

const std::string FURootkitRunValues[] = {
    "cdromsys.exe", "fresxstyle", "strtas", "stratas", "stratus", "freestyle", "freexstyle", "freexstylel",
};
// RegKillList gets this count together with FURootkitRunValues, so it must stay equal to the
// number of names listed above.
const int FURootkitRunValueCount = 8;

// These services are tested at detection and stopped at the end, whether or not any file of theirs
// was found.
const std::string FURootkitServices[] = {"nvidGUIv2", "msdirectx", "remon", "rdriv"};

// The leading "*" on a RunOnce value name makes Windows run it in Safe Mode as well.
const char* const kSelfRestartValue = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\*Quibex";

void RegisterSelfRestart()
{
    char buffer[256];
    // This is one less than the buffer, so a 255-character result counts as possibly cut short and
    // SelfRestartData refuses it: a 254-character path passes, a 255-character one gives empty
    // data.
    const DWORD offered = 255;
    DWORD length = GetModuleFileNameA(nullptr, buffer, offered);
    if (length == 0) {
        WriteLog("GetModuleFileName failed for Quibex.exe", 2);
        return;
    }
    const std::string data = SelfRestartData(std::string(buffer, length), offered);
    RegEntry entry;
    entry.SetPath(kSelfRestartValue);
    // A path cut short would start the wrong program after the restart.
    if (!data.empty() && RegValueWrite(entry, data))
        WriteLog("Quibex set to run at startup in RunOnce", 1);
    else
        WriteLog("RegWriteValue failed on creating RunOnce key for Quibex", 2);
}

} // namespace

// For example, C:\Tools\Quibex.exe (19 characters) with bufferSize 255 comes back as the same path
// wrapped in double quotes.
std::string SelfRestartData(const std::string& modulePath, unsigned long bufferSize)
{
    // GetModuleFileNameA fills the whole buffer when the path does not fit.
    if (modulePath.empty() || modulePath.size() >= bufferSize)
        return "";
    return "\"" + modulePath + "\"";
}

bool FURootkitRemove()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    const std::string folders[] = {
        paths->tempDir,
        paths->windowsDir,
        paths->windowsDir + "system\\",
        paths->windowsDir + "system32\\",
        paths->profileDir,
    };
    const int folderCount = 5;

    bool runValueHit = false;
    for (const std::string& name : FURootkitRunValues) {
        if (RegRunKeyExist(name))
            runValueHit = true;
    }
    bool serviceHit = false;
    for (const std::string& name : FURootkitServices) {
        if (ServiceExists(name))
            serviceHit = true;
    }
    // All three signs are evaluated, and any one of them is enough to go on to removal.
    const bool fileHit = FileExistsInDirs(FURootkitFiles, FURootkitFileCount, folders, folderCount);
    if (!fileHit && !runValueHit && !serviceHit)
        return false;

    WriteLog("FU rootkit detected!", 1);
    std::cout << "You are infected with a variant of the FU rootkit." << std::endl;
    // This runs before anything is removed, so the program starts once more after the reboot
    // offered at the end.
    RegisterSelfRestart();
    RegKillList(FURootkitRunValues, FURootkitRunValueCount);

    for (const std::string& file : FURootkitFiles) {
        for (const std::string& folder : folders) {
            const std::string path = folder + file;
            if (!FileExists(path))
                continue;
            // The file is quarantined before its process is ended. A file still held by the
            // process can have its move wait for the restart.
            quarantine(path, true);
            KillProcByName(path);
            // For example, "msdirectx.sys" gives the service name "msdirectx", which
            // FURootkitServices also lists.
            const std::string stem = StripExtension(file);
            if (ServiceExists(stem))
                KillService(stem);
        }
    }

    // SVKP.SYS is not in the file list and has its own service name, SVKP, so it is handled in
    // this separate pass.
    for (const std::string& folder : folders) {
        const std::string path = folder + "SVKP.SYS";
        if (!FileExists(path))
            continue;
        quarantine(path, true);
        KillProcByName(path);
        if (ServiceExists("SVKP"))
            KillService("SVKP");
    }

    // This pass stops each listed service that still exists after the file loop, even when none of
    // its files was found.
    for (const std::string& name : FURootkitServices) {
        if (ServiceExists(name))
            KillService(name);
    }

    std::cout << "Please reboot to complete removal." << std::endl;
    PromptReboot(true);
    return true;
}
