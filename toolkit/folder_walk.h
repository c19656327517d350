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
