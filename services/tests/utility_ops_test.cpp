/*
 * Exercises the helper operations in four groups: stored settings, the path chosen for a debug
 * file, the text commands for the probe bus, and the leap year rule. The settings and path tests
 * run on the temporary root fixture. The probe commands need no fixture, because they get a bus
 * double that records each transfer and answers with canned bytes. Most groups are tables, with
 * the input text printed on failure so that the broken row can be found.
 */
#include "services/utility_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry_values.h"
#include "settings/utility_controls.h"
#include "testing/temp_root.h"

namespace utility_ops_test {

class UtilityOpsTest : public vantor::testing::TempRootTest {};

TEST_F(UtilityOpsTest, MissingGpibAddressIsSevenAndWritesStay) {
  // This read has to come before the write, because the default is what an address that was never
  // stored reads as.
  EXPECT_EQ(ReadGpibAddress(), kDefaultGpibAddress);
  WriteGpibAddress(12);
  EXPECT_EQ(ReadGpibAddress(), 12u);
}

TEST_F(UtilityOpsTest, NotificationOffStoresOneInTheDisableValue) {
  // The first argument picks the software (true) or hardware (false) setting. The second is stored
  // inverted: notify false becomes 1 in a Disable value.
  WriteUpgradeNotify(true, false);
  DWORD stored = 0;
  ASSERT_TRUE(ReadOrCreateRegistryDword(stored, kUpgradeKey, "DisableSwNotify"));
  EXPECT_EQ(stored, 1u);
  EXPECT_FALSE(ReadUpgradeNotify(true));
  WriteUpgradeNotify(true, true);
  EXPECT_TRUE(ReadUpgradeNotify(true));
  WriteUpgradeNotify(false, false);
  ASSERT_TRUE(ReadOrCreateRegistryDword(stored, kUpgradeKey, "DisableHwNotify"));
  EXPECT_EQ(stored, 1u);
}

TEST_F(UtilityOpsTest, DebugFileGoesToTheDataFolderUnlessOnTheFloppy) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {{"log.txt", "C:\\scope\\data\\log.txt"},
               {"C:\\elsewhere\\gpib_err.txt", "C:\\scope\\data\\gpib_err.txt"},
               {"A:\\log.txt", "A:\\log.txt"},
               {"a:\\x\\log.txt", "A:\\x\\log.txt"}};
  for (const auto& c : cases) {
    std::string path;
    ASSERT_TRUE(DebugFilePath(c.name, &path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  std::string path;
  EXPECT_FALSE(DebugFilePath("", &path));
}

// One recorded transfer. For a write, count equals bytes.size(); for a read, bytes stays empty and
// count is the number of bytes asked for.
struct sBusCall {
  bool write;
  int32_t channel;
  uint32_t address;
  std::vector<uint8_t> bytes;
  size_t count;
};

// Both transfers report success, so a command that fails in these tests was refused by its own
// parsing or format check.
class RecordingBus : public cProbeBusAccess {
 public:
  bool Write(int32_t channel, uint32_t address, const std::vector<uint8_t>& bytes) override {
    calls.push_back({true, channel, address, bytes, bytes.size()});
    return true;
  }
  bool Read(int32_t channel, uint32_t address, size_t count, std::vector<uint8_t>* out) override {
    calls.push_back({false, channel, address, {}, count});
    *out = reply;
    // Cuts or zero-pads the canned reply to the size asked for, as the caller may rely on getting
    // exactly count bytes.
    out->resize(count);
    return true;
  }
  std::vector<sBusCall> calls;
  std::vector<uint8_t> reply;
};

TEST(ProbeCommands, WriteTokensTable) {
  const struct {
    const char* command;
    bool ok;
    uint32_t address;
    // Numbers go out low byte first: 0x1234 with count 2 gives 34 12, and 1.5 is the float
    // 0x3FC00000, sent as 00 00 C0 3F. Quoted text is cut to the count, so "abcdef" with 3 sends
    // abc.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"w 0x10 3 \"abcdef\"", true, 0x10, {'a', 'b', 'c'}},
      {"w 16 2 0x1234", true, 16, {0x34, 0x12}},
      {"w,16,1,-1", true, 16, {0xFF}},
      {"w 0x20 4 1.5", true, 0x20, {0x00, 0x00, 0xC0, 0x3F}},
      {"w 0x20 4", false, 0, {}},            // data missing
      {"w 0x20", false, 0, {}},              // count missing
      {"w", false, 0, {}},                   // address missing
      {"", false, 0, {}},                    // nothing
      {"w zz 1 1", false, 0, {}},            // address not a number
      {"w 0x20 1 \"open", false, 0, {}},     // unclosed quote
      {"w 0x20 9 0x1", false, 0, {}},        // an integer of more than 4 bytes
      {"w 0x20 1 word", false, 0, {}},       // data of no type
  };
  for (const auto& c : cases) {
    RecordingBus bus;
    EXPECT_EQ(RunProbeWriteCommand(c.command, 2, bus), c.ok) << c.command;
    if (!c.ok) {
      // A bad command must be refused before the bus is touched, so no partial write can reach the
      // probe.
      EXPECT_TRUE(bus.calls.empty()) << c.command;
      continue;
    }
    ASSERT_EQ(bus.calls.size(), 1u) << c.command;
    EXPECT_EQ(bus.calls[0].channel, 2);
    EXPECT_EQ(bus.calls[0].address, c.address) << c.command;
    EXPECT_EQ(bus.calls[0].bytes, c.bytes) << c.command;
  }
}

TEST(ProbeCommands, ReadFormatsTable) {
  const std::vector<uint8_t> text = {'A', 'B', 'C'}, minusTwo = {0xFE, 0xFF, 0xFF, 0xFF},
                             oneAndHalf = {0x00, 0x00, 0xC0, 0x3F};
  const struct {
    const char* command;
    int32_t format;
    std::vector<uint8_t> reply;
    bool ok;
    uint32_t address;
    const char* result;
  } cases[] = {{"r 0x10", 0, text, true, 0x10, "ABC"},
               {"r 16", 1, minusTwo, true, 16, "-2"},
               {"r 0x10", 2, minusTwo, true, 0x10, "0xfffffffe"},
               {"r 1", 3, oneAndHalf, true, 1, "1.5"},
               {"r", 1, minusTwo, false, 0, ""},
               {"r 0x10", 7, minusTwo, false, 0, ""}};
  for (const auto& c : cases) {
    RecordingBus bus;
    bus.reply = c.reply;
    std::string result;
    // The count of 3 suits the text row only. The numeric rows need four bytes whatever the count
    // says: 1.5 would lose its last byte, 0x3F, if the read were cut to three.
    EXPECT_EQ(RunProbeReadCommand(c.command, 1, c.format, 3, bus, &result), c.ok) << c.command;
    if (!c.ok) continue;
    EXPECT_EQ(result, c.result) << c.command << " " << c.format;
    EXPECT_EQ(bus.calls[0].address, c.address);
  }
}

TEST(UtilityOps, LeapYears) {
  for (int32_t y : {2000, 2004, 2400}) EXPECT_TRUE(IsLeapYear(y)) << y;
  // 1900 and 2100 divide by 100 but not by 400, so they are common years; 2000 divides by 400 and
  // is a leap year.
  for (int32_t y : {1900, 2001, 2100}) EXPECT_FALSE(IsLeapYear(y)) << y;
}

}  // namespace
