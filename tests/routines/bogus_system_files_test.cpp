/*
 * Tests the RemoveBogus routines, which look for copies of system program names placed directly in
 * the Windows folder, end a process running from there and quarantine the file. kBogusFiles pairs
 * five routines with their file name and expected first printed and logged lines, so most tests
 * loop over it. RemoveBogusSmss prints its own line, logs none of its own and also deletes a Run
 * value, so it is tested on its own. Every test compares TakeOut and TakeLog exactly and reads the
 * quarantine list and pending renames through qbx helpers.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/bogus_system_files.h"
#include "support/toolkit_fixture.h"

namespace {

// Run key under HKLM whose values the spoolsv and smss routines delete.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// routine takes no arguments and returns true when it found something to remove.
struct BogusFile {
    bool (*routine)();
    const char* name;
    std::string line;     // printed, with its line end
    std::string record;   // logged
};

// The five routines that look for a file alone.
const BogusFile kBogusFiles[] = {
    {RemoveBogusLsass, "lsass.exe", "Bogus lsass.exe detected, removing...\n", "Bogus lsass.exe detected\n"},
    {RemoveBogusRegsvr32, "regsvr32.exe", "Bogus regsvr32.exe detected, removing...\n",
     "Bogus regsvr32.exe detected\n"},
    {RemoveBogusUserinit, "userinit.exe", "Bogus userinit.exe detected, removing...\n",
     "Bogus userinit.exe detected\n"},
    {RemoveBogusWmiprvse, "wmiprvse.exe", "Bogus wmiprvse.exe detected, removing...\n",
     "Bogus wmiprvse.exe detected\n"},
    {RemoveBogusSpoolsv, "spoolsv.exe", "Removing bogus spoolsv.exe\n\n", "Removing bogus spoolsv.exe\n"},
};

// Name of the Run value that RemoveBogusSmss deletes.
const std::string kTechSupport = "Microsoft Tech Support";

using BogusSystemFiles = qbx::ToolkitTest;

// The name in system32 (where Wine keeps its own regsvr32.exe and
// spoolsv.exe) or running from another folder is no finding.
TEST_F(BogusSystemFiles, NothingInTheWindowsFolder)
{
    // Copies of the same names running from scratch must be left alone.
    std::vector<qbx::RunningProgram> elsewhere;
    for (const BogusFile& bogus : kBogusFiles) {
        // Written only when absent, so a file already in system32 is kept as it is.
        const std::string inSystem32 = qbx::WindowsDir() + "system32\\" + bogus.name;
        if (!qbx::FileThere(inSystem32))
            qbx::WriteFile(inSystem32, "system");
        elsewhere.push_back(qbx::StartPlanted(scratch + bogus.name));
    }
    qbx::WriteFile(qbx::WindowsDir() + "system32\\smss.exe", "system");
    // Level 3, so any record the routines logged at that level would show up in TakeLog.
    SetLogLevel(3);
    for (const BogusFile& bogus : kBogusFiles)
        EXPECT_FALSE(bogus.routine()) << bogus.name;
    // smss.exe is not in kBogusFiles and is checked separately.
    EXPECT_FALSE(RemoveBogusSmss());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
    for (const qbx::RunningProgram& program : elsewhere)
        EXPECT_TRUE(program.Running());
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
}

TEST_F(BogusSystemFiles, ACopyInTheWindowsFolderIsEndedAndQuarantined)
{
    for (const BogusFile& bogus : kBogusFiles) {
        SCOPED_TRACE(bogus.name);
        const std::string path = qbx::WindowsDir() + bogus.name;
        // A decoy of the same name from scratch shows that only the process whose path is in the
        // Windows folder is ended.
        qbx::RunningProgram decoy = qbx::StartPlanted(scratch + bogus.name);
        qbx::RunningProgram program = qbx::StartPlanted(path);
        EXPECT_TRUE(bogus.routine());
        EXPECT_TRUE(program.WaitEnded());
        EXPECT_TRUE(decoy.Running());
        EXPECT_FALSE(qbx::FileThere(path));
        // Printed order: the routine's own line, the process ended, then the file quarantined.
        EXPECT_EQ(TakeOut(), bogus.line + path + " successfully terminated.\n" + path + " quarantined\n");
        EXPECT_EQ(TakeLog(), bogus.record + "KillProcByName(): " + path + " successfully terminated.\nquarantine(): " +
                                 path + " quarantined\n");
        // Gone: a second call finds nothing.
        EXPECT_FALSE(bogus.routine());
        EXPECT_EQ(TakeOut(), "");
    }
    // Listed by name, not in the order of kBogusFiles.
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"lsass.exe", "regsvr32.exe", "spoolsv.exe",
                                                                      "userinit.exe", "wmiprvse.exe"}));
}

TEST_F(BogusSystemFiles, SpoolsvAlsoRemovesTheSvchostValue)
{
    const std::string path = qbx::WindowsDir() + "spoolsv.exe";
    const std::string started = scratch + "svchost.exe";
    qbx::WriteFile(path, "bogus");
    // The process runs from scratch as svchost.exe; only the SVCHOST value ties it to the routine.
    qbx::RunningProgram program = qbx::StartPlanted(started);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "SVCHOST", started);
    EXPECT_TRUE(RemoveBogusSpoolsv());
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "SVCHOST"));
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"spoolsv.exe", "svchost.exe"}));
    // Order: spoolsv.exe is quarantined first, then the value is removed and its program ended and
    // quarantined as well.
    EXPECT_EQ(TakeOut(), "Removing bogus spoolsv.exe\n\n" + path + " quarantined\nDeleted registry value \"SVCHOST\"\n" +
                             started + " successfully terminated.\n" + started + " quarantined\n");
    EXPECT_EQ(TakeLog(), "Removing bogus spoolsv.exe\nquarantine(): " + path + " quarantined\nRegKill(): Found HKLM\\" +
                             kRun + "\\SVCHOST\nRegKill(): Removed HKLM\\" + kRun +
                             "\\SVCHOST\nRegKill(): \"Run\" key SVCHOST found, removing value \"" + started +
                             "\"\nKillProcByName(): " + started +
                             " successfully terminated.\nFile::Quarantine(): attempting to quarantine " + started +
                             "\nquarantine(): " + started + " quarantined\n");
}

// A bogus file that its program holds open with no sharing is found all the
// same; its move waits for the restart.
TEST_F(BogusSystemFiles, AFileHeldWithoutSharingIsStillFound)
{
    std::vector<UniqueFile> locks;
    for (const char* name : {"lsass.exe", "regsvr32.exe", "userinit.exe", "wmiprvse.exe", "spoolsv.exe", "smss.exe"}) {
        const std::string path = qbx::WindowsDir() + name;
        qbx::WriteFile(path, "locked");
        // Share mode 0 allows no other open, so any move fails with a sharing violation while
        // locks lives.
        locks.emplace_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(locks.back().is_valid()) << path;
    }
    // Console lines for a file whose quarantine is put off until restart.
    auto waiting = [](const std::string& path) {
        return "Error quaranting " + path + ". Please run the tool in Safe Mode\n" + path +
               " will be quarantined on reboot\n";
    };
    auto waitingRecords = [](const std::string& path) {
        return "quarantine(): " + path + " could not be quarantined: " + GetErrorText(ERROR_SHARING_VIOLATION) +
               ", will attempt to remove on reboot\nquarantine(): " + path + " set to quarantine on reboot\n";
    };
    for (const BogusFile& bogus : kBogusFiles) {
        SCOPED_TRACE(bogus.name);
        const std::string path = qbx::WindowsDir() + bogus.name;
        EXPECT_TRUE(bogus.routine());
        EXPECT_EQ(TakeOut(), bogus.line + waiting(path));
        // For these five the log starts with the routine's record; RemoveBogusSmss below logs none
        // of its own before the deferred records.
        EXPECT_EQ(TakeLog(), bogus.record + waitingRecords(path));
    }
    const std::string smss = qbx::WindowsDir() + "smss.exe";
    EXPECT_TRUE(RemoveBogusSmss());
    EXPECT_EQ(TakeOut(), "Bogus smss.exe found, removing...\n" + waiting(smss));
    EXPECT_EQ(TakeLog(), waitingRecords(smss));
    // Six held files, each adding a source and a target entry: 12 in all.
    EXPECT_EQ(qbx::PendingRenames().size(), 12u);
}

TEST_F(BogusSystemFiles, SmssByItsFileOrItsAutostartValue)
{
    const std::string path = qbx::WindowsDir() + "smss.exe";
    // The HKLM path of the value as the log records it.
    const std::string valuePath = "HKLM\\" + kRun + "\\" + kTechSupport;
    struct Case {
        const char* label;
        bool file;
        bool value;
        std::string out;
        std::string log;
    };
    const Case cases[] = {
        {"file", true, false, "Bogus smss.exe found, removing...\n" + path + " quarantined\n",
         "quarantine(): " + path + " quarantined\n"},
        // The file is asked for all the same.
        {"value", false, true,
         "Bogus smss.exe found, removing...\nRegistry value \"" + kTechSupport + "\" removed.\n",
         "RegRunKeyExist(): Found " + valuePath + "\nquarantine(): Attemtped to Quarantine nonexistent file " + path +
             "\nRegDeleteRunKey() removed key: " + valuePath + "\n"},
        // Found by the file, the value is not looked for before it is deleted.
        {"both", true, true,
         "Bogus smss.exe found, removing...\n" + path + " quarantined\nRegistry value \"" + kTechSupport +
             "\" removed.\n",
         "quarantine(): " + path + " quarantined\nRegDeleteRunKey() removed key: " + valuePath + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.file)
            qbx::WriteFile(path, "bogus");
        if (c.value)
            qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, kTechSupport, path);
        // In every case true is returned and neither file nor value is left; a second call then
        // finds nothing, printing and logging nothing.
        EXPECT_TRUE(RemoveBogusSmss());
        EXPECT_FALSE(qbx::FileThere(path));
        EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, kTechSupport));
        EXPECT_EQ(TakeOut(), c.out);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_FALSE(RemoveBogusSmss());
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLog(), "");
    }
}

// A running copy whose move must wait for the restart is found again by the
// second call, which repeats every step.
TEST_F(BogusSystemFiles, SmssInUseIsHandledAgainByTheSecondCall)
{
    const std::string path = qbx::WindowsDir() + "smss.exe";
    qbx::RunningProgram program = qbx::StartPlanted(path);
    // Kept open with read sharing only, so once the process has ended the move is still refused
    // and put off.
    UniqueFile held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    const std::string once = "Bogus smss.exe found, removing...\n" + path + " successfully terminated.\nError quaranting " +
                             path + ". Please run the tool in Safe Mode\n" + path + " will be quarantined on reboot\n";
    // The first call ends the process, then defers the quarantine.
    EXPECT_TRUE(RemoveBogusSmss());
    EXPECT_TRUE(program.WaitEnded());
    EXPECT_EQ(TakeOut(), once);
    // The file is still there, so the second call defers it once more; nothing is ended this time
    // because the process has already ended.
    EXPECT_TRUE(RemoveBogusSmss());
    EXPECT_EQ(TakeOut(), "Bogus smss.exe found, removing...\nError quaranting " + path +
                             ". Please run the tool in Safe Mode\n" + path + " will be quarantined on reboot\n");
    EXPECT_TRUE(qbx::FileThere(path));
    std::vector<std::string> pending = qbx::PendingRenames();
    // Each call adds a source and a target entry: two calls make four, both sources being the
    // smss.exe path.
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], "\\??\\" + path);
    EXPECT_EQ(pending[2], "\\??\\" + path);
}

} // namespace
