#include "toolkit/system_library.h"

#include "toolkit/system_paths.h"

std::string SystemLibraryPath(const std::string& name)
{
    const std::string folder = ReportedSystemDir();
    return folder.empty() ? "" : folder + name;
}

UniqueLibrary LoadSystemLibrary(const std::string& name)
{
    const std::string path = SystemLibraryPath(name);
    if (path.empty())
        return UniqueLibrary();
    // The altered search path makes Windows look for the DLL's own imports
    // (sfc.dll's sfc_os.dll, say) in the DLL's folder instead of this
    // program's.
    return UniqueLibrary(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void KeepWorkingFolderOutOfDllSearch()
{
    using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);
    // An empty text, not null: null puts the working folder back.
    if (auto setDllDirectory = KernelFunction<SetDllDirectoryFunction>("SetDllDirectoryA"))
        setDllDirectory("");
}
