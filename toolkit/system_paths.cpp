/*
 * Works out the Windows folders, the profile and desktop folders, the temp folder and an OS name
 * and version, mostly from the WINDIR, TEMP and USERPROFILE variables with logged fallbacks, and
 * from GetVersionExA. The SystemPaths singleton fills its members once, in its constructor, by
 * calling the Get methods, and each of them recomputes from scratch. ReportedWindowsDir and
 * ReportedSystemDir instead ask Windows itself, through a buffer that grows until the folder fits.
 * IsSameFolderText compares two folder texts after giving each a final backslash.
 */
#include "toolkit/system_paths.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/log.h"
#include "toolkit/system_library.h"

namespace {

struct VersionNumbers {
    DWORD platformId = 0;
    DWORD majorVersion = 0;
    DWORD minorVersion = 0;
};

// Asks with the extended structure first; systems before NT4 SP6 and 98 only
// know the plain one. When both fail the zeroes stand.
VersionNumbers QueryVersion()
{
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // GetVersionExA takes the plain pointer, and dwOSVersionInfoSize tells it which layout the
    // buffer has, so when the extended size is refused the call is retried with the plain one.
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    }
    VersionNumbers numbers;
    numbers.platformId = info.dwPlatformId;
    numbers.majorVersion = info.dwMajorVersion;
    numbers.minorVersion = info.dwMinorVersion;
    return numbers;
}

// These checks tie the sizes written into dwOSVersionInfoSize to the layouts that the casts hand
// over.
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "the extended version structure is 156 bytes");
static_assert(sizeof(OSVERSIONINFOA) == 148, "the plain version structure is 148 bytes");

} // namespace

std::string OSNameFor(unsigned long platformId, unsigned long majorVersion, unsigned long minorVersion)
{
    if (platformId == VER_PLATFORM_WIN32_WINDOWS)
        return "98";
    if (majorVersion <= 4 && minorVersion != 0)
        return "NT4";
    return "NT";
}

float OSVersionFor(unsigned long majorVersion, unsigned long minorVersion)
{
    // The minor number counts as tenths: 5 and 1 give 5.1, and 6 and 0 give 6.0.
    return static_cast<float>(static_cast<double>(majorVersion) + static_cast<double>(minorVersion) * 0.1);
}

// The instance is built on the first call and then kept, so later changes to the environment never
// reach its members.
SystemPaths* SystemPaths::GetInstance()
{
    static SystemPaths instance;
    return &instance;
}

SystemPaths::SystemPaths()
{
    rootDir = GetRootDrive();
    profileDir = GetProfileDir();
    desktopDir = GetDesktopDir();
    windowsDir = GetWindowsDir();
    // systemDir and system32Dir follow WINDIR, as windowsDir does, rather than what Windows
    // reports.
    systemDir = GetWindowsDir() + "system\\";
    system32Dir = GetWindowsDir() + "system32\\";
    tempDir = GetTempDir();
    osName = GetOSName();
    osVersion = GetOSVersion();
}

std::string SystemPaths::GetRootDrive()
{
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr) {
        WriteLog("Unable to retrieve drive letter from env variable, defaulting to C:\\", 2);
        return "C:\\";
    }
    // Keeps only the first two characters, the drive, so a WINDIR of C:\Windows gives C:\.
    return std::string(windir).substr(0, 2) + "\\";
}

std::string SystemPaths::GetWindowsDir()
{
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr) {
        std::string fallback = GetRootDrive() + "Windows\\";
        WriteLog("Unable to retrieve WINDIR env variable", 2);
        return fallback;
    }
    return std::string(windir) + "\\";
}

std::string SystemPaths::GetTempDir()
{
    const char* temp = std::getenv("TEMP");
    if (temp == nullptr) {
        std::string fallback = GetRootDrive() + "Windows\\Temp\\";
        WriteLog("Unable to retrieve TEMP env variable", 2);
        return fallback;
    }
    return std::string(temp) + "\\";
}

std::string SystemPaths::GetProfileDir()
{
    if (GetOSName() == "NT") {
        const char* profile = std::getenv("USERPROFILE");
        if (profile == nullptr) {
            WriteLog("Unable to determine path to profile. Using fallback (C:\\)", 2);
            return "C:\\";
        }
        return std::string(profile) + "\\";
    }
    return GetWindowsDir() + "Desktop\\";
}

std::string SystemPaths::GetDesktopDir()
{
    if (GetOSName() == "NT")
        return GetProfileDir() + "Desktop\\";
    std::string desktop = GetWindowsDir() + "Desktop\\";
    WriteLog("Unable to retrieve Desktop from env variable", 2);
    return desktop;
}

std::string SystemPaths::GetOSName()
{
    VersionNumbers numbers = QueryVersion();
    return OSNameFor(numbers.platformId, numbers.majorVersion, numbers.minorVersion);
}

float SystemPaths::GetOSVersion()
{
    VersionNumbers numbers = QueryVersion();
    return OSVersionFor(numbers.majorVersion, numbers.minorVersion);
}

namespace {

std::string WithSeparator(const std::string& folder)
{
    // An empty folder, which is what AskFolder returns on failure, gets no separator and stays
    // empty.
    return folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
}

// The buffer grows until the folder fits.
std::string AskFolder(UINT(WINAPI* ask)(LPSTR, UINT))
{
    // Windows returns the length without the terminator when the folder fits, and otherwise the
    // size it needs including the terminator, so only a length below the buffer size is a complete
    // result; 0 means failure. A 300-character folder first yields 301 against a buffer of 260,
    // then 300 against 302.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        UINT length = ask(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return "";
        if (length < buffer.size())
            return WithSeparator(std::string(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

} // namespace

std::string ReportedWindowsDir()
{
    // GetSystemWindowsDirectoryA gives the shared Windows folder also where a
    // terminal server gives each user a Windows folder of their own; kernel32
    // has it from Windows 2000 on.
    using AskFunction = UINT(WINAPI*)(LPSTR, UINT);
    // Being static, the function is looked up only once; where kernel32 lacks it, the pointer is
    // nullptr and GetWindowsDirectoryA is used instead.
    static const auto systemWindowsDirectory = KernelFunction<AskFunction>("GetSystemWindowsDirectoryA");
    return AskFolder(systemWindowsDirectory != nullptr ? systemWindowsDirectory : GetWindowsDirectoryA);
}

std::string ReportedSystemDir()
{
    return AskFolder(GetSystemDirectoryA);
}

bool IsSameFolderText(std::string first, std::string second)
{
    first = WithSeparator(first);
    second = WithSeparator(second);
    return !first.empty() && _stricmp(first.c_str(), second.c_str()) == 0;
}
