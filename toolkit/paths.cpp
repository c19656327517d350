/*
 * Splits paths and command lines as text, asks Windows for full and long paths, and turns paths
 * held by the machine (service image paths, process image names) into drive form. FindSeparator
 * underlies GetFileName and GetDirectory. GetLongFullPath builds on GetFullPath and LongPathOf,
 * and when the last part is absent it falls back to the long path of its folder.
 * DependsOnWorkingFolder, HasDrive and HasDotsPart decide which relative image paths
 * ServiceImageFile may place below the Windows folder. No state is shared between calls.
 */
#include "toolkit/paths.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Position of the last "\" from the end down to position 1: a "\" in the first
// position is never taken as a separator.
std::string::size_type FindSeparator(const std::string& text)
{
    // i-- > 1 tests before it decrements, so i runs from size-1 down to 1 and index 0 is never
    // read; an empty text skips the loop. For "\x", only text[1] is read and the result is npos.
    for (std::string::size_type i = text.size(); i-- > 1;) {
        if (text[i] == '\\')
            return i;
    }
    return std::string::npos;
}

} // namespace

std::string GetFileName(std::string path)
{
    std::string::size_type separator = FindSeparator(path);
    // "C:\a\b.exe" gives separator 4 and "b.exe"; "\x" gives "." because its leading "\" is no
    // separator.
    if (separator == std::string::npos)
        return ".";
    return path.substr(separator + 1);
}

std::string GetDirectory(std::string path)
{
    std::string::size_type separator = FindSeparator(path);
    if (separator == std::string::npos)
        return path;
    // The "\" is kept: "C:\a\b.exe" gives "C:\a\".
    return path.substr(0, separator + 1);
}

std::string StripExtension(std::string name)
{
    // The last dot anywhere counts, also one in a folder part: "C:\a.b\c" gives "C:\a".
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return name.substr(0, dot);
}

std::string ExtractCommandPath(std::string commandLine)
{
    if (!commandLine.empty() && commandLine[0] == '"') {
        std::string::size_type closing = commandLine.find('"', 1);
        // A quote that never closes yields everything after it.
        if (closing == std::string::npos)
            return commandLine.substr(1);
        return commandLine.substr(1, closing - 1);
    }
    std::string::size_type blank = commandLine.find(' ');
    // A line that starts with a blank is returned whole, never as an empty path.
    if (blank == std::string::npos || blank == 0)
        return commandLine;
    return commandLine.substr(0, blank);
}

std::string GetFullPath(std::string path)
{
    // With no buffer the call returns the size with its terminator. The second call returns the
    // length without it, so a result that does not fit means the path changed between the calls.
    DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return "";
    std::vector<char> buffer(needed + 1);
    DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return "";
    return std::string(buffer.data(), length);
}

namespace {

bool LongPathOf(const std::string& path, std::string* result)
{
    std::vector<char> buffer(MAX_PATH);
    DWORD length = GetLongPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result too big for the buffer is the size it needs, terminator included, so one retry at
    // that size suffices. Zero means the path is not there.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetLongPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size())
        return false;
    result->assign(buffer.data(), length);
    return true;
}

} // namespace

std::string GetLongFullPath(std::string path)
{
    const std::string full = GetFullPath(path);
    if (full.empty())
        return "";
    std::string result;
    if (LongPathOf(full, &result))
        return result;
    // The fallback for a missing last part. "C:\LONGFO~1\gone.exe" splits at 11; the folder's long
    // form, such as "C:\Long folder\", is joined to "gone.exe".
    const std::string::size_type separator = full.find_last_of('\\');
    if (separator != std::string::npos && separator > 0 && LongPathOf(full.substr(0, separator + 1), &result)) {
        // A "\" is added when the folder's form lacks one, so the name never runs into the
        // folder's last part.
        if (result.empty() || result.back() != '\\')
            result += '\\';
        return result + full.substr(separator + 1);
    }
    // When neither the path nor its folder resolves, the full path is returned in its short form.
    return full;
}

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && _strnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Windows drops trailing dots and blanks of a part, so ". .", "..." and ".."
// are all parts that stay in or climb out of their folder.
bool IsDotsPart(const std::string& part)
{
    // ". ." and "..." are true; ".x" and "" are false.
    return !part.empty() && part[0] == '.' && part.find_first_not_of(". ") == std::string::npos;
}

