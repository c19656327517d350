#include <windows.h>

#include <gtest/gtest.h>

#include "support/run_output.h"
#include "support/scenario.h"
#include "toolkit/log.h"

namespace {

using qbx::Crlf;
using qbx::FindingLines;
using qbx::FindingRecords;

// The two paths differ only in the case of SOFTWARE, which registry key names ignore.
const std::string kMisc = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Misc";
const std::string kUsers = "SOFTWARE\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\Users";
const std::string kDataFolder = "C:\\AIM Data";

// What a profile holds after a yes, compared byte for byte, CRLFs and tab included.
const std::string kNoticeProfile =
    "This profile cleaned by Quibex: http://www.quibex.example/help.html \r\n \r\n \r\n"
    "Please note: this is simply to notify you that the virus has been removed.\tYou may delete this from your "
    "profile at any time.";

std::string Profile(const std::string& user)
{
    return kDataFolder + "\\" + user + "\\info.htm";
}

std::string ProfileText(const std::string& user)
{
    // Gives each profile a script and the user's name, so a kept original can be told from the
    // notice.
    return "<html><script>send('" + user + "')</script></html>";
}

// BaseDataPath is rewritten to the same folder on each call, so planting a second user changes
// nothing there; the user's subkey only has to exist.
void PlantAimUser(const std::string& user)
{
    qbx::SetRegString(HKEY_CURRENT_USER, kMisc, "BaseDataPath", kDataFolder);
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\" + user, "", "");
    qbx::WriteFile(Profile(user), ProfileText(user));
}

// A listed file for the sweep to find, which starts the profile clean-up.
std::string PlantSweepHit()
{
    const std::string hit = qbx::WindowsDir() + "frmwrk32.exe";
    qbx::WriteFile(hit, "x");
    return hit;
}

// A run whose questions are answered from the given input.
qbx::RunResult RunAnswering(const std::string& input)
{
    qbx::RunOptions options;
    options.input = input;
    return qbx::RunQuibex(options);
}

// Looping tests run the cleaner several times, so the previous log and quarantine folder are
// removed first and ReadLog and QuarantinedFileNames show only this run.
void ForgetEarlierRuns()
{
    DeleteFileA(qbx::LogPath().c_str());
    qbx::RemoveTree(qbx::DesktopDir() + "quibex_quarantine");
}

TEST(BuddyProfiles, TheAnswers)
{
    struct Case {
        const char* input;
        std::string dialogue;   // after the question
        bool cleaned;
    };
    // Any other answer is asked for once more: a y on the retry still cleans, while a second bad
    // answer, like no input at all, counts as no.
    const Case cases[] = {
        {"y\n", "Profile cleaned for alice\n", true},
        {"n\n", "Skipping edit of profile for alice\n", false},
        {"x\ny\n", "Please enter Y or No: Profile cleaned for alice\n", true},
        {"x\nx\n", "Please enter Y or No: Skipping edit of profile for alice\n", false},
        // The end of input answers neither.
        {"", "Please enter Y or No: Skipping edit of profile for alice\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ForgetEarlierRuns();
        PlantAimUser("alice");
        const std::string hit = PlantSweepHit();
        qbx::RunResult run = RunAnswering(c.input);
        EXPECT_EQ(FindingLines(run.out),
                  Crlf(hit + " quarantined\nWould you like to edit the profile for user alice? (y/n): " + c.dialogue));
        // The log notes the edit only after a yes.
        EXPECT_EQ(FindingRecords(qbx::ReadLog()),
                  Crlf(hit + " found, attempting to remove...\nquarantine(): " + hit + " quarantined\nquarantine(): " +
                       Profile("alice") + " quarantined\n" +
                       (c.cleaned ? "Profile for alice edited to remove possible virus code.\n" : "")));
        // The profile is in the quarantine whatever the answer.
        EXPECT_EQ(qbx::QuarantinedFileNames(), (std::vector<std::string>{"frmwrk32.exe", "info.htm"}));
        if (c.cleaned) {
            EXPECT_EQ(qbx::ReadFile(Profile("alice")), kNoticeProfile);
        } else {
            // After a no, the profile stays in the quarantine and nothing is written back in its
            // place.
            EXPECT_FALSE(qbx::FileThere(Profile("alice")));
        }
    }
}

TEST(BuddyProfiles, NoQuestionWhenEditingIsOff)
{
    // With each of these options the question is never asked, the y on input is never read, and
    // the profile keeps its original text outside the quarantine.
    for (const char* option : {"-p", "-u", "-s"}) {
        SCOPED_TRACE(option);
        ForgetEarlierRuns();
        PlantAimUser("alice");
        const std::string hit = PlantSweepHit();
        qbx::RunOptions options;
        options.args = {option};
        options.input = "y\n";
        qbx::RunResult run = qbx::RunQuibex(options);
        EXPECT_EQ(FindingLines(run.out), Crlf(hit + " quarantined\n"));
        EXPECT_EQ(qbx::ReadFile(Profile("alice")), ProfileText("alice"));
        EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"frmwrk32.exe"});
    }
}

TEST(BuddyProfiles, NoQuestionWithoutASweepHit)
{
    PlantAimUser("alice");
    qbx::RunResult run = RunAnswering("y\n");
    // MaskVersion hides the version so the whole output can match the usual run that finds
    // nothing.
    EXPECT_EQ(qbx::MaskVersion(run.out), qbx::kInteractiveRun);
    EXPECT_EQ(qbx::ReadFile(Profile("alice")), ProfileText("alice"));
}

