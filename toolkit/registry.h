#pragma once

#include <windows.h>

#include <list>
#include <string>

// One registry location parsed from a path string: a hive token ("HKLM",
// "HKEY_LOCAL_MACHINE", "HKCU", "HKEY_CURRENT_USER", "HKCR",
// "HKEY_CLASSES_ROOT", "HKU", "HKEY_USERS"), the key path and a last part,
// separated by "\".
class RegEntry {
public:
    RegEntry() = default;
    RegEntry(const RegEntry&) = delete;
    RegEntry& operator=(const RegEntry&) = delete;

    void SetPath(std::string p);
    void Clear();

    std::string GetPath() const;
    std::string GetSubPath() const;
    std::string GetKeyPath() const;
    std::string GetValueName() const;
    std::string GetData() const;

    HKEY GetRegHive(std::string p) const;
    std::string StripHive(std::string p) const;
    std::string BuildKeyPath(std::string p) const;

    // The operations below read the parsed pieces directly.
    std::string path;
    HKEY hive = nullptr;
    std::string subPath;
    std::string keyPath;
    std::string name;
    std::string valueName;
    std::string data;
};

bool RegValueExists(RegEntry& entry);
bool RegValueRead(RegEntry& entry);
bool RegValueWrite(RegEntry& entry, std::string data);
bool RegValueDelete(RegEntry& entry);
bool RegKeyExist(RegEntry& entry);
bool RegKeyDelete(RegEntry& entry);
std::list<std::string> GetSubKeys(RegEntry& entry);
