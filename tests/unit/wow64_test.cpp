#include <windows.h>

#include <gtest/gtest.h>

#include "toolkit/wow64.h"

namespace {

HANDLE askedAbout = nullptr;

BOOL WINAPI SaysWow64(HANDLE process, PBOOL wow64)
{
    askedAbout = process;
    *wow64 = TRUE;
    return TRUE;
}

BOOL WINAPI SaysNative(HANDLE process, PBOOL wow64)
{
    askedAbout = process;
    *wow64 = FALSE;
    return TRUE;
}

// A failed call's answer is not to be trusted, whatever it left behind.
BOOL WINAPI Fails(HANDLE process, PBOOL wow64)
{
    askedAbout = process;
    *wow64 = TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST(Wow64, OnlyASuccessfulYesMeansWow64)
{
    struct Case {
        const char* name;
        IsWow64ProcessFunction function;
        bool wow64;
    };
    const Case cases[] = {
        {"says WOW64", SaysWow64, true},
        {"says native", SaysNative, false},
        {"fails", Fails, false},
        {"missing (Windows 2000, XP before SP2)", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        askedAbout = nullptr;
        HANDLE process = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1234));
        EXPECT_EQ(RunsUnderWow64(c.function, process), c.wow64);
        EXPECT_EQ(askedAbout, c.function != nullptr ? process : nullptr);
    }
}

// The 64-bit program is never under WOW64, so it never refuses to run.
TEST(Wow64, ThisProgramIsNotUnderWow64)
{
    EXPECT_FALSE(RunsUnderWow64());
}

} // namespace
