// CAN frames from a builder that follows ISO 11898-1 (fields, CRC-15 by polynomial division,
// bit stuffing), decoded back to their fields; CRC and stuff errors; short frames.
#include "analysis/serial/can_decode.h"

#include <cstdio>

#include "analysis/serial/tests/can_frame_builder.h"
#include "analysis/serial/tests/decode_test_support.h"

namespace can_decode_test {

using namespace serial_test;

std::string Text(const char* format, uint32_t value) {
  char t[48];
  std::snprintf(t, sizeof t, format, value);
  return t;
}

std::vector<std::string> Expected(const sCanFrame& f, uint32_t crc, bool crcGood = true) {
  std::vector<std::string> t;
  if (f.extended) {
    t = {Text("BaseID:%u", f.id >> 18), "SRR:1", "IDE:1", Text("ExtID:%u", f.id & 0x3FFFF),
         Text("RTR:%u", f.remote),      "r1:0",  "r0:0"};
  } else {
    t = {Text("ID:%u", f.id), Text("RTR:%u", f.remote), "IDE:0", "r0:0"};
  }
  t.push_back(Text("DLC:%u", f.dlc));
  if (!f.remote)
    for (size_t i = 0; i < std::min<size_t>(f.dlc, 8); ++i) t.push_back(Text("%X", f.data[i]));
  t.push_back(Text(crcGood ? "CRC:%u" : "CRC Error:%u", crc));
  t.push_back("CRC Del:1");
  return t;
}

class CanDecodeTest : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    g_CANDecode.UseGraphics(&graphics);
    UseScreen(20000, 80.0);
  }
  void TearDown() override {
    g_CANDecode.UseGraphics(nullptr);
    DecodeTest::TearDown();
  }
  std::vector<std::string> Decode(const std::string& bus) {
    Drawn().Clear();
    const std::vector<sSerialBit> bits = Frame(bus, 1.0, 1.0);
    g_CANDecode.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
    return Drawn().Texts();
  }
};

TEST_F(CanDecodeTest, FramesDecodeToTheirFields) {
  const sCanFrame frames[] = {
      {0x123, false, false, 2, {0x11, 0x22}},
      {0x000, false, false, 1, {0x00}},  // stuff bits all through
      {0x7EF, false, false, 3, {0xFF, 0xFF, 0x0F}},
      {0x1ABCDEF3, true, false, 3, {0xDE, 0xAD, 0x00}},
      {0x00000000, true, false, 0, {}},
      {0x123, false, false, 12, {1, 2, 3, 4, 5, 6, 7, 8}},  // 9-15 mean eight bytes
      {0x055, false, true, 4, {}},                          // a remote frame carries no data
      {0x1FFFFFFF, true, true, 8, {}},
  };
  for (const sCanFrame& f : frames) {
    const sBusFrame bus = Build(f);
    EXPECT_EQ(Decode(bus.bits), Expected(f, bus.crc)) << std::hex << f.id << " " << bus.bits;
  }
}

TEST_F(CanDecodeTest, AWrongCrcIsMarked) {
  const sCanFrame f{0x123, false, false, 2, {0x11, 0x22}, 0x0001};
  const sBusFrame bus = Build(f);
  EXPECT_EQ(Decode(bus.bits), Expected(f, bus.crc, false));
}

TEST_F(CanDecodeTest, ABrokenStuffRuleEndsTheFrameWithAMark) {
  const sCanFrame f{0x000, false, false, 1, {0x00}};
  sBusFrame bus = Build(f);
  ASSERT_GE(bus.stuffBits.size(), 3u);
  // The first stuff bit sent equal to the five before it: the ID cannot be read.
  std::string early = bus.bits;
  early[bus.stuffBits.front()] = early[bus.stuffBits.front() - 1];
  EXPECT_EQ(Decode(early), std::vector<std::string>{"Stuff Error"});
  // The last one: the fields before it stand, the mark is the last text.
  std::string late = bus.bits;
  late[bus.stuffBits.back()] = late[bus.stuffBits.back() - 1];
  const std::vector<std::string> texts = Decode(late);
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 5),
            (std::vector<std::string>{"ID:0", "RTR:0", "IDE:0", "r0:0", "DLC:1"}));
  EXPECT_EQ(texts.back(), "Stuff Error");
}

TEST_F(CanDecodeTest, ShortFrames) {
  EXPECT_EQ(Decode("010101010101"), std::vector<std::string>{"Invaid Frame"});
  // A frame cut inside its fields shows the fields it holds whole.
  const sCanFrame f{0x123, false, false, 2, {0x11, 0x22}};
  const sBusFrame bus = Build(f);
  const std::vector<std::string> all = Expected(f, bus.crc);
  for (size_t cut : {13u, 18u, 20u, 30u, 45u}) {
    const std::vector<std::string> texts = Decode(bus.bits.substr(0, cut));
    ASSERT_LE(texts.size(), all.size()) << cut;
    // Every text but a short last data word matches the whole frame's.
    for (size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i], all[i]) << cut;
  }
}

}  // namespace can_decode_test
