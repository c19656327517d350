/*
 * Supports scenario tests by planting files, registry values, programs and services in the Wine
 * prefix, running a program under test with its standard streams piped, and reading back what it
 * printed and left behind. RunProgram builds a quoted command line and a merged environment block,
 * starts the child through CreateProcessOnWine, writes its input from a helper thread and drains
 * both output pipes while polling for its end. RunQuibexAt wraps that run and declares the
 * Winlogon Shell value it may set. The file, registry and service helpers do not depend on each
 * other; the only state kept between calls is two function-local counters that make event and
 * folder names unique.
 */
#include "support/scenario.h"

#include <psapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/machine_restore.h"
#include "support/thread.h"

namespace qbx {

namespace {

// Now and then under Wine a new process dies while Wine itself starts it,
// before any code of the program has run, and CreateProcessA fails with
// ERROR_INTERNAL_ERROR. Nothing of the program ran, so it is started again,
// a bounded number of times; every other failure is the test's.
BOOL CreateProcessOnWine(const char* program, char* commandLine, BOOL inheritHandles, DWORD flags,
                         void* environment, const char* workingDir, STARTUPINFOA* startup,
                         PROCESS_INFORMATION* info)
{
    // Attempt 1 is the first start; attempts 2 and 3 follow only after ERROR_INTERNAL_ERROR, so
    // CreateProcessA is called at most three times.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(program, commandLine, nullptr, nullptr, inheritHandles, flags, environment, workingDir,
                           startup, info))
            return TRUE;
        // Any other error, or a third internal error, returns FALSE with the last error still set
        // for the caller's message.
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3)
            return FALSE;
        // Flushed at once so the note is in the test's output before the next attempt runs.
        std::printf("CreateProcessA(%s) failed with %lu while Wine started the program; starting it again\n",
                    program, static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
        std::fflush(stdout);
    }
}

std::string QuoteArgument(const std::string& arg)
{
    // Text with no space, tab or quote is passed bare; an empty argument still gets a pair of
    // quotes so that it is not lost.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // n backslashes before a quote become 2n, each read back as one, plus one more that makes
        // the quote literal.
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled because the closing quote follows them.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// Builds the ANSI environment block for CreateProcessA: the test process's variables with each
// change applied, written as name=value texts that each end in a zero, sorted by name without
// regard to case, and followed by one final zero.
std::string BuildEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    // Names compare without regard to case, so a change to "path" replaces the inherited "Path"
    // entry instead of adding a second one.
    std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> vars(
        [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    char* block = GetEnvironmentStringsA();
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
        std::string entry = p;
        // The search starts at index 1 because entries whose name begins with '=', such as the
        // per-drive current folders, would otherwise split at that leading '='.
        size_t eq = entry.find('=', 1);
        if (eq == std::string::npos)
            continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsA(block);
    // A nullopt removes the variable; erasing a name that is not there does nothing.
    for (const auto& [name, value] : changes) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::string out;
    for (const auto& [name, value] : vars) {
        out += name + "=" + value;
        out += '\0';
    }
    // After the last entry's own zero, this second zero ends the block.
    out += '\0';
    return out;
}

// Takes what waits in the pipe without blocking; false once every writer has
// gone.
bool Drain(HANDLE pipe, std::string* sink)
{
    // Reads at most 4096 bytes at a time until the pipe holds nothing, so one call takes
    // everything written so far. A failing peek, which happens once every write end is closed, or
    // a zero-byte read returns false.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        // Nothing is waiting yet, but the pipe is still open, so the caller keeps polling.
        if (available == 0)
            return true;
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr) || got == 0)
            return false;
        sink->append(buffer, got);
    }
}

} // namespace

std::string TestDir()
{
    char path[MAX_PATH * 4];
    // GetModuleFileNameA returns the number of characters written, and the path is cut at that
    // count. If the call fails, n is 0, rfind gives npos, npos + 1 wraps to 0, and the result is
    // "".
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string full(path, n);
    return full.substr(0, full.rfind('\\') + 1);
}

