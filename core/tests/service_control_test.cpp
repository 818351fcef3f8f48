/*
 * Checks starting, stopping, querying and waiting for a service by name, using a W3SVC entry that
 * the fixture installs with start type on demand. A change of state also rewrites the start type,
 * so the tests read it back through plat::sysinfo: automatic after a start, disabled after a stop.
 */
#include "core/service_control.h"

#include <gtest/gtest.h>

#include "core/admin_rights.h"
#include "platform/os/sysinfo.h"
#include "testing/temp_root.h"

namespace {

using vantor::testing::TempRootTest;

class ServiceControlTest : public TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::sysinfo::InstallService("W3SVC", SERVICE_DEMAND_START), ERROR_SUCCESS);
  }
  static DWORD StartType(const char* name) {
    DWORD state = 0, start = 0;
    EXPECT_EQ(plat::sysinfo::QueryServiceState(name, &state, &start), ERROR_SUCCESS);
    return start;
  }
};

TEST_F(ServiceControlTest, StartAndStopSetTheStartType) {
  EXPECT_FALSE(IsServiceRunning("W3SVC"));
  EXPECT_TRUE(SetServiceRunning("W3SVC", true));
  // Service names match without regard to case.
  EXPECT_TRUE(IsServiceRunning("w3svc"));
  EXPECT_EQ(StartType("W3SVC"), SERVICE_AUTO_START);
  EXPECT_TRUE(WaitForServiceState("W3SVC", SERVICE_RUNNING, SERVICE_START_PENDING));
  EXPECT_TRUE(SetServiceRunning("W3SVC", false));
  EXPECT_FALSE(IsServiceRunning("W3SVC"));
  EXPECT_EQ(StartType("W3SVC"), SERVICE_DISABLED);
  // The service is stopped, neither running nor on its way there, so the wait reports failure.
  EXPECT_FALSE(WaitForServiceState("W3SVC", SERVICE_RUNNING, SERVICE_START_PENDING));
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
}

TEST_F(ServiceControlTest, AlreadyInTheWantedStateTouchesNothing) {
  // Stopped with start type "on demand": stopping it again keeps the start type.
  EXPECT_TRUE(SetServiceRunning("W3SVC", false));
  // A start type of disabled here would show that the stop had been carried out instead of
  // skipped.
  EXPECT_EQ(StartType("W3SVC"), SERVICE_DEMAND_START);
}

TEST_F(ServiceControlTest, UnknownServicesAreNeitherRunningNorStartable) {
  EXPECT_FALSE(IsServiceRunning("IISAdmin"));
  EXPECT_FALSE(SetServiceRunning("IISAdmin", true));
  EXPECT_FALSE(SetServiceRunning(nullptr, true));
  EXPECT_FALSE(IsServiceRunning(nullptr));
  EXPECT_FALSE(WaitForServiceState("IISAdmin", SERVICE_STOPPED, SERVICE_STOP_PENDING));
}

}  // namespace
