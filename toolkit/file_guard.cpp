#include "toolkit/file_guard.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/registry_files.h"
#include "toolkit/system_library.h"
#include "toolkit/system_paths.h"

namespace {

// A name of the core set and the versions of the NT family that have it:
// from since on, up to and including until (major * 100 + minor; until 0
// for every later version). A name that Windows has only from some version
// on is anybody's file on the versions before: there it is the worm's own
// copy. wow64: 64-bit Windows keeps a 32-bit copy in SysWOW64; the kernel,
// its drivers and the processes that Windows runs by itself exist only as
// 64-bit programs in system32, so their names in SysWOW64 are copies.
struct CoreName {
    const char* name;
    unsigned since;
    unsigned until;
    bool wow64;
};

const unsigned kEveryVersion = 0;
const unsigned kStillThere = 0;
const unsigned k2000 = 500;
const unsigned kXP = 501;
const unsigned kVista = 600;
const unsigned k7 = 601;
const unsigned k81 = 603;
const unsigned k10 = 1000;

// The system folder of the NT family (system32). The kernel and its hardware
// layer; the processes Windows runs by itself; the hosts that run other code
// (rundll32, regsvr32, svchost, dllhost, the script hosts, mshta, msiexec);
// the tools an infection likes to name in its autostart data.
const CoreName kNtSystemFolderFiles[] = {
    {"ntoskrnl.exe", kEveryVersion, kStillThere, false},
    {"ntkrnlpa.exe", k2000, k7, false},
    {"ntkrnlmp.exe", kEveryVersion, kStillThere, false},
    {"ntkrpamp.exe", kEveryVersion, kStillThere, false},
    {"hal.dll", kEveryVersion, kStillThere, false},
    {"halacpi.dll", kEveryVersion, kStillThere, false},
    {"halaacpi.dll", kEveryVersion, kStillThere, false},
    {"halmacpi.dll", kEveryVersion, kStillThere, false},
    {"halapic.dll", kEveryVersion, kStillThere, false},
    {"halmps.dll", kEveryVersion, kStillThere, false},
    {"win32k.sys", kEveryVersion, kStillThere, false},
    {"bootvid.dll", kEveryVersion, kStillThere, false},
    {"kdcom.dll", kEveryVersion, kStillThere, false},
    {"ntdll.dll", kEveryVersion, kStillThere, true},
    {"kernel32.dll", kEveryVersion, kStillThere, true},
    {"kernelbase.dll", k7, kStillThere, true},
    {"user32.dll", kEveryVersion, kStillThere, true},
    {"gdi32.dll", kEveryVersion, kStillThere, true},
    {"advapi32.dll", kEveryVersion, kStillThere, true},
    {"shell32.dll", kEveryVersion, kStillThere, true},
    {"msvcrt.dll", kEveryVersion, kStillThere, true},
    {"rpcrt4.dll", kEveryVersion, kStillThere, true},
    {"ole32.dll", kEveryVersion, kStillThere, true},
    {"csrsrv.dll", kEveryVersion, kStillThere, false},
    {"basesrv.dll", kEveryVersion, kStillThere, false},
    {"winsrv.dll", kEveryVersion, kStillThere, false},
    {"lsasrv.dll", kEveryVersion, kStillThere, false},
    {"smss.exe", kEveryVersion, kStillThere, false},
    {"csrss.exe", kEveryVersion, kStillThere, false},
    {"wininit.exe", kVista, kStillThere, false},
    {"winlogon.exe", kEveryVersion, kStillThere, false},
    {"services.exe", kEveryVersion, kStillThere, false},
    {"lsass.exe", kEveryVersion, kStillThere, false},
    // From Windows 8 on, the local session manager runs in svchost.exe.
    {"lsm.exe", kVista, k7, false},
    {"svchost.exe", k2000, kStillThere, true},
    {"spoolsv.exe", k2000, kStillThere, false},
    {"userinit.exe", kEveryVersion, kStillThere, true},
    {"logonui.exe", kXP, kStillThere, false},
    {"dwm.exe", kVista, kStillThere, false},
    {"taskhost.exe", k7, k81, false},
    {"taskhostw.exe", k10, kStillThere, false},
    {"sihost.exe", k10, kStillThere, false},
    {"fontdrvhost.exe", k10, kStillThere, false},
    {"ctfmon.exe", kXP, kStillThere, true},
    // Windows 7's console host took over the console's input methods.
    {"conime.exe", k2000, kVista, true},
    {"conhost.exe", k7, kStillThere, false},
    {"alg.exe", kXP, kStillThere, false},
    {"dllhost.exe", kEveryVersion, kStillThere, true},
    {"msdtc.exe", kEveryVersion, kStillThere, true},
    {"wmiprvse.exe", kEveryVersion, kStillThere, false},
    {"wbem\\wmiprvse.exe", kXP, kStillThere, true},
    {"wuauclt.exe", kEveryVersion, kStillThere, true},
    {"rundll32.exe", kEveryVersion, kStillThere, true},
    {"regsvr32.exe", kEveryVersion, kStillThere, true},
    {"cmd.exe", kEveryVersion, kStillThere, true},
    {"wscript.exe", kEveryVersion, kStillThere, true},
    {"cscript.exe", kEveryVersion, kStillThere, true},
    {"mshta.exe", kEveryVersion, kStillThere, true},
    {"msiexec.exe", kEveryVersion, kStillThere, true},
    {"control.exe", kEveryVersion, kStillThere, true},
    {"notepad.exe", kEveryVersion, kStillThere, true},
    {"taskmgr.exe", kEveryVersion, kStillThere, true},
    {"regedt32.exe", kEveryVersion, kStillThere, true},
    {"mmc.exe", kEveryVersion, kStillThere, true},
    {"sc.exe", kEveryVersion, kStillThere, true},
    {"net.exe", kEveryVersion, kStillThere, true},
    {"net1.exe", kEveryVersion, kStillThere, true},
    {"reg.exe", kEveryVersion, kStillThere, true},
    {"shutdown.exe", kEveryVersion, kStillThere, true},
};

// The Windows folder on the NT family. Not system32's names: copies of those
// in the Windows folder are the bogus files that the removal routines take.
const CoreName kNtWindowsFolderFiles[] = {
    {"explorer.exe", kEveryVersion, kStillThere, false},
    {"regedit.exe", kEveryVersion, kStillThere, false},
    {"notepad.exe", kEveryVersion, kStillThere, false},
    {"hh.exe", kEveryVersion, kStillThere, false},
    {"winhlp32.exe", kEveryVersion, kStillThere, false},
    {"winhelp.exe", kEveryVersion, kStillThere, false},
    {"twunk_16.exe", kEveryVersion, kStillThere, false},
    {"twunk_32.exe", kEveryVersion, kStillThere, false},
    {"taskman.exe", kEveryVersion, kStillThere, false},
    {"splwow64.exe", kEveryVersion, kStillThere, false},
    {"helppane.exe", kVista, kStillThere, false},
    {"bfsvc.exe", kVista, kStillThere, false},
    {"write.exe", kEveryVersion, kStillThere, false},
    {"win.ini", kEveryVersion, kStillThere, false},
    {"system.ini", kEveryVersion, kStillThere, false},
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
// holds the file, and it touches nothing. openError receives why a path that
// does not open did not.
Kind Inspect(const std::string& path, FileIdentity* identity, DWORD* openError = nullptr)
{
    if (path.empty()) {
        if (openError != nullptr)
            *openError = ERROR_FILE_NOT_FOUND;
        return Kind::Missing;
    }
    UniqueFile file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The 9x family knows no FILE_SHARE_DELETE.
    if (!file.is_valid() && GetLastError() == ERROR_INVALID_PARAMETER)
        file.reset(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_valid()) {
        if (openError != nullptr)
            *openError = GetLastError();
        return Kind::Missing;
    }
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

// The identities of those files that are there.
std::vector<FileIdentity> IdentitiesOf(const std::vector<std::string>& paths)
{
    std::vector<FileIdentity> found;
    for (const std::string& path : paths) {
        FileIdentity identity;
        if (IdentityOf(path, &identity))
            found.push_back(identity);
    }
    return found;
}

bool SameTextNoCase(std::string first, std::string second)
{
    CharUpperBuffA(first.data(), static_cast<DWORD>(first.size()));
    CharUpperBuffA(second.data(), static_cast<DWORD>(second.size()));
    return first == second;
}

void AddFolder(std::vector<std::string>* folders, const std::string& folder)
{
    if (folder.empty())
        return;
    for (const std::string& known : *folders) {
        if (IsSameFolderText(known, folder))
            return;
    }
    folders->push_back(folder);
}

// The root of every fixed drive: another Windows may boot from any of them,
// and each may hold a paging file. Asked once.
const std::vector<std::string>& FixedDriveRoots()
{
    static const std::vector<std::string> roots = [] {
        std::vector<std::string> found;
        std::vector<char> buffer(128);
        DWORD length = GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
            length = GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), buffer.data());
        }
        if (length == 0 || length >= buffer.size())
            return found;
        for (const char* root = buffer.data(); *root != '\0'; root += std::strlen(root) + 1) {
            if (GetDriveTypeA(root) == DRIVE_FIXED)
                found.push_back(root);
        }
        return found;
    }();
    return roots;
}

