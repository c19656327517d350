#include <windows.h>

#include <gtest/gtest.h>

#include "toolkit/reboot.h"

namespace {

// shutdown.exe ends with 0 only when the system took the restart; any other
// code (no right to shut down, a restart already under way, a crash) means
// that nothing will restart, and the offer reports "Reboot failed!".
TEST(ShutdownExitCode, OnlyZeroMeansTheRestartWasAccepted)
{
    EXPECT_TRUE(ShutdownCommandAccepted(0));
    for (unsigned long code : {1ul, 5ul, 87ul, 1115ul, 1190ul, 0xC0000005ul, 0xFFFFFFFFul}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(ShutdownCommandAccepted(code));
    }
}

} // namespace
