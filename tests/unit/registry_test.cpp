/*
 * Tests RegEntry's path parsing and the registry helpers (value exists, read, write and delete,
 * key exist and delete, and listing subkeys) against a real key under HKCU. The parse tests check
 * how SetPath splits a text into hive, sub path, key path and value name, and that an unrecognised
 * hive logs a warning and falls back to HKCU. The RegistryOps fixture gives each test a new key
 * holding one string value and deletes the whole tree afterwards. Every test compares the drained
 * log text with the exact lines expected, and those expecting the verbose "Entering" lines first
 * raise the level with SetLogLevel(4).
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/toolkit_fixture.h"
#include "toolkit/registry.h"

namespace {

// One row of expected parse results; warns says whether the fallback-to-HKCU warning must appear
// in the log.
struct ParseCase {
    const char* path;
    HKEY hive;
    const char* subPath;
    const char* keyPath;
    const char* valueName;
    bool warns;
};

using RegistryParse = qbx::ToolkitTest;

// Both the short and long spelling of each hive are covered, and every getter is checked for the
// same input.
TEST_F(RegistryParse, SetPathSplitsHiveKeyAndValueName)
{
    // The key path runs up to and including the last backslash, and the value name is what follows
    // it. For example, "HKEY_LOCAL_MACHINE\\Software\\x" gives sub path "Software\\x", key path
    // "Software\\" and value "x". A trailing backslash gives an empty value name, which is the
    // key's default value. For "hklm" and "HKLM " the hive is unrecognised and falls back to HKCU,
    // yet the first component is still dropped. For a bare "HKLM" the hive is found, but the sub
    // path and key path are the whole text and the value name is ".".
    const ParseCase cases[] = {
        {"HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\run", HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\run",
         "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\", "run", false},
        {"HKEY_LOCAL_MACHINE\\Software\\x", HKEY_LOCAL_MACHINE, "Software\\x", "Software\\", "x", false},
        {"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\", HKEY_CURRENT_USER,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\",
         "", false},
        {"HKEY_CURRENT_USER\\a\\b", HKEY_CURRENT_USER, "a\\b", "a\\", "b", false},
        {"HKCR\\exefile\\shell", HKEY_CLASSES_ROOT, "exefile\\shell", "exefile\\", "shell", false},
        {"HKEY_CLASSES_ROOT\\x\\y", HKEY_CLASSES_ROOT, "x\\y", "x\\", "y", false},
        {"HKU\\.DEFAULT\\z", HKEY_USERS, ".DEFAULT\\z", ".DEFAULT\\", "z", false},
        {"HKEY_USERS\\S\\v", HKEY_USERS, "S\\v", "S\\", "v", false},
        // A single separator after the hive: key path and value name are the same text.
        {"HKLM\\Software", HKEY_LOCAL_MACHINE, "Software", "Software", "Software", false},
        // A value name holding "\" lengthens the key path.
        {"HKCU\\Run\\sub\\name", HKEY_CURRENT_USER, "Run\\sub\\name", "Run\\sub\\", "name", false},
        {"hklm\\Software\\x", HKEY_CURRENT_USER, "Software\\x", "Software\\", "x", true},
        {"HKLM \\Software\\x", HKEY_CURRENT_USER, "Software\\x", "Software\\", "x", true},
        {"HKLM", HKEY_LOCAL_MACHINE, "HKLM", "HKLM", ".", false},
    };
    for (const ParseCase& c : cases) {
        // Tags every failing expectation with the input path, because all rows share one loop
        // body.
        SCOPED_TRACE(c.path);
        RegEntry entry;
        entry.SetPath(c.path);
        // GetPath hands back the text given to SetPath unchanged, even when the hive was not
        // recognised.
        EXPECT_EQ(entry.GetPath(), c.path);
        EXPECT_EQ(entry.hive, c.hive);
        EXPECT_EQ(entry.GetSubPath(), c.subPath);
        EXPECT_EQ(entry.GetKeyPath(), c.keyPath);
        EXPECT_EQ(entry.GetValueName(), c.valueName);
        // The public name field must match GetValueName for every row.
        EXPECT_EQ(entry.name, c.valueName);
        // TakeLog drains the log, so each row sees only its own warning and a clean row must leave
        // the log empty.
        EXPECT_EQ(TakeLog(),
                  c.warns ? "GetRegHive(): Could not find registry hive. Invalid value? Using default (HKCU)\n" : "");
    }
}

// GetRegHive looks only at the text before the first backslash, or the whole text when there is
// none. That is why "HKLM" alone resolves to HKLM without a warning, while "Software\\x" does not
// name a hive and falls back to HKCU with a warning. StripHive returns a text with no separator
// unchanged. BuildKeyPath drops both the hive and the value name, so "HKLM\\a\\b\\c" becomes
// "a\\b\\".
TEST_F(RegistryParse, HiveTokenAloneWarnsButIsHKCU)
{
    // "HKLM" without any separator is the whole token and names HKLM.
    RegEntry entry;
    EXPECT_EQ(entry.GetRegHive("HKLM"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(entry.GetRegHive("Software\\x"), HKEY_CURRENT_USER);
    EXPECT_EQ(TakeLog(), "GetRegHive(): Could not find registry hive. Invalid value? Using default (HKCU)\n");
    EXPECT_EQ(entry.StripHive("nohive"), "nohive");
    EXPECT_EQ(entry.BuildKeyPath("HKLM\\a\\b\\c"), "a\\b\\");
}

// Each test works below a key of its own in HKCU.
class RegistryOps : public qbx::ToolkitTest {
protected:
    // The base SetUp runs first so that the logging state is ready before any registry call.
    void SetUp() override
    {
        qbx::ToolkitTest::SetUp();
        // Mixing the process id with the tick count gives runs that overlap or follow each other
        // distinct keys.
        key = "Software\\QuibexTest\\k" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
        // Seeds the "present" value that several tests read or delete.
        qbx::SetRegString(HKEY_CURRENT_USER, key, "present", "C:\\evil\\x.exe -s");
        // base ends in a backslash, so base + name is the path of value name directly in the test
        // key.
        base = "HKCU\\" + key + "\\";
    }
    void TearDown() override
    {
        // Removes the key with everything below it, including any subkeys a test created, before
        // the base TearDown.
        qbx::DeleteRegTree(HKEY_CURRENT_USER, key);
        qbx::ToolkitTest::TearDown();
    }
    std::string key;
    std::string base;
};

// Existence must hold regardless of type or size: a DWORD, a 300-character string and the unnamed
// default value (the path ending in a backslash). The two failure cases log different calls: a
// missing value fails on RegQueryValueEx, and a missing key fails earlier on RegOpenKeyEx.
TEST_F(RegistryOps, ValueExistsForAnyTypeAndLength)
{
    SetLogLevel(4);
    // Four raw bytes make a little-endian DWORD of 1.
    qbx::SetRegValue(HKEY_CURRENT_USER, key, "dword", REG_DWORD, std::string("\x01\0\0\0", 4));
    qbx::SetRegString(HKEY_CURRENT_USER, key, "long", std::string(300, 'L'));
    qbx::SetRegString(HKEY_CURRENT_USER, key, "", "default");
    for (const char* name : {"present", "dword", "long", ""}) {
        RegEntry entry;
        entry.SetPath(base + name);
        EXPECT_TRUE(RegValueExists(entry)) << name;
        EXPECT_EQ(TakeLog(), "Entering RegValueExists() for " + base + name + "\nRegValueExist(): " + base + name +
                                 " exists\n");
    }
    RegEntry missing;
    missing.SetPath(base + "missing");
    EXPECT_FALSE(RegValueExists(missing));
    EXPECT_EQ(TakeLog(), "Entering RegValueExists() for " + base + "missing\nRegValueExist() for " + base +
                             "missing failed on RegQueryValueEx(). Value probably does not exist\n");
    RegEntry noKey;
    noKey.SetPath("HKCU\\" + key + "\\nokey\\value");
    EXPECT_FALSE(RegValueExists(noKey));
    EXPECT_EQ(TakeLog(), "Entering RegValueExists() for HKCU\\" + key + "\\nokey\\value\nRegValueExist(): HKCU\\" + key +
                             "\\nokey\\value failed on RegOpenKeyEx(). Value probably does not exist\n");
}

// RegValueRead returns the stored bytes as text, cut at the first zero byte. A DWORD of four zeros
// reads as "", binary "AB\0CD" reads as "AB", and binary "XYZ" with no zero is taken whole.
// REG_EXPAND_SZ text keeps %windir% unexpanded, and a 1000-character value comes back in full.
// Successful reads log nothing.
TEST_F(RegistryOps, ValueReadTakesTextUpToTheFirstZero)
{
    std::string longData(1000, 'q');
    qbx::SetRegString(HKEY_CURRENT_USER, key, "long", longData);
    qbx::SetRegValue(HKEY_CURRENT_USER, key, "dword0", REG_DWORD, std::string(4, '\0'));
    qbx::SetRegValue(HKEY_CURRENT_USER, key, "binary", REG_BINARY, std::string("AB\0CD", 5));
    qbx::SetRegValue(HKEY_CURRENT_USER, key, "unterminated", REG_BINARY, std::string("XYZ", 3));
    qbx::SetRegString(HKEY_CURRENT_USER, key, "expand", "%windir%\\x.exe", REG_EXPAND_SZ);
    const std::pair<const char*, std::string> cases[] = {
        {"present", "C:\\evil\\x.exe -s"}, {"long", longData}, {"dword0", ""},
        {"binary", "AB"},                  {"unterminated", "XYZ"}, {"expand", "%windir%\\x.exe"},
    };
    for (const auto& [name, data] : cases) {
        RegEntry entry;
        entry.SetPath(base + name);
        EXPECT_TRUE(RegValueRead(entry)) << name;
        EXPECT_EQ(entry.GetData(), data) << name;
    }
    EXPECT_EQ(TakeLog(), "");
}

// A failed read leaves the data of the last successful read in the entry.
TEST_F(RegistryOps, ValueReadFailuresKeepTheOldDataAndNameTheRegistryError)
{
    RegEntry entry;
    entry.SetPath(base + "present");
    ASSERT_TRUE(RegValueRead(entry));
    // SetPath keeps the data of the last read.
    entry.SetPath(base + "missing");
    // Setting ERROR_ACCESS_DENIED beforehand shows that the logged text comes from the registry
    // call's own return code (file not found), not from GetLastError.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(RegValueRead(entry));
    EXPECT_EQ(entry.GetData(), "C:\\evil\\x.exe -s");
    const std::string notFound = GetErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TakeLog(), "RegValueRead() for " + base + "missing failed on RegQueryValueEx(): " + notFound + "\n");

    entry.SetPath("HKCU\\" + key + "\\nokey\\v");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(RegValueRead(entry));
    EXPECT_EQ(TakeLog(), "RegValueRead() for HKCU\\" + key + "\\nokey\\v failed on RegOpenKeyEx(): " + notFound + "\n");

    // Clear empties the data and path and sets hive back to null.
    entry.Clear();
    EXPECT_EQ(entry.GetData(), "");
    EXPECT_EQ(entry.GetPath(), "");
    EXPECT_EQ(entry.hive, nullptr);
}

// Every write stores REG_SZ, even over a value that was a DWORD, and the stored size includes the
// terminating zero. For example, "text" takes 5 bytes and "" takes 1.
TEST_F(RegistryOps, ValueWriteStoresAStringWithItsZero)
{
    SetLogLevel(4);
    qbx::SetRegValue(HKEY_CURRENT_USER, key, "was dword", REG_DWORD, std::string("\x05\0\0\0", 4));
    const std::pair<const char*, std::string> cases[] = {{"new", "C:\\Program Files\\q.exe"}, {"empty", ""},
                                                         {"was dword", "text"}};
    for (const auto& [name, data] : cases) {
        RegEntry entry;
        entry.SetPath(base + name);
        EXPECT_TRUE(RegValueWrite(entry, data));
        EXPECT_EQ(TakeLog(), "RegValueWrite() attempting to write " + data + " to " + base + name +
                                 "\nRegValueWrite() of " + data + " for " + base + name +
                                 " completed successfully\n");
        HKEY raw = nullptr;
        // Checks type and size through the raw API. A null data buffer makes RegQueryValueExA
        // report only the type and the size.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &raw), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        RegQueryValueExA(raw, name, nullptr, &type, nullptr, &size);
        RegCloseKey(raw);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, data.size() + 1);
        EXPECT_EQ(qbx::GetRegString(HKEY_CURRENT_USER, key, name), data);
    }
    RegEntry noKey;
    noKey.SetPath("HKCU\\" + key + "\\nokey\\v");
    // Writing below a missing key fails at RegOpenKeyEx, and the key is not created.
    EXPECT_FALSE(RegValueWrite(noKey, "x"));
    EXPECT_FALSE(qbx::RegKeyThere(HKEY_CURRENT_USER, key + "\\nokey"));
    EXPECT_EQ(TakeLog(), "RegValueWrite() attempting to write x to HKCU\\" + key + "\\nokey\\v\nRegValueWrite() for HKCU\\" +
                             key + "\\nokey\\v failed on call to RegOpenKeyEx: " + GetErrorText(ERROR_FILE_NOT_FOUND) +
                             "\n");
}

// A second delete of a value that is already gone fails with file not found.
TEST_F(RegistryOps, ValueDeleteIncludingTheDefaultValue)
{
    SetLogLevel(4);
    qbx::SetRegString(HKEY_CURRENT_USER, key, "", "default");
    RegEntry present;
    present.SetPath(base + "present");
    EXPECT_TRUE(RegValueDelete(present));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, key, "present"));
    EXPECT_EQ(TakeLog(), "Entering RegValueDlete for " + base + "present\nRegValueDelete for " + base +
                             "present completed successfully\n");
    RegEntry unnamed;
    // base ends in a backslash, so the value name is empty and the default value is the one
    // deleted.
    unnamed.SetPath(base);
    EXPECT_TRUE(RegValueDelete(unnamed));
    EXPECT_FALSE(qbx::RegValueThere(HKEY_CURRENT_USER, key, ""));
    // Drains the log without checking it, so the next expectation sees only its own lines.
    TakeLog();

    EXPECT_FALSE(RegValueDelete(present));
    EXPECT_EQ(TakeLog(), "Entering RegValueDlete for " + base + "present\nRegValueDelete for " + base +
                             "present failed on RegDeleteValue(): " + GetErrorText(ERROR_FILE_NOT_FOUND) + "\n");
}

TEST_F(RegistryOps, KeyExistAndKeyDelete)
{
    SetLogLevel(4);
    // After these four calls the "empty" key exists with no values and no subkeys.
    qbx::SetRegString(HKEY_CURRENT_USER, key + "\\empty\\", "", "");
    qbx::DeleteRegTree(HKEY_CURRENT_USER, key + "\\empty");
    HKEY raw = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\empty").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
    RegCloseKey(raw);
    // Creates parent\\child, which holds one value, so that deleting parent has a subkey in the
    // way.
    qbx::SetRegString(HKEY_CURRENT_USER, key + "\\parent\\child", "v", "x");

    RegEntry empty;
    // For key operations the whole sub path, including what SetPath treats as the value name,
    // names the key.
    empty.SetPath(base + "empty");
    EXPECT_TRUE(RegKeyExist(empty));
    EXPECT_EQ(TakeLog(), "Entering RegKeyExist() for " + base + "empty\nRegKeyExist(): " + base + "empty exists.\n");
    EXPECT_TRUE(RegKeyDelete(empty));
    EXPECT_EQ(TakeLog(), "Entering RegKeyDelete() for " + base + "empty\nRegKeyDelete(): successfully opened " + base +
                             "empty\nRegKeyDelete(): " + base + "empty successfully removed.\n");
    EXPECT_FALSE(RegKeyExist(empty));
    EXPECT_EQ(TakeLog(), "Entering RegKeyExist() for " + base + "empty\nRegKeyExist(): " + base +
                             "empty failed on RegOpenKeyEx(). Key probably does not exist\n");

    RegEntry parent;
    parent.SetPath(base + "parent");
    // RegKeyDelete does not remove a key that has a subkey: it opens the key, the removal fails
    // and the child remains.
    EXPECT_FALSE(RegKeyDelete(parent));
    EXPECT_TRUE(qbx::RegKeyThere(HKEY_CURRENT_USER, key + "\\parent\\child"));
    EXPECT_EQ(TakeLog(), "Entering RegKeyDelete() for " + base + "parent\nRegKeyDelete(): successfully opened " + base +
                             "parent\nRegKeyDelete(): " + base + "parent was unable to be removed.\n");

    RegEntry noParent;
    noParent.SetPath(base + "nokey\\sub");
    // When the parent key is missing, the delete fails at the open step.
    EXPECT_FALSE(RegKeyDelete(noParent));
    EXPECT_EQ(TakeLog(), "Entering RegKeyDelete() for " + base + "nokey\\sub\nRegKeyDelete(): " + base +
                             "nokey\\sub failed on RegOpenKeyEx(). Key probably does not exist\n");
}

// GetSubKeys lists only the immediate subkey names, here alpha, beta and Gamma in that order. A
// key with no subkeys and a missing key both give an empty list and log nothing.
TEST_F(RegistryOps, SubKeysInEnumerationOrder)
{
    for (const char* sub : {"alpha", "beta", "Gamma"})
        qbx::SetRegString(HKEY_CURRENT_USER, key + "\\list\\" + sub, "v", "x");
    RegEntry list;
    list.SetPath(base + "list");
    std::list<std::string> names = GetSubKeys(list);
    EXPECT_EQ(names, (std::list<std::string>{"alpha", "beta", "Gamma"}));

    RegEntry none;
    none.SetPath(base + "list\\alpha");
    EXPECT_TRUE(GetSubKeys(none).empty());
    RegEntry missing;
    missing.SetPath(base + "nothing");
    EXPECT_TRUE(GetSubKeys(missing).empty());
    EXPECT_EQ(TakeLog(), "");
}

} // namespace
