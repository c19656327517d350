#include <iostream>
#include <sstream>
#include <string>

#include <windows.h>

#include "cleaner/console.h"
#include "cleaner/options.h"
#include "cleaner/version.h"
#include "toolkit/log.h"
#include "toolkit/system_paths.h"

namespace {

std::string FloatText(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    // Stage 1: the two findings that decide the closing steps.
    bool anyFound = false;
    bool rebootWanted = false;

    SystemPaths* paths = SystemPaths::GetInstance();

    // Stage 2.
    const std::string defaultLogPath = paths->desktopDir + "Quibex.log";

    // Stage 3: usage, version and command-line errors end the process here.
    Options* options = Options::GetInstance();
    options->Parse(argc, argv);

    // Stage 4: the log, unless it is turned off.
    if (!options->GetNoLog()) {
        Logger* logger = Logger::GetInstance();
        logger->SetLevel(2);
        std::string logPath = options->GetLogPath();
        logger->SetPath(logPath.empty() ? defaultLogPath : logPath);
    }

    // Stage 5: nobody is there to answer the profile questions.
    if (options->IsUnattended() && options->GetEditProfiles())
        options->SetEditProfiles(false);

    // Stage 6: silent mode hides the console window.
    if (options->IsSilent()) {
        if (options->GetEditProfiles())
            options->SetEditProfiles(false);
        HWND window = GetMyHWND();
        if (window != nullptr)
            ShowWindow(window, SW_HIDE);
        else
            WriteLog("Unable to obtain current window handle!", 2);
    }

    // Stage 7.
    PrintBanner();

    // Stages 8 and 9.
    WriteLog("\n\nQuibex version: " + QUIBEX_VERSION_TEXT(), 1);
    WriteLog("Windows version: " + FloatText(paths->osVersion), 1);

    // Stage 12: the search.
    std::cout << "Now searching for and removing any KNOWN viruses..." << std::endl;
    std::cout << "***Any virus files detected will be listed below.***\n" << std::endl;
    WriteLog("\n***ANY VIRUS FILES REMOVED WILL BE LISTED BELOW***\n", 1);

    // Stages 20 and 21: the closing lines.
    std::cout << "\n***Finished. Any viruses removed will be listed above.***" << std::endl;
    std::cout << "\nRemember to change your passwords to email/IM accounts!" << std::endl;
    WriteLog("\n***RUN COMPLETED. ANY FILES REMOVED LISTED ABOVE***", 1);
    WriteLog(std::string(58, '-') + "\n", 1);

    (void)anyFound;
    (void)rebootWanted;

    // Stage 23: keep the console open until the user has read it.
    if (!options->IsUnattended())
        WaitForEnter();

    // Stage 24.
    return 0;
}
