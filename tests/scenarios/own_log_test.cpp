#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"

// The run writes its log only into a plain file of its own, and nothing that
// an infection wrote into the registry can start a line of its own there:
// a hosts file, say, that the log reached would map the names of that line.

namespace {

using qbx::MaskVersion;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
// Stands in for C:\Windows\system32\drivers\etc\hosts, outside Windows' folders.
const std::string kPlanted = "C:\\qbxlog\\";
const std::string kHostsContents = "127.0.0.1 localhost\r\n::1 localhost\r\n";

void ExpectRecord(const std::string& log, const std::string& record)
{
    EXPECT_NE(log.find("\r\n" + record + "\r\n"), std::string::npos) << record << "\n--- log:\n" << log;
}

// The Desktop's Quibex.log is a second name of another file: of a stand-in
// for the hosts file, and of the worm's own program that a listed value
// names. The other file is never written, the name alone is removed, and the
// run keeps its log in a new file there; the worm is no longer taken for the
// log and goes into the quarantine.
TEST(OwnLog, ADefaultLogThatIsAHardLinkIsReplaced)
{
    struct Case {
        std::string target;
        std::string contents;
        bool namedByListedValue;
    };
    const Case cases[] = {
        {kPlanted + "hosts", kHostsContents, false},
        {kPlanted + "worm.exe", "MZ worm", true},
    };
    const std::string log = qbx::LogPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        qbx::WriteFile(c.target, c.contents);
        if (c.namedByListedValue)
            qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Tbsa", c.target);
        ASSERT_TRUE(CreateHardLinkA(log.c_str(), c.target.c_str(), nullptr));
        ASSERT_EQ(qbx::LinkCount(c.target), 2u);

        qbx::RunOptions options;
        options.args = {"-u"};
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.out.find("Unable to write the log file"), std::string::npos) << run.out;
        EXPECT_EQ(qbx::LinkCount(log), 1u);
        const std::string records = qbx::ReadLog();
        const std::string note = "Logger::Flush(): " + log +
                                 " was a link to another file: removed the link and started a new log\r\n";
        EXPECT_EQ(records.find(note + "\r\n\r\nQuibex version: "), 0u) << records;
        EXPECT_NE(records.find(qbx::kClosingRecords), std::string::npos) << records;
        EXPECT_EQ(records.find(note, note.size()), std::string::npos) << records;

        if (c.namedByListedValue) {
            ExpectRecord(records, "File::Quarantine(): attempting to quarantine " + c.target);
            EXPECT_FALSE(qbx::FileThere(c.target));
            EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"worm.exe"});
            const std::vector<std::string> moved =
                qbx::FolderEntries(qbx::DesktopDir() + "quibex_quarantine\\*_worm.exe.bak");
            ASSERT_EQ(moved.size(), 1u);
            EXPECT_EQ(qbx::ReadFile(qbx::DesktopDir() + "quibex_quarantine\\" + moved[0]), c.contents);
            ExpectRecord(records, "quarantine(): " + c.target + " quarantined");
            EXPECT_EQ(records.find("is this program's log file"), std::string::npos) << records;
        } else {
            EXPECT_EQ(qbx::ReadFile(c.target), c.contents);
            EXPECT_EQ(qbx::LinkCount(c.target), 1u);
            EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>());
        }
        DeleteFileA(log.c_str());
    }
}

// A log path given with -l that is a second name of another file is not
// written: the run says so once, as for any log it cannot write, and leaves
// both names as they were.
TEST(OwnLog, AChosenLogThatIsAHardLinkIsNotWritten)
{
    const std::string target = kPlanted + "hosts";
    const std::string chosen = kPlanted + "chosen.log";
    qbx::WriteFile(target, kHostsContents);
    ASSERT_TRUE(CreateHardLinkA(chosen.c_str(), target.c_str(), nullptr));

    qbx::RunOptions options;
    options.args = {"-l", chosen};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(MaskVersion(run.out), qbx::kBanner +
                                        qbx::Crlf("Unable to write the log file " + chosen + "\n") +
                                        qbx::kPrivilegeLines + qbx::kSearchLines + qbx::kClosingLines +
                                        qbx::kEnterPrompt);
    EXPECT_EQ(qbx::ReadFile(target), kHostsContents);
    EXPECT_EQ(qbx::LinkCount(chosen), 2u);
    EXPECT_FALSE(qbx::FileThere(qbx::LogPath()));
}

// A listed value and a win.ini value whose data hold line breaks around a
// hosts line: each record keeps the data on its own line, escaped.
TEST(OwnLog, LineBreaksInMachineDataStayInTheirRecord)
{
    const std::string injected = "\r\n127.0.0.1 www.update.microsoft.com\r\n";
    const std::string shown = "\\r\\n127.0.0.1 www.update.microsoft.com\\r\\n";
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Tbsa", "\"" + kPlanted + "evil.exe" + injected + "\" -x");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", kPlanted + "load.exe" + injected);

    qbx::RunOptions options;
    options.args = {"-u"};
    qbx::RunResult run = qbx::RunQuibex(options);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, "Tbsa"));
    EXPECT_EQ(qbx::GetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load"), "");

    const std::string log = qbx::ReadLog();
    EXPECT_EQ(log.find("\n127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find('\r' + std::string("127.0.0.1")), std::string::npos) << log;
    ExpectRecord(log, "win.ini \"load\" value found, path: " + kPlanted + "load.exe" + shown);
    ExpectRecord(log, "quarantine(): Attemtped to Quarantine nonexistent file " + kPlanted + "load.exe" + shown);
    ExpectRecord(log, "RegKill(): \"Run\" key Tbsa found, removing value \"" + kPlanted + "evil.exe" + shown + "\"");
    // The program's own layout keeps its empty lines.
    EXPECT_EQ(log.find("\r\n\r\nQuibex version: "), 0u) << log;
    EXPECT_NE(log.find(qbx::kSearchRecord), std::string::npos) << log;
    EXPECT_NE(log.find(qbx::kClosingRecords), std::string::npos) << log;
}

} // namespace
