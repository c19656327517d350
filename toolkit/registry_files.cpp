#include "toolkit/registry_files.h"

#include <windows.h>

#include "toolkit/handles.h"
#include "toolkit/paths.h"
#include "toolkit/system_paths.h"

namespace {

// The logs that Windows keeps beside a hive of the same name.
const char* const kHiveLogSuffixes[] = {"", ".LOG", ".LOG1", ".LOG2"};

// Below the profile folder: where UsrClass.dat lives from Vista on, and on XP.
const char* const kClassHiveFolders[] = {
    "AppData\\Local\\Microsoft\\Windows\\",
    "Local Settings\\Application Data\\Microsoft\\Windows\\",
};

// The machine hives' folder below the system folder, with its backup copies
// and the transaction logs from Vista on. Its other folders (systemprofile,
// where programs running as the system keep their data) are left to the
// other rules.
const char* const kMachineHiveFolders[] = {"config\\", "config\\RegBack\\", "config\\TxR\\"};

// The boot configuration store, in the two places below a drive root where it is looked for; each
// one also gets the log suffixes.
const char* const kBootStores[] = {"Boot\\BCD", "EFI\\Microsoft\\Boot\\BCD"};

// CharUpperBuffA converts in place. Every comparison in this file goes through Upper, so all
// matching ignores case.
std::string Upper(std::string text)
{
    if (!text.empty())
        CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && Upper(text.substr(0, start.size())) == Upper(start);
}

// This compare is case-sensitive; IsUserHiveName passes it text that is already in capitals.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An empty folder stays empty rather than becoming "\", which is why callers test for empty before
// using the result.
std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// NTUSER.DAT and UsrClass.dat, their logs, and the transaction files that
// Windows keeps beside them from Vista on ("NTUSER.DAT{guid}.TM.blf",
// "NTUSER.DAT{guid}.TMContainer00000000000000000001.regtrans-ms"). The name
// is in capitals.
bool IsUserHiveName(const std::string& name)
{
    // For example, "NTUSER.DAT.LOG1" matches through the suffix table, and
    // "USRCLASS.DAT{x}.TM.BLF" matches through the "{" after the hive name together with the
    // ".BLF" ending.
    for (const char* hive : {"NTUSER.DAT", "USRCLASS.DAT"}) {
        for (const char* suffix : kHiveLogSuffixes) {
            if (name == std::string(hive) + suffix)
                return true;
        }
        if (name.compare(0, std::string(hive).size() + 1, std::string(hive) + "{") == 0 &&
            (EndsWith(name, ".BLF") || EndsWith(name, ".REGTRANS-MS")))
            return true;
    }
    return false;
}

} // namespace

// The first drive in the list whose device is a case-insensitive prefix wins. With ("C:",
// "\Device\HarddiskVolume2"), the path "\Device\HarddiskVolume2\Windows" becomes "C:\Windows", and
// the bare device path becomes "C:\". The result is empty when no drive matches.
std::string DriveFormOfDevicePath(std::string devicePath, const DriveDevices& drives)
{
    if (devicePath.empty())
        return "";
    for (const auto& drive : drives) {
        const std::string& device = drive.second;
        if (device.empty() || !StartsWithNoCase(devicePath, device))
            continue;
        // "\Device\HarddiskVolume1" is no part of "\Device\HarddiskVolume10".
        if (devicePath.size() > device.size() && devicePath[device.size()] != '\\')
            continue;
        const std::string rest = devicePath.substr(device.size());
        return drive.first + (rest.empty() ? "\\" : rest);
    }
    return "";
}

std::string Win32FormOfPath(std::string path, const DriveDevices& drives)
{
    if (StartsWithNoCase(path, "\\\\?\\UNC\\"))
        path = "\\\\" + path.substr(8);
    else if (StartsWithNoCase(path, "\\\\?\\GLOBALROOT\\"))
        path = path.substr(14);
    else if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\??\\") == 0)
        path = path.substr(4);
    if (StartsWithNoCase(path, "\\Device\\")) {
        const std::string drivePath = DriveFormOfDevicePath(path, drives);
        if (!drivePath.empty())
            path = drivePath;
    }
    // A trailing "::$DATA" default-stream name is dropped, so "C:\A\NTUSER.DAT::$DATA" compares as
    // the hive itself. The size check demands at least one character in front of it.
    if (path.size() > 7 && Upper(path.substr(path.size() - 7)) == "::$DATA")
        path.erase(path.size() - 7);
    return path;
}

