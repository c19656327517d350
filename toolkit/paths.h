#pragma once

#include <string>

// Text-only splitting of paths and command lines; "\" is the only separator and
// every comparison is exact. GetFullPath and GetLongFullPath alone ask Windows.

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
// The full path with its long names, so that an 8.3 spelling compares equal
// to the long one; a last part that is not there keeps its name after its
// folder's long path. "" when Windows cannot resolve the path.
std::string GetLongFullPath(std::string path);

// Paths taken from the machine (autostart data, win.ini values, service image
// paths) must never lead somewhere that depends on the folder the program was
// started from. "\" and "/" both separate folders here, as Windows takes them.

// True for a path that only the working folder places: folder parts without a
// drive and root ("drivers\x.sys", "..\x.exe"), a drive without a root
// ("C:x.exe"), or a name made of dots alone ("..").
bool DependsOnWorkingFolder(std::string path);
// A path rooted without a drive ("\evil\x.exe") on the Windows drive, as the
// programs that Windows starts find it; every other path unchanged.
std::string OnWindowsDrive(std::string path, std::string rootDir);
// A service's program path in the forms the service manager writes for
// drivers, resolved as Windows resolves them: "\SystemRoot\..." and a path
// relative to the Windows folder ("system32\drivers\x.sys") below windowsDir,
// "\??\C:\..." as "C:\...". A relative path holding ".." and every other path
// stay as they are.
std::string ServiceImageFile(std::string imagePath, std::string windowsDir);

// A program path as Windows gives it for a running process, in drive form:
// the kernel's "\SystemRoot\..." below windowsDir, the object names
// "\??\C:\..." and the prefixed "\\?\C:\..." as "C:\...", and
// "\\?\UNC\server\share\..." and "\??\UNC\server\share\..." as
// "\\server\share\...". Every other path stays as it is.
std::string DriveFormPath(std::string path, std::string windowsDir);
