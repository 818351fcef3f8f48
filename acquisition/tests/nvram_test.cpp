// NVRAM cells and streams over the display board's window: one byte cell in the low byte of each
// word, reached through the register access hook; streams keep their transfers inside their
// region.
#include "acquisition/nvram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/tests/nvram_test_window.h"
#include "platform/device/mmio.h"

namespace nvram_test {

class NvRamTest : public ::testing::Test {
 protected:
  cNvRamTestWindow nvram;
  volatile uint8_t* At(uint32_t offset) { return nvram.Window() + offset; }
};

TEST_F(NvRamTest, CellKIsTheLowByteOfTheKthWord) {
  cMonolNvRamStream stream(At(0x8C0044), At(0x8C006C));
  EXPECT_EQ(stream.Size(), 10u);
  const uint8_t bytes[4] = {1, 2, 3, 0xAB};
  stream.Write(bytes, 4);
  EXPECT_EQ(nvram.Word(0x8C0050), 0xABu);
  EXPECT_EQ(nvram.Word(0x8C0044), 1u);
  // A cell write touches only its byte of the word.
  std::memset(nvram.Window() + 0x8C0054, 0xEE, 4);
  stream.WriteAt("\x07", 1, 4);
  EXPECT_EQ(nvram.Word(0x8C0054), 0xEEEEEE07u);
  cMonolNvRam cell(At(0x8C0054));
  EXPECT_EQ(cell.Read(), 7);
  cell.Write(0x1234);  // the low 8 bits
  EXPECT_EQ(nvram.Word(0x8C0054), 0xEEEEEE34u);
}

TEST_F(NvRamTest, CursorAndChecksum) {
  cMonolNvRamStream stream(At(0x8C0100), At(0x8C0140));
  const uint8_t cells[3] = {0x80, 0x90, 0x10};
  stream.WriteAt(cells, 3, 0);
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_EQ(stream.Checksum(3), 0x20);
  uint8_t buffer[4];
  stream.Read(buffer, 4);
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_EQ(buffer[1], 0x90);
  stream.ReadAt(buffer, 2, 1);
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_EQ(buffer[0], 0x90);
  EXPECT_EQ(stream.Checksum(3), 0x20);  // whatever the cursor
  stream.Rewind();
  EXPECT_EQ(stream.Tell(), 0);
}

// Counts and indexes that run past the region are clamped to it: nothing outside is read or
// written, the cursor stops at the end, and cells asked for past the end read as 0.
TEST_F(NvRamTest, TransfersStayInsideTheRegion) {
  std::memset(nvram.Window() + 0x8C0110, 0x55, 16);  // the words after a 4-cell stream
  cMonolNvRamStream stream(At(0x8C0100), At(0x8C0110));
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    size_t count;
    size_t index;
  };
  const Case writes[] = {
      {"past the end", 8, 2}, {"starting outside", 4, 4}, {"far outside", 3, ~size_t{0}}};
  for (const Case& c : writes) stream.WriteAt(data, c.count, c.index);
  for (uint32_t w = 0x8C0110; w < 0x8C0120; w += 4) EXPECT_EQ(nvram.Word(w), 0x55555555u) << w;
  stream.Rewind();
  stream.Write(data, 3);
  stream.Write(data + 3, 5);
  EXPECT_EQ(stream.Tell(), 4);
  for (uint32_t w = 0x8C0110; w < 0x8C0120; w += 4) EXPECT_EQ(nvram.Word(w), 0x55555555u) << w;

  uint8_t buffer[8];
  std::memset(buffer, 0xCC, sizeof buffer);
  stream.ReadAt(buffer, 8, 2);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8),
            (std::vector<uint8_t>{3, 4, 0, 0, 0, 0, 0, 0}));
  std::memset(buffer, 0xCC, sizeof buffer);
  stream.Read(buffer, 2);  // the cursor is at the end already
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_EQ(stream.Checksum(1000), static_cast<uint8_t>(1 + 2 + 3 + 4));
  // A stream whose end lies before its start holds nothing.
  cMonolNvRamStream empty(At(0x8C0110), At(0x8C0100));
  EXPECT_EQ(empty.Size(), 0u);
  empty.Write(data, 4);
  EXPECT_EQ(empty.Tell(), 0);
  EXPECT_EQ(nvram.Word(0x8C0110), 0x55555555u);
}

