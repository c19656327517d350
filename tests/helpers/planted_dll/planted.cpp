// Stands in for a DLL that an infection leaves under the name of a Windows
// DLL beside a program or in its working folder (planted as psapi.dll and as
// sfc.dll): once loaded, it leaves an empty file with its own path and
// ".loaded" appended. Its functions (planted.def) answer as Windows' own do,
// so a program that loads it still runs to its end.

#include <windows.h>

#include "toolkit/handles.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH + 16];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    lstrcpyA(path + length, ".loaded");
    UniqueFile marker(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return TRUE;
}

// sfc.dll's: no file is protected, as Wine's own answers.
extern "C" BOOL WINAPI SfcIsFileProtected(HANDLE, LPCWSTR)
{
    return FALSE;
}
