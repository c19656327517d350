#include "support/machine_restore.h"

#include <windows.h>
#include <shlwapi.h>
#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/handles.h"

namespace qbx {
namespace {

std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], size, nullptr, nullptr);
    return narrow;
}

// ---------------------------------------------------------------- files

struct FileEntry {
    std::wstring path;
    bool folder = false;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    FILETIME written{};
    // The file's change time: every write, and every change of its
    // attributes or times, moves it, and no program can set it back.
    LONGLONG changed = 0;
    LONGLONG fileId = 0;
    bool own = false;           // one of Windows' own files, checked after each test
    bool hashed = false;        // hash holds the content's hash
    std::string hash;           // SHA-1, in lower-case hex
    bool kept = false;          // the bytes below are the file's, so it can be written back
    std::string bytes;
};

// Keyed by the lower-case path: Windows compares names without regard to case.
using FileState = std::map<std::wstring, FileEntry>;

// The programs under test and their run folders live here; each run removes
// its own.
const wchar_t kProgramsFolder[] = L"c:\\qbx";

// Files that tests may change and the restore can write back: everything
// small outside the system folders, whose files no test may change.
constexpr ULONGLONG kKeptSize = 1 << 20;

bool InSystemFolder(const std::wstring& lowerPath)
{
    return lowerPath.find(L"\\windows\\system32\\") != std::wstring::npos ||
           lowerPath.find(L"\\windows\\syswow64\\") != std::wstring::npos;
}

bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Windows' own files: those in the Windows folder, the Program Files folders
// and the root of the drive.
bool OwnFile(const std::wstring& lowerPath)
{
    static const std::wstring windows = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
        return Lower(std::wstring(folder, length > 0 && length < MAX_PATH ? length : 0)) + L"\\";
    }();
    static const std::wstring folders[] = {windows, L"c:\\program files\\", L"c:\\program files (x86)\\"};
    for (const std::wstring& folder : folders) {
        if (folder.size() > 1 && (StartsWith(lowerPath, folder) || lowerPath + L"\\" == folder))
            return true;
    }
    return lowerPath.size() > 3 && lowerPath.find(L'\\', 3) == std::wstring::npos;
}

bool ReadBytes(const std::wstring& path, std::string& bytes)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return true;
}

// The content's SHA-1 in lower-case hex: the suite records the template's
// files with the same hash, so that a fresh copy's hashes can be handed to
// the test program instead of being read again (HashCacheFile below).
bool HashContent(const std::wstring& path, std::string& hash)
{
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return false;
    static UniqueCryptProvider provider;
    if (!provider && !CryptAcquireContextW(provider.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    UniqueCryptHash sha1;
    if (!CryptCreateHash(provider.get(), CALG_SHA1, 0, 0, sha1.put()))
        return false;
    static std::vector<BYTE> buffer(1 << 20);
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            break;
        if (!CryptHashData(sha1.get(), buffer.data(), got, 0))
            return false;
    }
    BYTE digest[20];
    DWORD length = sizeof(digest);
    if (!CryptGetHashParam(sha1.get(), HP_HASHVAL, digest, &length, 0) || length != sizeof(digest))
        return false;
    static const char digits[] = "0123456789abcdef";
    hash.clear();
    for (BYTE byte : digest) {
        hash += digits[byte >> 4];
        hash += digits[byte & 15];
    }
    return true;
}

// FILE_ID_BOTH_DIR_INFORMATION: a folder's listing with each entry's change
// time, which FindFirstFile does not give.
struct DirectoryEntry {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER endOfFile;
    LARGE_INTEGER allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    ULONG eaSize;
    CCHAR shortNameLength;
    WCHAR shortName[12];
    LARGE_INTEGER fileId;
    WCHAR fileName[1];
};

struct IoStatus {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};

using QueryDirectoryFile = LONG(WINAPI*)(HANDLE, HANDLE, PVOID, PVOID, IoStatus*, PVOID, ULONG, int, BOOLEAN,
                                         PVOID, BOOLEAN);

QueryDirectoryFile DirectoryQuery()
{
    static const QueryDirectoryFile query = reinterpret_cast<QueryDirectoryFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryDirectoryFile")));
    return query;
}

constexpr int kFileIdBothDirectoryInformation = 37;
constexpr LONG kNoMoreFiles = static_cast<LONG>(0x80000006);

// The entries of one folder with their change times; false when the folder
// cannot be listed that way.
bool ListFolder(const std::wstring& folder, std::vector<FileEntry>& entries)
{
    const QueryDirectoryFile query = DirectoryQuery();
    if (query == nullptr)
        return false;
    UniqueFile handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return false;
    static std::vector<ULONGLONG> buffer(1 << 13);
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IoStatus io{};
        const LONG status = query(handle.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                  static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)),
                                  kFileIdBothDirectoryInformation, FALSE, nullptr, restart);
        if (status == kNoMoreFiles)
            return true;
        if (status < 0)
            return false;
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const DirectoryEntry*>(at);
            const std::wstring name(info->fileName, info->fileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") {
                FileEntry entry;
                entry.path = folder + name;
                entry.attributes = info->fileAttributes;
                entry.folder = (info->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                entry.size = static_cast<ULONGLONG>(info->endOfFile.QuadPart);
                entry.written.dwLowDateTime = info->lastWriteTime.LowPart;
                entry.written.dwHighDateTime = static_cast<DWORD>(info->lastWriteTime.HighPart);
                entry.changed = info->changeTime.QuadPart;
                entry.fileId = info->fileId.QuadPart;
                entries.push_back(entry);
            }
            if (info->nextEntryOffset == 0)
                break;
            at += info->nextEntryOffset;
        }
    }
}

// Without the change times (no NtQueryDirectoryFile), every file of Windows'
// own is read again after each test.
bool FindFolder(const std::wstring& folder, std::vector<FileEntry>& entries)
{
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find)
        return false;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FileEntry entry;
        entry.path = folder + name;
        entry.attributes = data.dwFileAttributes;
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.written = data.ftLastWriteTime;
        entries.push_back(entry);
    } while (FindNextFileW(find.get(), &data));
    return true;
}

// False when a folder could not be listed: what stands in it is missing.
bool WalkFiles(const std::wstring& folder, bool keepBytes, FileState& state, int depth = 0)
{
    if (depth > 40)
        return false;
    std::vector<FileEntry> entries;
    if (!ListFolder(folder, entries) && (DirectoryQuery() != nullptr || !FindFolder(folder, entries)))
        return false;
    bool complete = true;
    for (FileEntry& entry : entries) {
        const std::wstring key = Lower(entry.path);
        if (key == kProgramsFolder)
            continue;
        entry.own = OwnFile(key);
        if (entry.folder) {
            entry.size = 0;
            entry.written = FILETIME{};
        } else if (keepBytes && entry.size <= kKeptSize && !InSystemFolder(key)) {
            entry.kept = ReadBytes(entry.path, entry.bytes);
        }
        const bool walk = entry.folder && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        const std::wstring below = entry.path + L"\\";
        state[key] = std::move(entry);
        // A folder link is the link's own business: nothing behind it is walked.
        if (walk)
            complete = WalkFiles(below, keepBytes, state, depth + 1) && complete;
    }
    return complete;
}

bool TakeFiles(bool keepBytes, FileState& state)
{
    state.clear();
    return WalkFiles(L"C:\\", keepBytes, state);
}

// The hashes of Windows' own files outlive the test program in a file of the
// programs' folder, keyed by everything that changes with the content (the
// change time above all), so that a prefix reads its Windows files once and
// not at every program's start. The runner writes it into each fresh copy of
// the template from the template's record (wine-env.sh), so that the copy's
// files are not read at all unless a test changed them.
std::wstring HashCacheFile()
{
    return std::wstring(kProgramsFolder) + L"\\own-files.hashes";
}

