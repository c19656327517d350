#include "cleaner/removal/privacy_danger.h"

#include <windows.h>

#include <fstream>
#include <string>

#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/system_paths.h"

bool RemovePrivacyDanger()
{
    const std::string windowsDir = SystemPaths::GetInstance()->windowsDir;
    const std::string page = windowsDir + "privacy_danger\\index.htm";
    if (!FileExists(page))
        return true;
    if (!NoFolderLinkBelow("RemovePrivacyDanger", windowsDir, page))
        return true;
    quarantine(page, true);

    // A page whose move waits for the restart is still there: a notice
    // written now would take its place in the quarantine and be gone after
    // the restart.
    if (GetFileAttributesA(page.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;

    // Text mode: every line ends in CR LF. Whatever showed the page now shows
    // the notice.
    std::ofstream notice(page, std::ios::out | std::ios::trunc);
    notice << "Desktop background file " << SystemPaths::GetInstance()->windowsDir
           << "privacy_danger\\index.htm quarantined by Quibex: \n";
    notice << "<a href=\"" << ProductPageAddress << "\">" << ProductPageAddress << "</a><br />\n\n\n";
    notice << "Please note: this is simply to notify you that the file has been removed as a likely \n";
    notice << "malware component. You can edit your Desktop settings by right clicking the Desktop and \n";
    notice << "selecting Properties, then the Desktop tab, and choosing an image or color of your preference.\n";
    notice.close();
    return true;
}