struct WindowsVersion {
    unsigned long major = 0;
    unsigned long minor = 0;
};

WindowsVersion QueryWindowsVersion()
{
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    WindowsVersion version;
    if (GetVersionExA(&info)) {
        version.major = info.dwMajorVersion;
        version.minor = info.dwMinorVersion;
    }
    return version;
}

// The folders of Windows as WINDIR names them and as Windows reports them:
// WINDIR is the user's to set, and Windows' own folders hold the files that
// must stay whatever it says.
CoreFolders MachineCoreFolders(bool nt)
{
    SystemPaths* paths = SystemPaths::GetInstance();
    CoreFolders folders;
    AddFolder(&folders.windowsDirs, paths->windowsDir);
    AddFolder(&folders.windowsDirs, ReportedWindowsDir());
    for (const std::string& windowsDir : folders.windowsDirs) {
        AddFolder(&folders.systemDirs, windowsDir + (nt ? "system32\\" : "system\\"));
        const std::string wow64Dir = windowsDir + "SysWOW64\\";
        const DWORD attributes = GetFileAttributesA(wow64Dir.c_str());
        if (nt && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            AddFolder(&folders.wow64Dirs, wow64Dir);
    }
    AddFolder(&folders.systemDirs, ReportedSystemDir());
    AddFolder(&folders.driveRoots, paths->rootDir);
    for (const std::string& windowsDir : folders.windowsDirs) {
        if (windowsDir.size() >= 2 && windowsDir[1] == ':')
            AddFolder(&folders.driveRoots, windowsDir.substr(0, 2) + "\\");
    }
    for (const std::string& root : FixedDriveRoots())
        AddFolder(&folders.driveRoots, root);
    return folders;
}

const std::vector<std::string>& CorePaths()
{
    static const std::vector<std::string> files = [] {
        const bool nt = SystemPaths::GetInstance()->osName != "98";
        const WindowsVersion version = QueryWindowsVersion();
        return CoreSystemFiles(MachineCoreFolders(nt), nt, version.major, version.minor);
    }();
    return files;
}

// Taken once: the run never removes these files, so they stay what they are.
const std::vector<FileIdentity>& CoreIdentities()
{
    static const std::vector<FileIdentity> identities = IdentitiesOf(CorePaths());
    return identities;
}

// The path with its long names, as far as Windows can give them; the text as
// it is where it cannot.
std::string LongPathText(const std::string& path)
{
    const std::string longPath = GetLongFullPath(path);
    return longPath.empty() ? path : longPath;
}

// The core files' paths with their long names, for the processes whose file
// does not open: made only when one is met.
const std::vector<std::string>& CoreLongPaths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> found;
        for (const std::string& path : CorePaths())
            found.push_back(LongPathText(path));
        return found;
    }();
    return paths;
}

