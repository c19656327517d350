/*
 * Removes the winsck/wgav infection, every service named in ServiceSignatures, and fake system
 * programs that bogus services run from the Windows folder. WinsckRemove runs three stages in
 * order: the winsck/wgav block, the service-signature loop, and then the table walk with the
 * rasapi32 check placed before its 21st row. Each stage sets found on its own. RemoveBogusFile
 * does one table step for a single path, using the file's own folder as the base for the
 * folder-link check.
 */
#include "cleaner/removal/winsck.h"

#include <iostream>

#include "signatures/service_signatures.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/service.h"
#include "toolkit/system_paths.h"

namespace {

// One table row: the service that runs the file, and the file's path relative to the Windows
// folder; a leading "system32\\" makes system32 the base.
struct BogusServiceFile {
    const char* service;
    const char* pathBelowWindows;
};

// Rows 1 to 20, then the rasapi32 step, then rows 21 to 23.
const BogusServiceFile BogusServiceFiles[] = {
    {"qiou0if2euiq5ym", "system32\\greg.exe"},
    {"SVSLOG", "svslogon.exe"},
    {"SMS32", "smss32.exe"},
    {"RMTASSIST", "algr.exe"},
    {"REMWIN", "logonw.exe"},
    {"NetLgn", "wdfmgr.exe"},
    {"LogonNT", "wdfmgr.exe"},
    {"ALT", "services.exe"},
    {"WMIPAdd-On", "wmiapv.exe"},
    {"WMIPerAddOn", "wmiapsrv.exe"},
    {"WMIPervAddOn", "wmiapsv.exe"},
    {"RemoteRegBck", "regsvc.exe"},
    {"AppLayerGatewayMgr", "alg.exe"},
    {"WMIDriverInc", "userinit.exe"},
    {"WMIDriverInc", "wmiprvse.exe"},
    {"comrepl", "comrepl32.exe"},
    {"Microsoft Logon User Interface Skin", "logonui.exe"},
    {"DLLReg", "regsvr32.exe"},
    {"NVIDIADriverHlp", "nvsvc32.exe"},
    {"Microsoft Windows System32", "sc.exe"},
    {"Microsoft Update Service", "taskmgr.exe"},
    {"lsass", "winlogon.exe"},
    {"WksPatch", "system32\\drivers\\svchost.exe"},
};
// Index 20 is the 21st row, "Microsoft Update Service": rasapi32.exe is handled after the first 20
// rows.
const int kRowsBeforeRasapi = 20;

// A missing service is skipped; one that exists is stopped, then disabled, then deleted.
void RemoveWinsckService(const std::string& name)
{
    if (!ServiceExists(name))
        return;
    StopService(name);
    ServiceDisable(name);
    ServiceDelete(name);
}

// base: the Windows folder below which path lies.
void EndAndDelete(const std::string& base, const std::string& path)
{
    // The process is ended whether or not the file exists; the file is deleted, not quarantined,
    // and only when the link check passes.
    KillProcByName(path);
    if (FileExists(path) && NoFolderLinkBelow("WinsckRemove", base, path))
        del(path, true);
}

// A bogus file found in its place below base, the Windows folder or system32.
bool RemoveBogusFileBelow(const std::string& service, const std::string& base, const std::string& path)
{
    // False only when the file is absent; true also when the link check keeps it where it is.
    if (!FileExists(path))
        return false;
    const std::string name = GetFileName(path);
    std::cout << "Bogus " << name << " detected, removing..." << std::endl;
    WriteLog("Bogus " + name + " detected", 1);
    // The service is killed before its file is moved; a missing service is skipped.
    if (ServiceExists(service))
        KillService(service);
    if (NoFolderLinkBelow("WinsckRemove", base, path))
        quarantine(path, true);
    return true;
}

} // namespace

bool WinsckRemove()
{
    const std::string windowsDir = SystemPaths::GetInstance()->windowsDir;
    const std::string wgavFile = windowsDir + "wgav.exe";
    const std::string system32 = windowsDir + "system32\\";
    const std::string csrssFile = system32 + "winsock\\csrss.exe";
    bool found = false;

    // Any one of the four signs starts the whole block.
    if (ServiceExists("winsck") || ServiceExists("wgav") || FileExists(wgavFile) || FileExists(csrssFile)) {
        WriteLog("winsck/wgav services found. Attempting special removal", 1);
        const std::string socketDriver = "Microsoft (R) Windows TCP/IP Socket Driver";
        if (RegRunKeyExist(socketDriver))
            RegDeleteRunKey(socketDriver);
        // Each service goes before its file: winsck, then csrss.exe under system32\winsock; wgav,
        // then wgav.exe.
        RemoveWinsckService("winsck");
        EndAndDelete(system32, csrssFile);
        RemoveWinsckService("wgav");
        EndAndDelete(windowsDir, wgavFile);
        found = true;
    }

    // Every signature is checked; the loop does not stop at the first hit.
    for (int i = 0; i < ServiceSignatureCount; ++i) {
        if (ServiceExists(ServiceSignatures[i])) {
            found = true;
            KillService(ServiceSignatures[i]);
        }
    }

    // Taken from the array itself: 23 rows.
    const int rowCount = static_cast<int>(sizeof(BogusServiceFiles) / sizeof(BogusServiceFiles[0]));
    for (int row = 0; row < rowCount; ++row) {
        // Rows 0 to 19 run first; at row 20 the rasapi32 check runs once, then row 20 itself,
        // because kRowsBeforeRasapi is below rowCount.
        if (row == kRowsBeforeRasapi) {
            const std::string rasapi = windowsDir + "rasapi32.exe";
            if (FileExists(rasapi)) {
                std::cout << "Removing rasapi32 file..." << std::endl;
                WriteLog("Found rasapi32.exe", 1);
                KillProcByName(rasapi);
                quarantine(rasapi, true);
                found = true;
            }
        }
        const std::string below = BogusServiceFiles[row].pathBelowWindows;
        // rfind from position 0 tests for a prefix: "system32\\drivers\\svchost.exe" gets
        // system32, and "svslogon.exe" gets the Windows folder.
        const std::string base = below.rfind("system32\\", 0) == 0 ? system32 : windowsDir;
        if (RemoveBogusFileBelow(BogusServiceFiles[row].service, base, windowsDir + below))
            found = true;
    }
    return found;
}

bool RemoveBogusFile(std::string service, std::string path)
{
    // The file's own folder is the base, so the link check covers only the file name below it.
    return RemoveBogusFileBelow(service, GetDirectory(path), path);
}
