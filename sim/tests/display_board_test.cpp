#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/device/mmio.h"
#include "platform/device/mmio_stamps.h"
#include "platform/os/clock.h"
#include "platform/os/zeroed_memory.h"
#include "sim/display_board.h"
#include "sim/scope_device.h"

namespace display_board_test {

namespace mmio = plat::mmio;
using Board = sim::cDisplayBoard;

class DisplayBoardTest : public ::testing::Test {
 public:
  void SetUp() override {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    ASSERT_TRUE(device);
    window = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
  }
  template <class T>
  void Store(uint32_t offset, T value) {
    mmio::Store(reinterpret_cast<volatile T*>(window + offset), value);
  }
  template <class T>
  T Load(uint32_t offset) {
    return mmio::Load(reinterpret_cast<volatile T*>(window + offset));
  }
  static uint32_t FrameWord(uint32_t x, uint32_t y) { return 4 * (x * 1024 + y); }
  // Two pixels, (8, 3) and (9, 3), start with these planes; the protect word and plane value are
  // set as the instrument sets them.
  void Fixture(uint32_t a, uint32_t b, uint16_t protect, uint16_t value) {
    Store<uint16_t>(Board::kRegProtect, 0);
    Store<uint32_t>(FrameWord(8, 3), a);
    Store<uint32_t>(FrameWord(9, 3), b);
    Store<uint16_t>(Board::kRegProtect, protect);
    Store<uint16_t>(Board::kRegPlaneValue, value);
  }
  uint32_t P(uint32_t x, uint32_t y) { return device->DisplayBoard().Pixel(x, y); }

