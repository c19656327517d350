/*
 * Reads, writes, tests and deletes registry values and keys that are named by path strings.
 * RegEntry::SetPath splits a path once into a hive handle and the pieces that the free functions
 * read directly. Value operations open keyPath and act on valueName, RegKeyExist and GetSubKeys
 * open the whole subPath, and RegKeyDelete opens keyPath to remove the child named valueName. Each
 * operation opens its own key, closes it on return, and reports failure by logging the error code
 * and returning false or an empty list.
 */
#include "toolkit/registry.h"

#include <algorithm>

#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"

namespace {

// Every key is opened with full access, also for a test or a read: a key that
// cannot be opened so counts as missing.
LONG OpenKey(HKEY hive, const std::string& key, UniqueRegKey* out)
{
    // The key is only opened, never created, so writing a value under a key that does not exist
    // fails here.
    return RegOpenKeyExA(hive, key.c_str(), 0, KEY_ALL_ACCESS, out->put());
}

// The first buffer size for value queries: RegValueExists keeps this size, and RegValueRead grows
// past it on demand.
const DWORD kValueBufferSize = 260;

} // namespace

// SetPath must be called before any operation, since the operations read the public fields it
// fills. For "HKLM\Software\Run\Foo", hive becomes HKEY_LOCAL_MACHINE and subPath
// "Software\Run\Foo". keyPath and valueName are whatever GetDirectory and GetFileName make of that
// text.
void RegEntry::SetPath(std::string p)
{
    path = p;
    hive = GetRegHive(p);
    subPath = StripHive(p);
    keyPath = BuildKeyPath(p);
    name = GetFileName(p);
    valueName = GetFileName(p);
}

void RegEntry::Clear()
{
    path.clear();
    keyPath.clear();
    subPath.clear();
    valueName.clear();
    name.clear();
    data.clear();
    // A cleared entry has a null hive, so SetPath has to run again before the entry is used.
    hive = nullptr;
}

std::string RegEntry::GetPath() const { return path; }
std::string RegEntry::GetSubPath() const { return subPath; }
std::string RegEntry::GetKeyPath() const { return keyPath; }
std::string RegEntry::GetValueName() const { return valueName; }
std::string RegEntry::GetData() const { return data; }

// The token is the text before the first backslash, or the whole string when there is none. The
// comparison is case-sensitive, so "hklm\..." falls to the HKEY_CURRENT_USER default.
HKEY RegEntry::GetRegHive(std::string p) const
{
    const std::string token = p.substr(0, p.find('\\'));
    if (token == "HKLM" || token == "HKEY_LOCAL_MACHINE")
        return HKEY_LOCAL_MACHINE;
    if (token == "HKCU" || token == "HKEY_CURRENT_USER")
        return HKEY_CURRENT_USER;
    if (token == "HKCR" || token == "HKEY_CLASSES_ROOT")
        return HKEY_CLASSES_ROOT;
    if (token == "HKU" || token == "HKEY_USERS")
        return HKEY_USERS;
    WriteLog("GetRegHive(): Could not find registry hive. Invalid value? Using default (HKCU)", 2);
    return HKEY_CURRENT_USER;
}

// A path without a backslash comes back unchanged; otherwise the result is everything after the
// first backslash.
std::string RegEntry::StripHive(std::string p) const
{
    std::string::size_type separator = p.find('\\');
    if (separator == std::string::npos)
        return p;
    return p.substr(separator + 1);
}

std::string RegEntry::BuildKeyPath(std::string p) const
{
    return GetDirectory(StripHive(p));
}

bool RegValueExists(RegEntry& entry)
{
    WriteLog("Entering RegValueExists() for " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    if (OpenKey(entry.hive, entry.keyPath, &key) != ERROR_SUCCESS) {
        WriteLog("RegValueExist(): " + entry.path + " failed on RegOpenKeyEx(). Value probably does not exist", 4);
        return false;
    }
    // Only existence matters here, so the value's type and data are ignored and the fixed-size
    // buffer is never grown.
    BYTE buffer[kValueBufferSize];
    DWORD size = kValueBufferSize;
    LONG rc = RegQueryValueExA(key.get(), entry.valueName.c_str(), nullptr, nullptr, buffer, &size);
    // Data longer than the buffer still means the value is there.
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
        WriteLog("RegValueExist() for " + entry.path + " failed on RegQueryValueEx(). Value probably does not exist",
                 4);
        return false;
    }
    WriteLog("RegValueExist(): " + entry.path + " exists", 3);
    return true;
}

