#include "toolkit/file_guard.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/registry_files.h"
#include "toolkit/system_library.h"
#include "toolkit/system_paths.h"

namespace {

// The system folder of the NT family (system32). The kernel and its hardware
// layer; the processes Windows runs by itself; the hosts that run other code
// (rundll32, regsvr32, svchost, dllhost, the script hosts, mshta, msiexec);
// the tools an infection likes to name in its autostart data.
const char* const kNtSystemFolderFiles[] = {
    "ntoskrnl.exe", "ntkrnlpa.exe", "ntkrnlmp.exe", "ntkrpamp.exe", "hal.dll",      "halacpi.dll",
    "halaacpi.dll", "halmacpi.dll", "halapic.dll",  "halmps.dll",   "win32k.sys",   "bootvid.dll",
    "kdcom.dll",    "ntdll.dll",    "kernel32.dll", "kernelbase.dll", "user32.dll", "gdi32.dll",
    "advapi32.dll", "shell32.dll",  "msvcrt.dll",   "rpcrt4.dll",   "ole32.dll",    "csrsrv.dll",
    "basesrv.dll",  "winsrv.dll",   "lsasrv.dll",   "smss.exe",     "csrss.exe",    "wininit.exe",
    "winlogon.exe", "services.exe", "lsass.exe",    "lsm.exe",      "svchost.exe",  "spoolsv.exe",
    "userinit.exe", "logonui.exe",  "dwm.exe",      "taskhost.exe", "taskhostw.exe", "sihost.exe",
    "fontdrvhost.exe", "ctfmon.exe", "conime.exe",  "conhost.exe",  "alg.exe",      "dllhost.exe",
    "msdtc.exe",    "wmiprvse.exe", "wbem\\wmiprvse.exe", "wuauclt.exe", "rundll32.exe", "regsvr32.exe",
    "cmd.exe",      "wscript.exe",  "cscript.exe",  "mshta.exe",    "msiexec.exe",  "control.exe",
    "notepad.exe",  "taskmgr.exe",  "regedt32.exe", "mmc.exe",      "sc.exe",       "net.exe",
    "net1.exe",     "reg.exe",      "shutdown.exe",
};

// The Windows folder on the NT family. Not system32's names: copies of those
// in the Windows folder are the bogus files that the removal routines take.
const char* const kNtWindowsFolderFiles[] = {
    "explorer.exe", "regedit.exe",  "notepad.exe", "hh.exe",       "winhlp32.exe", "winhelp.exe",
    "twunk_16.exe", "twunk_32.exe", "taskman.exe", "splwow64.exe", "helppane.exe", "bfsvc.exe",
    "write.exe",    "win.ini",      "system.ini",
};

// The system folder of the 9x family (system).
const char* const k9xSystemFolderFiles[] = {
    "kernel32.dll", "user32.dll", "gdi32.dll",   "advapi32.dll", "shell32.dll", "msvcrt.dll",
    "krnl386.exe",  "user.exe",   "gdi.exe",     "vmm32.vxd",    "msgsrv32.exe", "mprexe.exe",
    "mmtask.tsk",   "spool32.exe", "systray.exe", "ddhelp.exe",  "regsvr32.exe",
};

// The Windows folder of the 9x family, which also holds the hosts rundll and
// rundll32 and the control panel.
const char* const k9xWindowsFolderFiles[] = {
    "explorer.exe", "regedit.exe", "notepad.exe", "rundll.exe",   "rundll32.exe", "control.exe",
    "taskman.exe",  "hh.exe",      "winhlp32.exe", "winhelp.exe", "win.com",      "command.com",
    "write.exe",    "twunk_16.exe", "twunk_32.exe", "win.ini",    "system.ini",
};

// The drive root: the boot files of either family.
const char* const kRootFiles[] = {
    "ntldr",       "ntdetect.com", "boot.ini",     "bootmgr",    "bootnxt",      "bootfont.bin",
    "ntbootdd.sys", "bootsect.dos", "arcldr.exe",  "arcsetup.exe", "io.sys",     "msdos.sys",
    "command.com", "config.sys",   "autoexec.bat", "pagefile.sys", "hiberfil.sys", "swapfile.sys",
};

struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator==(const FileIdentity& other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

enum class Kind { Missing, Regular, Other };

// Opened for nothing but its attributes: that works while another program
// holds the file, and it touches nothing.
Kind Inspect(const std::string& path, FileIdentity* identity)
{
    if (path.empty())
        return Kind::Missing;
    UniqueFile file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The 9x family knows no FILE_SHARE_DELETE.
    if (!file.is_valid() && GetLastError() == ERROR_INVALID_PARAMETER)
        file.reset(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_valid())
        return Kind::Missing;
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return Kind::Other;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        return Kind::Other;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return Kind::Other;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return Kind::Regular;
}

bool IdentityOf(const std::string& path, FileIdentity* identity)
{
    return Inspect(path, identity) == Kind::Regular;
}

// Taken once: the run never removes these files, so they stay what they are.
const std::vector<FileIdentity>& CoreIdentities()
{
    static const std::vector<FileIdentity> identities = [] {
        SystemPaths* paths = SystemPaths::GetInstance();
        std::vector<FileIdentity> found;
        for (const std::string& path : CoreSystemFiles(paths->rootDir, paths->windowsDir, paths->osName != "98")) {
            FileIdentity identity;
            if (IdentityOf(path, &identity))
                found.push_back(identity);
        }
        return found;
    }();
    return identities;
}

std::string OwnProgramPath()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return "";
        if (length < buffer.size() - 1 || buffer.size() >= 32768)
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// SfcIsFileProtected exists from Windows 2000 on. sfc.dll is not one of
// Windows' known DLLs: loaded by its bare name it would be found beside this
// program first.
bool ProtectedBySystem(const std::string& path)
{
    using SfcIsFileProtectedFunction = BOOL(WINAPI*)(HANDLE, LPCWSTR);
    static const UniqueLibrary sfc(LoadSystemLibrary("sfc.dll"));
    static const auto isProtected = LibraryFunction<SfcIsFileProtectedFunction>(sfc.get(), "SfcIsFileProtected");
    if (isProtected == nullptr)
        return false;
    for (const std::wstring& text : ProtectionQueries(path)) {
        if (isProtected(nullptr, text.c_str()) != FALSE)
            return true;
    }
    return false;
}

// A path as the file protection knows it: "\\?\C:\x" and "\??\C:\x" as
// "C:\x", "\\?\UNC\server\share" as "\\server\share".
template <typename Char>
std::basic_string<Char> WithoutLongPrefix(const std::basic_string<Char>& path)
{
    auto starts = [&path](const char* prefix) {
        size_t length = std::strlen(prefix);
        if (path.size() < length)
            return false;
        for (size_t i = 0; i < length; ++i) {
            Char c = path[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<Char>(c - 'a' + 'A');
            if (c != static_cast<Char>(prefix[i]))
                return false;
        }
        return true;
    };
    if (starts("\\\\?\\UNC\\"))
        return std::basic_string<Char>(2, static_cast<Char>('\\')) + path.substr(8);
    if (starts("\\\\?\\") || starts("\\??\\"))
        return path.substr(4);
    return path;
}

// The full path with every 8.3 part in its long form; a part that is not
// there stays as written.
std::string FullLongPath(const std::string& path)
{
    std::vector<char> full(MAX_PATH);
    DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        return "";
    std::vector<char> longPath(full.size());
    DWORD longLength = GetLongPathNameA(full.data(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (longLength >= longPath.size()) {
        longPath.resize(longLength + 1);
        longLength = GetLongPathNameA(full.data(), longPath.data(), static_cast<DWORD>(longPath.size()));
    }
    if (longLength == 0 || longLength >= longPath.size())
        return std::string(full.data(), length);
    return std::string(longPath.data(), longLength);
}

// The path of the open file as Windows resolves it, through every folder
// link; "" before Vista, which lacks GetFinalPathNameByHandleW.
std::wstring FinalPath(const std::string& path)
{
    using GetFinalPathNameByHandleFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto finalPathName = KernelFunction<GetFinalPathNameByHandleFunction>("GetFinalPathNameByHandleW");
    if (finalPathName == nullptr)
        return L"";
    UniqueFile file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_valid())
        return L"";
    // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS: the drive letter form.
    const DWORD flags = 0;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = finalPathName(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), flags);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = finalPathName(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), flags);
    }
    if (length == 0 || length >= buffer.size())
        return L"";
    return WithoutLongPrefix(std::wstring(buffer.data(), length));
}

std::wstring Widened(const std::string& text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return L"";
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length) == 0)
        return L"";
    return wide;
}

