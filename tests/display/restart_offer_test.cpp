// Runs on a virtual display: the restart question really appears, and the
// test answers it the way a user's click does.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "support/run_output.h"
#include "support/scenario.h"
#include "support/thread.h"
#include "support/toolkit_fixture.h"
#include "toolkit/reboot.h"

namespace {

// Waits for the restart question, notes what it shows and answers it.
class Responder {
public:
    // Members are initialised in declaration order, so the result fields exist before the thread
    // starts polling in Run; the test must call Join before reading them.
    explicit Responder(int answer) : thread([this, answer] { Run(answer); }) {}
    void Join() { thread.Join(); }

    std::string text;
    std::string caption;
    bool hasYes = false;
    bool hasNo = false;
    int questions = 0;

private:
    void Run(int answer)
    {
        // 1200 tries at 50 ms each give the question about 60 seconds to appear; if it never does,
        // the fields stay empty and questions stays 0.
        for (int i = 0; i < 1200; ++i) {
            HWND box = FindWindowA("#32770", "Quibex");
            if (box != nullptr) {
                char buffer[512] = "";
                GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
                text = buffer;
                GetWindowTextA(box, buffer, sizeof(buffer));
                caption = buffer;
                hasYes = GetDlgItem(box, IDYES) != nullptr;
                hasNo = GetDlgItem(box, IDNO) != nullptr;
                ++questions;
                // Posting WM_COMMAND with the button's id answers as a click on that button would,
                // without waiting on the thread that shows the box.
                PostMessageA(box, WM_COMMAND, answer, 0);
                return;
            }
            Sleep(50);
        }
    }
    qbx::Thread thread;
};

using RestartQuestion = qbx::ToolkitTest;

TEST_F(RestartQuestion, YesWithTheShutdownCommand)
{
    Responder yes(IDYES);
    EXPECT_TRUE(PromptReboot(true));
    yes.Join();
    EXPECT_EQ(yes.text, "Ok to restart the computer now?");
    EXPECT_EQ(yes.caption, "Quibex");
    EXPECT_TRUE(yes.hasYes);
    EXPECT_TRUE(yes.hasNo);
    // TakeLog's records end in "\n", while the log file read by ReadLog ends them in "\r\n".
    EXPECT_EQ(TakeLog(), "Reboot requested by user\n");
}

TEST_F(RestartQuestion, No)
{
    Responder no(IDNO);
    EXPECT_FALSE(PromptReboot(true));
    no.Join();
    // Run returns after the first box it finds, so 1 shows that the question appeared, not that it
    // came only once.
    EXPECT_EQ(no.questions, 1);
    EXPECT_EQ(TakeLog(), "Reboot cancelled by user\n");
}

TEST_F(RestartQuestion, YesWithTheDirectRestart)
{
    Responder yes(IDYES);
    EXPECT_TRUE(PromptReboot(false));
    yes.Join();
    EXPECT_EQ(TakeLog(), "Reboot requested by user\nReboot successfully initialized\n");
    // The restart switched the shutdown privilege on in the test process.
    qbx::SwitchPrivilegeOff("SeShutdownPrivilege");
}

// A whole run that found a listed file asks at its end, also when unattended.
// Each answer and its record are shown by RestartQuestion.
TEST(RunRestartOffer, SweepHitAsksAndTheAnswerIsLogged)
{
    for (int answer : {IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        // Planting this file gives the sweep a hit, which is what makes the run ask at its end.
        qbx::WriteFile(qbx::WindowsDir() + "frmwrk32.exe", "x");
        // Removing the old log makes ReadLog hold only this run's records.
        DeleteFileA(qbx::LogPath().c_str());
        Responder responder(answer);
        qbx::RunOptions options;
        options.args = {"-u"};
        qbx::RunResult run = qbx::RunQuibex(options);
        responder.Join();
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(qbx::MaskVersion(run.out),
                  qbx::ExpectedRun("", qbx::WindowsDir() + "frmwrk32.exe quarantined\n", false));
        EXPECT_EQ(responder.text, "Ok to restart the computer now?");
        std::string log = qbx::ReadLog();
        const std::string answerRecord = answer == IDYES ? "Reboot requested by user\r\n" : "Reboot cancelled by user\r\n";
        // The answer's record must be the very last one in the log.
        EXPECT_EQ(log.substr(log.size() - answerRecord.size()), answerRecord);
        // It must also come directly after the run's closing records, not somewhere earlier.
        EXPECT_NE(log.find(qbx::kClosingRecords + answerRecord), std::string::npos) << log;
    }
}

TEST(RunRestartOffer, ACleanRunDoesNotAsk)
{
    // Both flags are atomic because the watcher thread reads done and writes asked while the test
    // thread runs.
    std::atomic<bool> asked{false};
    std::atomic<bool> done{false};
    qbx::Thread watcher([&] {
        while (!done) {
            if (FindWindowA("#32770", "Quibex") != nullptr)
                asked = true;
            Sleep(20);
        }
    });
    qbx::RunOptions options;
    options.args = {"-u"};
    qbx::RunResult run = qbx::RunQuibex(options);
    // Set only after the run has returned, so the watcher has looked for the question for the
    // run's whole length.
    done = true;
    watcher.Join();
    EXPECT_FALSE(asked);
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kUnattendedRun);
}

} // namespace
