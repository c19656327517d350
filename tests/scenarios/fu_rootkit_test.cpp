/*
 * Scenario tests that plant one trace of the FU rootkit (an autostart value, a service, a driver
 * file with its service, or a running program), run Quibex.exe once, and check what was removed,
 * what FindingLines keeps of the output and what FindingRecords keeps of the log. Each test that
 * expects removal first calls PlantRunOnceKey, because detection writes a RunOnce value so the
 * program runs again after the restart. The one test without that key checks the records the
 * failed write leaves. The last test calls SelfRestartData directly to pin how that RunOnce data
 * is built from a path and a buffer size.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "cleaner/removal/fu_rootkit.h"
#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

// Used under both HKCU and HKLM; its capital letters differ from kRunOnce, which registry lookups
// ignore.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Spelled as the expected RegValueWrite failure record spells it, so the regex in
// WithoutARunOnceKeyNoSelfRestartValueIsWritten matches the same text.
const std::string kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Windows has the current user's RunOnce key; a fresh Wine prefix does not.
void PlantRunOnceKey()
{
    HKEY key = nullptr;
    // Creates the key, or opens it if it is already there, so several tests can call this in a
    // row; a failed ASSERT_EQ in a void helper returns only from the helper, not from the calling
    // test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRunOnce.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Only the key's existence matters, so the handle is closed at once.
    RegCloseKey(key);
}

// kInfected opens and kPleaseReboot closes the finding lines of every run below that detects the
// rootkit.
const std::string kInfected = "You are infected with a variant of the FU rootkit.\n";
const std::string kPleaseReboot = "Please reboot to complete removal.\n";

TEST(FURootkit, AnAutostartValueAloneIsTheRootkit)
{
    PlantRunOnceKey();
    // Empty data: the value's name alone must trigger detection, as the last log record, removing
    // value "", shows.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "stratus", "");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "stratus"));
    // The program comes back once after the restart, by its quoted path.
    EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, kRunOnce, "*Quibex"), "\"" + qbx::QuibexPath() + "\"");
    EXPECT_EQ(FindingLines(run.out), Crlf(kInfected + "Deleted registry value \"stratus\"\n" + kPleaseReboot));
    // The log names the value by its full path with HKCU abbreviated; RegRunKeyExist() reports it
    // twice, once when detecting and once again in the removal pass before RegKill() deletes it.
    const std::string place = "HKCU\\" + kRun + "\\stratus";
    // Without a display the restart question counts as No.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf("RegRunKeyExist(): Found " + place +
                   "\nFU rootkit detected!\nQuibex set to run at startup in RunOnce\nRegRunKeyExist(): Found " + place +
                   "\nRegKill(): Found " + place + "\nRegKill(): Removed " + place +
                   "\nRegKill(): \"Run\" key stratus found, removing value \"\"\nReboot cancelled by user\n"));
}

TEST(FURootkit, WithoutARunOnceKeyNoSelfRestartValueIsWritten)
{
    // Relies on the scenario starting without the key, as a fresh Wine prefix does; where the key
    // exists, the test stops here.
    ASSERT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, kRunOnce));
    // Planted under HKLM, so detection from that root is covered as well.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "freestyle", "");
    qbx::RunResult run = qbx::RunQuibex();
    // The run must not create the missing key itself; the write fails, is logged, and removal goes
    // on.
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, kRunOnce));
    std::string records = FindingRecords(qbx::ReadLog());
    // regex_search rather than regex_match: only these three records in a row are pinned, and the
    // RegOpenKeyEx failure text after the colon may be any non-empty text.
    EXPECT_TRUE(std::regex_search(
        records, std::regex("FU rootkit detected!\r\nRegValueWrite\\(\\) for HKCU\\\\Software\\\\Microsoft\\\\"
                            "Windows\\\\CurrentVersion\\\\RunOnce\\\\\\*Quibex failed on call to RegOpenKeyEx: .+\r\n"
                            "RegWriteValue failed on creating RunOnce key for Quibex\r\n")))
        << records;
    // The failed RunOnce write changes neither the removal nor the reboot notice.
    EXPECT_EQ(FindingLines(run.out), Crlf(kInfected + "Deleted registry value \"freestyle\"\n" + kPleaseReboot));
}

TEST(FURootkit, AServiceAloneIsTheRootkit)
{
    PlantRunOnceKey();
    // The service's executable; after the run nothing may be left at this path.
    const std::string program = "C:\\drv\\rdriv.exe";
    ASSERT_TRUE(qbx::PlantService("rdriv", "rdriv", program, program));
    // Started so the run has a running service to stop; WaitServiceStopped then confirms it
    // stopped.
    ASSERT_TRUE(qbx::StartTestService("rdriv"));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(qbx::WaitServiceStopped("rdriv"));
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_EQ(FindingLines(run.out), Crlf(kInfected +
                                          "rdriv service stopped\n"
                                          "rdriv service disabled\n"
                                          "Please reboot for changes to take effect\n"
                                          "rdriv service deleted\n"
                                          "Please reboot for changes to take effect\n"
                                          "Attempting to quarantine \"rdriv\" service executable\n" +
                                          program + " quarantined\n" + kPleaseReboot));
    std::string records = FindingRecords(qbx::ReadLog());
    // Only the records before the RunOnce line are compared: the service is the sole trigger, with
    // no file or value record ahead of it.
    EXPECT_EQ(records.substr(0, records.find("Quibex set")),
              Crlf("ServiceExists(): Found service rdriv\nFU rootkit detected!\n"));
}

TEST(FURootkit, AFileWithAServiceOfItsStem)
{
    PlantRunOnceKey();
    // The driver file and the service share the stem hxdefdrv.
    const std::string driver = qbx::WindowsDir() + "system32\\hxdefdrv.sys";
    qbx::WriteFile(driver, "driver");
    ASSERT_TRUE(qbx::InstallService("hxdefdrv", "hxdefdrv", driver));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::FileThere(driver));
    EXPECT_FALSE(qbx::ServiceThere("hxdefdrv"));
    // The file goes first; the service's own quarantine then finds nothing.
    EXPECT_EQ(FindingLines(run.out), Crlf(kInfected + driver +
                                          " quarantined\n"
                                          "hxdefdrv service disabled\n"
                                          "Please reboot for changes to take effect\n"
                                          "hxdefdrv service deleted\n"
                                          "Please reboot for changes to take effect\n"
                                          "Attempting to quarantine \"hxdefdrv\" service executable\n" +
                                          kPleaseReboot));
}

TEST(FURootkit, SvkpAloneIsNotTheRootkit)
{
    // SVKP.SYS on its own is no finding: the file stays and the output is that of an ordinary
    // interactive run.
    qbx::WriteFile(qbx::WindowsDir() + "SVKP.SYS", "x");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(qbx::FileThere(qbx::WindowsDir() + "SVKP.SYS"));
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
}

TEST(FURootkit, SvkpGoesWithTheRootkitFromEveryFolder)
{
    PlantRunOnceKey();
    // lockx.exe triggers detection; only then do the SVKP.SYS copies in the Windows folder and in
    // system32 go too.
    qbx::WriteFile(qbx::WindowsDir() + "lockx.exe", "x");
    qbx::WriteFile(qbx::WindowsDir() + "SVKP.SYS", "x");
    qbx::WriteFile(qbx::WindowsDir() + "system32\\SVKP.SYS", "x");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::FileThere(qbx::WindowsDir() + "SVKP.SYS"));
    EXPECT_FALSE(qbx::FileThere(qbx::WindowsDir() + "system32\\SVKP.SYS"));
    EXPECT_EQ(FindingLines(run.out), Crlf(kInfected + qbx::WindowsDir() + "lockx.exe quarantined\n" +
                                          qbx::WindowsDir() + "SVKP.SYS quarantined\n" + qbx::WindowsDir() +
                                          "system32\\SVKP.SYS quarantined\n" + kPleaseReboot));
}

TEST(FURootkit, ARunningFileIsQuarantinedThenEnded)
{
    PlantRunOnceKey();
    // StartPlanted returns a handle the test keeps to wait for the program's end.
    const std::string path = qbx::Env("TEMP") + "\\lo70.exe";
    qbx::RunningProgram program = qbx::StartPlanted(path);
    qbx::RunResult run = qbx::RunQuibex();
    // The process ended and its file is gone, although it was running when the run reached it.
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(path));
    std::string lines = FindingLines(run.out);
    // A search rather than equality: among the findings only the termination line is pinned.
    EXPECT_NE(lines.find(Crlf(path + " successfully terminated.\n")), std::string::npos) << lines;
}

TEST(SelfRestart, ThePathIsQuotedAndNeverCutShort)
{
    // The path with a space is wrapped in quotes so it is read as one program path.
    EXPECT_EQ(SelfRestartData("C:\\Program Files\\Quibex\\Quibex.exe", 255),
              "\"C:\\Program Files\\Quibex\\Quibex.exe\"");
    // An empty path gives empty data, not a pair of quotes.
    EXPECT_EQ(SelfRestartData("", 255), "");
    // 254 characters in a 255-character buffer leave room for the terminator, so the path is whole
    // and kept.
    EXPECT_EQ(SelfRestartData(std::string(254, 'a'), 255), "\"" + std::string(254, 'a') + "\"");
    // A path that fills the buffer was cut short by Windows.
    EXPECT_EQ(SelfRestartData(std::string(255, 'a'), 255), "");
}

} // namespace
