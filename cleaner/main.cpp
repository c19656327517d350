#include <iostream>
#include <sstream>
#include <string>

#include <windows.h>

#include "cleaner/aplore.h"
#include "cleaner/block_checker.h"
#include "cleaner/bogus_system_files.h"
#include "cleaner/buddy_profiles.h"
#include "cleaner/console.h"
#include "cleaner/fu_rootkit.h"
#include "cleaner/funneh.h"
#include "cleaner/im_names.h"
#include "cleaner/mstc.h"
#include "cleaner/options.h"
#include "cleaner/oscarbot.h"
#include "cleaner/privacy_danger.h"
#include "cleaner/repairs.h"
#include "cleaner/version.h"
#include "cleaner/win_ini.h"
#include "cleaner/winsck.h"
#include "signatures/file_signatures.h"
#include "signatures/folder_list.h"
#include "signatures/run_value_signatures.h"
#include "toolkit/file.h"
#include "toolkit/paths.h"
#include "toolkit/log.h"
#include "toolkit/privilege.h"
#include "toolkit/process.h"
#include "toolkit/reboot.h"
#include "toolkit/run_keys.h"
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
    // The 32-bit program on 64-bit Windows sees redirected system folders and
    // registry keys: it would miss infections and report a clean machine.
    if (RunsUnderWow64()) {
        std::cout << "This Quibex.exe is for 32-bit Windows: run the 64-bit Quibex.exe instead." << std::endl;
        return 2;
    }

    // Stage 1: the two findings that decide the closing steps.
    bool anyFound = false;
    bool rebootWanted = false;

    SystemPaths* paths = SystemPaths::GetInstance();

    // Stage 2.
    const std::string defaultLogPath = paths->desktopDir + "Quibex.log";

    // Stage 3: usage, version and command-line errors end the process here.
    Options* options = Options::GetInstance();
    options->Parse(argc, argv);

    // Stage 4: the log, unless it is turned off.
    if (!options->GetNoLog()) {
        Logger* logger = Logger::GetInstance();
        logger->SetLevel(2);
        std::string logPath = options->GetLogPath();
        logger->SetPath(logPath.empty() ? defaultLogPath : logPath);
    }

    // Stage 5: nobody is there to answer the profile questions.
    if (options->IsUnattended() && options->GetEditProfiles())
        options->SetEditProfiles(false);

    // Stage 6: silent mode hides the console window.
    if (options->IsSilent()) {
        if (options->GetEditProfiles())
            options->SetEditProfiles(false);
        HWND window = GetMyHWND();
        if (window != nullptr)
            ShowWindow(window, SW_HIDE);
        else
            WriteLog("Unable to obtain current window handle!", 2);
    }

    // Stage 7.
    PrintBanner();

    // Stages 8 and 9.
    WriteLog("\n\nQuibex version: " + QUIBEX_VERSION_TEXT(), 1);
    WriteLog("Windows version: " + FloatText(paths->osVersion), 1);

    // Stage 10: the debug privilege lets the run open other users' processes.
    if (paths->osName == "NT") {
        std::cout << "Setting security privileges for Quibex...\n" << std::endl;
        if (SetSeDebug())
            WriteLog("SeDebug Privilege set successfully", 1);
    }

    // Stage 11: AIM keeps infected files in use, so it is closed first.
    if (!FindProcByName("aim.exe").empty()) {
        const std::string closing = "First, closing any running copies of AOL Instant Messenger (aim.exe):";
        std::cout << closing << std::endl;
        WriteLog(closing, 1);
        KillProcByName(paths->rootDir + "Program Files\\Aim\\aim.exe");
        KillProcByName(paths->rootDir + "Program Files\\AIM95\\aim.exe");
        KillProcByName("aim.exe");
    }

    // Stage 12: the search.
    std::cout << "Now searching for and removing any KNOWN viruses..." << std::endl;
    std::cout << "***Any virus files detected will be listed below.***\n" << std::endl;
    WriteLog("\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n", 1);

    // Stage 13: the removal routines for single infections, in their fixed
    // order. Only the winsck/wgav finding is kept: it asks for a restart.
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

    // Stage 14: every listed autostart value, with the program it starts.
    RegKillList(RunValueSignatures, RunValueSignatureCount);

    // Stage 15: the sweep. Every pair is tested afresh: a file whose move had
    // to wait for the restart is still there and is handled again.
    for (int folder = 0; folder < FolderCount; ++folder) {
        for (int entry = 0; entry < FileSignatureCount; ++entry) {
            const std::string& name = FileSignatures[entry];
            const std::string fullPath = FolderList[folder] + name;
            if (!FileExists(fullPath))
                continue;
            WriteLog(fullPath + " found, attempting to remove...", 1);
            KillProcByName(fullPath);
            KillProcByName(name);
            RegDeleteRunKey(name);
            RegDeleteRunKey(StripExtension(name));
            quarantine(fullPath, true);
            anyFound = true;
        }
    }

    // Stage 16: a listed file may have written its code into the buddy
    // profiles.
    if (anyFound)
        EditProfiles();

    // Stage 17: the settings that infections change.
    EnableTaskMgr();
    EnableRegedit();
    RestoreShell();
    RestoreUserinit();

    // Stage 18.
    for (const char* name : DownloadedFileNames)
        KillProcByName(name);

    // Stage 19.
    RegDeleteRunKey("Windows System32");

    // Stages 20 and 21: the closing lines.
    std::cout << "\n***Finished. Any viruses removed will be listed above.***" << std::endl;
    std::cout << "\nRemember to change your passwords to email/IM accounts!" << std::endl;
    WriteLog("\n***RUN COMPLETED. ANY FILES REMOVED LISTED ABOVE***", 1);
    WriteLog(std::string(58, '-') + "\n", 1);

    // Stage 22.
    if (rebootWanted || anyFound)
        PromptReboot(true);

    // Stage 23: keep the console open until the user has read it.
    if (!options->IsUnattended())
        WaitForEnter();

    // Stage 24.
    return 0;
}
