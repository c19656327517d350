#include <windows.h>

#include <gtest/gtest.h>

#include "support/toolkit_fixture.h"
#include "toolkit/log.h"

namespace {

using LogFailure = qbx::ToolkitTest;

// A log that cannot be written is said once, at the first record that does
// not reach it; records the threshold drops try nothing and say nothing.
TEST_F(LogFailure, ALogThatCannotBeWrittenIsSaidOnce)
{
    qbx::MakeDirs(scratch + "a folder\\");
    qbx::WriteFile(scratch + "held.log", "");
    const std::string places[] = {
        scratch + "a folder",
        scratch + "no such folder\\run.log",
        scratch + "held.log",
    };
    qbx::RunningProgram holder = qbx::HoldFile(scratch + "held.log", 0);
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        Logger::GetInstance()->SetPath(place);
        WriteLog("detail", 3);
        EXPECT_EQ(TakeOut(), "");
        WriteLog("first", 1);
        EXPECT_EQ(TakeOut(), "Unable to write the log file " + place + "\n");
        WriteLog("second", 2);
        WriteLog("third", 1);
        EXPECT_EQ(TakeOut(), "");
    }
    EXPECT_FALSE(qbx::FileThere(scratch + "no such folder\\run.log"));

    // Every record tries the file again: once it is free, records land in it.
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, holder.Pid()));
    ASSERT_TRUE(TerminateProcess(process.get(), 0));
    ASSERT_TRUE(holder.WaitEnded());
    WriteLog("written", 1);
    EXPECT_EQ(qbx::ReadFile(scratch + "held.log"), "written\r\n");
    EXPECT_EQ(TakeOut(), "");
}

// A log name that is a second name of another file (a hard link): nothing is
// ever written into that file. A path the user chose is not written and said
// once; the program's own default name is removed and a new log started there.
TEST_F(LogFailure, ALogThatIsAHardLinkIsNeverWrittenThrough)
{
    const std::string other = scratch + "other\\hosts";
    const std::string contents = "127.0.0.1 localhost\r\n";
    qbx::WriteFile(other, contents);
    const std::string link = scratch + "Quibex.log";
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), other.c_str(), nullptr));
    ASSERT_EQ(qbx::LinkCount(link), 2u);

    Logger::GetInstance()->SetPath(link);
    WriteLog("first", 1);
    WriteLog("second", 2);
    EXPECT_EQ(TakeOut(), "Unable to write the log file " + link + "\n");
    EXPECT_EQ(qbx::ReadFile(other), contents);
    EXPECT_EQ(qbx::LinkCount(other), 2u);

    Logger::GetInstance()->SetDefaultPath(link);
    WriteLog("detail", 3);
    EXPECT_EQ(qbx::LinkCount(other), 2u);
    WriteLog("\n\nfirst", 1);
    WriteLog("second", 2);
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(qbx::ReadFile(other), contents);
    EXPECT_EQ(qbx::LinkCount(other), 1u);
    EXPECT_EQ(qbx::LinkCount(link), 1u);
    EXPECT_EQ(qbx::ReadFile(link), "Logger::Flush(): " + link +
                                       " was a link to another file: removed the link and started a new log\r\n"
                                       "\r\n\r\nfirst\r\nsecond\r\n");

    // Below the threshold the new log starts without saying why.
    ASSERT_TRUE(DeleteFileA(link.c_str()));
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), other.c_str(), nullptr));
    SetLogLevel(1);
    WriteLog("result", 1);
    EXPECT_EQ(qbx::ReadFile(link), "result\r\n");
    EXPECT_EQ(qbx::ReadFile(other), contents);
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(LogFailure, AWritableLogAndNoLogSayNothing)
{
    WriteLog("kept", 1);
    EXPECT_EQ(TakeLog(), "kept\n");
    Logger::GetInstance()->SetPath("");
    WriteLog("dropped", 1);
    EXPECT_EQ(TakeOut(), "");
}

// A system text with an insert ("%1 is not a valid Win32 application.") is
// given as it stands: no argument is read, and the text is not lost.
TEST(ErrorTextInsert, AnInsertInTheSystemTextIsKeptAsWritten)
{
    const std::string text = GetErrorText(ERROR_BAD_EXE_FORMAT);
    EXPECT_NE(text.find("%1"), std::string::npos) << text;
    SetLastError(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(GetLastErrorText(), text);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

} // namespace
