#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/toolkit_fixture.h"
#include "toolkit/file_guard.h"

namespace {

using ProtectionQuery = qbx::ToolkitTest;

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                     static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length));
    return wide;
}

std::vector<std::wstring> Only(const std::string& path)
{
    return {Wide(path)};
}

// The system's file protection compares text on XP and 2003, so every
// spelling of a file must reach it as the one full long path that Windows
// keeps in its list. Wine's SfcIsFileProtected answers FALSE to everything:
// the texts asked are the fixture.
TEST_F(ProtectionQuery, EverySpellingOfAFileAsksWithItsFullLongPath)
{
    const std::string folder = scratch + "Program Folder Name\\";
    const std::string path = folder + "Long Program Name.exe";
    qbx::WriteFile(path, "x");
    char shortBuffer[MAX_PATH];
    DWORD shortLength = GetShortPathNameA(path.c_str(), shortBuffer, MAX_PATH);
    ASSERT_GT(shortLength, 0u);
    ASSERT_LT(shortLength, static_cast<DWORD>(MAX_PATH));
    const std::string shortPath(shortBuffer, shortLength);
    ASSERT_NE(shortPath, path);

    std::string slashed = path;
    for (char& c : slashed) {
        if (c == '\\')
            c = '/';
    }
    const std::string spellings[] = {
        path,
        shortPath,
        "\\\\?\\" + path,
        "\\??\\" + path,
        "\\\\?\\" + shortPath,
        slashed,
        folder + "..\\Program Folder Name\\.\\Long Program Name.exe",
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(ProtectionQueries(spelling), Only(path));
    }
    EXPECT_EQ(TakeLog(), "");
}

// A file that is not there is asked about as written, made full and without
// the prefixes: the protection knows files that Windows has taken away.
TEST_F(ProtectionQuery, AMissingFileIsAskedWithItsFullPath)
{
    const struct {
        std::string given;
        std::string asked;
    } cases[] = {
        {scratch + "gone.exe", scratch + "gone.exe"},
        {"\\\\?\\" + scratch + "gone.exe", scratch + "gone.exe"},
        {"\\??\\" + scratch + "gone.exe", scratch + "gone.exe"},
        {scratch + "none\\..\\gone.exe", scratch + "gone.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ProtectionQueries(c.given), Only(c.asked));
    }
}

} // namespace
