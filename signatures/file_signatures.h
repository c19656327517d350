#pragma once

#include <string>

// Names of files that known infections leave on a machine: worm copies,
// adware, fake system programs and lure files. Some are short paths below a
// folder. The sweep appends each, unchanged, to every folder of FolderList.
constexpr int FileSignatureCount = 1593;
extern const std::string FileSignatures[];
