// The peek/poke controls of group 40 driving the tool: host accesses by width, the hardware
// window at the region's base plus the offset, the data field's digits and refused accesses.
#include "settings/peek_poke_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/board_id.h"
#include "acquisition/peek_poke.h"
#include "drivers/scope_device.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace peek_poke_controls_test {

constexpr int32_t kServiceGroup = 40;

std::string Data(int32_t id) { return GetTextBuffer(FindControl(kServiceGroup, id)); }
void Set(int32_t id, int32_t value) { SetControlIntById(kServiceGroup, id, value); }
void SetData(int32_t id, const char* text) { SetControlPointerById(kServiceGroup, id, text); }

void HostRequest(int32_t width, int32_t operation, uint32_t offset, uint32_t count,
                 const char* data) {
  Set(kAccessWidthControl, width);
  Set(kHostOperationControl, operation);
  Set(kHostOffsetControl, static_cast<int32_t>(offset));
  Set(kBlockCountControl, static_cast<int32_t>(count));
  SetData(kHostDataControl, data);
}

class PeekPokeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    host_ = PeekPokeTool().HostBuffer();
    std::memset(host_, 0xEE, cPeekPoke::kHostBufferBytes);
    for (int32_t id : {kHostOperationControl, kHardwareOperationControl, kHostOffsetControl,
                       kHardwareOffsetControl, kAccessWidthControl, kMemorySpaceControl,
                       kBlockCountControl})
      Set(id, 0);
  }
  uint8_t* host_ = nullptr;
};

TEST_F(PeekPokeControls, HostPokesChangeExactlyTheBytesOfTheirWidth) {
  struct Case {
    int32_t width, operation;
    uint32_t offset, count;
    const char* data;
    std::vector<uint8_t> expected;  // from the offset on; the next byte stays 0xEE
    const char* shown;
  } cases[] = {
      {0, 1, 16, 0, "A5", {0xA5}, "A5"},
      {1, 1, 16, 0, "BEEF", {0xEF, 0xBE}, "BEEF"},
      {2, 1, 16, 0, "12345678", {0x78, 0x56, 0x34, 0x12}, "12345678"},
      {0, 1, 16, 0, "1234", {0x34}, "34"},  // a byte poke keeps the low byte
      {0, 2, 16, 3, "7F", {0x7F, 0x7F, 0x7F}, "7F"},
      {1, 2, 16, 3, "0102", {0x02, 0x02, 0x02, 0x01}, "0102"},
  };
  for (const Case& c : cases) {
    std::memset(host_, 0xEE, cPeekPoke::kHostBufferBytes);
    HostRequest(c.width, c.operation, c.offset, c.count, c.data);
    PressControlById(kServiceGroup, kExecutePeekPokeControl);
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(host_[c.offset + i], c.expected[i]) << c.data << " byte " << i;
    EXPECT_EQ(host_[c.offset + c.expected.size()], 0xEE) << c.data;
    EXPECT_EQ(host_[c.offset - 1], 0xEE) << c.data;
    EXPECT_EQ(Data(kHostDataControl), c.shown);
  }
}

TEST_F(PeekPokeControls, HostPeeksShowTwoFourOrEightDigits) {
  const uint8_t bytes[] = {0x0A, 0x0B, 0x0C, 0x0D};
  std::memcpy(host_ + 40, bytes, sizeof bytes);
  Set(kHostOffsetControl, 40);
  struct Case {
    int32_t width;
    const char* shown;
  } cases[] = {{0, "0A"}, {1, "0B0A"}, {2, "0D0C0B0A"}};
  for (const Case& c : cases) {
    Set(kAccessWidthControl, c.width);  // choosing the width peeks at once
    EXPECT_EQ(Data(kHostDataControl), c.shown);
    EXPECT_EQ(PeekPokeDataDigits(), static_cast<int32_t>(std::strlen(c.shown)));
    SetData(kHostDataControl, "00");
    ASSERT_TRUE(ExecutePeekPoke());
    EXPECT_EQ(Data(kHostDataControl), c.shown);
  }
}

