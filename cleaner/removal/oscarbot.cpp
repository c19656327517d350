/*
 * Looks for the Oscarbot worm in a fixed set of places, ends and quarantines each program it
 * finds, removes the matching autostart values, and sets found on every hit. The single checks run
 * first. A final block looks for the worm's file names across four folders, or for a svchost.exe
 * still in the Windows folder, and then repairs Shell, Userinit and the win.ini run and load
 * values. Nothing is kept between calls, so a second run after a restart repeats every check.
 */
#include "cleaner/removal/oscarbot.h"

#include <iostream>
#include <string>

#include "cleaner/removal/repairs.h"
#include "cleaner/removal/win_ini.h"
#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/registry.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

namespace {

// The program goes first, so that its file is no longer in use.
void KillAndQuarantine(const std::string& path)
{
    KillProcByName(path);
    quarantine(path, true);
}

} // namespace

bool OscarbotRemove()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    const std::string rootDir = paths->rootDir;
    const std::string windowsDir = paths->windowsDir;
    // Ten names: the count 10 passed to FileExistsInDirs below must change with this array.
    const std::string OscarbotFiles[] = {
        "htmlsync.exe", "wsaupdater.exe", "mgs", "fntldr.exe", "ab.exe",
        "windows.exe",  "sbw.exe",        "safe.exe", "run.exe", "sbl.exe",
    };
    // Four folders, matched by the count 4 passed to FileExistsInDirs; the drive root and the
    // Windows folder are searched directly, not only their system folders.
    const std::string OscarbotFolders[] = {rootDir, windowsDir, windowsDir + "system\\", windowsDir + "system32\\"};
    // Only used for the RunServices check; it is given its path there.
    RegEntry soundman;
    bool found = false;

    // find.exe directly in the Windows folder, not in system32.
    const std::string find = windowsDir + "find.exe";
    if (FileExists(find)) {
        KillAndQuarantine(find);
        RegKill("Find");
        found = true;
    }

    const std::string cmd = rootDir + "cmd.exe";
    if (FileExists(cmd)) {
        KillAndQuarantine(cmd);
        RegDeleteRunKey("REGRUN");
        found = true;
    }

    const std::string system32 = windowsDir + "system32\\";
    const std::string csrss = system32 + "rxshhkt\\csrss.exe";
    if (FileExists(csrss)) {
        std::cout << "You appear to have the Oscarbot virus. Now removing csrss.exe\n" << std::endl;
        KillProcByName(csrss);
        // Only the quarantine waits on the folder-link check below system32; the kill, RegKill and
        // found happen even when the file stays.
        if (NoFolderLinkBelow("OscarbotRemove", system32, csrss))
            quarantine(csrss, true);
        RegKill("csrss");
        found = true;
    }

    // Only the autostart entry is removed here; no soundman file is looked for.
    soundman.SetPath("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\soundman");
    if (RegValueExists(soundman)) {
        std::cout << "You appear to have the Oscarbot virus. Now removing soundman.exe\n" << std::endl;
        RegKill("soundman");
        found = true;
    }

    // svchost.exe directly in the Windows folder, outside system32, which is where Windows keeps
    // its own.
    const std::string svchost = windowsDir + "svchost.exe";
    if (FileExists(svchost)) {
        std::cout << "Bogus svchost.exe detected. Removing..." << std::endl;
        WriteLog("Bogus svshost.exe detected.", 1);
        KillAndQuarantine(svchost);
        found = true;
    }

    const std::string taskmgr = rootDir + "taskmgr.exe";
    if (FileExists(taskmgr)) {
        std::cout << "Bogus taskmgr.exe detected. Removing..." << std::endl;
        WriteLog("Bogus taskmgr.exe detected.", 1);
        KillAndQuarantine(taskmgr);
        found = true;
    }

    // The worm as a whole. Its files are only detected here: they come back
    // while it runs, so the notice asks for a restart and a second run.
    if (FileExistsInDirs(OscarbotFiles, 10, OscarbotFolders, 4) || FileExists(svchost)) {
        std::cout << "\nYou have the Oscarbot virus." << std::endl;
        std::cout << "Please reboot your computer and run Quibex again" << std::endl;
        std::cout << "if any file is not deleted properly. " << std::endl;
        std::cout << "See " << SafeModeHelpAddress << " for instructions." << std::endl;
        // These repairs run only when the worm's files are seen; RestoreUserinit checks the system
        // and the folder itself before writing.
        RestoreShell();
        RestoreUserinit();
        WinIniLoadRemove();
        WinIniRunRemove();
        // Also when the file is gone already: it may have been moved above.
        KillAndQuarantine(svchost);
        RegDeleteRunKey("Service Host Process");
        found = true;
    }
    // True when any one check above hit, even if a file could not be moved.
    return found;
}
