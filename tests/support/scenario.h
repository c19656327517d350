#pragma once

// The scenario kit: plant a machine state inside the test's own Wine prefix,
// run Quibex.exe, read back what it printed, logged and left behind.

#include <windows.h>

#include "toolkit/handles.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qbx {

struct RunOptions {
    std::vector<std::string> args;
    std::string input;                                        // written to standard input, which is then closed
    DWORD inputDelayMs = 0;                                   // waits this long before writing the input
    bool keepInputOpen = false;                               // closes standard input only once the program has ended
    std::map<std::string, std::optional<std::string>> env;    // a value to set, or nullopt to remove the variable
    DWORD timeoutMs = 600000;                                 // only there to end a run that hangs
    std::string workingDir;                                   // the program's working folder; "" keeps the test's
};

struct RunResult {
    std::string out;      // standard output, as written (CR LF line ends)
    std::string err;      // standard error
    DWORD exitCode = 0;
    DWORD processId = 0;
    bool timedOut = false;
    bool endedBeforeInput = false;   // the program had ended when its input was due
};

// The folder of the running test program, with its final "\".
std::string TestDir();
std::string QuibexPath();
RunResult RunProgram(const std::string& program, const RunOptions& options = {});
RunResult RunQuibex(const RunOptions& options = {});
// The same for a copy of Quibex.exe at another path.
RunResult RunQuibexAt(const std::string& program, const RunOptions& options = {});

// Turns every "\n" into "\r\n": expected console and log texts are written
// with plain line feeds.
std::string Crlf(const std::string& text);

// The records that the removal routines write at the run's threshold on a
// machine without their infections, in their order, with CR LF line ends.
std::string CleanRoutineRecords();

std::string Env(const char* name);
std::string WindowsDir();   // C:\windows\ as the prefix has it
std::string DesktopDir();   // the user's Desktop, with its final "\"
std::string LogPath();      // the default log
std::string ReadLog();      // the default log's bytes, "" when absent

// Files. WriteFile makes the missing folders and replaces an existing file by
// a new one instead of writing into it.
bool FileThere(const std::string& path);
bool DirThere(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The number of names a file has (hard links), or 0 when it cannot be opened.
DWORD LinkCount(const std::string& path);
void MakeDirs(const std::string& folder);
void RemoveTree(const std::string& path);
// The names that FindFirstFile gives for the pattern ("C:\\x\\*.bak"), without
// "." and "..", sorted.
std::vector<std::string> FolderEntries(const std::string& pattern);

// The file names of what the Desktop's quarantine folder holds, each without
// its number, "_" and ".bak", sorted.
std::vector<std::string> QuarantinedFileNames();

// The six autostart keys below each hive, in the order they are visited.
extern const char* const kAutostartKeys[6];

// Registry, through the 64-bit view.
void SetRegString(HKEY root, const std::string& subkey, const std::string& name, const std::string& value,
                  DWORD type = REG_SZ);
std::optional<std::string> GetRegString(HKEY root, const std::string& subkey, const std::string& name);
bool RegKeyThere(HKEY root, const std::string& subkey);
void DeleteRegTree(HKEY root, const std::string& subkey);

void SetRegValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type, const std::string& bytes);
bool RegValueThere(HKEY root, const std::string& subkey, const std::string& name);
// A value's type and bytes as "type:bytes", or "absent".
std::string RawValue(HKEY root, const std::string& subkey, const std::string& name);
// The entries of PendingFileRenameOperations, in order (pairs of source and
// target; an empty target schedules a deletion).
std::vector<std::string> PendingRenames();

// A planted program: a copy of the test suite's sleeper under another name,
// started. It is ended when the object goes.
class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(RunningProgram&&) = default;
    RunningProgram& operator=(RunningProgram&&) = default;
    ~RunningProgram();

    DWORD Pid() const { return pid; }
    bool Running() const;
    // Waits up to the given time for the program to end; true when it ended.
    // Ending a process takes a moment, however slow the machine: the time is
    // only there so that a program that is never ended fails the test.
    bool WaitEnded(DWORD milliseconds = 60000) const;

private:
    friend RunningProgram StartProgram(const std::string& path, const std::string& arguments);
    UniqueHandle process;
    DWORD pid = 0;
};

// Copies the sleeper to path (making its folders).
void PlantProgram(const std::string& path);
// Starts the program at path, with the arguments as its command line has them.
RunningProgram StartProgram(const std::string& path);
RunningProgram StartProgram(const std::string& path, const std::string& arguments);
// Plants the sleeper at path and starts it.
RunningProgram StartPlanted(const std::string& path);
// Starts the suite's holder program, which keeps the file at path open for
// reading and writing with the given sharing (FILE_SHARE_* flags, 0 for none)
// until it is ended; returns once the file is held.
RunningProgram HoldFile(const std::string& path, DWORD sharing);
// The ids of the running processes in the order the system lists them, which
// need not be the order they were started in.
std::vector<DWORD> ProcessIds();
// Whether any running process has this module path (without regard to case).
bool ProcessRunning(const std::string& modulePath);
// Starts Windows' event log service, which runs in system32\svchost.exe, and
// returns once that service runs: a fresh prefix starts no service of its own
// in svchost.exe, and tests of Windows' own processes need one running.
bool StartWindowsSvchost();
// Switches the privilege of the test process's token off again: a test leaves
// no privilege on that it found off.
void SwitchPrivilegeOff(const char* privilege);

// Services. PlantService copies the suite's service program to programPath
// and installs it with the given image path (the command line the service
// manager runs); StartTestService starts it and waits until it runs.
bool PlantService(const std::string& name, const std::string& displayName, const std::string& programPath,
                  const std::string& imagePath, DWORD startType = SERVICE_DEMAND_START);
bool InstallService(const std::string& name, const std::string& displayName, const std::string& imagePath,
                    DWORD startType = SERVICE_DEMAND_START);
bool StartTestService(const std::string& name);
bool ServiceThere(const std::string& name);
// The service's current state (SERVICE_RUNNING, ...), 0 when it cannot be asked.
DWORD ServiceState(const std::string& name);
// The service's start type, or 0xFFFFFFFF when it cannot be asked.
DWORD ServiceStartType(const std::string& name);
// Waits until the service is stopped or gone.
bool WaitServiceStopped(const std::string& name, DWORD milliseconds = 10000);
// Wine runs its desktop as C:\windows\system32\explorer.exe, the path of the
// Aplore worm's program; ends that process, so that a test decides what runs
// from there. Wine does not start it again by itself.
void EndWineExplorer();

// Makes Wine report another Windows version to Quibex.exe: "win95", "win98",
// "nt40", "win2k", "winxp", "win7".
void SetWineVersionForQuibex(const std::string& version);

// A fresh, unique folder below the prefix's temporary folder.
std::string MakeScratchDir();

} // namespace qbx
