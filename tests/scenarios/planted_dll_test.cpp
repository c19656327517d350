#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;

// The two DLLs the run uses that are not among Windows' known DLLs.
const char* const kPlantedNames[] = {"psapi.dll", "sfc.dll"};

// Wine loads its own DLLs unless told to prefer one of the same name from the
// search path, as Windows always does for a DLL that is not a known DLL.
void PreferPlantedDlls()
{
    for (const char* name : kPlantedNames) {
        std::string dll = name;
        qbx::SetRegString(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", dll.substr(0, dll.find('.')),
                          "native,builtin");
    }
}

// Windows 2000 and XP before SP2 look in the working folder right after the
// program's own folder; later versions only after the system folders.
void SearchWorkingFolderEarly()
{
    qbx::SetRegValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "SafeDllSearchMode",
                     REG_DWORD, std::string(4, '\0'));
}

void PlantDlls(const std::string& folder)
{
    for (const char* name : kPlantedNames)
        ASSERT_TRUE(CopyFileA((qbx::TestDir() + "planted.dll").c_str(), (folder + name).c_str(), FALSE))
            << folder << name << ": " << GetLastError();
}

TEST(PlantedDll, NeitherBesideTheProgramNorInTheWorkingFolderIsLoaded)
{
    struct Case {
        const char* where;
        bool besideProgram;   // else in the working folder
    };
    const Case cases[] = {{"beside the program", true}, {"in the working folder", false}};
    PreferPlantedDlls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string scratch = qbx::MakeScratchDir();
        std::string program = qbx::QuibexPath();
        qbx::RunOptions options;
        if (c.besideProgram) {
            program = scratch + "Quibex.exe";
            ASSERT_TRUE(CopyFileA(qbx::QuibexPath().c_str(), program.c_str(), FALSE)) << GetLastError();
        } else {
            options.workingDir = scratch;
            SearchWorkingFolderEarly();
        }
        PlantDlls(scratch);
        // A listed file, so that the guard asks the system's file protection
        // before the file goes into the quarantine.
        const std::string listed = qbx::WindowsDir() + "frmwrk32.exe";
        qbx::WriteFile(listed, "listed");

        qbx::RunResult run = qbx::RunQuibexAt(program, options);

        for (const char* name : kPlantedNames)
            EXPECT_FALSE(qbx::FileThere(scratch + name + ".loaded")) << name << " was loaded";
        EXPECT_FALSE(qbx::FileThere(listed));
        EXPECT_EQ(qbx::MaskVersion(run.out), qbx::ExpectedRun("", listed + " quarantined\n"));
        EXPECT_EQ(qbx::FindingRecords(qbx::ReadLog()),
                  Crlf(listed + " found, attempting to remove...\nquarantine(): " + listed + " quarantined\n"));
        DeleteFileA(qbx::LogPath().c_str());
    }
}

} // namespace