// The path as Windows opens it, as text: "\\?\" paths as written, every
// other path full and without the trailing dots and blanks that Windows
// drops.
std::string OpenedPathText(const std::string& path)
{
    if (path.compare(0, 4, "\\\\?\\") == 0)
        return DriveFormPath(path, "");
    std::string full = GetFullPath(path);
    std::string::size_type end = full.find_last_not_of(" .");
    if (end != std::string::npos && full[end] != '\\')
        full.erase(end + 1);
    return full;
}

bool IsPagingFile(const std::string& path)
{
    return IsPagingFilePath(OpenedPathText(path), FixedDriveRoots());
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
    static const std::vector<FileIdentity> identities = IdentitiesOf(MachineRegistryAndBootFiles());
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

// Windows names the programs of its early processes in the kernel's forms
// ("\SystemRoot\System32\smss.exe", "\??\C:\WINDOWS\system32\csrss.exe"),
// which do not open as they are.
bool IsWindowsProgram(const std::string& modulePath)
{
    const std::string windowsDir = ReportedWindowsDir();
    const std::string path = DriveFormPath(modulePath, windowsDir);
    FileIdentity identity;
    DWORD openError = ERROR_SUCCESS;
    switch (Inspect(path, &identity, &openError)) {
    case Kind::Regular:
        return IsCoreIdentity(identity) || ProtectedBySystem(path);
    case Kind::Other:
        return false;
    case Kind::Missing:
        break;
    }
    return RunsUnopenedCoreFile(LongPathText(path), windowsDir, CoreLongPaths(), openError) ||
           ProtectedBySystem(path);
}

} // namespace

