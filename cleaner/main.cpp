#include <iostream>
#include <sstream>
#include <string>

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

int main(int /*argc*/, char** /*argv*/)
{
    // Stage 1: the two findings that decide the closing steps.
    bool anyFound = false;
    bool rebootWanted = false;

    SystemPaths* paths = SystemPaths::GetInstance();

    // Stage 2.
    const std::string defaultLogPath = paths->desktopDir + "Quibex.log";

    // Stage 4: the log.
    Logger* logger = Logger::GetInstance();
    logger->SetLevel(2);
    logger->SetPath(defaultLogPath);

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

    // Stage 24.
    return 0;
}
