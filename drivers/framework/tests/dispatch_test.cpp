/*
 * Tests the default request handlers, a device whose construction fails, and the order of work at
 * unload. The test devices write their deletion to a log owned by the test, while the fixture
 * gathers debug output in trace_. Tests that install a driver with DriverInit call UnloadDispatch
 * themselves and then check what was logged.
 */
#include <gtest/gtest.h>

#include <string>

#include "drivers/framework/kdriver.h"
#include "drivers/framework/tests/pnp_fixture.h"

namespace kfw {
namespace dispatch_test {

// The log must outlive the device, whose destructor writes to it; the tests therefore declare the
// log first.
class PlainDevice : public KDevice {
 public:
  PlainDevice(std::u16string_view name, std::vector<std::string>* log)
      : KDevice(name, FILE_DEVICE_UNKNOWN, u""), log_(log) {}
  ~PlainDevice() override { log_->push_back("delete " + DeviceName().Ascii()); }

 private:
  std::vector<std::string>* log_;
};

class LogDriver : public KDriver {
 public:
  explicit LogDriver(std::vector<std::string>* log) : KDriver("cDispatchTest"), log_(log) {}
  NTSTATUS AddDevice(DeviceObject*) override {
    // Appends one digit, so names are DispatchTest0, DispatchTest1 and so on, for at most ten
    // devices.
    std::u16string name = u"DispatchTest" + std::u16string(1, u'0' + DevicesAdded());
    return AdoptDevice(new PlainDevice(name, log_));
  }

 private:
  std::vector<std::string>* log_;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugPrintSink([this](std::string_view t) { trace_.append(t); });
  }
  // The sink captures the fixture, so it has to be cleared before the fixture is destroyed.
  void TearDown() override { SetDebugPrintSink({}); }
  std::string trace_;
};

TEST_F(DispatchTest, HandlersNotOverriddenCompleteNotImplemented) {
  std::vector<std::string> log;
  PlainDevice dev(u"DispatchPlain", &log);
  for (uint8_t major : std::initializer_list<uint8_t>{IRP_MJ_CREATE, IRP_MJ_READ, IRP_MJ_DEVICE_CONTROL, IRP_MJ_SHUTDOWN,
                        IRP_MJ_POWER, IRP_MJ_PNP, uint8_t{0x11}, uint8_t{0x19}}) {
    // The cast makes a failure print the number; a uint8_t would be printed as a character.
    EXPECT_EQ(test::SendNow(&dev, major), STATUS_NOT_IMPLEMENTED) << int(major);
  }
  // A major code past the range gets a different status from one that is in range but has no
  // handler.
  EXPECT_EQ(test::SendNow(&dev, kMajorFunctionCount), STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(DispatchTest, FailedConstructionIsTracedAndDestroyed) {
  std::vector<std::string> log;
  // Holds the name for the whole test, which is what makes the driver's own device fail.
  PlainDevice first(u"DispatchClash0", &log);
  struct ClashDriver : KDriver {
    std::vector<std::string>* log;
    explicit ClashDriver(std::vector<std::string>* l) : KDriver("cClash"), log(l) {}
    NTSTATUS AddDevice(DeviceObject*) override {
      return AdoptDevice(new PlainDevice(u"DispatchClash0", log));  // the name is taken
    }
  };
  ASSERT_EQ(DriverInit(std::make_unique<ClashDriver>(&log), "\\Registry\\Machine\\X"),
            STATUS_SUCCESS);
  EXPECT_EQ(AddDeviceDispatch(nullptr), STATUS_OBJECT_NAME_COLLISION);
  // A failed device does not count, so its number would be given out again.
  EXPECT_EQ(TheDriver()->DevicesAdded(), 0u);
  UnloadDispatch();
  EXPECT_NE(trace_.find("cClash: AddDevice called\n"), std::string::npos);
  EXPECT_NE(trace_.find("cClash: Error constructing device cClash 0 status 0xc0000035"),
            std::string::npos);
  ASSERT_EQ(log.size(), 1u);  // the failed one, destroyed at once
  // Destroying the failed device must not unregister the name, which still belongs to the first
  // one.
  EXPECT_EQ(FindDeviceObject(u"\\Device\\DispatchClash0"), &first);
}

TEST_F(DispatchTest, UnloadDeletesDevicesLastFirstThenExitFunctions) {
  std::vector<std::string> log;
  ASSERT_EQ(DriverInit(std::make_unique<LogDriver>(&log), "\\Registry\\Machine\\Y"),
            STATUS_SUCCESS);
  EXPECT_EQ(TheDriver()->RegistryPath(), "\\Registry\\Machine\\Y");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddDeviceDispatch(nullptr), STATUS_SUCCESS);
  EXPECT_EQ(FindDeviceObject(u"\\Device\\DispatchTest1") != nullptr, true);
  // Both functions write to the local log by reference, so the unload has to happen inside this
  // test.
  TheDriver()->AtExit([&] { log.push_back("exit a"); });
  TheDriver()->AtExit([&] { log.push_back("exit b"); });
  UnloadDispatch();
  EXPECT_EQ(TheDriver(), nullptr);
  // Devices go in reverse order of adding, then the exit functions in reverse order of
  // registration.
  const std::vector<std::string> want = {"delete \\Device\\DispatchTest2",
                                         "delete \\Device\\DispatchTest1",
                                         "delete \\Device\\DispatchTest0", "exit b", "exit a"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(FindDeviceObject(u"\\Device\\DispatchTest1"), nullptr);
}

}  // namespace
}  // namespace kfw