bool HasDotsPart(const std::string& path)
{
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type end = start;
        // Both separators split the text, and every part is tested, the one after a trailing
        // separator too; an empty part never counts as dots.
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (IsDotsPart(path.substr(start, end - start)))
            return true;
        if (end >= path.size())
            return false;
        start = end + 1;
    }
}

} // namespace

bool DependsOnWorkingFolder(std::string path)
{
    if (path.empty())
        return false;
    // "C:" and "C:x.exe" depend on the drive's working folder; "C:\x" does not.
    if (HasDrive(path))
        return path.size() == 2 || !IsSeparator(path[2]);
    // A rooted or UNC path never depends on the working folder.
    if (IsSeparator(path[0]))
        return false;
    for (char c : path) {
        if (IsSeparator(c))
            return true;
    }
    // A bare name such as "x.exe" is false; ".." is true.
    return IsDotsPart(path);
}

std::string OnWindowsDrive(std::string path, std::string rootDir)
{
    // Two leading separators mean UNC and are left alone. "\evil\x.exe" with a rootDir of
    // "C:\Windows" gives "C:\evil\x.exe".
    const bool rootedWithoutDrive = !path.empty() && IsSeparator(path[0]) && !(path.size() >= 2 && IsSeparator(path[1]));
    if (!rootedWithoutDrive || !HasDrive(rootDir))
        return path;
    return rootDir.substr(0, 2) + path;
}

std::string ServiceImageFile(std::string imagePath, std::string windowsDir)
{
    static const std::string kSystemRoot = "\\SystemRoot\\";
    static const std::string kObjectPrefix = "\\??\\";
    // windowsDir is joined directly to the rest, so it must end in "\".
    if (StartsWithNoCase(imagePath, kSystemRoot))
        return windowsDir + imagePath.substr(kSystemRoot.size());
    if (imagePath.compare(0, kObjectPrefix.size(), kObjectPrefix) == 0)
        return imagePath.substr(kObjectPrefix.size());
    // The kernel loads a driver named by a relative path from the Windows
    // folder; the service manager writes driver paths below it that way.
    if (DependsOnWorkingFolder(imagePath) && !HasDrive(imagePath) && !HasDotsPart(imagePath))
        return windowsDir + imagePath;
    return imagePath;
}

std::string DriveFormPath(std::string path, std::string windowsDir)
{
    static const std::string kSystemRoot = "\\SystemRoot\\";
    static const std::string kObjectPrefix = "\\??\\";
    static const std::string kLongPrefix = "\\\\?\\";
    static const std::string kLongUncPrefix = "\\\\?\\UNC\\";
    static const std::string kObjectUncPrefix = "\\??\\UNC\\";
    if (StartsWithNoCase(path, kSystemRoot))
        return windowsDir + path.substr(kSystemRoot.size());
    // The UNC forms are tested before their shorter prefixes. Otherwise "\\?\UNC\s\sh" would lose
    // only "\\?\" and become "UNC\s\sh".
    if (StartsWithNoCase(path, kLongUncPrefix))
        return "\\\\" + path.substr(kLongUncPrefix.size());
    if (StartsWithNoCase(path, kObjectUncPrefix))
        return "\\\\" + path.substr(kObjectUncPrefix.size());
    if (path.compare(0, kObjectPrefix.size(), kObjectPrefix) == 0)
        return path.substr(kObjectPrefix.size());
    if (path.compare(0, kLongPrefix.size(), kLongPrefix) == 0)
        return path.substr(kLongPrefix.size());
    return path;
}