std::string QuibexPath()
{
    return TestDir() + "Quibex.exe";
}

// Runs program to its end with all three standard streams piped and returns its output, error
// text, exit code and id. If it cannot start, a gtest failure is added and an empty RunResult is
// returned.
RunResult RunProgram(const std::string& program, const RunOptions& options)
{
    // Wine starts its desktop process when a program first needs it (for a
    // message box, say) and ends it a little after its last user is gone; the
    // desktop process keeps the standard handles of the program that started
    // it. Started by the program run here, it would hold that program's output
    // pipes open after the program ends. Attached to this process first, the
    // desktop lasts until this process ends and holds none of them.
    GetDesktopWindow();

    RunResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // Read and write ends of three pipes: 0 and 1 for standard input, 2 and 3 for output, 4 and 5
    // for error. Each is made inheritable, and the ends this process keeps are made
    // non-inheritable just below.
    HANDLE raw[6] = {};
    if (!CreatePipe(&raw[0], &raw[1], &inherit, 1 << 16) || !CreatePipe(&raw[2], &raw[3], &inherit, 1 << 16) ||
        !CreatePipe(&raw[4], &raw[5], &inherit, 1 << 16)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        // Handles from pipes made before the failing one are closed; slots that were never filled
        // stay null and are skipped.
        for (HANDLE h : raw)
            if (h)
                CloseHandle(h);
        return result;
    }
    UniqueHandle inRead(raw[0]), inWrite(raw[1]), outRead(raw[2]), outWrite(raw[3]), errRead(raw[4]), errWrite(raw[5]);
    // The test keeps the input's write end and the outputs' read ends. If the child inherited
    // these, its input would never reach end of file and the output pipes would keep a writer
    // after the child ends.
    SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : options.args)
        commandLine += " " + QuoteArgument(arg);
    std::string environment = BuildEnvironment(options.env);

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    std::vector<char> mutableCommand(commandLine.begin(), commandLine.end());
    mutableCommand.push_back('\0');
    // Inheritance is on so the child receives the three pipe ends named in startup; environment
    // must stay alive until the call returns.
    if (!CreateProcessOnWine(program.c_str(), mutableCommand.data(), TRUE, 0, environment.data(),
                             options.workingDir.empty() ? nullptr : options.workingDir.c_str(), &startup, &info)) {
        ADD_FAILURE() << "CreateProcessA(" << program << ") failed: " << GetLastError();
        return result;
    }
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // Closing the test's copies of the child's ends leaves no writer of the output pipes in this
    // process.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();

    result.processId = info.dwProcessId;
    // Writes the input on its own thread so that a large input cannot block while the child's
    // output fills pipes nobody is reading. It captures result and the handles by reference, so it
    // must be joined before this function returns.
    qbx::Thread inputWriter([&] {
        if (options.inputDelayMs > 0)
            result.endedBeforeInput = WaitForSingleObject(process.get(), options.inputDelayMs) == WAIT_OBJECT_0;
        DWORD written = 0;
        // An empty input writes nothing and goes straight on to closing.
        if (!options.input.empty())
            ::WriteFile(inWrite.get(), options.input.data(), static_cast<DWORD>(options.input.size()), &written,
                        nullptr);
        // keepInputOpen holds the write end until the child ends, so a program reading standard
        // input never sees end of file before then.
        if (options.keepInputOpen)
            WaitForSingleObject(process.get(), INFINITE);
        // Closing the write end gives the child end of file on its standard input.
        inWrite.reset();
    });

    // The output is read until the program ends, not until every writer of
    // the pipes is gone: a program that Wine starts on the way (its desktop
    // process, say) can inherit them and live on.
    const DWORD started = GetTickCount();
    // Once Drain reports a pipe closed, the loop does not read that pipe again.
    bool outOpen = true;
    bool errOpen = true;
    for (;;) {
        outOpen = outOpen && Drain(outRead.get(), &result.out);
        errOpen = errOpen && Drain(errRead.get(), &result.err);
        // The 10 ms wait on the process also sets how often the loop polls.
        if (WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0)
            break;
        // Unsigned subtraction gives the right elapsed time across a GetTickCount wrap. On timeout
        // the child is ended with exit code 124 and waited for, so the exit code read below is
        // 124.
        if (GetTickCount() - started > options.timeoutMs) {
            result.timedOut = true;
            TerminateProcess(process.get(), 124);
            WaitForSingleObject(process.get(), INFINITE);
            break;
        }
    }
    // A final drain takes what the child wrote between the last poll and its end.
    Drain(outRead.get(), &result.out);
    Drain(errRead.get(), &result.err);
    // Joined before returning because the thread writes result.endedBeforeInput and uses handles
    // owned by this frame.
    inputWriter.Join();
    WaitForSingleObject(process.get(), INFINITE);
    GetExitCodeProcess(process.get(), &result.exitCode);
    // A timeout is reported as a test failure, but the partial result is still returned.
    EXPECT_FALSE(result.timedOut) << program << " did not end in time";
    return result;
}

