#include "cleaner/removal/block_checker.h"

#include <iostream>
#include <vector>

#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"
#include "toolkit/process.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

const std::string BlockRemoveTag = ".5";

namespace {

// How many of the files below lie in the Block-Checker folder.
const size_t FolderFileCount = 6;

std::string BlockCheckerFolder()
{
    return SystemPaths::GetInstance()->rootDir + "Program Files\\Block Checker\\";
}

// A file that Block-Checker leaves, below a folder that Windows gives (base).
struct BlockCheckerFile {
    std::string base;
    std::string path;
};

// The files Block-Checker leaves, in the order they are tested and removed,
// those in its own folder first. The mixed case of "QUick Launch" is the
// installer's own; Windows ignores it.
std::vector<BlockCheckerFile> BlockCheckerFiles(const std::string& folder)
{
    SystemPaths* paths = SystemPaths::GetInstance();
    const std::string& windows = paths->windowsDir;
    const std::string& root = paths->rootDir;
    const std::string programFiles = root + "Program Files\\";
    const std::string system = windows + "system\\";
    const std::string system32 = windows + "system32\\";
    // Windows' own links lead to these on later versions (Documents and
    // Settings, All Users, Start Menu, Application Data).
    const std::string allUsersPrograms = root + "Documents and Settings\\all users\\start menu\\programs\\";
    const std::string administratorData = root + "Documents and Settings\\Administrator\\Application Data\\";
    const std::string profileData = paths->profileDir + "application data\\";
    return {
        {programFiles, folder + "block-checker.exe"},
        {programFiles, folder + "csrss.exe"},
        {programFiles, folder + "uninstall.exe"},
        {programFiles, folder + "setup_finish.exe"},
        {programFiles, folder + "setup.log"},
        {programFiles, folder + "block checker.exe"},
        {system, system + "navshext.dll"},
        {system, system + "ccapp.exe"},
        {system32, system32 + "navshext.dll"},
        {system32, system32 + "ccapp.exe"},
        {allUsersPrograms, allUsersPrograms + "block checker\\block checker\\block checker.lnk"},
        {allUsersPrograms, allUsersPrograms + "block checker\\block checker.lnk"},
        {administratorData, administratorData + "Microsoft\\Internet Explorer\\QUick Launch\\block checker.lnk"},
        {profileData, profileData + "Microsoft\\Internet Explorer\\Quick Launch\\block checker.lnk"},
    };
}

} // namespace

bool BlockRemove()
{
    const std::string folder = BlockCheckerFolder();
    const std::vector<BlockCheckerFile> files = BlockCheckerFiles(folder);

    WriteLog("BlockRemove(): Now checking for Block-Checker: " + BlockRemoveTag, 1);

    bool found = false;
    WriteLog("BlockRemove(): Checking for Block-Checker files...", 4);
    for (const BlockCheckerFile& file : files) {
        if (FileExists(file.path))
            found = true;
    }
    WriteLog("BlockRemove(): Checking for Block-Checker processes...", 4);
    if (!FindProcByName("block-checker.exe").empty())
        found = true;
    // Only the csrss.exe of its own folder: the Windows one has the same name.
    if (!FindProcByName(folder + "csrss.exe").empty())
        found = true;

    if (!found) {
        WriteLog("BlockRemove(): Block-Checker not found", 1);
        return false;
    }

    std::cout << "Block-Checker Found.\n" << std::endl;
    std::cout << "Please make sure you are in Safe Mode for full removal." << std::endl;
    std::cout << BlockCheckerHelpAddress << "\n" << std::endl;
    std::cout << "Now removing Block Checker...\n" << std::endl;
    WriteLog("BlockRemove(): Block-Checker detected. Attempting to remove...", 2);

    RegKill("BlockChecker");
    // A folder that is a link leads somewhere else: the files there are not
    // Block-Checker's own, and the folder walk below removes the link alone.
    const bool folderIsLink = IsFolderLink(folder);
    if (folderIsLink)
        WriteLog("BlockRemove(): Not following link " + EscapeControls(folder.substr(0, folder.size() - 1)), 2);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i].path;
        if ((folderIsLink && i < FolderFileCount) || !FileExists(path))
            continue;
        if (!NoFolderLinkBelow("BlockRemove", files[i].base, path))
            continue;
        // By full path: only a program running from this very file is ended.
        KillProcByName(path);
        del(path, true);
    }
    DeleteDir(folder, "*");
    return true;
}
