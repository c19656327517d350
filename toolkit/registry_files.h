#pragma once

#include <string>
#include <utility>
#include <vector>

// Windows' registry and boot files: the hives that Windows loads (the
// machine's in system32\config, every user's NTUSER.DAT and UsrClass.dat, the
// 9x family's SYSTEM.DAT and USER.DAT), their logs, and the boot store BCD.
// Windows' session manager carries out the moves scheduled for the restart
// before it loads the hives, so a single one of these files moved or deleted
// then leaves a machine that does not start again. While Windows holds them
// they refuse every open, so they are told by their path as well.

// The places that tell these files apart on one machine. Folders end in "\".
struct RegistryFilePlaces {
    std::vector<std::string> windowsDirs;
    std::vector<std::string> systemDirs;    // system32 on the NT family, system on the 9x family
    std::vector<std::string> fixedRoots;    // the root of every fixed drive ("C:\")
    std::vector<std::string> profileDirs;   // every user's profile folder
    std::vector<std::string> hiveFiles;     // the files that hivelist names, in drive form
    bool nt = true;
};

// What each drive letter stands for, as QueryDosDeviceA gives it:
// {"C:", "\Device\HarddiskVolume2"}.
using DriveDevices = std::vector<std::pair<std::string, std::string>>;

// A path in the kernel's form, as hivelist's data has it
// ("\Device\HarddiskVolume2\Windows\System32\config\SAM"), in drive form
// ("C:\Windows\System32\config\SAM"); "" when no drive letter stands for its
// device.
std::string DriveFormOfDevicePath(std::string devicePath, const DriveDevices& drives);

// The path without the prefixes that only pass it on to the kernel: "\\?\"
// and "\??\" dropped, "\\?\UNC\" made "\\", "\\?\GLOBALROOT\Device\..." and
// "\Device\..." in drive form where a drive letter stands for the device, and
// a final "::$DATA" (the file's own data stream) dropped.
std::string Win32FormOfPath(std::string path, const DriveDevices& drives);

// The registry and boot files that places name, one path each: the hives and
// their logs, the boot stores on every fixed drive, and the user hives in
// each profile. The folders whose every file counts (system32\config) are not
// listed.
std::vector<std::string> RegistryAndBootFiles(const RegistryFilePlaces& places);

// Whether the full long path names one of the registry or boot files of
// places, or a file in the machine hives' folder (system32\config, with its
// RegBack and TxR) on the NT family. Without regard to case.
bool IsRegistryOrBootPath(std::string fullPath, const RegistryFilePlaces& places);

// The places of this machine, read once: the Windows and system folders that
// Windows reports and those below WINDIR, the fixed drives, the profiles of
// ProfileList and the current user's, and the files of hivelist.
const RegistryFilePlaces& MachineRegistryFilePlaces();

// The files of RegistryAndBootFiles on this machine, with every file in its
// system32\config folders.
std::vector<std::string> MachineRegistryAndBootFiles();

// Whether the path, in any spelling that Windows resolves to the same text
// (8.3 names, "\\?\", "\??\", "/", "." and "..", trailing dots), names one of
// this machine's registry or boot files.
bool NamesRegistryOrBootFile(std::string path);
