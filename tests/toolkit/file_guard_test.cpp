/*
 * Checks that the toolkit's removal routines refuse to touch Windows' own files and processes, the
 * shell, devices, folders, registry and boot files, paging files, and this program with its log,
 * while copies of system names in other places may still be removed. Most tests give many
 * spellings of one path, built by Spellings(), ShortPath() or the kernel's forms, and expect the
 * same refusal for each. Each check reads the exact log through TakeLog(), which also empties it,
 * so the records of one spelling are compared alone. The tests also expect nothing printed to
 * standard output and nothing left in PendingRenames() for the restart.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/toolkit_fixture.h"
#include "toolkit/handles.h"
#include "toolkit/file.h"
#include "toolkit/file_guard.h"
#include "toolkit/paths.h"
#include "toolkit/process.h"
#include "toolkit/system_paths.h"

namespace {

using FileGuard = qbx::ToolkitTest;

// The tests append "system32\\" and file names straight onto this text, so they rely on it ending
// with a separator.
std::string Windows()
{
    return SystemPaths::GetInstance()->windowsDir;
}

// A null module handle gives the path of the running test program, and the returned length
// excludes the terminator, so the string holds just the path.
std::string OwnPath()
{
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
}

// The tests assert that the result differs from the input, so a path with no distinct 8.3 form
// cannot pass silently.
std::string ShortPath(const std::string& path)
{
    char buffer[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return std::string(buffer, length);
}

// Ways of writing one path that Windows opens as the same file.
std::vector<std::string> Spellings(const std::string& folder, const std::string& name)
{
    // Every backslash becomes a forward slash, so "C:\\windows\\regedit.exe" becomes
    // "C:/windows/regedit.exe".
    std::string slashed = folder + name;
    for (char& c : slashed) {
        if (c == '\\')
            c = '/';
    }
    std::string upper = folder + name;
    // The upper-case spelling is converted in place over the whole buffer.
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    // The list covers plain, upper case, the "\\?\" prefix that skips normalisation, forward
    // slashes, a "." step, a detour through "system\\..\\", a doubled separator, and a trailing
    // dot or space, both of which Win32 strips.
    return {
        folder + name,
        upper,
        "\\\\?\\" + folder + name,
        slashed,
        folder + ".\\" + name,
        folder + "system\\..\\" + name,
        folder + "\\" + name,
        folder + name + ".",
        folder + name + " ",
    };
}

TEST_F(FileGuard, WindowsOwnFilesStayUnderEverySpelling)
{
    const std::string windows = Windows();
    // A boot file of the drive root; Wine's prefix has none.
    qbx::WriteFile("C:\\boot.ini", "[boot loader]");
    const std::pair<std::string, std::string> files[] = {
        {windows + "system32\\", "svchost.exe"},
        {windows + "system32\\", "rundll32.exe"},
        {windows, "regedit.exe"},
        {"C:\\", "boot.ini"},
    };
    for (const auto& file : files) {
        for (const std::string& spelling : Spellings(file.first, file.second)) {
            SCOPED_TRACE(spelling);
            EXPECT_TRUE(IsWindowsSystemFile(spelling));
            // With true as the second argument the call is still expected to refuse and return
            // false.
            EXPECT_FALSE(quarantine(spelling, true));
            EXPECT_FALSE(del(spelling, true));
            EXPECT_EQ(TakeOut(), "");
            // The two records must appear in this order, and each must quote the spelling exactly
            // as it was passed.
            EXPECT_EQ(TakeLog(), "quarantine(): " + spelling + " is a Windows system file, not quarantined\ndel(): " +
                                     spelling + " is a Windows system file, not deleted\n");
            File record;
            record.SetPath(spelling);
            // The File checks run only for the spellings that File resolves to an existing file;
            // the other spellings are still checked through the free functions above.
            if (record.Exists()) {
                EXPECT_FALSE(record.Quarantine());
                EXPECT_FALSE(record.Delete());
                EXPECT_EQ(TakeLog(), "File::Quarantine(): " + spelling +
                                         " is a Windows system file, not quarantined\nFile::Delete(): " + spelling +
                                         " is a Windows system file, not deleted\n");
            }
        }
        // After every spelling has been tried, the file is still in place under its plain path.
        EXPECT_TRUE(qbx::FileThere(file.first + file.second));
    }
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    // No refusal may create the quarantine folder.
    EXPECT_FALSE(qbx::DirThere(QuarantineFolder()));
}

TEST_F(FileGuard, TheShellIsTheShellUnderEverySpelling)
{
    const std::string windows = Windows();
    for (const std::string& spelling : Spellings(windows, "explorer.exe")) {
        SCOPED_TRACE(spelling);
        File shell;
        shell.SetPath(spelling);
        // The skip covers spellings that File does not take as a path to this file.
        if (!shell.Exists())
            continue;   // "/" makes the record take the text for a bare name
        EXPECT_FALSE(shell.Quarantine());
        // Whatever spelling was given, the record names the shell as windows + "Explorer.exe", in
        // that one form.
        EXPECT_EQ(TakeLog(), "File::Quarantine(): prevented quarantine of " + windows + "Explorer.exe\n");
        EXPECT_FALSE(shell.Delete());
        EXPECT_EQ(TakeLog(), "File::Delete(): prevented delete of " + windows + "Explorer.exe\n");
    }
    EXPECT_TRUE(qbx::FileThere(windows + "explorer.exe"));
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(FileGuard, OneFileUnderItsShortName)
{
    const std::string path = scratch + "a rather long file name.exe";
    qbx::WriteFile(path, "x");
    qbx::WriteFile(scratch + "other.exe", "x");
    const std::string shortPath = ShortPath(path);
    // Without a distinct short form, the first comparison would only compare a path with itself.
    ASSERT_NE(shortPath, path);
    EXPECT_TRUE(IsSameFile(path, shortPath));
    EXPECT_FALSE(IsSameFile(path, scratch + "other.exe"));
    // Two identical paths to a missing file still do not count as the same file.
    EXPECT_FALSE(IsSameFile(scratch + "gone.exe", scratch + "gone.exe"));
    // A folder is not the same file as itself, so only regular files ever match.
    EXPECT_FALSE(IsSameFile(scratch, scratch));
}

// The bogus copies that the removal routines take are not Windows' own.
TEST_F(FileGuard, CopiesOfSystemNamesElsewhereMayGo)
{
    const std::string windows = Windows();
    const std::string copies[] = {
        windows + "lsass.exe",    windows + "svchost.exe",    windows + "spoolsv.exe",
        windows + "taskmgr.exe",  windows + "regsvr32.exe",   windows + "system32\\drivers\\svchost.exe",
        "C:\\cmd.exe",            windows + "system\\svchost.exe",
    };
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        qbx::WriteFile(copy, "x");
        EXPECT_FALSE(IsWindowsSystemFile(copy));
        EXPECT_EQ(RemovalRefusal(copy), "");
        // With false as the second argument, quarantine() succeeds and the copy no longer exists
        // at its path.
        EXPECT_TRUE(quarantine(copy, false));
        EXPECT_FALSE(qbx::FileThere(copy));
    }
    // Wine's own placeholder of the Aplore worm's path.
    EXPECT_EQ(RemovalRefusal(windows + "system32\\explorer.exe"), "");
    // None of the copies above may be refused for quarantine.
    EXPECT_EQ(TakeLog().find("not quarantined"), std::string::npos);
}

TEST_F(FileGuard, DevicesAndFoldersAreNeverRemovedOrScheduled)
{
    const std::string windows = Windows();
    // The list holds the NUL device written bare, with a drive, with an extension, with a trailing
    // dot and in the "\\.\" device namespace, plus one real folder.
    const std::string paths[] = {"NUL", "C:\\NUL", windows + "nul.txt", windows + "system32\\Nul.", "\\\\.\\NUL",
                                 scratch + "folder"};
    qbx::MakeDirs(scratch + "folder\\");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(quarantine(path, true));
        EXPECT_FALSE(del(path, true));
        EXPECT_EQ(TakeOut(), "");
        // Each of these paths is refused as not a regular file, which is a different record from
        // the system-file refusal.
        EXPECT_EQ(TakeLog(), "quarantine(): " + path + " is not a regular file, not quarantined\ndel(): " + path +
                                 " is not a regular file, not deleted\n");
        EXPECT_FALSE(IsWindowsSystemFile(path));
    }
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    EXPECT_TRUE(qbx::DirThere(scratch + "folder"));
}

// Windows holds its hives with no sharing. Neither operation touches them or
// hands them to the restart, under any spelling, held or not.
TEST_F(FileGuard, RegistryAndBootFilesAreNeverRemovedOrScheduled)
{
    const std::string config = Windows() + "system32\\config\\";
    const std::string userLog = qbx::Env("USERPROFILE") + "\\NTUSER.DAT.LOG1";
    const std::string bootLog = "C:\\Boot\\BCD.LOG";
    // Stand-ins where Wine has none.
    std::vector<std::string> contents;
    for (const std::string& file : {config + "SYSTEM", userLog, bootLog}) {
        if (!qbx::FileThere(file))
            qbx::WriteFile(file, "hive " + file);
        contents.push_back(qbx::ReadFile(file));
    }
    const std::string userLogShort = ShortPath(userLog);
    // The short spelling of the user log must differ from the long one, or the short-name case
    // would test nothing new.
    ASSERT_NE(userLogShort, userLog);
    // A second program is started on the SYSTEM hive, so the refusal is checked while that program
    // is running, and it must still be running at the end.
    qbx::RunningProgram holder = qbx::HoldFile(config + "SYSTEM", 0);

    std::vector<std::string> paths = Spellings(config, "SYSTEM");
    // The list holds every spelling of the hive plus the user log under its long and short names
    // and the boot log.
    paths.insert(paths.end(), {userLog, userLogShort, bootLog});
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(quarantine(path, true));
        EXPECT_FALSE(del(path, true));
        EXPECT_EQ(TakeLog(), "quarantine(): " + path + " is a Windows registry or boot file, not quarantined\ndel(): " +
                                 path + " is a Windows registry or boot file, not deleted\n");
    }
    for (const std::string& path : {config + "SYSTEM", userLogShort, bootLog}) {
        SCOPED_TRACE(path);
        File record;
        record.SetPath(path);
        // These are paths that File must resolve, so the File refusals below are actually
        // exercised.
        ASSERT_TRUE(record.Exists());
        EXPECT_FALSE(record.Quarantine());
        EXPECT_FALSE(record.Delete());
        EXPECT_EQ(TakeLog(), "File::Quarantine(): " + path +
                                 " is a Windows registry or boot file, not quarantined\nFile::Delete(): " + path +
                                 " is a Windows registry or boot file, not deleted\n");
    }
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    EXPECT_TRUE(holder.Running());
    // The user log and the boot log keep the contents recorded before the operations.
    EXPECT_EQ(qbx::ReadFile(userLog), contents[1]);
    EXPECT_EQ(qbx::ReadFile(bootLog), contents[2]);
}

TEST_F(FileGuard, TheProgramAndItsLogStay)
{
    const std::string own = OwnPath();
    const std::string ownShort = ShortPath(own);
    // The short spelling must differ, so the second pass shows that the program is still
    // recognised under another name.
    ASSERT_NE(ownShort, own);
    for (const std::string& path : {own, ownShort}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(quarantine(path, true));
        EXPECT_FALSE(del(path, true));
        EXPECT_EQ(TakeLog(), "quarantine(): " + path + " is this program's own file, not quarantined\ndel(): " +
                                 path + " is this program's own file, not deleted\n");
        File record;
        record.SetPath(path);
        ASSERT_TRUE(record.Exists());
        EXPECT_FALSE(record.Quarantine());
        // Only Quarantine() is checked on the File record.
        EXPECT_EQ(TakeLog(), "File::Quarantine(): " + path + " is this program's own file, not quarantined\n");
    }
    EXPECT_TRUE(qbx::FileThere(own));

    // The threshold set in SetUp is 2, so this level-1 record is written and the log file exists
    // before the routines are asked to remove it.
    WriteLog("first record", 1);
    EXPECT_FALSE(quarantine(logPath, true));
    EXPECT_FALSE(del(logPath, true));
    // The earlier record comes first, followed by the two refusals, both of which quote logPath
    // exactly.
    EXPECT_EQ(TakeLog(), "first record\nquarantine(): " + logPath +
                             " is this program's log file, not quarantined\ndel(): " + logPath +
                             " is this program's log file, not deleted\n");
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
}

// A process that ends itself ends with exit code 0 and says nothing more, so
// the test body runs again in a copy of this program under a name of its own,
// which must live to report.
TEST_F(FileGuard, TheRunNeverEndsItself)
{
    // The environment variable tells the copy apart from the first run, which only sets up and
    // judges the copy.
    const char* const kChildMark = "QBX_GUARD_CHILD";
    const std::string own = OwnPath();
    if (std::getenv(kChildMark) == nullptr) {
        qbx::RunOptions options;
        // The filter limits the copy to this single test.
        options.args = {"--gtest_filter=FileGuard.TheRunNeverEndsItself"};
        options.env[kChildMark] = "1";
        // The copy gets a file name of its own, so ending processes by this program's name cannot
        // reach the parent.
        const std::string child = scratch + "guardchild.exe";
        // TRUE makes the copy fail if the target already exists.
        ASSERT_TRUE(CopyFileA(own.c_str(), child.c_str(), TRUE));
        // The child plants its programs from its own folder.
        ASSERT_TRUE(CopyFileA((qbx::TestDir() + "sleeper.exe").c_str(), (scratch + "sleeper.exe").c_str(), TRUE));
        qbx::RunResult run = qbx::RunProgram(child, options);
        // The marker printed at the end of the child branch proves that the copy was still alive
        // after each attempt.
        EXPECT_NE(run.out.find("still running after ending itself"), std::string::npos) << run.out;
        // The copy's own results must show that its single test passed.
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    std::string upperName = GetFileName(own);
    CharUpperBuffA(upperName.data(), static_cast<DWORD>(upperName.size()));
    EXPECT_FALSE(KillProcByName(own));
    EXPECT_FALSE(KillProcByName(upperName));
    // The copy also refuses to end itself when it is found by its own process id.
    EXPECT_FALSE(KillProcByPID(static_cast<int>(GetCurrentProcessId())));
    EXPECT_EQ(TakeOut(), "");
    // The upper-case call records the full path of the process it found, not the name it was
    // given, so both name records read the same.
    EXPECT_EQ(TakeLog(), "KillProcByName(): " + own + " is this program itself, not ended\nKillProcByName(): " + own +
                             " is this program itself, not ended\nKillProcByPID(): process with PID " +
                             std::to_string(GetCurrentProcessId()) + " is this program itself, not ended\n");
    // The search for a name goes on past this program to another copy.
    const std::string copy = scratch + "copy\\" + GetFileName(own);
    qbx::RunningProgram other = qbx::StartPlanted(copy);
    // The search passes over this program and ends the planted copy that has the same file name,
    // so the call returns true.
    EXPECT_TRUE(KillProcByName(GetFileName(own)));
    EXPECT_TRUE(other.WaitEnded());
    // fputs writes to the C stdout stream, which the fixture's redirection of std::cout does not
    // capture, so this line reaches the parent's output.
    std::fputs("still running after ending itself\n", stdout);
}

TEST_F(FileGuard, WindowsOwnProcessesStayRunning)
{
    const std::string windows = Windows();
    const std::string svchost = windows + "system32\\svchost.exe";
    // A real svchost from system32 must be running before its refusal can be tested.
    ASSERT_TRUE(qbx::StartWindowsSvchost());
    ASSERT_TRUE(qbx::ProcessRunning(svchost));
    // Windows' lsass.exe first, then a worm's copy of the same name.
    const std::string realLsass = windows + "system32\\lsass.exe";
    const std::string wormLsass = windows + "lsass.exe";
    // The real lsass is started first and the worm's copy second, matching the order in which the
    // log below expects them to be met.
    qbx::RunningProgram real = qbx::StartPlanted(realLsass);
    qbx::RunningProgram worm = qbx::StartPlanted(wormLsass);

    EXPECT_FALSE(KillProcByName("svchost.exe"));
    // A full path in a different case must still be recognised as the system program.
    EXPECT_FALSE(KillProcByName(windows + "SYSTEM32\\svchost.exe"));
    const PidList pids = FindProcByName("svchost.exe");
    // Only the one svchost started above may match the name.
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_FALSE(KillProcByPID(pids[0]));
    EXPECT_EQ(TakeOut(), "");
    // Each of the three records quotes the full path of svchost, whichever way it was asked for.
    EXPECT_EQ(TakeLog(), "KillProcByName(): " + svchost + " is a Windows system file, not ended\nKillProcByName(): " +
                             svchost + " is a Windows system file, not ended\nKillProcByPID(): " + svchost +
                             " is a Windows system file, not ended\n");

    // The name search records a refusal for the real lsass and ends the worm's copy, so the call
    // returns true.
    EXPECT_TRUE(KillProcByName("lsass.exe"));
    EXPECT_TRUE(worm.WaitEnded());
    // The printed message names the process by the name it was given.
    EXPECT_EQ(TakeOut(), "lsass.exe successfully terminated.\n");
    EXPECT_EQ(TakeLog(), "KillProcByName(): " + realLsass +
                             " is a Windows system file, not ended\nKillProcByName(): lsass.exe successfully "
                             "terminated.\n");
    // The real lsass and svchost are both still running at the end.
    EXPECT_TRUE(real.Running());
    EXPECT_TRUE(qbx::ProcessRunning(svchost));
}

TEST_F(FileGuard, RelativePathsAreNotLookedUp)
{
    const std::string windows = Windows();
    qbx::WriteFile(windows + "system32\\drivers\\qbxd.sys", "x");
    qbx::WriteFile(windows + "qbxr.exe", "x");
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    // system32 becomes the current folder, so each relative path would reach a real file if it
    // were resolved.
    SetCurrentDirectoryA((windows + "system32").c_str());
    // The forms are a plain relative path, the same with a forward slash, a parent step, and a
    // drive-relative path without a root.
    for (const char* relative : {"drivers\\qbxd.sys", "drivers/qbxd.sys", "..\\qbxr.exe", "C:..\\qbxr.exe"}) {
        SCOPED_TRACE(relative);
        File record;
        record.SetPath(relative);
        EXPECT_FALSE(record.Exists());
        EXPECT_EQ(TakeLog(), std::string("File::SetPath(): ") + relative + " is a relative path, not looked up\n");
    }
    // The saved current folder is restored, so later tests see the same working folder.
    SetCurrentDirectoryA(current);

    // A path rooted without a drive is on the Windows drive.
    qbx::WriteFile("C:\\qbxroot\\x.exe", "x");
    File rooted;
    rooted.SetPath("\\qbxroot\\x.exe");
    ASSERT_TRUE(rooted.Exists());
    // The rooted path is given the C: drive, and no record is written for it.
    EXPECT_EQ(rooted.GetPath(), "C:\\qbxroot\\x.exe");
    EXPECT_EQ(TakeLog(), "");
}

// A "\\?\" path is taken as written: the file C:\x\nul.exe reached that way
// is a regular file, while the device that "\\?\NUL" reaches is not.
TEST_F(FileGuard, APathTakenAsWrittenIsJudgedByWhatItOpens)
{
    const std::string path = "\\\\?\\" + scratch + "nul.exe";
    // Through the "\\?\" prefix, the name nul.exe is created as an ordinary file and is not mapped
    // to the NUL device.
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.is_valid()) << GetLastError();
    // The handle is closed so that the file is not held open when it is quarantined.
    file.reset();
    EXPECT_FALSE(IsWindowsSystemFile(path));
    EXPECT_EQ(RemovalRefusal(path), "");
    EXPECT_TRUE(quarantine(path, false));
    EXPECT_EQ(TakeLog(), "quarantine(): " + path + " quarantined\n");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // The quarantine keeps the file under its bare name, without the prefix.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"nul.exe"});

    // The same prefix in front of NUL reaches the device, which is refused as not a regular file.
    EXPECT_FALSE(del("\\\\?\\NUL", true));
    EXPECT_EQ(TakeLog(), "del(): \\\\?\\NUL is not a regular file, not deleted\n");
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
}

// Windows holds its paging and hibernation files open for itself alone, so
// that they do not open even for their attributes: they stay by their path in
// the root of every fixed drive, however spelt. Wine has none, and opens what
// a program holds for itself alone; the names where no file opens stand in.
TEST_F(FileGuard, PagingFilesStayByTheirPath)
{
    // The spellings cover the "\\?\" prefix, lower case with forward slashes, a ".." detour, a
    // doubled separator, and a trailing dot or space.
    for (const std::string& path : {std::string("C:\\pagefile.sys"), std::string("\\\\?\\C:\\hiberfil.sys"),
                                    std::string("c:/SWAPFILE.SYS"), std::string("C:\\windows\\..\\pagefile.sys."),
                                    std::string("C:\\\\hiberfil.sys ")}) {
        SCOPED_TRACE(path);
        // These names are recognised from the path alone, since the tests expect no such file to
        // exist here.
        EXPECT_TRUE(IsWindowsSystemFile(path));
        EXPECT_FALSE(quarantine(path, true));
        EXPECT_FALSE(del(path, true));
        EXPECT_EQ(TakeLog(), "quarantine(): " + path + " is a Windows system file, not quarantined\ndel(): " + path +
                                 " is a Windows system file, not deleted\n");
    }
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    // Elsewhere the names are anybody's.
    qbx::WriteFile(scratch + "pagefile.sys", "x");
    // The same file name outside a drive root is neither a system file nor refused.
    EXPECT_FALSE(IsWindowsSystemFile(scratch + "pagefile.sys"));
    EXPECT_EQ(RemovalRefusal(scratch + "pagefile.sys"), "");
}

// Windows gives the programs of its early processes in the kernel's forms;
// each names Windows' own program, and the worm's copy of the name elsewhere
// stays the worm's.
TEST_F(FileGuard, WindowsOwnProgramsUnderTheKernelsSpellings)
{
    const std::string windows = Windows();
    // A worm's copy is written at the root of the Windows folder, for the case that must not be
    // refused.
    qbx::WriteFile(windows + "svchost.exe", "x");
    // Each case pairs a module path with the refusal text it should get; an empty text means the
    // process may be ended.
    const std::pair<std::string, std::string> cases[] = {
        {"\\SystemRoot\\System32\\svchost.exe", "is a Windows system file"},
        {"\\SYSTEMROOT\\system32\\rundll32.exe", "is a Windows system file"},
        {"\\SystemRoot\\explorer.exe", "is a Windows system file"},
        {"\\??\\" + windows + "system32\\svchost.exe", "is a Windows system file"},
        {"\\\\?\\" + windows + "system32\\svchost.exe", "is a Windows system file"},
        {"\\SystemRoot\\svchost.exe", ""},
        {"\\??\\" + windows + "svchost.exe", ""},
        {"\\SystemRoot\\System32\\qbxnone.exe", ""},
    };
    // Each path goes in as the module path, and the refusal text is compared with the expected
    // one.
    for (const auto& [modulePath, refusal] : cases)
        EXPECT_EQ(ProcessEndRefusal(-1, modulePath), refusal) << modulePath;
}

} // namespace