std::vector<std::string> CoreSystemFiles(const CoreFolders& folders, bool nt, unsigned long major,
                                         unsigned long minor)
{
    const unsigned long version = major * 100 + (minor < 100 ? minor : 99);
    auto present = [version](const CoreName& entry) {
        return version >= entry.since && (entry.until == kStillThere || version <= entry.until);
    };
    std::vector<std::string> files;
    if (nt) {
        for (const CoreName& entry : kNtSystemFolderFiles) {
            if (!present(entry))
                continue;
            for (const std::string& systemDir : folders.systemDirs)
                files.push_back(systemDir + entry.name);
            if (entry.wow64) {
                for (const std::string& wow64Dir : folders.wow64Dirs)
                    files.push_back(wow64Dir + entry.name);
            }
        }
        for (const CoreName& entry : kNtWindowsFolderFiles) {
            if (!present(entry))
                continue;
            for (const std::string& windowsDir : folders.windowsDirs)
                files.push_back(windowsDir + entry.name);
        }
    } else {
        for (const char* name : k9xSystemFolderFiles) {
            for (const std::string& systemDir : folders.systemDirs)
                files.push_back(systemDir + name);
        }
        for (const char* name : k9xWindowsFolderFiles) {
            for (const std::string& windowsDir : folders.windowsDirs)
                files.push_back(windowsDir + name);
        }
    }
    // Boot files serve whichever Windows starts from that drive, of any
    // version.
    for (const char* name : kRootFiles) {
        for (const std::string& root : folders.driveRoots)
            files.push_back(root + name);
    }
    return files;
}

bool IsPagingFilePath(std::string fullPath, const std::vector<std::string>& driveRoots)
{
    static const char* const kPagingFiles[] = {"pagefile.sys", "hiberfil.sys", "swapfile.sys"};
    for (const std::string& root : driveRoots) {
        for (const char* name : kPagingFiles) {
            if (SameTextNoCase(fullPath, root + name))
                return true;
        }
    }
    return false;
}

bool RunsUnopenedCoreFile(std::string modulePath, std::string windowsDir, const std::vector<std::string>& corePaths,
                          unsigned long openError)
{
    // A program file that is gone is nobody's: the process that ran it may
    // end.
    if (openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND)
        return false;
    const std::string path = DriveFormPath(modulePath, windowsDir);
    for (const std::string& core : corePaths) {
        if (SameTextNoCase(path, core))
            return true;
    }
    return false;
}

bool IsDeviceName(std::string path)
{
    // Windows takes a "\\?\" path as written: its last part names a file,
    // whatever the name.
    if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "//?/") == 0)
        return false;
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
    const std::string longPath = GetLongFullPath(WithoutLongPrefix(path));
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
    if (IsDeviceName(path))
        return false;
    if (IsPagingFile(path))
        return true;
    if (!IdentityOf(path, &identity))
        return false;
    return IsCoreIdentity(identity) || ProtectedBySystem(path);
}

std::string RemovalRefusal(std::string path)
{
    if (IsDeviceName(path))
        return "is not a regular file";
    if (IsRegistryOrBootFile(path))
        return "is a Windows registry or boot file";
    // Windows holds its paging files open for itself alone: they never open
    // for an identity.
    if (IsPagingFile(path))
        return "is a Windows system file";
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
    if (IsWindowsProgram(modulePath))
        return "is a Windows system file";
    return "";
}
