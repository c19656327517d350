/*
 * Builds the 18 folders that the file-signature sweep searches from five system folders, and
 * resolves them once into FolderList. BuildFolderList only joins strings, so it can be given any
 * folders; ThisMachinesFolders passes it the values from SystemPaths.
 */
#include "signatures/folder_list.h"

#include "toolkit/system_paths.h"

std::array<std::string, FolderCount> BuildFolderList(std::string rootDir, std::string profileDir,
                                                     std::string desktopDir, std::string windowsDir,
                                                     std::string tempDir)
{
    // The system folders are spelt out below windowsDir rather than taken from
    // systemDir and system32Dir, so that every slot follows WINDIR alone.
    std::string systemShellExt = windowsDir + "system\\";
    systemShellExt += "ShellExt\\";
    std::string system32ShellExt = windowsDir + "system32\\";
    system32ShellExt += "ShellExt\\";
    // The order and count follow FolderCount (18). More entries would not compile, and fewer would
    // leave empty strings at the end of the array.
    return {
        windowsDir + "etb\\",
        rootDir + "YSND\\",
        rootDir + "Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\",
        systemShellExt,
        system32ShellExt,
        windowsDir + "Application Data\\",
        rootDir + "Program Files\\",
        rootDir + "wins32\\",
        windowsDir + "Fonts\\",
        rootDir,
        windowsDir,
        windowsDir + "system\\",
        windowsDir + "system32\\",
        rootDir + "Program Files\\Common Files\\PSD Tools\\",
        desktopDir,
        profileDir,
        profileDir + "Start Menu\\Programs\\Startup\\",
        tempDir,
    };
}

namespace {

std::array<std::string, FolderCount> ThisMachinesFolders()
{
    const SystemPaths* paths = SystemPaths::GetInstance();
    return BuildFolderList(paths->rootDir, paths->profileDir, paths->desktopDir, paths->windowsDir, paths->tempDir);
}

} // namespace

// Set during static initialization, before main, so SystemPaths must already give its folders by
// then.
const std::array<std::string, FolderCount> FolderList = ThisMachinesFolders();
