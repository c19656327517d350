#include "support/machine_restore.h"

#include <windows.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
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

void WalkFiles(const std::wstring& folder, bool keepBytes, FileState& state, int depth = 0)
{
    if (depth > 40)
        return;
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FileEntry entry;
        entry.path = folder + name;
        const std::wstring key = Lower(entry.path);
        if (key == kProgramsFolder)
            continue;
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.attributes = data.dwFileAttributes;
        if (!entry.folder) {
            entry.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.written = data.ftLastWriteTime;
            if (keepBytes && entry.size <= kKeptSize && !InSystemFolder(key))
                entry.kept = ReadBytes(entry.path, entry.bytes);
        }
        state[key] = entry;
        // A folder link is the link's own business: nothing behind it is walked.
        if (entry.folder && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            WalkFiles(entry.path + L"\\", keepBytes, state, depth + 1);
    } while (FindNextFileW(find.get(), &data));
}

FileState TakeFiles(bool keepBytes)
{
    FileState state;
    WalkFiles(L"C:\\", keepBytes, state);
    return state;
}

bool SameFile(const FileEntry& a, const FileEntry& b)
{
    if (a.folder != b.folder || a.attributes != b.attributes)
        return false;
    return a.folder || (a.size == b.size && CompareFileTime(&a.written, &b.written) == 0);
}

bool WriteBack(const FileEntry& entry)
{
    SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        UniqueFile file(CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        if (!entry.bytes.empty() &&
            (!WriteFile(file.get(), entry.bytes.data(), static_cast<DWORD>(entry.bytes.size()), &written, nullptr) ||
             written != entry.bytes.size()))
            return false;
        if (!SetFileTime(file.get(), nullptr, nullptr, &entry.written))
            return false;
    }
    return SetFileAttributesW(entry.path.c_str(), entry.attributes) != FALSE;
}

void RestoreFiles(const FileState& reference, std::vector<std::string>& problems)
{
    const FileState now = TakeFiles(false);

    // What is new goes, deepest first: a folder's entries sort after it.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if (reference.count(it->first) != 0)
            continue;
        const FileEntry& entry = it->second;
        SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        const BOOL removed = entry.folder ? RemoveDirectoryW(entry.path.c_str()) : DeleteFileW(entry.path.c_str());
        if (!removed)
            problems.push_back("cannot remove the new " + Narrow(entry.path));
    }

    // What was changed or removed comes back, folders before their entries.
    for (const auto& [key, entry] : reference) {
        auto found = now.find(key);
        if (found != now.end() && SameFile(found->second, entry))
            continue;
        if (entry.folder) {
            if (found == now.end() && !CreateDirectoryW(entry.path.c_str(), nullptr))
                problems.push_back("cannot make the folder " + Narrow(entry.path) + " again");
            SetFileAttributesW(entry.path.c_str(), entry.attributes);
        } else if (found != now.end() && found->second.size == entry.size &&
                   CompareFileTime(&found->second.written, &entry.written) == 0) {
            SetFileAttributesW(entry.path.c_str(), entry.attributes);
        } else if (!entry.kept) {
            problems.push_back((found == now.end() ? "removed " : "changed ") + Narrow(entry.path) +
                               ", which cannot be put back");
        } else if (!WriteBack(entry)) {
            problems.push_back("cannot write " + Narrow(entry.path) + " back");
        }
    }
}

// ---------------------------------------------------------------- registry

struct RegValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const RegValue& other) const { return type == other.type && bytes == other.bytes; }
};

struct RegKey {
    HKEY root = nullptr;
    std::wstring rootName;
    std::wstring path;
    std::map<std::wstring, RegValue> values;   // keyed by the lower-case name
};

using RegState = std::map<std::wstring, RegKey>;

struct RegTree {
    HKEY root;
    const wchar_t* rootName;
    const wchar_t* path;
};

