// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout.

#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/block_checker.h"
#include "cleaner/settings.h"
#include "support/scenario.h"
#include "support/toolkit_fixture.h"
#include "toolkit/log.h"

namespace {

const std::string kLink = "C:\\Program Files\\Block Checker";
const std::string kTarget = "C:\\linked\\blockchecker\\";
const char* const kFolderFiles[] = {"block-checker.exe", "csrss.exe",   "uninstall.exe",
                                    "setup_finish.exe",  "setup.log",   "block checker.exe"};

using BlockCheckerLink = qbx::ToolkitTest;

// The start-menu folder of Block-Checker's shortcuts, reached through
// Windows' own links (Documents and Settings, All Users, Start Menu), is a
// link to C:\linked\bcmenu; the Quick Launch shortcut is a real file reached
// through the profile's Application Data link.
const std::string kMenu = "C:\\Documents and Settings\\all users\\start menu\\programs\\block checker\\";
const std::string kMenuTarget = "C:\\linked\\bcmenu\\";

std::string QuickLaunchShortcut()
{
    return qbx::Env("USERPROFILE") +
           "\\application data\\Microsoft\\Internet Explorer\\Quick Launch\\block checker.lnk";
}

// The Block-Checker folder is a link to a folder that holds files of
// Block-Checker's names: they are found, but none of them is deleted, and the
// folder walk leaves the link's target alone too. (Wine cannot remove the
// link; Windows removes the link itself.) So are the shortcuts behind its
// start-menu folder; Windows' own links on the way are no reason to keep one.
TEST_F(BlockCheckerLink, NothingBehindTheFolderLinkIsDeleted)
{
    ASSERT_EQ(GetFileAttributesA(kLink.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        << "run through with-folder-links.sh";
    ASSERT_TRUE(qbx::FileThere(QuickLaunchShortcut()));
    EXPECT_TRUE(BlockRemove());
    for (const char* name : kFolderFiles)
        EXPECT_EQ(qbx::ReadFile(kTarget + name), "kept") << name;
    EXPECT_EQ(qbx::ReadFile(kMenuTarget + "block checker.lnk"), "kept");
    EXPECT_EQ(qbx::ReadFile(kMenuTarget + "block checker\\block checker.lnk"), "kept");
    EXPECT_FALSE(qbx::FileThere(QuickLaunchShortcut()));
    const std::string shortcut = QuickLaunchShortcut();
    EXPECT_EQ(TakeOut(), "Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n" +
                             std::string(BlockCheckerHelpAddress) +
                             "\n\nNow removing Block Checker...\n\nattempting to delete " +
                             shortcut + "\nsuccessfully deleted " + shortcut +
                             "\nDeleteDir(): Failed to remove directory " + kLink + "\n");
    EXPECT_EQ(TakeLog(), "BlockRemove(): Now checking for Block-Checker: .5\nBlockRemove(): Block-Checker detected. "
                         "Attempting to remove...\nBlockRemove(): Not following link " +
                             kLink + "\nBlockRemove(): " + kMenu + " is a link, " + kMenu +
                             "block checker\\block checker.lnk not touched\nBlockRemove(): " + kMenu + " is a link, " +
                             kMenu + "block checker.lnk not touched\ndel(): attempting to delete " + shortcut +
                             "\ndel(): successfully deleted " + shortcut +
                             "\nDeleteDir(): Not following link " + kLink +
                             "\nDeleteDir(): Unable to remove directory " + kLink + ": " +
                             GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n");
}

} // namespace
