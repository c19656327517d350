// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/toolkit_fixture.h"
#include "toolkit/file_guard.h"

namespace {

using ProtectionQueryThroughLink = qbx::ToolkitTest;

// On XP and 2003 the file protection compares text, and a path through a
// folder link is not the one in its list: where Windows tells the final path
// of the open file, that is asked too.
TEST_F(ProtectionQueryThroughLink, AsksWithThePathAsWrittenAndWithTheFinalPath)
{
    const DWORD attributes = GetFileAttributesA("C:\\linked\\toplink");
    ASSERT_EQ(attributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        << "run through with-folder-links.sh";
    const std::vector<std::wstring> expected = {L"C:\\linked\\toplink\\keep.txt", L"C:\\linked\\target\\keep.txt"};
    for (const char* spelling : {"C:\\linked\\toplink\\keep.txt", "\\\\?\\C:\\linked\\toplink\\keep.txt",
                                 "C:/linked/walk/../toplink/keep.txt"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(ProtectionQueries(spelling), expected);
    }
    // Through no link, the final path reads as the full long path.
    EXPECT_EQ(ProtectionQueries("C:\\linked\\target\\keep.txt"),
              std::vector<std::wstring>{L"C:\\linked\\target\\keep.txt"});
}

} // namespace
