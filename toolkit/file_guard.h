#pragma once

#include <string>
#include <vector>

// What the run never ends, quarantines or deletes, whatever text named it:
// Windows' own programs, this program and its log, and anything that is not a
// regular file. Paths from the machine name the host programs of infections
// ("rundll32.exe evil.dll,Entry", "svchost.exe -k group") as often as the
// infections themselves. Files are told apart by identity (volume serial
// number and file index), so no spelling of a path gets past: 8.3 names,
// "\\?\", "/", "." and "..", doubled separators, trailing dots and blanks.

// Where this machine keeps the core files of Windows; every folder ends in
// "\".
struct CoreFolders {
    std::vector<std::string> driveRoots;   // every fixed drive's root: the boot files
    std::vector<std::string> windowsDirs;  // the shell and its companions
    std::vector<std::string> systemDirs;   // system32, or system on the 9x family
    std::vector<std::string> wow64Dirs;    // SysWOW64: the 32-bit hosts of 64-bit Windows
};

// The core files of Windows where Windows keeps them: the kernel, the
// programs Windows runs by itself and the hosts it starts others in, in the
// system folders; the shell and its companions in the Windows folders; the
// boot files in the drive roots. nt chooses the NT family's files over the 9x
// family's; of the NT family's, only those that Windows major.minor has.
// Copies of these names elsewhere, such as the bogus lsass.exe in the Windows
// folder, are not Windows' own.
std::vector<std::string> CoreSystemFiles(const CoreFolders& folders, bool nt, unsigned long major,
                                         unsigned long minor);

// The path, full as Windows opens it, names a paging or hibernation file
// (pagefile.sys, hiberfil.sys, swapfile.sys) in one of the drive roots.
// Windows holds these open for itself alone, so they are known by their
// path, without regard to case.
bool IsPagingFilePath(std::string fullPath, const std::vector<std::string>& driveRoots);

// Whether a process whose program file did not open for its identity runs
// one of the core files: openError is why it did not open, modulePath the
// program's path as Windows gave it, brought into drive form with windowsDir
// (DriveFormPath) and compared without regard to case with corePaths. A file
// that is gone (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND) is nobody's.
bool RunsUnopenedCoreFile(std::string modulePath, std::string windowsDir, const std::vector<std::string>& corePaths,
                          unsigned long openError);

// A DOS device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) named by the
// last part of the path, with or without folder or extension, or a path in
// the device namespace ("\\.\"). A "\\?\" path never names one: Windows
// opens it as written, so what it opens is judged by its type.
bool IsDeviceName(std::string path);

// Both paths open as one and the same regular file.
bool IsSameFile(std::string first, std::string second);

// The texts that the system's file protection is asked about for the path, in
// order. On XP and 2003 it compares text, so an 8.3 spelling, a "\\?\"
// prefix or a path through a folder link is "not protected" there: it is
// asked with the full long path without "\\?\" or "\??\", and, where
// Windows can tell it (Vista on), with the final path of the open file too
// when that reads otherwise.
std::vector<std::wstring> ProtectionQueries(std::string path);

// The system's file protection guards the file, or it is one of the core
// files of this machine, or a paging file.
bool IsWindowsSystemFile(std::string path);

// Why the file must stay where it is ("is a Windows system file", "is a
// Windows registry or boot file", "is not a regular file", "is this
// program's own file", "is this program's log file"), or "" when the run may
// quarantine or delete it. A registry or boot file and a paging file are
// refused by their path even when they do not open; any other path that does
// not open is left to the operation's own handling of a missing file.
std::string RemovalRefusal(std::string path);

// Why the process must go on running ("is this program itself", "is a
// Windows system file"), or "" when the run may end it. modulePath is the
// program's path as Windows gives it, in any of its forms.
std::string ProcessEndRefusal(int pid, std::string modulePath);