struct CachedHash {
    LONGLONG fileId, changed, written;
    ULONGLONG size;
    std::string hash;
};

std::map<std::wstring, CachedHash> ReadHashCache()
{
    std::map<std::wstring, CachedHash> cache;
    std::string text;
    if (!ReadBytes(HashCacheFile(), text))
        return cache;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        CachedHash entry{};
        char hash[41] = {};
        int offset = 0;
        if (std::sscanf(line.c_str(), "%lld %lld %lld %llu %40[0-9a-f] %n", &entry.fileId, &entry.changed,
                        &entry.written, &entry.size, hash, &offset) != 5 || offset <= 0 || std::strlen(hash) != 40)
            continue;
        entry.hash = hash;
        const std::string path = line.substr(static_cast<size_t>(offset));
        const int size = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &wide[0], size);
        cache[wide] = entry;
    }
    return cache;
}

LONGLONG Ticks(const FILETIME& time)
{
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Hashes every file of Windows' own; false when one of them cannot be read.
bool HashOwnFiles(FileState& state)
{
    const std::map<std::wstring, CachedHash> cache = ReadHashCache();
    bool complete = true;
    bool fresh = false;
    std::string text;
    for (auto& [key, entry] : state) {
        if (!entry.own || entry.folder)
            continue;
        auto cached = cache.find(key);
        if (entry.changed != 0 && cached != cache.end() && cached->second.fileId == entry.fileId &&
            cached->second.changed == entry.changed && cached->second.written == Ticks(entry.written) &&
            cached->second.size == entry.size) {
            entry.hash = cached->second.hash;
            entry.hashed = true;
        } else {
            entry.hashed = HashContent(entry.path, entry.hash);
            complete = entry.hashed && complete;
            fresh = true;
        }
        if (entry.hashed && entry.changed != 0) {
            char numbers[128];
            std::snprintf(numbers, sizeof(numbers), "%lld %lld %lld %llu ", entry.fileId, entry.changed,
                          Ticks(entry.written), entry.size);
            text += numbers + entry.hash + " " + Narrow(key) + "\n";
        }
    }
    if (fresh) {
        const std::wstring file = HashCacheFile();
        const std::wstring next = file + L"." + std::to_wstring(GetCurrentProcessId());
        UniqueFile out(CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
        DWORD written = 0;
        const bool whole = out && WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                                            nullptr) && written == text.size();
        out.reset();
        if (!whole || !MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
            DeleteFileW(next.c_str());
    }
    return complete;
}

bool SameFile(const FileEntry& a, const FileEntry& b)
{
    if (a.folder != b.folder || a.attributes != b.attributes)
        return false;
    return a.folder || (a.size == b.size && CompareFileTime(&a.written, &b.written) == 0);
}

// Whether a file of Windows' own holds what it held when the first test
// started: the change time tells that nothing was written, else the hash
// decides.
// A content found the same by its hash takes the new change time into the
// reference, so that it is read once, not after every test.
bool SameContent(FileEntry& before, const FileEntry& now)
{
    if (before.folder || now.folder)
        return before.folder == now.folder;
    if (before.size != now.size)
        return false;
    if (before.changed != 0 && before.changed == now.changed && before.fileId == now.fileId)
        return true;
    std::string hash;
    if (!before.hashed || !HashContent(now.path, hash) || hash != before.hash)
        return false;
    before.changed = now.changed;
    before.fileId = now.fileId;
    return true;
}

// How many names the file has: a file that a test linked elsewhere (the link
// tests do) must never be changed in place.
DWORD LinkCount(const std::wstring& path)
{
    UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info))
        return 0;
    return info.nNumberOfLinks;
}

// The whole of bytes into the open file.
bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return bytes.empty() ||
           (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
}

// Writes a file's reference state into a new file beside it and moves that
// over the file: a file that shares its content with the template through a
// hard link is replaced, never written into. Without kept bytes the content
// comes from the file itself (it was found the same).
bool ReplaceFile(const FileEntry& entry)
{
    const std::wstring next = entry.path + L".qbx-restore";
    DeleteFileW(next.c_str());
    if (entry.kept) {
        UniqueFile file(CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        if (!file || !WriteAll(file.get(), entry.bytes))
            return false;
    } else if (!CopyFileW(entry.path.c_str(), next.c_str(), FALSE)) {
        return false;
    }
    {
        UniqueFile file(CreateFileW(next.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file || !SetFileTime(file.get(), nullptr, nullptr, &entry.written)) {
            file.reset();
            DeleteFileW(next.c_str());
            return false;
        }
    }
    if (!SetFileAttributesW(next.c_str(), entry.attributes) ||
        !MoveFileExW(next.c_str(), entry.path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        SetFileAttributesW(next.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(next.c_str());
        return false;
    }
    return true;
}

bool WriteBack(const FileEntry& entry)
{
    if (LinkCount(entry.path) > 1)
        return ReplaceFile(entry);
    SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        UniqueFile file(CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !WriteAll(file.get(), entry.bytes))
            return false;
        if (!SetFileTime(file.get(), nullptr, nullptr, &entry.written))
            return false;
    }
    return SetFileAttributesW(entry.path.c_str(), entry.attributes) != FALSE;
}

// Puts back the attributes of a file whose content and time are as they
// were; a linked file gets a copy of its own first.
bool PutAttributesBack(const FileEntry& entry)
{
    if (!entry.folder && LinkCount(entry.path) > 1) {
        FileEntry copy = entry;
        copy.kept = false;
        return ReplaceFile(copy);
    }
    return SetFileAttributesW(entry.path.c_str(), entry.attributes) != FALSE;
}

void RestoreFiles(FileState& reference, std::vector<std::string>& problems)
{
    FileState now;
    TakeFiles(false, now);

    // What is new goes, deepest first: a folder's entries sort after it. A
    // new name of a linked file is only removed: clearing its attributes
    // would change every name of it.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if (reference.count(it->first) != 0)
            continue;
        const FileEntry& entry = it->second;
        BOOL removed = entry.folder ? RemoveDirectoryW(entry.path.c_str()) : DeleteFileW(entry.path.c_str());
        if (!removed && (entry.folder || LinkCount(entry.path) <= 1)) {
            SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
            removed = entry.folder ? RemoveDirectoryW(entry.path.c_str()) : DeleteFileW(entry.path.c_str());
        }
        if (!removed)
            problems.push_back("cannot remove the new " + Narrow(entry.path));
    }

    // What was changed or removed comes back, folders before their entries.
    for (auto& [key, entry] : reference) {
        auto found = now.find(key);
        const bool same = found != now.end() && SameFile(found->second, entry);
        if (same && (!entry.own || SameContent(entry, found->second)))
            continue;
        if (entry.folder) {
            if (found == now.end() && !CreateDirectoryW(entry.path.c_str(), nullptr))
                problems.push_back("cannot make the folder " + Narrow(entry.path) + " again");
            SetFileAttributesW(entry.path.c_str(), entry.attributes);
        } else if (!same && found != now.end() && found->second.size == entry.size &&
                   CompareFileTime(&found->second.written, &entry.written) == 0 &&
                   (!entry.own || SameContent(entry, found->second))) {
            if (!PutAttributesBack(entry))
                problems.push_back("cannot put the attributes of " + Narrow(entry.path) + " back");
        } else if (!entry.kept) {
            problems.push_back((found == now.end() ? "removed " : "changed ") + Narrow(entry.path) +
                               ", which cannot be put back");
        } else if (!WriteBack(entry)) {
            problems.push_back("cannot write " + Narrow(entry.path) + " back");
        }
    }
}

// ---------------------------------------------------------------- registry

// Reading every key through the API takes about a second under Wine; the
// registry saves a whole tree in a few milliseconds. So the saved form is the
// reference, it tells which keys changed, and only those are read and put
// back. Saved, each key is a line "[path] time" (the path relative to the
// tree, escaped), a "#time=" line and then its values in the registry's own
// order, one per line ("name"=data or @=data for the default value; a long hex
// value goes on over lines that end in "\"). A key that holds only other keys
// and no values is left out. The times change with every write, the rest only
// with the key's values.

struct RegTree {
    HKEY root;
    const wchar_t* rootName;
    const wchar_t* path;
};

// The settings that the program and the tests change.
const RegTree kTrees[] = {
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SOFTWARE"},
    {HKEY_CURRENT_USER, L"HKCU", L"Software"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Services"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Enum\\Root"},
};

struct SavedKey {
    std::string name;   // escaped, as saved
    std::string text;   // its values, as saved
};

// Keyed by the lower-case escaped path: key names compare without regard to
// case.
using SavedTree = std::map<std::string, SavedKey>;

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_USERS)
        return "HKU";
    return "HKCR";
}