// The settings that the program and the tests change. The file types and
// class registrations (thousands of keys nothing here touches) are left out.
const RegTree kTrees[] = {
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SOFTWARE"},
    {HKEY_CURRENT_USER, L"HKCU", L"Software"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Services"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
    {HKEY_LOCAL_MACHINE, L"HKLM", L"SYSTEM\\CurrentControlSet\\Enum\\Root"},
};
const wchar_t* const kLeftOut[] = {L"software\\classes", L"software\\wow6432node\\classes"};

bool LeftOut(const std::wstring& lowerPath)
{
    for (const wchar_t* path : kLeftOut) {
        if (lowerPath == path)
            return true;
    }
    return false;
}

// A key's values as they are now.
bool ReadKey(HKEY root, const std::wstring& path, RegKey& entry, std::vector<std::wstring>* children = nullptr)
{
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    entry.root = root;
    entry.path = path;
    entry.values.clear();
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            continue;
        RegValue value;
        value.name.assign(name.data(), nameLength);
        value.type = type;
        value.bytes.assign(data.begin(), data.begin() + dataLength);
        entry.values[Lower(value.name)] = value;
    }
    if (children != nullptr) {
        std::vector<wchar_t> child(longestSubkey + 2);
        for (DWORD i = 0; i < subkeys; ++i) {
            DWORD length = static_cast<DWORD>(child.size());
            if (RegEnumKeyExW(key.get(), i, child.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS)
                children->emplace_back(child.data(), length);
        }
    }
    return true;
}

std::wstring KeyId(const RegTree& tree, const std::wstring& path)
{
    return std::wstring(tree.rootName) + L"\\" + Lower(path);
}

void WalkKey(const RegTree& tree, const std::wstring& path, RegState& state, int depth = 0)
{
    if (depth > 32 || LeftOut(Lower(path)))
        return;
    RegKey entry;
    entry.rootName = tree.rootName;
    std::vector<std::wstring> children;
    if (!ReadKey(tree.root, path, entry, &children))
        return;
    state[KeyId(tree, path)] = entry;
    for (const std::wstring& name : children)
        WalkKey(tree, path + L"\\" + name, state, depth + 1);
}

// Reading every key through the API takes about a second under Wine; the
// registry's own saved form of a tree takes a few milliseconds. So the saved
// form tells which keys changed, and only those are read and put back.
// Saved, each key is a line "[path] time" (the path relative to the tree,
// escaped), a "#time=" line and its values, one or more lines each, in the
// registry's own order; the times change with every write, the rest only with
// the key's values.
using SavedTree = std::map<std::string, std::string>;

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

std::wstring SaveFileName()
{
    static int counter = 0;
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    folder.erase(folder.rfind(L'\\') + 1);
    return folder + L"saved-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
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
            current = &tree[line.substr(1, i - 1)];
            continue;
        }
        if (current == nullptr || line.rfind("#time=", 0) == 0)
            continue;
        *current += line;
        *current += '\n';
    }
    return tree;
}

bool SaveTree(const RegTree& tree, SavedTree& saved)
{
    const std::wstring file = SaveFileName();
    DeleteFileW(file.c_str());
    UniqueRegKey key;
    if (RegOpenKeyExW(tree.root, tree.path, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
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

// A saved key path as the registry names it: "\\" and the brackets stand
// after a backslash, other characters as C escapes or "\x" and hex digits.
std::wstring Unescape(const std::string& escaped)
{
    std::wstring name;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\' || i + 1 == escaped.size()) {
            name += static_cast<wchar_t>(static_cast<unsigned char>(c));
            continue;
        }
        const char next = escaped[++i];
        if (next == 'x') {
            unsigned value = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < escaped.size() && std::isxdigit(static_cast<unsigned char>(escaped[i + 1]))) {
                const char d = escaped[++i];
                value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(d))
                                                               ? d - '0'
                                                               : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
                ++digits;
            }
            name += static_cast<wchar_t>(value);
        } else if (next >= '0' && next <= '7') {
            unsigned value = static_cast<unsigned>(next - '0');
            for (int digits = 1; digits < 3 && i + 1 < escaped.size() && escaped[i + 1] >= '0' && escaped[i + 1] <= '7';
                 ++digits)
                value = value * 8 + static_cast<unsigned>(escaped[++i] - '0');
            name += static_cast<wchar_t>(value);
        } else {
            static const std::string letters = "abtnvfre";
            static const wchar_t codes[] = {7, 8, 9, 10, 11, 12, 13, 27};
            const size_t letter = letters.find(next);
            name += letter == std::string::npos ? static_cast<wchar_t>(static_cast<unsigned char>(next))
                                                : codes[letter];
        }
    }
    return name;
}

