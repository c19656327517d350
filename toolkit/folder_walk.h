#pragma once

#include <list>
#include <string>

// Folder walks over a folder tree; the pattern ("*", "*.exe") applies to the
// entries of dir itself, subfolders are always walked whole. DeleteDir deletes
// every file through del, then the folders, deepest first, and prints a line
// for each folder; ListDir gives the full path of every file. Neither follows a
// link (a junction or symbolic link): DeleteDir removes the link itself and
// never touches what it leads to. Neither walks an empty folder text or a
// drive root.
bool DeleteDir(std::string dir, std::string pattern);
std::list<std::string> ListDir(std::string dir, std::string pattern);
// Whether the folder itself is a link (a junction or symbolic link), with or
// without its final "\".
bool IsFolderLink(std::string dir);

// A file at a fixed name is reached through the folders that a routine names
// below a folder Windows gives (the Windows folder, system32, Program Files, a
// profile, a data folder read from the machine). Those Windows folders are
// taken as they are: Windows makes some of them links itself. Any folder of
// the routine's own that is a link leads somewhere else, where the file is
// not the infection's. base ends in "\" and path starts with it.
//
// The first of those folders that is a link, with its final "\"; "" when there
// is none.
std::string FolderLinkBelow(const std::string& base, const std::string& path);
// True when no such folder is a link; otherwise records
// "<routine>(): <link>\ is a link, <path> not touched" and returns false.
bool NoFolderLinkBelow(const std::string& routine, const std::string& base, const std::string& path);
