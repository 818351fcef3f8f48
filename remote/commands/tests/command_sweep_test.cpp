// Every header of the command set with awkward parameters, the way the fuzz target drives it
// (fuzz/cmd_fuzz_input.h): nothing crashes, nothing trips the sanitizers, and the session still
// answers afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cmd_fuzz_input.h"
#include "remote/tests/remote_test_support.h"
#include "settings/tests/control_test_kit.h"

namespace command_sweep_test {

class CommandSweep : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    settings_test::StartDatabase();
    // The front-panel keys are plain presses here: the sweep presses Run and Stop.
    for (int32_t id : {0, 1, 2, 3, 4, 5}) kit_.Momentary(43, id);
    kit_.Install();
    ASSERT_EQ(Start(), 0);
  }
  // The sweep leaves on whatever its headers switched on: roll mode among them, in which the
  // timebase goes no faster than 0.2 s/div. A reset leaves the instrument as the program's other
  // tests, which run after it in this process, expect it: its timebase takes a new scale again.
  void TearDown() override {
    EXPECT_EQ(Internal("*RST;*OPC?"), "1\n");
    for (const char* scale : {"2E-06", "5E-03"})
      EXPECT_EQ(Internal(std::string(":TIM:SCAL ") + scale + ";:TIM:SCAL?"),
                std::string(scale).replace(1, 0, ".00") + "\n");
    RemoteTest::TearDown();
  }
  settings_test::Kit kit_;
};

TEST_F(CommandSweep, EveryHeaderTakesAwkwardParametersWithoutHarm) {
  const char* const kParams[] = {
      "",
      "1E39",
      "-1E39",
      "9.9E37",
      "MAX",
      "MIN",
      "#H7FFFFFFF",
      "\"text\"",
      "#15abcde",
      "ON,OFF,1,2,3,4,5,6,7,8,9",
      "CHAN1,CHAN5",
      "-0.5",
      "1KHZ",
      "2MA",
      "NAN",
      "DEF",
      ",",
      "#0",
      "'x",
      "UP",
      "1.5E-320",
  };
  const size_t rows = CommandRows().size();
  uint32_t state = 12345;
  for (size_t r = 0; r < rows; ++r) {
    for (const char* p : kParams) {
      state = state * 1103515245u + 12345u;
      std::vector<uint8_t> input = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                                    static_cast<uint8_t>(state >> 16)};
      input.insert(input.end(), p, p + std::strlen(p));
      cmd_fuzz::RunOne(input.data(), input.size());
    }
  }
  EXPECT_EQ(Internal("*OPC?"), "1\n");
}

// The fuzz target's seeds (fuzz/corpus/cmd) run the same way.
TEST_F(CommandSweep, TheFuzzTargetsSeedsRunWithoutHarm) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CMD_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    cmd_fuzz::RunOne(input.data(), input.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
  EXPECT_EQ(Internal("*OPC?"), "1\n");
}

}  // namespace command_sweep_test