RunResult RunQuibex(const RunOptions& options)
{
    return RunQuibexAt(QuibexPath(), options);
}

RunResult RunQuibexAt(const std::string& program, const RunOptions& options)
{
    RunResult result = RunProgram(program, options);
    // Every whole run sets Windows' shell to Explorer.exe (Wine's is
    // "explorer.exe"): that repair is the run's on purpose, and only its very
    // value is taken as declared.
    const char winlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    // Compared as an optional, so a missing Shell value, or one spelled with other case, is never
    // declared.
    if (GetRegString(HKEY_LOCAL_MACHINE, winlogon, "Shell") == std::optional<std::string>("Explorer.exe"))
        DeclareRegistryValueChange(HKEY_LOCAL_MACHINE, winlogon, "Shell");
    return result;
}

// Puts a CR before every LF, even one that already follows a CR, so "a\r\nb" would become
// "a\r\r\nb". The reserve allows for one line end per 16 characters.
std::string Crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string CleanRoutineRecords()
{
    // In run order: Block-Checker and IM Names come before mstc.
    return Crlf("BlockRemove(): Now checking for Block-Checker: .5\n"
                "BlockRemove(): Block-Checker not found\n"
                "IMNamesRemove(): Now checking for IMNames: .2\n"
                "IMNamesRemove(): IM Names not found\n"
                "CleanMstc(): mstc not found\n");
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as "", so the path helpers below then give paths from the root of
    // the current drive.
    return value != nullptr ? value : "";
}

std::string WindowsDir()
{
    return Env("WINDIR") + "\\";
}

std::string DesktopDir()
{
    return Env("USERPROFILE") + "\\Desktop\\";
}

std::string LogPath()
{
    return DesktopDir() + "Quibex.log";
}

std::string ReadLog()
{
    // FileThere also rejects folders, so a folder with the log's name reads as "".
    return FileThere(LogPath()) ? ReadFile(LogPath()) : std::string();
}

bool FileThere(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // True only for an existing non-folder; any failure to read the attributes counts as absent.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD LinkCount(const std::string& path)
{
    // Opens with attribute access only and shares reading and writing, so the count can be read
    // while another process has the file open.
    UniqueFile file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.is_valid() || !GetFileInformationByHandle(file.get(), &info))
        return 0;
    return info.nNumberOfLinks;
}

// Turns the named privilege off in this process's token. The entry's Attributes stay zero from
// value-initialisation, and zero means disabled. An unknown name, or a token that cannot be
// opened, changes nothing.
void SwitchPrivilegeOff(const char* privilege)
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put()))
        return;
    TOKEN_PRIVILEGES off{};
    off.PrivilegeCount = 1;
    if (LookupPrivilegeValueA(nullptr, privilege, &off.Privileges[0].Luid))
        AdjustTokenPrivileges(token.get(), FALSE, &off, 0, nullptr, nullptr);
}

