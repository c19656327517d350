// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout.

#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/block_checker.h"
#include "cleaner/settings.h"
#include "support/toolkit_fixture.h"
#include "toolkit/log.h"

namespace {

const std::string kLink = "C:\\Program Files\\Block Checker";
const std::string kTarget = "C:\\linked\\blockchecker\\";
const char* const kFolderFiles[] = {"block-checker.exe", "csrss.exe",   "uninstall.exe",
                                    "setup_finish.exe",  "setup.log",   "block checker.exe"};

using BlockCheckerLink = qbx::ToolkitTest;

// The Block-Checker folder is a link to a folder that holds files of
// Block-Checker's names: they are found, but none of them is deleted, and the
// folder walk leaves the link's target alone too. (Wine cannot remove the
// link; Windows removes the link itself.)
TEST_F(BlockCheckerLink, NothingBehindTheFolderLinkIsDeleted)
{
    ASSERT_EQ(GetFileAttributesA(kLink.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        << "run through with-folder-links.sh";
    EXPECT_TRUE(BlockRemove());
    for (const char* name : kFolderFiles)
        EXPECT_EQ(qbx::ReadFile(kTarget + name), "kept") << name;
    EXPECT_EQ(TakeOut(), "Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n" +
                             std::string(BlockCheckerHelpAddress) +
                             "\n\nNow removing Block Checker...\n\nDeleteDir(): Failed to remove directory " + kLink +
                             "\n");
    EXPECT_EQ(TakeLog(), "BlockRemove(): Now checking for Block-Checker: .5\nBlockRemove(): Block-Checker detected. "
                         "Attempting to remove...\nBlockRemove(): Not following link " +
                             kLink + "\nDeleteDir(): Not following link " + kLink +
                             "\nDeleteDir(): Unable to remove directory " + kLink + ": " +
                             GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n");
}

} // namespace
