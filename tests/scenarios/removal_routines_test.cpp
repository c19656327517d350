/*
 * Runs the tool on a machine seeded with what each tested removal routine looks for, then checks
 * what is gone, what was quarantined, and the exact console lines and log records the routines
 * produce. Each test plants files, running programs and Run values with the scenario helpers, and
 * calls RunQuibex once, or once per reported Windows version. It then cuts the findings part out
 * of the output with FindingLines and out of the log with FindingRecords, and compares it with
 * strings built from Deleted, DeletedRecords and KillRecord. These expected strings fix the order
 * in which the run calls its routines, so moving a routine in the tool breaks these tests.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;

// Run key path used under both HKCU and HKLM; expected log records prefix it with the hive's short
// name, as in "HKCU\\" + kRun + "\\BlockChecker".
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Written with plain line feeds; FindingLines passes kSearch and kClosing through Crlf before
// searching the raw console output, whose lines end in CR LF.
const std::string kSearch = "Now searching for and removing any KNOWN viruses...\n"
                            "***Any virus files detected will be listed below.***\n"
                            "\n";
const std::string kClosing = "\n"
                             "***Finished. Any viruses removed will be listed above.***\n"
                             "\n"
                             "Remember to change your passwords to email/IM accounts!\n";
// The Block-Checker and IM Names routines each log a tag record and, when nothing of theirs is
// found, a not-found record; tests that plant neither expect both pairs, Block first, at the start
// of the records.
const std::string kBlockTag = "BlockRemove(): Now checking for Block-Checker: .5\n";
const std::string kBlockNotFound = "BlockRemove(): Block-Checker not found\n";
const std::string kIMNamesTag = "IMNamesRemove(): Now checking for IMNames: .2\n";
const std::string kIMNamesNotFound = "IMNamesRemove(): IM Names not found\n";

// The run's console output between the search lines and the closing lines,
// with plain line feeds.
std::string FindingLines(const std::string& out)
{
    const std::string search = Crlf(kSearch);
    const std::string closing = Crlf(kClosing);
    // The first search heading opens the findings; rfind takes the last closing block, so
    // everything up to the final one counts as findings.
    size_t from = out.find(search);
    size_t to = out.rfind(closing);
    // A missing marker returns the whole output behind a prefix, so the EXPECT_EQ fails and prints
    // what the run actually wrote.
    if (from == std::string::npos || to == std::string::npos)
        return "(output incomplete) " + out;
    from += search.size();
    std::string lines;
    // Dropping every CR lets expected strings use plain \n; for example "a\r\nb\r\n" becomes
    // "a\nb\n".
    for (char c : out.substr(from, to - from))
        if (c != '\r')
            lines += c;
    return lines;
}

// The records between the search record and the closing records, with plain
// line feeds.
std::string FindingRecords(const std::string& log)
{
    const std::string search = "\r\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\r\n\r\n";
    const std::string closing = "\r\n***RUN COMPLETED.";
    size_t from = log.find(search);
    // Unlike FindingLines, the closing record is the first one found, and the records between are
    // read from the log file, not the console.
    size_t to = log.find(closing);
    if (from == std::string::npos || to == std::string::npos)
        return "(log incomplete) " + log;
    from += search.size();
    std::string records;
    for (char c : log.substr(from, to - from))
        if (c != '\r')
            records += c;
    // The mstc routine's record of a clean machine, and the Userinit repair's
    // record of a prefix without userinit.exe: both come after the routines
    // these tests look at.
    std::string userinitSkipped;
    // The skip record is also stripped of CR so it can match text in records, which has already
    // lost its CRs.
    for (char c : qbx::UserinitSkipRecord())
        if (c != '\r')
            userinitSkipped += c;
    // Only the first occurrence of each later record is erased; for example "X\nCleanMstc(): mstc
    // not found\n" leaves "X\n", so tests can compare records that end with the routines they
    // cover.
    for (const std::string& later : {std::string("CleanMstc(): mstc not found\n"), userinitSkipped}) {
        size_t at = records.find(later);
        if (at != std::string::npos)
            records.erase(at, later.size());
    }
    return records;
}

// Console pair for one deleted file; Deleted("C:\\a") gives "attempting to delete
// C:\\a\nsuccessfully deleted C:\\a\n".
std::string Deleted(const std::string& path)
{
    return "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n";
}

// Same pair as it appears in the log, with each line tagged "del(): ".
std::string DeletedRecords(const std::string& path)
{
    return "del(): attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n";
}

// Log record of a process ended by KillProcByName; name is whatever the routine reports, a full
// path or a bare file name.
std::string KillRecord(const std::string& name)
{
    return "KillProcByName(): " + name + " successfully terminated.\n";
}

TEST(BlockCheckerRun, FullRemoval)
{
    const std::string folder = "C:\\Program Files\\Block Checker\\";
    const std::string program = folder + "block-checker.exe";
    const std::string dll = qbx::WindowsDir() + "system32\\navshext.dll";
    const std::string shortcut =
        qbx::Env("USERPROFILE") + "\\application data\\Microsoft\\Internet Explorer\\Quick Launch\\block checker.lnk";
    // Started before the run so that WaitEnded can show that the routine ended it.
    qbx::RunningProgram running = qbx::StartPlanted(program);
    qbx::WriteFile(folder + "uninstall.exe", "x");
    qbx::WriteFile(folder + "skins\\blue.bmp", "x");
    qbx::WriteFile(dll, "x");
    qbx::WriteFile(shortcut, "x");
    // The Run value holds the program path in quotes, like an installer-written entry.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "BlockChecker", "\"" + program + "\"");

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::DirThere(folder));
    EXPECT_FALSE(qbx::FileThere(dll));
    EXPECT_FALSE(qbx::FileThere(shortcut));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "BlockChecker"));
    // Only the executable is quarantined; the other planted files are deleted, as the Deleted
    // lines below show.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"block-checker.exe"});
    // Expected order: Safe Mode notice, Run value removal, then killing and quarantining the
    // program, deleting the files, and removing directories from the inner skins folder outward.
    EXPECT_EQ(FindingLines(run.out),
              "Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n"
              "http://quibex.example.org/help/safemode.html\n\nNow removing Block Checker...\n\n"
              "Deleted registry value \"BlockChecker\"\n" +
                  program + " successfully terminated.\n" + program + " quarantined\n" +
                  Deleted(folder + "uninstall.exe") + Deleted(dll) + Deleted(shortcut) +
                  Deleted(folder + "skins\\blue.bmp") + "DeleteDir(): Removed directory " + folder +
                  "skins\\\nDeleteDir(): Removed directory " + folder + "\n");
    // The log ends with the IM Names routine's tag and not-found record, since it runs after the
    // Block-Checker routine.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              kBlockTag + "BlockRemove(): Block-Checker detected. Attempting to remove...\nRegKill(): Found HKCU\\" +
                  kRun + "\\BlockChecker\nRegKill(): Removed HKCU\\" + kRun +
                  "\\BlockChecker\nRegKill(): \"Run\" key BlockChecker found, removing value \"" + program + "\"\n" +
                  KillRecord(program) + "File::Quarantine(): attempting to quarantine " + program +
                  "\nquarantine(): " + program + " quarantined\n" + DeletedRecords(folder + "uninstall.exe") +
                  DeletedRecords(dll) + DeletedRecords(shortcut) + DeletedRecords(folder + "skins\\blue.bmp") +
                  "DeleteDir(): Removed directory " + folder + "skins\\\nDeleteDir(): Removed directory " + folder +
                  "\n" + kIMNamesTag + kIMNamesNotFound);
}

// Plants the two folders the IM Names routine removes: one holds only a data file, the other holds
// the running server program.
TEST(IMNamesRun, FullRemoval)
{
    const std::string first = "C:\\Program Files\\Instant Messenger Names\\";
    const std::string second = "C:\\Program Files\\IM Names\\";
    const std::string server = second + "IM-svr.exe";
    qbx::WriteFile(first + "names.dat", "x");
    qbx::RunningProgram running = qbx::StartPlanted(server);
    // The value's data is unquoted, so the blank in "Program Files" splits it.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "IMprocess", server);

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::DirThere(first));
    EXPECT_FALSE(qbx::DirThere(second));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "IMprocess"));
    // The value's data is cut at its first blank and names no file.
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
    // Unlike the Block-Checker routine, this one ends the process before removing the Run value,
    // and it removes the first folder before the second.
    EXPECT_EQ(FindingLines(run.out), "IM Names found, attempting to remove...\nIM-svr.exe successfully terminated.\n"
                                     "Deleted registry value \"IMprocess\"\n" +
                                         Deleted(first + "names.dat") + "DeleteDir(): Removed directory " + first +
                                         "\n" + Deleted(server) + "DeleteDir(): Removed directory " + second + "\n");
    // The ListDir failure record sits between the Run value records and the first folder's
    // deletions and is part of the exact expected sequence.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              kBlockTag + kBlockNotFound + kIMNamesTag + "IMNamesRemove(): IM Names found, attempting to remove\n" +
                  KillRecord("IM-svr.exe") + "RegKill(): Found HKLM\\" + kRun + "\\IMprocess\nRegKill(): Removed HKLM\\" +
                  kRun + "\\IMprocess\nRegKill(): \"Run\" key IMprocess found, removing value \"C:\\Program\"\n"
                         "ListDir(): Unable to retrieve HANDLE from FindFirstFile()\n" +
                  DeletedRecords(first + "names.dat") + "DeleteDir(): Removed directory " + first + "\n" +
                  DeletedRecords(server) + "DeleteDir(): Removed directory " + second + "\n");
}

TEST(FunnehRun, FullRemoval)
{
    const std::string first = qbx::WindowsDir() + "system32\\phzeprjuqe\\csrss.exe";
    const std::string second = qbx::WindowsDir() + "system32\\pkjoududyh\\csrss.exe";
    const std::string aimDll = "C:\\Program Files\\AIM\\wsock32.dll";
    const std::string aim95Dll = "C:\\Program Files\\AIM95\\wsock32.dll";
    // The first copy runs, the second only sits on disk and is named by the crss value, and only
    // the AIM95 copy of the dll exists, so the routine's attempt on the AIM folder fails.
    qbx::RunningProgram running = qbx::StartPlanted(first);
    qbx::WriteFile(second, "x");
    qbx::WriteFile(aim95Dll, "x");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "crss", second);

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(running.WaitEnded());
    // Streaming the path names the file that survived when the check fails.
    for (const std::string& path : {first, second, aim95Dll})
        EXPECT_FALSE(qbx::FileThere(path)) << path;
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "crss"));
    // Two files share the name csrss.exe, so the list holds it twice, once for each folder.
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"csrss.exe", "csrss.exe", "wsock32.dll"}));
    const std::string variant = "You have a variant of the Funneh worm. Now removing csrss.exe\n\n";
    // The value names the second file: it goes with the value while the first
    // is removed, and the second check finds nothing left.
    EXPECT_EQ(FindingLines(run.out), variant + first + " successfully terminated.\n" + first +
                                         " quarantined\nDeleted registry value \"crss\"\n" + second +
                                         " quarantined\nFake AIM virus removal found. Removing...\n" + aim95Dll +
                                         " quarantined\n");
    // The records show the AIM-folder dll reported as nonexistent before the AIM95 copy is
    // quarantined; the console shows only the successful quarantine.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              kBlockTag + kBlockNotFound + kIMNamesTag + kIMNamesNotFound + KillRecord(first) + "quarantine(): " +
                  first + " quarantined\nRegKill(): Found HKCU\\" + kRun + "\\crss\nRegKill(): Removed HKCU\\" +
                  kRun + "\\crss\nRegKill(): \"Run\" key crss found, removing value \"" + second +
                  "\"\nFile::Quarantine(): attempting to quarantine " + second + "\nquarantine(): " + second +
                  " quarantined\nwsock32.dll fake removal found, removing...\n"
                  "quarantine(): Attemtped to Quarantine nonexistent file " +
                  aimDll + "\nquarantine(): " + aim95Dll + " quarantined\n");
}

// Plants every bogus system file at the Windows folder's top level, runs lsass.exe, and points two
// Run values at files, one of them smss.exe.
TEST(BogusSystemFilesRun, FiveRoutinesAndSmssTwice)
{
    const std::string windows = qbx::WindowsDir();
    const std::string svchost = "C:\\planted\\svchost.exe";
    qbx::RunningProgram lsass = qbx::StartPlanted(windows + "lsass.exe");
    for (const char* name : {"spoolsv.exe", "userinit.exe", "wmiprvse.exe", "regsvr32.exe", "smss.exe"})
        qbx::WriteFile(windows + name, "x");
    qbx::WriteFile(svchost, "x");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "SVCHOST", svchost);
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Microsoft Tech Support", windows + "smss.exe");
    // smss.exe cannot be moved now: the second call finds it again.
    UniqueFile held(
        CreateFileA((windows + "smss.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(lsass.WaitEnded());
    // All four named files are checked removed; the held smss.exe is checked separately.
    for (const char* name : {"spoolsv.exe", "lsass.exe", "userinit.exe", "wmiprvse.exe"})
        EXPECT_FALSE(qbx::FileThere(windows + name)) << name;
    // The winsck/wgav routine's bogus service files come first in the run and
    // take userinit.exe, wmiprvse.exe and also regsvr32.exe, which the bogus
    // system file routines of the run never ask for.
    EXPECT_FALSE(qbx::FileThere(windows + "regsvr32.exe"));
    // Still present because the move failed while held was open; both attempts were turned into
    // moves scheduled for reboot.
    EXPECT_TRUE(qbx::FileThere(windows + "smss.exe"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "SVCHOST"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "Microsoft Tech Support"));
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"lsass.exe", "regsvr32.exe", "spoolsv.exe",
                                                                      "svchost.exe", "userinit.exe", "wmiprvse.exe"}));
    const std::string smss = windows + "smss.exe";
    // Printed twice: once by the bogus smss.exe routine and once after the Microsoft Tech Support
    // value is removed and its file is tried again.
    const std::string smssHeld = "Bogus smss.exe found, removing...\nError quaranting " + smss +
                                 ". Please run the tool in Safe Mode\n" + smss + " will be quarantined on reboot\n";
    EXPECT_EQ(FindingLines(run.out),
              "Bogus userinit.exe detected, removing...\n" + windows +
                  "userinit.exe quarantined\nBogus wmiprvse.exe detected, removing...\n" + windows +
                  "wmiprvse.exe quarantined\nBogus regsvr32.exe detected, removing...\n" + windows +
                  "regsvr32.exe quarantined\n"
                  "Removing bogus spoolsv.exe\n\n" + windows + "spoolsv.exe quarantined\nDeleted registry value \"SVCHOST\"\n" +
                  svchost + " quarantined\nBogus lsass.exe detected, removing...\n" + windows +
                  "lsass.exe successfully terminated.\n" + windows + "lsass.exe quarantined\n" + smssHeld +
                  "Registry value \"Microsoft Tech Support\" removed.\n" + smssHeld);
    // Checked as fragments with find, not as one string, so only these groups of records must
    // appear, each one in full and in this order within itself.
    std::string records = FindingRecords(qbx::ReadLog());
    for (const std::string& record :
         {"Removing bogus spoolsv.exe\nquarantine(): " + windows + "spoolsv.exe quarantined\nRegKill(): Found HKCU\\" +
              kRun + "\\SVCHOST\n",
          "Bogus lsass.exe detected\n" + KillRecord(windows + "lsass.exe") + "quarantine(): " + windows +
              "lsass.exe quarantined\n",
          "Bogus userinit.exe detected\nquarantine(): " + windows + "userinit.exe quarantined\nBogus wmiprvse.exe "
              "detected\nquarantine(): " + windows + "wmiprvse.exe quarantined\n",
          "set to quarantine on reboot\nRegDeleteRunKey() removed key: HKCU\\" + kRun +
              "\\Microsoft Tech Support\nquarantine(): " + smss + " could not be quarantined: "})
        EXPECT_NE(records.find(record), std::string::npos) << record << "\nin\n" << records;
    // Four entries for the two scheduled moves; the smss.exe source path in NT form sits at
    // positions 0 and 2, and positions 1 and 3 are not checked.
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], "\\??\\" + smss);
    EXPECT_EQ(pending[2], "\\??\\" + smss);
}

// A Wine version name for the tool's process and the desktop folder expected to hold its output on
// that version.
struct OldWindows {
    const char* wineVersion;
    std::string desktop;   // where the run keeps its log and its quarantine
};

// Windows 95 and NT 4.0 count as 4.0. On the 9x family the Desktop is the
// Windows folder's Desktop folder.
std::vector<OldWindows> AploreSystems()
{
    return {{"win95", qbx::WindowsDir() + "Desktop\\"}, {"nt40", qbx::DesktopDir()}};
}

// Lists the .bak files in the quarantine folder under the given desktop.
std::vector<std::string> QuarantinedIn(const std::string& desktop)
{
    return qbx::FolderEntries(desktop + "quibex_quarantine\\*.bak");
}

TEST(AploreRun, ExplorerInTheSystemFolderOnOldWindows)
{
    const std::string sysPath = qbx::WindowsDir() + "system\\Explorer.exe";
    // Each pass reports a different old Windows version and checks the log and quarantine in that
    // version's desktop folder.
    for (const OldWindows& system : AploreSystems()) {
        SCOPED_TRACE(system.wineVersion);
        qbx::SetWineVersionForQuibex(system.wineVersion);
        // The desktop folder must exist before the run, since its log and quarantine are written
        // there.
        qbx::MakeDirs(system.desktop);
        // Nothing runs from the system32 path that the routine ends first.
        qbx::EndWineExplorer();
        qbx::WriteFile(sysPath, "aplore");
        // The Run value points at the planted file in the system folder, which the routine removes
        // along with the file.
        qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module", sysPath);

        qbx::RunResult run = qbx::RunQuibex();
        EXPECT_FALSE(qbx::FileThere(sysPath));
        EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module"));
        EXPECT_EQ(QuarantinedIn(system.desktop).size(), 1u);
        // Wine's own explorer.exe in the Windows folder is never looked at.
        EXPECT_TRUE(qbx::FileThere(qbx::WindowsDir() + "explorer.exe"));
        EXPECT_EQ(FindingLines(run.out), "BestFriends/Aplore virus found, removing...\n\n" + sysPath +
                                             " quarantined\nRegistry value \"Microsoft RPC Module\" removed.\n");
        // Read from the version's desktop directly, since the log's location follows the reported
        // version.
        const std::string log = qbx::ReadFile(system.desktop + "Quibex.log");
        EXPECT_EQ(FindingRecords(log), kBlockTag + kBlockNotFound + kIMNamesTag + kIMNamesNotFound + "quarantine(): " +
                                           sysPath + " quarantined\nRegDeleteRunKey() removed key: HKLM\\" + kRun +
                                           "\\Microsoft RPC Module\n");
        // Removing the log keeps the next pass from reading this pass's records.
        DeleteFileA((system.desktop + "Quibex.log").c_str());
    }
}

TEST(AploreRun, ARunningExplorerInSystem32AndOneInSystem)
{
    const std::string sys32Path = qbx::WindowsDir() + "system32\\Explorer.exe";
    const std::string sysPath = qbx::WindowsDir() + "system\\Explorer.exe";
    qbx::SetWineVersionForQuibex("nt40");
    qbx::EndWineExplorer();
    // Runs the system32 copy so the routine must end it before quarantining; the system-folder
    // copy is only a file.
    qbx::RunningProgram running = qbx::StartPlanted(sys32Path);
    qbx::WriteFile(sysPath, "aplore");

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(sys32Path));
    EXPECT_FALSE(qbx::FileThere(sysPath));
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"Explorer.exe", "Explorer.exe"}));
    // The running system32 copy is handled before the system-folder copy.
    EXPECT_EQ(FindingLines(run.out), "BestFriends/Aplore virus found, removing...\n\n" + sys32Path +
                                         " successfully terminated.\n" + sys32Path + " quarantined\n" + sysPath +
                                         " quarantined\n");
}

// 98 and 2000 count as 5.0; only systems below it are examined. Without a
// file, the autostart value is left alone too.
TEST(AploreRun, NothingOnLaterWindowsOrWithoutAFile)
{
    const std::string sys32Path = qbx::WindowsDir() + "system32\\Explorer.exe";
    const std::string sysPath = qbx::WindowsDir() + "system\\Explorer.exe";
    qbx::MakeDirs(qbx::WindowsDir() + "Desktop\\");
    // Set once before the loop; every case, including the last, expects it to survive.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module", sysPath);
    struct Case {
        const char* wineVersion;
        bool files;
    };
    // Four later versions with both files present, then the oldest examined version with no files.
    const Case cases[] = {{"win98", true}, {"win2k", true}, {"winxp", true}, {"win7", true}, {"nt40", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wineVersion);
        qbx::SetWineVersionForQuibex(c.wineVersion);
        if (c.files) {
            qbx::WriteFile(sys32Path, "aplore");
            qbx::WriteFile(sysPath, "aplore");
        } else {
            // Removes files left by earlier cases so the nt40 case finds none.
            DeleteFileA(sys32Path.c_str());
            DeleteFileA(sysPath.c_str());
        }
        qbx::RunResult run = qbx::RunQuibex();
        // An empty findings section shows that the routine printed nothing.
        EXPECT_EQ(FindingLines(run.out), "");
        EXPECT_EQ(qbx::FileThere(sys32Path), c.files);
        EXPECT_EQ(qbx::FileThere(sysPath), c.files);
        EXPECT_TRUE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module"));
    }
    // Neither possible quarantine folder received a file in any case.
    EXPECT_TRUE(QuarantinedIn(qbx::DesktopDir()).empty());
    EXPECT_TRUE(QuarantinedIn(qbx::WindowsDir() + "Desktop\\").empty());
}

// One finding for each routine, on NT 4.0 so that the Aplore routine looks
// too: their lines come in the run's order.
TEST(RemovalRoutinesRun, EachRoutineInItsPlace)
{
    const std::string windows = qbx::WindowsDir();
    qbx::SetWineVersionForQuibex("nt40");
    qbx::EndWineExplorer();
    // ccapp.exe in system32 alone is enough for the Block-Checker routine, which then only deletes
    // it.
    qbx::WriteFile(windows + "system32\\ccapp.exe", "x");
    qbx::WriteFile("C:\\Program Files\\IM Names\\names.dat", "x");
    qbx::WriteFile(windows + "system32\\pkjoududyh\\csrss.exe", "x");
    // lsass.exe is only a file here, so no termination line is expected, and smss.exe is not held,
    // so it is quarantined at once.
    for (const char* name : {"spoolsv.exe", "lsass.exe", "smss.exe", "userinit.exe", "wmiprvse.exe"})
        qbx::WriteFile(windows + name, "x");
    qbx::WriteFile(windows + "system\\Explorer.exe", "x");

    qbx::RunResult run = qbx::RunQuibex();
    // Expected order: Block-Checker, IM Names, the winsck/wgav files, Funneh, spoolsv.exe,
    // lsass.exe, smss.exe, then Aplore.
    EXPECT_EQ(FindingLines(run.out),
              "Block-Checker Found.\n\nPlease make sure you are in Safe Mode for full removal.\n"
              "http://quibex.example.org/help/safemode.html\n\nNow removing Block Checker...\n\n" +
                  Deleted(windows + "system32\\ccapp.exe") + "IM Names found, attempting to remove...\n" +
                  Deleted("C:\\Program Files\\IM Names\\names.dat") +
                  "DeleteDir(): Removed directory C:\\Program Files\\IM Names\\\n"
                  // The winsck/wgav routine's bogus service files.
                  "Bogus userinit.exe detected, removing...\n" +
                  windows + "userinit.exe quarantined\nBogus wmiprvse.exe detected, removing...\n" + windows +
                  "wmiprvse.exe quarantined\n"
                  "You have a variant of the Funneh worm. Now removing csrss.exe\n\n" +
                  windows + "system32\\pkjoududyh\\csrss.exe quarantined\nRemoving bogus spoolsv.exe\n\n" + windows +
                  "spoolsv.exe quarantined\nBogus lsass.exe detected, removing...\n" + windows +
                  "lsass.exe quarantined\nBogus smss.exe found, removing...\n" + windows +
                  "smss.exe quarantined\nBestFriends/Aplore virus found, removing...\n\n" + windows +
                  "system\\Explorer.exe quarantined\n");
}

} // namespace