bool DirThere(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void MakeDirs(const std::string& folder)
{
    std::string path;
    for (size_t i = 0; i < folder.size(); ++i) {
        path += folder[i];
        if ((folder[i] == '\\' || i + 1 == folder.size()) && path.size() > 3)
            CreateDirectoryA(path.c_str(), nullptr);
    }
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The folder is everything up to and including the last backslash. With no backslash, rfind
    // gives npos, the folder is "", and no folders are made.
    MakeDirs(path.substr(0, path.rfind('\\') + 1));
    // A new file, never a write into an existing one: some prefix files are
    // shared with the template.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // DeleteFileA fails on a read-only file, which is why the attributes are reset first; for a
    // missing file both calls fail and change nothing.
    DeleteFileA(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // ASSERT_TRUE returns from this void function on failure; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(FileThere(path)) << "could not plant " << path;
}

void RemoveTree(const std::string& path)
{
    // Deletes a file, or a whole folder tree depth first, making read-only files normal before
    // deleting them; a missing path does nothing.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    std::string folder = path;
    // The backslash is added once, so the pattern is folder\* and each child is folder\name.
    if (folder.back() != '\\')
        folder += '\\';
    for (const std::string& name : FolderEntries(folder + "*"))
        RemoveTree(folder + name);
    // RemoveDirectoryA succeeds only on an empty folder, so it must come after the loop; anything
    // left inside keeps the folder in place.
    RemoveDirectoryA(folder.c_str());
}

std::vector<std::string> FolderEntries(const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    UniqueFind search(FindFirstFileA(pattern.c_str(), &found));
    // A pattern that matches nothing gives an empty list.
    if (!search.is_valid())
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search.get(), &found));
    // Sorted by byte value, with case, rather than in the order the file system lists them, so
    // tests see a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> QuarantinedFileNames()
{
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries(DesktopDir() + "quibex_quarantine\\*.bak")) {
        // Quarantined files are named number_name.bak, and the name is the text after the first
        // '_' minus the last four characters: 3_run.dll.bak gives run.dll. With no '_', npos + 1
        // wraps to 0, and only ".bak" is cut off.
        size_t number = name.find('_');
        names.push_back(name.substr(number + 1, name.size() - number - 1 - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char* const kAutostartKeys[6] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
};

void SetRegString(HKEY root, const std::string& subkey, const std::string& name, const std::string& value,
                  DWORD type)
{
    UniqueRegKey key;
    // The key is created when missing. If that fails, ASSERT_EQ returns at once and nothing is
    // written. The size counts the terminating zero.
    LONG rc = RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "RegCreateKeyExA " << subkey;
    rc = RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    ASSERT_EQ(rc, ERROR_SUCCESS) << "RegSetValueExA " << subkey << "\\" << name;
}

std::optional<std::string> GetRegString(HKEY root, const std::string& subkey, const std::string& name)
{
    UniqueRegKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    // Takes two queries: the first gets the size, the second reads the data into a buffer of that
    // size. Trailing zeros are stripped, so a string stored with or without its terminator reads
    // the same, and values of any type come back as raw bytes.
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

bool RegKeyThere(HKEY root, const std::string& subkey)
{
    UniqueRegKey key;
    return RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

void DeleteRegTree(HKEY root, const std::string& subkey)
{
    // Removes the key with all its subkeys and values; the result is not checked, so a missing key
    // raises no failure.
    SHDeleteKeyA(root, subkey.c_str());
}

void SetRegValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type, const std::string& bytes)
{
    UniqueRegKey key;
    LONG rc = RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    ASSERT_EQ(rc, ERROR_SUCCESS) << "RegCreateKeyExA " << subkey;
    // Unlike SetRegString, the bytes are stored exactly as given with no terminator added, so
    // binary and multi-string data keep their size.
    rc = RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
    ASSERT_EQ(rc, ERROR_SUCCESS) << "RegSetValueExA " << subkey << "\\" << name;
}

// Returns the type as a decimal number, a colon, then the raw bytes, so type and bytes are
// compared in one string: a REG_SZ "ab" stored with its zero gives "1:ab\0". A value larger than
// 1024 bytes fails the query and reads as "absent".
std::string RawValue(HKEY root, const std::string& subkey, const std::string& name)
{
    UniqueRegKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return "absent";
    DWORD type = 0;
    char data[1024];
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return "absent";
    return std::to_string(type) + ":" + std::string(data, size);
}

bool RegValueThere(HKEY root, const std::string& subkey, const std::string& name)
{
    UniqueRegKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    // Passing null for type, data and size only asks whether the value exists.
    return RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::vector<std::string> PendingRenames()
{
    std::vector<std::string> entries;
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      key.put()) != ERROR_SUCCESS)
        return entries;
    DWORD size = 0;
    // Uses the same two queries as GetRegString, first for the size and then for the data.
    if (RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return entries;
    std::string data(size, '\0');
    if (RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return entries;
    data.resize(size);
    // Pairs of zero-terminated texts; the list ends with an extra zero.
    size_t pos = 0;
    // Splits at every zero, so the list's extra final zero yields one more, empty, text at the
    // end.
    while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos)
            end = data.size();
        entries.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    // Drops a trailing empty text only while the count is odd, so the empty target of a final
    // deletion pair is kept. Example: a\0\0b\0\0\0 splits into a, "", b, "", "" and ends as the
    // pairs (a, "") and (b, "").
    while (entries.size() % 2 != 0 && !entries.empty() && entries.back().empty())
        entries.pop_back();
    return entries;
}

RunningProgram::~RunningProgram()
{
    // Ends a program that is still running with exit code 9. An object whose start failed has no
    // valid handle and does nothing.
    if (process.is_valid() && Running())
        TerminateProcess(process.get(), 9);
}

bool RunningProgram::Running() const
{
    // A zero-millisecond wait only asks; WAIT_TIMEOUT means the process has not ended.
    return process.is_valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool RunningProgram::WaitEnded(DWORD milliseconds) const
{
    // An object with no valid handle counts as ended.
    return !process.is_valid() || WaitForSingleObject(process.get(), milliseconds) == WAIT_OBJECT_0;
}

void PlantProgram(const std::string& path)
{
    WriteFile(path, ReadFile(TestDir() + "sleeper.exe"));
}

RunningProgram StartProgram(const std::string& path)
{
    return StartProgram(path, "");
}

RunningProgram StartProgram(const std::string& path, const std::string& arguments)
{
    RunningProgram program;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // arguments is added as it stands, without quoting, so the caller must quote its parts.
    std::string commandLine = QuoteArgument(path) + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> mutableCommand(commandLine.begin(), commandLine.end());
    mutableCommand.push_back('\0');
    // No handles are inherited and no console window is made; the child gets the test's
    // environment and working folder.
    if (!CreateProcessOnWine(path.c_str(), mutableCommand.data(), FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info)) {
        ADD_FAILURE() << "could not start " << path << ": " << GetLastError();
        return program;
    }
    CloseHandle(info.hThread);
    program.process = UniqueHandle(info.hProcess);
    program.pid = info.dwProcessId;
    // Until the loader has mapped the program, its module path cannot be read
    // and a search by path would miss it. WaitForInputIdle cannot tell: it
    // returns at once for a console program.
    char modulePath[MAX_PATH * 4];
    // Polls every 10 ms until the module path can be read or the process ends, whichever comes
    // first.
    while (GetModuleFileNameExA(info.hProcess, nullptr, modulePath, sizeof(modulePath)) == 0 &&
           WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT) {
    }
    return program;
}

RunningProgram StartPlanted(const std::string& path)
{
    PlantProgram(path);
    return StartProgram(path);
}

RunningProgram HoldFile(const std::string& path, DWORD sharing)
{
    // The process id and the counter together make each event name unique across calls and across
    // test processes running at the same time.
    static int counter = 0;
    const std::string eventName =
        "qbx-held-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    // A manual-reset event that starts unset; its name goes on the holder's command line, and the
    // wait below expects the holder to set it once it has the file open.
    UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    if (!ready.is_valid()) {
        ADD_FAILURE() << "CreateEventA failed: " << GetLastError();
        return RunningProgram();
    }
    RunningProgram holder = StartProgram(TestDir() + "holder.exe", QuoteArgument(path) + " " +
                                                                     std::to_string(sharing) + " " +
                                                                     QuoteArgument(eventName));
    // Either the holder has the file, or it has ended because it could not
    // open it.
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, holder.Pid()));
    HANDLE waits[2] = {ready.get(), process.get()};
    // Only WAIT_OBJECT_0, the event, counts as success; an ended holder, the 60-second timeout or
    // a failed wait is a failure. The holder is returned either way, so its destructor ends it.
    if (!process.is_valid() || WaitForMultipleObjects(2, waits, FALSE, 60000) != WAIT_OBJECT_0)
        ADD_FAILURE() << "the holder did not open " << path;
    return holder;
}

std::vector<DWORD> ProcessIds()
{
    std::vector<DWORD> ids(4096);
    DWORD returned = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &returned))
        return {};
    // EnumProcesses reports bytes, not ids, so the count is returned / sizeof(DWORD).
    ids.resize(returned / sizeof(DWORD));
    return ids;
}

bool ProcessRunning(const std::string& modulePath)
{
    for (DWORD id : ProcessIds()) {
        // Processes that cannot be opened with these rights are skipped, as are those that have
        // already ended.
        UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, id));
        if (!process.is_valid())
            continue;
        if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
            continue;
        char path[MAX_PATH * 4];
        DWORD n = GetModuleFileNameExA(process.get(), nullptr, path, sizeof(path));
        // The whole path is compared without regard to case, so C:\WINDOWS\x.exe matches
        // c:\windows\x.exe.
        if (n != 0 && lstrcmpiA(std::string(path, n).c_str(), modulePath.c_str()) == 0)
            return true;
    }
    return false;
}