// Saving needs the backup privilege, which the tests of privileges must not
// find switched on: it is on only while the tree is saved.
class BackupPrivilege {
public:
    BackupPrivilege()
    {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
            return;
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &wanted.Privileges[0].Luid))
            return;
        DWORD size = sizeof(previous);
        adjusted = AdjustTokenPrivileges(token.get(), FALSE, &wanted, sizeof(previous), &previous, &size) &&
                   GetLastError() == ERROR_SUCCESS;
    }
    ~BackupPrivilege()
    {
        if (adjusted)
            AdjustTokenPrivileges(token.get(), FALSE, &previous, 0, nullptr, nullptr);
    }

private:
    UniqueHandle token;
    TOKEN_PRIVILEGES previous{};
    bool adjusted = false;
};

// The test program's own run folder, C:\qbx\<run>\, with its final "\".
std::wstring ProgramFolder()
{
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    return folder.erase(folder.rfind(L'\\') + 1);
}

std::wstring SaveFileName()
{
    static int counter = 0;
    return ProgramFolder() + L"saved-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
           L".reg";
}

SavedTree ParseSaved(const std::string& text)
{
    SavedTree tree;
    std::string* current = nullptr;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            size_t i = 1;
            while (i < line.size() && line[i] != ']')
                i += line[i] == '\\' ? 2 : 1;
            const std::string name = line.substr(1, i - 1);
            SavedKey& key = tree[LowerAscii(name)];
            key.name = name;
            current = &key.text;
            continue;
        }
        if (current == nullptr || line.rfind("#time=", 0) == 0)
            continue;
        *current += line;
        *current += '\n';
    }
    // A key's values end with a blank line, except the file's last key: the
    // same key reads the same wherever it stands in the file.
    for (auto& [lower, key] : tree) {
        while (!key.text.empty() && key.text.back() == '\n' &&
               (key.text.size() == 1 || key.text[key.text.size() - 2] == '\n'))
            key.text.pop_back();
    }
    return tree;
}

bool SaveKey(HKEY root, const wchar_t* path, SavedTree& saved)
{
    const std::wstring file = SaveFileName();
    DeleteFileW(file.c_str());
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
        return false;
    LSTATUS status;
    {
        BackupPrivilege privilege;
        status = RegSaveKeyW(key.get(), file.c_str(), nullptr);
    }
    std::string text;
    const bool read = status == ERROR_SUCCESS && ReadBytes(file, text);
    DeleteFileW(file.c_str());
    if (!read)
        return false;
    saved = ParseSaved(text);
    return true;
}

bool SaveTree(const RegTree& tree, SavedTree& saved)
{
    return SaveKey(tree.root, tree.path, saved);
}

// Reads one escaped text from position on, up to the given end character or
// the end: "\\", the quote and the brackets stand after a backslash, other
// characters as C escapes, octal digits or "\x" and hex digits.
std::wstring Unescape(const std::string& escaped, size_t& i, char end = '\0')
{
    std::wstring text;
    for (; i < escaped.size() && escaped[i] != end; ++i) {
        const char c = escaped[i];
        if (c != '\\' || i + 1 == escaped.size()) {
            text += static_cast<wchar_t>(static_cast<unsigned char>(c));
            continue;
        }
        const char next = escaped[++i];
        if (next == 'x') {
            unsigned value = 0;
            for (int digits = 0;
                 digits < 4 && i + 1 < escaped.size() && std::isxdigit(static_cast<unsigned char>(escaped[i + 1]));
                 ++digits) {
                const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(escaped[++i])));
                value = value * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : d - 'a' + 10);
            }
            text += static_cast<wchar_t>(value);
        } else if (next >= '0' && next <= '7') {
            unsigned value = static_cast<unsigned>(next - '0');
            for (int digits = 1; digits < 3 && i + 1 < escaped.size() && escaped[i + 1] >= '0' &&
                                 escaped[i + 1] <= '7';
                 ++digits)
                value = value * 8 + static_cast<unsigned>(escaped[++i] - '0');
            text += static_cast<wchar_t>(value);
        } else {
            static const std::string letters = "abtnvfre";
            static const wchar_t codes[] = {7, 8, 9, 10, 11, 12, 13, 27};
            const size_t letter = letters.find(next);
            text += letter == std::string::npos ? static_cast<wchar_t>(static_cast<unsigned char>(next))
                                                : codes[letter];
        }
    }
    return text;
}

std::wstring Unescape(const std::string& escaped)
{
    size_t i = 0;
    return Unescape(escaped, i);
}

std::wstring SavedKeyPath(const RegTree& tree, const std::string& escaped)
{
    return escaped.empty() ? std::wstring(tree.path) : std::wstring(tree.path) + L"\\" + Unescape(escaped);
}

struct RegValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const RegValue& other) const { return type == other.type && bytes == other.bytes; }
};

// Keyed by the lower-case name.
using RegValues = std::map<std::wstring, RegValue>;

bool ParseHex(const std::string& data, std::vector<BYTE>& bytes)
{
    bytes.clear();
    int high = -1;
    for (char c : data) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int digit = c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<BYTE>(high * 16 + digit));
            high = -1;
        }
    }
    return high < 0;
}

// A key's values from its saved text; false for a form this does not know.
bool ParseValues(const std::string& text, RegValues& values)
{
    // One value per entry, with the continuation lines of long hex values
    // joined to it.
    std::vector<std::string> entries;
    size_t position = 0;
    bool continues = false;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(position, end - position);
        position = end + 1;
        if (continues && !entries.empty())
            entries.back() += line;
        else if (!line.empty() && line[0] != '#')
            entries.push_back(line);
        continues = !line.empty() && line.back() == '\\';
        if (continues && !entries.empty())
            entries.back().pop_back();
    }

    for (const std::string& entry : entries) {
        RegValue value;
        size_t i = 0;
        if (entry[0] == '@') {
            i = 1;
        } else if (entry[0] == '"') {
            i = 1;
            value.name = Unescape(entry, i, '"');
            ++i;
        } else {
            return false;
        }
        if (i >= entry.size() || entry[i] != '=')
            return false;
        const std::string data = entry.substr(i + 1);
        auto stringData = [&](size_t start, DWORD type) {
            size_t at = start;
            std::wstring text = Unescape(data, at, '"');
            text += L'\0';
            value.type = type;
            const BYTE* raw = reinterpret_cast<const BYTE*>(text.data());
            value.bytes.assign(raw, raw + text.size() * sizeof(wchar_t));
        };
        if (data.rfind("\"", 0) == 0) {
            stringData(1, REG_SZ);
        } else if (data.rfind("str(", 0) == 0) {
            const size_t close = data.find("):\"");
            if (close == std::string::npos)
                return false;
            stringData(close + 3, static_cast<DWORD>(std::stoul(data.substr(4, close - 4), nullptr, 16)));
        } else if (data.rfind("dword:", 0) == 0) {
            const DWORD number = static_cast<DWORD>(std::stoul(data.substr(6), nullptr, 16));
            value.type = REG_DWORD;
            const BYTE* raw = reinterpret_cast<const BYTE*>(&number);
            value.bytes.assign(raw, raw + sizeof(number));
        } else if (data.rfind("hex:", 0) == 0) {
            value.type = REG_BINARY;
            if (!ParseHex(data.substr(4), value.bytes))
                return false;
        } else if (data.rfind("hex(", 0) == 0) {
            const size_t close = data.find("):");
            if (close == std::string::npos)
                return false;
            value.type = static_cast<DWORD>(std::stoul(data.substr(4, close - 4), nullptr, 16));
            if (!ParseHex(data.substr(close + 2), value.bytes))
                return false;
        } else {
            return false;
        }
        values[Lower(value.name)] = value;
    }
    return true;
}

