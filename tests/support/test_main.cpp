#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "support/machine_restore.h"

namespace {

// Under Wine a crashing program may still exit with status 0, so a crash
// prints a marker that fails the test and ends the process with status 3.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    std::printf("\nQUIBEX-TEST-CRASH: exception 0x%08lx\n",
                info != nullptr && info->ExceptionRecord != nullptr
                    ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode)
                    : 0ul);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(ReportCrash);
    testing::InitGoogleTest(&argc, argv);
    qbx::InstallTestProcessCheck(testing::UnitTest::GetInstance()->listeners());
    // Tests that change machine-wide state and share a prefix each find the
    // machine as the first of them did.
    const char* restore = std::getenv("QUIBEX_RESTORE_MACHINE");
    if (restore != nullptr && (std::strcmp(restore, "1") == 0 || std::strcmp(restore, "check") == 0))
        qbx::InstallMachineRestore(testing::UnitTest::GetInstance()->listeners(), std::strcmp(restore, "1") == 0);
    return RUN_ALL_TESTS();
}