bool StartWindowsSvchost()
{
    // Starting one of Windows' own services is the point.
    DeclareServiceChange("Eventlog");
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.is_valid())
        return false;
    UniqueServiceHandle service(OpenServiceA(manager.get(), "Eventlog", SERVICE_START | SERVICE_QUERY_STATUS));
    if (!service.is_valid())
        return false;
    // A service that is already running counts as started and goes on to the status poll.
    if (!StartServiceA(service.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return false;
    // Bounded only so that a service that never comes up fails the test
    // rather than hanging it.
    for (int i = 0; i < 600; ++i) {
        // 600 polls 50 ms apart bound the wait to about 30 seconds plus query time.
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status))
            return false;
        if (status.dwCurrentState == SERVICE_RUNNING)
            return true;
        Sleep(50);
    }
    return false;
}

namespace {

SC_HANDLE OpenTestService(const std::string& name, DWORD access)
{
    // Returns a raw service handle that the caller must close, or nullptr when the manager or the
    // service cannot be opened; closing the manager on return leaves the service handle usable.
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.get() == nullptr)
        return nullptr;
    return OpenServiceA(manager.get(), name.c_str(), access);
}

} // namespace

bool InstallService(const std::string& name, const std::string& displayName, const std::string& imagePath,
                    DWORD startType)
{
    // The new service handle is only checked and then closed. A name that is already installed
    // makes CreateServiceA fail, which is reported as a test failure.
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (manager.get() == nullptr) {
        ADD_FAILURE() << "OpenSCManagerA failed: " << GetLastError();
        return false;
    }
    UniqueServiceHandle service(CreateServiceA(manager.get(), name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE,
                                         imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (service.get() == nullptr) {
        ADD_FAILURE() << "CreateServiceA(" << name << ") failed: " << GetLastError();
        return false;
    }
    return true;
}

bool PlantService(const std::string& name, const std::string& displayName, const std::string& programPath,
                  const std::string& imagePath, DWORD startType)
{
    // The program is copied before the service is installed, so imagePath can name programPath
    // with arguments added.
    WriteFile(programPath, ReadFile(TestDir() + "testsvc.exe"));
    return InstallService(name, displayName, imagePath, startType);
}

bool StartTestService(const std::string& name)
{
    UniqueServiceHandle service(OpenTestService(name, SERVICE_ALL_ACCESS));
    // Here any StartServiceA failure is a test failure, including a service that is already
    // running, unlike in StartWindowsSvchost.
    if (service.get() == nullptr || !StartServiceA(service.get(), 0, nullptr)) {
        ADD_FAILURE() << "could not start service " << name << ": " << GetLastError();
        return false;
    }
    // Up to 200 polls 50 ms apart, about ten seconds.
    for (int i = 0; i < 200; ++i) {
        if (ServiceState(name) == SERVICE_RUNNING)
            return true;
        Sleep(50);
    }
    ADD_FAILURE() << "service " << name << " did not start";
    return false;
}

bool ServiceThere(const std::string& name)
{
    UniqueServiceHandle service(OpenTestService(name, SERVICE_QUERY_STATUS));
    return service.get() != nullptr;
}

DWORD ServiceState(const std::string& name)
{
    UniqueServiceHandle service(OpenTestService(name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    // No service state is 0, so 0 stands for a service that cannot be opened or queried.
    if (service.get() == nullptr || !QueryServiceStatus(service.get(), &status))
        return 0;
    return status.dwCurrentState;
}

DWORD ServiceStartType(const std::string& name)
{
    UniqueServiceHandle service(OpenTestService(name, SERVICE_QUERY_CONFIG));
    if (service.get() == nullptr)
        return 0xFFFFFFFF;
    // One fixed 8 KiB buffer holds the configuration and its strings; a configuration that needs
    // more makes the query fail and reads as 0xFFFFFFFF.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    if (!QueryServiceConfigA(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed))
        return 0xFFFFFFFF;
    return reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data())->dwStartType;
}

bool WaitServiceStopped(const std::string& name, DWORD milliseconds)
{
    // waited adds only the sleep time, so the real wait runs longer than milliseconds by the time
    // the queries take; a limit of zero still checks once. A missing service, state 0, counts as
    // stopped.
    for (DWORD waited = 0; waited <= milliseconds; waited += 50) {
        DWORD state = ServiceState(name);
        if (state == 0 || state == SERVICE_STOPPED)
            return true;
        Sleep(50);
    }
    return false;
}

void EndWineExplorer()
{
    const std::string explorer = WindowsDir() + "system32\\explorer.exe";
    DeclareProcessChange(explorer);
    for (DWORD id : ProcessIds()) {
        // Each process whose module path is system32\explorer.exe is ended with exit code 0 and
        // waited for up to ten seconds; processes that cannot be opened with all access are
        // skipped.
        UniqueHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, id));
        if (!process.is_valid())
            continue;
        char path[MAX_PATH * 4];
        DWORD n = GetModuleFileNameExA(process.get(), nullptr, path, sizeof(path));
        if (n != 0 && lstrcmpiA(std::string(path, n).c_str(), explorer.c_str()) == 0) {
            TerminateProcess(process.get(), 0);
            WaitForSingleObject(process.get(), 10000);
        }
    }
    // Checks afterwards that no process with that path is left.
    EXPECT_FALSE(ProcessRunning(explorer));
}

void SetWineVersionForQuibex(const std::string& version)
{
    // Wine reads the per-program Version value under AppDefaults\Quibex.exe; in the current user's
    // hive it applies to every later run of a program by that name.
    SetRegString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\Quibex.exe", "Version", version);
}

std::string MakeScratchDir()
{
    static int counter = 0;
    // The name joins the process id, the tick count and a per-process counter, so two calls in the
    // same tick, or two test processes, get different folders; it ends with a backslash for
    // MakeDirs.
    std::string folder = Env("TEMP") + "\\qbx-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(GetTickCount()) + "-" + std::to_string(++counter) + "\\";
    MakeDirs(folder);
    return folder;
}

} // namespace qbx
