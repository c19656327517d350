/*
 * Finds and deletes autostart values, and cleans up after them. Each function pairs every entry of
 * RunKeys with HKLM and with HKCU, appends the value name, and queries or deletes that value
 * through RegEntry. RegKill first reads the value's command line, then ends the program it names
 * and quarantines its file. RegKillList calls RegKill only for names that RegRunKeyExist reports.
 * GetUnknownNotifyKeys lists the subkeys of Winlogon's Notify that are absent from
 * KnownNotifyKeys.
 */
#include "toolkit/run_keys.h"

#include <algorithm>
#include <iostream>

#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"

const std::string RunKeys[] = {
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce\\",
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run\\",
};
// Must equal the number of RunKeys entries: every loop here walks RunKeys by this count, not by
// the array's size.
const int RunKeyCount = 6;

const std::string KnownNotifyKeys[] = {
    "crypt32chain", "cryptnet", "cscdll",   "ScCertProp", "Schedule", "sclgntfy",
    "SensLogn",     "termsrv",  "wlballoon", "NavLogon",   "igfxcui",
};
// Must equal the number of KnownNotifyKeys entries, since GetUnknownNotifyKeys copies exactly this
// many.
const int KnownNotifyKeyCount = 11;

bool RegRunKeyExist(std::string name)
{
    bool found = false;
    RegEntry machine;
    RegEntry user;
    // Does not stop at the first hit: every key in both hives is checked, so each place that holds
    // the value gets logged.
    for (int i = 0; i < RunKeyCount; ++i) {
        machine.SetPath("HKLM" + RunKeys[i] + name);
        user.SetPath("HKCU" + RunKeys[i] + name);
        for (RegEntry* place : {&machine, &user}) {
            if (RegValueExists(*place)) {
                found = true;
                WriteLog("RegRunKeyExist(): Found " + EscapeControls(place->GetPath()), 1);
            }
        }
    }
    return found;
}

bool RegKill(std::string name)
{
    bool result = false;
    std::string programData;
    File program;
    RegEntry machine;
    RegEntry user;
    for (int i = 0; i < RunKeyCount; ++i) {
        bool foundHere = false;
        machine.SetPath("HKLM" + RunKeys[i] + name);
        user.SetPath("HKCU" + RunKeys[i] + name);
        for (RegEntry* place : {&machine, &user}) {
            if (!RegValueExists(*place))
                continue;
            foundHere = true;
            // The data is read before the value is deleted, because afterwards it is gone. When
            // both hives hold the value under one key, the HKCU data is read last, and its program
            // is the one handled below; a failed deletion still counts as found.
            RegValueRead(*place);
            programData = place->GetData();
            WriteLog("RegKill(): Found " + EscapeControls(place->GetPath()), 1);
            if (RegValueDelete(*place)) {
                WriteLog("RegKill(): Removed " + EscapeControls(place->GetPath()), 1);
                std::cout << "Deleted registry value \"" << place->GetValueName() << "\"" << std::endl;
            }
        }
        if (foundHere) {
            result = true;
            const std::string programPath = ExtractCommandPath(programData);
            WriteLog("RegKill(): \"Run\" key " + name + " found, removing value \"" + programPath + "\"", 1);
            // The path is only the command line's program part, so arguments never reach
            // KillProcByName. The program is ended before its file is quarantined.
            KillProcByName(programPath);
            program.SetPath(programPath);
            if (program.Exists()) {
                program.Quarantine();
                program.Clear();
            }
        }
    }
    return result;
}

bool RegKillList(const std::string names[], int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // && short-circuits, so RegKill runs only for names that RegRunKeyExist found. any becomes
        // true when at least one name was both found and killed.
        if (RegRunKeyExist(names[i]) && RegKill(names[i]))
            any = true;
    }
    return any;
}

bool RegDeleteRunKey(std::string name)
{
    bool result = false;
    RegEntry machine;
    RegEntry user;
    for (int i = 0; i < RunKeyCount; ++i) {
        machine.SetPath("HKLM" + RunKeys[i] + name);
        user.SetPath("HKCU" + RunKeys[i] + name);
        for (RegEntry* place : {&machine, &user}) {
            if (!RegValueExists(*place))
                continue;
            // result holds the outcome of the last value attempted. A removal under Run followed
            // by a failure under RunOnce returns false; keys without the value leave result
            // unchanged.
            if (RegValueDelete(*place)) {
                result = true;
                WriteLog("RegDeleteRunKey() removed key: " + EscapeControls(place->GetPath()), 1);
                std::cout << "Registry value \"" << place->GetValueName() << "\" removed." << std::endl;
            } else {
                result = false;
                WriteLog("RegDeleteRunKey() failed to remove key: " + EscapeControls(place->GetPath()), 2);
            }
        }
        machine.Clear();
        user.Clear();
    }
    return result;
}

std::list<std::string> GetUnknownNotifyKeys()
{
    std::list<std::string> known(KnownNotifyKeys, KnownNotifyKeys + KnownNotifyKeyCount);
    RegEntry notify;
    notify.SetPath("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify");
    std::list<std::string> unknown;
    for (const std::string& subKey : GetSubKeys(notify)) {
        // std::find compares exactly, so a subkey spelled in another case than the list, such as
        // senslogn, is reported as unknown.
        if (std::find(known.begin(), known.end(), subKey) == known.end())
            unknown.push_back(subKey);
    }
    return unknown;
}

int InitRunKeys()
{
    return 0;
}
