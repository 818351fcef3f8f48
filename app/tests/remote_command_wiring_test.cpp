// The remote commands' view of the attenuator test as the application wires it: a board that
// switches input relays has the test and answers each input's actuation counts; a board without
// relays (or no acquisition interface at all) has no test and no results.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_service.h"
#include "acquisition/relay_actuations.h"
#include "app/remote_command_wiring.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_acq_if.h"
#include "remote/commands/instrument_neighbours.h"

namespace remote_command_wiring_test {

// Relay k of input i has switched 100 i + k + 1 times; `perInput` relays an input.
class cRelayBoard : public cAcqIF {
 public:
  explicit cRelayBoard(int32_t perInput) : perInput_(perInput) {}
  bool GetRelayActuations(sRelayActuations* out) override {
    *out = {};
    out->perInput = perInput_;
    for (int32_t input = 0; input < kRelayInputs; ++input)
      for (int32_t k = 0; k < perInput_; ++k)
        out->counts[input * kRelayBlock + k] = static_cast<uint32_t>(100 * input + k + 1);
    // What lies past an input's relays in its block is no count of it.
    if (perInput_ < kRelayBlock) out->counts[perInput_] = kStray;
    return true;
  }
  static constexpr uint32_t kStray = 999999;

 private:
  int32_t perInput_;
};

class RemoteCommandWiring : public ::testing::Test {
 protected:
  void SetUp() override { InstallRemoteCommandContracts(); }
  void TearDown() override {
    g_pAcqIF = nullptr;
    InstallInstrumentCommandNeighbours(nullptr);
    InstallAcqServiceNeighbours(nullptr);
  }
};

TEST_F(RemoteCommandWiring, TheAttenuatorTestIsTheBoardsRelayCounts) {
  Velmar::cVelmarAcqIF velmar;
  cRelayBoard threeRelays(3), fiveRelays(kRelayBlock);
  using Rows = std::vector<std::vector<uint32_t>>;
  struct Case {
    const char* name;
    cAcqIF* board;
    bool hasTest;
    Rows rows;  // rows 0-4 when the test has results
  } cases[] = {
      {"no acquisition interface", nullptr, false, {}},
      {"a Velmar board has no relays", &velmar, false, {}},
      {"three relays an input",
       &threeRelays,
       true,
       {{1, 2, 3}, {101, 102, 103}, {201, 202, 203}, {301, 302, 303}, {}}},
      {"full blocks",
       &fiveRelays,
       true,
       {{1, 2, 3, 4, 5},
        {101, 102, 103, 104, 105},
        {201, 202, 203, 204, 205},
        {301, 302, 303, 304, 305},
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pAcqIF = c.board;
    cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
    EXPECT_EQ(n.HasAttenuatorTest(), c.hasTest);
    sAttenuatorTestResults results;
    results.rows[0] = {7};  // left from an earlier fetch
    ASSERT_EQ(n.AttenuatorTestResults(&results), c.hasTest);
    if (!c.hasTest) continue;
    for (int32_t row = 0; row < kAttenuatorTestRows; ++row)
      EXPECT_EQ(results.rows[row], c.rows[row]) << "row " << row;
  }
}

// The front-end register files the Pellow rows ask for go to the acquisition interface's
// front-end registers with the channel and the path; only a Tolvi instrument carries the chip,
// and the interface's non-zero answer is a failure.
class cFrontEndFiles : public cAcqIF {
 public:
  uint16_t ReadFrontEndReg(intptr_t, intptr_t channel, intptr_t path) override {
    return Note("read", channel, path);
  }
  uint16_t WriteFrontEndReg(intptr_t, intptr_t channel, intptr_t path) override {
    return Note("write", channel, path);
  }
  uint16_t answer = 0;
  std::vector<std::string> calls;

 private:
  uint16_t Note(const char* what, intptr_t channel, intptr_t path) {
    calls.push_back(std::string(what) + " " + std::to_string(channel) + " " +
                    *reinterpret_cast<const char* const*>(path));
    return answer;
  }
};

TEST_F(RemoteCommandWiring, ThePellowRowsReachTheFrontEndRegistersOnlyOnATolvi) {
  cFrontEndFiles board;
  g_pAcqIF = &board;
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  ASSERT_FALSE(g_InstrumentInfo.IsTolviModel());
  EXPECT_FALSE(n.StoreFrontEndRegisters(1, "C:\\a.txt")) << "not a Tolvi model";
  EXPECT_TRUE(board.calls.empty());
  g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsTolviModel());
  EXPECT_TRUE(n.StoreFrontEndRegisters(1, "C:\\a.txt"));
  EXPECT_TRUE(n.LoadFrontEndRegisters(2, "C:\\b.txt"));
  board.answer = 2;
  EXPECT_FALSE(n.LoadFrontEndRegisters(3, "C:\\c.txt"));
  EXPECT_EQ(board.calls, (std::vector<std::string>{"write 1 C:\\a.txt", "read 2 C:\\b.txt",
                                                   "read 3 C:\\c.txt"}));
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
}

}  // namespace remote_command_wiring_test