// A key's values as they are now.
RegValues ReadValues(HKEY key)
{
    RegValues values;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            continue;
        RegValue value;
        value.name.assign(name.data(), nameLength);
        value.type = type;
        value.bytes.assign(data.begin(), data.begin() + dataLength);
        values[Lower(value.name)] = value;
    }
    return values;
}

std::string KeyName(const RegTree& tree, const std::wstring& path)
{
    return Narrow(std::wstring(tree.rootName) + L"\\" + path);
}

void PutKeyBack(const RegTree& tree, const SavedKey& saved, std::vector<std::string>& problems)
{
    const std::wstring path = SavedKeyPath(tree, saved.name);
    RegValues wanted;
    if (!ParseValues(saved.text, wanted)) {
        problems.push_back("cannot read the saved values of " + KeyName(tree, path));
        return;
    }
    UniqueRegKey key;
    if (RegCreateKeyExW(tree.root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
        problems.push_back("cannot open the key " + KeyName(tree, path) + " to put it back");
        return;
    }
    const RegValues now = ReadValues(key.get());
    for (const auto& [name, value] : now) {
        if (wanted.count(name) == 0 && RegDeleteValueW(key.get(), value.name.c_str()) != ERROR_SUCCESS)
            problems.push_back("cannot remove the new value " + Narrow(value.name) + " of " + KeyName(tree, path));
    }
    for (const auto& [name, value] : wanted) {
        auto current = now.find(name);
        if (current != now.end() && current->second == value)
            continue;
        if (RegSetValueExW(key.get(), value.name.c_str(), 0, value.type,
                           value.bytes.empty() ? nullptr : value.bytes.data(),
                           static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS)
            problems.push_back("cannot put the value " + Narrow(value.name) + " of " + KeyName(tree, path) + " back");
    }
}

// Whether the key (lower-case, escaped) was there: saved itself, or the
// parent of a saved key.
bool WasThere(const SavedTree& reference, const std::string& lowerEscaped)
{
    if (reference.count(lowerEscaped) != 0)
        return true;
    auto below = reference.lower_bound(lowerEscaped + "\\\\");
    return below != reference.end() && below->first.rfind(lowerEscaped + "\\\\", 0) == 0;
}

// The saved form leaves out keys that hold only other keys, so a new key may
// sit below new keys it does not show: the outermost of them goes.
std::string TopNewKey(const SavedTree& reference, std::string lowerEscaped)
{
    for (;;) {
        const size_t cut = lowerEscaped.rfind("\\\\");
        if (cut == std::string::npos || WasThere(reference, lowerEscaped.substr(0, cut)))
            return lowerEscaped;
        lowerEscaped.erase(cut);
    }
}

struct Registry {
    std::vector<SavedTree> saved;   // each tree's saved form, in the order of kTrees
};

bool TakeRegistry(Registry& registry)
{
    registry.saved.clear();
    bool complete = true;
    for (const RegTree& tree : kTrees) {
        SavedTree saved;
        complete = SaveTree(tree, saved) && complete;
        registry.saved.push_back(saved);
    }
    return complete;
}

// Saves tree t as it is now; a tree that cannot be saved is reported.
bool SaveNow(size_t t, SavedTree& now, std::vector<std::string>& report)
{
    if (SaveTree(kTrees[t], now))
        return true;
    report.push_back("cannot save " + KeyName(kTrees[t], kTrees[t].path));
    return false;
}

void RestoreRegistry(const Registry& reference, std::vector<std::string>& problems)
{
    for (size_t t = 0; t < std::size(kTrees); ++t) {
        const RegTree& tree = kTrees[t];
        const SavedTree& before = reference.saved[t];
        SavedTree now;
        if (!SaveNow(t, now, problems))
            continue;
        // New keys go, deepest first. Their names are taken as saved now,
        // cut to the outermost new key.
        for (auto it = now.rbegin(); it != now.rend(); ++it) {
            if (before.count(it->first) != 0)
                continue;
            const std::string top = TopNewKey(before, it->first);
            const std::wstring path = SavedKeyPath(tree, it->second.name.substr(0, top.size()));
            const LSTATUS status = SHDeleteKeyW(tree.root, path.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                problems.push_back("cannot remove the new key " + KeyName(tree, path));
        }
        for (const auto& [lower, key] : before) {
            auto found = now.find(lower);
            if (found == now.end() || found->second.text != key.text)
                PutKeyBack(tree, key, problems);
        }
    }
}

// ---------------------------------------------------------------- services

struct ServiceEntry {
    std::wstring name;
    DWORD state = 0;
    DWORD processId = 0;
    // The configuration as the service manager gives it.
    bool configured = false;
    bool configFailed = false;   // asked for, but the service manager did not give it
    DWORD type = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::wstring imagePath;
    std::wstring group;
    std::wstring dependencies;   // the names, each ended by a null
    std::wstring account;
    std::wstring displayName;
};

using ServiceState = std::map<std::wstring, ServiceEntry>;

bool ReadConfig(SC_HANDLE manager, ServiceEntry& entry)
{
    UniqueServiceHandle service(OpenServiceW(manager, entry.name.c_str(), SERVICE_QUERY_CONFIG));
    if (!service)
        return false;
    // 8 KB is the most that the service manager gives; one call each, as
    // every call is a round trip to the service manager.
    std::vector<ULONGLONG> buffer(8192 / sizeof(ULONGLONG));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    DWORD needed = 0;
    if (!QueryServiceConfigW(service.get(), config, 8192, &needed))
        return false;
    auto text = [](const wchar_t* value) { return std::wstring(value != nullptr ? value : L""); };
    entry.type = config->dwServiceType;
    entry.startType = config->dwStartType;
    entry.errorControl = config->dwErrorControl;
    entry.imagePath = text(config->lpBinaryPathName);
    entry.group = text(config->lpLoadOrderGroup);
    entry.dependencies.clear();
    for (const wchar_t* name = config->lpDependencies; name != nullptr && *name != L'\0';
         name += std::wcslen(name) + 1)
        entry.dependencies += std::wstring(name) + L'\0';
    entry.account = text(config->lpServiceStartName);
    entry.displayName = text(config->lpDisplayName);
    entry.configured = true;
    return true;
}

// With withConfig, the configuration of every service is read, or, given
// only, of those named there (lower-case).
bool TakeServices(ServiceState& state, bool withConfig = false, const std::set<std::wstring>* only = nullptr)
{
    state.clear();
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    DWORD needed = 0, count = 0, resume = 0;
    EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                          nullptr, 0, &needed, &count, &resume, nullptr);
    std::vector<BYTE> buffer(needed + 1024);
    resume = 0;
    if (!EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER,
                               SERVICE_STATE_ALL, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count,
                               &resume, nullptr))
        return false;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    bool complete = true;
    for (DWORD i = 0; i < count; ++i) {
        ServiceEntry entry;
        entry.name = entries[i].lpServiceName;
        entry.state = entries[i].ServiceStatusProcess.dwCurrentState;
        entry.processId = entries[i].ServiceStatusProcess.dwProcessId;
        const std::wstring key = Lower(entry.name);
        if (withConfig && (only == nullptr || only->count(key) != 0)) {
            entry.configFailed = !ReadConfig(manager.get(), entry);
            complete = !entry.configFailed && complete;
        }
        state[key] = entry;
    }
    return complete;
}

ServiceState TakeServices(bool withConfig = false)
{
    ServiceState state;
    TakeServices(state, withConfig);
    return state;
}

bool SameConfig(const ServiceEntry& a, const ServiceEntry& b)
{
    return a.type == b.type && a.startType == b.startType && a.errorControl == b.errorControl &&
           a.imagePath == b.imagePath && a.group == b.group && a.dependencies == b.dependencies &&
           Lower(a.account) == Lower(b.account) && a.displayName == b.displayName;
}

const wchar_t* OrNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Waits until the service has stopped or is gone; bounded so that a service
// that never stops fails the test instead of hanging the run.
bool WaitStopped(SC_HANDLE service)
{
    for (int i = 0; i < 400; ++i) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED)
            return true;
        Sleep(25);
    }
    return false;
}

