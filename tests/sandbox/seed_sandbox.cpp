// Seeds the sandbox machine with harmless stand-ins of the infections that
// Quibex removes, then runs Quibex.exe with this program's arguments and shows
// what it printed. Seeding and the run share one Wine session: a new session
// would act like a Windows start and run the planted RunOnce values itself.
//
// Every stand-in program is a copy of the test suite's sleeper, a program that
// only waits.

#include <cstdio>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace {

// Most autostart values below go into this Run key, under either the current user or the machine.
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Indents each description under the heading printed before seeding.
void Say(const std::string& line)
{
    std::printf("  %s\n", line.c_str());
}

} // namespace

// Seeds everything first, then runs the cleaner once with this program's own arguments. It echoes
// the cleaner's stdout and stderr, and finally reports which started programs are still running.
int main(int argc, char** argv)
{
    // Keeps the object of each started program alive until main returns; the final report checks
    // processes by path, not through these objects.
    std::vector<qbx::RunningProgram> running;
    std::printf("Seeding the sandbox machine with stand-ins:\n");

    // Each program runs from the exact path given here, and the final report looks for these same
    // paths.
    running.push_back(qbx::StartPlanted("C:\\Program Files\\AIM95\\aim.exe"));
    Say("AIM running from C:\\Program Files\\AIM95\\aim.exe");

    running.push_back(qbx::StartPlanted("C:\\Downloads\\csvas.exe"));
    // The second program has a .pif extension and brackets in its name.
    running.push_back(qbx::StartPlanted("C:\\Downloads\\pic[1].pif"));
    Say("downloaded programs running: C:\\Downloads\\csvas.exe, C:\\Downloads\\pic[1].pif");

    // The value names the running csvas.exe, tying an autostart entry to a live process.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Windows System32", "C:\\Downloads\\csvas.exe");
    Say("autostart value HKCU\\...\\Run\\Windows System32");

    running.push_back(qbx::StartPlanted("C:\\windows\\system32\\frmwrk32.exe"));
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "frmwrk32", "C:\\windows\\system32\\frmwrk32.exe");
    // These two files are only written to disk, never started.
    qbx::WriteFile("C:\\windows\\nimizd.dll", "stand-in");
    qbx::WriteFile("C:\\Program Files\\antiviirus.exe", "stand-in");
    Say("listed files: C:\\windows\\system32\\frmwrk32.exe (running, with an autostart value),");
    Say("  C:\\windows\\nimizd.dll, C:\\Program Files\\antiviirus.exe");

    running.push_back(qbx::StartPlanted("C:\\Users\\Public\\amazing.exe"));
    // The value name begins with an asterisk, and the data quotes the path and adds -start.
    qbx::SetRegString(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "*amazingwin",
                      "\"C:\\Users\\Public\\amazing.exe\" -start");
    Say("listed autostart value HKCU\\...\\RunOnce\\*amazingwin starting C:\\Users\\Public\\amazing.exe (running)");

    // PlantService takes the binary path and the command line separately: winsck's command line is
    // the bare path, while srvss gets a quoted path with an argument.
    qbx::PlantService("winsck", "Windows Socket Helper", "C:\\windows\\system32\\winsock\\csrss.exe",
                      "C:\\windows\\system32\\winsock\\csrss.exe");
    qbx::StartTestService("winsck");
    qbx::PlantService("srvss", "srvss", "C:\\Program Files\\srvss\\srvss.exe",
                      "\"C:\\Program Files\\srvss\\srvss.exe\" -service");
    qbx::StartTestService("srvss");
    // This file is only written, not registered or started.
    qbx::WriteFile("C:\\windows\\rasapi32.exe", "stand-in");
    Say("services running: winsck (C:\\windows\\system32\\winsock\\csrss.exe), srvss; bogus C:\\windows\\rasapi32.exe");

    // Windows has the current user's RunOnce key; the FU rootkit routine
    // writes its self-restart value there.
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "", "");
    // The value and its file exist, but lo70.exe is never started.
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "stratus", "C:\\windows\\lo70.exe");
    qbx::WriteFile("C:\\windows\\lo70.exe", "stand-in");
    Say("FU rootkit: autostart value HKCU\\...\\Run\\stratus and C:\\windows\\lo70.exe");
    // uninstall.exe is written beside the running program and ccapp.exe in system32, without
    // starting either.
    running.push_back(qbx::StartPlanted("C:\\Program Files\\Block Checker\\block-checker.exe"));
    qbx::WriteFile("C:\\Program Files\\Block Checker\\uninstall.exe", "stand-in");
    qbx::WriteFile("C:\\windows\\system32\\ccapp.exe", "stand-in");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "BlockChecker",
                      "\"C:\\Program Files\\Block Checker\\block-checker.exe\"");
    Say("Block-Checker: C:\\Program Files\\Block Checker\\block-checker.exe (running, with its autostart value),");
    Say("  uninstall.exe beside it, C:\\windows\\system32\\ccapp.exe");

    running.push_back(qbx::StartPlanted("C:\\Program Files\\IM Names\\IM-svr.exe"));
    qbx::WriteFile("C:\\Program Files\\IM Names\\skins\\blue.bmp", "stand-in");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "IMprocess", "\"C:\\Program Files\\IM Names\\IM-svr.exe\"");
    Say("IM Names: C:\\Program Files\\IM Names\\IM-svr.exe (running, with its autostart value) and a skin");

    // The running program and its autostart value use a random-looking folder name under system32.
    running.push_back(qbx::StartPlanted("C:\\windows\\system32\\phzeprjuqe\\csrss.exe"));
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "crss", "C:\\windows\\system32\\phzeprjuqe\\csrss.exe");
    qbx::WriteFile("C:\\Program Files\\AIM95\\wsock32.dll", "stand-in");
    Say("Funneh: C:\\windows\\system32\\phzeprjuqe\\csrss.exe (running, with its autostart value crss),");
    Say("  the fake removal C:\\Program Files\\AIM95\\wsock32.dll");

    running.push_back(qbx::StartPlanted("C:\\windows\\lsass.exe"));
    qbx::WriteFile("C:\\windows\\spoolsv.exe", "stand-in");
    // This value names smss.exe in the Windows folder, which is never written, so only the value
    // exists.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "Microsoft Tech Support", "C:\\windows\\smss.exe");
    Say("bogus system files: C:\\windows\\lsass.exe (running), C:\\windows\\spoolsv.exe, and the");
    Say("  autostart value HKLM\\...\\Run\\Microsoft Tech Support of a bogus smss.exe");

    qbx::WriteFile("C:\\windows\\system\\Explorer.exe", "stand-in");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module", "C:\\windows\\system\\Explorer.exe");
    Say("Aplore: C:\\windows\\system\\Explorer.exe with its autostart value Microsoft RPC Module");
    Say("  (examined only on Windows 95 and NT 4.0, so left alone here)");

    // load names a running program, and run is left empty, which the win.ini routine counts as
    // found but has nothing to remove from.
    const char* const kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    running.push_back(qbx::StartPlanted("C:\\Program Files\\Loader\\loader.exe"));
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "load", "C:\\Program Files\\Loader\\loader.exe");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWindowsKey, "run", "");
    Say("win.ini values: load starting C:\\Program Files\\Loader\\loader.exe (running), an empty run");

    qbx::WriteFile("C:\\windows\\system32\\msbootini.exe", "stand-in");
    // This value names a file that exists but is not started.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "msbootini", "C:\\windows\\system32\\msbootini.exe");
    Say("profilesbyte: autostart value HKLM\\...\\Run\\msbootini and C:\\windows\\system32\\msbootini.exe");

    // svchost.exe in the Windows folder is reached four ways: as a running process, from a Run
    // value, and after the real first entries of Shell and Userinit.
    running.push_back(qbx::StartPlanted("C:\\windows\\svchost.exe"));
    running.push_back(qbx::StartPlanted("C:\\windows\\system32\\rxshhkt\\csrss.exe"));
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "csrss", "C:\\windows\\system32\\rxshhkt\\csrss.exe");
    qbx::WriteFile("C:\\windows\\soundman.exe", "stand-in");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices", "soundman",
                      "C:\\windows\\soundman.exe");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Service Host Process", "C:\\windows\\svchost.exe");
    const char* const kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "Explorer.exe C:\\windows\\svchost.exe");
    // Windows has its user-init program; Wine has none.
    qbx::WriteFile("C:\\windows\\system32\\userinit.exe", "stand-in");
    // The real entry comes first and svchost.exe follows the comma, so the repair has to rebuild
    // the whole value from the Windows folder.
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Userinit",
                      "C:\\windows\\system32\\userinit.exe,C:\\windows\\svchost.exe");
    qbx::WriteFile("C:\\windows\\system32\\mgs", "stand-in");
    Say("Oscarbot: C:\\windows\\svchost.exe and C:\\windows\\system32\\rxshhkt\\csrss.exe (running, the");
    Say("  latter with its autostart value csrss), RunServices\\soundman with C:\\windows\\soundman.exe,");
    Say("  the value Service Host Process, Shell and Userinit that also start the bogus svchost.exe, and");
    Say("  C:\\windows\\system32\\mgs, which is only reported");

    running.push_back(qbx::StartPlanted("C:\\windows\\system32\\mstc.exe"));
    // The key only needs to exist; it holds just a default value.
    qbx::SetRegString(HKEY_CURRENT_USER, "Software\\GNU\\foo", "", "stand-in");
    qbx::SetRegString(HKEY_CURRENT_USER, kRun, "Microsoft Domain Controller", "C:\\windows\\system32\\mstc.exe");
    Say("mstc: C:\\windows\\system32\\mstc.exe (running), HKCU\\Software\\GNU\\foo and the autostart value");
    Say("  Microsoft Domain Controller");

    qbx::WriteFile("C:\\windows\\privacy_danger\\index.htm", "<html><body>stand-in</body></html>");
    Say("Desktop page: C:\\windows\\privacy_danger\\index.htm");

    const char* const kPolicies = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    // DWORD 1 written as four little-endian bytes; the policy repairs reset both values to 0.
    qbx::SetRegValue(HKEY_CURRENT_USER, kPolicies, "DisableTaskMgr", REG_DWORD, std::string("\x01\0\0\0", 4));
    qbx::SetRegValue(HKEY_CURRENT_USER, kPolicies, "DisableRegedit", REG_DWORD, std::string("\x01\0\0\0", 4));
    Say("policies: DisableTaskMgr and DisableRegedit set to 1");

    const char* const kAim = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\";
    // The profile path is built from BaseDataPath and the user's subkey name, giving C:\AIM
    // Data\buddy\info.htm.
    qbx::SetRegString(HKEY_CURRENT_USER, std::string(kAim) + "Misc", "BaseDataPath", "C:\\AIM Data");
    qbx::SetRegString(HKEY_CURRENT_USER, std::string(kAim) + "Users\\buddy", "", "");
    qbx::WriteFile("C:\\AIM Data\\buddy\\info.htm", "<html>stand-in profile</html>");
    Say("AIM buddy profile C:\\AIM Data\\buddy\\info.htm (asked about only when the run is not unattended)");
    std::printf("\n");

    qbx::RunOptions options;
    // Arguments after the program name are passed on unchanged.
    for (int i = 1; i < argc; ++i)
        options.args.push_back(argv[i]);
    qbx::RunResult run = qbx::RunQuibex(options);
    // Written by size rather than as a format string, so the captured text comes out byte for
    // byte.
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    // The exit code is cast to unsigned long to match %lu.
    std::printf("\n(Quibex.exe exit code %lu)\n\n", static_cast<unsigned long>(run.exitCode));

    std::printf("Stand-ins still running after the run:\n");
    bool any = false;
    // These are exactly the paths started above; the two services and the files that were only
    // written are not checked.
    for (const char* path : {"C:\\Program Files\\AIM95\\aim.exe", "C:\\Downloads\\csvas.exe", "C:\\Downloads\\pic[1].pif",
                             "C:\\windows\\system32\\frmwrk32.exe", "C:\\Users\\Public\\amazing.exe",
                             "C:\\Program Files\\Block Checker\\block-checker.exe",
                             "C:\\Program Files\\IM Names\\IM-svr.exe",
                             "C:\\windows\\system32\\phzeprjuqe\\csrss.exe", "C:\\windows\\lsass.exe",
                             "C:\\Program Files\\Loader\\loader.exe", "C:\\windows\\svchost.exe",
                             "C:\\windows\\system32\\rxshhkt\\csrss.exe", "C:\\windows\\system32\\mstc.exe"}) {
        if (qbx::ProcessRunning(path)) {
            Say(path);
            any = true;
        }
    }
    if (!any)
        Say("none");
    // Always returns 0, whatever happened; the cleaner's exit code is only printed.
    return 0;
}
