#include "cleaner/removal/buddy_profiles.h"

#include <windows.h>
#include <shlwapi.h>

#include <fstream>
#include <iostream>
#include <vector>

#include "cleaner/front/options.h"
#include "cleaner/settings.h"
#include "toolkit/file.h"
#include "toolkit/folder_walk.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/registry.h"

namespace {

const char* const AimKey = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\";
const char* const UsersKey = "SOFTWARE\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Users";

// The AIM data folder of the current user, from BaseDataPath or else DataPath.
bool ReadDataFolder(std::string* folder)
{
    RegEntry entry;
    entry.SetPath(std::string("HKCU\\") + AimKey + "Misc\\BaseDataPath");
    if (!RegValueExists(entry)) {
        entry.Clear();
        entry.SetPath(std::string("HKCU\\") + AimKey + "Misc\\DataPath");
        if (!RegValueExists(entry))
            return false;
    }
    RegValueRead(entry);
    *folder = entry.GetData();
    return true;
}

// Text mode: every line ends in CR LF. True when the whole notice was written.
bool WriteNoticeProfile(const std::string& profile)
{
    std::ofstream notice(profile, std::ios::out | std::ios::trunc);
    if (!notice.is_open())
        return false;
    notice << "This profile cleaned by Quibex: " << HelpPageAddress
           << " \n \n \nPlease note: this is simply to notify you that the virus has been removed.\tYou may delete "
              "this from your profile at any time.";
    notice.close();
    return !notice.fail();
}

// Equal without regard to letter case, character by character as file names
// are compared.
bool SameLetters(std::string a, std::string b)
{
    if (a.size() != b.size())
        return false;
    CharUpperBuffA(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffA(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

} // namespace

char GetYesNo()
{
    char answer = '\0';
    std::cin >> answer;
    if (answer >= 'a' && answer <= 'z')
        answer = static_cast<char>(answer - 'a' + 'A');
    return answer;
}

bool IsPlainUserName(const std::string& user)
{
    // "/" separates folders as "\" does, and ":" names a drive or a stream. A
    // name of dots and blanks alone is "." or ".." once Windows drops trailing
    // dots and blanks, and the 9x family reads "..." as two folders up.
    // StrChrA steps over double-byte characters, whose second byte may be "\".
    for (char separator : {'\\', '/', ':'}) {
        if (StrChrA(user.c_str(), separator) != nullptr)
            return false;
    }
    return user.find_first_not_of(". ") != std::string::npos;
}

bool IsProfileInDataFolder(const std::string& fullDataFolder, const std::string& fullProfile)
{
    if (fullDataFolder.empty())
        return false;
    std::vector<char> userFolder(fullProfile.begin(), fullProfile.end());
    userFolder.push_back('\0');
    if (!PathRemoveFileSpecA(userFolder.data()))
        return false;
    const std::string userName = PathFindFileNameA(userFolder.data());
    std::vector<char> parent(userFolder.begin(), userFolder.end());
    if (!PathRemoveFileSpecA(parent.data()) || userName.empty() || userName == "." || userName == "..")
        return false;
    // Both leave a drive root as "C:\".
    std::vector<char> dataFolder(fullDataFolder.begin(), fullDataFolder.end());
    dataFolder.push_back('\0');
    PathRemoveBackslashA(dataFolder.data());
    return SameLetters(parent.data(), dataFolder.data());
}

bool EditProfiles()
{
    if (!Options::GetInstance()->GetEditProfiles())
        return false;
    std::string dataFolder;
    if (!ReadDataFolder(&dataFolder))
        return false;
    // The folder comes from the machine: where the program was started must
    // not decide which profiles are rewritten. A bare folder name ("AIM")
    // places the users' folders as "AIM\x" would, and a drive alone ("C:")
    // names that drive's current folder.
    if (DependsOnWorkingFolder(dataFolder) || DependsOnWorkingFolder(dataFolder + "\\")) {
        WriteLog("EditProfiles(): AIM data folder " + dataFolder + " is a relative path, not looked up", 2);
        return false;
    }

    const std::string fullDataFolder = GetFullPath(dataFolder);

    UniqueRegKey users;
    DWORD userCount = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UsersKey, 0, KEY_ALL_ACCESS, users.put()) == ERROR_SUCCESS &&
        RegQueryInfoKeyA(users.get(), nullptr, nullptr, nullptr, &userCount, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        userCount = 0;

    for (DWORD index = 0; index < userCount; ++index) {
        char name[255];
        DWORD nameSize = sizeof(name);
        if (RegEnumKeyExA(users.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            WriteLog("Failed on RegEnumKeyEx()", 2);
            continue;
        }
        const std::string user(name, nameSize);
        const std::string profile = dataFolder + "\\" + user + "\\info.htm";
        // Decided on the path as Windows will open it: a Unicode key name
        // reaches this interface with its full-width characters folded into
        // "\" or ".".
        if (!IsPlainUserName(user) || !IsProfileInDataFolder(fullDataFolder, GetFullPath(profile))) {
            WriteLog("Skipping invalid AIM user name: " + EscapeControls(user), 2);
            continue;
        }
        if (!NoFolderLinkBelow("EditProfiles", dataFolder + "\\", profile))
            continue;

        // Out of the way whatever the answer: it may hold the virus's code.
        quarantine(profile, false);
        std::cout << "Would you like to edit the profile for user " << user << "? (y/n): " << std::flush;
        char answer = GetYesNo();
        if (answer != 'Y' && answer != 'N') {
            std::cout << "Please enter Y or No: " << std::flush;
            answer = GetYesNo();
        }

        if (answer != 'Y') {
            std::cout << "Skipping edit of profile for " << user << std::endl;
        } else if (GetFileAttributesA(profile.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // Its move waits for the restart (or failed): a notice written now
            // would replace the profile, and the restart would quarantine the
            // notice in its place.
            std::cout << "Unable to clean profile for " << user << std::endl;
            WriteLog("Unable to write profile for " + user + ": " + profile + " is still in place", 2);
        } else if (WriteNoticeProfile(profile)) {
            std::cout << "Profile cleaned for " << user << std::endl;
            WriteLog("Profile for " + user + " edited to remove possible virus code.", 1);
        } else {
            std::cout << "Unable to clean profile for " << user << std::endl;
            WriteLog("Unable to write profile for " + user + ": " + EscapeControls(profile), 2);
        }
    }
    return true;
}