bool WaitRunning(SC_HANDLE service)
{
    for (int i = 0; i < 400; ++i) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            return false;
        if (status.dwCurrentState == SERVICE_RUNNING)
            return true;
        if (status.dwCurrentState == SERVICE_STOPPED && i > 0)
            return false;
        Sleep(25);
    }
    return false;
}

// Services go back through the service manager, so that its own view and the
// registry agree: new ones go, removed ones are made again, and a changed
// configuration is written back.
// now: the services as the test left them, with the configuration of each
// that may have changed.
void RestoreServices(const ServiceState& reference, const ServiceState& now, std::vector<std::string>& problems)
{
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        problems.push_back("cannot open the service manager");
        return;
    }
    for (const auto& [key, entry] : now) {
        auto before = reference.find(key);
        const bool isNew = before == reference.end();
        const bool wasRunning = !isNew && before->second.state != SERVICE_STOPPED;
        const bool configChanged = !isNew && entry.configured && !SameConfig(before->second, entry);
        if (!isNew && !configChanged && (wasRunning || entry.state == SERVICE_STOPPED))
            continue;
        UniqueServiceHandle service(OpenServiceW(manager.get(), entry.name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) {
            if (configChanged)
                problems.push_back("cannot open the service " + Narrow(entry.name) + " to put it back");
            continue;
        }
        if (configChanged) {
            const ServiceEntry& was = before->second;
            if (!ChangeServiceConfigW(service.get(), was.type, was.startType, was.errorControl,
                                      was.imagePath.c_str(), was.group.c_str(), nullptr,
                                      (was.dependencies + L'\0').c_str(), OrNull(was.account), nullptr,
                                      was.displayName.c_str()))
                problems.push_back("cannot put the configuration of the service " + Narrow(entry.name) + " back");
        }
        if (!isNew && (wasRunning || entry.state == SERVICE_STOPPED))
            continue;
        if (entry.state != SERVICE_STOPPED) {
            SERVICE_STATUS status{};
            ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
            if (!WaitStopped(service.get()))
                problems.push_back("cannot stop the service " + Narrow(entry.name));
        }
        if (isNew && !DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            problems.push_back("cannot remove the new service " + Narrow(entry.name));
    }
    for (const auto& [key, was] : reference) {
        auto found = now.find(key);
        if (found != now.end()) {
            // A service that ran and was stopped is started again.
            if (was.state == SERVICE_STOPPED || found->second.state != SERVICE_STOPPED)
                continue;
            UniqueServiceHandle service(OpenServiceW(manager.get(), was.name.c_str(), SERVICE_START |
                                                                                      SERVICE_QUERY_STATUS));
            if (!service || (!StartServiceW(service.get(), 0, nullptr) &&
                             GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) ||
                !WaitRunning(service.get()))
                problems.push_back("cannot start the service " + Narrow(was.name) + " again");
            continue;
        }
        if (!was.configured) {
            problems.push_back("removed the service " + Narrow(was.name) + ", which cannot be put back");
            continue;
        }
        UniqueServiceHandle service(CreateServiceW(
            manager.get(), was.name.c_str(), was.displayName.c_str(), SERVICE_ALL_ACCESS, was.type, was.startType,
            was.errorControl, was.imagePath.c_str(), OrNull(was.group), nullptr,
            was.dependencies.empty() ? nullptr : (was.dependencies + L'\0').c_str(), OrNull(was.account), nullptr));
        if (!service) {
            problems.push_back("cannot make the service " + Narrow(was.name) + " again");
            continue;
        }
        if (was.state != SERVICE_STOPPED &&
            ((!StartServiceW(service.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) ||
             !WaitRunning(service.get())))
            problems.push_back("cannot start the service " + Narrow(was.name) + " again");
    }
}

// ---------------------------------------------------------------- programs

// Each process's image: its full path where it can be asked, else its file
// name.
using ProcessState = std::map<DWORD, std::wstring>;

std::wstring ImagePath(DWORD id, const wchar_t* fileName)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
    wchar_t path[MAX_PATH];
    const DWORD length = process ? GetModuleFileNameExW(process.get(), nullptr, path, MAX_PATH) : 0;
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring(fileName);
}

bool TakeProcesses(ProcessState& processes)
{
    processes.clear();
    // A failed snapshot is INVALID_HANDLE_VALUE, as with files.
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        processes[entry.th32ProcessID] = ImagePath(entry.th32ProcessID, entry.szExeFile);
    return !processes.empty();
}

ProcessState TakeProcesses()
{
    ProcessState processes;
    TakeProcesses(processes);
    return processes;
}

// Ends every program that started during the test, except the processes of
// services that ran before it; true when there was one.
bool EndNewPrograms(const ProcessState& reference, const ServiceState& services,
                    std::vector<std::string>& problems)
{
    bool ended = false;
    std::set<DWORD> keep;
    for (const auto& [key, entry] : TakeServices()) {
        auto before = services.find(key);
        if (before != services.end() && before->second.state != SERVICE_STOPPED && entry.processId != 0)
            keep.insert(entry.processId);
    }
    for (const auto& [id, name] : TakeProcesses()) {
        if (reference.count(id) != 0 || keep.count(id) != 0 || id == GetCurrentProcessId())
            continue;
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process)
            continue;
        ended = true;
        TerminateProcess(process.get(), 1);
        if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
            problems.push_back("cannot end the new program " + Narrow(name));
    }
    return ended;
}

// ---------------------------------------------------------------- comparison

void CompareFiles(const FileState& reference, const FileState& now, std::vector<std::string>& differences)
{
    for (const auto& [key, entry] : now) {
        if (reference.count(key) == 0)
            differences.push_back("new: " + Narrow(entry.path));
    }
    for (const auto& [key, entry] : reference) {
        auto found = now.find(key);
        if (found == now.end())
            differences.push_back("gone: " + Narrow(entry.path));
        else if (!SameFile(entry, found->second))
            differences.push_back("changed: " + Narrow(entry.path));
    }
}

