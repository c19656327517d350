/*
 * Exercises the service helpers on services the fixture installs. They read a service's program
 * path from its image path, test existence through the service manager or a legacy registry entry,
 * and stop, disable, start and delete services, with KillService combining those steps. TakeOut
 * holds what the helpers print for the user and TakeLog what they write to the log. SetLogLevel
 * decides which log lines appear, so several tests raise it before a call and compare the exact
 * text. For a missing service, the log shows one OpenService failure per step.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/toolkit_fixture.h"
#include "toolkit/service.h"
#include "toolkit/system_paths.h"

namespace {

// Legacy entries are subkeys of this key named LEGACY_ plus the service name in upper case. The
// log lines show the helpers building the path in lower case with the name as given, which reaches
// the same key because registry key names ignore case.
const std::string kLegacyRoot = "SYSTEM\\CurrentControlSet\\Enum\\Root";

using Services = qbx::ToolkitTest;

TEST_F(Services, ProgramPathFromTheImagePath)
{
    struct Case {
        const char* name;
        std::string imagePath;
        std::string programPath;
    };
    // A quoted image path yields the text between the quotes. An unquoted one is cut at the first
    // space, so C:\Program Files\svc.exe gives C:\Program. A name with no space or quotes comes
    // back whole.
    const Case cases[] = {
        {"qbxQuoted", "\"C:\\Program Files\\Evil Svc\\svc.exe\" -k netsvcs", "C:\\Program Files\\Evil Svc\\svc.exe"},
        {"qbxPlain", "C:\\evil\\svc.exe -service", "C:\\evil\\svc.exe"},
        {"qbxBlank", "C:\\Program Files\\svc.exe", "C:\\Program"},
        {"qbxBare", "svc.exe", "svc.exe"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(qbx::InstallService(c.name, c.name, c.imagePath));
        EXPECT_EQ(GetServicePath(c.name), c.programPath) << c.name;
    }
    // Level 4 logs every step of GetServicePath, ending with the raw image path and the program
    // path taken from it.
    SetLogLevel(4);
    EXPECT_EQ(GetServicePath("qbxPlain"), "C:\\evil\\svc.exe");
    EXPECT_EQ(TakeLog(), "Now entering GetServicePath() for qbxPlain\n"
                         "GetServicePath(): now attempting to run QueryServiceConfig() for service qbxPlain\n"
                         "QueryServiceConfig() succeeded for serviceqbxPlainin GetServicePath()\n"
                         "QueryServiceConfig path for service qbxPlain is C:\\evil\\svc.exe -service\n"
                         "GetServicePath(): returning C:\\evil\\svc.exe -service as C:\\evil\\svc.exe\n");
}

TEST_F(Services, ProgramPathOfAnAbsentService)
{
    SetLogLevel(4);
    // A service the manager cannot open gives an empty path. The OpenService line carries a system
    // error text that varies, hence the regular expression.
    EXPECT_EQ(GetServicePath("qbxMissing"), "");
    std::string log = TakeLog();
    EXPECT_TRUE(std::regex_match(log, std::regex("Now entering GetServicePath\\(\\) for qbxMissing\n"
                                                 "OpenService failed for qbxMissing: .+\n"
                                                 "GetServiceHandle\\(\\) failed for service qbxMissing in "
                                                 "GetServicePath\\(\\)\n"
                                                 "GetServicePath\\(\\): returning  as \n")))
        << log;
}

TEST_F(Services, ExistsByServiceManagerOrLegacyEntry)
{
    ASSERT_TRUE(qbx::InstallService("qbxThere", "Qbx There", "C:\\x.exe"));
    SetLogLevel(4);
    EXPECT_TRUE(ServiceExists("qbxThere"));
    std::string log = TakeLog();
    // Earlier log lines come from lookups made before the verdict, so only the text from the last
    // ServiceExists message on is compared.
    EXPECT_EQ(log.substr(log.rfind("ServiceExists")), "ServiceExists(): Found service qbxThere\n");

    EXPECT_FALSE(ServiceExists("qbxNowhere"));
    log = TakeLog();
    EXPECT_EQ(log.substr(log.rfind("ServiceExists")), "ServiceExists(): qbxNowhere Does not exist\n");

    // The empty name: the legacy root itself is not a service, and the
    // service manager refuses the name.
    EXPECT_FALSE(ServiceExists(""));
    log = TakeLog();
    EXPECT_EQ(log.substr(log.rfind("ServiceExists")), "ServiceExists():  Does not exist\n");

    // A legacy entry alone is enough.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kLegacyRoot + "\\LEGACY_QBXOLD", "NextInstance", "1");
    EXPECT_TRUE(ServiceExists("qbxOld"));
    EXPECT_EQ(TakeLog(), "Entering RegKeyExist() for HKLM\\system\\currentcontrolset\\enum\\root\\legacy_qbxOld\n"
                         "RegKeyExist(): HKLM\\system\\currentcontrolset\\enum\\root\\legacy_qbxOld exists.\n"
                         "ServiceExists(): Found legacy service entry for qbxOld\n");
}

TEST_F(Services, KillServiceStopsDisablesDeletesAndQuarantines)
{
    const std::string program = "C:\\Program Files\\Evil Svc\\evilsvc.exe";
    // The image path quotes the program because its directory contains a space, and adds arguments
    // that must not reach the quarantine.
    ASSERT_TRUE(qbx::PlantService("qbxEvil", "Evil Service", program, "\"" + program + "\" -k run"));
    ASSERT_TRUE(qbx::StartTestService("qbxEvil"));
    // KillService stops, disables and deletes the service, then quarantines its program. The
    // result is true here because the stop succeeds.
    EXPECT_TRUE(KillService("qbxEvil"));
    EXPECT_TRUE(qbx::WaitServiceStopped("qbxEvil"));
    EXPECT_FALSE(qbx::ProcessRunning(program));
    EXPECT_FALSE(qbx::FileThere(program));
    // The user sees a reboot reminder after both the disable and the delete.
    EXPECT_EQ(TakeOut(), "qbxEvil service stopped\n"
                         "qbxEvil service disabled\n"
                         "Please reboot for changes to take effect\n"
                         "qbxEvil service deleted\n"
                         "Please reboot for changes to take effect\n"
                         "Attempting to quarantine \"qbxEvil\" service executable\n" +
                             program + " quarantined\n");
    EXPECT_EQ(TakeLog(), "Service qbxEvil successfully stopped\n"
                         "Service qbxEvil successfully disabled\n"
                         "Service qbxEvil successfully deleted\n"
                         "Now attempting quarantine of \"qbxEvil\" executable: " +
                             program + "\nFile::Quarantine(): attempting to quarantine " + program +
                             "\nquarantine(): " + program + " quarantined\n");
    // Deleted once it has stopped.
    for (int i = 0; i < 100 && qbx::ServiceThere("qbxEvil"); ++i)
        Sleep(50);
    EXPECT_FALSE(qbx::ServiceThere("qbxEvil"));
}

TEST_F(Services, KillServiceEndsAServiceThatRefusesToStop)
{
    const std::string program = "C:\\stubborn\\stubborn.exe";
    ASSERT_TRUE(qbx::PlantService("qbxStubborn", "Stubborn", program, program + " refuse-stop"));
    ASSERT_TRUE(qbx::StartTestService("qbxStubborn"));
    // The service ignores the stop request, so KillService ends its process by program path
    // instead and still disables, deletes and quarantines. It returns false because the stop
    // failed.
    EXPECT_FALSE(KillService("qbxStubborn"));
    EXPECT_FALSE(qbx::ProcessRunning(program));
    EXPECT_FALSE(qbx::FileThere(program));
    EXPECT_EQ(TakeOut(), program + " successfully terminated.\n"
                                   "qbxStubborn service disabled\n"
                                   "Please reboot for changes to take effect\n"
                                   "qbxStubborn service deleted\n"
                                   "Please reboot for changes to take effect\n"
                                   "Attempting to quarantine \"qbxStubborn\" service executable\n" +
                             program + " quarantined\n");
    std::string log = TakeLog();
    // Backslashes and dots in the path are escaped twice, once for the C++ string and once for the
    // regular expression.
    EXPECT_TRUE(std::regex_match(log, std::regex("StopService\\(\\): failed on call to ControlService\\(\\) for "
                                                 "\"qbxStubborn\": .+\n"
                                                 "KillService\\(\\): Unable to stop service, trying kill\n"
                                                 "KillProcByName\\(\\): C:\\\\stubborn\\\\stubborn\\.exe successfully "
                                                 "terminated\\.\n"
                                                 "Service qbxStubborn successfully disabled\n"
                                                 "Service qbxStubborn successfully deleted\n"
                                                 "Now attempting quarantine of \"qbxStubborn\" executable: "
                                                 "C:\\\\stubborn\\\\stubborn\\.exe\n"
                                                 "File::Quarantine\\(\\): attempting to quarantine .*\n"
                                                 "quarantine\\(\\): .* quarantined\n")))
        << log;
}

TEST_F(Services, KillServiceOfAStoppedServiceWithoutItsFile)
{
    // The service is installed but never started, and its program file does not exist.
    ASSERT_TRUE(qbx::InstallService("qbxGhost", "Ghost", "C:\\gone\\ghost.exe"));
    // The stop fails on a stopped service, so KillService tries to end a process, finds none and
    // reports false. The disable and delete still succeed.
    EXPECT_FALSE(KillService("qbxGhost"));
    EXPECT_FALSE(qbx::ServiceThere("qbxGhost"));
    // No process to end and no file to quarantine.
    EXPECT_EQ(TakeOut(), "qbxGhost service disabled\n"
                         "Please reboot for changes to take effect\n"
                         "qbxGhost service deleted\n"
                         "Please reboot for changes to take effect\n"
                         "Attempting to quarantine \"qbxGhost\" service executable\n");
    std::string log = TakeLog();
    // Starting at the first KillService message skips the stop failure, whose system error text
    // varies.
    EXPECT_EQ(log.substr(log.find("KillService")), "KillService(): Unable to stop service, trying kill\n"
                                                    "Service qbxGhost successfully disabled\n"
                                                    "Service qbxGhost successfully deleted\n"
                                                    "Now attempting quarantine of \"qbxGhost\" executable: "
                                                    "C:\\gone\\ghost.exe\n");
}

TEST_F(Services, KillServiceWithABareProgramNameLooksInTheSystemFolders)
{
    // windowsDir is joined with no separator, so it already ends in a backslash.
    const std::string program = SystemPaths::GetInstance()->windowsDir + "system32\\qbxbare.exe";
    // Only the bare name qbxbare.exe is in the image path, yet the file quarantined is the one in
    // system32.
    ASSERT_TRUE(qbx::PlantService("qbxBareSvc", "Bare", program, "qbxbare.exe -x"));
    EXPECT_FALSE(KillService("qbxBareSvc"));
    EXPECT_FALSE(qbx::FileThere(program));
    std::string out = TakeOut();
    // Output before the quarantine comes from the stop and kill attempts, which are not compared
    // here.
    EXPECT_EQ(out.substr(out.find("Attempting")),
              "Attempting to quarantine \"qbxBareSvc\" service executable\n" + program + " quarantined\n");
}

TEST_F(Services, KillServiceOfAnAbsentService)
{
    // Every step fails on an absent service, yet KillService still prints its quarantine attempt,
    // and the log shows an empty program path.
    EXPECT_FALSE(KillService("qbxAbsent"));
    EXPECT_EQ(TakeOut(), "Attempting to quarantine \"qbxAbsent\" service executable\n");
    std::string log = TakeLog();
    // The program path is read through GetServicePath before the stop is tried. Each later step
    // opens the service again and fails on its own.
    EXPECT_TRUE(std::regex_match(log, std::regex("OpenService failed for qbxAbsent: .+\n"
                                                 "GetServiceHandle\\(\\) failed for service qbxAbsent in "
                                                 "GetServicePath\\(\\)\n"
                                                 "OpenService failed for qbxAbsent: .+\n"
                                                 "GetServiceHandle failed during ServiceStop\\(\\) for qbxAbsent\n"
                                                 "KillService\\(\\): Unable to stop service, trying kill\n"
                                                 "OpenService failed for qbxAbsent: .+\n"
                                                 "GetServiceHandle failed during DisableService for qbxAbsent\n"
                                                 "OpenService failed for qbxAbsent: .+\n"
                                                 "GetServiceHandle failed during DeleteService for qbxAbsent\n"
                                                 "Now attempting quarantine of \"qbxAbsent\" executable: \n")))
        << log;
}

TEST_F(Services, DeleteRemovesTheLegacyEntryWhenItCan)
{
    ASSERT_TRUE(qbx::InstallService("qbxLegacy", "Legacy", "C:\\x.exe"));
    HKEY raw = nullptr;
    // An empty legacy key is created and its handle closed at once, so nothing holds it open when
    // ServiceDelete removes it.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kLegacyRoot + "\\LEGACY_QBXLEGACY").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &raw, nullptr);
    RegCloseKey(raw);
    // The log shows the legacy key removed before the service itself is deleted.
    EXPECT_TRUE(ServiceDelete("qbxLegacy"));
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_LOCAL_MACHINE, kLegacyRoot + "\\LEGACY_QBXLEGACY"));
    EXPECT_EQ(TakeLog(), "RegKeyDelete(): HKLM\\system\\currentcontrolset\\enum\\root\\legacy_qbxLegacy successfully "
                         "removed.\nServiceDelete(): qbxLegacy removed from legacy keys\n"
                         "Service qbxLegacy successfully deleted\n");

    // A legacy entry with a subkey cannot be deleted; the result depends only
    // on the service.
    ASSERT_TRUE(qbx::InstallService("qbxLegacy2", "Legacy 2", "C:\\x.exe"));
    // Writing a value under a 0000 subkey gives the legacy key a child, so deleting the key fails
    // and leaves it.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kLegacyRoot + "\\LEGACY_QBXLEGACY2\\0000", "Service", "qbxLegacy2");
    EXPECT_TRUE(ServiceDelete("qbxLegacy2"));
    EXPECT_TRUE(qbx::RegKeyThere(HKEY_LOCAL_MACHINE, kLegacyRoot + "\\LEGACY_QBXLEGACY2"));
    // The failed legacy delete leaves no log line, and the result is true from the service
    // deletion alone.
    EXPECT_EQ(TakeLog(), "Service qbxLegacy2 successfully deleted\n");

    // No service, but a legacy entry: the entry goes, the result is false.
    HKEY other = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kLegacyRoot + "\\LEGACY_QBXONLYLEGACY").c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &other, nullptr);
    RegCloseKey(other);
    // With no service to delete the result is false, though the legacy key is still removed.
    EXPECT_FALSE(ServiceDelete("qbxOnlyLegacy"));
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_LOCAL_MACHINE, kLegacyRoot + "\\LEGACY_QBXONLYLEGACY"));
}

TEST_F(Services, StopAndDisableOneByOne)
{
    const std::string program = "C:\\svc\\plain.exe";
    ASSERT_TRUE(qbx::PlantService("qbxPlainSvc", "Plain", program, program));
    ASSERT_TRUE(qbx::StartTestService("qbxPlainSvc"));
    // At level 3 ServiceIsRunning's message appears.
    SetLogLevel(3);
    EXPECT_TRUE(ServiceIsRunning("qbxPlainSvc"));
    EXPECT_EQ(TakeLog(), "ServiceIsRunning(): service \"qbxPlainSvc\" is running\n");
    EXPECT_TRUE(StopService("qbxPlainSvc"));
    EXPECT_TRUE(qbx::WaitServiceStopped("qbxPlainSvc"));
    EXPECT_FALSE(ServiceIsRunning("qbxPlainSvc"));
    // Disabling sets the start type to SERVICE_DISABLED, which the fixture reads back.
    EXPECT_TRUE(ServiceDisable("qbxPlainSvc"));
    EXPECT_EQ(qbx::ServiceStartType("qbxPlainSvc"), static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(TakeLog(), "Service qbxPlainSvc successfully stopped\nService qbxPlainSvc successfully disabled\n");
    // A disabled service does not start.
    EXPECT_FALSE(ServiceStart("qbxPlainSvc"));
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(Services, StartAndTheFailuresOfAnAbsentService)
{
    const std::string program = "C:\\svc\\startme.exe";
    ASSERT_TRUE(qbx::PlantService("qbxStartMe", "Start Me", program, program));
    EXPECT_TRUE(ServiceStart("qbxStartMe"));
    EXPECT_EQ(TakeLog(), "Service qbxStartMe successfully started\n");
    StopService("qbxStartMe");
    qbx::WaitServiceStopped("qbxStartMe");
    // Clears the stop's message so only the absent-service lines below are compared.
    TakeLog();

    EXPECT_FALSE(StopService("qbxNone"));
    EXPECT_FALSE(ServiceDisable("qbxNone"));
    EXPECT_FALSE(ServiceStart("qbxNone"));
    EXPECT_FALSE(ServiceIsRunning("qbxNone"));
    std::string log = TakeLog();
    // Each call logs the OpenService failure and then which operation failed. The operation names
    // in the messages differ from the function names, such as DisableService for ServiceDisable.
    EXPECT_TRUE(std::regex_match(log, std::regex("OpenService failed for qbxNone: .+\n"
                                                 "GetServiceHandle failed during ServiceStop\\(\\) for qbxNone\n"
                                                 "OpenService failed for qbxNone: .+\n"
                                                 "GetServiceHandle failed during DisableService for qbxNone\n"
                                                 "OpenService failed for qbxNone: .+\n"
                                                 "GetServiceHandle failed during ServiceStart\\(\\) for qbxNone\n"
                                                 "OpenService failed for qbxNone: .+\n"
                                                 "GetServiceHandle failed during ServiceIsRunning\\(\\) for "
                                                 "qbxNone\n")))
        << log;
}

TEST_F(Services, KeyAndDisplayNames)
{
    ASSERT_TRUE(qbx::InstallService("qbxSpool", "Remote Print Spooler", "C:\\x.exe"));
    SetLogLevel(4);
    EXPECT_EQ(ServiceKeyName("Remote Print Spooler"), "qbxSpool");
    // Both lookups log their result at level 4.
    EXPECT_EQ(TakeLog(), "ServiceKeyName(): Remote Print Spooler key name: qbxSpool\n");
    EXPECT_EQ(ServiceDisplayName("qbxSpool"), "Remote Print Spooler");
    EXPECT_EQ(TakeLog(), "ServiceDisplayName(): qbxSpool display name: Remote Print Spooler\n");

    EXPECT_EQ(ServiceKeyName("No Such Display Name"), "");
    EXPECT_EQ(TakeLog(), "ServiceKeyName(): could not retrieve key name for No Such Display Name\n");
    // At level 2 a failed display-name lookup is still logged but a failed key-name lookup is not.
    SetLogLevel(2);
    EXPECT_EQ(ServiceDisplayName("qbxNoSuchKey"), "");
    EXPECT_EQ(TakeLog(), "ServiceDisplayName(): could not retrieve display name for qbxNoSuchKey\n");
    EXPECT_EQ(ServiceKeyName("No Such Display Name"), "");
    EXPECT_EQ(TakeLog(), "");
}

// A plain TEST without the fixture, since the handles need no installed services.
TEST(ServiceManager, HandlesAreNewOnEveryCall)
{
    UniqueServiceHandle first = GetSCMHandle();
    UniqueServiceHandle second = GetSCMHandle();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Two calls give two distinct handles, so each call opens its own.
    EXPECT_NE(first.get(), second.get());
    // A service that is not installed yields an empty handle, which tests false.
    EXPECT_FALSE(GetServiceHandle("qbxNotInstalled"));
}

} // namespace
