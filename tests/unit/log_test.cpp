#include <windows.h>

#include <gtest/gtest.h>

#include "support/scenario.h"
#include "toolkit/log.h"

namespace {

// The Logger is process-wide: every test gets its own file and puts the
// threshold and path back afterwards.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = qbx::MakeScratchDir();
        path = folder + "test.log";
        Logger::GetInstance()->SetLevel(2);
        Logger::GetInstance()->SetPath(path);
    }
    void TearDown() override
    {
        Logger::GetInstance()->SetPath("");
        Logger::GetInstance()->SetLevel(2);
        qbx::RemoveTree(folder);
    }
    std::string Contents() const { return qbx::FileThere(path) ? qbx::ReadFile(path) : std::string(); }

    std::string folder;
    std::string path;
};

TEST_F(LogTest, ThresholdTwoKeepsResultsAndErrorsOnly)
{
    WriteLog("result", 1);
    WriteLog("error", 2);
    WriteLog("detail", 3);
    WriteLog("trace", 4);
    EXPECT_EQ(Contents(), "result\r\nerror\r\n");
}

TEST_F(LogTest, ThresholdComparisonIsSigned)
{
    Logger::GetInstance()->SetLevel(-1);
    WriteLog("zero", 0);
    WriteLog("minus one", -1);
    WriteLog("minus two", -2);
    EXPECT_EQ(Contents(), "minus one\r\nminus two\r\n");
}

TEST_F(LogTest, HigherThresholdLetsDetailsThrough)
{
    Logger::GetInstance()->SetLevel(4);
    WriteLog("detail", 3);
    WriteLog("trace", 4);
    WriteLog("beyond", 5);
    EXPECT_EQ(Contents(), "detail\r\ntrace\r\n");
}

TEST_F(LogTest, EveryLineFeedReachesTheDiskAsCrLf)
{
    WriteLog("\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n", 1);
    WriteLog("", 1);
    WriteLog("already\r\n", 1);
    EXPECT_EQ(Contents(), "\r\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\r\n\r\n\r\nalready\r\r\n\r\n");
}

TEST_F(LogTest, RecordsAreAppendedToAnExistingFile)
{
    qbx::WriteFile(path, "earlier run\r\n");
    WriteLog("this run", 1);
    WriteLog("and more", 2);
    EXPECT_EQ(Contents(), "earlier run\r\nthis run\r\nand more\r\n");
}

TEST_F(LogTest, EachRecordIsOnDiskAtOnceAndTheFileIsNotHeldOpen)
{
    WriteLog("first", 1);
    EXPECT_EQ(Contents(), "first\r\n");
    // Nothing keeps the file open between records: it can be deleted now.
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    WriteLog("second", 1);
    EXPECT_EQ(Contents(), "second\r\n");
}

TEST_F(LogTest, NothingIsWrittenWithoutAPathAndNothingIsKeptForLater)
{
    Logger::GetInstance()->SetPath("");
    WriteLog("dropped", 1);
    EXPECT_FALSE(qbx::FileThere(path));
    Logger::GetInstance()->SetPath(path);
    WriteLog("kept", 1);
    EXPECT_EQ(Contents(), "kept\r\n");
}

TEST_F(LogTest, AMissingFolderLosesTheRecord)
{
    std::string missing = folder + "no such folder\\test.log";
    Logger::GetInstance()->SetPath(missing);
    WriteLog("lost", 1);
    EXPECT_FALSE(qbx::FileThere(missing));
    Logger::GetInstance()->SetPath(path);
    WriteLog("next", 1);
    EXPECT_EQ(Contents(), "next\r\n");
}

TEST_F(LogTest, AccessorsAndFlush)
{
    Logger* logger = Logger::GetInstance();
    EXPECT_EQ(logger, Logger::GetInstance());
    logger->SetLevel(3);
    EXPECT_EQ(logger->GetLevel(), 3);
    EXPECT_EQ(logger->GetPath(), path);

    logger->AddLine("one");
    logger->AddLine("two");
    EXPECT_EQ(Contents(), "");
    logger->Flush();
    EXPECT_EQ(Contents(), "one\r\ntwo\r\n");
    // Flush empties the waiting lines.
    logger->Flush();
    EXPECT_EQ(Contents(), "one\r\ntwo\r\n");
}

// The waiting lines go whether or not they reach a file.
TEST_F(LogTest, FlushToAFileThatCannotBeOpenedLosesTheWaitingLines)
{
    Logger::GetInstance()->SetPath(folder);   // a folder cannot be opened as a file
    Logger::GetInstance()->AddLine("lost");
    Logger::GetInstance()->Flush();
    Logger::GetInstance()->SetPath(path);
    Logger::GetInstance()->AddLine("kept");
    Logger::GetInstance()->Flush();
    EXPECT_EQ(Contents(), "kept\r\n");
}

TEST_F(LogTest, LogLastErrorWritesTheErrorTextAsARecord)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string text = GetLastErrorText();
    SetLastError(ERROR_FILE_NOT_FOUND);
    LogLastError(2);
    EXPECT_EQ(Contents(), text + "\r\n");
    SetLastError(ERROR_FILE_NOT_FOUND);
    LogLastError(3);
    EXPECT_EQ(Contents(), text + "\r\n");
}

