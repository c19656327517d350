/*
 * Table-driven tests fix the path rules that the toolkit uses to judge Windows program and driver
 * paths. They cover whether a path depends on the working folder, how rooted, service-manager and
 * NT spellings become drive paths, which names are devices, and which paging files sit in drive
 * roots. They also cover which core system files CoreSystemFiles lists for each Windows version
 * and kind of folder. Each case checks one function's answer against a literal expectation and
 * streams the input into the failure message, so a broken case names itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/file_guard.h"
#include "toolkit/paths.h"

namespace {

// Relative paths with a folder part, any "." or ".." component, and drive-relative forms such as
// "C:x.exe" or a bare "C:" count as depending on the working folder. A lone file name, the empty
// string, and fully qualified, rooted, UNC, "\\?\" and "\SystemRoot\" paths do not.
TEST(MachinePaths, WhatOnlyTheWorkingFolderPlaces)
{
    // The entry ". ." with an inner space is expected true, like "." and "..", so the check is not
    // a plain text match on the dot names.
    const std::pair<const char*, bool> cases[] = {
        {"drivers\\x.sys", true},
        {"drivers/x.sys", true},
        {"system32\\drivers\\x.sys", true},
        {"..\\x.exe", true},
        {"../x.exe", true},
        {".\\x.exe", true},
        {"..", true},
        {".", true},
        {". .", true},
        {"C:x.exe", true},
        {"C:..\\x.exe", true},
        {"C:", true},
        {"x.exe", false},
        {"Quibex.exe", false},
        {"", false},
        {"C:\\windows\\x.exe", false},
        {"c:/windows/x.exe", false},
        {"C:\\windows\\..\\x.exe", false},
        {"\\x\\y.exe", false},
        {"/x/y.exe", false},
        {"\\\\?\\C:\\windows\\explorer.exe", false},
        {"\\\\server\\share\\x.exe", false},
        {"\\SystemRoot\\System32\\drivers\\x.sys", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DependsOnWorkingFolder(c.first), c.second) << c.first;
}

// OnWindowsDrive adds the given root's drive letter and colon only to a path that starts with a
// single slash or backslash, and keeps that separator as written, so "/evil/x.exe" with "C:\"
// becomes "C:/evil/x.exe". Paths that already name a drive, UNC and "\\?\" paths, relative names
// and the empty string pass unchanged.
TEST(MachinePaths, ARootedPathGoesOnTheWindowsDrive)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\\evil\\x.exe", "C:\\evil\\x.exe"},
        {"/evil/x.exe", "C:/evil/x.exe"},
        {"\\SystemRoot\\x.exe", "C:\\SystemRoot\\x.exe"},
        {"D:\\evil\\x.exe", "D:\\evil\\x.exe"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {"\\\\?\\D:\\x.exe", "\\\\?\\D:\\x.exe"},
        {"x.exe", "x.exe"},
        {"drivers\\x.sys", "drivers\\x.sys"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnWindowsDrive(c.first, "C:\\"), c.second) << c.first;
    // Without a drive letter to give, nothing changes.
    EXPECT_EQ(OnWindowsDrive("\\evil\\x.exe", ""), "\\evil\\x.exe");
}

TEST(MachinePaths, TheServiceManagersDriverForms)
{
    const std::string windows = "C:\\WINDOWS\\";
    // In the cases below, a path that climbs out with "..", a drive-relative or already absolute
    // path, a lone name, or a prefix that only looks like "\SystemRoot" ("\SystemRootX\") comes
    // back exactly as given.
    const std::pair<const char*, std::string> cases[] = {
        {"\\SystemRoot\\System32\\drivers\\x.sys", windows + "System32\\drivers\\x.sys"},
        {"\\systemroot\\system32\\svchost.exe", windows + "system32\\svchost.exe"},
        {"\\??\\C:\\evil\\x.sys", "C:\\evil\\x.sys"},
        {"\\??\\D:\\x.exe", "D:\\x.exe"},
        {"system32\\DRIVERS\\x.sys", windows + "system32\\DRIVERS\\x.sys"},
        {"System32/drivers/x.sys", windows + "System32/drivers/x.sys"},
        // Never out of the Windows folder, nor onto another drive's folder.
        {"system32\\..\\..\\x.sys", "system32\\..\\..\\x.sys"},
        {"..\\x.sys", "..\\x.sys"},
        {"C:x.sys", "C:x.sys"},
        {"C:\\evil\\x.exe", "C:\\evil\\x.exe"},
        {"x.sys", "x.sys"},
        {"\\SystemRootX\\x.sys", "\\SystemRootX\\x.sys"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceImageFile(c.first, windows), c.second) << c.first;
}

// The reserved names NUL, CON, AUX, PRN, COM1 to COM9 and LPT1 to LPT9 count as devices when they
// are the last component, in any case. This holds with or without an extension, trailing dots,
// spaces or a colon, and after a bare drive as in "C:NUL". Any "\\.\" or "//./" path, such as a
// pipe or a raw volume, counts as a device too.
TEST(MachinePaths, DeviceNames)
{
    const char* const devices[] = {
        "NUL",         "nul",         "C:\\NUL",     "C:\\windows\\nul.txt", "CON",        "con.log",
        "C:\\x\\con",  "AUX",         "PRN.txt",     "COM1",                 "com9.exe",   "LPT1",
        "lpt9.log",    "C:/x/Lpt3",   "NUL.",        "nul  ",                "COM1:",      "C:NUL",
        "nul .txt",    "\\\\.\\NUL",  "\\\\.\\C:",   "\\\\.\\pipe\\x",       "//./nul",    "C:\\nul.tar.gz",
    };
    for (const char* path : devices)
        EXPECT_TRUE(IsDeviceName(path)) << path;
    // Near misses such as "COM0", "COM10", "null" and "console.exe" are files, and so is a device
    // name used as a folder ("C:\nul\x.exe"). Under "\\?\" or "//?/" a name is not reread as a
    // device, so even "\\?\C:\x\NUL" is a file.
    const char* const files[] = {
        "",        "C:\\",         "null",        "C:\\nul\\x.exe", "console.exe", "COM10",  "COM0",
        "LPT",     "lpt1x",        "x.nul",       "C:\\windows\\aux1.exe", "connect", "C:\\x\\prn_.exe",
        "...",     "\\\\?\\C:\\x.exe",
        // Taken as written: these name files, whatever their names.
        "\\\\?\\C:\\x\\nul.exe", "\\\\?\\C:\\x\\NUL", "\\\\?\\C:\\x\\com1.txt", "\\\\?\\C:\\con",
        "//?/C:/x/nul.exe",
    };
    for (const char* path : files)
        EXPECT_FALSE(IsDeviceName(path)) << path;
}

// std::find compares with ==, so a match is exact and case-sensitive, and expected paths must be
// spelled in the case that CoreSystemFiles produces.
bool Holds(const std::vector<std::string>& files, const std::string& path)
{
    return std::find(files.begin(), files.end(), path) != files.end();
}

// The core files of one Windows folder and its drive, on XP for the NT family.
std::vector<std::string> CoreFiles(const std::string& root, const std::string& windows, bool nt)
{
    // Only one drive root, one Windows folder and one system folder are set, and wow64Dirs stays
    // empty. The nt flag picks "system32\" or "system\" and the version passed on: 5.1 for the NT
    // family, 4.10 for the 9x family.
    CoreFolders folders;
    folders.driveRoots = {root};
    folders.windowsDirs = {windows};
    folders.systemDirs = {windows + (nt ? "system32\\" : "system\\")};
    return nt ? CoreSystemFiles(folders, true, 5, 1) : CoreSystemFiles(folders, false, 4, 10);
}

// Every file that a removal routine takes by its fixed path stays outside the
// core set, so that the guard never stops one of them.
TEST(CoreSystemFiles, WindowsOwnFilesButNoneThatARoutineTakes)
{
    const std::string root = "C:\\";
    const std::string windows = "C:\\WINDOWS\\";
    const std::vector<std::string> nt = CoreFiles(root, windows, true);
    // On the NT family the kernel, session, service, script and shell hosts must be listed under
    // system32. The bare "wmiprvse.exe" and "wbem\wmiprvse.exe" are both expected.
    for (const char* name : {"ntoskrnl.exe", "hal.dll", "svchost.exe", "rundll32.exe", "regsvr32.exe", "lsass.exe",
                             "csrss.exe", "smss.exe", "winlogon.exe", "services.exe", "spoolsv.exe", "userinit.exe",
                             "wmiprvse.exe", "wbem\\wmiprvse.exe", "cmd.exe", "wscript.exe", "cscript.exe",
                             "mshta.exe", "msiexec.exe", "control.exe", "notepad.exe", "taskmgr.exe"})
        EXPECT_TRUE(Holds(nt, windows + "system32\\" + name)) << name;
    // notepad.exe is expected both here in the Windows folder and under system32 above, so one
    // name can be core in two folders.
    for (const char* name : {"explorer.exe", "regedit.exe", "notepad.exe"})
        EXPECT_TRUE(Holds(nt, windows + name)) << name;
    for (const char* name : {"ntldr", "ntdetect.com", "boot.ini", "bootmgr"})
        EXPECT_TRUE(Holds(nt, root + name)) << name;

    // The 9x family keeps kernel32.dll in "system\", rundll32.exe and explorer.exe directly in the
    // Windows folder, and io.sys in the root. svchost.exe is expected in neither system folder.
    const std::vector<std::string> nine = CoreFiles(root, windows, false);
    EXPECT_TRUE(Holds(nine, windows + "system\\kernel32.dll"));
    EXPECT_TRUE(Holds(nine, windows + "rundll32.exe"));
    EXPECT_TRUE(Holds(nine, windows + "explorer.exe"));
    EXPECT_TRUE(Holds(nine, root + "io.sys"));
    EXPECT_FALSE(Holds(nine, windows + "system32\\svchost.exe"));
    EXPECT_FALSE(Holds(nine, windows + "system\\svchost.exe"));

    // The bogus files of the Windows folder, the winsck/wgav table, the
    // Oscarbot worm and the Aplore worm, and the Wine placeholders that the
    // file signatures name.
    const char* const taken[] = {
        "lsass.exe",    "regsvr32.exe", "spoolsv.exe",  "userinit.exe",  "wmiprvse.exe",
        "smss.exe",     "services.exe", "alg.exe",      "logonui.exe",   "sc.exe",
        "taskmgr.exe",  "winlogon.exe", "svchost.exe",  "find.exe",      "rasapi32.exe",
        "wdfmgr.exe",   "regsvc.exe",   "system32\\drivers\\svchost.exe", "system32\\greg.exe",
        "system32\\explorer.exe", "system\\explorer.exe", "system32\\mstc.exe", "system32\\rpcss.exe",
        "system32\\iexplore.exe", "system32\\winsock\\csrss.exe",
    };
    // For both families, none of these names may be listed directly under the Windows folder or at
    // the subfolder paths given. For example, C:\WINDOWS\lsass.exe must stay out even though
    // system32\lsass.exe is core on the NT family. cmd.exe, taskmgr.exe and run.exe must also stay
    // out of the drive root, so the guard built from this set does not stop those paths.
    for (bool family : {true, false}) {
        const std::vector<std::string> files = CoreFiles(root, windows, family);
        for (const char* path : taken)
            EXPECT_FALSE(Holds(files, windows + path)) << path;
        for (const char* name : {"cmd.exe", "taskmgr.exe", "run.exe"})
            EXPECT_FALSE(Holds(files, root + name)) << name;
    }
}

// A name is Windows' own only on the versions that have it: on the others the
// file of that name is an infection's.
TEST(CoreSystemFiles, EachVersionHasItsOwnNames)
{
    struct Version {
        unsigned long major, minor;
    };
    const Version nt4{4, 0}, w2000{5, 0}, xp{5, 1}, xp64{5, 2}, vista{6, 0}, seven{6, 1}, eight{6, 2}, eight1{6, 3},
        ten{10, 0}, later{11, 0};
    const Version every[] = {nt4, w2000, xp, xp64, vista, seven, eight, eight1, ten, later};
    struct Case {
        const char* name;
        std::vector<Version> versions;   // the versions that have it, of those above
    };
    // Each list names exactly the versions that must include the file under system32, and every
    // version missing from a list must exclude it. For example, ntkrnlpa.exe runs from 5.0 through
    // 6.1, and taskhost.exe ends at 6.3, where taskhostw.exe starts at 10.0.
    const Case cases[] = {
        {"ntoskrnl.exe", {nt4, w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"csrss.exe", {nt4, w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"winlogon.exe", {nt4, w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"rundll32.exe", {nt4, w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"ntkrnlpa.exe", {w2000, xp, xp64, vista, seven}},
        {"svchost.exe", {w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"spoolsv.exe", {w2000, xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"conime.exe", {w2000, xp, xp64, vista}},
        {"ctfmon.exe", {xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"logonui.exe", {xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"alg.exe", {xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"wbem\\wmiprvse.exe", {xp, xp64, vista, seven, eight, eight1, ten, later}},
        {"wininit.exe", {vista, seven, eight, eight1, ten, later}},
        {"dwm.exe", {vista, seven, eight, eight1, ten, later}},
        {"lsm.exe", {vista, seven}},
        {"kernelbase.dll", {seven, eight, eight1, ten, later}},
        {"conhost.exe", {seven, eight, eight1, ten, later}},
        {"taskhost.exe", {seven, eight, eight1}},
        {"taskhostw.exe", {ten, later}},
        {"sihost.exe", {ten, later}},
        {"fontdrvhost.exe", {ten, later}},
    };
    // driveRoots and wow64Dirs stay empty, so only Windows-folder and system32 entries are in
    // play.
    CoreFolders folders;
    folders.windowsDirs = {"C:\\WINDOWS\\"};
    folders.systemDirs = {"C:\\WINDOWS\\system32\\"};
    // has is true only when the exact major.minor pair appears in the case's list. Because the
    // check expects presence to equal has, both an extra version and a missing one fail.
    for (const Case& c : cases) {
        for (const Version& version : every) {
            bool has = false;
            for (const Version& listed : c.versions)
                has = has || (listed.major == version.major && listed.minor == version.minor);
            const std::vector<std::string> files = CoreSystemFiles(folders, true, version.major, version.minor);
            EXPECT_EQ(Holds(files, std::string("C:\\WINDOWS\\system32\\") + c.name), has)
                << c.name << " on " << version.major << "." << version.minor;
        }
    }
    // helppane.exe and bfsvc.exe in the Windows folder begin at major version 6, while
    // explorer.exe is expected on every version listed.
    for (const Version& version : every) {
        const std::vector<std::string> files = CoreSystemFiles(folders, true, version.major, version.minor);
        const bool vista = version.major >= 6;
        EXPECT_EQ(Holds(files, "C:\\WINDOWS\\helppane.exe"), vista) << version.major << "." << version.minor;
        EXPECT_EQ(Holds(files, "C:\\WINDOWS\\bfsvc.exe"), vista) << version.major << "." << version.minor;
        EXPECT_TRUE(Holds(files, "C:\\WINDOWS\\explorer.exe"));
    }
}

// Every folder of each kind holds its names: the boot files in every fixed
// drive's root, and the 32-bit hosts, but not the 64-bit system's own
// processes, in SysWOW64.
TEST(CoreSystemFiles, EveryFolderOfTheMachine)
{
    // Every folder kind holds more than one entry except SysWOW64, and one Windows folder has an
    // unusual name, so the list must be built for each entry rather than only for a standard name.
    CoreFolders folders;
    folders.driveRoots = {"C:\\", "D:\\"};
    folders.windowsDirs = {"C:\\qbx\\", "C:\\Windows\\"};
    folders.systemDirs = {"C:\\qbx\\system32\\", "C:\\Windows\\system32\\"};
    folders.wow64Dirs = {"C:\\Windows\\SysWOW64\\"};
    const std::vector<std::string> files = CoreSystemFiles(folders, true, 6, 1);
    // The boot files and pagefile.sys are expected in each fixed root, D: as well as C:.
    for (const char* root : {"C:\\", "D:\\"}) {
        for (const char* name : {"ntldr", "boot.ini", "bootmgr", "pagefile.sys"})
            EXPECT_TRUE(Holds(files, std::string(root) + name)) << root << name;
    }
    for (const char* windows : {"C:\\qbx\\", "C:\\Windows\\"}) {
        EXPECT_TRUE(Holds(files, std::string(windows) + "explorer.exe")) << windows;
        EXPECT_TRUE(Holds(files, std::string(windows) + "system32\\csrss.exe")) << windows;
        EXPECT_TRUE(Holds(files, std::string(windows) + "system32\\rundll32.exe")) << windows;
    }
    const std::string wow64 = "C:\\Windows\\SysWOW64\\";
    // SysWOW64 must hold the 32-bit hosts, script engines and base DLLs.
    for (const char* name : {"rundll32.exe", "svchost.exe", "regsvr32.exe", "cmd.exe", "mshta.exe", "wscript.exe",
                             "cscript.exe", "msiexec.exe", "dllhost.exe", "ntdll.dll", "kernel32.dll",
                             "kernelbase.dll", "wbem\\wmiprvse.exe", "userinit.exe"})
        EXPECT_TRUE(Holds(files, wow64 + name)) << name;
    // SysWOW64 must not hold the kernel, the session and service processes, explorer.exe or
    // boot.ini, even though they are core in system32.
    for (const char* name : {"ntoskrnl.exe", "hal.dll", "smss.exe", "csrss.exe", "wininit.exe", "winlogon.exe",
                             "services.exe", "lsass.exe", "lsm.exe", "spoolsv.exe", "dwm.exe", "conhost.exe",
                             "explorer.exe", "boot.ini"})
        EXPECT_FALSE(Holds(files, wow64 + name)) << name;
    // SysWOW64's names follow the version too.
    EXPECT_FALSE(Holds(CoreSystemFiles(folders, true, 5, 2), wow64 + "kernelbase.dll"));
    // The 9x family has no SysWOW64.
    for (const std::string& file : CoreSystemFiles(folders, false, 4, 10))
        EXPECT_EQ(file.find("SysWOW64"), std::string::npos) << file;
}

TEST(MachinePaths, AProcessProgramInDriveForm)
{
    const std::string windows = "C:\\WINDOWS\\";
    const std::pair<const char*, std::string> cases[] = {
        {"\\SystemRoot\\System32\\smss.exe", windows + "System32\\smss.exe"},
        {"\\SYSTEMROOT\\system32\\csrss.exe", windows + "system32\\csrss.exe"},
        {"\\??\\C:\\WINDOWS\\system32\\csrss.exe", "C:\\WINDOWS\\system32\\csrss.exe"},
        {"\\??\\D:\\x.exe", "D:\\x.exe"},
        {"\\\\?\\C:\\WINDOWS\\system32\\winlogon.exe", "C:\\WINDOWS\\system32\\winlogon.exe"},
        {"\\\\?\\UNC\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {"\\\\?\\unc\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {"\\??\\UNC\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {"C:\\WINDOWS\\system32\\csrss.exe", "C:\\WINDOWS\\system32\\csrss.exe"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {"\\\\.\\C:\\x.exe", "\\\\.\\C:\\x.exe"},
        {"\\SystemRootX\\x.exe", "\\SystemRootX\\x.exe"},
        {"system32\\csrss.exe", "system32\\csrss.exe"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveFormPath(c.first, windows), c.second) << c.first;
}

// A process whose program file does not open for its identity: Windows' own
// under each spelling that Windows gives stays, unless the file is gone; a
// worm's copy of the name elsewhere does not.
TEST(MachinePaths, AProcessWhoseProgramDoesNotOpen)
{
    const std::string windows = "C:\\WINDOWS\\";
    const std::vector<std::string> core = {windows + "system32\\smss.exe", windows + "system32\\csrss.exe",
                                           windows + "system32\\winlogon.exe", windows + "explorer.exe"};
    // These are the Win32 error codes that the attempt to open the program file returned.
    const unsigned long kDenied = ERROR_ACCESS_DENIED, kSharing = ERROR_SHARING_VIOLATION,
                        kBadName = ERROR_INVALID_NAME, kGone = ERROR_FILE_NOT_FOUND, kNoPath = ERROR_PATH_NOT_FOUND;
    struct Case {
        const char* modulePath;
        unsigned long openError;
        bool stays;
    };
    // A process stays only when its path, taken to drive form and compared case-insensitively, is
    // in core and the open failed with access denied, a sharing violation or an invalid name.
    // File-not-found or path-not-found means the file is gone, so the process does not stay. The
    // same name in another folder, on another drive or as a bare name does not stay either.
    const Case cases[] = {
        {"\\SystemRoot\\System32\\smss.exe", kDenied, true},
        {"\\??\\C:\\WINDOWS\\system32\\csrss.exe", kSharing, true},
        {"\\??\\C:\\WINDOWS\\system32\\winlogon.exe", kBadName, true},
        {"\\\\?\\C:\\WINDOWS\\system32\\csrss.exe", kDenied, true},
        {"C:\\windows\\SYSTEM32\\CSRSS.EXE", kDenied, true},
        {"C:\\WINDOWS\\explorer.exe", kSharing, true},
        {"C:\\WINDOWS\\system32\\csrss.exe", kGone, false},
        {"\\??\\C:\\WINDOWS\\system32\\csrss.exe", kNoPath, false},
        {"\\SystemRoot\\System32\\smss.exe", kGone, false},
        {"C:\\WINDOWS\\csrss.exe", kDenied, false},
        {"\\??\\C:\\WINDOWS\\csrss.exe", kSharing, false},
        {"C:\\WINDOWS\\system32\\winsock\\csrss.exe", kDenied, false},
        {"\\??\\D:\\WINDOWS\\system32\\csrss.exe", kDenied, false},
        {"\\SystemRoot\\csrss.exe", kDenied, false},
        {"csrss.exe", kDenied, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsUnopenedCoreFile(c.modulePath, windows, core, c.openError), c.stays)
            << c.modulePath << " error " << c.openError;
    // "\SystemRoot\" is the Windows folder that Windows reports.
    EXPECT_FALSE(RunsUnopenedCoreFile("\\SystemRoot\\System32\\smss.exe", "C:\\qbxfake\\", core, kDenied));
}

// pagefile.sys, hiberfil.sys and swapfile.sys match in any case, but only directly in one of the
// given roots. Another drive, a subfolder, an extra or missing extension, a bare name and the
// empty string do not match.
TEST(MachinePaths, PagingFilesByTheirPath)
{
    const std::vector<std::string> roots = {"C:\\", "D:\\"};
    const std::pair<const char*, bool> cases[] = {
        {"C:\\pagefile.sys", true},   {"C:\\PAGEFILE.SYS", true},  {"D:\\hiberfil.sys", true},
        {"C:\\swapfile.sys", true},   {"d:\\Swapfile.Sys", true},  {"E:\\pagefile.sys", false},
        {"C:\\x\\pagefile.sys", false}, {"C:\\pagefile.sys.bak", false}, {"C:\\pagefile", false},
        {"pagefile.sys", false},      {"C:\\ntldr", false},        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPagingFilePath(c.first, roots), c.second) << c.first;
}

} // namespace
