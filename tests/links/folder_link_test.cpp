// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <list>

#include "cleaner/removal/im_names.h"
#include "support/toolkit_fixture.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"

namespace {

const std::string kTarget = "C:\\linked\\target\\";
const std::string kWalk = "C:\\linked\\walk\\";
const std::string kLink = "C:\\linked\\walk\\link";
const std::string kTopLink = "C:\\linked\\toplink";
const std::string kIMNamesLink = "C:\\Program Files\\IM Names";

class FolderLinks : public qbx::ToolkitTest {
protected:
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        for (const std::string& link : {kLink, kTopLink, kIMNamesLink}) {
            DWORD attributes = GetFileAttributesA(link.c_str());
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << link << ": run through with-folder-links.sh";
            ASSERT_EQ(attributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) << link;
        }
    }

    // What the links lead to is all still there.
    void ExpectTargetUntouched()
    {
        EXPECT_EQ(qbx::ReadFile(kTarget + "keep.txt"), "keep");
        EXPECT_EQ(qbx::ReadFile(kTarget + "inner\\deep.exe"), "deep");
    }
};

// Wine cannot remove a link whose target holds files: RemoveDirectoryA fails
// with 145 (on Windows it removes the link). The failure is reported as for
// any folder.
std::string LinkRemovalFailedLine(const std::string& link)
{
    return "DeleteDir(): Failed to remove directory " + link + "\n";
}

std::string LinkRecords(const std::string& link)
{
    return "DeleteDir(): Not following link " + link + "\nDeleteDir(): Unable to remove directory " + link + ": " +
           GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n";
}

TEST_F(FolderLinks, DeleteDirRemovesALinkedSubfolderWithoutEnteringIt)
{
    SetLogLevel(4);
    EXPECT_FALSE(DeleteDir(kWalk, "*"));
    ExpectTargetUntouched();
    EXPECT_FALSE(qbx::FileThere(kWalk + "own.exe"));
    EXPECT_EQ(TakeOut(), LinkRemovalFailedLine(kLink) + "attempting to delete " + kWalk + "own.exe\nsuccessfully deleted " +
                             kWalk + "own.exe\nDeleteDir(): Failed to remove directory " + kWalk + "\n");
    EXPECT_EQ(TakeLog(), LinkRecords(kLink) + "Now entering del() for " + kWalk + "own.exe\ndel(): attempting to delete " +
                             kWalk + "own.exe\ndel(): successfully deleted " + kWalk +
                             "own.exe\nDeleteDir(): Unable to remove directory " + kWalk + ": " +
                             GetErrorText(ERROR_DIR_NOT_EMPTY) + "\n");
}

TEST_F(FolderLinks, DeleteDirGivenALinkRemovesOnlyTheLink)
{
    for (const std::string& dir : {kTopLink + "\\", kTopLink}) {
        SCOPED_TRACE(dir);
        SetLogLevel(4);
        EXPECT_FALSE(DeleteDir(dir, "*"));
        ExpectTargetUntouched();
        EXPECT_EQ(TakeOut(), LinkRemovalFailedLine(kTopLink));
        EXPECT_EQ(TakeLog(), LinkRecords(kTopLink));
    }
}

TEST_F(FolderLinks, ListDirNeverEntersALink)
{
    SetLogLevel(4);
    EXPECT_EQ(ListDir(kWalk, "*"), (std::list<std::string>{kWalk + "own.exe"}));
    EXPECT_EQ(TakeLog(), "ListDir(): Not following link " + kLink + "\n");
    EXPECT_EQ(ListDir(kTopLink + "\\", "*"), std::list<std::string>());
    EXPECT_EQ(TakeLog(), "ListDir(): Not following link " + kTopLink + "\n");
    EXPECT_EQ(TakeOut(), "");
}

// An IM Names folder that is a link to somewhere else: the folder counts as
// found, but nothing it leads to is ended or deleted.
TEST_F(FolderLinks, IMNamesFolderThatIsALink)
{
    qbx::RunningProgram deep = qbx::StartPlanted(kTarget + "inner\\run.exe");
    EXPECT_TRUE(IMNamesRemove());
    ExpectTargetUntouched();
    EXPECT_TRUE(deep.Running());
    EXPECT_EQ(TakeOut(), "IM Names found, attempting to remove...\n" + LinkRemovalFailedLine(kIMNamesLink));
    EXPECT_EQ(TakeLog(), "IMNamesRemove(): Now checking for IMNames: .2\nIMNamesRemove(): IM Names found, attempting "
                         "to remove\nListDir(): Not following link " +
                             kIMNamesLink + "\n" + LinkRecords(kIMNamesLink));
}

} // namespace