// On a simulated board every cell access is one byte access through the hook.
class CountingModel final : public plat::mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t offset) override {
    reads.push_back(offset);
    return static_cast<uint8_t>(offset);
  }
  uint16_t Read16(uint32_t) override { return ++wide, 0; }
  uint32_t Read32(uint32_t) override { return ++wide, 0; }
  void Write8(uint32_t offset, uint8_t value) override { writes.push_back({offset, value}); }
  void Write16(uint32_t, uint16_t) override { ++wide; }
  void Write32(uint32_t, uint32_t) override { ++wide; }
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint8_t>> writes;
  int wide = 0;
};

TEST_F(NvRamTest, ASimulatedWindowSeesOneByteAccessPerCell) {
  auto model = std::make_shared<CountingModel>();
  const uint32_t id =
      plat::mmio::AddWindow(At(kNvRamWindowStart), kNvRamWindowEnd - kNvRamWindowStart, model);
  ASSERT_NE(id, 0u);
  g_pNvSerialStream->Write("AB", 2);
  uint8_t buffer[2];
  g_pNvSerialStream->ReadAt(buffer, 2, 1);
  g_pNvStartupMarker->Write(0x5A);
  plat::mmio::RemoveWindow(id);
  const uint32_t serial = kNvSerialStart - kNvRamWindowStart;
  EXPECT_EQ(
      model->writes,
      (std::vector<std::pair<uint32_t, uint8_t>>{
          {serial, 'A'}, {serial + 4, 'B'}, {kNvStartupMarkerCell - kNvRamWindowStart, 0x5A}}));
  EXPECT_EQ(model->reads, (std::vector<uint32_t>{serial + 4, serial + 8}));
  EXPECT_EQ(buffer[1], static_cast<uint8_t>(serial + 8));
  EXPECT_EQ(model->wide, 0);
}

TEST(DisplayNvRam, NoWindowMakesNoObjects) {
  CreateDisplayNvRam(nullptr);
  EXPECT_EQ(g_pNvRamStream, nullptr);
  EXPECT_EQ(g_pNvSerialStream, nullptr);
  EXPECT_EQ(g_pNvStartupMarker, nullptr);
}

// The debug readers: each keeps its own address and value; addresses that are not cells are
// refused.
TEST_F(NvRamTest, WordReadersKeepTheirOwnAddressAndValue) {
  nvram.Window()[0x8C0034] = 0x5A;
  nvram.Window()[0x8C0044] = 'S';
  EXPECT_EQ(ReadNvRamWordAt(0, 0x8C0034), 0x5Au);
  EXPECT_EQ(ReadNvRamWordAt(1, 0x8C0044), uint32_t{'S'});
  nvram.Window()[0x8C0034] = 0x00;
  EXPECT_EQ(ReadNvRamWord(0), 0u) << "read again at its current address";
  EXPECT_EQ(GetNvRamWordValue(1), uint32_t{'S'});
  EXPECT_EQ(GetNvRamWordAddress(2), kNvRamWindowStart);

  struct Case {
    int32_t reader;
    uint32_t address;
  } refused[] = {{1, 0x8C0045},     {1, kNvRamWindowStart - 4}, {1, kNvRamWindowEnd},
                 {1, 0xFFFFFFFC},   {3, 0x8C0034},              {-1, 0x8C0034}};
  for (const Case& c : refused) {
    EXPECT_EQ(ReadNvRamWordAt(c.reader, c.address), 0u) << c.reader << " " << c.address;
    EXPECT_EQ(GetNvRamWordAddress(1), 0x8C0044u) << "the address stays";
  }
  EXPECT_EQ(ReadNvRamWord(5), 0u);
}

TEST(NvRamWordReaders, WithoutTheNvRamObjectsNothingIsRead) {
  CreateDisplayNvRam(nullptr);
  EXPECT_EQ(ReadNvRamWordAt(0, 0x8C0034), 0u);
  EXPECT_EQ(ReadNvRamWord(0), 0u);
}

}  // namespace nvram_test