std::wstring SavedKeyPath(const RegTree& tree, const std::string& escaped)
{
    return escaped.empty() ? std::wstring(tree.path) : std::wstring(tree.path) + L"\\" + Unescape(escaped);
}

struct Registry {
    RegState keys;                  // every key's values, read once, to put them back
    std::vector<SavedTree> saved;   // each tree's saved form, in the order of kTrees
};

Registry TakeRegistry()
{
    Registry registry;
    for (const RegTree& tree : kTrees) {
        WalkKey(tree, tree.path, registry.keys);
        SavedTree saved;
        SaveTree(tree, saved);
        registry.saved.push_back(saved);
    }
    return registry;
}

std::string KeyName(const RegTree& tree, const std::wstring& path)
{
    return Narrow(std::wstring(tree.rootName) + L"\\" + path);
}

void PutKeyBack(const RegTree& tree, const RegKey& key, std::vector<std::string>& problems)
{
    UniqueRegKey handle;
    if (RegCreateKeyExW(tree.root, key.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        handle.put(), nullptr) != ERROR_SUCCESS) {
        problems.push_back("cannot open the key " + KeyName(tree, key.path) + " to put it back");
        return;
    }
    RegKey now;
    ReadKey(tree.root, key.path, now);
    for (const auto& [name, value] : now.values) {
        if (key.values.count(name) == 0 && RegDeleteValueW(handle.get(), value.name.c_str()) != ERROR_SUCCESS)
            problems.push_back("cannot remove the new value " + Narrow(value.name) + " of " +
                               KeyName(tree, key.path));
    }
    for (const auto& [name, value] : key.values) {
        auto current = now.values.find(name);
        if (current != now.values.end() && current->second == value)
            continue;
        if (RegSetValueExW(handle.get(), value.name.c_str(), 0, value.type,
                           value.bytes.empty() ? nullptr : value.bytes.data(),
                           static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS)
            problems.push_back("cannot put the value " + Narrow(value.name) + " of " + KeyName(tree, key.path) +
                               " back");
    }
}

bool InLeftOut(const std::wstring& lowerPath)
{
    for (const wchar_t* path : kLeftOut) {
        if (lowerPath == path || lowerPath.rfind(std::wstring(path) + L"\\", 0) == 0)
            return true;
    }
    return false;
}

// The saved form leaves out keys that hold only other keys, so a new key may
// sit below new keys it does not show: the outermost of them goes.
std::wstring TopNewKey(const RegTree& tree, const Registry& reference, std::wstring path)
{
    if (InLeftOut(Lower(path)))
        return path;
    for (;;) {
        const size_t cut = path.rfind(L'\\');
        if (cut == std::wstring::npos || cut < wcslen(tree.path))
            return path;
        const std::wstring parent = path.substr(0, cut);
        if (reference.keys.count(KeyId(tree, parent)) != 0)
            return path;
        path = parent;
    }
}

void RestoreRegistry(const Registry& reference, std::vector<std::string>& problems)
{
    for (size_t t = 0; t < std::size(kTrees); ++t) {
        const RegTree& tree = kTrees[t];
        const SavedTree& before = reference.saved[t];
        SavedTree now;
        if (!SaveTree(tree, now)) {
            problems.push_back("cannot save " + KeyName(tree, tree.path));
            continue;
        }
        // New keys go, deepest first.
        for (auto it = now.rbegin(); it != now.rend(); ++it) {
            if (before.count(it->first) != 0)
                continue;
            const std::wstring path = TopNewKey(tree, reference, SavedKeyPath(tree, it->first));
            const LSTATUS status = SHDeleteKeyW(tree.root, path.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                problems.push_back("cannot remove the new key " + KeyName(tree, path));
        }
        for (const auto& [escaped, text] : before) {
            auto found = now.find(escaped);
            if (found != now.end() && found->second == text)
                continue;
            const std::wstring path = SavedKeyPath(tree, escaped);
            auto key = reference.keys.find(KeyId(tree, path));
            if (key == reference.keys.end())
                problems.push_back("changed " + KeyName(tree, path) + ", which was not read before the tests");
            else
                PutKeyBack(tree, key->second, problems);
        }
    }
}
// ---------------------------------------------------------------- services

struct ServiceEntry {
    std::wstring name;
    DWORD state = 0;
    DWORD processId = 0;
};

using ServiceState = std::map<std::wstring, ServiceEntry>;

ServiceState TakeServices()
{
    ServiceState state;
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager)
        return state;
    DWORD needed = 0, count = 0, resume = 0;
    EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                          nullptr, 0, &needed, &count, &resume, nullptr);
    std::vector<BYTE> buffer(needed + 1024);
    resume = 0;
    if (!EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER,
                               SERVICE_STATE_ALL, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count,
                               &resume, nullptr))
        return state;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        ServiceEntry entry;
        entry.name = entries[i].lpServiceName;
        entry.state = entries[i].ServiceStatusProcess.dwCurrentState;
        entry.processId = entries[i].ServiceStatusProcess.dwProcessId;
        state[Lower(entry.name)] = entry;
    }
    return state;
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

