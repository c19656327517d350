#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

// Windows' hives and boot store, named by the user's own autostart values:
// the values go, and the files stay where they are, not even handed to the
// restart, which would carry out the move before Windows loads its hives.

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kHiveList = "SYSTEM\\CurrentControlSet\\Control\\hivelist";
const std::string kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The kernel's name of the volume behind drive C:, as hivelist writes it.
std::string DeviceOfDriveC()
{
    char target[MAX_PATH] = {};
    if (QueryDosDeviceA("C:", target, sizeof(target)) == 0)
        return "";
    return target;
}

struct RegistryFile {
    const char* valueName;   // a name of the autostart value list, in the list's order
    std::string path;        // where the file stands
    std::string named;       // how the value's data names it
    std::string linkOf;      // the file that this one is a second name of, made with a hard link
};

std::vector<RegistryFile> RegistryFiles()
{
    const std::string windows = qbx::WindowsDir();
    const std::string profile = qbx::Env("USERPROFILE") + "\\";
    const std::string config = windows + "system32\\config\\";
    return {
        {"Tbsa", config + "SOFTWARE", config + "SOFTWARE", {}},
        {"Deddr", config + "SAM", "\\\\?\\" + config + "SAM", {}},
        {"Qnuroxazivazove", "C:\\Boot\\BCD", "C:\\BOOT\\bcd.", {}},
        {"Jzckkd", "C:\\EFI\\Microsoft\\Boot\\BCD", "C:\\EFI\\Microsoft\\Boot\\BCD", {}},
        {"Framework Windows", profile + "NTUSER.DAT", profile + "ntuser.dat", {}},
        {"Bximigame", profile + "AppData\\Local\\Microsoft\\Windows\\UsrClass.dat",
         profile + "AppData\\Local\\Microsoft\\Windows\\UsrClass.dat", {}},
        // Only hivelist says what this one is.
        {"90e05e89", "C:\\qbxhives\\qbx.hiv", "C:\\qbxhives\\qbx.hiv", {}},
        // A profile that only ProfileList names.
        {"eomfvcv1wmheethhxg", "C:\\qbxprofile\\NTUSER.DAT", "C:\\qbxprofile\\NTUSER.DAT", {}},
        // A machine hive under a name of the infection's choosing.
        {"ljpyvhdqbyrcy76o8essr3hfei9hek65jfm", "C:\\qbxlinks\\setup.dat", "C:\\qbxlinks\\setup.dat",
         config + "SOFTWARE"},
    };
}

struct Case {
    const char* name;
    bool held;            // each file held open with no sharing, as Windows holds its hives
    bool folderBlocked;   // a file in the place of the quarantine folder: deletion would follow
};

// Names the case in the test's name as CTest lists it.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class RegistryAndBootFiles : public testing::TestWithParam<Case> {};