// Two users, answered with one "yes": its e and s go to the second user.
TEST(BuddyProfiles, OneLineAnswersTwoUsers)
{
    PlantAimUser("alice");
    PlantAimUser("bob");
    const std::string hit = PlantSweepHit();
    qbx::RunResult run = RunAnswering("yes\n");
    EXPECT_EQ(FindingLines(run.out),
              Crlf(hit + " quarantined\n"
                         "Would you like to edit the profile for user alice? (y/n): Profile cleaned for alice\n"
                         "Would you like to edit the profile for user bob? (y/n): Please enter Y or No: "
                         "Skipping edit of profile for bob\n"));
    EXPECT_EQ(qbx::ReadFile(Profile("alice")), kNoticeProfile);
    // Bob's profile was quarantined before his question, and no notice replaced it.
    EXPECT_FALSE(qbx::FileThere(Profile("bob")));
}

// A user name of ".." would put the profile path beside the data folder.
TEST(BuddyProfiles, DotUserNamesAreSkipped)
{
    PlantAimUser("alice");
    // Files are planted where the dot names would lead: the data folder plus \..\info.htm is
    // C:\info.htm, and plus \.\info.htm is the folder's own info.htm.
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\..", "", "");
    qbx::SetRegString(HKEY_CURRENT_USER, kUsers + "\\.", "", "");
    const std::string beside = "C:\\info.htm";
    qbx::WriteFile(beside, "not a profile");
    const std::string inside = kDataFolder + "\\info.htm";
    qbx::WriteFile(inside, "not a profile either");
    const std::string hit = PlantSweepHit();
    qbx::RunResult run = RunAnswering("y\n");
    EXPECT_EQ(qbx::ReadFile(beside), "not a profile");
    EXPECT_EQ(qbx::ReadFile(inside), "not a profile either");
    EXPECT_EQ(FindingLines(run.out),
              Crlf(hit + " quarantined\nWould you like to edit the profile for user alice? (y/n): Profile cleaned for "
                         "alice\n"));
    // Both dot names are logged as skipped before alice's profile is handled.
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(hit + " found, attempting to remove...\nquarantine(): " + hit +
                   " quarantined\nSkipping invalid AIM user name: .\nSkipping invalid AIM user name: ..\n"
                   "quarantine(): " + Profile("alice") +
                   " quarantined\nProfile for alice edited to remove possible virus code.\n"));
}

// The 8-bit registry interface folds a full-width full stop into "." and a
// full-width reverse solidus into "\": this key reaches the run as
// "..\..\victim", which would lead the profile path out of the data folder.
TEST(BuddyProfiles, AFoldedUnicodeUserNameIsSkipped)
{
    // Widened one character at a time, which is enough because the key path is plain ASCII.
    const std::wstring users(kUsers.begin(), kUsers.end());
    HKEY key = nullptr;
    // Only the wide API can create a key whose name holds the full-width characters.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (users + L"\\\uFF0E\uFF0E\uFF3C\uFF0E\uFF0E\uFF3Cvictim").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    qbx::SetRegString(HKEY_CURRENT_USER, kMisc, "BaseDataPath", kDataFolder);
    // Only the folder is made and no profile is written in it, so the folded name is the sole
    // user.
    qbx::MakeDirs(kDataFolder + "\\");
    const std::string victim = "C:\\victim\\info.htm";
    qbx::WriteFile(victim, "not a profile");
    const std::string hit = PlantSweepHit();
    qbx::RunResult run = RunAnswering("y\n");
    EXPECT_EQ(qbx::ReadFile(victim), "not a profile");
    EXPECT_EQ(qbx::QuarantinedFileNames(), std::vector<std::string>{"frmwrk32.exe"});
    EXPECT_EQ(FindingLines(run.out), Crlf(hit + " quarantined\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(hit + " found, attempting to remove...\nquarantine(): " + hit +
                   " quarantined\nSkipping invalid AIM user name: ..\\..\\victim\n"));
}

// Another program holds the profile open and lets others read and write it,
// but not move it: its move waits for the restart. A notice written now would
// replace the profile, and the restart would quarantine the notice.
TEST(BuddyProfiles, AProfileWhoseMoveWaitsForTheRestartIsKept)
{
    PlantAimUser("alice");
    const std::string hit = PlantSweepHit();
    const std::string profile = Profile("alice");
    qbx::RunResult run;
    {
        // The handle shares reading and writing but not deletion, so the cleaner cannot move the
        // profile now and schedules the move for the restart.
        UniqueFile held(CreateFileA(profile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.is_valid());
        // The run happens while the handle is open, and leaving the block closes it before the
        // checks.
        run = RunAnswering("y\n");
    }
    EXPECT_EQ(qbx::ReadFile(profile), ProfileText("alice"));
    // The scheduled pair is the profile's own path followed by its destination in the quarantine.
    std::vector<std::string> pending = qbx::PendingRenames();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "\\??\\" + profile);
    EXPECT_EQ(FindingLines(run.out), Crlf(hit + " quarantined\nWould you like to edit the profile for user alice? "
                                                "(y/n): Unable to clean profile for alice\n"));
    EXPECT_EQ(FindingRecords(qbx::ReadLog()),
              Crlf(hit + " found, attempting to remove...\nquarantine(): " + hit + " quarantined\nquarantine(): " +
                   profile + " could not be quarantined: " + GetErrorText(ERROR_SHARING_VIOLATION) +
                   ", will attempt to remove on reboot\nquarantine(): " + profile +
                   " set to quarantine on reboot\nUnable to write profile for alice: " + profile +
                   " is still in place\n"));
}

} // namespace