void CompareRegistry(const Registry& reference, std::vector<std::string>& differences)
{
    for (size_t t = 0; t < std::size(kTrees); ++t) {
        const RegTree& tree = kTrees[t];
        const SavedTree& before = reference.saved[t];
        SavedTree now;
        if (!SaveNow(t, now, differences))
            continue;
        for (const auto& [lower, key] : now) {
            auto old = before.find(lower);
            if (old == before.end())
                differences.push_back("new key: " + KeyName(tree, SavedKeyPath(tree, key.name)));
            else if (old->second.text != key.text)
                differences.push_back("changed key: " + KeyName(tree, SavedKeyPath(tree, key.name)) + "\n" +
                                      old->second.text + "  now:\n" + key.text);
        }
        for (const auto& [lower, key] : before) {
            if (now.count(lower) == 0)
                differences.push_back("gone key: " + KeyName(tree, SavedKeyPath(tree, key.name)));
        }
    }
}

void CompareServices(const ServiceState& reference, const ServiceState& now, std::vector<std::string>& differences)
{
    for (const auto& [key, entry] : now) {
        auto before = reference.find(key);
        if (before == reference.end())
            differences.push_back("new service: " + Narrow(entry.name));
        else if ((before->second.state == SERVICE_STOPPED) != (entry.state == SERVICE_STOPPED))
            differences.push_back("service " + Narrow(entry.name) +
                                  (entry.state == SERVICE_STOPPED ? " stopped" : " running"));
        else if (before->second.configured && entry.configured && !SameConfig(before->second, entry))
            differences.push_back("service " + Narrow(entry.name) + " configured otherwise");
    }
    for (const auto& [key, entry] : reference) {
        if (now.count(key) == 0)
            differences.push_back("gone service: " + Narrow(entry.name));
    }
}

// ---------------------------------------------------------------- Windows' own

// What the tests declared they change on purpose, forgotten after each test.
class DeclaredChanges {
public:
    static DeclaredChanges* GetInstance()
    {
        static DeclaredChanges instance;
        return &instance;
    }

    void AddFile(const std::string& path) { files.insert(LowerAscii(path)); }
    void AddKey(const std::string& key) { keys.insert(LowerAscii(key)); }
    void AddValue(const std::string& key, const std::string& value)
    {
        values.insert(LowerAscii(key) + '\n' + LowerAscii(value));
    }
    // With its key, which the service manager writes.
    void AddService(const std::string& name)
    {
        services.insert(LowerAscii(name));
        AddKey("HKLM\\SYSTEM\\CurrentControlSet\\Services\\" + name);
    }
    void AddProcess(const std::string& image) { processes.insert(LowerAscii(image)); }
    void Clear() { *this = DeclaredChanges(); }

    // A declared folder or key covers everything below it.
    bool File(const std::string& path) const { return Covered(files, LowerAscii(path)); }
    bool Value(const std::string& key, const std::string& value) const
    {
        return Covered(keys, LowerAscii(key)) || values.count(LowerAscii(key) + '\n' + LowerAscii(value)) != 0;
    }
    bool Key(const std::string& key) const { return Covered(keys, LowerAscii(key)); }
    bool Service(const std::string& name) const { return services.count(LowerAscii(name)) != 0; }
    // By the image's full path or by its file name.
    bool Process(const std::string& image) const
    {
        const std::string lower = LowerAscii(image);
        return processes.count(lower) != 0 || processes.count(lower.substr(lower.rfind('\\') + 1)) != 0;
    }

private:
    static bool Covered(const std::set<std::string>& declared, const std::string& item)
    {
        for (std::string at = item;; at.erase(at.rfind('\\'))) {
            if (declared.count(at) != 0)
                return true;
            if (at.find('\\') == std::string::npos)
                return false;
        }
    }

    std::set<std::string> files, keys, values, services, processes;
};

// What Wine changes by itself while a test runs, each with the reason: these
// are never the test's doing. An entry names a file or key and everything
// below it, a service or a process image.
struct WineChange {
    const char* kind;
    const char* item;
    const char* reason;
};

const WineChange kWineChanges[] = {
    {"process", "explorer.exe", "Wine ends its desktop process a moment after the last window that needs it goes"},
    {"process", "conhost.exe", "Wine's console host ends with the console program it serves"},
    {"registry", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}",
     "Wine's display driver writes the display adapters' class whenever a desktop starts"},
    {"registry", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}",
     "and the monitors' class with it"},
};

bool WineChanges(const char* kind, const std::string& item)
{
    const std::string lower = LowerAscii(item);
    for (const WineChange& change : kWineChanges) {
        const std::string listed = LowerAscii(change.item);
        if (std::strcmp(change.kind, kind) == 0 &&
            (lower == listed || lower.rfind(listed + "\\", 0) == 0 ||
             (std::strcmp(kind, "process") == 0 && lower.size() > listed.size() &&
              lower.compare(lower.size() - listed.size() - 1, std::string::npos, "\\" + listed) == 0)))
            return true;
    }
    return false;
}

// Windows' own settings: the whole of HKLM\SOFTWARE and HKLM\SYSTEM and every
// hive of HKEY_USERS, compared value by value, also where the restore does not
// put them back.
struct CheckedTree {
    HKEY root;
    std::wstring path;
    std::string shown;   // how the tree's keys are named: "HKLM\SYSTEM", "HKCU", "HKU\.Default"
};

std::wstring CurrentUserSid()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return L"";
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size + 16);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size))
        return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return L"";
    UniqueLocalMemory owned(text);
    return text;
}

std::vector<CheckedTree> CheckedTrees()
{
    std::vector<CheckedTree> trees = {{HKEY_LOCAL_MACHINE, L"SOFTWARE", "HKLM\\SOFTWARE"},
                                      {HKEY_LOCAL_MACHINE, L"SYSTEM", "HKLM\\SYSTEM"}};
    const std::wstring user = Lower(CurrentUserSid());
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(HKEY_USERS, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring hive(name, length);
        trees.push_back({HKEY_USERS, hive, Lower(hive) == user ? "HKCU" : "HKU\\" + Narrow(hive)});
    }
    return trees;
}

struct OwnRegistry {
    std::vector<CheckedTree> trees;
    std::vector<SavedTree> saved;
};

bool TakeOwnRegistry(OwnRegistry& registry)
{
    registry.trees = CheckedTrees();
    registry.saved.clear();
    bool complete = true;
    for (const CheckedTree& tree : registry.trees) {
        SavedTree saved;
        complete = SaveKey(tree.root, tree.path.c_str(), saved) && complete;
        registry.saved.push_back(saved);
    }
    return complete;
}

// The service manager writes every change of a service's configuration to
// its key: the services whose keys differ are the only ones whose
// configuration is asked again. Names are lower-case; false when HKLM\SYSTEM
// could not be compared.
const char kServicesKeys[] = "currentcontrolset\\\\services\\\\";

void AddServiceKey(const std::string& lowerEscaped, std::set<std::wstring>& services)
{
    const size_t start = sizeof(kServicesKeys) - 1;
    if (lowerEscaped.compare(0, start, kServicesKeys) != 0)
        return;
    const size_t end = lowerEscaped.find("\\\\", start);
    services.insert(Lower(Unescape(lowerEscaped.substr(start, end == std::string::npos ? end : end - start))));
}

