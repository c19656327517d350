#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/privacy_danger.h"
#include "support/toolkit_fixture.h"

namespace {

std::string Page()
{
    return qbx::WindowsDir() + "privacy_danger\\index.htm";
}

// The notice, byte for byte.
std::string Notice()
{
    return "Desktop background file " + qbx::WindowsDir() +
           "privacy_danger\\index.htm quarantined by Quibex: \r\n"
           "<a href=\"http://www.quibex.example/\">http://www.quibex.example/</a><br />\r\n"
           "\r\n"
           "\r\n"
           "Please note: this is simply to notify you that the file has been removed as a likely \r\n"
           "malware component. You can edit your Desktop settings by right clicking the Desktop and \r\n"
           "selecting Properties, then the Desktop tab, and choosing an image or color of your preference.\r\n";
}

using PrivacyDangerTest = qbx::ToolkitTest;

TEST_F(PrivacyDangerTest, NoPage)
{
    SetLogLevel(4);
    EXPECT_TRUE(RemovePrivacyDanger());
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_FALSE(qbx::DirThere(qbx::WindowsDir() + "privacy_danger"));
}

TEST_F(PrivacyDangerTest, ThePageIsQuarantinedAndANoticeTakesItsPlace)
{
    qbx::WriteFile(Page(), "<html><script>evil()</script></html>");
    EXPECT_TRUE(RemovePrivacyDanger());
    EXPECT_EQ(qbx::ReadFile(Page()), Notice());
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"index.htm"});
    EXPECT_EQ(TakeOut(), Page() + " quarantined\n");
    EXPECT_EQ(TakeLog(), "quarantine(): " + Page() + " quarantined\n");

    // A later run takes the notice for the page: it goes too, and a fresh one
    // is written.
    EXPECT_TRUE(RemovePrivacyDanger());
    EXPECT_EQ(qbx::ReadFile(Page()), Notice());
    EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"index.htm", "index.htm"}));
}

// The page's move waits for the restart: writing the notice now would put the
// notice in the quarantine in its place and leave nothing after the restart.
TEST_F(PrivacyDangerTest, APageInUseIsLeftForTheRestart)
{
    const std::string page = "<html>in use</html>";
    qbx::WriteFile(Page(), page);
    {
        UniqueFile held(CreateFileA(Page().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.is_valid());
        EXPECT_TRUE(RemovePrivacyDanger());
    }
    EXPECT_EQ(qbx::ReadFile(Page()), page);
    EXPECT_EQ(TakeOut(), "Error quaranting " + Page() + ". Please run the tool in Safe Mode\n" + Page() +
                             " will be quarantined on reboot\n");
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "\\??\\" + Page());
}

} // namespace