bool IsCoreIdentity(const FileIdentity& identity)
{
    const std::vector<FileIdentity>& core = CoreIdentities();
    return std::find(core.begin(), core.end(), identity) != core.end();
}

bool IsSameAs(const FileIdentity& identity, const std::string& other)
{
    FileIdentity otherIdentity;
    return !other.empty() && IdentityOf(other, &otherIdentity) && otherIdentity == identity;
}

// A hive can refuse even the open for its identity (Windows holds it with no
// sharing, and guards it with its permissions): such a file is still told by
// its path. A file that opens is told by its identity as well, under any path
// that leads to it, a hard link included.
bool IsRegistryOrBootFile(const std::string& path)
{
    if (NamesRegistryOrBootFile(path))
        return true;
    FileIdentity identity;
    if (!IdentityOf(path, &identity))
        return false;
    static const std::vector<FileIdentity> identities = [] {
        std::vector<FileIdentity> found;
        for (const std::string& file : MachineRegistryAndBootFiles()) {
            FileIdentity fileIdentity;
            if (IdentityOf(file, &fileIdentity))
                found.push_back(fileIdentity);
        }
        return found;
    }();
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

} // namespace

std::vector<std::string> CoreSystemFiles(std::string rootDir, std::string windowsDir, bool nt)
{
    std::vector<std::string> files;
    const std::string systemDir = windowsDir + (nt ? "system32\\" : "system\\");
    if (nt) {
        for (const char* name : kNtSystemFolderFiles)
            files.push_back(systemDir + name);
        for (const char* name : kNtWindowsFolderFiles)
            files.push_back(windowsDir + name);
    } else {
        for (const char* name : k9xSystemFolderFiles)
            files.push_back(systemDir + name);
        for (const char* name : k9xWindowsFolderFiles)
            files.push_back(windowsDir + name);
    }
    for (const char* name : kRootFiles)
        files.push_back(rootDir + name);
    return files;
}

