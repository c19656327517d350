/*
 * Checks that SystemLibraryPath builds the path inside the folder GetSystemDirectoryA reports, and
 * that LoadSystemLibrary loads that exact file (compared without case). A name absent from that
 * folder gives an invalid handle.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/toolkit_fixture.h"
#include "toolkit/system_library.h"

namespace {

using SystemLibrary = qbx::ToolkitTest;

std::string LoadedFrom(HMODULE module)
{
    char path[MAX_PATH];
    // The returned count excludes the terminator, so the string is cut at that count.
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

TEST_F(SystemLibrary, ComesFromTheSystemFolderThatWindowsReports)
{
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string expected = std::string(folder, length) + "\\sfc.dll";
    EXPECT_EQ(SystemLibraryPath("sfc.dll"), expected);

    UniqueLibrary sfc = LoadSystemLibrary("sfc.dll");
    ASSERT_TRUE(sfc.is_valid()) << GetLastError();
    EXPECT_EQ(_stricmp(LoadedFrom(sfc.get()).c_str(), expected.c_str()), 0) << LoadedFrom(sfc.get());
    EXPECT_FALSE(LoadSystemLibrary("qbx-not-a-system-dll.dll").is_valid());
}

} // namespace
