/*
 * Tells whether a process runs under WOW64, counting a missing IsWow64Process or a failed call as
 * false. The form without arguments looks the function up in the already loaded kernel32 and asks
 * about the current process.
 */
#include "toolkit/wow64.h"

bool RunsUnderWow64(IsWow64ProcessFunction isWow64Process, HANDLE process)
{
    if (isWow64Process == nullptr)
        return false;
    BOOL wow64 = FALSE;
    if (!isWow64Process(process, &wow64))
        return false;
    return wow64 != FALSE;
}

bool RunsUnderWow64()
{
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr)
        return false;
    // Cast through a plain function pointer: FARPROC takes no arguments.
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")));
    return RunsUnderWow64(isWow64Process, GetCurrentProcess());
}
