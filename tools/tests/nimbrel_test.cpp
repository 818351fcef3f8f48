/*
 * Checks how a 16-byte calibration record with its checksum is read, verified and turned into the
 * status, date and temperature texts. The first tests call the library directly, with records
 * built by hand or read through a simulated register window. The later ones put a record into the
 * simulated instrument's profile on disk and run the program as a process, judging it by its
 * output and exit code. There the order matters: the configuration is written first, then the
 * profile, then the program is started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/root.h"
#include "sim/acquisition_board.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"
#include "tools/nimbrel/calibration_record.h"
#include "tools/tests/tool_test_support.h"

namespace nimbrel_test {
namespace {

using nimbrel::sRecord;

// The copy does not check lengths, so `bytes` must not be longer than the record's 16 bytes.
sRecord Record(std::vector<uint8_t> bytes, uint8_t checksum) {
  sRecord r;
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
  r.checksum = checksum;
  return r;
}

// Day, month, year byte and the temperature where the record holds them.
sRecord Dated(uint8_t day, uint8_t month, uint8_t year, float temperature) {
  sRecord r;
  r.bytes[4] = day;
  r.bytes[5] = month;
  r.bytes[6] = year;
  // Copied as raw bytes in the host's own float layout, into bytes 8 to 11.
  std::memcpy(r.bytes.data() + 8, &temperature, sizeof temperature);
  uint8_t sum = 0;
  for (uint8_t b : r.bytes) sum = static_cast<uint8_t>(sum + b);
  // Chosen so that the bytes and the checksum add up to 0x3F modulo 256. The sum is taken last,
  // because it has to cover the date and the temperature.
  r.checksum = static_cast<uint8_t>(0x3F - sum);
  return r;
}

TEST(NimbrelRecord, TheChecksumIsTheRestOf0x3F) {
  struct sCase {
    const char* name;
    sRecord record;
    bool valid;
  };
  // Bytes that add up to 0x40 need 0x3F - 0x40 = -1, which is 0xFF in a byte. Using the first and
  // the last byte shows that the sum spans the whole record. In the last row, sixteen times 0xFF
  // is 0xFF0, whose low byte 0xF0 leaves 0x4F, that is 0x3F + 16.
  std::vector<uint8_t> sumOf0x40(16, 0);
  sumOf0x40[0] = 0x20;
  sumOf0x40[15] = 0x20;
  const sCase cases[] = {
      {"zeros with 0x3F", Record(std::vector<uint8_t>(16, 0), 0x3F), true},
      {"zeros with 0", Record(std::vector<uint8_t>(16, 0), 0x00), false},
      {"sum 0x40 with 0xFF", Record(sumOf0x40, 0xFF), true},
      {"sum 0x40 with 0x3F", Record(sumOf0x40, 0x3F), false},
      {"sum past 256", Record(std::vector<uint8_t>(16, 0xFF), static_cast<uint8_t>(0x3F + 16)), true},
  };
  for (const sCase& c : cases) EXPECT_EQ(nimbrel::ChecksumValid(c.record), c.valid) << c.name;
}

TEST(NimbrelRecord, TheFieldsOfARecord) {
  struct sCase {
    const char* name;
    sRecord record;
    nimbrel::sFields fields;
  };
  // The year byte counts from 1960, so 43 gives 2003 and 50 gives 2010. Months count from 1, with
  // 3 as MAR and 12 as DEC.
  sRecord broken = Dated(31, 12, 43, 23.5f);
  // One flipped bit is enough to fail the check. The date and temperature bytes are still good,
  // yet their texts must stay empty.
  broken.checksum ^= 1;
  const sCase cases[] = {
      {"the last day of 2003", Dated(31, 12, 43, 23.5f), {"OK", "31 DEC 2003", "23.500000"}},
      {"March", Dated(7, 3, 43, -1.25f), {"OK", "7 MAR 2003", "-1.250000"}},
      {"month 0 is January", Dated(1, 0, 0, 0.0f), {"OK", "1 JAN 1960", "0.000000"}},
      {"a month past December shows its number", Dated(2, 13, 50, 20.0f),
       {"OK", "2 13 2010", "20.000000"}},
      {"a wrong checksum", broken, {"Check Sum Failed", "", ""}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const nimbrel::sFields f = nimbrel::Describe(c.record);
    EXPECT_EQ(f.status, c.fields.status);
    EXPECT_EQ(f.date, c.fields.date);
    EXPECT_EQ(f.temperature, c.fields.temperature);
  }
}

TEST(NimbrelRecord, EachByteIsACommandAStrobeAndARead) {
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::vector<uint32_t> reads;
  int pauses = 0;
  // The window hands back the low byte of the last value written, so each record byte shows which
  // command fetched it. The 0xABCD00 above it must be dropped by the reader. A read before any
  // write would find `writes` empty, so the strobe has to come first.
  const nimbrel::sWindowAccess window{
      [&](uint32_t offset, uint32_t value) { writes.emplace_back(offset, value); },
      [&](uint32_t offset) {
        reads.push_back(offset);
        return 0xABCD00u | static_cast<uint32_t>(writes.back().second & 0xFF);
      },
      [&] { ++pauses; }};
  const sRecord r = nimbrel::ReadRecord(window);
  // Seventeen bytes, 16 of the record and the checksum, take two writes each. The pair differs
  // only in bit 0x20000, set in the first write and clear in the second.
  ASSERT_EQ(writes.size(), 2u * 17u);
  EXPECT_EQ(writes[0], std::make_pair(0x140u, 0x37001u));
  EXPECT_EQ(writes[1], std::make_pair(0x140u, 0x17001u));
  // Codes 0x7001 to 0x7010 fetch the 16 record bytes and fill writes 0 to 31. The checksum comes
  // next, from 0x7012, which is why it reads back as 0x12.
  EXPECT_EQ(writes[32], std::make_pair(0x140u, 0x37012u)) << "0x7011 is skipped";
  EXPECT_EQ(writes[33], std::make_pair(0x140u, 0x17012u));
  EXPECT_EQ(reads, std::vector<uint32_t>(17, 0x144u));
  // Two pauses for each of the 17 bytes.
  EXPECT_EQ(pauses, 34);
  EXPECT_EQ(r.bytes[0], 0x01) << "the low byte of the data register";
  EXPECT_EQ(r.checksum, 0x12);
}

// The program as a process over the simulated instrument's profile.
class NimbrelProgram : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    root.WriteFile("platform.conf", "sim.board = velmar\nsim.model = 21\n");
    plat::config::Reload();
  }
  // A profile as the instrument leaves it, with `record` in its NVRAM.
  void WriteProfile(const sRecord& record) {
    const std::string folder = plat::RootPath("sim/velmar-21");
    {
      // The device is created only to lay out the profile folder. It goes out of scope before the
      // NVRAM file is replaced below, so nothing it writes while closing can overwrite the record.
      auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"}, folder);
      ASSERT_TRUE(device);
    }
    // One char per cell, all zero except the record's 16 bytes and the checksum cell.
    std::vector<char> cells(sim::cAcquisitionBoard::kNvramCells, 0);
    std::memcpy(cells.data() + nimbrel::kRecordFirstCell, record.bytes.data(), 16);
    cells[nimbrel::kChecksumCell] = static_cast<char>(record.checksum);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a program is started on it.
    std::ofstream(folder + "/acq-nvram.bin", std::ios::binary).write(cells.data(), cells.size());
  }
};

// A file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(NimbrelProgram, ShowsTheRecordTheInstrumentLastFlushed) {
  WriteProfile(Dated(31, 12, 43, 23.5f));
  const std::string cells = plat::RootPath("sim/velmar-21/acq-nvram.bin");
  // Taken before the run, so that the comparison afterwards shows any change the program made to
  // the cells.
  const std::string before = FileText(cells);
  const tool_test::sRun run = tool_test::RunTool("nimbrel", {});
  EXPECT_EQ(FileText(cells), before) << "the profile is only read";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Status: OK\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Cal Date: 31 DEC 2003\n"), std::string::npos);
  EXPECT_NE(run.output.find("Cal Temp: 23.500000\n"), std::string::npos);
}

TEST_F(NimbrelProgram, AWrongChecksumLeavesTheFieldsEmpty) {
  sRecord r = Dated(31, 12, 43, 23.5f);
  r.checksum ^= 0x80;
  WriteProfile(r);
  const tool_test::sRun run = tool_test::RunTool("nimbrel", {});
  EXPECT_NE(run.output.find("Status: Check Sum Failed\nCal Date: \nCal Temp: \n"),
            std::string::npos)
      << run.output;
}

// The configuration names a board, but no profile was written for it. The program reports this in
// its status text and still exits with 0.
TEST_F(NimbrelProgram, WithoutABoardTheDeviceIsNotFound) {
  const tool_test::sRun run = tool_test::RunTool("nimbrel", {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Status: Device not found\nCal Date: \nCal Temp: \n"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace nimbrel_test
