// Board identity and register access through the scope device, PCI configuration access on this
// platform, and the offset DACs' volts-to-code conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/board_id.h"
#include "acquisition/dac.h"
#include "acquisition/offset_dac.h"
#include "drivers/scope_device.h"
#include "testing/scope_device_fake.h"

namespace board_access_test {

namespace dev = plat::device;

// Each test opens the scope device into the global handle that the access functions use, and
// begins and ends with no remembered board identity. Both are global state that outlives the test
// object, so an identity left behind would answer the next test without a request.
class BoardAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hScopeDevice = dev::Open(kScopeDeviceName);
    ASSERT_TRUE(g_hScopeDevice);
    ResetAcqBoardIdentity();
  }
  void TearDown() override {
    dev::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    ResetAcqBoardIdentity();
    // The tests fill slots of this global table. Zero counts as unmapped because a slot needs an
    // address above 0x400000.
    std::memset(g_ScopeAddressTable, 0, sizeof g_ScopeAddressTable);
  }
  // Counts how often one control code reached the driver, from the fake's log. The log keeps
  // growing within a test, so later checks compare against a count taken earlier.
  size_t Requests(DWORD code) {
    const std::vector<DWORD> log = scope.device->Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), code));
  }
  fake::RegisteredScope scope;
};

TEST_F(BoardAccess, IdentityByBoardKind) {
  struct Case {
    uint32_t kind;
    uint16_t word;
    int32_t id, revision;
  } cases[] = {{0, 0x0045, 13, 1}, {1, 0x0045, 5, 1}, {2, 0x03FF, 63, 15}, {3, 0x0045, 64, 1}};
  for (const Case& c : cases) {
    // Without this the second case would be answered with the id remembered from the first.
    ResetAcqBoardIdentity();
    scope.device->boardKind = c.kind;
    scope.device->boardFlags = c.word;
    EXPECT_EQ(GetAcqBoardId(), c.id) << c.kind;
    EXPECT_EQ(GetAcqBoardRevision(), c.revision) << c.kind;
  }
  // A board of kind 3 is never cached: every call asks the driver again and answers 64.
  const size_t asked = Requests(IOCTL_SCOPE_GET_BOARD_KIND);
  EXPECT_EQ(GetAcqBoardId(), 64);
  EXPECT_EQ(GetAcqBoardId(), 64);
  EXPECT_EQ(Requests(IOCTL_SCOPE_GET_BOARD_KIND), asked + 2);
}

TEST_F(BoardAccess, FailedRequestsAreNotCached) {
  scope.device->boardKind = 0;
  scope.device->boardFlags = 0x0045;
  // A short answer counts as a failure. Both getters then return one more than their largest real
  // value, 64 for the id and 16 for the revision.
  scope.device->SetFault(IOCTL_SCOPE_GET_BOARD_FLAGS, fake::ScopeDevice::Fault::kShort);
  EXPECT_EQ(GetAcqBoardId(), 64);
  EXPECT_EQ(GetAcqBoardRevision(), 16);
  scope.device->SetFault(IOCTL_SCOPE_GET_BOARD_FLAGS, fake::ScopeDevice::Fault::kNone);
  scope.device->SetFault(IOCTL_SCOPE_GET_BOARD_KIND, fake::ScopeDevice::Fault::kFail);
  EXPECT_EQ(GetAcqBoardId(), 64);
  EXPECT_EQ(GetAcqBoardRevision(), 1) << "the revision needs only the id word";
  scope.device->SetFault(IOCTL_SCOPE_GET_BOARD_KIND, fake::ScopeDevice::Fault::kNone);
  // The correct id right after two failures shows that neither 64 was remembered.
  EXPECT_EQ(GetAcqBoardId(), 13);
  // Cached now: the driver is not asked again.
  const size_t asked = Requests(IOCTL_SCOPE_GET_BOARD_FLAGS);
  EXPECT_EQ(GetAcqBoardId(), 13);
  EXPECT_EQ(Requests(IOCTL_SCOPE_GET_BOARD_FLAGS), asked);

  dev::Close(g_hScopeDevice);
  g_hScopeDevice.reset();
  // The remembered 13 has to go first, or the closed device would never be noticed.
  ResetAcqBoardIdentity();
  EXPECT_EQ(GetAcqBoardId(), 64) << "no device";
}

