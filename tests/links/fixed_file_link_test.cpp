// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout. Folders that the removal
// routines name below Windows' folders are links to C:\linked\fixed, which
// holds stand-ins of the files those routines take away or overwrite.

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "cleaner/front/options.h"
#include "cleaner/removal/buddy_profiles.h"
#include "cleaner/removal/funneh.h"
#include "cleaner/removal/oscarbot.h"
#include "cleaner/removal/privacy_danger.h"
#include "cleaner/removal/winsck.h"
#include "cleaner/settings.h"
#include "support/run_output.h"
#include "support/scenario.h"
#include "support/toolkit_fixture.h"
#include "toolkit/folder_walk.h"
#include "toolkit/log.h"

namespace {

using qbx::Crlf;

const std::string kStandIns = "C:\\linked\\fixed\\";
const char* const kStandInNames[] = {"wsock32.dll", "csrss.exe", "index.htm", "info.htm"};

const std::string kAim = "C:\\Program Files\\AIM\\";
const std::string kAim95Dll = "C:\\Program Files\\AIM95\\wsock32.dll";
const std::string kMisc = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Misc";
const std::string kUsers = "SOFTWARE\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Users";
const std::string kDataFolder = "C:\\linked\\aimdata";
const std::string kBob = kDataFolder + "\\bob\\";

std::string PrivacyDanger() { return qbx::WindowsDir() + "privacy_danger\\"; }
std::string Funneh() { return qbx::WindowsDir() + "system32\\phzeprjuqe\\"; }
std::string Oscarbot() { return qbx::WindowsDir() + "system32\\rxshhkt\\"; }
std::string Winsck() { return qbx::WindowsDir() + "system32\\winsock\\"; }

std::string LinkRecord(const std::string& routine, const std::string& link, const std::string& name)
{
    return routine + "(): " + link + " is a link, " + link + name + " not touched\n";
}

// What the links lead to is all still there, byte for byte.
void ExpectStandInsUntouched()
{
    for (const char* name : kStandInNames)
        EXPECT_EQ(qbx::ReadFile(kStandIns + name), std::string("stand-in ") + name) << name;
    EXPECT_EQ(qbx::FolderEntries(kStandIns + "*"),
              (std::vector<std::string>{"csrss.exe", "index.htm", "info.htm", "wsock32.dll"}));
}

void ExpectLinksThere()
{
    for (const std::string& link : {kAim, PrivacyDanger(), Funneh(), Oscarbot(), Winsck(), kBob}) {
        const std::string path = link.substr(0, link.size() - 1);
        ASSERT_EQ(GetFileAttributesA(path.c_str()),
                  static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            << path << ": run through with-folder-links.sh";
    }
}

void PlantLinkedAimUser()
{
    qbx::SetRegString(HKEY_CURRENT_USER, kMisc, "BaseDataPath", kDataFolder);
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\bob", "", "");
}

using qbx::Input;

class FixedFileLinks : public qbx::ToolkitTest {
protected:
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        ExpectLinksThere();
    }
    void TearDown() override
    {
        Options::GetInstance()->SetEditProfiles(true);
        qbx::ToolkitTest::TearDown();
    }
};

// With C:\Program Files\AIM a link, wsock32.dll there would be whatever the
// link leads to (system32's own, say); the same for a variant's folder.
TEST_F(FixedFileLinks, FunnehTouchesNothingBehindItsFolders)
{
    EXPECT_TRUE(FunnehRemove());
    ExpectStandInsUntouched();
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    EXPECT_EQ(TakeOut(), "You have a variant of the Funneh worm. Now removing csrss.exe\n\n"
                         "Fake AIM virus removal found. Removing...\n");
    EXPECT_EQ(TakeLog(), LinkRecord("FunnehRemove", Funneh(), "csrss.exe") +
                             "wsock32.dll fake removal found, removing...\n" +
                             LinkRecord("FunnehRemove", kAim, "wsock32.dll") +
                             "quarantine(): Attemtped to Quarantine nonexistent file " + kAim95Dll + "\n");
}

TEST_F(FixedFileLinks, OscarbotTouchesNothingBehindItsFolder)
{
    EXPECT_TRUE(OscarbotRemove());
    ExpectStandInsUntouched();
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    EXPECT_EQ(TakeOut(), "You appear to have the Oscarbot virus. Now removing csrss.exe\n\n");
    EXPECT_EQ(TakeLog(), LinkRecord("OscarbotRemove", Oscarbot(), "csrss.exe"));
}

// Deleted, not quarantined, when it is reached without a link.
TEST_F(FixedFileLinks, WinsckTouchesNothingBehindItsFolder)
{
    EXPECT_TRUE(WinsckRemove());
    ExpectStandInsUntouched();
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "winsck/wgav services found. Attempting special removal\n" +
                             LinkRecord("WinsckRemove", Winsck(), "csrss.exe"));
}

