/*
 * Tests how platform and version numbers become an OS name and version, how SystemPaths derives
 * its folders from WINDIR, TEMP and USERPROFILE, and how Windows' own folders are compared and
 * reported. EnvTest changes this process's variables through _putenv and restores them after each
 * test. Its SetUp makes the singleton before any change, so the members keep the real
 * environment's values. The Get methods and GetRootDrive read the changed variables at each call.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "support/scenario.h"
#include "toolkit/system_paths.h"

namespace {

// The 9x platform gives "98" for every minor. NT 4.0, majors 5 and up, and the all-zero result
// give "NT". NT 3.51, NT 4.1 and Win32s 3.10 give "NT4".
TEST(OSName, FollowsPlatformAndVersionNumbers)
{
    struct Case {
        unsigned long platform, major, minor;
        const char* name;
    };
    const Case cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "98"},   // Windows 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "98"},  // Windows 98
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "98"},  // Windows Me
        {VER_PLATFORM_WIN32_NT, 3, 51, "NT4"},      // NT 3.51
        {VER_PLATFORM_WIN32_NT, 4, 0, "NT"},        // NT 4.0 itself
        {VER_PLATFORM_WIN32_NT, 4, 1, "NT4"},
        {VER_PLATFORM_WIN32_NT, 5, 0, "NT"},        // 2000
        {VER_PLATFORM_WIN32_NT, 5, 1, "NT"},        // XP
        {VER_PLATFORM_WIN32_NT, 6, 0, "NT"},
        {VER_PLATFORM_WIN32_NT, 6, 1, "NT"},
        {VER_PLATFORM_WIN32_NT, 10, 0, "NT"},
        {0, 0, 0, "NT"},                            // both queries failed
        {VER_PLATFORM_WIN32s, 3, 10, "NT4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSNameFor(c.platform, c.major, c.minor), c.name) << c.platform << " " << c.major << "." << c.minor;
}

TEST(OSVersion, IsMajorPlusMinorTimesATenth)
{
    struct Case {
        unsigned long major, minor;
        float version;
    };
    const Case cases[] = {
        {4, 0, 4.0f},  {4, 10, 5.0f}, {4, 90, 13.0f}, {5, 0, 5.0f}, {5, 1, 5.1f},
        {6, 0, 6.0f},  {6, 1, 6.1f},  {3, 51, 8.1f},  {0, 0, 0.0f}, {10, 0, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSVersionFor(c.major, c.minor), c.version) << c.major << "." << c.minor;
    // The tenth is taken in double precision, then the sum becomes a float.
    EXPECT_EQ(OSVersionFor(5, 1), static_cast<float>(5 + 1 * 0.1));
}

// Sets or removes variables of this process for one test and puts them back.
class EnvTest : public testing::Test {
protected:
    // The instance is made before any variable changes, so that its members
    // stay those of the real environment for the other tests.
    void SetUp() override { SystemPaths::GetInstance(); }
    void TearDown() override
    {
        // Put finds each name already in saved, so it adds no entry to the map while the loop
        // walks it.
        for (const auto& [name, value] : saved)
            Put(name, value);
    }
    // Only the first value seen for a name is kept, so a test that sets one variable twice still
    // gets back the value from before the test.
    void Put(const std::string& name, const std::string& value)
    {
        if (saved.find(name) == saved.end())
            saved[name] = qbx::Env(name.c_str());
        std::string entry = name + "=" + value;   // an empty value removes the variable
        _putenv(entry.c_str());
    }
    std::map<std::string, std::string> saved;
};

// Each folder gains one trailing backslash, and the desktop is the profile plus "Desktop". The
// root drive is the first two characters of WINDIR plus a backslash.
TEST_F(EnvTest, FoldersFollowTheEnvironmentOnNT)
{
    Put("WINDIR", "C:\\WINDOWS");
    Put("TEMP", "C:\\TEMP");
    Put("USERPROFILE", "C:\\Documents and Settings\\user");
    SystemPaths* paths = SystemPaths::GetInstance();
    ASSERT_EQ(paths->GetOSName(), "NT");
    EXPECT_EQ(SystemPaths::GetRootDrive(), "C:\\");
    EXPECT_EQ(paths->GetWindowsDir(), "C:\\WINDOWS\\");
    EXPECT_EQ(paths->GetTempDir(), "C:\\TEMP\\");
    EXPECT_EQ(paths->GetProfileDir(), "C:\\Documents and Settings\\user\\");
    EXPECT_EQ(paths->GetDesktopDir(), "C:\\Documents and Settings\\user\\Desktop\\");
}

// Nothing is trimmed: a TEMP that ends in a backslash gets a second one. WINDIR "Q" yields "Q\\",
// since it has only one character to keep.
TEST_F(EnvTest, ValuesAreTakenAsTheyAre)
{
    Put("WINDIR", "D:\\WINNT");
    Put("TEMP", "C:\\TEMP\\");
    SystemPaths* paths = SystemPaths::GetInstance();
    EXPECT_EQ(SystemPaths::GetRootDrive(), "D:\\");
    EXPECT_EQ(paths->GetTempDir(), "C:\\TEMP\\\\");
    Put("WINDIR", "Q");
    EXPECT_EQ(SystemPaths::GetRootDrive(), "Q\\");
}

// With the variables removed, the Windows folder falls back to C:\Windows and TEMP to its Temp
// subfolder. The profile becomes the root drive, so the desktop becomes "C:\\Desktop\\".
TEST_F(EnvTest, MissingVariablesFallBack)
{
    Put("WINDIR", "");
    Put("TEMP", "");
    Put("USERPROFILE", "");
    SystemPaths* paths = SystemPaths::GetInstance();
    EXPECT_EQ(SystemPaths::GetRootDrive(), "C:\\");
    EXPECT_EQ(paths->GetWindowsDir(), "C:\\Windows\\");
    EXPECT_EQ(paths->GetTempDir(), "C:\\Windows\\Temp\\");
    EXPECT_EQ(paths->GetProfileDir(), "C:\\");
    EXPECT_EQ(paths->GetDesktopDir(), "C:\\Desktop\\");
}

// Without EnvTest this sees the real environment. The system, system32, Desktop and root folders
// must all derive from windowsDir and profileDir.
TEST(SystemPathsInstance, MembersAreFilledOnceAndEndInABackslash)
{
    SystemPaths* paths = SystemPaths::GetInstance();
    EXPECT_EQ(paths, SystemPaths::GetInstance());
    for (const std::string* folder : {&paths->rootDir, &paths->profileDir, &paths->desktopDir, &paths->windowsDir,
                                      &paths->systemDir, &paths->system32Dir, &paths->tempDir}) {
        ASSERT_FALSE(folder->empty());
        EXPECT_EQ(folder->back(), '\\') << *folder;
    }
    EXPECT_EQ(paths->systemDir, paths->windowsDir + "system\\");
    EXPECT_EQ(paths->system32Dir, paths->windowsDir + "system32\\");
    EXPECT_EQ(paths->desktopDir, paths->profileDir + "Desktop\\");
    EXPECT_EQ(paths->rootDir, paths->windowsDir.substr(0, 2) + "\\");
    EXPECT_EQ(paths->osName, "NT");
    EXPECT_EQ(paths->osVersion, paths->GetOSVersion());
}

// Each pair is tried both ways round. Case and one trailing separator are ignored, but a different
// drive, a subfolder, a trailing dot or an empty text make two folders differ.
TEST(ReportedFolders, OneFolderWhateverItsCaseOrFinalSeparator)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"C:\\WINDOWS\\", "C:\\WINDOWS\\", true},
        {"C:\\WINDOWS\\", "c:\\windows\\", true},
        {"C:\\Windows", "C:\\WINDOWS\\", true},
        {"C:\\Windows\\", "C:\\windows", true},
        {"C:\\qbxfake\\", "C:\\windows\\", false},
        {"C:\\windows\\system32\\", "C:\\windows\\", false},
        {"D:\\windows\\", "C:\\windows\\", false},
        {"C:\\windows.\\", "C:\\windows\\", false},
        {"\\", "C:\\windows\\", false},
        {"C:\\windows\\", "", false},
        {"", "", false},
    };
    for (const auto& [first, second, same] : cases) {
        EXPECT_EQ(IsSameFolderText(first, second), same) << first << " / " << second;
        EXPECT_EQ(IsSameFolderText(second, first), same) << second << " / " << first;
    }
}

// Windows' own answer, which no variable changes.
TEST_F(EnvTest, TheReportedFoldersAreWindowsOwn)
{
    // The expected texts assume Windows lives in C:\windows.
    EXPECT_EQ(ReportedWindowsDir(), "C:\\windows\\");
    EXPECT_EQ(ReportedSystemDir(), "C:\\windows\\system32\\");
    Put("WINDIR", "C:\\qbxfake");
    EXPECT_EQ(ReportedWindowsDir(), "C:\\windows\\");
    EXPECT_EQ(ReportedSystemDir(), "C:\\windows\\system32\\");
}

} // namespace
