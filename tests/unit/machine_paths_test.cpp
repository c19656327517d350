#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/file_guard.h"
#include "toolkit/paths.h"

namespace {

TEST(MachinePaths, WhatOnlyTheWorkingFolderPlaces)
{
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
    const char* const files[] = {
        "",        "C:\\",         "null",        "C:\\nul\\x.exe", "console.exe", "COM10",  "COM0",
        "LPT",     "lpt1x",        "x.nul",       "C:\\windows\\aux1.exe", "connect", "C:\\x\\prn_.exe",
        "...",     "\\\\?\\C:\\x.exe",
    };
    for (const char* path : files)
        EXPECT_FALSE(IsDeviceName(path)) << path;
}

bool Holds(const std::vector<std::string>& files, const std::string& path)
{
    return std::find(files.begin(), files.end(), path) != files.end();
}

// Every file that a removal routine takes by its fixed path stays outside the
// core set, so that the guard never stops one of them.
TEST(CoreSystemFiles, WindowsOwnFilesButNoneThatARoutineTakes)
{
    const std::string root = "C:\\";
    const std::string windows = "C:\\WINDOWS\\";
    const std::vector<std::string> nt = CoreSystemFiles(root, windows, true);
    for (const char* name : {"ntoskrnl.exe", "hal.dll", "svchost.exe", "rundll32.exe", "regsvr32.exe", "lsass.exe",
                             "csrss.exe", "smss.exe", "winlogon.exe", "services.exe", "spoolsv.exe", "userinit.exe",
                             "wmiprvse.exe", "wbem\\wmiprvse.exe", "cmd.exe", "wscript.exe", "cscript.exe",
                             "mshta.exe", "msiexec.exe", "control.exe", "notepad.exe", "taskmgr.exe"})
        EXPECT_TRUE(Holds(nt, windows + "system32\\" + name)) << name;
    for (const char* name : {"explorer.exe", "regedit.exe", "notepad.exe"})
        EXPECT_TRUE(Holds(nt, windows + name)) << name;
    for (const char* name : {"ntldr", "ntdetect.com", "boot.ini", "bootmgr"})
        EXPECT_TRUE(Holds(nt, root + name)) << name;

    const std::vector<std::string> nine = CoreSystemFiles(root, windows, false);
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
    for (bool family : {true, false}) {
        const std::vector<std::string> files = CoreSystemFiles(root, windows, family);
        for (const char* path : taken)
            EXPECT_FALSE(Holds(files, windows + path)) << path;
        for (const char* name : {"cmd.exe", "taskmgr.exe", "run.exe"})
            EXPECT_FALSE(Holds(files, root + name)) << name;
    }
}

} // namespace
