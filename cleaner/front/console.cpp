/*
 * Console helpers for the cleaner: the start banner, a way to find this process's console window
 * through a title of its own, and a last prompt that ends the process.
 */
#include "cleaner/front/console.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "cleaner/settings.h"
#include "toolkit/log.h"

namespace {

// Major and minor number: the text before the second ".".
std::string ShortVersion()
{
    std::string version = VersionNumber;
    std::string::size_type first = version.find('.');
    if (first == std::string::npos)
        return version;
    // For a version text "4.2.1" this gives "4.2"; with no second ".", substr up to npos keeps the
    // whole text.
    return version.substr(0, version.find('.', first + 1));
}

} // namespace

void PrintBanner()
{
    const std::string dashes(80, '-');
    std::cout << dashes << std::endl;
    std::cout << "Quibex " << ShortVersion() << " by " << AuthorCredit << ". Created to remove known AIM viruses\n"
              << std::endl;
    std::cout << CreditsLine << "\n" << std::endl;
    std::cout << HelpPageAddress << "        " << ContactAddress << std::endl;
    std::cout << "\nVersion: " << QUIBEX_VERSION_TEXT() << std::endl;
    std::cout << dashes << std::endl;
}

HWND GetMyHWND()
{
    char title[1024];
    // A zero result means there is no console title to read; otherwise the text read is then
    // overwritten.
    if (GetConsoleTitleA(title, sizeof(title)) == 0) {
        std::string error = GetLastErrorText();
        WriteLog("GetMyHWND(): Unable to retrieve the current window title: " + error, 2);
        return nullptr;
    }

    // With process id 1234 the title becomes "Quibex - 1234", tied to this process by its id.
    wsprintfA(title, "%s - %d", "Quibex", static_cast<int>(GetCurrentProcessId()));
    if (SetConsoleTitleA(title) == 0) {
        std::string error = GetLastErrorText();
        WriteLog("GetMyHWND(): Unable to set the current window title: " + error, 2);
        return nullptr;
    }

    // The window takes its new title a moment after the console does.
    Sleep(40);
    // FindWindowA wants a top-level window with exactly this title, and gives null if none has it
    // yet.
    return FindWindowA(nullptr, title);
}

void WaitForEnter()
{
    std::cout << "\nPress ENTER or RETURN to exit." << std::endl;
    std::cin.get();
    std::exit(0);
}
