/*
 * An HTML page in the privacy_danger folder with a background image is replaced in place by a
 * plain notice naming that page, while a copy goes into the quarantine under its own name. Console
 * and log each report exactly one quarantine line.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

TEST(PrivacyDanger, ThePageBecomesANotice)
{
    const std::string page = qbx::WindowsDir() + "privacy_danger\\index.htm";
    qbx::WriteFile(page, "<html><body background=\"danger.jpg\"></body></html>");
    qbx::RunResult run = qbx::RunQuibex();
    // The notice ends every line in CRLF, including the blank ones, and some lines carry a
    // trailing space before the break. It embeds the page's own full path.
    EXPECT_EQ(qbx::ReadFile(page),
              "Desktop background file " + qbx::WindowsDir() +
                  "privacy_danger\\index.htm quarantined by Quibex: \r\n"
                  "<a href=\"http://www.quibex.example/\">http://www.quibex.example/</a><br />\r\n"
                  "\r\n"
                  "\r\n"
                  "Please note: this is simply to notify you that the file has been removed as a likely \r\n"
                  "malware component. You can edit your Desktop settings by right clicking the Desktop and \r\n"
                  "selecting Properties, then the Desktop tab, and choosing an image or color of your preference.\r\n");
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"index.htm"});
    EXPECT_EQ(FindingLines(run.out), Crlf(page + " quarantined\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()), Crlf("quarantine(): " + page + " quarantined\n"));
}

} // namespace
