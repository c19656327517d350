#include "toolkit/folder_walk.h"

#include <windows.h>
#include <shlwapi.h>

#include <iostream>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"

namespace {

std::string WithSeparator(std::string dir)
{
    if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::string WithoutSeparators(std::string path)
{
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// The folder as Windows resolves it; the text itself when Windows cannot.
std::string FullPath(const std::string& dir)
{
    const std::string full = GetFullPath(dir);
    return full.empty() ? dir : full;
}

// "C:\", "\", "C:\Windows\..\" and "\\server\share\" all name the top of a
// drive; a walk from there would reach every file on it.
bool IsDriveRoot(const std::string& dir)
{
    const std::string full = FullPath(dir);
    std::vector<char> root(full.begin(), full.end());
    root.resize(full.size() + MAX_PATH, '\0');
    if (!PathStripToRootA(root.data()))
        return false;
    return _stricmp(WithoutSeparators(root.data()).c_str(), WithoutSeparators(full).c_str()) == 0;
}

bool IsLinkEntry(const WIN32_FIND_DATAA& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// An empty text would become "\", the top of the current drive. The root test
// is made on the text with its final "\": "C:" alone names the current folder
// of drive C, but "C:\" its top.
bool MayWalk(const char* walk, const std::string& given, const std::string& dir)
{
    if (given.empty()) {
        WriteLog(std::string(walk) + "(): Refusing to walk an empty folder path", 2);
        return false;
    }
    if (IsDriveRoot(dir)) {
        WriteLog(std::string(walk) + "(): Refusing to walk the drive root " + EscapeControls(dir), 2);
        return false;
    }
    return true;
}

bool RemoveFolder(const std::string& dir)
{
    if (RemoveDirectoryA(dir.c_str())) {
        std::cout << "DeleteDir(): Removed directory " << dir << std::endl;
        WriteLog("DeleteDir(): Removed directory " + EscapeControls(dir), 1);
        return true;
    }
    std::string error = GetLastErrorText();
    std::cout << "DeleteDir(): Failed to remove directory " << dir << std::endl;
    WriteLog("DeleteDir(): Unable to remove directory " + dir + ": " + error, 2);
    return false;
}

// Removing a link removes the link alone; its target is never walked. The
// link is named without a final "\", which would lead Windows to the target.
bool RemoveLink(const std::string& link)
{
    const std::string path = WithoutSeparators(link);
    WriteLog("DeleteDir(): Not following link " + EscapeControls(path), 2);
    return RemoveFolder(path);
}

} // namespace

// A junction or symbolic link carries the reparse-point attribute. The link is
// asked without a final "\": with one, Windows answers for its target.
bool IsFolderLink(std::string dir)
{
    DWORD attributes = GetFileAttributesA(WithoutSeparators(dir).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool DeleteDir(std::string dir, std::string pattern)
{
    const std::string given = dir;
    dir = WithSeparator(dir);
    if (!MayWalk("DeleteDir", given, dir))
        return false;
    if (IsFolderLink(dir))
        return RemoveLink(dir);

    {
        WIN32_FIND_DATAA entry;
        UniqueFind search(FindFirstFileA((dir + pattern).c_str(), &entry));
        if (!search.is_valid()) {
            WriteLog("DeleteDir(): Unable to retrieve HANDLE from FindFirstfile()", 2);
            return false;
        }
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                del(dir + name, true);
            else if (IsLinkEntry(entry))
                RemoveLink(dir + name);
            else
                DeleteDir(dir + name + "\\", "*");
        } while (FindNextFileA(search.get(), &entry));
    }
    // The search is closed by now: an open search would keep the folder busy.
    return RemoveFolder(dir);
}

std::list<std::string> ListDir(std::string dir, std::string pattern)
{
    std::list<std::string> files;
    const std::string given = dir;
    dir = WithSeparator(dir);
    if (!MayWalk("ListDir", given, dir))
        return files;
    if (IsFolderLink(dir)) {
        WriteLog("ListDir(): Not following link " + EscapeControls(WithoutSeparators(dir)), 2);
        return files;
    }

    WIN32_FIND_DATAA entry;
    UniqueFind search(FindFirstFileA((dir + pattern).c_str(), &entry));
    if (!search.is_valid()) {
        WriteLog("ListDir(): Unable to retrieve HANDLE from FindFirstFile()", 2);
        return files;
    }
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back(dir + name);
        else if (IsLinkEntry(entry))
            WriteLog("ListDir(): Not following link " + dir + EscapeControls(name), 2);
        else
            files.splice(files.end(), ListDir(dir + name + "\\", "*"));
    } while (FindNextFileA(search.get(), &entry));
    return files;
}

std::string FolderLinkBelow(const std::string& base, const std::string& path)
{
    if (path.size() <= base.size() || _strnicmp(path.c_str(), base.c_str(), base.size()) != 0)
        return "";
    // From the outermost folder in: whatever lies further in is behind the
    // first link.
    for (std::string::size_type end = path.find('\\', base.size()); end != std::string::npos;
         end = path.find('\\', end + 1)) {
        const std::string folder = path.substr(0, end + 1);
        if (IsFolderLink(folder))
            return folder;
    }
    return "";
}

bool NoFolderLinkBelow(const std::string& routine, const std::string& base, const std::string& path)
{
    const std::string link = FolderLinkBelow(base, path);
    if (link.empty())
        return true;
    WriteLog(routine + "(): " + link + " is a link, " + path + " not touched", 2);
    return false;
}
