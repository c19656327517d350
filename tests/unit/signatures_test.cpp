/*
 * Checks the FileSignatures and RunValueSignatures tables and the FolderList built from the system
 * folders. Helpers address entries by 1-based slot, collect the slots that match a predicate,
 * group texts that repeat when case is ignored, find the first slot that breaks ascending order,
 * and decode unpadded base64. The signature tests fix exact texts for entries with unusual
 * characters (question marks, trailing spaces or dots, leading backslashes, a tab), the slots each
 * kind occupies, a sorted range, and the character rules. The FolderList tests compare
 * BuildFolderList with two sample machines and with the list built for this machine at startup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "signatures/file_signatures.h"
#include "signatures/folder_list.h"
#include "signatures/run_value_signatures.h"
#include "toolkit/system_paths.h"

namespace {

// Slots count from 1: slot n is element n - 1.
const std::string& FileSlot(int slot) { return FileSignatures[slot - 1]; }
const std::string& RunSlot(int slot) { return RunValueSignatures[slot - 1]; }

// Returns the 1-based slots for which test holds, in ascending order.
std::vector<int> SlotsWhere(const std::string* list, int count, const std::function<bool(const std::string&)>& test)
{
    std::vector<int> slots;
    for (int i = 0; i < count; ++i)
        if (test(list[i]))
            slots.push_back(i + 1);
    return slots;
}

std::string Lower(std::string text)
{
    // Casting to unsigned char before tolower keeps bytes above 0x7F from being passed as negative
    // values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Groups of slots whose texts are equal without regard to case, for every
// text that stands more than once.
std::vector<std::vector<int>> RepeatedTexts(const std::string* list, int count)
{
    // Keyed by the lowered text, so entries equal except for case land in the same group.
    std::map<std::string, std::vector<int>> slotsByText;
    for (int i = 0; i < count; ++i)
        slotsByText[Lower(list[i])].push_back(i + 1);
    std::vector<std::vector<int>> repeats;
    for (const auto& [text, slots] : slotsByText)
        if (slots.size() > 1)
            repeats.push_back(slots);
    // Sorting puts the groups in order of their first slot, so the result is comparable with a
    // literal such as {{21, 1468}, {38, 1085}}.
    std::sort(repeats.begin(), repeats.end());
    return repeats;
}

// The first slot, from `from` on, that does not sort strictly after the one
// before it; 0 when the range is in ascending order.
int FirstSlotOutOfOrder(const std::string* list, int count, int from)
{
    // Compares slot - 1 with slot (elements slot - 2 and slot - 1) using std::string's byte-wise
    // <. Uppercase letters therefore sort before lowercase ones, and equal neighbours count as out
    // of order.
    for (int slot = from + 1; slot <= count; ++slot)
        if (!(list[slot - 2] < list[slot - 1]))
            return slot;
    return 0;
}

// When there is no backslash, npos + 1 wraps to 0 and the whole entry is returned. For example,
// "drivers\\ComServ.ex" gives "ComServ.ex".
std::string LastComponent(const std::string& entry) { return entry.substr(entry.find_last_of('\\') + 1); }

bool AllOf(const std::string& text, const std::function<bool(unsigned char)>& test)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return test(static_cast<unsigned char>(c)); });
}

// Base64 without its "=" padding, as infections name their folders; false
// when the text holds a character outside the alphabet.
bool DecodeBase64(const std::string& text, std::string& decoded)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    decoded.clear();
    // Only the low pending bits matter: after each emitted byte fewer than 8 remain, so at most 13
    // are pending. Bits shifted out of the top of the unsigned int are never needed.
    unsigned bits = 0;
    int bitCount = 0;
    for (char c : text) {
        std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(value);
        bitCount += 6;
        // Each character adds 6 bits, and a byte is emitted as soon as 8 are pending. For example,
        // 4 characters give 24 bits and 3 bytes, and 14 characters give 84 bits, 10 bytes and 4
        // bits left over.
        if (bitCount >= 8) {
            bitCount -= 8;
            decoded += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    // A length that leaves remainder 1 when divided by 4 ends with 6 bits, which is too few for a
    // byte, so no valid unpadded encoding has that length.
    return text.size() % 4 != 1;
}

// Expected text of one 1-based slot.
struct SlotText {
    int slot;
    const char* text;
};

// Pins entries whose texts are easy to change by accident: question marks, trailing spaces and
// dots, leading backslashes, full paths, and the two texts that appear twice.
TEST(FileSignatures, EntriesThatNeedCareHoldTheirExactTexts)
{
    const SlotText cases[] = {
        {1, "Application Data\\astr.exe"},
        {2, "m?config.exe"},
        {5, "nimizd.dll "},
        {21, "winlogin.exe"},
        {27, "Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\lsass.exe"},
        {29, "Documents and Settings\\All Users\\Application Data\\rsdghyla"},
        {31, "?racle\\??erinit.exe"},
        {38, "paytime.exe"},
        {92, "paoznyoaglyd.exe"},
        {93, "00098.exe"},
        {97, "1"},
        {118, "??anregw.exe"},
        {174, "Common Files\\Windows\\mc- 110-12-0000080.exe"},
        {230, "IA\\command.exe"},
        {266, "MQ\\command.exe"},
        {368, "VSADNIN.exe."},
        {371, "W"},
        {418, "YWJj\\command.exe"},
        {429, "\\Documents and Settings\\All Users\\Application Data\\Bait ooze file tons\\MoveMpeg.exe"},
        {432, "\\System32\\iexplore.exe"},
        {433, "\\\\\\\\\\"},
        {434, "\\local settings\\temp\\AyPoeAVR2.exe"},
        {435, "_backup.exe"},
        {539, "cjnr4r4jouafwc.exe "},
        {559, "command.exe"},
        {625, "drivers\\ComServ.ex"},
        {752, "hwhqpen.exe "},
        {1013, "mt-install.exe Myiedh.exe"},
        {1085, "paytime.exe"},
        {1222, "sklrr7ynewqhgb.exe "},
        {1422, "w?wexec.exe"},
        {1468, "winlogin.exe"},
        {1593, "zzqh.exe"},
    };
    for (const SlotText& c : cases)
        EXPECT_EQ(FileSlot(c.slot), c.text) << "slot " << c.slot;
}

TEST(FileSignatures, KindsOfEntriesStandInTheirSlots)
{
    const std::string* list = FileSignatures;
    const int count = FileSignatureCount;
    // Every slot holding a question mark. Most are in the block 118 to 131, with 1417 to 1422
    // forming a second run.
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return e.find('?') != std::string::npos; }),
              (std::vector<int>{2,   31,  118, 119, 120, 121, 122,  123,  124,  125,  126,  127,  128,  129,  130,  131, 211,
                                577, 733, 808, 860, 902, 1027, 1141, 1142, 1176, 1312, 1417, 1418, 1419, 1420, 1421, 1422}));
    // Eighteen entries end in a space, so trimming the table would change them.
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return e.back() == ' '; }),
              (std::vector<int>{5, 539, 541, 542, 543, 610, 612, 613, 752, 933, 934, 935, 1047, 1049, 1050, 1219, 1221, 1222}));
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return e.back() == '.'; }), std::vector<int>{368});
    // The only entries that start with a backslash are the contiguous slots 429 to 434.
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return e.front() == '\\'; }),
              (std::vector<int>{429, 430, 431, 432, 433, 434}));
    // Entries whose last path component has no dot. For slot 433, which is all backslashes, the
    // last component is empty.
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return LastComponent(e).find('.') == std::string::npos; }),
              (std::vector<int>{29, 97, 187, 189, 197, 198, 371, 433, 680, 685, 858, 1086}));
    // Counts the entries that hold a path separator anywhere: 132 of them.
    EXPECT_EQ(SlotsWhere(list, count, [](const std::string& e) { return e.find('\\') != std::string::npos; }).size(), 132u);
}

// Exactly two pairs repeat when case is ignored, and each pair is also equal byte for byte, so no
// two entries differ in case alone.
TEST(FileSignatures, OnlyTwoTextsStandTwiceAndNoneDiffersInCaseAlone)
{
    EXPECT_EQ(RepeatedTexts(FileSignatures, FileSignatureCount), (std::vector<std::vector<int>>{{21, 1468}, {38, 1085}}));
    EXPECT_EQ(FileSlot(21), FileSlot(1468));
    EXPECT_EQ(FileSlot(38), FileSlot(1085));
}

TEST(FileSignatures, SortedByCharacterCodeFromSlot93)
{
    // From slot 93 to the end the table is strictly ascending by byte value. That rules out
    // duplicates in this range, so both repeated pairs have their first copy before slot 93.
    EXPECT_EQ(FirstSlotOutOfOrder(FileSignatures, FileSignatureCount, 93), 0);
}

TEST(FileSignatures, EntriesArePrintableWithoutQuoteColonOrSlash)
{
    for (int slot = 1; slot <= FileSignatureCount; ++slot) {
        const std::string& entry = FileSlot(slot);
        EXPECT_FALSE(entry.empty()) << "slot " << slot;
        // Only printable ASCII from space to tilde is allowed.
        EXPECT_TRUE(AllOf(entry, [](unsigned char c) { return c >= 0x20 && c < 0x7F; })) << "slot " << slot;
        EXPECT_EQ(entry.find_first_of("\":/"), std::string::npos) << "slot " << slot << ": " << entry;
    }
}

// Exactly eight entries are a folder followed by command.exe, and the five listed below have
// folders that decode to text.
TEST(FileSignatures, CommandExeFoldersAreBase64Texts)
{
    EXPECT_EQ(SlotsWhere(FileSignatures, FileSignatureCount,
                         [](const std::string& e) { return e.find('\\') != std::string::npos && LastComponent(e) == "command.exe"; }),
              (std::vector<int>{230, 266, 312, 321, 356, 363, 366, 418}));
    // The five that encode a person's name, with their folder name lengths.
    const std::pair<int, std::size_t> named[] = {{312, 14}, {321, 16}, {356, 8}, {363, 18}, {366, 18}};
    for (const auto& [slot, length] : named) {
        const std::string& entry = FileSlot(slot);
        // Takes the text up to the first backslash. The check on the next line then rules out any
        // further folder level.
        const std::string folder = entry.substr(0, entry.find('\\'));
        EXPECT_EQ(entry, folder + "\\command.exe") << "slot " << slot;
        EXPECT_EQ(folder.size(), length) << "slot " << slot;
        std::string name;
        // The decode must succeed, so the folder length must not leave remainder 1 when divided by
        // 4. 14, 16, 8 and 18 all pass.
        ASSERT_TRUE(DecodeBase64(folder, name)) << "slot " << slot << ": " << folder;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name.front()))) << "slot " << slot << ": " << name;
        // The decoded text may hold only letters and spaces.
        EXPECT_TRUE(AllOf(name, [](unsigned char c) { return std::isalpha(c) || c == ' '; }))
            << "slot " << slot << ": " << name;
    }
}

TEST(FileSignatures, OpenNamesHaveTheirForm)
{
    const std::string& lure = FileSlot(390);   // "We Love " + full name + ".exe"
    ASSERT_GT(lure.size(), 12u);
    EXPECT_EQ(lure.substr(0, 8), "We Love ");
    EXPECT_EQ(lure.substr(lure.size() - 4), ".exe");
    // Removes the 8-character prefix and the 4-character ".exe", which is why the size must exceed
    // 12.
    const std::string fullName = lure.substr(8, lure.size() - 12);
    EXPECT_NE(fullName.find(' '), std::string::npos) << fullName;
    EXPECT_NE(fullName.front(), ' ');
    EXPECT_NE(fullName.back(), ' ');

    const std::string& familyName = FileSlot(979);   // "ms" + family name + ".exe"
    ASSERT_GT(familyName.size(), 6u);
    EXPECT_EQ(familyName.substr(0, 2), "ms");
    EXPECT_EQ(familyName.substr(familyName.size() - 4), ".exe");
    // Takes what lies between the 2-character prefix and the 4-character suffix, and requires it
    // to be all lowercase.
    EXPECT_TRUE(AllOf(familyName.substr(2, familyName.size() - 6), [](unsigned char c) { return std::islower(c) != 0; }))
        << familyName;

    const std::string& insult = FileSlot(1042);   // a word + "1.exe"
    ASSERT_GT(insult.size(), 5u);
    EXPECT_EQ(insult.substr(insult.size() - 5), "1.exe");
    EXPECT_TRUE(AllOf(insult.substr(0, insult.size() - 5), [](unsigned char c) { return std::islower(c) != 0; }))
        << insult;
}

// Pins entries with unusual texts. 789 holds a tab where 792 has a space, and 136 and 984 are the
// same text.
TEST(RunValueSignatures, EntriesThatNeedCareHoldTheirExactTexts)
{
    const SlotText cases[] = {
        {1, "Tbsa"},
        {5, "Framework Windows"},
        {24, "Microsoft Windows Automatic Updater"},
        {107, "?????????"},
        {112, "comp each"},
        {118, "WMDM PMSP Service"},
        {119, "Microsoft Webcam Enhance V2.1"},
        {120, "Intel Audio Studio V2.0"},
        {136, "guxgtstjovnf"},
        {216, "zl"},
        {217, "*WindowsUpd4"},
        {218, "*amazingwin"},
        {236, "*wvga"},
        {270, ":C=e"},
        {338, "C:\\WINDOWS\\System32\\nvdsvc32.exe"},
        {789, "Windows System\tManager"},
        {792, "Windows System Manager"},
        {849, "\\IEService.exe"},
        {860, "amazingwin"},
        {984, "guxgtstjovnf"},
        {1322, "zuijwk"},
    };
    for (const SlotText& c : cases)
        EXPECT_EQ(RunSlot(c.slot), c.text) << "slot " << c.slot;
}

TEST(RunValueSignatures, EntriesAreSingleSpacedWithoutCommaOrQuote)
{
    // Characters allowed besides letters and digits. The tab is not in this set, so slot 789 skips
    // this check.
    const std::string allowed = " .*_-?/\\#:=()~";
    for (int slot = 1; slot <= RunValueSignatureCount; ++slot) {
        const std::string& entry = RunSlot(slot);
        ASSERT_FALSE(entry.empty()) << "slot " << slot;
        EXPECT_NE(entry.front(), ' ') << "slot " << slot;
        EXPECT_NE(entry.back(), ' ') << "slot " << slot;
        EXPECT_EQ(entry.find("  "), std::string::npos) << "slot " << slot;
        // No entry is longer than 45 characters, and exactly one reaches that length.
        EXPECT_LE(entry.size(), 45u) << "slot " << slot;
        if (slot != 789) {
            EXPECT_TRUE(AllOf(entry, [&](unsigned char c) {
                return std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos;
            })) << "slot " << slot << ": " << entry;
        }
    }
    EXPECT_EQ(SlotsWhere(RunValueSignatures, RunValueSignatureCount,
                         [](const std::string& e) { return e.find('\t') != std::string::npos; }),
              std::vector<int>{789});
    const std::vector<int> longest =
        SlotsWhere(RunValueSignatures, RunValueSignatureCount, [](const std::string& e) { return e.size() == 45; });
    ASSERT_EQ(longest.size(), 1u);
    EXPECT_EQ(RunSlot(longest.front()), "Microsoft Windowsx DLL Services Configuration");
    // Sixteen entries are a single character.
    EXPECT_EQ(SlotsWhere(RunValueSignatures, RunValueSignatureCount, [](const std::string& e) { return e.size() == 1; }).size(),
              16u);
}

TEST(RunValueSignatures, StarredNamesStandTogether)
{
    std::vector<int> starred;
    for (int slot = 217; slot <= 236; ++slot)
        starred.push_back(slot);
    // Entries starting with '*' fill exactly slots 217 to 236 with no gaps. Because '*' sorts
    // before digits and letters, they also open the sorted range tested below.
    EXPECT_EQ(SlotsWhere(RunValueSignatures, RunValueSignatureCount, [](const std::string& e) { return e.front() == '*'; }),
              starred);
}

TEST(RunValueSignatures, OnlyOneTextStandsTwiceAndNoneDiffersInCaseAlone)
{
    // 136 and 984 are the only repeat when case is ignored. Since 136 comes before 217, the sorted
    // range can stay strictly ascending.
    EXPECT_EQ(RepeatedTexts(RunValueSignatures, RunValueSignatureCount), (std::vector<std::vector<int>>{{136, 984}}));
}

TEST(RunValueSignatures, SortedByCharacterCodeFromSlot217)
{
    EXPECT_EQ(FirstSlotOutOfOrder(RunValueSignatures, RunValueSignatureCount, 217), 0);
}

TEST(RunValueSignatures, OpenNamesHaveTheirForm)
{
    // The text between the fixed prefix and suffix must be one capitalised word made only of
    // letters.
    const std::string& encryption = RunSlot(501);   // "Microsoft " + family name + " Encryption"
    const std::string prefix = "Microsoft ";
    const std::string suffix = " Encryption";
    ASSERT_GT(encryption.size(), prefix.size() + suffix.size());
    EXPECT_EQ(encryption.substr(0, prefix.size()), prefix);
    EXPECT_EQ(encryption.substr(encryption.size() - suffix.size()), suffix);
    const std::string familyName = encryption.substr(prefix.size(), encryption.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(familyName.front()))) << familyName;
    EXPECT_TRUE(AllOf(familyName, [](unsigned char c) { return std::isalpha(c) != 0; })) << familyName;

    // A host name here is non-empty, contains a dot that is neither first nor last, and uses only
    // letters, digits, dots and hyphens.
    auto isHostName = [](const std::string& host) {
        return !host.empty() && host.find('.') != std::string::npos && host.front() != '.' && host.back() != '.' &&
               AllOf(host, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
    };
    const std::string& address = RunSlot(991);   // scheme + "://" + host + "/"
    const std::size_t schemeEnd = address.find("://");
    ASSERT_NE(schemeEnd, std::string::npos) << address;
    EXPECT_GT(schemeEnd, 0u);
    EXPECT_TRUE(AllOf(address.substr(0, schemeEnd), [](unsigned char c) { return std::islower(c) != 0; })) << address;
    ASSERT_EQ(address.back(), '/');
    EXPECT_TRUE(isHostName(address.substr(schemeEnd + 3, address.size() - schemeEnd - 4))) << address;

    // Slot 1296 is a bare host name with no scheme and no slash.
    EXPECT_TRUE(isHostName(RunSlot(1296))) << RunSlot(1296);
}

struct FolderCase {
    const char* system;
    const char* rootDir;
    const char* profileDir;
    const char* desktopDir;
    const char* windowsDir;
    const char* tempDir;
    // Expected folders in slot order, one per FolderCount slot.
    std::array<const char*, FolderCount> folders;
};

// Most slots are the given folders with a fixed tail added. The all-users Startup, Program Files,
// YSND and wins32 slots always sit under the root directory. On the 98 sample the profile and
// Desktop coincide, so slots 15 and 16 are equal and the user Startup folder lies under the
// Desktop.
TEST(FolderList, FollowsTheSystemFolders)
{
    const FolderCase cases[] = {
        {"NT",
         "C:\\",
         "C:\\Documents and Settings\\user\\",
         "C:\\Documents and Settings\\user\\Desktop\\",
         "C:\\WINDOWS\\",
         "C:\\TEMP\\",
         {
             "C:\\WINDOWS\\etb\\",
             "C:\\YSND\\",
             "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\",
             "C:\\WINDOWS\\system\\ShellExt\\",
             "C:\\WINDOWS\\system32\\ShellExt\\",
             "C:\\WINDOWS\\Application Data\\",
             "C:\\Program Files\\",
             "C:\\wins32\\",
             "C:\\WINDOWS\\Fonts\\",
             "C:\\",
             "C:\\WINDOWS\\",
             "C:\\WINDOWS\\system\\",
             "C:\\WINDOWS\\system32\\",
             "C:\\Program Files\\Common Files\\PSD Tools\\",
             "C:\\Documents and Settings\\user\\Desktop\\",
             "C:\\Documents and Settings\\user\\",
             "C:\\Documents and Settings\\user\\Start Menu\\Programs\\Startup\\",
             "C:\\TEMP\\",
         }},
        // On the 9x family the profile and the Desktop are the same folder.
        {"98",
         "D:\\",
         "D:\\WIN98\\Desktop\\",
         "D:\\WIN98\\Desktop\\",
         "D:\\WIN98\\",
         "D:\\WIN98\\TEMP\\",
         {
             "D:\\WIN98\\etb\\",
             "D:\\YSND\\",
             "D:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\",
             "D:\\WIN98\\system\\ShellExt\\",
             "D:\\WIN98\\system32\\ShellExt\\",
             "D:\\WIN98\\Application Data\\",
             "D:\\Program Files\\",
             "D:\\wins32\\",
             "D:\\WIN98\\Fonts\\",
             "D:\\",
             "D:\\WIN98\\",
             "D:\\WIN98\\system\\",
             "D:\\WIN98\\system32\\",
             "D:\\Program Files\\Common Files\\PSD Tools\\",
             "D:\\WIN98\\Desktop\\",
             "D:\\WIN98\\Desktop\\",
             "D:\\WIN98\\Desktop\\Start Menu\\Programs\\Startup\\",
             "D:\\WIN98\\TEMP\\",
         }},
    };
    for (const FolderCase& c : cases) {
        // Only root, profile, desktop, windows and temp folders are passed in; every other slot is
        // derived from them.
        const std::array<std::string, FolderCount> folders =
            BuildFolderList(c.rootDir, c.profileDir, c.desktopDir, c.windowsDir, c.tempDir);
        for (int slot = 1; slot <= FolderCount; ++slot)
            EXPECT_EQ(folders[slot - 1], c.folders[slot - 1]) << c.system << " slot " << slot;
    }
}

// FolderList must equal a fresh BuildFolderList over SystemPaths' folders, and every entry must
// end in a backslash.
TEST(FolderList, IsBuiltForThisMachineAtStartUp)
{
    const SystemPaths* paths = SystemPaths::GetInstance();
    EXPECT_EQ(FolderList,
              BuildFolderList(paths->rootDir, paths->profileDir, paths->desktopDir, paths->windowsDir, paths->tempDir));
    for (const std::string& folder : FolderList) {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '\\') << folder;
    }
    // The slots that name the system folders agree with SystemPaths' own.
    EXPECT_EQ(FolderList[11], paths->systemDir);
    EXPECT_EQ(FolderList[12], paths->system32Dir);
    EXPECT_EQ(FolderList[9], paths->rootDir);
    EXPECT_EQ(FolderList[17], paths->tempDir);
}

} // namespace