TEST_F(BoardAccess, PeeksAndPokesOnlyInMappedWindows) {
  g_ScopeAddressTable[0] = 0x400000;  // not above the limit
  g_ScopeAddressTable[1] = 0x400001;
  EXPECT_FALSE(IsHwWindowMapped(0));
  EXPECT_TRUE(IsHwWindowMapped(1));
  for (int32_t slot : {-1, 7, 255}) EXPECT_FALSE(IsHwWindowMapped(slot)) << slot;

  // The start value 0x5A shows that a refused peek leaves the caller's variable alone.
  uint8_t b = 0x5A;
  uint32_t d = 0x5A;
  EXPECT_FALSE(PeekByte(0, 0, &b));
  EXPECT_FALSE(PokeDword(2, 0, 1));
  EXPECT_FALSE(PeekDword(-1, 0, &d));
  EXPECT_FALSE(PokeByte(7, 0, 1));
  EXPECT_EQ(b, 0x5A);
  EXPECT_EQ(Requests(IOCTL_SCOPE_READ_REG8) + Requests(IOCTL_SCOPE_WRITE_REG32) +
                Requests(IOCTL_SCOPE_READ_REG32) + Requests(IOCTL_SCOPE_WRITE_REG8),
            0u)
      << "refused before the driver is asked";
  // A mapped slot goes to the driver, whose refusal is the answer.
  EXPECT_FALSE(PeekWord(1, 0, nullptr));
  EXPECT_EQ(Requests(IOCTL_SCOPE_READ_REG16), 1u);
}

TEST(PciConfig, AnswersNoDevice) {
  uint8_t bus = 0, devfn = 0, b = 0;
  uint32_t d = 0;
  EXPECT_FALSE(PciFindDevice(0x10B5, 0x9054, 0, &bus, &devfn));
  EXPECT_FALSE(PciReadConfigByte(0, 0, 0, &b));
  EXPECT_FALSE(PciReadConfigDword(0, 0, 0, &d));
  EXPECT_FALSE(PciWriteConfigByte(0, 0, 0, 0));
  // The failed reads overwrite the zeros with all ones, which is what a PCI configuration read
  // returns when no device responds.
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(d, 0xFFFFFFFFu);
}

// Keeps each code that reaches Write, repeated ones included, so the test sees exactly what the
// conversion sends.
struct RecordingDac : cDac {
  RecordingDac() : cDac(sSignalSet(), 0.0, 0, 0xFFFF, 0) {}
  int32_t Write(int32_t code) override {
    codes.push_back(code);
    return code;
  }
  std::vector<int32_t> codes;
};

// Only channel 1 has a DAC here. The pointer is borrowed, so the DAC must outlive the installed
// object.
struct OneOffsetDac : cOffsetDacNeighbours {
  explicit OneOffsetDac(cDac* dac) : dac(dac) {}
  cDac* OffsetDac(int32_t channel) override { return channel == 1 ? dac : nullptr; }
  cDac* dac;
};

TEST(OffsetDac, VoltsToCodesClampToSixteenBits) {
  const sOffsetDacScale scale = GetOffsetDacScale(0);
  EXPECT_DOUBLE_EQ(scale.gain, 65535.0 / -16.5);
  EXPECT_DOUBLE_EQ(scale.offset, 32767.5);

  RecordingDac dac;
  InstallOffsetDacNeighbours(std::make_unique<OneOffsetDac>(&dac));
  // The code is volts x gain + offset: 0 V gives 32767.5, rounded to 32768, 8.25 V gives 0 and
  // -8.25 V gives 65535. Since the gain is negative, 100 V clamps to 0 and -100 V to 0xFFFF. NaN
  // writes nothing, which is why six inputs leave five codes.
  for (double volts : {0.0, 8.25, -8.25, 100.0, -100.0, std::nan("")}) SetOffsetDacVolts(1, volts);
  SetOffsetDacVolts(0, 0.0);  // a channel without an offset DAC
  // Uninstalled while the local DAC still exists, because the installed object holds its address.
  InstallOffsetDacNeighbours(nullptr);
  EXPECT_EQ(dac.codes, (std::vector<int32_t>{32768, 0, 0xFFFF, 0, 0xFFFF}));
}

}  // namespace board_access_test
