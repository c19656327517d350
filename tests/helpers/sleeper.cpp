// Stands in for an infection's running program: it only waits until it is
// ended (or, with a number of seconds as its argument, until that time is up).

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    DWORD seconds = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 600;
    Sleep(seconds * 1000);
    return 0;
}
