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

// False when a folder could not be listed: what stands in it is missing.
bool WalkFiles(const std::wstring& folder, bool keepBytes, FileState& state, int depth = 0)
{
    if (depth > 40)
        return false;
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find)
        return false;
    bool complete = true;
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
            complete = WalkFiles(entry.path + L"\\", keepBytes, state, depth + 1) && complete;
    } while (FindNextFileW(find.get(), &data));
    return complete;
}

bool TakeFiles(bool keepBytes, FileState& state)
{
    state.clear();
    return WalkFiles(L"C:\\", keepBytes, state);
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
    FileState now;
    TakeFiles(false, now);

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
};

using ServiceState = std::map<std::wstring, ServiceEntry>;

bool TakeServices(ServiceState& state)
{
    state.clear();
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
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
    for (DWORD i = 0; i < count; ++i) {
        ServiceEntry entry;
        entry.name = entries[i].lpServiceName;
        entry.state = entries[i].ServiceStatusProcess.dwCurrentState;
        entry.processId = entries[i].ServiceStatusProcess.dwProcessId;
        state[Lower(entry.name)] = entry;
    }
    return true;
}

ServiceState TakeServices()
{
    ServiceState state;
    TakeServices(state);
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

using ProcessState = std::map<DWORD, std::wstring>;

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
        processes[entry.th32ProcessID] = entry.szExeFile;
    return !processes.empty();
}

ProcessState TakeProcesses()
{
    ProcessState processes;
    TakeProcesses(processes);
    return processes;
}

// Ends every program that started during the test, except the processes of
// services that ran before it.
void EndNewPrograms(const ProcessState& reference, const ServiceState& services,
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
    }
    for (const auto& [key, entry] : reference) {
        if (now.count(key) == 0)
            differences.push_back("gone service: " + Narrow(entry.name));
    }
}

// ---------------------------------------------------------------- listener

// In C:\qbx\, above the test program's own run folder, where the runner
// looks for it.
void MarkChanged()
{
    std::wstring folder = ProgramFolder();
    folder.erase(folder.size() - 1);
    folder.erase(folder.rfind(L'\\') + 1);
    UniqueFile mark(CreateFileW((folder + L"machine-changed").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

class MachineRestore : public testing::EmptyTestEventListener {
public:
    explicit MachineRestore(bool failOnChange) : failOnChange(failOnChange) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        if (taken)
            return;
        // Against a reference with gaps, what fills them would count as new
        // and be removed: Wine's own programs, services, files and keys.
        const bool processesTaken = TakeProcesses(processes);
        const bool servicesTaken = TakeServices(services);
        const bool filesTaken = TakeFiles(true, files);
        usable = processesTaken && servicesTaken && filesTaken && TakeRegistry(registry);
        taken = true;
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (!usable) {
            Report({"cannot take the machine's state before the first test, so nothing is put back"});
            return;
        }
        std::vector<std::string> problems;
        RestoreServices(services, problems);
        EndNewPrograms(processes, services, problems);
        RestoreFiles(files, problems);
        RestoreRegistry(registry, problems);

        std::vector<std::string> differences;
        CompareServices(services, TakeServices(), differences);
        FileState filesNow;
        if (!TakeFiles(false, filesNow))
            differences.push_back("cannot list every folder of C:");
        CompareFiles(files, filesNow, differences);
        CompareRegistry(registry, differences);
        // Programs that the test ended cannot be started again as they were:
        // the later tests of this program may go on without them, but the
        // prefix is not handed on.
        const ProcessState now = TakeProcesses();
        if (std::any_of(processes.begin(), processes.end(),
                        [&now](const auto& entry) { return now.count(entry.first) == 0; }))
            MarkChanged();
        problems.insert(problems.end(), differences.begin(), differences.end());
        if (!problems.empty())
            Report(problems);
    }

private:
    // The test fails, or (one test per program) the runner throws the prefix
    // away.
    void Report(const std::vector<std::string>& problems)
    {
        if (!failOnChange) {
            MarkChanged();
            return;
        }
        std::string report = "The machine differs from the one the first test found, so the next test would "
                             "not start from it:";
        const size_t shown = 60;
        for (size_t i = 0; i < problems.size() && i < shown; ++i)
            report += "\n  " + problems[i];
        ADD_FAILURE() << report;
    }

    bool failOnChange;
    bool taken = false;
    bool usable = false;
    ProcessState processes;
    ServiceState services;
    FileState files;
    Registry registry;
};

} // namespace

void InstallMachineRestore(testing::TestEventListeners& listeners, bool failOnChange)
{
    listeners.Append(new MachineRestore(failOnChange));
}

} // namespace qbx