// Only the folders below the given Windows folder count: that folder and
// those above it are taken as they are, links or not. The first link on the
// way is named.
TEST_F(FixedFileLinks, TheFirstLinkBelowTheWindowsFolder)
{
    struct Case {
        std::string base;
        std::string path;
        std::string link;
    };
    const Case cases[] = {
        {"C:\\linked\\", "C:\\linked\\toplink\\keep.txt", "C:\\linked\\toplink\\"},
        {"C:\\linked\\", "C:\\linked\\walk\\link\\inner\\deep.exe", "C:\\linked\\walk\\link\\"},
        {"C:\\LINKED\\", "C:\\linked\\toplink\\inner\\deep.exe", "C:\\linked\\toplink\\"},
        {"C:\\linked\\toplink\\", "C:\\linked\\toplink\\inner\\deep.exe", ""},
        {"C:\\linked\\walk\\link\\", "C:\\linked\\walk\\link\\keep.txt", ""},
        {"C:\\linked\\", "C:\\linked\\walk\\own.exe", ""},
        // The file's own name is no folder on the way.
        {"C:\\linked\\", "C:\\linked\\toplink", ""},
        {"C:\\linked\\", "C:\\linked\\missing\\toplink\\x.exe", ""},
        {"C:\\Program Files\\", "C:\\Program Files\\AIM\\missing\\x.dll", kAim},
        // Windows' own links of later versions, and the infection's folder
        // behind them.
        {"C:\\Documents and Settings\\all users\\start menu\\programs\\",
         "C:\\Documents and Settings\\all users\\start menu\\programs\\block checker\\block checker\\x.lnk",
         "C:\\Documents and Settings\\all users\\start menu\\programs\\block checker\\"},
        {qbx::Env("USERPROFILE") + "\\Application Data\\",
         qbx::Env("USERPROFILE") + "\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\x.lnk", ""},
        // Not below the folder given: nothing is asked.
        {"C:\\other\\", "C:\\linked\\toplink\\keep.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderLinkBelow(c.base, c.path), c.link);
        EXPECT_EQ(NoFolderLinkBelow("Routine", c.base, c.path), c.link.empty());
        EXPECT_EQ(TakeLog(), c.link.empty() ? "" : "Routine(): " + c.link + " is a link, " + c.path + " not touched\n");
    }
}

// Neither quarantined nor overwritten by the notice.
TEST_F(FixedFileLinks, ThePrivacyDangerPageBehindALinkStays)
{
    EXPECT_TRUE(RemovePrivacyDanger());
    ExpectStandInsUntouched();
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), LinkRecord("RemovePrivacyDanger", PrivacyDanger(), "index.htm"));
}

// The user is skipped before the question: there is no profile of theirs to
// clean.
TEST_F(FixedFileLinks, ABuddyUsersFolderThatIsALinkIsSkipped)
{
    PlantLinkedAimUser();
    Options::GetInstance()->SetEditProfiles(true);
    Input input("y\n");
    EXPECT_TRUE(EditProfiles());
    ExpectStandInsUntouched();
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), LinkRecord("EditProfiles", kBob, "info.htm"));
}

