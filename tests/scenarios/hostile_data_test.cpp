/*
 * Scenario tests that plant Run values, the win.ini load and run values and services whose text
 * points at Windows' own programs, at Quibex itself, at relative paths or at device names, then
 * run Quibex.exe and check that the values are gone while only the files the rules allow are
 * quarantined. Plant and ExpectRemoved work from one PlantedValue list, so every planted value is
 * also checked. After each run the tests compare registry state, QuarantinedFileNames,
 * PendingRenames and log records, and ExpectRecord matches a record only as a whole log line.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

// Autostart data, win.ini values and service image paths are the infection's
// own text: whatever they name, a run removes neither Windows' own programs
// nor itself, and never reaches a file through the working folder.

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

// The same Run path under HKCU and HKLM; PlantedValue.root picks the one.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The registry home of the win.ini load and run values, which the tests set under HKLM.
const std::string kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// One value to plant under the Run key of root and to find gone after the run.
struct PlantedValue {
    HKEY root;
    const char* name;   // a name of the autostart value list
    // The text the run reads as the program to look at; here it is hostile on purpose.
    std::string data;
};

void Plant(const std::vector<PlantedValue>& values)
{
    // Written in list order, so a later entry with the same root and name would replace an earlier
    // one.
    for (const PlantedValue& value : values)
        qbx::SetRegString(value.root, kRun, value.name, value.data);
}

void ExpectRemoved(const std::vector<PlantedValue>& values)
{
    // The value name goes into the failure message, since several values share a root.
    for (const PlantedValue& value : values)
        EXPECT_FALSE(qbx::RegValueThere(value.root, kRun, value.name)) << value.name;
}

void ExpectRecord(const std::string& log, const std::string& record)
{
    // Wrapping the record in CRLFs makes it match only a whole line: a longer line that merely
    // contains it fails, and so would a record on the log's very first line, which no CRLF
    // precedes.
    EXPECT_NE(log.find("\r\n" + record + "\r\n"), std::string::npos) << record << "\n--- log:\n" << log;
}

void ExpectNoText(const std::string& text, const std::string& part)
{
    // Fails if part occurs anywhere, even inside a longer line.
    EXPECT_EQ(text.find(part), std::string::npos) << part << "\n--- in:\n" << text;
}

std::string Upper(std::string text)
{
    // Converts in place over size bytes of the string's own buffer; the tests use it to check that
    // path matching ignores case.
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Host programs named by the data of listed values and win.ini values: the
// values go, Windows' programs stay and keep running. The worm's own copy of
// lsass.exe in the Windows folder still goes.
TEST(HostileData, WindowsOwnProgramsStay)
{
    const std::string windows = qbx::WindowsDir();
    const std::string svchost = windows + "system32\\svchost.exe";
    const std::string rundll32 = windows + "system32\\rundll32.exe";
    // Two lsass.exe files: the one in system32 counts as Windows' own, the one directly in the
    // Windows folder as the worm's.
    const std::string realLsass = windows + "system32\\lsass.exe";
    const std::string wormLsass = windows + "lsass.exe";
    // A real svchost must be running so the test can check that the run leaves it alone.
    ASSERT_TRUE(qbx::StartWindowsSvchost());
    ASSERT_TRUE(qbx::ProcessRunning(svchost));
    // Wine has no lsass.exe: Windows' own is started first, then the worm's.
    qbx::RunningProgram real = qbx::StartPlanted(realLsass);
    qbx::RunningProgram worm = qbx::StartPlanted(wormLsass);
    const std::vector<PlantedValue> values = {
        {HKEY_CURRENT_USER, "Tbsa", "rundll32.exe C:\\evil\\evil.dll,Entry"},
        {HKEY_CURRENT_USER, "Deddr", "svchost.exe -k netsvcs"},
        {HKEY_LOCAL_MACHINE, "Qnuroxazivazove", "lsass.exe"},
        {HKEY_CURRENT_USER, "Jzckkd", "\\\\?\\" + windows + "explorer.exe"},
        {HKEY_CURRENT_USER, "Framework Windows", windows + "system32\\..\\explorer.exe"},
        {HKEY_CURRENT_USER, "Bximigame", "\"" + windows + "\\regedit.exe. \" /s"},
        {HKEY_LOCAL_MACHINE, "90e05e89", Upper(rundll32) + " shell32.dll,Control_RunDLL"},
    };
    Plant(values);
    // Forward slashes; the log record names the path exactly as written here.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", "C:/windows/explorer.exe");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", svchost);

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    // Only the worm's lsass.exe ends; the one in system32 keeps running.
    EXPECT_TRUE(worm.WaitEnded());
    EXPECT_TRUE(real.Running());
    EXPECT_TRUE(qbx::ProcessRunning(svchost));
    for (const std::string& file :
         {svchost, rundll32, realLsass, windows + "explorer.exe", windows + "regedit.exe"})
        EXPECT_TRUE(qbx::FileThere(file)) << file;
    // Of everything named, just one file is quarantined: the worm's lsass.exe.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"lsass.exe"});
    // No file is left to be renamed at restart either.
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    ExpectRemoved(values);
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load"), "");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");

    const std::string log = qbx::ReadLog();
    // Records come from three guards: quarantine() for the win.ini values, KillProcByName() before
    // ending a process, and File::Quarantine() for the Run data.
    ExpectRecord(log, "quarantine(): C:/windows/explorer.exe is a Windows system file, not quarantined");
    ExpectRecord(log, "KillProcByName(): " + svchost + " is a Windows system file, not ended");
    ExpectRecord(log, "quarantine(): " + svchost + " is a Windows system file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + rundll32 + " is a Windows system file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + svchost + " is a Windows system file, not quarantined");
    ExpectRecord(log, "KillProcByName(): " + realLsass + " is a Windows system file, not ended");
    ExpectRecord(log, "File::Quarantine(): " + realLsass + " is a Windows system file, not quarantined");
    // Explorer.exe, in this capitalization, gets its own wording: prevented quarantine rather than
    // system file.
    ExpectRecord(log, "File::Quarantine(): prevented quarantine of " + windows + "Explorer.exe");
    // The quoted text is kept as written, with its doubled backslash, trailing dot and trailing
    // space; the record's own space follows, hence two spaces.
    ExpectRecord(log, "File::Quarantine(): " + windows + "\\regedit.exe.  is a Windows system file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + Upper(rundll32) + " is a Windows system file, not quarantined");
    // Although svchost.exe is named twice, no kill message for it may appear.
    ExpectNoText(run.out, "svchost.exe successfully terminated.");
    // The closing lines show the run reached its end.
    EXPECT_NE(run.out.find(qbx::kClosingLines), std::string::npos) << run.out;
}

// Values that name the program itself, in every way a value can: the run
// goes on to its end and keeps its own file and its log.
TEST(HostileData, TheRunNeverEndsItself)
{
    // Each value names this program or its log in another form: the full path, a quoted
    // upper-cased path with switches, the bare file name, mixed case with a switch, and the log
    // path.
    const std::string quibex = qbx::QuibexPath();
    const std::vector<PlantedValue> values = {
        {HKEY_CURRENT_USER, "Tbsa", quibex},
        {HKEY_LOCAL_MACHINE, "Deddr", "\"" + Upper(quibex) + "\" -s -u"},
        {HKEY_CURRENT_USER, "Qnuroxazivazove", "Quibex.exe"},
        {HKEY_CURRENT_USER, "Jzckkd", "qUIBEX.EXE /x"},
        {HKEY_CURRENT_USER, "Framework Windows", qbx::LogPath()},
    };
    Plant(values);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", quibex);

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(qbx::FileThere(quibex));
    // Nothing is quarantined or left for renaming, so neither the program nor its log moved.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    ExpectRemoved(values);
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");
    // Every later stage ran: the closing lines and the prompt are there.
    const std::string findings = FindingLines(run.out);
    // None of these texts may appear among the findings: the run was not cut short, and it ended
    // and quarantined nothing.
    ExpectNoText(findings, "output incomplete");
    ExpectNoText(findings, "terminated");
    ExpectNoText(findings, "quarantined");

    const std::string log = qbx::ReadLog();
    ExpectNoText(FindingRecords(log), "log incomplete");
    // The whole log is one file: it was never moved away during the run.
    EXPECT_EQ(log.find("\r\n\r\nQuibex version: "), 0u) << log;
    // Each guard leaves its own record, and the upper-cased path from HKLM is recognized as this
    // program as well.
    ExpectRecord(log, "KillProcByName(): " + quibex + " is this program itself, not ended");
    ExpectRecord(log, "quarantine(): " + quibex + " is this program's own file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + quibex + " is this program's own file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + Upper(quibex) + " is this program's own file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + qbx::LogPath() + " is this program's log file, not quarantined");
}

// A listed service's program path in each form that the service manager
// writes for drivers: the driver is found where Windows loads it from. A
// service hosted by svchost.exe goes without its host.
TEST(HostileData, ListedServiceDriversAreFoundWhereWindowsLoadsThem)
{
    const std::string windows = qbx::WindowsDir();
    const std::string drivers = windows + "system32\\drivers\\";
    const std::string svchost = windows + "system32\\svchost.exe";
    // Pairs the ImagePath written for the service with the file the run should name for it.
    struct Service {
        const char* name;   // a name of the service list
        std::string imagePath;
        std::string file;   // as the run names it
    };
    const Service services[] = {
        {"seca", "\\SystemRoot\\System32\\drivers\\qbxa.sys", windows + "System32\\drivers\\qbxa.sys"},
        {"srvss", "\\??\\" + drivers + "qbxb.sys", drivers + "qbxb.sys"},
        {"cmdService", "system32\\DRIVERS\\qbxc.sys", windows + "system32\\DRIVERS\\qbxc.sys"},
        {"winrpc", svchost + " -k netsvcs", svchost},
    };
    for (const Service& service : services) {
        // svchost.exe already exists and must not be overwritten.
        if (service.file != svchost)
            qbx::WriteFile(service.file, "driver");
        ASSERT_TRUE(qbx::InstallService(service.name, service.name, service.imagePath));
    }
    ASSERT_TRUE(qbx::StartWindowsSvchost());

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    for (const Service& service : services) {
        SCOPED_TRACE(service.name);
        EXPECT_FALSE(qbx::ServiceThere(service.name));
        // Every driver file is gone; only svchost.exe, the shared host, stays.
        EXPECT_EQ(qbx::FileThere(service.file), service.file == svchost);
    }
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"qbxa.sys", "qbxb.sys", "qbxc.sys"}));
    EXPECT_TRUE(qbx::ProcessRunning(svchost));
    const std::string log = qbx::ReadLog();
    ExpectRecord(log, "KillProcByName(): " + svchost + " is a Windows system file, not ended");
    ExpectRecord(log, "File::Quarantine(): " + svchost + " is a Windows system file, not quarantined");
    // Only the first three services have driver files of their own; winrpc, at index 3, gets the
    // system-file records above instead.
    for (int i = 0; i < 3; ++i)
        ExpectRecord(log, "quarantine(): " + services[i].file + " quarantined");
}

// Started from an elevated prompt in system32: relative paths in win.ini
// values and autostart data lead nowhere.
TEST(HostileData, PathsDoNotDependOnTheWorkingFolder)
{
    const std::string windows = qbx::WindowsDir();
    // Each file sits where its relative path would lead from system32, so quarantining any of them
    // would show that the working folder was used.
    const std::string loadDriver = windows + "system32\\drivers\\qbxd.sys";
    // Directly in the Windows folder, where ..\qbxr.exe leads from system32.
    const std::string runProgram = windows + "qbxr.exe";
    const std::string valueDriver = windows + "system32\\drivers\\qbxe.sys";
    for (const std::string& file : {loadDriver, runProgram, valueDriver})
        qbx::WriteFile(file, "x");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", "drivers\\qbxd.sys");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", "..\\qbxr.exe");
    // The Run data carries an argument after its relative path.
    const std::vector<PlantedValue> values = {{HKEY_CURRENT_USER, "Tbsa", "drivers\\qbxe.sys -x"}};
    Plant(values);

    qbx::RunOptions options;
    // With system32 as the working folder, resolving a relative path against it would reach every
    // planted file.
    options.workingDir = windows + "system32";
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    for (const std::string& file : {loadDriver, runProgram, valueDriver})
        EXPECT_TRUE(qbx::FileThere(file)) << file;
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    ExpectRemoved(values);
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load"), "");
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run"), "");
    // The whole record list is pinned: the Run value is still removed, but its data is never
    // turned into a file.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf("win.ini \"load\" value found, path: drivers\\qbxd.sys\n"
                   "win.ini \"load\" value: drivers\\qbxd.sys is a relative path, not quarantined\n"
                   "win.ini \"run\" value found, path: ..\\qbxr.exe\n"
                   "win.ini \"run\" value: ..\\qbxr.exe is a relative path, not quarantined\n"
                   "RegRunKeyExist(): Found HKCU\\" + kRun + "\\Tbsa\n"
                   "RegKill(): Found HKCU\\" + kRun + "\\Tbsa\n"
                   "RegKill(): Removed HKCU\\" + kRun + "\\Tbsa\n"
                   "RegKill(): \"Run\" key Tbsa found, removing value \"drivers\\qbxe.sys\"\n"
                   "File::SetPath(): drivers\\qbxe.sys is a relative path, not looked up\n"));
}

// Device names in win.ini values and autostart data: nothing is deleted,
// moved or handed to the restart.
TEST(HostileData, DevicesAreNeverTouched)
{
    const std::string windows = qbx::WindowsDir();
    // The record names this value as C:\NUL.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", "NUL");
    // A device name with an extension still counts as a device and is refused.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", windows + "nul.txt");
    // A device name as the last path part, and NUL.exe inside a quoted path that has an argument.
    const std::vector<PlantedValue> values = {
        {HKEY_CURRENT_USER, "Tbsa", windows + "system32\\nul"},
        {HKEY_CURRENT_USER, "Deddr", "\"C:\\Program Files\\NUL.exe\" -x"},
    };
    Plant(values);

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    ExpectRemoved(values);
    const std::string findings = FindingLines(run.out);
    // No reboot notice and no quarantine line: nothing was handed to the restart.
    ExpectNoText(findings, "reboot");
    ExpectNoText(findings, "quarantined");
    const std::string log = qbx::ReadLog();
    ExpectRecord(log, "quarantine(): C:\\NUL is not a regular file, not quarantined");
    ExpectRecord(log, "quarantine(): " + windows + "nul.txt is not a regular file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): " + windows + "system32\\nul is not a regular file, not quarantined");
    ExpectRecord(log, "File::Quarantine(): C:\\Program Files\\NUL.exe is not a regular file, not quarantined");
}

} // namespace
