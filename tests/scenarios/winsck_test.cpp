/*
 * Scenario tests for the winsck/wgav removal and its neighbouring service and bogus-file findings.
 * Each test plants services, files or a Run value, runs the program once with qbx::RunQuibex, and
 * then checks three things: what is left on the machine, the finding lines of its output, and the
 * finding records of its log. Expected text is built with "\n" and converted by Crlf, so each
 * EXPECT_EQ compares the whole block in order. KillServiceLines builds the output block for one
 * removed service. CheckDetectionPathAlone shares the checks of the three single-find tests.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "support/run_output.h"
#include "support/scenario.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kSocketDriver = "Microsoft (R) Windows TCP/IP Socket Driver";

// Builds the expected output for one service removal. stopped=false drops the "stopped" line for
// services that were only installed and never started, and an empty program drops the final
// quarantine line. For example, ("x", "", false) starts at "x service disabled" and ends at the
// "Attempting to quarantine" line.
std::string KillServiceLines(const std::string& name, const std::string& program, bool stopped = true)
{
    return (stopped ? name + " service stopped\n" : std::string()) + name +
           " service disabled\n"
           "Please reboot for changes to take effect\n" +
           name +
           " service deleted\n"
           "Please reboot for changes to take effect\n"
           "Attempting to quarantine \"" +
           name + "\" service executable\n" + (program.empty() ? std::string() : program + " quarantined\n");
}

TEST(Winsck, TheWgavFileAloneStartsTheSpecialRemoval)
{
    const std::string wgav = qbx::WindowsDir() + "wgav.exe";
    qbx::WriteFile(wgav, "x");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::FileThere(wgav));
    // Only the deletion lines reach the output; the special-removal header appears only in the log
    // records checked next.
    EXPECT_EQ(FindingLines(run.out), Crlf("attempting to delete " + wgav + "\nsuccessfully deleted " + wgav + "\n"));
    // The log's last line, "Reboot cancelled by user\r\n", is 26 characters long, which is why the
    // check below takes the last 26.
    std::string log = qbx::ReadLog();
    EXPECT_EQ(FindingRecords(log), Crlf("winsck/wgav services found. Attempting special removal\ndel(): attempting to "
                                        "delete " + wgav + "\ndel(): successfully deleted " + wgav + "\n"));
    // The finding asks for a restart at the end; without a display that is No.
    EXPECT_EQ(log.substr(log.size() - 26), "Reboot cancelled by user\r\n");
}

// Each of the three finds on its own starts the special removal, which then
// removes whatever of the three is there.
void CheckDetectionPathAlone(const std::function<void()>& plant, const std::string& findings)
{
    const std::string csrss = qbx::WindowsDir() + "system32\\winsock\\csrss.exe";
    // The plant runs inside the helper so every variant is checked against the same three
    // leftovers below.
    plant();
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_EQ(FindingLines(run.out), Crlf(findings));
    std::string records = FindingRecords(qbx::ReadLog());
    // find rather than EXPECT_EQ, because what follows the header depends on which of the three
    // was planted; the records are streamed so a failure shows them.
    EXPECT_NE(records.find("winsck/wgav services found. Attempting special removal\r\n"), std::string::npos)
        << records;
    EXPECT_FALSE(qbx::ServiceThere("winsck"));
    EXPECT_FALSE(qbx::ServiceThere("wgav"));
    EXPECT_FALSE(qbx::FileThere(csrss));
}

TEST(Winsck, TheWinsckServiceAlone)
{
    // The service's program path does not exist, so no file is deleted and no finding line is
    // expected.
    CheckDetectionPathAlone([] { qbx::InstallService("winsck", "winsck", "C:\\nowhere\\winsck.exe"); }, "");
}

TEST(Winsck, TheWgavServiceAlone)
{
    CheckDetectionPathAlone([] { qbx::InstallService("wgav", "wgav", "C:\\nowhere\\wgav.exe"); }, "");
}

TEST(Winsck, TheCsrssFileAlone)
{
    const std::string csrss = qbx::WindowsDir() + "system32\\winsock\\csrss.exe";
    CheckDetectionPathAlone([&] { qbx::WriteFile(csrss, "x"); },
                            "attempting to delete " + csrss + "\nsuccessfully deleted " + csrss + "\n");
}

TEST(Winsck, ServicesProgramsFilesAndTheValue)
{
    const std::string csrss = qbx::WindowsDir() + "system32\\winsock\\csrss.exe";
    const std::string wgav = qbx::WindowsDir() + "wgav.exe";
    // Both services are planted and started, so the program meets them running. The "refuse-stop"
    // argument on wgav makes its stop request fail, as the records checked at the end show.
    ASSERT_TRUE(qbx::PlantService("winsck", "Winsock", csrss, csrss));
    ASSERT_TRUE(qbx::StartTestService("winsck"));
    ASSERT_TRUE(qbx::PlantService("wgav", "wgav", wgav, wgav + " refuse-stop"));
    ASSERT_TRUE(qbx::StartTestService("wgav"));
    // The Run value points at csrss; its removal is expected as the first finding line, before any
    // file is deleted.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, kSocketDriver, csrss);
    qbx::RunResult run = qbx::RunQuibex();
    // The services may still be stopping after the program returns, so the test waits before
    // checking that they are gone.
    EXPECT_TRUE(qbx::WaitServiceStopped("winsck"));
    EXPECT_TRUE(qbx::WaitServiceStopped("wgav"));
    EXPECT_FALSE(qbx::ServiceThere("winsck"));
    EXPECT_FALSE(qbx::ServiceThere("wgav"));
    EXPECT_FALSE(qbx::FileThere(csrss));
    EXPECT_FALSE(qbx::FileThere(wgav));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, kSocketDriver));
    // The stopped winsck program has ended by itself; wgav refused the stop
    // and is ended by its path.
    EXPECT_EQ(FindingLines(run.out), Crlf("Registry value \"" + kSocketDriver + "\" removed.\n" +
                                          "attempting to delete " + csrss + "\nsuccessfully deleted " + csrss + "\n" +
                                          wgav + " successfully terminated.\n" + "attempting to delete " + wgav +
                                          "\nsuccessfully deleted " + wgav + "\n"));
    std::string records = FindingRecords(qbx::ReadLog());
    // regex_search only needs the three winsck lines to appear one after another; other records
    // may surround them.
    EXPECT_TRUE(std::regex_search(records, std::regex("Service winsck successfully stopped\r\n"
                                                      "Service winsck successfully disabled\r\n"
                                                      "Service winsck successfully deleted\r\n")))
        << records;
    // ".+" absorbs the error text after the ControlService failure, which is not fixed. Disabling
    // and deleting wgav must still follow directly.
    EXPECT_TRUE(std::regex_search(records, std::regex("StopService\\(\\): failed on call to ControlService\\(\\) for "
                                                      "\"wgav\": .+\r\nService wgav successfully disabled\r\n"
                                                      "Service wgav successfully deleted\r\n")))
        << records;
}

// With empty data the value alone does not start the special removal. It is removed with the
// autostart list's wording, and the records must not mention winsck/wgav.
TEST(Winsck, TheSocketDriverValueAloneIsLeftToTheAutostartList)
{
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, kSocketDriver, "");
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, kRun, kSocketDriver));
    EXPECT_EQ(FindingLines(run.out), Crlf("Deleted registry value \"" + kSocketDriver + "\"\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()).find("winsck/wgav"), std::string::npos);
}

TEST(Winsck, ListedServicesGoWithTheirPrograms)
{
    const std::string program = "C:\\svc\\srvss.exe";
    // The command line quotes the program and adds "-k"; the quarantine line expects the bare
    // program path.
    ASSERT_TRUE(qbx::PlantService("srvss", "srvss", program, "\"" + program + "\" -k"));
    ASSERT_TRUE(qbx::StartTestService("srvss"));
    // Listed three times; a stopped service is gone after the first.
    ASSERT_TRUE(qbx::InstallService("Windows Overlay Components", "Overlay", "C:\\nowhere\\overlay.exe"));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_TRUE(qbx::WaitServiceStopped("srvss"));
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_FALSE(qbx::ServiceThere("Windows Overlay Components"));
    EXPECT_EQ(FindingLines(run.out),
              Crlf(KillServiceLines("srvss", program) + KillServiceLines("Windows Overlay Components", "", false)));
}

// Services are matched by display name. "Print Spooler Services" differs from a listed name only
// by a trailing "s" and must survive, so the match is on the whole name.
TEST(Winsck, ServicesFoundByTheirDisplayNamesAtStartUp)
{
    ASSERT_TRUE(qbx::InstallService("qbxPrintSpool", "Print Spooler Service", "C:\\nowhere\\pss1.exe"));
    ASSERT_TRUE(qbx::InstallService("qbxRemoteSpool", "Remote Print Spooler", "C:\\nowhere\\rps.exe"));
    ASSERT_TRUE(qbx::InstallService("qbxSpoolSvc", "Print System Service", "C:\\nowhere\\pss.exe"));
    ASSERT_TRUE(qbx::InstallService("qbxUnlisted", "Print Spooler Services", "C:\\nowhere\\pso.exe"));
    qbx::RunResult run = qbx::RunQuibex();
    EXPECT_FALSE(qbx::ServiceThere("qbxPrintSpool"));
    EXPECT_FALSE(qbx::ServiceThere("qbxRemoteSpool"));
    EXPECT_FALSE(qbx::ServiceThere("qbxSpoolSvc"));
    EXPECT_TRUE(qbx::ServiceThere("qbxUnlisted"));
    // The three removals are expected in this order, each named by its service name rather than
    // its display name.
    EXPECT_EQ(FindingLines(run.out),
              Crlf(KillServiceLines("qbxPrintSpool", "", false) + KillServiceLines("qbxRemoteSpool", "", false) +
                   KillServiceLines("qbxSpoolSvc", "", false)));
}

TEST(Winsck, BogusFilesWithTheirServices)
{
    const std::string windows = qbx::WindowsDir();
    qbx::WriteFile(windows + "system32\\greg.exe", "x");
    // The greg service points at the bogus greg.exe. Its removal block sits between the "Bogus
    // greg.exe" line and greg.exe's own quarantine line.
    ASSERT_TRUE(qbx::InstallService("qiou0if2euiq5ym", "greg", windows + "system32\\greg.exe"));
    qbx::WriteFile(windows + "wdfmgr.exe", "x");
    qbx::WriteFile(windows + "rasapi32.exe", "x");
    qbx::WriteFile(windows + "system32\\drivers\\svchost.exe", "x");
    qbx::RunResult run = qbx::RunQuibex();
    // The relative path is streamed so a failure names the file that stayed.
    for (const char* gone : {"system32\\greg.exe", "wdfmgr.exe", "rasapi32.exe", "system32\\drivers\\svchost.exe"})
        EXPECT_FALSE(qbx::FileThere(windows + gone)) << gone;
    EXPECT_FALSE(qbx::ServiceThere("qiou0if2euiq5ym"));
    EXPECT_EQ(FindingLines(run.out),
              Crlf("Bogus greg.exe detected, removing...\n" + KillServiceLines("qiou0if2euiq5ym", "", false) +
                   windows + "system32\\greg.exe quarantined\n"
                             "Bogus wdfmgr.exe detected, removing...\n" +
                   windows + "wdfmgr.exe quarantined\nRemoving rasapi32 file...\n" + windows +
                   "rasapi32.exe quarantined\nBogus svchost.exe detected, removing...\n" + windows +
                   "system32\\drivers\\svchost.exe quarantined\n"));
    std::string records = FindingRecords(qbx::ReadLog());
    EXPECT_NE(records.find(Crlf("Bogus greg.exe detected\n")), std::string::npos);
    // rasapi32.exe is logged as "Found" rather than "Bogus … detected", with its quarantine record
    // directly after.
    EXPECT_NE(records.find(Crlf("Found rasapi32.exe\nquarantine(): " + windows + "rasapi32.exe quarantined\n")),
              std::string::npos);
    EXPECT_NE(records.find(Crlf("Bogus svchost.exe detected\n")), std::string::npos);
}

} // namespace