// Each hivelist file gives 4 names, with and without the three log suffixes. Each fixed root gives
// 2 stores × 4 = 8 names, and each profile gives NTUSER.DAT 4 plus 2 class folders × 4 = 12. Only
// without NT are SYSTEM.DAT and USER.DAT added for each Windows folder. Duplicates are not
// removed.
std::vector<std::string> RegistryAndBootFiles(const RegistryFilePlaces& places)
{
    std::vector<std::string> files;
    for (const std::string& hive : places.hiveFiles) {
        for (const char* suffix : kHiveLogSuffixes)
            files.push_back(hive + suffix);
    }
    for (const std::string& root : places.fixedRoots) {
        for (const char* store : kBootStores) {
            for (const char* suffix : kHiveLogSuffixes)
                files.push_back(WithSeparator(root) + store + suffix);
        }
    }
    for (const std::string& profile : places.profileDirs) {
        const std::string folder = WithSeparator(profile);
        for (const char* suffix : kHiveLogSuffixes)
            files.push_back(folder + "NTUSER.DAT" + suffix);
        for (const char* classFolder : kClassHiveFolders) {
            for (const char* suffix : kHiveLogSuffixes)
                files.push_back(folder + classFolder + "UsrClass.dat" + suffix);
        }
    }
    if (!places.nt) {
        for (const std::string& windows : places.windowsDirs) {
            files.push_back(WithSeparator(windows) + "SYSTEM.DAT");
            files.push_back(WithSeparator(windows) + "USER.DAT");
        }
    }
    return files;
}

// The folders in places are expected to be in comparable form and to end in a separator, as
// MachineRegistryFilePlaces builds them; fullPath should be comparable as well.
bool IsRegistryOrBootPath(std::string fullPath, const RegistryFilePlaces& places)
{
    const std::string path = Upper(fullPath);
    const std::string::size_type separator = path.find_last_of('\\');
    // A path with no backslash, or one that ends in a backslash, names no file and is never a
    // match.
    if (separator == std::string::npos || separator + 1 == path.size())
        return false;
    const std::string folder = path.substr(0, separator + 1);
    const std::string name = path.substr(separator + 1);

    // Every user hive where Windows keeps one, whichever of the two it is.
    for (const std::string& profile : places.profileDirs) {
        const std::string profileFolder = Upper(WithSeparator(profile));
        if (profileFolder.empty() || !IsUserHiveName(name))
            continue;
        // Only the profile folder itself matches, not its subfolders, so
        // "C:\USERS\A\SUB\NTUSER.DAT" is not caught by this rule.
        if (folder == profileFolder)
            return true;
        for (const char* classFolder : kClassHiveFolders) {
            if (folder == profileFolder + Upper(classFolder))
                return true;
        }
    }
    // On NT, any file directly inside config, RegBack or TxR below a system folder matches,
    // whatever its name.
    if (places.nt) {
        for (const std::string& system : places.systemDirs) {
            for (const char* hiveFolder : kMachineHiveFolders) {
                if (!system.empty() && folder == Upper(WithSeparator(system) + hiveFolder))
                    return true;
            }
        }
    }
    // The exact-name list is what catches the hivelist files, the boot stores and the SYSTEM.DAT
    // and USER.DAT files of 98.
    for (const std::string& file : RegistryAndBootFiles(places)) {
        if (path == Upper(file))
            return true;
    }
    return false;
}

