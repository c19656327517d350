/*
 * Exercises FunnehRemove against worm files, fake library files and a "crss" autostart value
 * planted through the qbx fixture. Each test checks the return value, which files and values are
 * gone, what reached the quarantine, and the exact console and log text. The helpers build
 * expected paths and records from shared pieces, so every case's text is assembled the same way.
 * The per-case loop relies on TakeOut and TakeLog returning only text written since their previous
 * call.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/funneh.h"
#include "support/toolkit_fixture.h"

namespace {

// Relative path of the autostart key; the tests set the "crss" value under it in
// HKEY_CURRENT_USER.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Printed once before each variant is handled, ending with a blank line.
const std::string kVariantLine = "You have a variant of the Funneh worm. Now removing csrss.exe\n\n";
const std::string kFakeLine = "Fake AIM virus removal found. Removing...\n";
const std::string kFakeRecord = "wsock32.dll fake removal found, removing...\n";
// The routine asks the quarantine for both library paths on every call that finds either of them.
const std::string kAimDll = "C:\\Program Files\\AIM\\wsock32.dll";
const std::string kAim95Dll = "C:\\Program Files\\AIM95\\wsock32.dll";

std::string FirstVariant()
{
    // WindowsDir must end with a separator, since "system32" is appended directly.
    return qbx::WindowsDir() + "system32\\phzeprjuqe\\csrss.exe";
}

std::string SecondVariant()
{
    return qbx::WindowsDir() + "system32\\pkjoududyh\\csrss.exe";
}

// Log record written when the quarantine is asked for a path that is absent, as happens for the
// other library path when only one exists.
std::string Missing(const std::string& path)
{
    return "quarantine(): Attemtped to Quarantine nonexistent file " + path + "\n";
}

// The three log records for finding and deleting the "crss" value under HKCU Run; program is the
// value's data, echoed in the last record.
std::string CrssRecords(const std::string& program)
{
    return "RegKill(): Found HKCU\\" + kRun + "\\crss\nRegKill(): Removed HKCU\\" + kRun +
           "\\crss\nRegKill(): \"Run\" key crss found, removing value \"" + program + "\"\n";
}

using Funneh = qbx::ToolkitTest;

// Only the two variants' own folders count: a csrss.exe directly in system32
// or another program in a variant's folder is never looked at.
TEST_F(Funneh, NothingPresent)
{
    // Decoys: csrss.exe outside a variant folder, another program inside one, and wsock.dll rather
    // than wsock32.dll.
    qbx::WriteFile(qbx::WindowsDir() + "system32\\csrss.exe", "x");
    qbx::WriteFile(qbx::WindowsDir() + "system32\\phzeprjuqe\\other.exe", "x");
    qbx::WriteFile("C:\\Program Files\\AIM\\wsock.dll", "x");
    // At level 4 the log still stays empty, so nothing at all is recorded when nothing matches.
    SetLogLevel(4);
    EXPECT_FALSE(FunnehRemove());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(Funneh, EachFindingAlone)
{
    // One planted finding; out and log hold the exact console and log text expected from a run
    // that meets only that finding.
    struct Case {
        const char* label;
        std::string file;
        bool running;
        bool crssValue;   // an autostart value "crss" starts the file
        std::string out;
        std::string log;
    };
    const std::string first = FirstVariant();
    const std::string second = SecondVariant();
    const Case cases[] = {
        {"first variant, running", first, true, false,
         kVariantLine + first + " successfully terminated.\n" + first + " quarantined\n",
         "KillProcByName(): " + first + " successfully terminated.\nquarantine(): " + first + " quarantined\n"},
        {"second variant, with its autostart value", second, false, true,
         kVariantLine + second + " quarantined\nDeleted registry value \"crss\"\n",
         "quarantine(): " + second + " quarantined\n" + CrssRecords(second)},
        // Both library paths are quarantined, whichever of them is there.
        {"fake removal in AIM", kAimDll, false, false, kFakeLine + kAimDll + " quarantined\n",
         kFakeRecord + "quarantine(): " + kAimDll + " quarantined\n" + Missing(kAim95Dll)},
        {"fake removal in AIM95", kAim95Dll, false, false, kFakeLine + kAim95Dll + " quarantined\n",
         kFakeRecord + Missing(kAimDll) + "quarantine(): " + kAim95Dll + " quarantined\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Left default-constructed when the file is only written, and WaitEnded is still expected
        // to succeed for it.
        qbx::RunningProgram program;
        if (c.running)
            program = qbx::StartPlanted(c.file);
        else
            qbx::WriteFile(c.file, "stand-in");
        if (c.crssValue)
            qbx::SetRegString(HKEY_CURRENT_USER, kRun, "crss", c.file);
        EXPECT_TRUE(FunnehRemove());
        EXPECT_TRUE(program.WaitEnded());
        // The "crss" value is checked in every case, including those that never set it.
        EXPECT_FALSE(qbx::FileThere(c.file));
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "crss"));
        EXPECT_EQ(TakeOut(), c.out);
        EXPECT_EQ(TakeLog(), c.log);
    }
    // The quarantine keeps files from all four passes, duplicate names included, so it is not
    // emptied between them.
    EXPECT_EQ(qbx::QuarantinedFileNames(),
              (std::vector<std::string>{"csrss.exe", "csrss.exe", "wsock32.dll", "wsock32.dll"}));
}

TEST_F(Funneh, FullRemoval)
{
    const std::string first = FirstVariant();
    const std::string second = SecondVariant();
    qbx::RunningProgram firstRunning = qbx::StartPlanted(first);
    qbx::RunningProgram secondRunning = qbx::StartPlanted(second);
    qbx::WriteFile(kAimDll, "fake");
    qbx::WriteFile(kAim95Dll, "fake");
    // The value points at the first variant, so its deletion is reported inside the first
    // variant's block.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "crss", first);

    EXPECT_TRUE(FunnehRemove());
    EXPECT_TRUE(firstRunning.WaitEnded());
    EXPECT_TRUE(secondRunning.WaitEnded());
    for (const std::string& path : {first, second, kAimDll, kAim95Dll})
        EXPECT_FALSE(qbx::FileThere(path)) << path;
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "crss"));
    EXPECT_EQ(qbx::QuarantinedFileNames(),
              (std::vector<std::string>{"csrss.exe", "csrss.exe", "wsock32.dll", "wsock32.dll"}));
    // The line is shown for each variant; the value goes with the first and
    // the second look for it finds nothing more.
    EXPECT_EQ(TakeOut(), kVariantLine + first + " successfully terminated.\n" + first +
                             " quarantined\nDeleted registry value \"crss\"\n" + kVariantLine + second +
                             " successfully terminated.\n" + second + " quarantined\n" + kFakeLine + kAimDll +
                             " quarantined\n" + kAim95Dll + " quarantined\n");
    // Both library files exist here, so no nonexistent-file record appears between their
    // quarantine records.
    EXPECT_EQ(TakeLog(), "KillProcByName(): " + first + " successfully terminated.\nquarantine(): " + first +
                             " quarantined\n" + CrssRecords(first) + "KillProcByName(): " + second +
                             " successfully terminated.\nquarantine(): " + second + " quarantined\n" + kFakeRecord +
                             "quarantine(): " + kAimDll + " quarantined\nquarantine(): " + kAim95Dll +
                             " quarantined\n");
}

} // namespace
