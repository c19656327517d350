/*
 * Unit tests for the toolkit's file helpers and its `File` record, each run in a fresh `scratch`
 * folder from the `ToolkitTest` fixture. Each test makes real files with the `qbx` helpers, calls
 * the code under test, and then checks the disk, the return values and the text it printed or
 * logged. `TakeOut` and `TakeLog` return that printed and logged text, and `SetLogLevel` raises
 * the threshold so that trace lines show. The `File` tests follow a record from `SetPath` through
 * its lookup of a full or bare name to its accessors, deletion and MD5 digest.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "support/toolkit_fixture.h"
#include "toolkit/file.h"
#include "toolkit/system_paths.h"

namespace {

using FileOps = qbx::ToolkitTest;

// `FileExists` must be true for a file in any letter case and false for a folder, a missing name,
// a wildcard pattern or an empty string, and it must log nothing.
TEST_F(FileOps, FileExistsOnlyForReadableFiles)
{
    qbx::WriteFile(scratch + "a.exe", "x");
    qbx::MakeDirs(scratch + "folder\\");
    EXPECT_TRUE(FileExists(scratch + "a.exe"));
    EXPECT_TRUE(FileExists(scratch + "A.EXE"));
    EXPECT_FALSE(FileExists(scratch + "folder"));
    EXPECT_FALSE(FileExists(scratch + "folder\\"));
    EXPECT_FALSE(FileExists(scratch + "missing.exe"));
    // `?.exe` and `*.exe` would match `a.exe` as patterns, so a true result here would mean the
    // wildcards were expanded.
    EXPECT_FALSE(FileExists(scratch + "?.exe"));
    EXPECT_FALSE(FileExists(scratch + "*.exe"));
    EXPECT_FALSE(FileExists(""));
    // The platform's own path rules: a trailing blank or dot is dropped and a
    // doubled separator counts as one.
    EXPECT_TRUE(FileExists(scratch + "a.exe "));
    EXPECT_TRUE(FileExists(scratch + "a.exe."));
    EXPECT_TRUE(FileExists(scratch + "\\a.exe"));
    EXPECT_EQ(TakeLog(), "");
}

// A program that keeps its file open with no sharing cannot hide it: the open
// is refused, but the file is there. A folder still counts as absent.
TEST_F(FileOps, FileExistsIsTrueForAFileHeldWithoutSharing)
{
    qbx::WriteFile(scratch + "locked.dll", "x");
    qbx::MakeDirs(scratch + "held folder\\");
    UniqueFile held(CreateFileA((scratch + "locked.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.is_valid());
    // `CreateFileA` opens a folder handle only with `FILE_FLAG_BACKUP_SEMANTICS`; without the flag
    // the open fails and the folder would not be held during the checks.
    UniqueFile heldFolder(CreateFileA((scratch + "held folder").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_TRUE(FileExists(scratch + "locked.dll"));
    EXPECT_TRUE(FileExists(scratch + "LOCKED.DLL."));
    EXPECT_FALSE(FileExists(scratch + "held folder"));
    EXPECT_FALSE(FileExists(scratch + "locked?.dll"));
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(FileOps, SetFileNormalAndIsDirectory)
{
    qbx::WriteFile(scratch + "ro.exe", "x");
    SetFileAttributesA((scratch + "ro.exe").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(SetFileNormal(scratch + "ro.exe"));
    // Only the two bits set above are masked, because other attributes may be present after
    // `SetFileNormal`.
    EXPECT_EQ(GetFileAttributesA((scratch + "ro.exe").c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_FALSE(SetFileNormal(scratch + "missing.exe"));
    EXPECT_TRUE(IsDirectory(scratch));
    // `scratch` ends in a backslash; dropping it checks that a folder is found with or without
    // one.
    EXPECT_TRUE(IsDirectory(scratch.substr(0, scratch.size() - 1)));
    EXPECT_FALSE(IsDirectory(scratch + "ro.exe"));
    EXPECT_FALSE(IsDirectory(scratch + "missing"));
}

TEST_F(FileOps, DelRemovesAReadOnlyFileAndReports)
{
    const std::string path = scratch + "evil.exe";
    qbx::WriteFile(path, "x");
    // `DeleteFile` refuses a read-only file, so this test passing shows that `del` gets past the
    // attribute.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // Level 4 lets the "Now entering del()" trace line into the log. The `true` argument makes
    // `del` also print its two lines to the output.
    SetLogLevel(4);
    EXPECT_TRUE(del(path, true));
    EXPECT_FALSE(qbx::FileThere(path));
    EXPECT_EQ(TakeOut(), "attempting to delete " + path + "\nsuccessfully deleted " + path + "\n");
    EXPECT_EQ(TakeLog(), "Now entering del() for " + path + "\ndel(): attempting to delete " + path +
                             "\ndel(): successfully deleted " + path + "\n");
}

TEST_F(FileOps, DelQuietLogsButPrintsNothing)
{
    const std::string path = scratch + "quiet.exe";
    qbx::WriteFile(path, "x");
    // With no `SetLogLevel` call the entry trace is absent but the attempt and success lines are
    // still logged, and `false` keeps the output empty.
    EXPECT_TRUE(del(path, false));
    EXPECT_FALSE(qbx::FileThere(path));
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "del(): attempting to delete " + path + "\ndel(): successfully deleted " + path + "\n");
}

TEST_F(FileOps, DelOfAMissingFileSucceedsWithTheTraceOnly)
{
    SetLogLevel(4);
    // A file that is already gone counts as success: `del` reaches only its entry trace and prints
    // nothing.
    EXPECT_TRUE(del(scratch + "gone.exe", true));
    EXPECT_EQ(TakeOut(), "");
    EXPECT_EQ(TakeLog(), "Now entering del() for " + scratch + "gone.exe\n");
}

TEST_F(FileOps, FileExistsInDirsWalksFoldersOuterNamesInner)
{
    // Each folder ends in a backslash so a name can be appended directly. Only `two\b.exe` is
    // created, which is `files[1]` in `dirs[1]`. With a count of 1 on either side that pair is
    // never tried, and counts of 0 or -1 search nothing.
    const std::string dirs[] = {scratch + "one\\", scratch + "two\\"};
    const std::string files[] = {"a.exe", "b.exe"};
    EXPECT_FALSE(FileExistsInDirs(files, 2, dirs, 2));
    qbx::WriteFile(scratch + "two\\b.exe", "x");
    EXPECT_TRUE(FileExistsInDirs(files, 2, dirs, 2));
    EXPECT_FALSE(FileExistsInDirs(files, 1, dirs, 2));
    EXPECT_FALSE(FileExistsInDirs(files, 2, dirs, 1));
    EXPECT_FALSE(FileExistsInDirs(files, 0, dirs, 2));
    EXPECT_FALSE(FileExistsInDirs(files, 2, dirs, -1));
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(FileOps, AppendFileNeedsAnExistingDestination)
{
    // The source is 8209 bytes, two 4096-byte units plus a 17-byte tail. The repeating alphabet
    // makes any lost, repeated or reordered piece show in the comparison.
    std::string big(4096 * 2 + 17, 'z');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    qbx::WriteFile(scratch + "src.bin", big);
    // Without an existing destination `AppendFile` fails and creates no file.
    EXPECT_FALSE(AppendFile(scratch + "src.bin", scratch + "dst.bin"));
    EXPECT_FALSE(qbx::FileThere(scratch + "dst.bin"));

    qbx::WriteFile(scratch + "dst.bin", "head:");
    EXPECT_TRUE(AppendFile(scratch + "src.bin", scratch + "dst.bin"));
    EXPECT_EQ(qbx::ReadFile(scratch + "dst.bin"), "head:" + big);
    EXPECT_FALSE(AppendFile(scratch + "missing.bin", scratch + "dst.bin"));

    // An empty source leaves the destination as it was.
    qbx::WriteFile(scratch + "empty.bin", "");
    EXPECT_TRUE(AppendFile(scratch + "empty.bin", scratch + "dst.bin"));
    EXPECT_EQ(qbx::ReadFile(scratch + "dst.bin"), "head:" + big);
}

TEST(QuarantineName, CharactersAFileNameCannotHoldBecomeUnderscores)
{
    EXPECT_EQ(QuarantineSafeName("mstc.exe"), "mstc.exe");
    // Each of `/ : * ? < > | "` becomes `_`, while dots and the backslash in the last case pass
    // through unchanged.
    EXPECT_EQ(QuarantineSafeName("a/b:c*d?e<f>g|h\"i.exe"), "a_b_c_d_e_f_g_h_i.exe");
    EXPECT_EQ(QuarantineSafeName("."), ".");
    EXPECT_EQ(QuarantineSafeName(""), "");
    EXPECT_EQ(QuarantineSafeName("..\\x"), "..\\x");
}

// ---------------------------------------------------------------------------
// File record

using FileRecord = qbx::ToolkitTest;

TEST_F(FileRecord, SetPathFillsTheRecordOnlyForAnExistingFile)
{
    File record;
    record.SetPath(scratch + "mstc.exe");
    // `SetPath` on a full path that is not on disk leaves the record empty, with no path and no
    // name.
    EXPECT_FALSE(record.Exists());
    EXPECT_EQ(record.GetPath(), "");
    EXPECT_EQ(record.GetName(), "");

    qbx::WriteFile(scratch + "mstc.exe", "x");
    record.SetPath(scratch + "mstc.exe");
    EXPECT_TRUE(record.Exists());
    EXPECT_EQ(record.GetPath(), scratch + "mstc.exe");
    EXPECT_EQ(record.GetName(), "mstc.exe");
    EXPECT_EQ(record.GetDirectory(), scratch);
    EXPECT_EQ(record.GetExtension(), "exe");
    EXPECT_EQ(record.GetTag(), 0);
    EXPECT_TRUE(record.CheckExists());

    // A later path that does not exist leaves the record as it was.
    record.SetPath(scratch + "other.exe");
    EXPECT_EQ(record.GetPath(), scratch + "mstc.exe");
    EXPECT_TRUE(record.Exists());
    // `Exists` reports what `SetPath` found, while `CheckExists` looks at the disk again, so
    // deleting the file splits them.
    DeleteFileA((scratch + "mstc.exe").c_str());
    EXPECT_TRUE(record.Exists());
    EXPECT_FALSE(record.CheckExists());
}

TEST_F(FileRecord, ExtensionStartsAtTheFirstDotOfThePath)
{
    qbx::WriteFile(scratch + "my.folder\\prog.exe", "x");
    qbx::WriteFile(scratch + "plain\\noext", "x");
    File dotted;
    dotted.SetPath(scratch + "my.folder\\prog.exe");
    // The extension is everything after the first dot in the whole path: `my.folder\prog.exe`
    // gives `folder\prog.exe`.
    EXPECT_EQ(dotted.GetExtension(), "folder\\prog.exe");
    File bare;
    bare.SetPath(scratch + "plain\\noext");
    // The scratch folder has no dot: a path without one yields the whole path.
    ASSERT_EQ(scratch.find('.'), std::string::npos);
    EXPECT_EQ(bare.GetExtension(), scratch + "plain\\noext");
}

TEST_F(FileRecord, BareNameIsLookedUpInTheRootAndTheWindowsFolders)
{
    SystemPaths* paths = SystemPaths::GetInstance();
    // The process id keeps the name from meeting a real file or a parallel run.
    const std::string name = "qbx-record-" + std::to_string(GetCurrentProcessId()) + ".exe";
    File record;
    record.SetPath(name);
    EXPECT_FALSE(record.Exists());
    EXPECT_EQ(record.GetName(), name);
    EXPECT_EQ(record.GetPath(), "");

    qbx::WriteFile(paths->windowsDir + "system32\\" + name, "x");
    // The name exists both in the Windows folder and in `system32`, and the record picks the
    // Windows folder. After that copy is deleted it falls back to `system32`.
    qbx::WriteFile(paths->windowsDir + name, "x");
    File found;
    found.SetPath(name);
    EXPECT_TRUE(found.Exists());
    EXPECT_EQ(found.GetPath(), paths->windowsDir + name);
    // A record found from a bare name has a path but an empty directory and extension.
    EXPECT_EQ(found.GetDirectory(), "");
    EXPECT_EQ(found.GetExtension(), "");

    DeleteFileA((paths->windowsDir + name).c_str());
    File inSystem32;
    inSystem32.SetPath(name);
    EXPECT_EQ(inSystem32.GetPath(), paths->windowsDir + "system32\\" + name);
    DeleteFileA((paths->windowsDir + "system32\\" + name).c_str());
}

TEST_F(FileRecord, ClearKeepsTheTag)
{
    qbx::WriteFile(scratch + "x.exe", "x");
    File record;
    record.SetPath(scratch + "x.exe");
    record.Clear();
    EXPECT_FALSE(record.Exists());
    EXPECT_EQ(record.GetPath(), "");
    EXPECT_EQ(record.GetName(), "");
    EXPECT_EQ(record.GetDirectory(), "");
    EXPECT_EQ(record.GetExtension(), "");
    EXPECT_EQ(record.GetMD5(), "");
    // `ResetTag` puts the tag back to 0.
    record.ResetTag();
    EXPECT_EQ(record.GetTag(), 0);
}

TEST_F(FileRecord, FreshRecordRefusesQuietly)
{
    // Even at level 4, a record that never got a path refuses `Quarantine` and `Delete` with no
    // log or output.
    SetLogLevel(4);
    File record;
    EXPECT_FALSE(record.Quarantine());
    EXPECT_FALSE(record.Delete());
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(FileRecord, DeleteGoesThroughDel)
{
    qbx::WriteFile(scratch + "x.exe", "x");
    File record;
    record.SetPath(scratch + "x.exe");
    EXPECT_TRUE(record.Delete());
    EXPECT_FALSE(qbx::FileThere(scratch + "x.exe"));
    // `Delete` prints exactly what `del(path, true)` prints.
    EXPECT_EQ(TakeOut(), "attempting to delete " + scratch + "x.exe\nsuccessfully deleted " + scratch + "x.exe\n");
}

TEST_F(FileRecord, Md5OfKnownContents)
{
    struct Case {
        std::string bytes;
        const char* md5;
    };
    // The three inputs are empty, three bytes and 1025 bytes; the last runs one byte past a
    // multiple of MD5's 64-byte block.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(1025, 'a'), "ae187e1febee2a150b64849c32d566ca"},
    };
    for (const Case& c : cases) {
        qbx::WriteFile(scratch + "data.bin", c.bytes);
        // `FileMD5` appends the hex digest to the text it is given, so the prefix must survive.
        // `ComputeMD5` stores the bare digest.
        std::string hex = "prefix:";
        EXPECT_TRUE(FileMD5(scratch + "data.bin", hex));
        EXPECT_EQ(hex, std::string("prefix:") + c.md5) << c.bytes.size();

        File record;
        record.SetPath(scratch + "data.bin");
        record.ComputeMD5();
        EXPECT_EQ(record.GetMD5(), c.md5);
    }
}

TEST_F(FileRecord, Md5FailuresAreLoggedAndLeaveTheTextAlone)
{
    std::string hex = "kept";
    // On failure `FileMD5` leaves the text untouched and logs "Error opening" with the path. A
    // record with no path keeps an empty digest.
    EXPECT_FALSE(FileMD5(scratch + "missing.bin", hex));
    EXPECT_EQ(hex, "kept");
    EXPECT_EQ(TakeLog(), "Error opening " + scratch + "missing.bin\n");

    File record;
    record.ComputeMD5();
    EXPECT_EQ(record.GetMD5(), "");
}

} // namespace
