#pragma once

#include <string>

// The Windows folders and version, resolved once from WINDIR, TEMP,
// USERPROFILE and GetVersionExA. Every folder member ends in "\".
class SystemPaths {
public:
    static SystemPaths* GetInstance();

    std::string rootDir;
    std::string profileDir;
    std::string desktopDir;
    std::string windowsDir;
    std::string systemDir;
    std::string system32Dir;
    std::string tempDir;
    std::string osName;
    float osVersion = 0.0f;

    // Each of these computes afresh, so the constructor can use them while the
    // members are still being filled.
    static std::string GetRootDrive();
    std::string GetProfileDir();
    std::string GetDesktopDir();
    std::string GetWindowsDir();
    std::string GetTempDir();
    std::string GetOSName();
    float GetOSVersion();

private:
    SystemPaths();
    SystemPaths(const SystemPaths&) = delete;
    SystemPaths& operator=(const SystemPaths&) = delete;
};

// The naming and numbering rules behind GetOSName and GetOSVersion, as pure
// functions of what GetVersionExA reports.
std::string OSNameFor(unsigned long platformId, unsigned long majorVersion, unsigned long minorVersion);
float OSVersionFor(unsigned long majorVersion, unsigned long minorVersion);

// The Windows folder and the system folder as Windows itself reports them,
// whatever WINDIR says: the user sets WINDIR (HKCU\Environment reaches an
// elevated program too), so what guards Windows' own files or writes a
// program path into HKLM asks Windows. Each ends in "\"; "" when the call
// fails.
std::string ReportedWindowsDir();
std::string ReportedSystemDir();

// Both texts name one folder: equal without regard to case, with or without
// a final "\". An empty text names no folder.
bool IsSameFolderText(std::string first, std::string second);