namespace {

const DriveDevices& MachineDriveDevices()
{
    // Built on the first call and kept for the whole process, so a drive letter that appears later
    // is never mapped.
    static const DriveDevices drives = [] {
        DriveDevices found;
        const DWORD letters = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            if ((letters & (1u << i)) == 0)
                continue;
            const std::string drive = std::string(1, static_cast<char>('A' + i)) + ":";
            std::vector<char> target(MAX_PATH);
            DWORD length = 0;
            for (;;) {
                // The target can hold several null-separated names; the loop doubles the buffer on
                // ERROR_INSUFFICIENT_BUFFER and gives up at 32768 characters.
                length = QueryDosDeviceA(drive.c_str(), target.data(), static_cast<DWORD>(target.size()));
                if (length != 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER || target.size() >= 32768)
                    break;
                target.resize(target.size() * 2);
            }
            // The first of the names is the one in force.
            if (length != 0)
                found.emplace_back(drive, std::string(target.data()));
        }
        return found;
    }();
    return drives;
}

// A string value's text, "" when it is missing or not text.
std::string StringValue(HKEY key, const char* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return "";
    // The extra zeroed byte makes sure the text ends even when the stored data has no null.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return "";
    // The data need not end in a null, and may hold one before its end.
    const std::string text(data.data());
    // Text is expanded when it is REG_EXPAND_SZ or holds a '%', so a plain REG_SZ such as
    // "%SystemDrive%\Users" also becomes a drive path. If expansion fails, the unexpanded text is
    // returned.
    if (type != REG_EXPAND_SZ && text.find('%') == std::string::npos)
        return text;
    const DWORD needed = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::vector<char> expanded(needed + 1, '\0');
    if (ExpandEnvironmentStringsA(text.c_str(), expanded.data(), needed + 1) == 0)
        return text;
    return expanded.data();
}

// The profiles of every user Windows knows, the default profile that new
// users' hives are copied from, and the current user's.
std::vector<std::string> ProfileFolders()
{
    // The current user's profile comes first. When ProfileList cannot be opened, it is also the
    // only entry. Duplicates are left for the caller's AddOnce.
    std::vector<std::string> profiles;
    const std::string current = SystemPaths::GetInstance()->profileDir;
    if (!current.empty())
        profiles.push_back(current);
    UniqueRegKey list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                      KEY_READ, list.put()) != ERROR_SUCCESS)
        return profiles;
    const std::string defaultProfile = StringValue(list.get(), "Default");
    if (!defaultProfile.empty())
        profiles.push_back(defaultProfile);
    const std::string profilesFolder = StringValue(list.get(), "ProfilesDirectory");
    const std::string defaultUser = StringValue(list.get(), "DefaultUserProfile");
    // The older layout names the default profile as a folder name below ProfilesDirectory instead
    // of as a full path.
    if (!profilesFolder.empty() && !defaultUser.empty())
        profiles.push_back(WithSeparator(profilesFolder) + defaultUser);
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof(name);
        const LONG rc = RegEnumKeyExA(list.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        // A subkey name longer than the 256-byte buffer is skipped and enumeration moves on to the
        // next index.
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            break;
        UniqueRegKey profile;
        if (RegOpenKeyExA(list.get(), name, 0, KEY_READ, profile.put()) != ERROR_SUCCESS)
            continue;
        const std::string path = StringValue(profile.get(), "ProfileImagePath");
        if (!path.empty())
            profiles.push_back(path);
    }
    return profiles;
}

// The files of hivelist ("\REGISTRY\MACHINE\SOFTWARE" ->
// "\Device\HarddiskVolume2\Windows\System32\config\SOFTWARE"); a hive that
// lives in memory alone has empty data.
std::vector<std::string> HiveListFiles()
{
    std::vector<std::string> files;
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\hivelist", 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS)
        return files;
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(16384);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        // One byte more than the size offered to the call stays zero, so the text always ends. A
        // value larger than this is skipped through ERROR_MORE_DATA.
        std::vector<BYTE> data(65536 + 1, 0);
        DWORD size = static_cast<DWORD>(data.size() - 1);
        const LONG rc = RegEnumValueA(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            break;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            continue;
        const std::string devicePath(reinterpret_cast<const char*>(data.data()));
        // Hives held only in memory have empty data, and hives on volumes without a drive letter
        // have no mapping; both give "" and are dropped.
        const std::string file = DriveFormOfDevicePath(devicePath, MachineDriveDevices());
        if (!file.empty())
            files.push_back(file);
    }
    return files;
}

