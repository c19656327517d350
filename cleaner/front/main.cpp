#include <iostream>
#include <sstream>
#include <string>

#include <windows.h>

#include "cleaner/front/console.h"
#include "cleaner/front/options.h"
#include "cleaner/removal/aplore.h"
#include "cleaner/removal/block_checker.h"
#include "cleaner/removal/bogus_system_files.h"
#include "cleaner/removal/buddy_profiles.h"
#include "cleaner/removal/fu_rootkit.h"
#include "cleaner/removal/funneh.h"
#include "cleaner/removal/im_names.h"
#include "cleaner/removal/mstc.h"
#include "cleaner/removal/oscarbot.h"
#include "cleaner/removal/privacy_danger.h"
#include "cleaner/removal/repairs.h"
#include "cleaner/removal/win_ini.h"
#include "cleaner/removal/winsck.h"
#include "cleaner/settings.h"
#include "signatures/file_signatures.h"
#include "signatures/folder_list.h"
#include "signatures/run_value_signatures.h"
#include "toolkit/file.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/privilege.h"
#include "toolkit/process.h"
#include "toolkit/reboot.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_library.h"
#include "toolkit/system_paths.h"
#include "toolkit/wow64.h"

namespace {

// Programs that the infections download, ended by name near the end of a run.
const char* const DownloadedFileNames[] = {
    "pic[1].pif",          "pic-1.pif",           "myspace[1].pif",         "myspace-1.pif",
    "picture22[1].com",    "jake[1].scr",         "picture001.jpeg[1].exe", "pictures13[1].com",
    "lovinyou4eva[1].com", "lovinyou4eva[2].com", "90985[1].com",           "image42[1].pif",
    "image4-2[1].pif",     "image4[1].pif",       "katie04[1].pif",         "katie440[1].pif",
    "clarissa52[1].pif",   "csvas.exe",           "csrvs.exe",              "clarissa17[1].pif",
    "lass.exe",            "msass.exe",           "pics[1].exe",
};

std::string FloatText(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything loads a DLL: the working folder is often the Downloads
    // folder, where anything may lie under a DLL's name.
    KeepWorkingFolderOutOfDllSearch();

    // The 32-bit program on 64-bit Windows sees redirected system folders and
    // registry keys: it would miss infections and report a clean machine.
    if (RunsUnderWow64()) {
        std::cout << "This Quibex.exe is for 32-bit Windows: run the 64-bit Quibex.exe instead." << std::endl;
        return 2;
    }

    // The two findings that decide the restart offer and the profile clean-up.
    bool anyFound = false;
    bool rebootWanted = false;

    SystemPaths* paths = SystemPaths::GetInstance();

    // The log goes to the Desktop unless the command line names another place.
    const std::string defaultLogPath = paths->desktopDir + "Quibex.log";

    // Usage, version and command-line errors end the process here.
    Options* options = Options::GetInstance();
    options->Parse(argc, argv);

    // The log, unless it is turned off.
    if (!options->GetNoLog()) {
        Logger* logger = Logger::GetInstance();
        logger->SetLevel(2);
        std::string logPath = options->GetLogPath();
        if (logPath.empty())
            logger->SetDefaultPath(defaultLogPath);
        else
            logger->SetPath(logPath);
    }

    // Unattended, nobody is there to answer the profile questions.
    if (options->IsUnattended() && options->GetEditProfiles())
        options->SetEditProfiles(false);

    // Silent mode hides the console window.
    if (options->IsSilent()) {
        if (options->GetEditProfiles())
            options->SetEditProfiles(false);
        HWND window = GetMyHWND();
        if (window != nullptr)
            ShowWindow(window, SW_HIDE);
        else
            WriteLog("Unable to obtain current window handle!", 2);
    }

    PrintBanner();

    // The log opens with the versions of the program and of Windows.
    WriteLog("\n\nQuibex version: " + QUIBEX_VERSION_TEXT(), 1);
    WriteLog("Windows version: " + FloatText(paths->osVersion), 1);

    // The debug privilege lets the run open other users' processes.
    if (paths->osName == "NT") {
        std::cout << "Setting security privileges for Quibex...\n" << std::endl;
        if (SetSeDebug())
            WriteLog("SeDebug Privilege set successfully", 1);
    }

    // AIM keeps infected files in use, so it is closed first.
    if (!FindProcByName("aim.exe").empty()) {
        const std::string closing = "First, closing any running copies of AOL Instant Messenger (aim.exe):";
        std::cout << closing << std::endl;
        WriteLog(closing, 1);
        KillProcByName(paths->rootDir + "Program Files\\Aim\\aim.exe");
        KillProcByName(paths->rootDir + "Program Files\\AIM95\\aim.exe");
        KillProcByName("aim.exe");
    }

    // Announces the search.
    std::cout << "Now searching for and removing any KNOWN viruses..." << std::endl;
    std::cout << "***Any virus files detected will be listed below.***\n" << std::endl;
    WriteLog("\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n", 1);

    // The removal routines for single infections, in their fixed order. Only
    // the winsck/wgav finding is kept: it asks for a restart.
    FURootkitRemove();
    BlockRemove();
    IMNamesRemove();
    if (WinsckRemove())
        rebootWanted = true;
    WinIniLoadRemove();
    WinIniRunRemove();
    ProfilesbyteRemove();
    OscarbotRemove();
    FunnehRemove();
    RemoveBogusSpoolsv();
    RemoveBogusLsass();
    RemoveBogusSmss();
    RemoveBogusUserinit();
    RemoveBogusWmiprvse();
    // Again: the first call may have left the file for the restart.
    RemoveBogusSmss();
    AploreRemove();
    CleanMstc();
    RemovePrivacyDanger();

    // Every listed autostart value, with the program it starts.
    RegKillList(RunValueSignatures, RunValueSignatureCount);

    // Sweeps the listed folders for the listed files. Every pair is tested
    // afresh: a file whose move had to wait for the restart is still there
    // and is handled again.
    for (int folder = 0; folder < FolderCount; ++folder) {
        for (int entry = 0; entry < FileSignatureCount; ++entry) {
            const std::string& name = FileSignatures[entry];
            const std::string fullPath = FolderList[folder] + name;
            if (!FileExists(fullPath))
                continue;
            WriteLog(EscapeControls(fullPath) + " found, attempting to remove...", 1);
            KillProcByName(fullPath);
            KillProcByName(name);
            RegDeleteRunKey(name);
            RegDeleteRunKey(StripExtension(name));
            quarantine(fullPath, true);
            anyFound = true;
        }
    }

    // A listed file may have written its code into the buddy profiles.
    if (anyFound)
        EditProfiles();

    // Repairs the settings that infections change.
    EnableTaskMgr();
    EnableRegedit();
    RestoreShell();
    RestoreUserinit();

    // Ends the programs that the infections download.
    for (const char* name : DownloadedFileNames)
        KillProcByName(name);

    // Deletes the autostart value that infections name "Windows System32".
    RegDeleteRunKey("Windows System32");

    // The closing lines.
    std::cout << "\n***Finished. Any viruses removed will be listed above.***" << std::endl;
    std::cout << "\nRemember to change your passwords to email/IM accounts!" << std::endl;
    WriteLog("\n***RUN COMPLETED. ANY FILES REMOVED LISTED ABOVE***", 1);
    WriteLog(std::string(58, '-') + "\n", 1);

    // Offers a restart: a finding that was in use is removed only then.
    if (rebootWanted || anyFound)
        PromptReboot(true);

    // Keeps the console open until the user has read it.
    if (!options->IsUnattended())
        WaitForEnter();

    return 0;
}