bool RegValueRead(RegEntry& entry)
{
    WriteLog("Entering RegValueRead() for " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    LONG rc = OpenKey(entry.hive, entry.keyPath, &key);
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueRead() for " + entry.path + " failed on RegOpenKeyEx(): " + GetErrorText(rc), 2);
        return false;
    }
    // Data of any length: the buffer grows to the size the query asks for.
    std::string buffer(kValueBufferSize, '\0');
    // On success the query rewrites size with the byte count actually stored, which can be smaller
    // than the buffer.
    DWORD size = 0;
    for (;;) {
        size = static_cast<DWORD>(buffer.size());
        rc = RegQueryValueExA(key.get(), entry.valueName.c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc != ERROR_MORE_DATA)
            break;
        buffer.assign(std::max<size_t>(size, buffer.size() * 2), '\0');
    }
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueRead() for " + entry.path + " failed on RegQueryValueEx(): " + GetErrorText(rc), 2);
        return false;
    }
    WriteLog("RegValueRead succeeded for " + EscapeControls(entry.path), 4);
    // The result is cut at the first null, which drops a string's terminator. Data of any type is
    // treated as text this way, and it is kept whole when it holds no null.
    buffer.resize(std::min<size_t>(size, buffer.size()));
    entry.data = buffer.substr(0, buffer.find('\0'));
    return true;
}

bool RegValueWrite(RegEntry& entry, std::string data)
{
    WriteLog("RegValueWrite() attempting to write " + data + " to " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    LONG rc = OpenKey(entry.hive, entry.keyPath, &key);
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueWrite() for " + entry.path + " failed on call to RegOpenKeyEx: " + GetErrorText(rc), 2);
        return false;
    }
    // The value is always written as REG_SZ, whatever type it had before. The size adds one byte
    // so that the terminating null is stored, and a value that does not yet exist is created.
    rc = RegSetValueExA(key.get(), entry.valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueWrite() for " + entry.path + " failed on call to RegSetValueEx: " + GetErrorText(rc), 2);
        return false;
    }
    WriteLog("RegValueWrite() of " + data + " for " + entry.path + " completed successfully", 4);
    return true;
}

bool RegValueDelete(RegEntry& entry)
{
    WriteLog("Entering RegValueDlete for " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    LONG rc = OpenKey(entry.hive, entry.keyPath, &key);
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueDelete for " + entry.path + " failed on RegOpenKeyEx(): " + GetErrorText(rc), 2);
        return false;
    }
    rc = RegDeleteValueA(key.get(), entry.valueName.c_str());
    if (rc != ERROR_SUCCESS) {
        WriteLog("RegValueDelete for " + entry.path + " failed on RegDeleteValue(): " + GetErrorText(rc), 2);
        return false;
    }
    WriteLog("RegValueDelete for " + entry.path + " completed successfully", 4);
    return true;
}

bool RegKeyExist(RegEntry& entry)
{
    WriteLog("Entering RegKeyExist() for " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    // Unlike the value operations, this opens the full subPath, so the last part counts as a key
    // here.
    if (OpenKey(entry.hive, entry.subPath, &key) != ERROR_SUCCESS) {
        WriteLog("RegKeyExist(): " + entry.path + " failed on RegOpenKeyEx(). Key probably does not exist", 4);
        return false;
    }
    WriteLog("RegKeyExist(): " + entry.path + " exists.", 3);
    return true;
}

bool RegKeyDelete(RegEntry& entry)
{
    WriteLog("Entering RegKeyDelete() for " + EscapeControls(entry.path), 4);
    UniqueRegKey key;
    if (OpenKey(entry.hive, entry.keyPath, &key) != ERROR_SUCCESS) {
        WriteLog("RegKeyDelete(): " + entry.path + " failed on RegOpenKeyEx(). Key probably does not exist", 4);
        return false;
    }
    WriteLog("RegKeyDelete(): successfully opened " + EscapeControls(entry.path), 4);
    // The child named valueName is deleted from its parent keyPath. RegDeleteKeyA fails when that
    // child still has subkeys.
    if (RegDeleteKeyA(key.get(), entry.valueName.c_str()) == ERROR_SUCCESS) {
        WriteLog("RegKeyDelete(): " + entry.path + " successfully removed.", 1);
        return true;
    }
    WriteLog("RegKeyDelete(): " + entry.path + " was unable to be removed.", 4);
    return false;
}

std::list<std::string> GetSubKeys(RegEntry& entry)
{
    std::list<std::string> names;
    UniqueRegKey key;
    if (OpenKey(entry.hive, entry.subPath, &key) != ERROR_SUCCESS)
        return names;

    char className[260] = "";
    DWORD classSize = sizeof(className);
    DWORD subKeyCount = 0, maxSubKey = 0, maxClass = 0, valueCount = 0, maxValueName = 0, maxValueData = 0;
    DWORD securityDescriptor = 0;
    FILETIME lastWrite;
    // Only the subkey count is used; the other outputs are filled and then ignored.
    if (RegQueryInfoKeyA(key.get(), className, &classSize, nullptr, &subKeyCount, &maxSubKey, &maxClass, &valueCount,
                         &maxValueName, &maxValueData, &securityDescriptor, &lastWrite) != ERROR_SUCCESS)
        return names;

    for (DWORD index = 0; index < subKeyCount; ++index) {
        // 255 characters is the registry's limit for a key name. An index whose enumeration fails,
        // for instance because a key vanished meanwhile, is skipped, so the list can be shorter
        // than subKeyCount.
        char subKey[255];
        DWORD size = sizeof(subKey);
        if (RegEnumKeyExA(key.get(), index, subKey, &size, nullptr, nullptr, nullptr, &lastWrite) == ERROR_SUCCESS)
            names.emplace_back(subKey, size);
    }
    return names;
}
