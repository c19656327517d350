// Runs in a prefix that with-folder-links.sh seeds with folder links made on
// the Linux side; see that script for the layout.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/scenario.h"

namespace {

const std::string kTarget = "C:\\linked\\quarantine_target\\";
// A profile of its own, so that the other tests of the prefix keep a real
// quarantine folder on the user's Desktop.
const std::string kProfile = "C:\\linked\\qprofile";
const std::string kDesktop = kProfile + "\\Desktop\\";

// The Desktop's quarantine folder is a link to another folder (it could be
// system32): it counts as a folder that cannot be made. A listed value's
// program is deleted instead, and the folder the link leads to gets nothing.
TEST(QuarantineLink, AQuarantineFolderThatIsALinkIsNeverMovedInto)
{
    const std::string folder = kDesktop + "quibex_quarantine";
    ASSERT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        << "run through with-folder-links.sh";
    const std::string worm = "C:\\qbxworm\\worm.exe";
    qbx::WriteFile(worm, "MZ worm");
    qbx::SetRegString(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Tbsa", worm);

    qbx::RunOptions options;
    options.args = {"-u"};
    options.env["USERPROFILE"] = kProfile;
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(qbx::FileThere(worm));
    EXPECT_EQ(qbx::FolderEntries(kTarget + "*"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(qbx::ReadFile(kTarget + "keep.txt"), "keep");
    EXPECT_NE(run.out.find(qbx::Crlf("Error creating quarantine directory! falling back on delete method\n"
                                     "attempting to delete " + worm + "\n"
                                     "successfully deleted " + worm + "\n")),
              std::string::npos)
        << run.out;
    const std::string log = qbx::ReadFile(kDesktop + "Quibex.log");
    EXPECT_NE(log.find(qbx::Crlf("File::Quarantine(): attempting to quarantine " + worm + "\n"
                                 "quarantine(): Error creating quarantine directory. Using delete method instead\n"
                                 "del(): attempting to delete " + worm + "\n"
                                 "del(): successfully deleted " + worm + "\n")),
              std::string::npos)
        << log;
}

} // namespace