TEST_P(RegistryAndBootFiles, StayWhereTheyAreAndTheValuesGo)
{
    const Case& c = GetParam();
    const std::vector<RegistryFile> files = RegistryFiles();
    // Wine keeps its registry outside drive C: and has neither a boot store
    // nor user hives, and its hivelist is empty; stand-in files take the
    // places where Windows has them.
    std::vector<std::string> contents;
    for (const RegistryFile& file : files) {
        if (!file.linkOf.empty()) {
            qbx::MakeDirs(file.path.substr(0, file.path.rfind('\\') + 1));
            ASSERT_TRUE(CreateHardLinkA(file.path.c_str(), file.linkOf.c_str(), nullptr)) << GetLastError();
        } else if (!qbx::FileThere(file.path)) {
            qbx::WriteFile(file.path, "hive " + file.path);
        }
        contents.push_back(qbx::ReadFile(file.path));
        ASSERT_FALSE(contents.back().empty()) << file.path;
    }
    const std::string device = DeviceOfDriveC();
    ASSERT_EQ(device.compare(0, 8, "\\Device\\"), 0) << device;
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kHiveList, "\\REGISTRY\\MACHINE\\QBXHIVE", device + "\\qbxhives\\qbx.hiv");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kHiveList, "\\REGISTRY\\MACHINE\\QBXEMPTY", "");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kProfileList + "\\S-1-5-21-1-2-3-1001", "ProfileImagePath",
                      "%SystemDrive%\\qbxprofile", REG_EXPAND_SZ);
    for (const RegistryFile& file : files)
        qbx::SetRegString(HKEY_CURRENT_USER, kRun, file.valueName, "\"" + file.named + "\"");
    const std::string blocker = qbx::DesktopDir() + "quibex_quarantine";
    if (c.folderBlocked)
        qbx::WriteFile(blocker, "in the way");
    std::vector<qbx::RunningProgram> holders;
    if (c.held) {
        // A second name shares its file's holder.
        for (const RegistryFile& file : files) {
            if (file.linkOf.empty())
                holders.push_back(qbx::HoldFile(file.path, 0));
        }
    }

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    // The files are read back once their holders have ended.
    std::vector<UniqueHandle> ended;
    for (const qbx::RunningProgram& holder : holders) {
        EXPECT_TRUE(holder.Running());
        ended.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, holder.Pid()));
    }
    holders.clear();
    for (const UniqueHandle& process : ended)
        EXPECT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);

    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(qbx::ReadFile(files[i].path), contents[i]) << files[i].path;
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, files[i].valueName)) << files[i].valueName;
    }
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    if (c.folderBlocked)
        EXPECT_EQ(qbx::ReadFile(blocker), "in the way");
    else
        EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());

    std::string lines;
    std::string records;
    for (const RegistryFile& file : files) {
        const std::string place = "HKCU\\" + kRun + "\\" + file.valueName;
        lines += "Deleted registry value \"" + std::string(file.valueName) + "\"\n";
        records += "RegRunKeyExist(): Found " + place + "\nRegKill(): Found " + place + "\nRegKill(): Removed " +
                   place + "\nRegKill(): \"Run\" key " + file.valueName + " found, removing value \"" + file.named +
                   "\"\nFile::Quarantine(): " + file.named + " is a Windows registry or boot file, not quarantined\n";
    }
    EXPECT_EQ(FindingLines(run.out), Crlf(lines));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()), Crlf(records));
}

INSTANTIATE_TEST_SUITE_P(HiveFiles, RegistryAndBootFiles,
                         testing::Values(Case{"Free", false, false}, Case{"Held", true, false},
                                         Case{"FreeWithoutQuarantineFolder", false, true},
                                         Case{"HeldWithoutQuarantineFolder", true, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The 9x family keeps its registry in the Windows folder.
TEST(HiveFiles, TheNineXFamilysRegistryStaysInTheWindowsFolder)
{
    qbx::SetWineVersionForQuibex("win98");
    const std::string windows = qbx::WindowsDir();
    qbx::MakeDirs(windows + "Desktop\\");
    const RegistryFile files[] = {
        {"Tbsa", windows + "SYSTEM.DAT", windows + "SYSTEM.DAT", {}},
        {"Deddr", windows + "USER.DAT", windows + "user.dat", {}},
    };
    for (const RegistryFile& file : files) {
        qbx::WriteFile(file.path, "hive " + file.path);
        qbx::SetRegString(HKEY_CURRENT_USER, kRun, file.valueName, file.named);
    }

    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(run.exitCode, 0u);
    std::string records;
    for (const RegistryFile& file : files) {
        EXPECT_EQ(qbx::ReadFile(file.path), "hive " + file.path);
        EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, file.valueName)) << file.valueName;
        const std::string place = "HKCU\\" + kRun + "\\" + file.valueName;
        records += "RegRunKeyExist(): Found " + place + "\nRegKill(): Found " + place + "\nRegKill(): Removed " +
                   place + "\nRegKill(): \"Run\" key " + file.valueName + " found, removing value \"" + file.named +
                   "\"\nFile::Quarantine(): " + file.named + " is a Windows registry or boot file, not quarantined\n";
    }
    EXPECT_EQ(qbx::PendingRenames(), std::vector<std::string>());
    EXPECT_FALSE(qbx::DirThere(windows + "Desktop\\quibex_quarantine"));
    EXPECT_EQ(FindingRecords(qbx::ReadFile(windows + "Desktop\\Quibex.log")), Crlf(records));
}

} // namespace
