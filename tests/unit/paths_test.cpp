/*
 * Tests the string helpers that split a path into file name and folder, strip an extension, and
 * take the program path off a command line, each against a literal table.
 */
#include <gtest/gtest.h>

#include "toolkit/paths.h"

namespace {

struct SplitCase {
    const char* path;
    const char* fileName;
    const char* directory;
};

// Splitting happens only at a backslash after the first character. With none, the name is "." and
// the directory is the whole input, so "C:/Windows/x.exe" and "\find.exe" stay whole. A trailing
// backslash gives an empty name.
TEST(PathSplit, FileNameAndDirectory)
{
    const SplitCase cases[] = {
        {"C:\\WINDOWS\\system32\\mstc.exe", "mstc.exe", "C:\\WINDOWS\\system32\\"},
        {"mstc.exe", ".", "mstc.exe"},
        {"C:\\WINDOWS\\", "", "C:\\WINDOWS\\"},
        {"\\find.exe", ".", "\\find.exe"},
        {"", ".", ""},
        {"\\", ".", "\\"},
        {"a\\", "", "a\\"},
        {"\\\\", "", "\\\\"},
        {"C:/Windows/x.exe", ".", "C:/Windows/x.exe"},
        {"tmpie\\mspass.exe", "mspass.exe", "tmpie\\"},
        {"C:\\a\\\\b.exe", "b.exe", "C:\\a\\\\"},
        {"Software\\Run\\", "", "Software\\Run\\"},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(GetDirectory(c.path), c.directory) << c.path;
    }
}

TEST(PathSplit, StripExtension)
{
    // The cut is at the last dot anywhere in the string, even one inside a folder name
    // ("my.folder\file" gives "my") or a trailing dot. "nimizd.dll " loses its trailing space
    // along with the extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Application Data\\astr.exe", "Application Data\\astr"},
        {"kzntcsb", "kzntcsb"},
        {"archive.tar.gz", "archive.tar"},
        {".exe", ""},
        {"", ""},
        {"my.folder\\file", "my"},
        {"VSADNIN.exe.", "VSADNIN.exe"},
        {"nimizd.dll ", "nimizd"},
    };
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(StripExtension(name), stripped) << name;
}

TEST(PathSplit, ExtractCommandPath)
{
    // A leading quote yields the text up to the next quote, or up to the end if unclosed;
    // otherwise the line is cut at a space. A line that starts with a space, or that has only a
    // tab between path and arguments, comes back whole.
    const std::pair<const char*, const char*> cases[] = {
        {"\"C:\\Program Files\\x.exe\" -a", "C:\\Program Files\\x.exe"},
        {"\"C:\\Program Files\\x.exe", "C:\\Program Files\\x.exe"},
        {"\"\" rest", ""},
        {"\"", ""},
        {"C:\\WINDOWS\\x.exe -a -b", "C:\\WINDOWS\\x.exe"},
        {"C:\\WINDOWS\\x.exe", "C:\\WINDOWS\\x.exe"},
        {" C:\\x.exe -a", " C:\\x.exe -a"},
        {"C:\\x.exe\t-a", "C:\\x.exe\t-a"},
        {"", ""},
        {"rundll32.exe shell32.dll,Control_RunDLL", "rundll32.exe"},
    };
    for (const auto& [line, path] : cases)
        EXPECT_EQ(ExtractCommandPath(line), path) << line;
}

} // namespace
