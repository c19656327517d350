// The machine listener's own check of Windows' own things. Each test of
// UndeclaredChange changes one of them without declaring it and is expected to
// fail with a line that names it (tests/CMakeLists.txt holds the lines); the
// other tests pass: a declared change, and the restore seen from the next test
// of the same program.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/machine_restore.h"
#include "support/scenario.h"

namespace {

const char kOwnService[] = "QbxOwnService";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

std::string OwnProgram()
{
    return qbx::WindowsDir() + "qbxown.exe";
}

// The file whose twin the restore must never write into.
std::string LinkedFile()
{
    return qbx::WindowsDir() + "qbxlinked.txt";
}

std::string Twin()
{
    return qbx::TestDir() + "twin.txt";
}

std::string OtherTwin()
{
    return qbx::TestDir() + "other.txt";
}

FILETIME WrittenTime(const std::string& path)
{
    FILETIME written{};
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    GetFileTime(file.get(), nullptr, nullptr, &written);
    return written;
}

// Writes over the file's first byte without making a new file and sets its
// time back: the size and the time stay as they were.
void ChangeInPlace(const std::string& path)
{
    const FILETIME written = WrittenTime(path);
    const std::string bytes = qbx::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.is_valid());
    const char other = bytes[0] == ';' ? '#' : ';';
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(file.get(), &other, 1, &done, nullptr));
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
}

DWORD StartType(const char* name)
{
    return qbx::ServiceStartType(name);
}

bool SetStartType(const char* name, DWORD startType)
{
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    UniqueServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
    return service.is_valid() && ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool RemoveService(const char* name)
{
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    UniqueServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
    return service.is_valid() && DeleteService(service.get());
}

// What the first test then finds, and so counts as Windows' own: a program
// that runs, a service, and a file with a second name outside the machine.
// The prefix is a copy of the template of its own, which goes with the
// program: nothing of this has to be put back.
class OwnThings : public testing::Environment {
public:
    void SetUp() override
    {
        qbx::PlantProgram(OwnProgram());
        program = qbx::StartProgram(OwnProgram());
        ASSERT_TRUE(qbx::InstallService(kOwnService, "Qbx own service", qbx::WindowsDir() + "qbxownsvc.exe"));
        qbx::WriteFile(Twin(), "as it was\r\n");
        ASSERT_TRUE(CreateHardLinkA(LinkedFile().c_str(), Twin().c_str(), nullptr));
        qbx::WriteFile(OtherTwin(), "the other file, longer than the first\r\n");
    }
    // The program is ended here, not left to hold the test's output open.
    void TearDown() override { program.reset(); }

    DWORD ProgramId() const { return program ? program->Pid() : 0; }

private:
    std::optional<qbx::RunningProgram> program;
};

OwnThings* own = nullptr;

void EndOwnProgram()
{
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, own->ProgramId()));
    ASSERT_TRUE(process.is_valid());
    ASSERT_TRUE(TerminateProcess(process.get(), 1));
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
}

TEST(UndeclaredChange, FileDeleted)
{
    ASSERT_TRUE(DeleteFileA((qbx::WindowsDir() + "notepad.exe").c_str()));
}

TEST(UndeclaredChange, FileChangedInPlace)
{
    ChangeInPlace(qbx::WindowsDir() + "win.ini");
}

TEST(UndeclaredChange, ProcessEnded)
{
    EndOwnProgram();
}

TEST(UndeclaredChange, ServiceDeleted)
{
    ASSERT_TRUE(RemoveService(kOwnService));
}

TEST(UndeclaredChange, ServiceStartTypeChanged)
{
    ASSERT_TRUE(SetStartType(kOwnService, SERVICE_DISABLED));
}

TEST(UndeclaredChange, RegistryValueChanged)
{
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "explorer.exe qbx.exe");
}

TEST(UndeclaredChange, SystemValueChanged)
{
    qbx::SetRegString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      "ComputerName", "QBXHOST");
}

TEST(DeclaredChange, Passes)
{
    qbx::DeclareFileChange(qbx::WindowsDir() + "win.ini");
    ChangeInPlace(qbx::WindowsDir() + "win.ini");
    qbx::DeclareFileChange(qbx::WindowsDir() + "notepad.exe");
    ASSERT_TRUE(DeleteFileA((qbx::WindowsDir() + "notepad.exe").c_str()));
    qbx::DeclareProcessChange(OwnProgram());
    EndOwnProgram();
    qbx::DeclareServiceChange(kOwnService);
    ASSERT_TRUE(SetStartType(kOwnService, SERVICE_DISABLED));
    qbx::DeclareRegistryValueChange(HKEY_LOCAL_MACHINE, kWinlogon, "Shell");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, kWinlogon, "Shell", "explorer.exe qbx.exe");
    qbx::DeclareRegistryChange(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName");
    qbx::SetRegString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      "ComputerName", "QBXHOST");
}

// The restore, seen from the next test of the same program (these run as one
// program that fails on a change).
TEST(Restore, ServiceStartTypeChanged)
{
    qbx::DeclareServiceChange(kOwnService);
    ASSERT_TRUE(SetStartType(kOwnService, SERVICE_DISABLED));
}

TEST(Restore, ServiceRemoved)
{
    // The service manager itself has the start type back, not only the
    // registry.
    EXPECT_EQ(StartType(kOwnService), static_cast<DWORD>(SERVICE_DEMAND_START));
    qbx::DeclareServiceChange(kOwnService);
    ASSERT_TRUE(RemoveService(kOwnService));
}

TEST(Restore, LinkedFileReplaced)
{
    EXPECT_TRUE(qbx::ServiceThere(kOwnService));
    EXPECT_EQ(StartType(kOwnService), static_cast<DWORD>(SERVICE_DEMAND_START));
    // The file's name now leads to another file with two names: putting its
    // content back must not write into that one.
    qbx::DeclareFileChange(LinkedFile());
    ASSERT_TRUE(DeleteFileA(LinkedFile().c_str()));
    ASSERT_TRUE(CreateHardLinkA(LinkedFile().c_str(), OtherTwin().c_str(), nullptr));
}

TEST(Restore, LinkedFileBack)
{
    EXPECT_EQ(qbx::ReadFile(LinkedFile()), "as it was\r\n");
    EXPECT_EQ(qbx::ReadFile(OtherTwin()), "the other file, longer than the first\r\n");
    EXPECT_EQ(qbx::ReadFile(Twin()), "as it was\r\n");
}

} // namespace

int RegisterOwnThings()
{
    own = static_cast<OwnThings*>(testing::AddGlobalTestEnvironment(new OwnThings));
    return 0;
}

const int kOwnThingsRegistered = RegisterOwnThings();