// nowTrees: each checked tree as saved now, empty where it could not be saved.
bool CheckRegistry(const OwnRegistry& reference, const DeclaredChanges& declared, std::vector<std::string>& changes,
                   std::set<std::wstring>& touchedServices, std::vector<SavedTree>& nowTrees)
{
    bool systemCompared = false;
    nowTrees.assign(reference.trees.size(), SavedTree());
    for (size_t t = 0; t < reference.trees.size(); ++t) {
        const CheckedTree& tree = reference.trees[t];
        SavedTree& now = nowTrees[t];
        if (!SaveKey(tree.root, tree.path.c_str(), now)) {
            changes.push_back("cannot save " + tree.shown + " to compare it");
            continue;
        }
        if (tree.shown == "HKLM\\SYSTEM") {
            systemCompared = true;
            for (const auto& [lower, key] : now) {
                auto found = reference.saved[t].find(lower);
                if (found == reference.saved[t].end() || found->second.text != key.text)
                    AddServiceKey(lower, touchedServices);
            }
            for (const auto& [lower, key] : reference.saved[t]) {
                if (now.count(lower) == 0)
                    AddServiceKey(lower, touchedServices);
            }
        }
        for (const auto& [lower, key] : reference.saved[t]) {
            auto found = now.find(lower);
            if (found != now.end() && found->second.text == key.text)
                continue;
            const std::string name = key.name.empty() ? tree.shown : tree.shown + "\\" + Narrow(Unescape(key.name));
            if (declared.Key(name) || WineChanges("registry", name))
                continue;
            RegValues before, after;
            if (found == now.end()) {
                // The saved form leaves out a key that has no values but has
                // keys below it: such a key is asked for directly.
                UniqueRegKey open;
                const std::wstring path = key.name.empty() ? tree.path : tree.path + L"\\" + Unescape(key.name);
                if (RegOpenKeyExW(tree.root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, open.put()) !=
                    ERROR_SUCCESS) {
                    changes.push_back("registry key gone: " + name);
                    continue;
                }
                after = ReadValues(open.get());
            }
            if (!ParseValues(key.text, before) || (found != now.end() && !ParseValues(found->second.text, after))) {
                changes.push_back("registry key changed: " + name);
                continue;
            }
            for (const auto& [valueKey, value] : before) {
                auto current = after.find(valueKey);
                if (current != after.end() && current->second == value)
                    continue;
                const std::string valueName = Narrow(value.name);
                if (declared.Value(name, valueName) || WineChanges("registry", name + "\\" + valueName))
                    continue;
                changes.push_back(std::string(current == after.end() ? "registry value gone: " :
                                                                       "registry value changed: ") +
                                  name + " \"" + valueName + "\"");
            }
        }
    }
    return systemCompared;
}

// now: the files as the test left them; listed: whether every folder could be
// listed.
void CheckFiles(FileState& reference, const FileState& now, bool listed, const DeclaredChanges& declared,
                std::vector<std::string>& changes)
{
    if (!listed)
        changes.push_back("cannot list every folder of C: to compare Windows' own files");
    for (auto& [key, entry] : reference) {
        if (!entry.own)
            continue;
        const std::string path = Narrow(entry.path);
        auto found = now.find(key);
        const bool same = found != now.end() && SameFile(entry, found->second) && SameContent(entry, found->second);
        if (same || declared.File(path) || WineChanges("file", path))
            continue;
        changes.push_back((found == now.end() ? "file gone: " : "file changed: ") + path);
    }
}

std::string ServiceChange(const ServiceEntry& was, const ServiceEntry& now)
{
    std::string change;
    auto add = [&change](const std::string& what) { change += (change.empty() ? " " : ", ") + what; };
    if ((was.state == SERVICE_STOPPED) != (now.state == SERVICE_STOPPED))
        add(now.state == SERVICE_STOPPED ? "stopped" : "running");
    if (was.configured && now.configured) {
        if (was.startType != now.startType)
            add("start type " + std::to_string(now.startType) + ", was " + std::to_string(was.startType));
        if (was.imagePath != now.imagePath)
            add("image path \"" + Narrow(now.imagePath) + "\", was \"" + Narrow(was.imagePath) + "\"");
        if (Lower(was.account) != Lower(now.account))
            add("account \"" + Narrow(now.account) + "\", was \"" + Narrow(was.account) + "\"");
        if (!SameConfig(was, now) && change.empty())
            add("configured otherwise");
    } else if (now.configFailed) {
        add("configuration cannot be read");
    }
    return change;
}

void CheckServices(const ServiceState& reference, const ServiceState& now, const DeclaredChanges& declared,
                   std::vector<std::string>& changes)
{
    if (now.empty()) {
        changes.push_back("cannot list the services to compare them");
        return;
    }
    for (const auto& [key, was] : reference) {
        const std::string name = Narrow(was.name);
        if (declared.Service(name) || WineChanges("service", name))
            continue;
        auto found = now.find(key);
        if (found == now.end()) {
            changes.push_back("service gone: " + name);
            continue;
        }
        const std::string change = ServiceChange(was, found->second);
        if (!change.empty())
            changes.push_back("service " + name + ":" + change);
    }
}

void CheckProcesses(const ProcessState& reference, const DeclaredChanges& declared, std::vector<std::string>& changes)
{
    ProcessState now;
    if (!TakeProcesses(now)) {
        changes.push_back("cannot list the processes to compare them");
        return;
    }
    for (const auto& [id, image] : reference) {
        auto found = now.find(id);
        // A process that Wine was still starting or already ending when the
        // reference was taken has no image to name it by.
        if (image.empty() || (found != now.end() && Lower(found->second) == Lower(image)))
            continue;
        const std::string name = Narrow(image);
        if (declared.Process(name) || WineChanges("process", name))
            continue;
        changes.push_back("process ended: " + name + " (id " + std::to_string(id) + ")");
    }
}

// ---------------------------------------------------------------- nothing to put back

// Most tests leave the machine as they found it. What the check has just read
// tells so, and the restore with its second reading of everything is then
// left out: it cost a shard's test about 0.2 s.

// Where each tree that the restore puts back lies within the checked trees:
// the checked tree as shown, and the path below it, lower-case and escaped as
// saved. In the order of kTrees.
struct TreeWithin {
    const char* shown;
    const char* path;
};
const TreeWithin kTreesWithin[] = {
    {"HKLM\\SOFTWARE", ""},
    {"HKCU", "software"},
    {"HKLM\\SYSTEM", "currentcontrolset\\\\services"},
    {"HKLM\\SYSTEM", "currentcontrolset\\\\control\\\\session manager"},
    {"HKLM\\SYSTEM", "currentcontrolset\\\\enum\\\\root"},
};
static_assert(std::size(kTreesWithin) == std::size(kTrees), "one place for each restored tree");

// Whether every restored tree holds what its reference holds, judged from the
// checked trees as saved now; false where that cannot be told.
bool RegistryAsTaken(const Registry& reference, const OwnRegistry& own, const std::vector<SavedTree>& nowTrees)
{
    if (reference.saved.size() != std::size(kTrees))
        return false;
    for (size_t t = 0; t < std::size(kTrees); ++t) {
        const SavedTree* container = nullptr;
        for (size_t c = 0; c < own.trees.size() && c < nowTrees.size(); ++c) {
            if (own.trees[c].shown == kTreesWithin[t].shown && !nowTrees[c].empty())
                container = &nowTrees[c];
        }
        if (container == nullptr)
            return false;
        const std::string path = kTreesWithin[t].path;
        const std::string below = path + "\\\\";
        const SavedTree& before = reference.saved[t];
        size_t matched = 0;
        for (const auto& [lower, key] : *container) {
            std::string relative;
            if (path.empty())
                relative = lower;
            else if (lower.compare(0, below.size(), below) == 0)
                relative = lower.substr(below.size());
            else if (lower != path)
                continue;
            auto found = before.find(relative);
            if (found == before.end() || found->second.text != key.text)
                return false;
            ++matched;
        }
        if (matched != before.size())
            return false;
    }
    return true;
}

