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
