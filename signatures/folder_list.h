#pragma once

#include <array>
#include <string>

// The folders that the sweep searches for the names of FileSignatures, each
// ending in "\", resolved once at start-up from SystemPaths.
constexpr int FolderCount = 18;
extern const std::array<std::string, FolderCount> FolderList;

// The list for a given set of system folders, each ending in "\".
std::array<std::string, FolderCount> BuildFolderList(std::string rootDir, std::string profileDir,
                                                     std::string desktopDir, std::string windowsDir,
                                                     std::string tempDir);
