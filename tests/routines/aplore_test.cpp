#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/removal/aplore.h"
#include "support/toolkit_fixture.h"
#include "toolkit/system_paths.h"

namespace {

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class AploreTest : public qbx::ToolkitTest {
protected:
    void TearDown() override
    {
        SystemPaths::GetInstance()->osVersion = savedVersion;
        qbx::ToolkitTest::TearDown();
    }

    float savedVersion = SystemPaths::GetInstance()->osVersion;
};

// Windows 98 and 2000 count as 5.0 (see OSVersion): only the versions below
// it are examined, and there only a file starts the removal. The scenarios
// show the removal itself and one later Windows under Wine.
TEST_F(AploreTest, NothingOnLaterWindowsOrWithoutAFile)
{
    const std::string sys32Path = qbx::WindowsDir() + "system32\\Explorer.exe";
    const std::string sysPath = qbx::WindowsDir() + "system\\Explorer.exe";
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module", sysPath);
    struct Case {
        float version;
        bool files;
    };
    for (const Case& c : {Case{5.0f, true}, Case{5.1f, true}, Case{6.1f, true}, Case{4.0f, false}}) {
        SCOPED_TRACE(c.version);
        SystemPaths::GetInstance()->osVersion = c.version;
        if (c.files) {
            qbx::WriteFile(sys32Path, "aplore");
            qbx::WriteFile(sysPath, "aplore");
        } else {
            DeleteFileA(sys32Path.c_str());
            DeleteFileA(sysPath.c_str());
        }
        SetLogLevel(4);
        EXPECT_FALSE(AploreRemove());
        EXPECT_EQ(TakeOut(), "");
        EXPECT_EQ(TakeLog(), "");
        EXPECT_EQ(qbx::FileThere(sys32Path), c.files);
        EXPECT_EQ(qbx::FileThere(sysPath), c.files);
        EXPECT_TRUE(qbx::RegValueThere(HKEY_LOCAL_MACHINE, kRun, "Microsoft RPC Module"));
    }
    EXPECT_TRUE(qbx::QuarantinedFileNames().empty());
}

} // namespace
