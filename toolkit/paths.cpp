#include "toolkit/paths.h"

#include <windows.h>

#include <vector>

namespace {

// Position of the last "\" from the end down to position 1: a "\" in the first
// position is never taken as a separator.
std::string::size_type FindSeparator(const std::string& text)
{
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
    if (separator == std::string::npos)
        return ".";
    return path.substr(separator + 1);
}

std::string GetDirectory(std::string path)
{
    std::string::size_type separator = FindSeparator(path);
    if (separator == std::string::npos)
        return path;
    return path.substr(0, separator + 1);
}

std::string StripExtension(std::string name)
{
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return name.substr(0, dot);
}

std::string ExtractCommandPath(std::string commandLine)
{
    if (!commandLine.empty() && commandLine[0] == '"') {
        std::string::size_type closing = commandLine.find('"', 1);
        if (closing == std::string::npos)
            return commandLine.substr(1);
        return commandLine.substr(1, closing - 1);
    }
    std::string::size_type blank = commandLine.find(' ');
    if (blank == std::string::npos || blank == 0)
        return commandLine;
    return commandLine.substr(0, blank);
}

std::string GetFullPath(std::string path)
{
    DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return "";
    std::vector<char> buffer(needed + 1);
    DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return "";
    return std::string(buffer.data(), length);
}