std::string ComparablePath(const std::string& path)
{
    const std::string win32Path = Win32FormOfPath(path, MachineDriveDevices());
    // When GetLongFullPath gives nothing, the Win32 form is used as it stands.
    const std::string longPath = GetLongFullPath(win32Path);
    return longPath.empty() ? win32Path : longPath;
}

// Keeps the order of first appearance, drops empty items, and treats entries that differ only in
// case as the same entry.
void AddOnce(std::vector<std::string>* list, const std::string& item)
{
    if (item.empty())
        return;
    for (const std::string& known : *list) {
        if (Upper(known) == Upper(item))
            return;
    }
    list->push_back(item);
}

} // namespace

const RegistryFilePlaces& MachineRegistryFilePlaces()
{
    // Computed once per process on the first call. nt is false only when osName is exactly "98".
    // Every folder goes through ComparablePath and gets a trailing separator, and empty inputs
    // stay empty so that AddOnce skips them.
    static const RegistryFilePlaces places = [] {
        SystemPaths* paths = SystemPaths::GetInstance();
        RegistryFilePlaces found;
        found.nt = paths->osName != "98";
        auto folder = [](const std::string& text) { return text.empty() ? text : WithSeparator(ComparablePath(text)); };
        for (const std::string& windows : {paths->windowsDir, ReportedWindowsDir()})
            AddOnce(&found.windowsDirs, folder(windows));
        AddOnce(&found.systemDirs, folder(ReportedSystemDir()));
        for (const std::string& windows : found.windowsDirs)
            AddOnce(&found.systemDirs, folder(windows + (found.nt ? "system32\\" : "system\\")));

        for (const std::string& windows : {paths->rootDir, ReportedWindowsDir()}) {
            // Only a path of the form "X:\..." yields a root; UNC and device paths add nothing
            // here.
            if (windows.size() >= 3 && windows[1] == ':' && windows[2] == '\\')
                AddOnce(&found.fixedRoots, Upper(windows.substr(0, 3)));
        }
        const DWORD letters = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
            // Every lettered drive whose type is fixed is added as a root, whether or not Windows
            // was started from it.
            if ((letters & (1u << i)) != 0 && GetDriveTypeA(root.c_str()) == DRIVE_FIXED)
                AddOnce(&found.fixedRoots, root);
        }

        for (const std::string& profile : ProfileFolders())
            AddOnce(&found.profileDirs, folder(profile));
        for (const std::string& hive : HiveListFiles())
            AddOnce(&found.hiveFiles, ComparablePath(hive));
        return found;
    }();
    return places;
}

std::vector<std::string> MachineRegistryAndBootFiles()
{
    const RegistryFilePlaces& places = MachineRegistryFilePlaces();
    std::vector<std::string> files = RegistryAndBootFiles(places);
    if (!places.nt)
        return files;
    // On NT, this adds every file currently present in each config, RegBack and TxR folder. The
    // "." and ".." entries are directories and are skipped, and a folder that cannot be listed is
    // passed over.
    for (const std::string& system : places.systemDirs) {
        for (const char* hiveFolder : kMachineHiveFolders) {
            const std::string folder = system + hiveFolder;
            WIN32_FIND_DATAA entry;
            UniqueFind find(FindFirstFileA((folder + "*").c_str(), &entry));
            if (!find.is_valid())
                continue;
            do {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    files.push_back(folder + entry.cFileName);
            } while (FindNextFileA(find.get(), &entry));
        }
    }
    return files;
}

bool NamesRegistryOrBootFile(std::string path)
{
    // An empty path is never a match; any other path is made comparable the same way as the places
    // it is checked against.
    return !path.empty() && IsRegistryOrBootPath(ComparablePath(path), MachineRegistryFilePlaces());
}