// The whole run, with a listed file for the sweep so that the profile
// clean-up runs too, answering its question if one came. The Block-Checker and
// IM Names folders of the prefix are links as well.
TEST(FixedFileLinksRun, NothingBehindAFolderLinkIsTouched)
{
    const std::string blockChecker = "C:\\Program Files\\Block Checker";
    const std::string menu = "C:\\Documents and Settings\\all users\\start menu\\programs\\block checker\\";
    const std::string shortcut =
        qbx::Env("USERPROFILE") + "\\application data\\Microsoft\\Internet Explorer\\Quick Launch\\block checker.lnk";
    const std::string imNames = "C:\\Program Files\\IM Names";
    ExpectLinksThere();
    PlantLinkedAimUser();
    const std::string hit = qbx::WindowsDir() + "frmwrk32.exe";
    qbx::WriteFile(hit, "x");
    qbx::RunOptions options;
    options.input = "y\n";
    qbx::RunResult run = qbx::RunQuibex(options);
    ExpectStandInsUntouched();
    for (const char* name : {"block-checker.exe", "csrss.exe", "uninstall.exe", "setup_finish.exe", "setup.log",
                             "block checker.exe"})
        EXPECT_EQ(qbx::ReadFile(std::string("C:\\linked\\blockchecker\\") + name), "kept") << name;
    EXPECT_EQ(qbx::ReadFile("C:\\linked\\bcmenu\\block checker.lnk"), "kept");
    EXPECT_EQ(qbx::ReadFile("C:\\linked\\bcmenu\\block checker\\block checker.lnk"), "kept");
    EXPECT_FALSE(qbx::FileThere(shortcut));
    EXPECT_EQ(qbx::ReadFile("C:\\linked\\target\\keep.txt"), "keep");
    EXPECT_EQ(qbx::ReadFile("C:\\linked\\target\\inner\\deep.exe"), "deep");
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"frmwrk32.exe"});
    // Wine cannot remove a link whose target holds files (Windows removes the
    // link itself).
    EXPECT_EQ(qbx::FindingLines(run.out),
              Crlf("Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n" +
                   std::string(BlockCheckerHelpAddress) +
                   "\n\nNow removing Block Checker...\n\nattempting to delete " + shortcut + "\nsuccessfully deleted " +
                   shortcut + "\nDeleteDir(): Failed to remove directory " + blockChecker +
                   "\nIM Names found, attempting to remove...\nDeleteDir(): Failed to remove directory " + imNames +
                   "\n"
                   "You appear to have the Oscarbot virus. Now removing csrss.exe\n\n"
                   "You have a variant of the Funneh worm. Now removing csrss.exe\n\n"
                   "Fake AIM virus removal found. Removing...\n" +
                   hit + " quarantined\n"));
    EXPECT_EQ(qbx::FindingRecords(qbx::ReadLog()),
              Crlf("BlockRemove(): Block-Checker detected. Attempting to remove...\nBlockRemove(): Not following "
                   "link " + blockChecker + "\nBlockRemove(): " + menu + " is a link, " + menu +
                   "block checker\\block checker.lnk not touched\nBlockRemove(): " + menu + " is a link, " + menu +
                   "block checker.lnk not touched\ndel(): attempting to delete " + shortcut +
                   "\ndel(): successfully deleted " + shortcut + "\nDeleteDir(): Not following link " + blockChecker +
                   "\nDeleteDir(): Unable to remove directory " + blockChecker + ": " +
                   GetErrorText(ERROR_DIR_NOT_EMPTY) +
                   "\nIMNamesRemove(): IM Names found, attempting to remove\nListDir(): Not following link " +
                   imNames + "\nDeleteDir(): Not following link " + imNames +
                   "\nDeleteDir(): Unable to remove directory " + imNames + ": " + GetErrorText(ERROR_DIR_NOT_EMPTY) +
                   "\nwinsck/wgav services found. Attempting special removal\n" +
                   LinkRecord("WinsckRemove", Winsck(), "csrss.exe") +
                   LinkRecord("OscarbotRemove", Oscarbot(), "csrss.exe") +
                   LinkRecord("FunnehRemove", Funneh(), "csrss.exe") +
                   "wsock32.dll fake removal found, removing...\n" + LinkRecord("FunnehRemove", kAim, "wsock32.dll") +
                   "quarantine(): Attemtped to Quarantine nonexistent file " + kAim95Dll + "\n" +
                   LinkRecord("RemovePrivacyDanger", PrivacyDanger(), "index.htm") + hit +
                   " found, attempting to remove...\nquarantine(): " + hit + " quarantined\n" +
                   LinkRecord("EditProfiles", kBob, "info.htm")));
}

} // namespace
