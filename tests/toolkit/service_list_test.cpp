/*
 * Checks the service listing and search helpers against services the fixture installs and starts
 * on the test machine. getServiceList returns every service the service manager reports, and Named
 * picks one of them by key name. FindService takes a ServiceInfo whose set fields are the search
 * criteria. Services are planted or installed and started before the listing is read, so their
 * state and process id are settled.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/toolkit_fixture.h"
#include "toolkit/service.h"
#include "toolkit/service_list.h"

namespace {

using ServiceList = qbx::ToolkitTest;

// Searches the list in order by key name. The result points into the caller's vector and is null
// when no entry has that name.
const ServiceInfo* Named(const std::vector<ServiceInfo>& list, const std::string& name)
{
    for (const ServiceInfo& info : list) {
        if (info.GetName() == name)
            return &info;
    }
    return nullptr;
}

TEST_F(ServiceList, ListsWhatTheServiceManagerReports)
{
    const std::string program = "C:\\svc\\listed.exe";
    ASSERT_TRUE(qbx::PlantService("qbxListed", "Qbx Listed Service", program, program + " -run"));
    ASSERT_TRUE(qbx::StartTestService("qbxListed"));
    ASSERT_TRUE(qbx::InstallService("qbxIdle", "Qbx Idle Service", "\"C:\\Program Files\\idle.exe\" -q"));

    std::vector<ServiceInfo> services = getServiceList();
    // Wine's own services are there too.
    EXPECT_NE(Named(services, "RpcSs"), nullptr);
    EXPECT_NE(Named(services, "Spooler"), nullptr);

    const ServiceInfo* listed = Named(services, "qbxListed");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->GetDisplayName(), "Qbx Listed Service");
    // The image path was given as the program plus " -run", but the listing reports only the
    // program, without its arguments.
    EXPECT_EQ(listed->GetPath(), program);
    EXPECT_EQ(listed->GetState(), SERVICE_RUNNING);
    EXPECT_GT(listed->GetPid(), 0);

    const ServiceInfo* idle = Named(services, "qbxIdle");
    ASSERT_NE(idle, nullptr);
    // The quotes around a path containing a space are dropped, along with the argument "-q".
    EXPECT_EQ(idle->GetPath(), "C:\\Program Files\\idle.exe");
    EXPECT_EQ(idle->GetState(), SERVICE_STOPPED);
    EXPECT_EQ(idle->GetPid(), 0);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(ServiceList, FindByNameDisplayNamePathOrProcess)
{
    const std::string program = "C:\\svc\\findme.exe";
    ASSERT_TRUE(qbx::PlantService("qbxFindMe", "Qbx Find Me", program, program));
    ASSERT_TRUE(qbx::StartTestService("qbxFindMe"));

    ServiceInfo byName;
    byName.SetName("qbxFindMe");
    std::vector<ServiceInfo> found = FindService(byName);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetName(), "qbxFindMe");
    EXPECT_EQ(found[0].GetDisplayName(), "Qbx Find Me");
    EXPECT_EQ(found[0].GetPath(), program);
    // A search by name reports a process id of -1 although the service runs. Only the search by
    // process id below returns the real one.
    EXPECT_EQ(found[0].GetPid(), -1);

    ServiceInfo byDisplay;
    byDisplay.SetDisplayName("Qbx Find Me");
    found = FindService(byDisplay);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetName(), "qbxFindMe");

    ServiceInfo missing;
    missing.SetName("qbxNotInstalled");
    EXPECT_TRUE(FindService(missing).empty());

    ServiceInfo byPath;
    byPath.SetPath(program);
    found = FindService(byPath);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetName(), "qbxFindMe");

    const ServiceInfo* running = Named(getServiceList(), "qbxFindMe");
    ASSERT_NE(running, nullptr);
    ServiceInfo byPid;
    byPid.SetPid(running->GetPid());
    found = FindService(byPid);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetName(), "qbxFindMe");
    EXPECT_EQ(found[0].GetPid(), running->GetPid());

    ServiceInfo nothing;
    // A ServiceInfo with no field set matches no service rather than all of them.
    EXPECT_TRUE(FindService(nothing).empty());
}

} // namespace
