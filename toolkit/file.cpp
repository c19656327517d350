/*
 * Handles single files: existence checks that survive files held open, deletion, and moves into a
 * Desktop quarantine folder. When Windows refuses either now, it is asked to finish it at the next
 * restart. The File record resolves a full path or bare name and can hash the file. del,
 * quarantine, File::Quarantine and File::Delete each ask RemovalRefusal first and stop on a
 * nonempty answer. ScheduledTargets is shared by quarantine calls in one run, so two pending
 * restart moves do not get the same target.
 */
#include "toolkit/file.h"

#include <windows.h>
#include <wincrypt.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <set>

#include "toolkit/file_guard.h"
#include "toolkit/folder_walk.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/system_paths.h"

namespace {

// Lowered in the ANSI code page so entries of ScheduledTargets compare without case, as Windows
// file names do.
std::string Lower(std::string text)
{
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Targets handed to Windows for a move at the next restart during this run.
// Those files are not there yet, but their names are taken all the same.
std::set<std::string>& ScheduledTargets()
{
    static std::set<std::string> targets;
    return targets;
}

// A name is taken if anything is there now or a restart move already points there. The set holds
// lowered texts, so the lookup lowers the target too.
bool PathTaken(const std::string& target)
{
    return GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES ||
           ScheduledTargets().count(Lower(target)) != 0;
}

} // namespace

// Opening without FILE_FLAG_BACKUP_SEMANTICS fails on a folder, so a successful open means a file.
bool FileExists(std::string path)
{
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.is_valid())
        return true;
    // A program that holds its file open with no sharing, or a file we may not
    // read, still stands there; a folder refuses the open as well, and is no
    // file.
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SetFileNormal(std::string path)
{
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool IsDirectory(std::string path)
{
    return PathIsDirectoryA(path.c_str()) != 0;
}

// Returns true when the file is gone, was never there, or is scheduled for deletion at restart.
// Returns false when refused or when both the delete and the scheduling fail.
bool del(std::string path, bool verbose)
{
    WriteLog("Now entering del() for " + EscapeControls(path), 4);
    const std::string refusal = RemovalRefusal(path);
    if (!refusal.empty()) {
        WriteLog("del(): " + path + " " + refusal + ", not deleted", 2);
        return false;
    }
    // Attributes are reset first because DeleteFileA fails on a read-only file. The existence
    // check comes after, so a missing path counts as done.
    SetFileNormal(path);
    if (!FileExists(path))
        return true;

    WriteLog("del(): attempting to delete " + EscapeControls(path), 1);
    if (verbose)
        std::cout << "attempting to delete " << path << std::endl;

    if (DeleteFileA(path.c_str())) {
        WriteLog("del(): successfully deleted " + EscapeControls(path), 1);
        if (verbose)
            std::cout << "successfully deleted " << path << std::endl;
        return true;
    }

    std::string error = GetLastErrorText();
    WriteLog("del(): failed to delete " + path + ": " + error + ", will attempt to remove on reboot", 2);
    if (verbose)
        std::cout << "failed to delete " << path << std::endl;

    // A null target with MOVEFILE_DELAY_UNTIL_REBOOT asks Windows to delete the file at the next
    // restart.
    if (MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        if (verbose)
            std::cout << path << " will be removed on reboot" << std::endl;
        WriteLog("del(): " + path + " set to remove on reboot", 1);
        return true;
    }
    return false;
}

std::string QuarantineFolder()
{
    return SystemPaths::GetInstance()->desktopDir + "quibex_quarantine";
}

std::string QuarantineSafeName(const std::string& fileName)
{
    std::string safe = fileName;
    for (char& c : safe) {
        // std::strchr counts the terminating NUL as part of its set, so '\0' is excluded
        // explicitly. For example, "a:b?.exe" becomes "a_b_.exe".
        if (std::strchr("/:*?<>|\"", c) != nullptr && c != '\0')
            c = '_';
    }
    return safe;
}

bool quarantine(std::string path, bool verbose)
{
    WriteLog("Now entering quarantine() for " + EscapeControls(path), 4);
    const std::string refusal = RemovalRefusal(path);
    if (!refusal.empty()) {
        WriteLog("quarantine(): " + path + " " + refusal + ", not quarantined", 2);
        return false;
    }

    const std::string folder = QuarantineFolder();
    // The random number only spreads the names; the loop below steps past any that are taken.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    long number = std::rand();
    const std::string fileName = QuarantineSafeName(GetFileName(path));
    // Two files of one name quarantined in the same second would otherwise
    // share a target, and the second move could never succeed.
    std::string target;
    for (;; ++number) {
        // For example, number 4821 with "x.exe" gives quibex_quarantine\4821_x.exe.bak on the
        // Desktop. If that name is taken, 4822 is tried next.
        target = folder + "\\" + std::to_string(number) + "_" + fileName + ".bak";
        if (!PathTaken(target))
            break;
    }

    SetFileNormal(path);
    if (!FileExists(path)) {
        WriteLog("quarantine(): Attemtped to Quarantine nonexistent file " + EscapeControls(path), 2);
        return false;
    }

    // "Already exists" is no failure only when a folder is there now: a file of
    // that name means the folder can never be made, and every move into it
    // would fail, now and at the restart. A link in the folder's place (a
    // junction to system32, say) would take the files into the folder it
    // leads to: that is no quarantine either.
    const bool folderIsLink = IsFolderLink(folder);
    // The folder is made only when no real folder is there. A link, or a failure to make the
    // folder, hands the file to del instead, and quarantine then returns false even if the
    // deletion worked.
    if (folderIsLink || !PathIsDirectoryA(folder.c_str())) {
        if (folderIsLink || (!CreateDirectoryA(folder.c_str(), nullptr) &&
                             (GetLastError() != ERROR_ALREADY_EXISTS || !PathIsDirectoryA(folder.c_str())))) {
            if (verbose)
                std::cout << "Error creating quarantine directory! falling back on delete method" << std::endl;
            WriteLog("quarantine(): Error creating quarantine directory. Using delete method instead", 2);
            del(path, true);
            return false;
        }
    }

    if (MoveFileA(path.c_str(), target.c_str())) {
        if (verbose)
            std::cout << path << " quarantined" << std::endl;
        WriteLog("quarantine(): " + path + " quarantined", 1);
        return true;
    }

    std::string error = GetLastErrorText();
    if (verbose)
        std::cout << "Error quaranting " << path << ". Please run the tool in Safe Mode\n" << std::flush;
    WriteLog("quarantine(): " + path + " could not be quarantined: " + error + ", will attempt to remove on reboot",
             2);

    if (MoveFileExA(path.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT)) {
        // Recorded so later quarantines in this run skip this target, which stays empty until the
        // restart.
        ScheduledTargets().insert(Lower(target));
        if (verbose)
            std::cout << path << " will be quarantined on reboot" << std::endl;
        WriteLog("quarantine(): " + path + " set to quarantine on reboot", 1);
        return true;
    }
    return false;
}

// Names are appended directly, so each folder must end in a separator. The search stops at the
// first folder, in dirs order, that holds any listed file.
bool FileExistsInDirs(const std::string files[], int fileCount, const std::string dirs[], int dirCount)
{
    for (int j = 0; j < dirCount; ++j) {
        for (int i = 0; i < fileCount; ++i) {
            if (FileExists(dirs[j] + files[i]))
                return true;
        }
    }
    return false;
}

// dst must already exist. src opens with no sharing, so a file open in another program is not
// read. Copying runs in 4096-byte blocks until a read fails or comes back short. The result is
// true once both files have opened.
bool AppendFile(std::string src, std::string dst)
{
    if (!FileExists(dst))
        return false;
    UniqueFile in(CreateFileA(src.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.is_valid())
        return false;
    UniqueFile out(CreateFileA(dst.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.is_valid())
        return false;

    char buffer[4096];
    DWORD got = 0;
    do {
        if (!ReadFile(in.get(), buffer, sizeof(buffer), &got, nullptr) || got == 0)
            break;
        // Each block goes at the current end, and that range is locked for the block's length
        // while it is written.
        DWORD end = SetFilePointer(out.get(), 0, nullptr, FILE_END);
        LockFile(out.get(), end, 0, got, 0);
        DWORD written = 0;
        WriteFile(out.get(), buffer, got, &written, nullptr);
        UnlockFile(out.get(), end, 0, got, 0);
    } while (got == sizeof(buffer));
    return true;
}

// ---------------------------------------------------------------------------
// File record

void File::SetPath(std::string p)
{
    // The path comes from the machine: where the program was started must not
    // decide which file it names.
    if (DependsOnWorkingFolder(p)) {
        WriteLog("File::SetPath(): " + p + " is a relative path, not looked up", 2);
        return;
    }
    p = OnWindowsDrive(p, SystemPaths::GetInstance()->rootDir);
    // A text with no backslash is a bare name and is looked for in the system folders. The path
    // stays empty unless it is found.
    if (p.find('\\') == std::string::npos) {
        name = p;
        exists = LocateInSystemDirs();
        return;
    }
    // A full path that does not exist leaves the record as it was, so exists keeps its earlier
    // value.
    if (!FileExists(p))
        return;
    path = p;
    name = GetFileName(p);
    directory = ::GetDirectory(p);
    std::string::size_type dot = p.find('.');
    extension = dot == std::string::npos ? p : p.substr(dot + 1);
    exists = true;
}

// Tries the drive root, the Windows folder, system and system32 in that order, and keeps the first
// that exists. Only path is set here; name comes from the caller, and directory is left as it was.
bool File::LocateInSystemDirs()
{
    SystemPaths* paths = SystemPaths::GetInstance();
    const std::string candidates[] = {
        paths->rootDir + name,
        paths->windowsDir + name,
        paths->windowsDir + "system\\" + name,
        paths->windowsDir + "system32\\" + name,
    };
    for (const std::string& candidate : candidates) {
        if (FileExists(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// Exists reports the value recorded when the path was set; CheckExists asks the disk again.
bool File::Exists() const { return exists; }
bool File::CheckExists() const { return FileExists(path); }

// tag is left alone; ResetTag clears it.
void File::Clear()
{
    path.clear();
    name.clear();
    directory.clear();
    md5.clear();
    extension.clear();
    exists = false;
}

std::string File::GetPath() const { return path; }
std::string File::GetName() const { return name; }
std::string File::GetDirectory() const { return directory; }
std::string File::GetMD5() const { return md5; }
std::string File::GetExtension() const { return extension; }
int File::GetTag() const { return tag; }
void File::ResetTag() { tag = 0; }

bool File::IsWindowsShell() const
{
    // The same file under any spelling of its path.
    return IsSameFile(path, SystemPaths::GetInstance()->windowsDir + "Explorer.exe");
}

// The record must have found its file. The Windows shell is refused under any spelling of its path
// before RemovalRefusal runs, and the move always runs verbose.
bool File::Quarantine()
{
    if (!exists)
        return false;
    if (IsWindowsShell()) {
        WriteLog("File::Quarantine(): prevented quarantine of " + SystemPaths::GetInstance()->windowsDir +
                     "Explorer.exe",
                 2);
        return false;
    }
    const std::string refusal = RemovalRefusal(path);
    if (!refusal.empty()) {
        WriteLog("File::Quarantine(): " + path + " " + refusal + ", not quarantined", 2);
        return false;
    }
    WriteLog("File::Quarantine(): attempting to quarantine " + EscapeControls(path), 1);
    return quarantine(path, true);
}

bool File::Delete()
{
    if (!exists)
        return false;
    if (IsWindowsShell()) {
        WriteLog("File::Delete(): prevented delete of " + SystemPaths::GetInstance()->windowsDir + "Explorer.exe", 2);
        return false;
    }
    const std::string refusal = RemovalRefusal(path);
    if (!refusal.empty()) {
        WriteLog("File::Delete(): " + path + " " + refusal + ", not deleted", 2);
        return false;
    }
    return del(path, true);
}

// md5 ends up empty when the record has no file or hashing fails.
void File::ComputeMD5()
{
    std::string text;
    if (exists)
        FileMD5(path, text);
    md5 = text;
}

// Hashes 1024-byte blocks with a CryptoAPI verify-only context, which needs no stored key
// container. The 16 MD5 bytes become 32 digits, each byte as its high then low nibble: 0x3a gives
// "3a". Because digits are appended, callers pass an empty string to get a bare digest.
bool FileMD5(std::string path, std::string& hexOut)
{
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.is_valid()) {
        WriteLog("Error opening " + EscapeControls(path), 2);
        return false;
    }
    UniqueCryptProvider provider;
    if (!CryptAcquireContextA(provider.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        WriteLog("CryptAcquireContext failed for " + EscapeControls(path), 2);
        return false;
    }
    UniqueCryptHash hash;
    if (!CryptCreateHash(provider.get(), CALG_MD5, 0, 0, hash.put())) {
        WriteLog("CryptCreateHash failed for " + EscapeControls(path), 2);
        return false;
    }

    BYTE block[1024];
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(file.get(), block, sizeof(block), &got, nullptr)) {
            WriteLog("ReadFile failed for " + EscapeControls(path), 2);
            return false;
        }
        // A read of zero bytes marks the end of the file.
        if (got == 0)
            break;
        if (!CryptHashData(hash.get(), block, got, 0)) {
            WriteLog("CryptHashData failed for " + EscapeControls(path), 2);
            return false;
        }
    }

    BYTE digest[16];
    DWORD digestSize = sizeof(digest);
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &digestSize, 0)) {
        WriteLog("CryptGetHashParam failed for " + EscapeControls(path), 2);
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    for (DWORD i = 0; i < digestSize; ++i) {
        hexOut += digits[digest[i] >> 4];
        hexOut += digits[digest[i] & 0x0f];
    }
    return true;
}
