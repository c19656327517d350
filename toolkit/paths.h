#pragma once

#include <string>

// Text-only splitting of paths and command lines; "\" is the only separator and
// every comparison is exact. GetFullPath alone asks Windows.

// The text after the last "\" (never the first character); "." when there is none.
std::string GetFileName(std::string path);
// The text up to and including the last "\"; the whole text when there is none.
std::string GetDirectory(std::string path);
// The text before the last "."; the whole text when there is none.
std::string StripExtension(std::string name);
// A quoted program path without its quotes, else the text before the first blank.
std::string ExtractCommandPath(std::string commandLine);

// The path as Windows resolves it: "." and ".." parts, "/" and doubled
// separators, and a relative path against the current folder. "" when Windows
// cannot resolve it.
std::string GetFullPath(std::string path);
