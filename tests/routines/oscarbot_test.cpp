#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/oscarbot.h"
#include "support/machine_restore.h"
#include "support/toolkit_fixture.h"

namespace {

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunServices = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const std::string kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

const std::string kNotice = "\n"
                            "You have the Oscarbot virus.\n"
                            "Please reboot your computer and run Quibex again\n"
                            "if any file is not deleted properly. \n"
                            "See http://www.quibex.example/safemode.html for instructions.\n";

// Each test plants the worm's shell into Winlogon, and the routine sets it
// back to Explorer.exe: both on purpose.
class OscarbotTest : public qbx::ToolkitTest {
protected:
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        qbx::DeclareRegistryValueChange(HKEY_LOCAL_MACHINE, kWinlogon, "Shell");
    }
};

TEST_F(OscarbotTest, NothingPresent)
{
    SetLogLevel(4);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "explorer.exe other.exe");
    EXPECT_FALSE(OscarbotRemove());
    EXPECT_EQ(TakeOut(), "");
    const std::string soundman = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\soundman";
    EXPECT_EQ(TakeLog(), "Entering RegValueExists() for " + soundman + "\nRegValueExist() for " + soundman +
                             " failed on RegQueryValueEx(). Value probably does not exist\n");
    // No repair without the worm.
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "explorer.exe other.exe");
}

// The single programs and values of the worm, each alone: each is removed, and
// the worm as a whole is not reported.
TEST_F(OscarbotTest, EachComponentAlone)
{
    const std::string windows = qbx::WindowsDir();
    struct Case {
        std::string program;      // planted and started
        std::string valueName;    // an autostart value of the component, under HKCU Run
        std::string console;      // the lines before the program is ended
        std::string record;       // the record before the program is ended
        std::string valueLines;   // after the file is quarantined
        std::string valueRecords;
    };
    const std::string userRun = "HKCU\\" + kRun + "\\";
    auto killed = [](const std::string& value, const std::string& program) {
        return "RegKill(): Found " + std::string("HKCU\\") + kRun + "\\" + value + "\nRegKill(): Removed HKCU\\" + kRun +
               "\\" + value + "\nRegKill(): \"Run\" key " + value + " found, removing value \"" + program + "\"\n";
    };
    const Case cases[] = {
        {windows + "find.exe", "Find", "", "", "Deleted registry value \"Find\"\n", killed("Find", windows + "find.exe")},
        {"C:\\cmd.exe", "REGRUN", "", "", "Registry value \"REGRUN\" removed.\n",
         "RegDeleteRunKey() removed key: " + userRun + "REGRUN\n"},
        {windows + "system32\\rxshhkt\\csrss.exe", "csrss",
         "You appear to have the Oscarbot virus. Now removing csrss.exe\n\n", "", "Deleted registry value \"csrss\"\n",
         killed("csrss", windows + "system32\\rxshhkt\\csrss.exe")},
        {windows + "svchost.exe", "", "Bogus svchost.exe detected. Removing...\n", "Bogus svshost.exe detected.\n", "",
         ""},
        {"C:\\taskmgr.exe", "", "Bogus taskmgr.exe detected. Removing...\n", "Bogus taskmgr.exe detected.\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        qbx::RunningProgram running = qbx::StartPlanted(c.program);
        if (!c.valueName.empty())
            qbx::SetRegString(HKEY_CURRENT_USER, kRun, c.valueName, c.program);
        EXPECT_TRUE(OscarbotRemove());
        EXPECT_TRUE(running.WaitEnded());
        EXPECT_FALSE(qbx::FileThere(c.program));
        if (!c.valueName.empty()) {
            EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, c.valueName));
        }
        EXPECT_EQ(TakeOut(), c.console + c.program + " successfully terminated.\n" + c.program + " quarantined\n" +
                                 c.valueLines);
        EXPECT_EQ(TakeLog(), c.record + "KillProcByName(): " + c.program + " successfully terminated.\nquarantine(): " +
                                 c.program + " quarantined\n" + c.valueRecords);
    }
    EXPECT_EQ(qbx::QuarantinedFileNames(),
              (std::vector<std::string>{"cmd.exe", "csrss.exe", "find.exe", "svchost.exe", "taskmgr.exe"}));
}

TEST_F(OscarbotTest, TheSoundmanValueAlone)
{
    const std::string program = scratch + "soundman.exe";
    qbx::RunningProgram running = qbx::StartPlanted(program);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRunServices, "soundman", program);
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "soundman", "");
    EXPECT_TRUE(OscarbotRemove());
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRunServices, "soundman"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "soundman"));
    EXPECT_EQ(TakeOut(), "You appear to have the Oscarbot virus. Now removing soundman.exe\n\n"
                         "Deleted registry value \"soundman\"\n"
                         "Deleted registry value \"soundman\"\n" +
                             program + " successfully terminated.\n" + program + " quarantined\n");
}

// One file of the worm anywhere in its four folders stands for the whole worm.
TEST_F(OscarbotTest, TheWormAsAWholeIsOnlyReported)
{
    const std::string windows = qbx::WindowsDir();
    for (const std::string& file : {std::string("C:\\run.exe"), windows + "system\\mgs", windows + "htmlsync.exe",
                                    windows + "system32\\sbl.exe"}) {
        SCOPED_TRACE(file);
        qbx::WriteFile(file, "x");
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "explorer.exe C:\\x\\oscar.exe");
        qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Service Host Process", "svchost.exe");
        EXPECT_TRUE(OscarbotRemove());
        // The file itself stays; only the worm's notice and repairs follow.
        EXPECT_TRUE(qbx::FileThere(file));
        EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell"), "Explorer.exe");
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "Service Host Process"));
        EXPECT_EQ(TakeOut(), kNotice + "Registry value \"Service Host Process\" removed.\n");
        // Wine has no userinit.exe, so Userinit is left as it is.
        EXPECT_EQ(TakeLog(), "RestoreUserinit(): " + windows +
                                 "system32\\userinit.exe not found, Userinit left unchanged\n"
                                 "quarantine(): Attemtped to Quarantine nonexistent file " + windows +
                                 "svchost.exe\nRegDeleteRunKey() removed key: HKCU\\" + kRun +
                                 "\\Service Host Process\n");
        DeleteFileA(file.c_str());
    }
    // "mgs" is the worm's name only without an extension.
    qbx::WriteFile(windows + "mgs.exe", "x");
    EXPECT_FALSE(OscarbotRemove());
    EXPECT_EQ(TakeOut(), "");
}

// A bogus svchost.exe whose move has to wait for the restart is still there
// for the last check, which reports the worm and tries it once more.
TEST_F(OscarbotTest, ASvchostInUseIsTriedAgain)
{
    const std::string svchost = qbx::WindowsDir() + "svchost.exe";
    qbx::WriteFile(svchost, "x");
    UniqueFile held(CreateFileA(svchost.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    EXPECT_TRUE(OscarbotRemove());
    const std::string failed =
        "Error quaranting " + svchost + ". Please run the tool in Safe Mode\n" + svchost + " will be quarantined on reboot\n";
    EXPECT_EQ(TakeOut(), "Bogus svchost.exe detected. Removing...\n" + failed + kNotice + failed);
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], "\\??\\" + svchost);
    EXPECT_EQ(pending[2], "\\??\\" + svchost);
    // Two different targets in the quarantine folder.
    EXPECT_NE(pending[1], pending[3]);
}

} // namespace
