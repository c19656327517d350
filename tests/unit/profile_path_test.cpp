/*
 * Tests that a profile file is accepted only exactly one folder below a data folder, and that
 * GetFullPath resolves paths as Windows opens them, so the check works on resolved paths.
 */
#include <gtest/gtest.h>

#include "cleaner/removal/buddy_profiles.h"
#include "toolkit/paths.h"

namespace {

struct ProfileCase {
    const char* dataFolder;
    const char* profile;
    bool inside;
};

// Comparison ignores case and a trailing backslash on the data folder, and exactly one folder must
// lie between the data folder and the file. A file directly in the data folder, two levels down,
// in a sibling that shares a name prefix, on another drive, or behind an unresolved "..", and any
// empty input, are all rejected.
TEST(ProfilePath, OnlyAFileInOneFolderOfTheDataFolder)
{
    const ProfileCase cases[] = {
        {"C:\\AIM Data", "C:\\AIM Data\\alice\\info.htm", true},
        {"C:\\AIM Data\\", "C:\\AIM Data\\alice\\info.htm", true},
        {"C:\\aim data", "C:\\AIM DATA\\Alice\\info.htm", true},
        {"C:\\", "C:\\alice\\info.htm", true},
        {"\\\\server\\share\\AIM", "\\\\server\\share\\AIM\\alice\\info.htm", true},
        // Where ".", "..", "..\\..\\victim" and "a/b" would lead.
        {"C:\\AIM Data", "C:\\AIM Data\\info.htm", false},
        {"C:\\AIM Data", "C:\\info.htm", false},
        {"C:\\AIM Data", "C:\\victim\\info.htm", false},
        {"C:\\AIM Data", "C:\\AIM Data\\a\\b\\info.htm", false},
        {"C:\\AIM", "C:\\AIM Data\\alice\\info.htm", false},
        {"C:\\AIM Data", "C:\\AIM\\alice\\info.htm", false},
        {"C:\\", "C:\\info.htm", false},
        {"C:\\AIM Data", "C:\\AIM Data\\..\\info.htm", false},
        {"C:\\AIM Data", "D:\\AIM Data\\alice\\info.htm", false},
        // A path that Windows could not resolve.
        {"", "C:\\alice\\info.htm", false},
        {"C:\\AIM Data", "", false},
    };
    for (const ProfileCase& c : cases)
        EXPECT_EQ(IsProfileInDataFolder(c.dataFolder, c.profile), c.inside) << c.dataFolder << " " << c.profile;
}

TEST(ProfilePath, ResolvedAsWindowsOpensIt)
{
    // GetFullPath collapses "..", ".", doubled backslashes and forward slashes, and returns "" for
    // "". Resolving both sides first is what turns the escaping profile path into a rejection.
    EXPECT_EQ(GetFullPath("C:\\AIM Data\\..\\..\\victim\\info.htm"), "C:\\victim\\info.htm");
    EXPECT_EQ(GetFullPath("C:\\AIM Data\\\\alice/./info.htm"), "C:\\AIM Data\\alice\\info.htm");
    EXPECT_EQ(GetFullPath(""), "");
    EXPECT_FALSE(IsProfileInDataFolder(GetFullPath("C:\\AIM Data"), GetFullPath("C:\\AIM Data\\..\\..\\victim\\info.htm")));
    EXPECT_TRUE(IsProfileInDataFolder(GetFullPath("C:\\AIM Data\\"), GetFullPath("C:\\AIM Data\\\\alice\\info.htm")));
}

} // namespace