void RestoreServices(const ServiceState& reference, std::vector<std::string>& problems)
{
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        problems.push_back("cannot open the service manager");
        return;
    }
    for (const auto& [key, entry] : TakeServices()) {
        auto before = reference.find(key);
        const bool isNew = before == reference.end();
        const bool wasRunning = !isNew && before->second.state != SERVICE_STOPPED;
        if (!isNew && (wasRunning || entry.state == SERVICE_STOPPED))
            continue;
        UniqueServiceHandle service(OpenServiceW(manager.get(), entry.name.c_str(), SERVICE_ALL_ACCESS));
        if (!service)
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
}

// ---------------------------------------------------------------- programs

std::map<DWORD, std::wstring> TakeProcesses()
{
    std::map<DWORD, std::wstring> processes;
    // A failed snapshot is INVALID_HANDLE_VALUE, as with files.
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        processes[entry.th32ProcessID] = entry.szExeFile;
    return processes;
}

// Ends every program that started during the test, except the processes of
// services that ran before it.
void EndNewPrograms(const std::map<DWORD, std::wstring>& reference, const ServiceState& services,
                    std::vector<std::string>& problems)
{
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
        TerminateProcess(process.get(), 1);
        if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
            problems.push_back("cannot end the new program " + Narrow(name));
    }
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
        if (!SaveTree(tree, now)) {
            differences.push_back("cannot save " + KeyName(tree, tree.path));
            continue;
        }
        for (const auto& [escaped, text] : now) {
            auto old = before.find(escaped);
            if (old == before.end())
                differences.push_back("new key: " + KeyName(tree, SavedKeyPath(tree, escaped)));
            else if (old->second != text)
                differences.push_back("changed key: " + KeyName(tree, SavedKeyPath(tree, escaped)) + "\n" +
                                      old->second + "  now:\n" + text);
        }
        for (const auto& [escaped, text] : before) {
            if (now.count(escaped) == 0)
                differences.push_back("gone key: " + KeyName(tree, SavedKeyPath(tree, escaped)));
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
    }
    for (const auto& [key, entry] : reference) {
        if (now.count(key) == 0)
            differences.push_back("gone service: " + Narrow(entry.name));
    }
}

// ---------------------------------------------------------------- listener

class MachineRestore : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        if (taken)
            return;
        processes = TakeProcesses();
        services = TakeServices();
        files = TakeFiles(true);
        registry = TakeRegistry();
        taken = true;
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::vector<std::string> problems;
        RestoreServices(services, problems);
        EndNewPrograms(processes, services, problems);
        RestoreFiles(files, problems);
        RestoreRegistry(registry, problems);

        std::vector<std::string> differences;
        CompareServices(services, TakeServices(), differences);
        CompareFiles(files, TakeFiles(false), differences);
        CompareRegistry(registry, differences);
        if (problems.empty() && differences.empty())
            return;

        std::string report = "The machine differs from the one the first test found, so the next test would "
                             "not start from it:";
        const size_t shown = 30;
        for (size_t i = 0; i < problems.size() && i < shown; ++i)
            report += "\n  " + problems[i];
        for (size_t i = 0; i < differences.size() && i < shown; ++i)
            report += "\n  " + differences[i];
        ADD_FAILURE() << report;
    }

private:
    bool taken = false;
    std::map<DWORD, std::wstring> processes;
    ServiceState services;
    FileState files;
    Registry registry;
};

} // namespace

void InstallMachineRestore(testing::TestEventListeners& listeners)
{
    listeners.Append(new MachineRestore);
}

} // namespace qbx
