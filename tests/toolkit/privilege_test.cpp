/*
 * Checks the toolkit's privilege and restart helpers against real Windows tokens. SetSeDebug and
 * UnsetSeDebug act on the thread, SetPrivilege on a token it is given, and SetShutdownPriv and
 * SystemReboot on the process token. A local helper reads a privilege's attribute bits from a
 * token, so each test can compare them before and after a call. Tests that use a thread token call
 * RevertToSelf first and last, so impersonation does not carry into later tests. Tests that enable
 * the shutdown privilege switch it back off if it was off at the start.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/toolkit_fixture.h"
#include "toolkit/privilege.h"
#include "toolkit/reboot.h"

namespace {

// The attributes of a privilege in a token, or ~0 when the token lacks it.
DWORD PrivilegeAttributes(HANDLE token, const char* privilege)
{
    LUID luid;
    // A name the system does not know cannot be in any token, so it is reported the same way as a
    // missing entry.
    if (!LookupPrivilegeValueA(nullptr, privilege, &luid))
        return ~0u;
    DWORD size = 0;
    // This first call only asks for the needed size: with no buffer it fails by design and fills
    // in size, so its result is ignored.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
        return ~0u;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        // LUID has no equality operator, so the two parts are compared one by one.
        if (privileges->Privileges[i].Luid.LowPart == luid.LowPart &&
            privileges->Privileges[i].Luid.HighPart == luid.HighPart)
            return privileges->Privileges[i].Attributes;
    }
    // Reaching here means the token holds no entry for this LUID.
    return ~0u;
}

class Privileges : public qbx::ToolkitTest {
protected:
    // Returns the thread's impersonation token with rights to read and adjust privileges, or null
    // when the thread is not impersonating. The caller owns the handle.
    HANDLE ThreadToken()
    {
        HANDLE token = nullptr;
        OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, FALSE, &token);
        return token;
    }
};

TEST_F(Privileges, SeDebugMakesTheThreadImpersonateItselfWithThePrivilegeOn)
{
    // Drops any impersonation left behind, so the thread starts with no token of its own, as the
    // next two lines prove.
    RevertToSelf();
    HANDLE none = nullptr;
    ASSERT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &none));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

    // Even at log level 4, SetSeDebug is expected to write nothing.
    SetLogLevel(4);
    EXPECT_TRUE(SetSeDebug());
    // SetSeDebug must have left the thread impersonating, so a thread token now exists.
    UniqueHandle token(ThreadToken());
    ASSERT_TRUE(token.is_valid());
    EXPECT_NE(PrivilegeAttributes(token.get(), "SeDebugPrivilege") & SE_PRIVILEGE_ENABLED, 0u);
    // A second call finds the thread's token at once.
    EXPECT_TRUE(SetSeDebug());
    EXPECT_EQ(TakeLog(), "");

    // Unset clears the enabled bit on the same token, and the next Set turns it on again without a
    // new token.
    EXPECT_TRUE(UnsetSeDebug());
    EXPECT_EQ(PrivilegeAttributes(token.get(), "SeDebugPrivilege") & SE_PRIVILEGE_ENABLED, 0u);
    EXPECT_TRUE(SetSeDebug());
    EXPECT_NE(PrivilegeAttributes(token.get(), "SeDebugPrivilege") & SE_PRIVILEGE_ENABLED, 0u);
    // Ends impersonation, so later tests see the process token.
    RevertToSelf();
}

TEST_F(Privileges, SetPrivilegeChangesOnlyTheEnabledBit)
{
    RevertToSelf();
    // ImpersonateSelf gives the thread a copy of the process token, so changes here stay off the
    // process token.
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    UniqueHandle token(ThreadToken());
    ASSERT_TRUE(token.is_valid());
    const DWORD before = PrivilegeAttributes(token.get(), "SeBackupPrivilege");
    // SeBackupPrivilege must be present, or there is nothing to toggle.
    ASSERT_NE(before, ~0u);
    EXPECT_TRUE(SetPrivilege(token.get(), "SeBackupPrivilege", TRUE));
    // Other bits must survive. With enabled-by-default (0x1) set, before 0x1 becomes 0x3 here and
    // returns to 0x1 below.
    EXPECT_EQ(PrivilegeAttributes(token.get(), "SeBackupPrivilege"), before | SE_PRIVILEGE_ENABLED);
    EXPECT_TRUE(SetPrivilege(token.get(), "SeBackupPrivilege", FALSE));
    EXPECT_EQ(PrivilegeAttributes(token.get(), "SeBackupPrivilege"), before & ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
    EXPECT_FALSE(SetPrivilege(token.get(), "SeNoSuchPrivilege", TRUE));
    EXPECT_EQ(TakeLog(), "");
    RevertToSelf();
}

TEST_F(Privileges, ShutdownPrivilegeOnTheProcessToken)
{
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    UniqueHandle token(raw);
    // The shutdown privilege is process-wide, so its starting state is kept for restoring.
    const bool wasOn = (PrivilegeAttributes(token.get(), "SeShutdownPrivilege") & SE_PRIVILEGE_ENABLED) != 0;
    EXPECT_TRUE(SetShutdownPriv());
    EXPECT_NE(PrivilegeAttributes(token.get(), "SeShutdownPrivilege") & SE_PRIVILEGE_ENABLED, 0u);
    EXPECT_EQ(TakeLog(), "");
    // Restores the privilege only if this test turned it on.
    if (!wasOn)
        qbx::SwitchPrivilegeOff("SeShutdownPrivilege");
}

TEST(RestartCommand, RunsTheSystemFoldersShutdownProgramByItsFullPath)
{
    char system[MAX_PATH];
    // The returned length excludes the terminator, and 0 means failure.
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    // Quotes keep a system folder that contains blanks as one argument.
    EXPECT_EQ(ShutdownCommandLine(), "\"" + std::string(system, length) + "\\shutdown.exe\" -r -t 20");
}

using RestartOffer = qbx::ToolkitTest;

// Without a display the question cannot be shown: that counts as No.
TEST_F(RestartOffer, WithoutADisplayTheAnswerIsNo)
{
    // Both argument values take the same path when no display is present. Each logs one
    // cancellation and prints nothing.
    EXPECT_FALSE(PromptReboot(true));
    EXPECT_FALSE(PromptReboot(false));
    EXPECT_EQ(TakeLog(), "Reboot cancelled by user\nReboot cancelled by user\n");
    EXPECT_EQ(TakeOut(), "");
}

// Wine grants the restart without ending anything (no force flag).
TEST_F(RestartOffer, SystemRebootEnablesThePrivilegeAndAsksWindows)
{
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    UniqueHandle token(raw);
    const bool wasOn = (PrivilegeAttributes(token.get(), "SeShutdownPrivilege") & SE_PRIVILEGE_ENABLED) != 0;
    // The test checks only the result and an empty log, then restores the shutdown privilege as
    // above.
    EXPECT_TRUE(SystemReboot());
    EXPECT_EQ(TakeLog(), "");
    if (!wasOn)
        qbx::SwitchPrivilegeOff("SeShutdownPrivilege");
}

} // namespace