TEST_F(PeekPokeControls, AccessesOutsideTheHostBufferOrWithBadDataAreRefused) {
  constexpr uint32_t kEnd = cPeekPoke::kHostBufferBytes;
  struct Case {
    int32_t width, operation;
    uint32_t offset, count;
    const char* data;
  } cases[] = {
      {2, 1, kEnd - 3, 0, "11223344"},  // a 32-bit poke past the end
      {1, 0, kEnd - 1, 0, "00"},        // a 16-bit peek past the end
      {0, 2, kEnd - 4, 5, "55"},        // a block running past the end
      {0, 1, 0, 0, "XYZ"},              // no hex number
      {0, 1, 0, 0, "12G4"},
      {0, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::memset(host_, 0xEE, cPeekPoke::kHostBufferBytes);
    HostRequest(c.width, c.operation, c.offset, c.count, c.data);
    EXPECT_FALSE(ExecutePeekPoke()) << c.offset << " " << c.data;
    for (size_t i = 0; i < cPeekPoke::kHostBufferBytes; ++i)
      ASSERT_EQ(host_[i], 0xEE) << c.data << " at " << i;
  }
  // An offset beyond the buffer never reaches the control.
  Set(kHostOffsetControl, static_cast<int32_t>(kEnd));
  EXPECT_LT(GetControlInt(kServiceGroup, kHostOffsetControl), static_cast<int32_t>(kEnd));
}

class PeekPokeHardwareControls : public PeekPokeControls {
 protected:
  static constexpr int32_t kSlot = 2;
  void SetUp() override {
    PeekPokeControls::SetUp();
    saved_ = g_pSlotWindows[kSlot];
    savedAddress_ = g_ScopeAddressTable[kSlot];
    g_ScopeAddressTable[kSlot] = 0x500000;  // mapped
    window_.assign(kSlotWindowStandInBytes / 4 + 4, 0xEEEEEEEE);
    g_pSlotWindows[kSlot] = reinterpret_cast<uint8_t*>(window_.data());
    Set(kMemorySpaceControl, 1 + kSlot);  // the regions follow the slots
  }
  void TearDown() override {
    g_pSlotWindows[kSlot] = saved_;
    g_ScopeAddressTable[kSlot] = savedAddress_;
  }
  std::vector<uint32_t> window_;
  uint8_t* saved_ = nullptr;
  uint32_t savedAddress_ = 0;
};

TEST_F(PeekPokeHardwareControls, WordsAtTheWindowPlusTheOffsetWithEightDigits) {
  window_[5] = 0x00C0FFEE;
  Set(kAccessWidthControl, 0);  // the hardware is read in words whatever the width
  Set(kHardwareOffsetControl, 20);
  ASSERT_TRUE(ExecutePeekPoke());
  EXPECT_EQ(Data(kHardwareDataControl), "00C0FFEE");
  EXPECT_EQ(PeekPokeDataDigits(), 8);

  Set(kHardwareOperationControl, 1);
  Set(kHardwareOffsetControl, static_cast<int32_t>(kSlotWindowStandInBytes - 4));
  SetData(kHardwareDataControl, "DEADBEEF");
  ASSERT_TRUE(ExecutePeekPoke());
  EXPECT_EQ(window_[kSlotWindowStandInBytes / 4 - 1], 0xDEADBEEFu);
  EXPECT_EQ(window_[kSlotWindowStandInBytes / 4], 0xEEEEEEEEu);

  // Past the window's end: refused, nothing written.
  Set(kHardwareOffsetControl, static_cast<int32_t>(kSlotWindowStandInBytes - 2));
  EXPECT_FALSE(ExecutePeekPoke());
  EXPECT_EQ(window_[kSlotWindowStandInBytes / 4], 0xEEEEEEEEu);
  // A host peek does not happen in hardware space: the host field keeps its text.
  SetData(kHostDataControl, "77");
  Set(kHostOffsetControl, 1);
  EXPECT_EQ(Data(kHostDataControl), "77");
}

}  // namespace peek_poke_controls_test