bool IsDeviceName(std::string path)
{
    if (path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "//./") == 0)
        return true;
    // Windows drops trailing blanks and dots, and takes "COM1:" as COM1.
    std::string::size_type end = path.find_last_not_of(" .:");
    if (end == std::string::npos)
        return false;
    path.erase(end + 1);
    std::string::size_type separator = path.find_last_of("\\/:");
    std::string part = separator == std::string::npos ? path : path.substr(separator + 1);
    part = part.substr(0, part.find('.'));
    std::string::size_type last = part.find_last_not_of(' ');
    part.erase(last == std::string::npos ? 0 : last + 1);

    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : kDevices) {
        if (_stricmp(part.c_str(), device) == 0)
            return true;
    }
    return part.size() == 4 && (_strnicmp(part.c_str(), "COM", 3) == 0 || _strnicmp(part.c_str(), "LPT", 3) == 0) &&
           part[3] >= '1' && part[3] <= '9';
}

bool IsSameFile(std::string first, std::string second)
{
    FileIdentity identity;
    return IdentityOf(first, &identity) && IsSameAs(identity, second);
}

std::vector<std::wstring> ProtectionQueries(std::string path)
{
    std::vector<std::wstring> queries;
    const std::string longPath = FullLongPath(WithoutLongPrefix(path));
    if (longPath.empty())
        return queries;
    const std::wstring asked = Widened(longPath);
    if (!asked.empty())
        queries.push_back(asked);
    // Opened as given first: a path longer than MAX_PATH opens only with its
    // "\\?\".
    std::wstring finalPath = FinalPath(path);
    if (finalPath.empty())
        finalPath = FinalPath(longPath);
    if (!finalPath.empty() && finalPath != asked)
        queries.push_back(finalPath);
    return queries;
}

bool IsWindowsSystemFile(std::string path)
{
    FileIdentity identity;
    if (IsDeviceName(path) || !IdentityOf(path, &identity))
        return false;
    return IsCoreIdentity(identity) || ProtectedBySystem(path);
}

std::string RemovalRefusal(std::string path)
{
    if (IsDeviceName(path))
        return "is not a regular file";
    if (IsRegistryOrBootFile(path))
        return "is a Windows registry or boot file";
    FileIdentity identity;
    switch (Inspect(path, &identity)) {
    case Kind::Missing:
        return "";
    case Kind::Other:
        return "is not a regular file";
    case Kind::Regular:
        break;
    }
    if (IsCoreIdentity(identity) || ProtectedBySystem(path))
        return "is a Windows system file";
    if (IsSameAs(identity, OwnProgramPath()))
        return "is this program's own file";
    if (IsSameAs(identity, Logger::GetInstance()->GetPath()))
        return "is this program's log file";
    return "";
}

std::string ProcessEndRefusal(int pid, std::string modulePath)
{
    if (pid >= 0 && static_cast<DWORD>(pid) == GetCurrentProcessId())
        return "is this program itself";
    if (IsWindowsSystemFile(modulePath))
        return "is a Windows system file";
    return "";
}
