#pragma once

#include <windows.h>

#include <string>

#include "toolkit/handles.h"

// Windows looks for a DLL named without a folder in the program's own folder
// first, and on some versions in the working folder: both are the user's
// Downloads folder as often as not, where an infection can leave a DLL of the
// same name that would then run inside this elevated program. The DLLs that
// are not loaded at start-up therefore come from the system folder by their
// full path, and what kernel32 itself offers is taken from there.

// The DLL's path in the system folder that Windows reports
// ("C:\WINDOWS\system32\sfc.dll"), or "" when Windows does not tell it.
std::string SystemLibraryPath(const std::string& name);

// Loads the DLL from the system folder, and looks for the DLLs it needs in
// that folder too, not beside this program.
UniqueLibrary LoadSystemLibrary(const std::string& name);

// A function of the DLL, looked up by name: null when the DLL lacks it (a
// function that only newer Windows versions have, say). Function is the
// function's pointer type.
template <typename Function>
Function LibraryFunction(HMODULE library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    // Through a plain function pointer: FARPROC takes no arguments.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// A function of kernel32, which every process has loaded.
template <typename Function>
Function KernelFunction(const char* name)
{
    return LibraryFunction<Function>(GetModuleHandleA("kernel32.dll"), name);
}

// Takes the working folder out of the search for every DLL loaded from now
// on (SetDllDirectoryA, from XP SP1 on; older versions go without).
void KeepWorkingFolderOutOfDllSearch();