// A failure logged first keeps its own error text for the record after it:
// opening the log file must not replace the last error.
TEST_F(LogTest, WritingARecordKeepsTheCallersLastError)
{
    const std::string text = GetErrorText(ERROR_SERVICE_DOES_NOT_EXIST);
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        WriteLog("OpenSCManager failed: " + GetLastErrorText(), level);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
        WriteLog("getServiceList(): Unable to get SCM Handle - " + GetLastErrorText(), level);
    }
    EXPECT_EQ(Contents(), "OpenSCManager failed: " + text + "\r\ngetServiceList(): Unable to get SCM Handle - " + text +
                              "\r\n");
}

// Machine data is written with its control characters escaped: nothing that an
// infection wrote into the registry can begin a line of its own in the log.
TEST(LogEscapes, ControlCharactersBecomeEscapes)
{
    struct Case {
        std::string data;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"C:\\windows\\new\\taskmgr.exe", "C:\\windows\\new\\taskmgr.exe"},
        {"\r\n127.0.0.1 www.update.microsoft.com\r\n", "\\r\\n127.0.0.1 www.update.microsoft.com\\r\\n"},
        {"a\tb", "a\\tb"},
        {"\n\n", "\\n\\n"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x01\x1b\x1f", "\\x01\\x1B\\x1F"},
        {"del\x7f", "del\\x7F"},
        // Blanks and the code page's upper half are text.
        {" ~\x80\xe9\xff", " ~\x80\xe9\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapeControls(c.data), c.shown);
    }
}

// The program's own layout keeps its line breaks at the start and the end of a
// message; every other control character in it is escaped.
TEST(LogEscapes, RecordsKeepTheirOwnLayoutOnly)
{
    struct Case {
        std::string message;
        std::string record;
    };
    const Case cases[] = {
        {"", ""},
        {"\n", "\n"},
        {"\n\nQuibex version: 1.0", "\n\nQuibex version: 1.0"},
        {"\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n", "\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n"},
        {std::string(58, '-') + "\n", std::string(58, '-') + "\n"},
        {"already\r\n", "already\r\n"},
        {"value \"x\r\n127.0.0.1 www.update.microsoft.com\" found",
         "value \"x\\r\\n127.0.0.1 www.update.microsoft.com\" found"},
        {"\nhead\ttail\x1b\n", "\nhead\\ttail\\x1B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(RecordText(c.message), c.record);
    }
}

TEST_F(LogTest, ControlCharactersInsideARecordReachTheDiskEscaped)
{
    WriteLog("RegKill(): \"Run\" key Tbsa found, removing value \"C:\\x.exe\r\n127.0.0.1 www.update.microsoft.com\"", 1);
    WriteLog("win.ini \"load\" value found, path: " + EscapeControls("C:\\y.exe\r\n127.0.0.1 host\r\n"), 1);
    EXPECT_EQ(Contents(), "RegKill(): \"Run\" key Tbsa found, removing value "
                          "\"C:\\x.exe\\r\\n127.0.0.1 www.update.microsoft.com\"\r\n"
                          "win.ini \"load\" value found, path: C:\\y.exe\\r\\n127.0.0.1 host\\r\\n\r\n");
}

// Only a plain file on disk with one name is the log's own. A reparse point
// (a symbolic link or junction, which Wine cannot make from Windows' side)
// or a second name counts as a link; a folder or a device is no log file.
TEST(LogFileJudgement, OnlyAPlainFileWithOneNameIsTheLogsOwn)
{
    struct Case {
        DWORD type;
        DWORD attributes;
        DWORD links;
        LogFileKind kind;
    };
    const Case cases[] = {
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, 1, LogFileKind::Own},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_NORMAL, 1, LogFileKind::Own},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 1, LogFileKind::Own},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, 2, LogFileKind::Link},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, 5, LogFileKind::Link},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, 0, LogFileKind::Link},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, LogFileKind::Link},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_REPARSE_POINT, 3, LogFileKind::Link},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY, 1, LogFileKind::NotAFile},
        {FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, LogFileKind::NotAFile},
        {FILE_TYPE_CHAR, 0, 1, LogFileKind::NotAFile},
        {FILE_TYPE_PIPE, 0, 1, LogFileKind::NotAFile},
        {FILE_TYPE_UNKNOWN, FILE_ATTRIBUTE_ARCHIVE, 1, LogFileKind::NotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.attributes << " " << c.links);
        EXPECT_EQ(JudgeLogFile(c.type, c.attributes, c.links), c.kind);
    }
}

TEST(ErrorText, SystemTextLosesItsFinalLineBreakOnly)
{
    SetLastError(ERROR_ACCESS_DENIED);
    std::string text = GetLastErrorText();
    EXPECT_FALSE(text.empty());
    ASSERT_GE(text.size(), 2u);
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text, GetErrorText(ERROR_ACCESS_DENIED));
}

TEST(ErrorText, CodeWithoutASystemTextGivesEmptyText)
{
    SetLastError(0x2fffffff);
    EXPECT_EQ(GetLastErrorText(), "");
    EXPECT_EQ(GetErrorText(0x2ffffffe), "");
}

TEST(ErrorText, DoesNotChangeTheLastError)
{
    SetLastError(ERROR_PATH_NOT_FOUND);
    std::string first = GetLastErrorText();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetLastErrorText(), first);
}

} // namespace
