#include "toolkit/system_library.h"

#include <vector>

std::string SystemLibraryPath(const std::string& name)
{
    std::vector<char> buffer(MAX_PATH);
    UINT length = GetSystemDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetSystemDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size())
        return "";
    std::string path(buffer.data(), length);
    if (path.back() != '\\')
        path += '\\';
    return path + name;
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
