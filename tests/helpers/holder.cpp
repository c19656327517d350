// Stands in for an infection that keeps a file open: it opens the file named
// by its first argument for reading and writing with the sharing given by its
// second (a sum of FILE_SHARE_* flags, 0 for none), sets the event named by
// its third once the file is open, and holds the file until it is ended (or
// ten minutes are up).

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const DWORD sharing = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0));
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (ready == nullptr || !SetEvent(ready))
        return 1;
    Sleep(600 * 1000);
    CloseHandle(ready);
    CloseHandle(file);
    return 0;
}
