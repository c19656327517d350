/*
 * Tests the registry-file helpers. DriveFormOfDevicePath and Win32FormOfPath map kernel device
 * paths and prefixed forms onto drive letters through a DriveDevices table. IsRegistryOrBootPath
 * decides from a RegistryFilePlaces whether a path is a hive, a hive's log or transaction file, or
 * a boot store. RegistryAndBootFiles lists the concrete paths to match by identity. NtPlaces
 * supplies the NT machine layout shared by most tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/registry_files.h"

namespace {

const DriveDevices kDrives = {
    {"A:", "\\Device\\Floppy0"},
    {"C:", "\\Device\\HarddiskVolume1"},
    {"D:", "\\Device\\HarddiskVolume10"},
    {"E:", "\\Device\\CdRom0"},
    {"S:", "\\??\\C:\\subst"},
};

TEST(RegistryFiles, HiveListPathsInDriveForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\\Device\\HarddiskVolume1\\WINDOWS\\system32\\config\\software", "C:\\WINDOWS\\system32\\config\\software"},
        {"\\Device\\HarddiskVolume10\\Windows\\System32\\config\\SAM", "D:\\Windows\\System32\\config\\SAM"},
        {"\\device\\harddiskvolume1\\Users\\qbx\\NTUSER.DAT", "C:\\Users\\qbx\\NTUSER.DAT"},
        {"\\Device\\HarddiskVolume1", "C:\\"},
        {"\\Device\\HarddiskVolume1\\", "C:\\"},
        {"\\??\\C:\\subst\\x.dat", "S:\\x.dat"},
        // Volume 11 and volume 100 are no part of volumes 1 and 10.
        {"\\Device\\HarddiskVolume11\\x.dat", ""},
        {"\\Device\\HarddiskVolume100\\x.dat", ""},
        // The EFI system partition has no drive letter.
        {"\\Device\\HarddiskVolume2\\EFI\\Microsoft\\Boot\\BCD", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveFormOfDevicePath(c.first, kDrives), c.second) << c.first;
    EXPECT_EQ(DriveFormOfDevicePath("\\Device\\HarddiskVolume1\\x", {}), "");
}

TEST(RegistryFiles, PrefixesThatOnlyPassAPathOnAreDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\\\\?\\C:\\Windows\\System32\\config\\SAM", "C:\\Windows\\System32\\config\\SAM"},
        {"\\??\\C:\\Windows\\System32\\config\\SAM", "C:\\Windows\\System32\\config\\SAM"},
        {"\\\\?\\UNC\\server\\share\\x.dat", "\\\\server\\share\\x.dat"},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Boot\\BCD", "C:\\Boot\\BCD"},
        {"\\\\?\\globalroot\\device\\HarddiskVolume10\\x", "D:\\x"},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\EFI\\Microsoft\\Boot\\BCD",
         "\\Device\\HarddiskVolume2\\EFI\\Microsoft\\Boot\\BCD"},
        {"\\Device\\HarddiskVolume1\\Windows\\System32\\config\\SYSTEM", "C:\\Windows\\System32\\config\\SYSTEM"},
        {"C:\\Windows\\System32\\config\\SOFTWARE::$DATA", "C:\\Windows\\System32\\config\\SOFTWARE"},
        {"C:\\Users\\qbx\\ntuser.dat::$data", "C:\\Users\\qbx\\ntuser.dat"},
        {"C:\\Windows\\System32\\config\\SOFTWARE", "C:\\Windows\\System32\\config\\SOFTWARE"},
        {"C:/Boot/BCD", "C:/Boot/BCD"},
        {"\\\\server\\share\\x.dat", "\\\\server\\share\\x.dat"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32FormOfPath(c.first, kDrives), c.second) << c.first;
}

RegistryFilePlaces NtPlaces()
{
    RegistryFilePlaces places;
    places.windowsDirs = {"C:\\Windows\\"};
    places.systemDirs = {"C:\\Windows\\system32\\"};
    places.fixedRoots = {"C:\\", "D:\\"};
    // The systemprofile folder has no trailing backslash, so the code must add one before
    // appending hive names.
    places.profileDirs = {"C:\\Users\\qbx\\", "C:\\Windows\\system32\\config\\systemprofile",
                          "C:\\Documents and Settings\\Ann\\"};
    // E: is not among fixedRoots, so its BCD counts only because hiveFiles names it, and Extra.dat
    // sits at an arbitrary path.
    places.hiveFiles = {"C:\\Windows\\System32\\config\\SOFTWARE", "E:\\EFI\\Microsoft\\Boot\\BCD",
                        "C:\\Hives\\Extra.dat"};
    places.nt = true;
    return places;
}

TEST(RegistryFiles, TheNtFamilysRegistryAndBootFiles)
{
    const RegistryFilePlaces places = NtPlaces();
    // Every file under system32\config is refused in any case, subfolders included. So are BCD and
    // its .LOG, .LOG1 and .LOG2 under Boot or EFI\Microsoft\Boot in each fixed root, and each
    // hiveFiles entry with its logs. Each profile's NTUSER.DAT and UsrClass.dat are refused too,
    // with their logs and "{guid}" .blf and .regtrans-ms files.
    const char* const refused[] = {
        // The machine's hives, their logs and backups: everything in config.
        "C:\\Windows\\system32\\config\\SOFTWARE",
        "C:\\WINDOWS\\SYSTEM32\\CONFIG\\SAM",
        "c:\\windows\\system32\\config\\system",
        "C:\\Windows\\system32\\config\\SECURITY",
        "C:\\Windows\\system32\\config\\DEFAULT",
        "C:\\Windows\\system32\\config\\SYSTEM.LOG1",
        "C:\\Windows\\system32\\config\\system.sav",
        "C:\\Windows\\system32\\config\\AppEvent.Evt",
        "C:\\Windows\\system32\\config\\anything.exe",
        "C:\\Windows\\system32\\config\\RegBack\\SOFTWARE",
        "C:\\Windows\\system32\\config\\TxR\\{guid}.TxR.0.regtrans-ms",
        // The boot stores on every fixed drive, with their logs.
        "C:\\Boot\\BCD",
        "C:\\boot\\bcd.LOG",
        "C:\\Boot\\BCD.LOG1",
        "D:\\Boot\\BCD.LOG2",
        "C:\\EFI\\Microsoft\\Boot\\BCD",
        "D:\\efi\\microsoft\\boot\\BCD",
        // What hivelist names, wherever that is, with its logs.
        "E:\\EFI\\Microsoft\\Boot\\BCD",
        "E:\\EFI\\Microsoft\\Boot\\BCD.LOG",
        "C:\\Hives\\extra.dat",
        "C:\\Hives\\Extra.dat.LOG1",
        // Each profile's hives where Windows keeps them, with their logs and
        // transaction files.
        "C:\\Users\\qbx\\NTUSER.DAT",
        "C:\\users\\QBX\\ntuser.dat",
        "C:\\Users\\qbx\\ntuser.dat.LOG",
        "C:\\Users\\qbx\\NTUSER.DAT.LOG1",
        "C:\\Users\\qbx\\NTUSER.DAT.LOG2",
        "C:\\Users\\qbx\\NTUSER.DAT{016888bd-6c6f-11de-8d1d-001e0bcde3ec}.TM.blf",
        "C:\\Users\\qbx\\NTUSER.DAT{016888bd-6c6f-11de-8d1d-001e0bcde3ec}.TMContainer00000000000000000001.regtrans-ms",
        "C:\\Users\\qbx\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat",
        "C:\\Users\\qbx\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat.LOG1",
        "C:\\Windows\\system32\\config\\systemprofile\\NTUSER.DAT",
        "C:\\Documents and Settings\\Ann\\NTUSER.DAT",
        "C:\\Documents and Settings\\Ann\\ntuser.dat.log",
        "C:\\Documents and Settings\\Ann\\Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat",
        "C:\\Documents and Settings\\Ann\\Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat.LOG",
    };
    for (const char* path : refused)
        EXPECT_TRUE(IsRegistryOrBootPath(path, places)) << path;

    // The config folder itself is allowed, and so is other data under its systemprofile folder.
    // Also allowed: lookalike folders, 9x hive names, BCD with another extension or .LOG3,
    // E:\Boot\BCD (E: is not a fixed root), and hive names outside the profile or its Local
    // class-hive folder. An added extension, a lookalike profile, the empty string and a bare name
    // are allowed as well.
    const char* const allowed[] = {
        // The config folder itself, and the data that programs running as
        // the system keep below it.
        "C:\\Windows\\system32\\config",
        "C:\\Windows\\system32\\config\\",
        "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Roaming\\worm.exe",
        "C:\\Windows\\system32\\configx\\SOFTWARE",
        "C:\\Windows\\system32\\SOFTWARE",
        "C:\\Windows\\config\\SOFTWARE",
        "C:\\evil\\system32\\config\\SOFTWARE",
        // The 9x family's hives mean nothing on the NT family.
        "C:\\Windows\\SYSTEM.DAT",
        "C:\\Windows\\USER.DAT",
        // Boot stores only in the drive root, only by their own names.
        "C:\\evil\\Boot\\BCD",
        "C:\\Boot\\BCD.exe",
        "C:\\Boot\\BCD.LOG3",
        "C:\\Boot\\bootstat.dat",
        "E:\\Boot\\BCD",
        "C:\\Hives\\Extra.dat.exe",
        // User hives only in the profile and its two class-hive folders.
        "C:\\Users\\qbx\\Desktop\\NTUSER.DAT",
        "C:\\Users\\qbx\\AppData\\Local\\NTUSER.DAT",
        "C:\\Users\\qbxx\\NTUSER.DAT",
        "C:\\Users\\NTUSER.DAT",
        "C:\\Users\\qbx\\NTUSER.DAT.exe",
        "C:\\Users\\qbx\\NTUSER.DATx",
        "C:\\Users\\qbx\\ntuser.ini",
        "C:\\Users\\qbx\\NTUSER.DAT{guid}.exe",
        "C:\\Users\\qbx\\UsrClass.exe",
        "C:\\Users\\qbx\\AppData\\Roaming\\Microsoft\\Windows\\UsrClass.dat",
        "C:\\Users\\qbx\\worm.exe",
        "C:\\Users\\qbx\\",
        "",
        "NTUSER.DAT",
    };
    for (const char* path : allowed)
        EXPECT_FALSE(IsRegistryOrBootPath(path, places)) << path;
}

TEST(RegistryFiles, TheUserHivesStandInEveryFolderWhereWindowsKeepsOne)
{
    // Both names count in the profile folder and in both class-hive folders,
    // whichever Windows puts where.
    const RegistryFilePlaces places = NtPlaces();
    // Both hive names with their logs are refused in the profile folder and in both class-hive
    // folder layouts, each taken relative to the same profile.
    for (const char* folder : {"C:\\Users\\qbx\\", "C:\\Users\\qbx\\AppData\\Local\\Microsoft\\Windows\\",
                               "C:\\Users\\qbx\\Local Settings\\Application Data\\Microsoft\\Windows\\"}) {
        for (const char* name : {"NTUSER.DAT", "UsrClass.dat", "usrclass.dat.log2", "ntuser.dat.log1"})
            EXPECT_TRUE(IsRegistryOrBootPath(std::string(folder) + name, places)) << folder << name;
    }
}

TEST(RegistryFiles, TheNineXFamilysHivesInTheWindowsFolder)
{
    // The second Windows folder has no trailing backslash, and the mixed case of the paths below
    // shows that matching ignores case.
    RegistryFilePlaces places;
    places.windowsDirs = {"C:\\WINDOWS\\", "D:\\WIN98"};
    places.systemDirs = {"C:\\WINDOWS\\SYSTEM\\"};
    places.fixedRoots = {"C:\\"};
    places.nt = false;
    // With nt false, SYSTEM.DAT and USER.DAT count directly in each Windows folder, and a BCD in
    // the fixed root still counts.
    for (const char* path : {"C:\\WINDOWS\\SYSTEM.DAT", "C:\\windows\\user.dat", "D:\\WIN98\\System.dat",
                             "D:\\Win98\\USER.DAT", "C:\\Boot\\BCD"})
        EXPECT_TRUE(IsRegistryOrBootPath(path, places)) << path;
    // The NT config folders, a hive in the system folder or the root, a backup name and an added
    // extension do not count on the 9x family.
    for (const char* path : {"C:\\WINDOWS\\SYSTEM\\SYSTEM.DAT", "C:\\SYSTEM.DAT", "C:\\WINDOWS\\SYSTEM.DA0",
                             "C:\\WINDOWS\\SYSTEM\\config\\SOFTWARE", "C:\\WINDOWS\\system32\\config\\SOFTWARE",
                             "C:\\WINDOWS\\USER.DAT.exe"})
        EXPECT_FALSE(IsRegistryOrBootPath(path, places)) << path;
}

// std::find needs an exact, case-sensitive match, so each expected path must be spelled as
// RegistryAndBootFiles builds it.
bool Holds(const std::vector<std::string>& files, const std::string& path)
{
    return std::find(files.begin(), files.end(), path) != files.end();
}

TEST(RegistryFiles, TheListOfFilesToKnowByIdentity)
{
    // The log paths keep the "System32" spelling of the hiveFiles entry they come from. BCD is
    // expected under both boot folders of D:. The systemprofile hive gets a separator added after
    // its folder, and both class-hive folder layouts appear for the profile.
    const std::vector<std::string> nt = RegistryAndBootFiles(NtPlaces());
    for (const char* path : {
             "C:\\Windows\\System32\\config\\SOFTWARE",
             "C:\\Windows\\System32\\config\\SOFTWARE.LOG",
             "C:\\Windows\\System32\\config\\SOFTWARE.LOG2",
             "E:\\EFI\\Microsoft\\Boot\\BCD",
             "C:\\Boot\\BCD",
             "C:\\Boot\\BCD.LOG",
             "D:\\Boot\\BCD",
             "D:\\EFI\\Microsoft\\Boot\\BCD.LOG1",
             "C:\\Users\\qbx\\NTUSER.DAT",
             "C:\\Users\\qbx\\NTUSER.DAT.LOG",
             "C:\\Users\\qbx\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat",
             "C:\\Users\\qbx\\Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat.LOG1",
             "C:\\Windows\\system32\\config\\systemprofile\\NTUSER.DAT",
         })
        EXPECT_TRUE(Holds(nt, path)) << path;
    EXPECT_FALSE(Holds(nt, "C:\\Windows\\SYSTEM.DAT"));

    // With only a Windows folder on the 9x family, the list is exactly the two hives, in this
    // order, with nothing for boot stores since no fixed roots are set.
    RegistryFilePlaces nine;
    nine.windowsDirs = {"C:\\WINDOWS\\"};
    nine.nt = false;
    EXPECT_EQ(RegistryAndBootFiles(nine), (std::vector<std::string>{"C:\\WINDOWS\\SYSTEM.DAT", "C:\\WINDOWS\\USER.DAT"}));
}

} // namespace
