/*
 * Detects mstc by its file in system32, its autostart value or a running mstc.exe, testing in that
 * order and stopping at the first hit. Once found, it deletes a fixed HKCU registry key and the
 * autostart value, ends each process found at the start by PID, and deletes the file. Every step
 * after detection runs whether or not the step before it succeeded, and failures are only logged.
 */
#include "cleaner/removal/mstc.h"

#include <iostream>
#include <string>

#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

namespace {

const char* const MstcValueName = "Microsoft Domain Controller";

} // namespace

bool CleanMstc()
{
    File program;
    RegEntry key;
    // Taken first: a running mstc.exe counts wherever its file lies.
    PidList pids = FindProcByName("mstc.exe");
    // This key is deleted whenever mstc was found, whether or not the key exists, and a failure is
    // only logged.
    key.SetPath("HKCU\\Software\\GNU\\foo");
    program.SetPath(SystemPaths::GetInstance()->windowsDir + "system32\\" + "mstc.exe");

    bool found = program.Exists();
    if (!found)
        found = RegRunKeyExist(MstcValueName);
    if (!found)
        found = !pids.empty();
    if (!found) {
        WriteLog("CleanMstc(): mstc not found", 1);
        return false;
    }
    WriteLog("CleanMstc(): found mstc", 1);

    if (RegKeyDelete(key))
        WriteLog("CleanMstc(): successfully removed registry key " + EscapeControls(GetDirectory(key.GetPath())), 1);
    else
        WriteLog("CleanMstc(): failed to remove registry key " + EscapeControls(key.GetPath()), 2);

    // The value is checked again here because detection may have stopped at the file without
    // reading it.
    if (RegRunKeyExist(MstcValueName)) {
        WriteLog("CleanMstc(): found mstc.exe regkey", 1);
        RegDeleteRunKey(MstcValueName);
    }

    WriteLog("Searching for Process \"mstc.exe\"", 1);
    // Each PID from the list taken at the start is ended by number, with one console line and one
    // log record per PID.
    if (!pids.empty()) {
        WriteLog("CleanMstc(): \"mstc.exe\" found with FindProcByName, attempting to terminate", 1);
        for (int pid : pids) {
            if (KillProcByPID(pid)) {
                std::cout << "mstc.exe successfully terminated" << std::endl;
                WriteLog("CleanMstc(): KillProcByPID successful", 1);
            } else {
                std::cout << "mstc.exe was unable to be terminated" << std::endl;
                WriteLog("CleanMstc(): KillProcByPID failed", 1);
            }
        }
    } else {
        WriteLog("CleanMstc(): FindProcByName failed", 1);
    }

    // Deleted, not quarantined; a file still in use goes at the restart.
    if (program.Exists()) {
        WriteLog("CleanMstc(): found " + EscapeControls(program.GetPath()), 1);
        program.Delete();
    }
    return true;
}