  plat::clock::VirtualClock clock;
  std::shared_ptr<sim::ScopeDevice> device;
  uint8_t* window = nullptr;
};

void Blit(DisplayBoardTest& t, uint8_t code, uint16_t x, uint16_t width, uint16_t y,
          uint16_t length) {
  t.Store<uint8_t>(Board::kRegBlitCode, code);
  t.Store<uint16_t>(Board::kRegBlitX, x);
  t.Store<uint16_t>(Board::kRegBlitWidth, width);
  t.Store<uint16_t>(Board::kRegBlitY, y);
  t.Store<uint16_t>(Board::kRegBlitLength, length);
}

// Each drawing path on two neighbouring pixels that hold the grid plane (0x4000), drawing the
// waveform planes 0x0007, with a protect word that keeps the grid plane and with one that frees
// every plane.
TEST_F(DisplayBoardTest, DrawingPathsObeyTheProtectWord) {
  constexpr uint16_t kKeepGrid = 0x4000;
  constexpr uint16_t kFree = 0x0000;
  struct Case {
    const char* what;
    uint16_t protect;
    std::function<void(DisplayBoardTest&)> draw;
    uint32_t expect8, expect9;
  };
  auto pixel = [](DisplayBoardTest& t) { t.Store<uint32_t>(FrameWord(8, 3), 0x0007); };
  auto packed = [](uint32_t mask) {
    return [mask](DisplayBoardTest& t) {
      t.Store<uint32_t>(Board::kRegRasterOp, 5);
      t.Store<uint32_t>(Board::kPackedPort + 1 * 0x8000 + 4 * 3, mask);  // columns 8-15, row 3
    };
  };
  auto single = [](DisplayBoardTest& t) { t.Store<uint32_t>(Board::kPixelPort + 4 * 9, 3); };
  const Case cases[] = {
      {"pixel", kKeepGrid, pixel, 0x4007, 0x4000},
      {"pixel, free", kFree, pixel, 0x0007, 0x4000},
      {"packed 0xFEFE", kKeepGrid, packed(0xFEFE), 0x4007, 0x4000},
      {"packed 0xFEFE, free", kFree, packed(0xFEFE), 0x0007, 0x4000},
      {"packed 0x0101", kKeepGrid, packed(0x0101), 0x4000, 0x4007},
      {"packed 0x0101, free", kFree, packed(0x0101), 0x4000, 0x0007},
      {"single pixel", kKeepGrid, single, 0x4000, 0x4007},
      {"single pixel, free", kFree, single, 0x4000, 0x0007},
      {"blit 1", kKeepGrid, [](DisplayBoardTest& t) { Blit(t, 1, 9, 0, 3, 0); }, 0x4000, 0x4007},
      {"blit 1, free", kFree, [](DisplayBoardTest& t) { Blit(t, 1, 9, 0, 3, 0); }, 0x4000, 0x0007},
      {"blit 2", kKeepGrid, [](DisplayBoardTest& t) { Blit(t, 2, 8, 2, 3, 0); }, 0x4007, 0x4007},
      {"blit 2, free", kFree, [](DisplayBoardTest& t) { Blit(t, 2, 8, 1, 3, 0); }, 0x0007, 0x4000},
      {"blit 3", kKeepGrid, [](DisplayBoardTest& t) { Blit(t, 3, 0, 0, 0, 511); }, 0x4007, 0x4007},
      {"blit 3, free", kFree, [](DisplayBoardTest& t) { Blit(t, 3, 0, 0, 0, 511); }, 0x0007, 0x0007},
  };
  for (const Case& c : cases) {
    Fixture(0x4000, 0x4000, c.protect, 0x0007);
    c.draw(*this);
    EXPECT_EQ(P(8, 3), c.expect8) << c.what;
    EXPECT_EQ(P(9, 3), c.expect9) << c.what;
  }
}

TEST_F(DisplayBoardTest, ColumnClearClearsThePlaneValuesPlanesOutsideTheProtectWord) {
  for (const uint16_t protect : {uint16_t{0x4000}, uint16_t{0x0000}}) {
    Fixture(0x4005, 0x4005, 0, 0x4007);  // clear the waveform planes and the grid plane
    Store<uint32_t>(FrameWord(8, 700), 0x8001);
    Store<uint16_t>(Board::kRegProtect, protect);
    Store<uint32_t>(Board::kColumnClearPort + 4 * 8, 0);
    EXPECT_EQ(P(8, 3), protect == 0x4000 ? 0x4000u : 0u) << protect;
    EXPECT_EQ(P(8, 700), 0x8000u);  // the whole column; other planes stay
    EXPECT_EQ(P(9, 3), 0x4005u);    // other columns are untouched
  }
}

TEST_F(DisplayBoardTest, EngineIsIdleAndTheScanLineFollowsTheFrame) {
  EXPECT_EQ(Load<uint8_t>(Board::kRegStatus) & Board::kStatusIdle, Board::kStatusIdle);
  const uint16_t first = Load<uint16_t>(Board::kRegScanLine);
  EXPECT_LT(first, 1024);
  clock.AdvanceNs(Board::kFramePeriodNs / 2);
  const uint16_t half = Load<uint16_t>(Board::kRegScanLine);
  EXPECT_LT(half, 1024);
  EXPECT_NE(half, first);
  clock.AdvanceNs(Board::kFramePeriodNs / 2);
  EXPECT_NEAR(Load<uint16_t>(Board::kRegScanLine), first, 1);
}

TEST_F(DisplayBoardTest, ControllerAcknowledgesAndClearsUpdatePendingWithinAFrame) {
  uint8_t* page = reinterpret_cast<uint8_t*>(device->SharedPage().data());
  page[0x00] = 5;  // generation
  page[0x08] = 1;  // update pending
  page[0x18] = 1;  // busy
  device->Poll();  // no frame has passed yet
  EXPECT_EQ(page[0x08], 1);
  device->AdvanceClock(clock, 17);
  EXPECT_EQ(page[0x04], 5);
  EXPECT_EQ(page[0x08], 0);
  EXPECT_EQ(page[0x18], 0);
}

// Every drawing path moves the change stamps of exactly the columns whose words it changed; a
// drawing that changes nothing, and every read, leave them.
TEST_F(DisplayBoardTest, ChangeStampsMoveForTheColumnsADrawingChanged) {
  constexpr uint32_t kColumnsSeen = 24;
  auto stamps = [&] {
    std::vector<uint64_t> out(kColumnsSeen);
    EXPECT_TRUE(mmio::LoadBlockStamps(reinterpret_cast<volatile uint32_t*>(window), 512,
                                      kColumnsSeen, 1024, out.data()));
    return out;
  };
  struct Case {
    const char* what;
    std::function<void(DisplayBoardTest&)> draw;
    std::vector<uint32_t> moved;  // columns
  };
  auto packed = [](uint32_t mask) {
    return [mask](DisplayBoardTest& t) {
      t.Store<uint32_t>(Board::kRegRasterOp, 5);
      t.Store<uint32_t>(Board::kPackedPort + 1 * 0x8000 + 4 * 3, mask);  // columns 8-15, row 3
    };
  };
  const Case cases[] = {
      {"pixel", [](DisplayBoardTest& t) { t.Store<uint32_t>(FrameWord(8, 3), 0x0007); }, {8}},
      {"pixel to the same word", [](DisplayBoardTest& t) { t.Store<uint32_t>(FrameWord(9, 3), 0x4000); }, {}},
      {"byte of a pixel", [](DisplayBoardTest& t) { t.Store<uint8_t>(FrameWord(9, 3) + 1, 0x41); }, {9}},
      {"pixel below the visible rows", [](DisplayBoardTest& t) { t.Store<uint32_t>(FrameWord(5, 900), 1); }, {5}},
      {"packed 0xFEFE", packed(0xFEFE), {8}},
      {"packed 0x0F0F", packed(0x0F0F), {12, 13, 14, 15}},
      {"single pixel", [](DisplayBoardTest& t) { t.Store<uint32_t>(Board::kPixelPort + 4 * 9, 3); }, {9}},
      {"blit 1", [](DisplayBoardTest& t) { Blit(t, 1, 9, 0, 3, 0); }, {9}},
      {"blit 2", [](DisplayBoardTest& t) { Blit(t, 2, 7, 3, 0, 10); }, {7, 8, 9}},
      {"blit 3", [](DisplayBoardTest& t) { Blit(t, 3, 0, 0, 3, 0); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                      10, 11, 12, 13, 14, 15, 16, 17,
                                                                      18, 19, 20, 21, 22, 23}},
      {"column clear", [](DisplayBoardTest& t) { t.Store<uint32_t>(Board::kColumnClearPort + 4 * 8, 0); }, {8}},
      {"column span", [](DisplayBoardTest& t) {
         mmio::FillWords(reinterpret_cast<volatile uint32_t*>(t.window + FrameWord(20, 0)), 5, 30, 1);
       }, {20}},
      {"row span", [](DisplayBoardTest& t) {
         mmio::FillWords(reinterpret_cast<volatile uint32_t*>(t.window + FrameWord(2, 50)), 6, 3, 1024);
       }, {2, 3, 4}},
      {"reads", [](DisplayBoardTest& t) {
         t.Load<uint32_t>(FrameWord(8, 3));
         uint32_t words[8];
         mmio::LoadWords(reinterpret_cast<volatile uint32_t*>(t.window + FrameWord(8, 0)), words, 8);
       }, {}},
  };
  for (const Case& c : cases) {
    Fixture(0x4000, 0x4000, 0, 0x0007);
    // Columns 0-23 hold the plane value in row 0 and the grid plane in row 3 and below.
    for (uint32_t x = 0; x < kColumnsSeen; ++x) {
      Store<uint32_t>(FrameWord(x, 0), 0x0007);
      for (uint32_t y : {3u, 50u, 900u}) Store<uint32_t>(FrameWord(x, y), 0x4000);
    }
    const std::vector<uint64_t> before = stamps();
    c.draw(*this);
    const std::vector<uint64_t> after = stamps();
    std::vector<uint32_t> moved;
    for (uint32_t x = 0; x < kColumnsSeen; ++x)
      if (after[x] != before[x]) moved.push_back(x);
    EXPECT_EQ(moved, c.moved) << c.what;
  }
  // Only spans that lie in one column of the frame buffer have a stamp.
  uint64_t stamp[2];
  auto at = [&](uint32_t offset) { return reinterpret_cast<volatile uint32_t*>(window + offset); };
  EXPECT_FALSE(mmio::LoadBlockStamps(at(FrameWord(3, 1000)), 48, 1, 1024, stamp));
  EXPECT_FALSE(mmio::LoadBlockStamps(at(Board::kRegStatus), 1, 1, 1024, stamp));
  EXPECT_FALSE(mmio::LoadBlockStamps(at(FrameWord(1023, 1000)), 48, 1, 1024, stamp));
  uint32_t plain[4] = {};
  EXPECT_FALSE(mmio::LoadBlockStamps(plain, 4, 1, 4, stamp));
}

TEST_F(DisplayBoardTest, FrameDumpShowsThePixels) {
  Store<uint32_t>(FrameWord(2, 5), 0x8000);
  const auto frame = device->DisplayBoard().DumpFrame();
  ASSERT_EQ(frame.size(), 640u * 512u);
  EXPECT_EQ(frame[2 * 512 + 5], 0x8000u);
  EXPECT_EQ(frame[2 * 512 + 6], 0u);
}

// Spans of words (the display mirror's column reads, the drawing's column and row runs) against
// the same accesses made word by word, on two boards that see the same writes.
TEST_F(DisplayBoardTest, SpansDoWhatSingleWordsDo) {
  auto other = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000002"});
  ASSERT_TRUE(other);
  uint8_t* words = reinterpret_cast<uint8_t*>(other->DisplayWindow().data());
  auto at = [](uint8_t* base, uint32_t offset) {
    return reinterpret_cast<volatile uint32_t*>(base + offset);
  };
  auto both = [&](uint32_t offset, uint16_t value) {
    Store<uint16_t>(offset, value);
    mmio::Store(reinterpret_cast<volatile uint16_t*>(words + offset), value);
  };
  struct Run {
    uint32_t x, y, count, stride;  // stride in words: 1 a column run, 1024 a row run
    uint16_t protect, value;
  };
  const Run runs[] = {
      {0, 0, 512, 1, 0x0000, 0x4000},      // a whole column, nothing kept
      {5, 100, 40, 1, 0x4000, 0x0007},     // a column run that keeps the grid plane
      {0, 200, 640, 1024, 0x0000, 0x0101}, // a whole row
      {30, 101, 50, 1024, 0xFFF8, 0x00FF}, // a row run over the column run, most planes kept
      {639, 1000, 24, 1, 0x0000, 0x1234},  // the end of the last column, past the visible rows
      {7, 7, 1, 1, 0x00F0, 0xFFFF},        // one word
  };
  for (const Run& r : runs) {
    both(Board::kRegProtect, r.protect);
    const uint32_t first = FrameWord(r.x, r.y);
    mmio::FillWords(at(window, first), r.value, r.count, r.stride);
    for (uint32_t i = 0; i < r.count; ++i)
      mmio::Store(at(words, first + 4 * i * r.stride), static_cast<uint32_t>(r.value));
  }
  EXPECT_EQ(device->DisplayBoard().DumpFrame(), other->DisplayBoard().DumpFrame());

  // Reads: frame-buffer spans, and a span that runs from the frame buffer into the registers
  // beyond it (the packed port reads as plain words) and one over the status registers.
  struct Read {
    uint32_t offset, count;
  };
  for (const Read& r : {Read{FrameWord(5, 90), 80}, Read{FrameWord(0, 0), 1024},
                        Read{Board::kFrameBufferEnd - 16, 8}, Read{Board::kRegStatus - 4, 6}}) {
    std::vector<uint32_t> span(r.count), single(r.count);
    mmio::LoadWords(at(window, r.offset), span.data(), r.count);
    for (uint32_t i = 0; i < r.count; ++i) single[i] = mmio::Load(at(window, r.offset + 4 * i));
    EXPECT_EQ(span, single) << "offset " << r.offset;
  }
  // Blocks of rows from neighbouring columns (the mirror's read), the last one the frame's end.
  for (const Read& r : {Read{FrameWord(4, 95), 3}, Read{FrameWord(630, 0), 10}}) {
    constexpr uint32_t kRows = 20;
    std::vector<uint32_t> blocks(kRows * r.count), single(kRows * r.count);
    mmio::LoadWordBlocks(at(window, r.offset), blocks.data(), kRows, r.count, 1024);
    for (uint32_t c = 0; c < r.count; ++c)
      for (uint32_t i = 0; i < kRows; ++i)
        single[c * kRows + i] = mmio::Load(at(window, r.offset + 4 * (c * 1024 + i)));
    EXPECT_EQ(blocks, single) << "offset " << r.offset;
  }
}

// The model keeps the frame words in tiles of its own: words on both sides of a tile's edges, in
// the rows below the visible frame and in the columns beyond the screen are each their own word.
TEST_F(DisplayBoardTest, FrameWordsAcrossTheStoresTilesKeepTheirOwnValues) {
  Store<uint16_t>(Board::kRegProtect, 0);
  const struct {
    uint32_t x, y;
  } at[] = {{0, 0},     {15, 63},   {16, 63},   {15, 64}, {16, 64},    {1, 0},
            {639, 511}, {639, 1023}, {640, 0}, {1023, 1023}, {100, 700}, {17, 65}};
  uint32_t value = 0x10001;
  for (const auto& p : at) Store<uint32_t>(FrameWord(p.x, p.y), value++);
  value = 0x10001;
  for (const auto& p : at) EXPECT_EQ(Load<uint32_t>(FrameWord(p.x, p.y)), value++) << p.x << "," << p.y;
  EXPECT_EQ(Load<uint32_t>(FrameWord(2, 0)), 0u);
  EXPECT_EQ(Load<uint32_t>(FrameWord(16, 65)), 0u);
}

// A model made over a window whose frame buffer already holds words shows them.
TEST(DisplayBoardWindow, WordsTheWindowHeldBeforeTheModelAreItsFrame) {
  constexpr size_t kWindowBytes = Board::kRegTimerValue + 4;
  plat::ZeroedBytes window = plat::AllocateZeroed(kWindowBytes);
  ASSERT_NE(window, nullptr);
  const auto put = [&](uint32_t x, uint32_t y, uint32_t word) {
    std::memcpy(window.get() + 4 * (x * 1024 + y), &word, sizeof word);
  };
  put(3, 7, 0x12345);
  put(700, 2, 5);
  Board board(std::span<std::byte>(reinterpret_cast<std::byte*>(window.get()), kWindowBytes));
  EXPECT_EQ(board.Pixel(3, 7), 0x12345u);
  EXPECT_EQ(board.Read32(4 * (700 * 1024 + 2)), 5u);
  EXPECT_EQ(board.Pixel(3, 8), 0u);
}

}  // namespace display_board_test
