/*
 * Tests autostart registry handling. It covers finding a value name under the Run-style keys of
 * both hives and deleting it. It also covers RegKill, which deletes the value and then ends and
 * quarantines the program its data names. AllPlaces pairs each key of qbx::kAutostartKeys with
 * HKLM and then HKCU, which is the visiting order the log lines follow. Values are planted with
 * fixture helpers, and each test checks the registry afterwards along with the exact console and
 * log text. How RegKill turns data into a program path is traced case by case.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/toolkit_fixture.h"
#include "toolkit/run_keys.h"
#include "toolkit/system_paths.h"

namespace {

// Subkey paths with no hive, usable under either root.
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// One autostart location: the hive handle, the short hive name used in log paths, and the subkey.
struct Place {
    HKEY root;
    const char* token;
    std::string key;
};

// The twelve autostart places in the order they are visited.
std::vector<Place> AllPlaces()
{
    std::vector<Place> places;
    for (const char* key : qbx::kAutostartKeys) {
        // Machine comes before user for each key, so places[2*i] is the HKLM entry of key i.
        places.push_back({HKEY_LOCAL_MACHINE, "HKLM", key});
        places.push_back({HKEY_CURRENT_USER, "HKCU", key});
    }
    return places;
}

std::string QuarantineFolder()
{
    return SystemPaths::GetInstance()->desktopDir + "quibex_quarantine";
}

size_t QuarantinedCount()
{
    // Counts only ".bak" entries, which is the naming quarantined files get.
    return qbx::FolderEntries(QuarantineFolder() + "\\*.bak").size();
}

using RunKeysTest = qbx::ToolkitTest;

TEST_F(RunKeysTest, TheSixKeys)
{
    // Six keys, each under two hives, give the twelve places.
    ASSERT_EQ(RunKeyCount, 6);
    std::vector<Place> places = AllPlaces();
    // RunKeys holds each key wrapped in a leading and a trailing backslash.
    for (int i = 0; i < RunKeyCount; ++i)
        EXPECT_EQ(RunKeys[i], "\\" + places[2 * i].key + "\\");
}

TEST_F(RunKeysTest, EveryPlaceIsFoundAndCleaned)
{
    for (const Place& place : AllPlaces()) {
        // A log path joins the hive name, the key and the value name.
        const std::string path = std::string(place.token) + "\\" + place.key + "\\qbxvalue";
        SCOPED_TRACE(path);
        qbx::SetRegString(place.root, place.key, "qbxvalue", "nothing.exe");
        // Only one place holds the value at a time. Each must be found, deleted with one console
        // line, and then no longer found.
        EXPECT_TRUE(RegRunKeyExist("qbxvalue"));
        EXPECT_EQ(TakeLog(), "RegRunKeyExist(): Found " + path + "\n");
        EXPECT_TRUE(RegDeleteRunKey("qbxvalue"));
        EXPECT_FALSE(qbx::RegValueThere(place.root, place.key, "qbxvalue"));
        EXPECT_EQ(TakeOut(), "Registry value \"qbxvalue\" removed.\n");
        EXPECT_EQ(TakeLog(), "RegDeleteRunKey() removed key: " + path + "\n");
        EXPECT_FALSE(RegRunKeyExist("qbxvalue"));
    }
}

TEST_F(RunKeysTest, AbsentValueCostsOnlyTheTests)
{
    // Even at level 3, an absent name leaves both console and log empty.
    SetLogLevel(3);
    EXPECT_FALSE(RegRunKeyExist("not there"));
    EXPECT_FALSE(RegDeleteRunKey("not there"));
    EXPECT_FALSE(RegKill("not there"));
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(RunKeysTest, RegKillDeletesTheValueEndsAndQuarantinesTheProgram)
{
    const std::string program = scratch + "evil\\x.exe";
    qbx::RunningProgram running = qbx::StartPlanted(program);
    // The data has an argument after the path, which RegKill must strip to reach the program.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "x", program + " -s");
    const std::string path = "HKCU\\" + kRun + "\\x";

    EXPECT_TRUE(RegRunKeyExist("x"));
    EXPECT_EQ(TakeLog(), "RegRunKeyExist(): Found " + path + "\n");
    // The output shows the order: delete the value, end the process by its full path, then
    // quarantine the file.
    EXPECT_TRUE(RegKill("x"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "x"));
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_EQ(QuarantinedCount(), 1u);
    EXPECT_EQ(TakeOut(), "Deleted registry value \"x\"\n" + program + " successfully terminated.\n" + program +
                             " quarantined\n");
    // "Found" and "Removed" come from the walk over the places. The "Run" key line then gives the
    // raw data before the program is acted on.
    EXPECT_EQ(TakeLog(), "RegKill(): Found " + path + "\nRegKill(): Removed " + path + "\nRegKill(): \"Run\" key x found, "
                         "removing value \"" + program + "\"\nKillProcByName(): " + program +
                             " successfully terminated.\nFile::Quarantine(): attempting to quarantine " + program +
                             "\nquarantine(): " + program + " quarantined\n");
}

TEST_F(RunKeysTest, ProgramPathFromTheValueData)
{
    // One data form: what is stored, its registry type, where a file is planted to be found, and
    // whether RegKill should quarantine it.
    struct Case {
        const char* label;
        std::string data;
        DWORD type;
        std::string plantedAt;   // "" plants nothing
        bool quarantined;
    };
    const std::string windowsDir = SystemPaths::GetInstance()->windowsDir;
    const std::string rootDir = SystemPaths::GetInstance()->rootDir;
    // Quoted data keeps a path with blanks whole, so the file is quarantined. Unquoted data is cut
    // at the blank, so u.exe survives. Bare names are found in the Windows folder, system32 or the
    // drive root. A REG_EXPAND_SZ reference is not expanded, so bare4.exe survives. Empty data
    // plants nothing.
    const Case cases[] = {
        {"quoted with blanks", "\"" + scratch + "evil app\\q.exe\" -a", REG_SZ, scratch + "evil app\\q.exe", true},
        {"unquoted with a blank in a folder", scratch + "evil app\\u.exe -a", REG_SZ, scratch + "evil app\\u.exe",
         false},
        {"bare name in the Windows folder", "bare1.exe", REG_SZ, windowsDir + "bare1.exe", true},
        {"bare name in system32", "bare2.exe /x", REG_SZ, windowsDir + "system32\\bare2.exe", true},
        {"bare name in the drive root", "bare3.exe", REG_SZ, rootDir + "bare3.exe", true},
        {"unexpanded reference", "%windir%\\bare4.exe", REG_EXPAND_SZ, windowsDir + "bare4.exe", false},
        {"empty data", "", REG_SZ, "", false},
    };
    // A running total, because the quarantine folder keeps the files of earlier cases.
    size_t expectedQuarantined = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.plantedAt.empty())
            qbx::WriteFile(c.plantedAt, "x");
        qbx::SetRegString(HKEY_CURRENT_USER, kRun, "v", c.data, c.type);
        // RegKill returns true whenever the value existed, whether or not a file was found.
        EXPECT_TRUE(RegKill("v"));
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "v"));
        if (c.quarantined)
            ++expectedQuarantined;
        EXPECT_EQ(QuarantinedCount(), expectedQuarantined);
        if (!c.plantedAt.empty()) {
            // A quarantined file must be gone, and one that was not must still be there.
            EXPECT_EQ(qbx::FileThere(c.plantedAt), !c.quarantined);
        }
        std::string out = TakeOut();
        // Only the first console line is fixed, since later lines depend on the case.
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Deleted registry value \"v\"\n");
        // Drains the log so the next case starts clean.
        TakeLog();
        if (!c.plantedAt.empty())
            DeleteFileA(c.plantedAt.c_str());
    }
}

TEST_F(RunKeysTest, BareNameEndsARunningProgramInAnyFolder)
{
    qbx::RunningProgram running = qbx::StartPlanted(scratch + "anywhere\\barerun.exe");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "barerun", "barerun.exe");
    // No file of this bare name is planted in the system folders, yet the running process in
    // another folder is ended by file-name match, and nothing is quarantined.
    EXPECT_TRUE(RegKill("barerun"));
    EXPECT_TRUE(running.WaitEnded());
    EXPECT_EQ(TakeOut(), "Deleted registry value \"barerun\"\nbarerun.exe successfully terminated.\n");
}

TEST_F(RunKeysTest, SameNameUnderTwoKeysIsHandledPerKey)
{
    const std::string program = scratch + "twice.exe";
    qbx::WriteFile(program, "x");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "twice", program);
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRunOnce, "twice", program);
    // Keys are visited Run before RunOnce. HKCU Run quarantines the file first, so at HKLM RunOnce
    // only the value is deleted.
    EXPECT_TRUE(RegKill("twice"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "twice"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRunOnce, "twice"));
    EXPECT_EQ(TakeOut(), "Deleted registry value \"twice\"\n" + program + " quarantined\nDeleted registry value \"twice\"\n");
    EXPECT_EQ(TakeLog(), "RegKill(): Found HKCU\\" + kRun + "\\twice\nRegKill(): Removed HKCU\\" + kRun +
                             "\\twice\nRegKill(): \"Run\" key twice found, removing value \"" + program +
                             "\"\nFile::Quarantine(): attempting to quarantine " + program + "\nquarantine(): " +
                             program + " quarantined\nRegKill(): Found HKLM\\" + kRunOnce +
                             "\\twice\nRegKill(): Removed HKLM\\" + kRunOnce +
                             "\\twice\nRegKill(): \"Run\" key twice found, removing value \"" + program + "\"\n");
}

TEST_F(RunKeysTest, UnderBothHivesOfOneKeyTheUserDataCounts)
{
    qbx::WriteFile(scratch + "machine.exe", "m");
    qbx::WriteFile(scratch + "user.exe", "u");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "both", scratch + "machine.exe");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "both", scratch + "user.exe");
    // Both values are deleted before any quarantine, and the program acted on comes from the HKCU
    // data, read after HKLM. So machine.exe stays.
    EXPECT_TRUE(RegKill("both"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "both"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "both"));
    EXPECT_TRUE(qbx::FileThere(scratch + "machine.exe"));
    EXPECT_FALSE(qbx::FileThere(scratch + "user.exe"));
    EXPECT_EQ(TakeOut(), "Deleted registry value \"both\"\nDeleted registry value \"both\"\n" + scratch +
                             "user.exe quarantined\n");
}

TEST_F(RunKeysTest, NamesAreTakenLiterally)
{
    // "*", "?", blanks and a tab are ordinary characters of a value name; a "\"
    // makes the part before it a subkey.
    const std::vector<std::pair<std::string, std::string>> planted = {
        {kRun, "*amazingwin"}, {kRun, "?????????"}, {kRun, "two words"}, {kRun, "tab\there"}, {kRun + "\\sub", "deep"},
    };
    for (const auto& [key, name] : planted)
        qbx::SetRegString(HKEY_CURRENT_USER, key, name, "");
    // Lookup is literal: "amazingwin" does not match "*amazingwin", and "deep" alone does not
    // reach the subkey.
    EXPECT_FALSE(RegRunKeyExist("amazingwin"));
    EXPECT_FALSE(RegRunKeyExist("deep"));
    // "sub\\deep" splits into the subkey "sub" under Run and the value "deep".
    for (const char* name : {"*amazingwin", "?????????", "two words", "tab\there", "sub\\deep"}) {
        EXPECT_TRUE(RegRunKeyExist(name)) << name;
        EXPECT_TRUE(RegDeleteRunKey(name)) << name;
    }
    for (const auto& [key, name] : planted)
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, key, name)) << name;
    std::string out = TakeOut();
    // The console names only the value part, without the subkey.
    EXPECT_NE(out.find("Registry value \"deep\" removed.\n"), std::string::npos) << out;
}

TEST_F(RunKeysTest, LongDataDoesNotHideAValue)
{
    // 404 characters of data, more than MAX_PATH, must not make lookup or deletion miss the value.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "long", std::string(400, 'a') + ".exe");
    EXPECT_TRUE(RegRunKeyExist("long"));
    EXPECT_TRUE(RegKill("long"));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "long"));
    std::string log = TakeLog();
    // The log shows the data whole.
    EXPECT_NE(log.find("RegKill(): \"Run\" key long found, removing value \"" + std::string(400, 'a') + ".exe\"\n"),
              std::string::npos);
}

TEST_F(RunKeysTest, RegKillListHandlesOnlyTheNamesThatStandSomewhere)
{
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "listed2", "");
    const std::string names[] = {"listed1", "listed2", "listed3"};
    // A count of zero or below handles nothing and returns false.
    EXPECT_FALSE(RegKillList(names, 0));
    EXPECT_FALSE(RegKillList(names, -3));
    EXPECT_TRUE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "listed2"));
    // With a count of 1 only listed1 is tried, and it stands nowhere.
    EXPECT_FALSE(RegKillList(names, 1));
    // A count of 3 reaches listed2, which exists. The log shows an existence check followed by
    // RegKill.
    EXPECT_TRUE(RegKillList(names, 3));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "listed2"));
    EXPECT_EQ(TakeOut(), "Deleted registry value \"listed2\"\n");
    EXPECT_EQ(TakeLog(), "RegRunKeyExist(): Found HKCU\\" + kRun + "\\listed2\nRegKill(): Found HKCU\\" + kRun +
                             "\\listed2\nRegKill(): Removed HKCU\\" + kRun +
                             "\\listed2\nRegKill(): \"Run\" key listed2 found, removing value \"\"\n");
    // A second run finds nothing left.
    EXPECT_FALSE(RegKillList(names, 3));
}

TEST_F(RunKeysTest, UnknownNotifyKeysRegardCase)
{
    const std::string notify = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
    // With no Notify key at all, the result is empty.
    qbx::DeleteRegTree(HKEY_LOCAL_MACHINE, notify);
    EXPECT_TRUE(GetUnknownNotifyKeys().empty());
    // crypt32chain and termsrv are left out as known. CRYPTNET, in upper case, is reported, so
    // matching regards case.
    for (const char* sub : {"crypt32chain", "xyz", "CRYPTNET", "termsrv"})
        qbx::SetRegString(HKEY_LOCAL_MACHINE, notify + "\\" + sub, "DLLName", "x.dll");
    // The registry decides the enumeration order.
    std::list<std::string> unknown = GetUnknownNotifyKeys();
    // Upper case sorts before lower case, so CRYPTNET precedes xyz.
    unknown.sort();
    EXPECT_EQ(unknown, (std::list<std::string>{"CRYPTNET", "xyz"}));
    // Reading the Notify keys logs nothing.
    EXPECT_EQ(TakeLog(), "");
}

} // namespace