// Whether every file and folder is as the reference has it, Windows' own
// files with their content.
bool FilesAsTaken(FileState& reference, const FileState& now)
{
    if (now.size() != reference.size())
        return false;
    for (auto& [key, entry] : reference) {
        auto found = now.find(key);
        if (found == now.end() || !SameFile(entry, found->second) || (entry.own && !SameContent(entry, found->second)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- test process

// A test leaves its thread as it found it and no privilege switched on that
// was off: the next test of the program starts clean.
bool ThreadImpersonates()
{
    UniqueHandle token;
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

std::vector<LUID_AND_ATTRIBUTES> ProcessPrivileges(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size + 16);
    if (!GetTokenInformation(token, TokenPrivileges, buffer.data(), static_cast<DWORD>(buffer.size()), &size))
        return {};
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    return std::vector<LUID_AND_ATTRIBUTES>(privileges->Privileges,
                                            privileges->Privileges + privileges->PrivilegeCount);
}

std::set<LONGLONG> EnabledPrivileges()
{
    std::set<LONGLONG> enabled;
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return enabled;
    for (const LUID_AND_ATTRIBUTES& privilege : ProcessPrivileges(token.get())) {
        if ((privilege.Attributes & SE_PRIVILEGE_ENABLED) != 0)
            enabled.insert((static_cast<LONGLONG>(privilege.Luid.HighPart) << 32) | privilege.Luid.LowPart);
    }
    return enabled;
}

class TestProcessCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        impersonating = ThreadImpersonates();
        enabled = EnabledPrivileges();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::vector<std::string> left;
        if (!impersonating && ThreadImpersonates()) {
            left.push_back("the thread still impersonates");
            RevertToSelf();
        }
        UniqueHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, token.put())) {
            for (LUID_AND_ATTRIBUTES privilege : ProcessPrivileges(token.get())) {
                const LONGLONG id = (static_cast<LONGLONG>(privilege.Luid.HighPart) << 32) | privilege.Luid.LowPart;
                if ((privilege.Attributes & SE_PRIVILEGE_ENABLED) == 0 || enabled.count(id) != 0)
                    continue;
                char name[128];
                DWORD length = sizeof(name);
                if (!LookupPrivilegeNameA(nullptr, &privilege.Luid, name, &length))
                    std::snprintf(name, sizeof(name), "privilege %lld", id);
                left.push_back(std::string(name) + " is still enabled in the process token");
                TOKEN_PRIVILEGES off{};
                off.PrivilegeCount = 1;
                off.Privileges[0].Luid = privilege.Luid;
                off.Privileges[0].Attributes = 0;
                AdjustTokenPrivileges(token.get(), FALSE, &off, 0, nullptr, nullptr);
            }
        }
        if (left.empty())
            return;
        std::string report = "The test left state in the test process (now put back):";
        for (const std::string& line : left)
            report += "\n  " + line;
        ADD_FAILURE() << report;
    }

private:
    bool impersonating = false;
    std::set<LONGLONG> enabled;
};

// ---------------------------------------------------------------- listener

class MachineRestore : public testing::EmptyTestEventListener {
public:
    explicit MachineRestore(bool putBack) : putBack(putBack) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        DeclaredChanges::GetInstance()->Clear();
        if (taken)
            return;
        // Against a reference with gaps, what fills them would count as new
        // and be removed: Wine's own programs, services, files and keys.
        const bool processesTaken = TakeProcesses(processes);
        const bool servicesTaken = TakeServices(services, true);
        const bool filesTaken = TakeFiles(putBack, files) && HashOwnFiles(files);
        // The saved form serves only to put the registry back.
        const bool registryTaken = (!putBack || TakeRegistry(registry)) && TakeOwnRegistry(ownRegistry);
        usable = processesTaken && servicesTaken && filesTaken && registryTaken;
        taken = true;
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (!usable) {
            Report({"cannot take the machine's state before the first test, so it is neither checked nor put back"});
            return;
        }
        // Windows' own things first, as the test left them: a change the
        // restore could repair still fails the test that made it.
        const DeclaredChanges& declared = *DeclaredChanges::GetInstance();
        std::vector<std::string> changes;
        CheckProcesses(processes, declared, changes);
        std::set<std::wstring> touchedServices;
        std::vector<SavedTree> registryNow;
        const bool allKnown = CheckRegistry(ownRegistry, declared, changes, touchedServices, registryNow);
        ServiceState servicesNow;
        TakeServices(servicesNow, true, allKnown ? &touchedServices : nullptr);
        CheckServices(services, servicesNow, declared, changes);
        FileState filesNow;
        const bool filesListed = TakeFiles(false, filesNow);
        CheckFiles(files, filesNow, filesListed, declared, changes);
        if (!changes.empty()) {
            std::string report = "The test changed Windows' own things without declaring it (a change on purpose "
                                 "is declared with qbx::Declare...Change):";
            for (const std::string& change : changes)
                report += "\n  " + change;
            ADD_FAILURE() << report;
        }
        DeclaredChanges::GetInstance()->Clear();
        // One test in a prefix of its own: the prefix goes with the program,
        // so nothing has to be put back for a later test.
        if (!putBack)
            return;

        std::vector<std::string> problems;
        std::vector<std::string> servicesDiffer;
        CompareServices(services, servicesNow, servicesDiffer);
        const bool servicesAsTaken = servicesDiffer.empty() && !servicesNow.empty();
        if (!servicesAsTaken)
            RestoreServices(services, servicesNow, problems);
        const bool programsEnded = EndNewPrograms(processes, services, problems);
        // Ending a program or a service may still change what was read.
        if (servicesAsTaken && !programsEnded && problems.empty() && filesListed && FilesAsTaken(files, filesNow) &&
            RegistryAsTaken(registry, ownRegistry, registryNow))
            return;
        RestoreFiles(files, problems);
        RestoreRegistry(registry, problems);

        std::vector<std::string> differences;
        CompareServices(services, TakeServices(), differences);
        filesNow.clear();
        if (!TakeFiles(false, filesNow))
            differences.push_back("cannot list every folder of C:");
        CompareFiles(files, filesNow, differences);
        CompareRegistry(registry, differences);
        // Programs that the test ended (declared, or failed above) cannot be
        // started again as they were: the later tests of this program go on
        // without them.
        problems.insert(problems.end(), differences.begin(), differences.end());
        if (!problems.empty())
            Report(problems);
    }

private:
    void Report(const std::vector<std::string>& problems)
    {
        std::string report = "The machine differs from the one the first test found, so the next test would "
                             "not start from it:";
        const size_t shown = 60;
        for (size_t i = 0; i < problems.size() && i < shown; ++i)
            report += "\n  " + problems[i];
        ADD_FAILURE() << report;
    }

    bool putBack;
    bool taken = false;
    bool usable = false;
    ProcessState processes;
    ServiceState services;
    FileState files;
    Registry registry;
    OwnRegistry ownRegistry;
};

} // namespace

void InstallMachineRestore(testing::TestEventListeners& listeners, bool putBack)
{
    listeners.Append(new MachineRestore(putBack));
}

void InstallTestProcessCheck(testing::TestEventListeners& listeners)
{
    listeners.Append(new TestProcessCheck);
}

void DeclareFileChange(const std::string& path)
{
    DeclaredChanges::GetInstance()->AddFile(path);
}

void DeclareRegistryChange(HKEY root, const std::string& key)
{
    DeclaredChanges::GetInstance()->AddKey(RootName(root) + "\\" + key);
}

void DeclareRegistryValueChange(HKEY root, const std::string& key, const std::string& value)
{
    DeclaredChanges::GetInstance()->AddValue(RootName(root) + "\\" + key, value);
}

void DeclareServiceChange(const std::string& name)
{
    DeclaredChanges::GetInstance()->AddService(name);
}

void DeclareProcessChange(const std::string& image)
{
    DeclaredChanges::GetInstance()->AddProcess(image);
}

} // namespace qbx
