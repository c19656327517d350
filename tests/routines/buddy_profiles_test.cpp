/*
 * Tests EditProfiles, which reads a data folder from the Misc key and walks the user subkeys of
 * the Users key. For each listed user it quarantines info.htm, asks on the console, and on a yes
 * writes a notice profile in its place. GetYesNo and IsPlainUserName are also tested on their own.
 * Input feeds its string to the prompts for as long as the object lives. The fixture points the
 * data folder into scratch and turns profile editing on around each test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "cleaner/front/options.h"
#include "cleaner/removal/buddy_profiles.h"
#include "support/toolkit_fixture.h"

namespace {

// Holds the data folder values; BaseDataPath is read before DataPath.
const std::string kMisc = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Misc";
// Each subkey is one user name.
const std::string kUsers = "SOFTWARE\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Users";

// The exact text a cleaned profile holds afterwards; tests compare the file in full.
const std::string kNoticeProfile =
    "This profile cleaned by Quibex: http://www.quibex.example/help.html \r\n \r\n \r\n"
    "Please note: this is simply to notify you that the virus has been removed.\tYou may delete this from your "
    "profile at any time.";

using qbx::Input;

class BuddyProfilesTest : public qbx::ToolkitTest {
protected:
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        dataFolder = scratch + "AIM Data";
        // Options is one shared instance, so editing is turned on here and again in TearDown,
        // whatever a test left it at.
        Options::GetInstance()->SetEditProfiles(true);
    }
    void TearDown() override
    {
        Options::GetInstance()->SetEditProfiles(true);
        qbx::ToolkitTest::TearDown();
    }

    // A user with a profile, or without one.
    void AddUser(const std::string& user, bool withProfile = true)
    {
        // An empty default value creates the subkey, and the subkey alone makes the user listed.
        qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\" + user, "", "");
        if (withProfile)
            qbx::WriteFile(Profile(user), "<html>" + user + "'s profile</html>");
    }
    // The path EditProfiles uses for a user: data folder, user name, info.htm.
    std::string Profile(const std::string& user) const { return dataFolder + "\\" + user + "\\info.htm"; }
    void SetDataFolder(const std::string& valueName = "BaseDataPath")
    {
        qbx::SetRegString(HKEY_CURRENT_USER, kMisc, valueName, dataFolder);
    }

    std::string dataFolder;
};

TEST_F(BuddyProfilesTest, GetYesNoTakesOneCharacterPastWhiteSpace)
{
    struct Case {
        const char* input;
        std::string answers;   // three reads in a row
    };
    // Each read skips white space and returns one upper-cased character, leaving the rest of the
    // line: "yes" gives Y, E and S, and empty input gives a zero character.
    const Case cases[] = {
        {"y\nn\nx\n", "YNX"}, {" \t\nY N", std::string("YN\0", 3)}, {"yes\n", "YES"}, {"1?z", "1?Z"}, {"", std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Input input(c.input);
        std::string answers;
        for (int i = 0; i < 3; ++i)
            answers += GetYesNo();
        EXPECT_EQ(answers, c.answers);
    }
}

TEST_F(BuddyProfilesTest, NoDataFolder)
{
    AddUser("alice");
    SetLogLevel(4);
    EXPECT_FALSE(EditProfiles());
    EXPECT_EQ(TakeOut(), "");
    const std::string base = "HKCU\\" + kMisc + "\\BaseDataPath";
    const std::string data = "HKCU\\" + kMisc + "\\DataPath";
    // Both values are tried; the Misc key is absent, so RegOpenKeyEx fails for each and
    // EditProfiles returns false without asking.
    EXPECT_EQ(TakeLog(), "Entering RegValueExists() for " + base + "\nRegValueExist(): " + base +
                             " failed on RegOpenKeyEx(). Value probably does not exist\n"
                             "Entering RegValueExists() for " + data + "\nRegValueExist(): " + data +
                             " failed on RegOpenKeyEx(). Value probably does not exist\n");
    EXPECT_TRUE(qbx::FileThere(Profile("alice")));
}

TEST_F(BuddyProfilesTest, EditingTurnedOffTouchesNothing)
{
    SetDataFolder();
    AddUser("alice");
    Options::GetInstance()->SetEditProfiles(false);
    SetLogLevel(4);
    // The input is never read: with editing off, nothing is logged even at level 4.
    Input input("y\n");
    EXPECT_FALSE(EditProfiles());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(qbx::FileThere(Profile("alice")));
}

TEST_F(BuddyProfilesTest, NoUsersIsAFinishedWalk)
{
    SetDataFolder("DataPath");
    SetLogLevel(4);
    // With no Users key the walk ends at once and returns true, and the same again with an empty
    // Users key.
    EXPECT_TRUE(EditProfiles());
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers, "", "");
    EXPECT_TRUE(EditProfiles());
    EXPECT_EQ(TakeOut(), "");
    const std::string base = "HKCU\\" + kMisc + "\\BaseDataPath";
    const std::string data = "HKCU\\" + kMisc + "\\DataPath";
    // The Misc key now exists, so the missing BaseDataPath fails at RegQueryValueEx rather than
    // RegOpenKeyEx, and DataPath is read.
    const std::string once = "Entering RegValueExists() for " + base + "\nRegValueExist() for " + base +
                             " failed on RegQueryValueEx(). Value probably does not exist\n"
                             "Entering RegValueExists() for " + data + "\nRegValueExist(): " + data +
                             " exists\nEntering RegValueRead() for " + data + "\nRegValueRead succeeded for " + data +
                             "\n";
    EXPECT_EQ(TakeLog(), once + once);
}

TEST_F(BuddyProfilesTest, BaseDataPathComesFirst)
{
    SetDataFolder("BaseDataPath");
    // The profile in BaseDataPath's folder is cleaned, and the DataPath folder is never created.
    qbx::SetRegString(HKEY_CURRENT_USER, kMisc, "DataPath", scratch + "elsewhere");
    AddUser("alice");
    Input input("y\n");
    EXPECT_TRUE(EditProfiles());
    EXPECT_EQ(qbx::ReadFile(Profile("alice")), kNoticeProfile);
    EXPECT_FALSE(qbx::DirThere(scratch + "elsewhere"));
}

TEST_F(BuddyProfilesTest, EveryUserIsAskedInTurn)
{
    SetDataFolder();
    AddUser("alice");
    AddUser("bob");
    AddUser("carol");
    // "yes": y answers alice; e and s are bob's answer and retry.
    Input input("yes\nn\n");
    EXPECT_TRUE(EditProfiles());
    EXPECT_EQ(qbx::ReadFile(Profile("alice")), kNoticeProfile);
    EXPECT_FALSE(qbx::FileThere(Profile("bob")));
    EXPECT_FALSE(qbx::FileThere(Profile("carol")));
    // All three info.htm files are quarantined whatever the answer; only alice's yes gets the
    // notice written.
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"info.htm", "info.htm", "info.htm"}));
    // bob's "e" is neither Y nor N, so he is asked again; "s" then ends in a skip without a
    // further retry.
    EXPECT_EQ(TakeOut(), "Would you like to edit the profile for user alice? (y/n): Profile cleaned for alice\n"
                         "Would you like to edit the profile for user bob? (y/n): Please enter Y or No: "
                         "Skipping edit of profile for bob\n"
                         "Would you like to edit the profile for user carol? (y/n): Skipping edit of profile for "
                         "carol\n");
    EXPECT_EQ(TakeLog(), "quarantine(): " + Profile("alice") +
                             " quarantined\nProfile for alice edited to remove possible virus code.\n"
                             "quarantine(): " + Profile("bob") + " quarantined\nquarantine(): " + Profile("carol") +
                             " quarantined\n");
}

TEST_F(BuddyProfilesTest, AUserWithoutAProfileIsAskedAllTheSame)
{
    SetDataFolder();
    AddUser("dave", false);
    // The user's folder exists but holds no info.htm: the quarantine finds nothing, yet the notice
    // is written.
    qbx::MakeDirs(dataFolder + "\\dave\\");
    Input input("Y");
    EXPECT_TRUE(EditProfiles());
    EXPECT_EQ(qbx::ReadFile(Profile("dave")), kNoticeProfile);
    EXPECT_EQ(TakeOut(), "Would you like to edit the profile for user dave? (y/n): Profile cleaned for dave\n");
    EXPECT_EQ(TakeLog(), "quarantine(): Attemtped to Quarantine nonexistent file " + Profile("dave") +
                             "\nProfile for dave edited to remove possible virus code.\n");
}

// No folder to write into: the profile is not reported as cleaned.
TEST_F(BuddyProfilesTest, ANoticeThatCannotBeWrittenIsReported)
{
    SetDataFolder();
    AddUser("erin", false);
    Input input("y\n");
    EXPECT_TRUE(EditProfiles());
    EXPECT_FALSE(qbx::DirThere(dataFolder + "\\erin"));
    EXPECT_EQ(TakeOut(), "Would you like to edit the profile for user erin? (y/n): Unable to clean profile for erin\n");
    EXPECT_EQ(TakeLog(), "quarantine(): Attemtped to Quarantine nonexistent file " + Profile("erin") +
                             "\nUnable to write profile for erin: " + Profile("erin") + "\n");
}

// A user name that is not one folder below the data folder would lead the
// profile path out of it.
TEST_F(BuddyProfilesTest, UserNamesThatLeaveTheDataFolderAreSkipped)
{
    // The profile above the data folder, where "..", "/.." or "x/../.." would lead.
    const std::string outside = scratch + "info.htm";
    qbx::WriteFile(outside, "not a profile");
    SetDataFolder();
    qbx::MakeDirs(dataFolder + "\\");
    AddUser("frank");
    // Each name becomes a user subkey without a profile; all are refused as in PlainUserNames.
    for (const char* name : {".", "..", "x/../..", "...", ". ."})
        AddUser(name, false);
    Input input("y\n");
    EXPECT_TRUE(EditProfiles());
    EXPECT_EQ(qbx::ReadFile(outside), "not a profile");
    EXPECT_EQ(qbx::ReadFile(Profile("frank")), kNoticeProfile);
    EXPECT_EQ(TakeOut(), "Would you like to edit the profile for user frank? (y/n): Profile cleaned for frank\n");
    // The registry lists the names in its own order.
    std::string records = TakeLog();
    for (const char* name : {".", "..", "x/../..", "...", ". ."}) {
        const std::string record = std::string("Skipping invalid AIM user name: ") + name + "\n";
        EXPECT_NE(records.find(record), std::string::npos) << name;
        // Each found record is erased, so only frank's records are left for the final comparison.
        records.erase(records.find(record), record.size());
    }
    EXPECT_EQ(records, "quarantine(): " + Profile("frank") +
                           " quarantined\nProfile for frank edited to remove possible virus code.\n");
}

// A data folder that only the working folder places is not used: the
// profiles there are no AIM user's of this machine.
TEST_F(BuddyProfilesTest, ARelativeDataFolderIsNotLookedUp)
{
    struct Case {
        const char* dataFolder;
        std::string profile;   // where the working folder would place alice's
    };
    const std::string work = scratch + "work\\";
    const Case cases[] = {
        {"AIM", work + "AIM\\alice\\info.htm"},
        {"AIM\\Data", work + "AIM\\Data\\alice\\info.htm"},
        {"..\\AIM", scratch + "AIM\\alice\\info.htm"},
        {".", work + "alice\\info.htm"},
        {"C:AIM", work + "AIM\\alice\\info.htm"},
        {"C:", work + "alice\\info.htm"},
    };
    // scratch must be on drive C, so that "C:AIM" and "C:" would resolve against the working
    // folder set below.
    ASSERT_EQ(scratch.compare(0, 3, "C:\\"), 0);
    qbx::MakeDirs(work);
    char previous[MAX_PATH] = "";
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    // The working folder moves into scratch, so that looking up a relative data folder would reach
    // the planted profile.
    ASSERT_TRUE(SetCurrentDirectoryA(work.c_str()));
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\alice", "", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataFolder);
        qbx::WriteFile(c.profile, "alice's profile");
        qbx::SetRegString(HKEY_CURRENT_USER, kMisc, "BaseDataPath", c.dataFolder);
        Input input("y\n");
        // Every case returns false without asking, and the profile keeps its text.
        EXPECT_FALSE(EditProfiles());
        EXPECT_EQ(qbx::ReadFile(c.profile), "alice's profile");
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLog(), std::string("EditProfiles(): AIM data folder ") + c.dataFolder +
                                 " is a relative path, not looked up\n");
    }
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    SetCurrentDirectoryA(previous);
}

TEST_F(BuddyProfilesTest, PlainUserNames)
{
    // Dots and spaces are allowed inside or at either end, as long as the name is not made of dots
    // and spaces alone.
    for (const char* name : {"alice", ".alice", "a.b", "alice.", " x", "..a"})
        EXPECT_TRUE(IsPlainUserName(name)) << name;
    // Empty names, names of dots and spaces only, and names with any slash, backslash or colon are
    // refused.
    for (const char* name : {"", ".", "..", "...", " ", ". .", "a/b", "/", "../x", "a\\b", "..\\..\\victim", "\\",
                             "C:", "a:b", "info.htm:x"})
        EXPECT_FALSE(IsPlainUserName(name)) << name;
}

// A name of 255 characters, which Windows allows, does not fit the buffer of
// 255 with its zero and is skipped with "Failed on RegEnumKeyEx()". Wine
// limits the whole key path below the hive to 255 characters (it answers
// 234), so below Users the longest name it makes is shorter, and is read.
TEST_F(BuddyProfilesTest, TheLongestUserName)
{
    SetDataFolder();
    std::string user;
    // Tries lengths from 255 downward; the first key created gives the longest name the registry
    // accepts here.
    for (size_t length = 255; length > 0 && user.empty(); --length) {
        HKEY key = nullptr;
        const std::string name(length, 'n');
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (kUsers + "\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegCloseKey(key);
            user = name;
        }
    }
    // The search must have found a name of at least 180 characters.
    ASSERT_GE(user.size(), 180u);
    Input input("n\n");
    EXPECT_TRUE(EditProfiles());
    if (user.size() == 255) {
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLog(), "Failed on RegEnumKeyEx()\n");
    } else {
        EXPECT_EQ(TakeOut(), "Would you like to edit the profile for user " + user +
                                 "? (y/n): Skipping edit of profile for " + user + "\n");
        // No profile is planted, so the quarantine reports a nonexistent file, and the "n" answer
        // skips the edit.
        EXPECT_EQ(TakeLog(), "quarantine(): Attemtped to Quarantine nonexistent file " + Profile(user) + "\n");
    }
}

} // namespace
