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

// The core files of Windows where Windows keeps them: the kernel, the
// programs Windows runs by itself and the hosts it starts others in, in the
// system folder; the shell and its companions in the Windows folder; the boot
// files in the drive root. nt chooses the NT family's files (system folder
// system32) over the 9x family's (system). Copies of these names elsewhere,
// such as the bogus lsass.exe in the Windows folder, are not Windows' own.
std::vector<std::string> CoreSystemFiles(std::string rootDir, std::string windowsDir, bool nt);

// A DOS device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) named by the
// last part of the path, with or without folder or extension, or a path in
// the device namespace ("\\.\").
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
// files of this machine.
bool IsWindowsSystemFile(std::string path);

// Why the file must stay where it is ("is a Windows system file", "is a
// Windows registry or boot file", "is not a regular file", "is this
// program's own file", "is this program's log file"), or "" when the run may
// quarantine or delete it. A registry or boot file is refused by its path
// even when it does not open; any other path that does not open is left to
// the operation's own handling of a missing file.
std::string RemovalRefusal(std::string path);

// Why the process must go on running ("is this program itself", "is a
// Windows system file"), or "" when the run may end it.
std::string ProcessEndRefusal(int pid, std::string modulePath);
