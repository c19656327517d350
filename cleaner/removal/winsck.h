#pragma once

#include <string>

// Removes the winsck/wgav infection, every installed service of the service
// list and the bogus service files. True when any of it was found.
bool WinsckRemove();

// One bogus program file with the service that runs it: true when the file
// existed, whatever became of it.
bool RemoveBogusFile(std::string service, std::string path);
