// Acquired channels over the scope driver's channel buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/region.h"
#include "signals/acquisition_neighbours.h"
#include "signals/data_strategy.h"
#include "signals/hw_data_strategy.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/tests/data_strategy_test_util.h"

namespace buffer_driver_test {

// A scope device that hands every channel a display, a peak-detect and a large buffer.
class ChannelDevice : public plat::device::Device {
 public:
  explicit ChannelDevice(uint32_t spare) : spare_(spare) {
    for (int i = 0; i < 3; ++i) regions_[i] = plat::device::Region::Create(kSizes[i] + spare_);
  }
  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in, std::span<std::byte> out,
                DWORD& returned) override {
    if (code != IOCTL_SCOPE_GET_CHANNEL_BUFFERS || in.size() != 4) return ERROR_INVALID_FUNCTION;
    sBufferInfo info[3];
    for (int i = 0; i < 3; ++i)
      info[i] = {plat::device::Map(file, regions_[i], 0, kSizes[i] + spare_), 0x1000000u * (i + 1), kSizes[i]};
    if (out.size() < sizeof(info)) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out.data(), info, sizeof(info));
    returned = sizeof(info);
    return ERROR_SUCCESS;
  }
  static constexpr uint32_t kSizes[3] = {0x1000, 0x2000, 0x4000};

 private:
  uint32_t spare_;
  std::shared_ptr<plat::device::Region> regions_[3];
};

class BufferDriverTest : public testing::Test {
 protected:
  void Open(uint32_t spare) {
    name_ = std::string("\\\\.\\BufferDriverTest") + testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(plat::device::Register(name_, std::make_shared<ChannelDevice>(spare)));
    g_hScopeDevice = plat::device::Open(name_);
    ASSERT_TRUE(g_hScopeDevice);
  }
  void TearDown() override {
    g_hScopeDevice.reset();
    if (!name_.empty()) plat::device::Unregister(name_);
  }
  std::string name_;
};

TEST_F(BufferDriverTest, ChannelBuffersComeFromTheDriver) {
  Open(4);
  datatest::Signal ch(0, kCategoryAnalog);
  auto* m = new cAcquiredSignalBufferMgr(&ch, nullptr);
  ch.AdoptNewBufferMgr(m);
  ASSERT_EQ(m->IsMapped(), 1);
  const sBufferDesc& large = m->DriverBuffer(2);
  EXPECT_EQ(large.size, 0x4000 - 128);
  EXPECT_EQ(large.physical, 0x3000004u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(large.status) + 4, large.data);
  EXPECT_EQ(m->DriverBuffer(0).status, large.status);  // one status word for all five
  EXPECT_EQ(m->DriverBuffer(0).size, 0x1000);
  EXPECT_EQ(m->DriverBuffer(3).data, large.data + large.size);
  EXPECT_EQ(m->DriverBuffer(4).data, large.data + large.size + 64);
  EXPECT_EQ(m->DriverBuffer(4).size, 64);
  m->DriverBuffer(4).data[63] = 1;  // the last byte of the side areas is there to write
}

TEST_F(BufferDriverTest, SideAreasStayInsideAMappingWithoutSpareBytes) {
  Open(0);
  datatest::Signal ch(1, kCategoryAnalog);
  auto* m = new cAcquiredSignalBufferMgr(&ch, nullptr);
  ch.AdoptNewBufferMgr(m);
  ASSERT_EQ(m->IsMapped(), 1);
  EXPECT_EQ(m->DriverBuffer(2).size, 0x4000 - 132);
  m->DriverBuffer(4).data[63] = 1;
}

TEST_F(BufferDriverTest, WithoutDriverHeapBuffers) {
  datatest::Signal ch(2, kCategoryAnalog);
  auto* m = new cAcquiredSignalBufferMgr(&ch, nullptr);
  ch.AdoptNewBufferMgr(m);
  EXPECT_EQ(m->IsMapped(), 0);
  EXPECT_NE(m->DriverBuffer(2).data, nullptr);
  EXPECT_EQ(m->DriverBuffer(2).size, 0x200000);
  EXPECT_EQ(m->DriverBuffer(3).data, nullptr);  // the side areas have no hardware address
  EXPECT_EQ(m->DriverBuffer(3).size, 64);
  EXPECT_EQ(m->DriverBuffer(0).status, m->DriverBuffer(2).status);
  // No hardware strategy: the standard one, whatever the model.
  EXPECT_TRUE(m->UseStandardStrategy());
  EXPECT_EQ(m->SourceIsRecord(), 1);
}

// A board family whose acquisition hands out its hardware data path, counting the strategies
// asked of it.
int g_asked = 0;
int32_t g_lastFlag = -1;
class CountingAcquisition : public cAcquisitionNeighbours {
 public:
  std::unique_ptr<cDataStrategy> CreateDataStrategy(int32_t hardware) override {
    ++g_asked;
    g_lastFlag = hardware;
    return std::make_unique<cHwDataStrategy>();
  }
};

// A model with the hardware data path and a channel whose flags ask for it.
class FamilyStrategyTest : public BufferDriverTest {
 protected:
  void SetUp() override {
    g_asked = 0;
    g_lastFlag = -1;
    g_InstrumentInfo.SetForcedModelId(21);
    g_InstrumentInfo.SelectModel();
    ASSERT_EQ(g_InstrumentInfo.GetBufferCheckFlag(), 1);
    ch_.SetSignalFlagBits(0x400, kContextCurrent);
  }
  cAcquiredSignalBufferMgr* Make() {
    auto* m = new cAcquiredSignalBufferMgr(&ch_, nullptr);
    ch_.AdoptNewBufferMgr(m);
    return m;
  }
  void TearDown() override {
    InstallAcquisitionNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    BufferDriverTest::TearDown();
  }
  datatest::Signal ch_{1, kCategoryAnalog};
};

TEST_F(FamilyStrategyTest, FamilyStrategyOnTheDriversBuffers) {
  Open(4);
  InstallAcquisitionNeighbours(std::make_unique<CountingAcquisition>());
  cAcquiredSignalBufferMgr* m = Make();
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(g_lastFlag, 1);
  EXPECT_NE(dynamic_cast<cHwDataStrategy*>(m->Strategy()), nullptr);
  EXPECT_EQ(m->SourceIsRecord(), 0);
  EXPECT_TRUE(ch_.TestSignalFlags(0x10000, sContext{0}));
  // An averaged analog channel is averaged in software: the standard strategy on the record.
  ch_.SetAveragingCount(4, kContextCurrent);
  m->InitStrategy();
  EXPECT_NE(dynamic_cast<cStandardDataStrategy*>(m->Strategy()), nullptr);
  EXPECT_EQ(m->SourceIsRecord(), 1);
  EXPECT_FALSE(ch_.TestSignalFlags(0x10000, sContext{0}));
  // The callers' own view of the averaging and flags changes nothing: the signal decides.
  ch_.SetAveragingCount(1, kContextCurrent);
  m->InitStrategyFor(1, 0);
  EXPECT_NE(dynamic_cast<cHwDataStrategy*>(m->Strategy()), nullptr);
  EXPECT_EQ(m->SourceIsRecord(), 0);
}

TEST_F(FamilyStrategyTest, StandardStrategyWithoutAFamilyStrategy) {
  // The driver's buffers but no family data path, or a family but heap buffers (no hardware):
  // the record is read as stored.
  {
    Open(4);
    cAcquiredSignalBufferMgr* m = Make();
    ASSERT_EQ(m->IsMapped(), 1);
    EXPECT_NE(dynamic_cast<cStandardDataStrategy*>(m->Strategy()), nullptr);
  }
  g_hScopeDevice.reset();
  InstallAcquisitionNeighbours(std::make_unique<CountingAcquisition>());
  cAcquiredSignalBufferMgr* m = Make();
  ASSERT_EQ(m->IsMapped(), 0);
  EXPECT_EQ(g_asked, 0);
  EXPECT_NE(dynamic_cast<cStandardDataStrategy*>(m->Strategy()), nullptr);
  EXPECT_EQ(m->SourceIsRecord(), 1);
}

}  // namespace buffer_driver_test
