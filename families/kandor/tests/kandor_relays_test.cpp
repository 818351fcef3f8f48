// The Kandor relays: the channel table and its setter, the relay states by name, the coil and
// hold fields in both layouts, and the actuation counts listed by input, kept in the NVRAM
// records across a new set of objects.
#include "families/kandor/kandor_relays.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/scope_timer.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "core/options.h"
#include "families/kandor/tests/kandor_test_window.h"

namespace kandor_relays_test {

using namespace Kandor;

// The parameter is the board revision handed to the map. Make and Free are kept apart from SetUp
// and TearDown so that a test can rebuild the relay objects over the same register memory.
class KandorRelays : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    Make();
  }
  // The timer table is global, so its timers are stopped while the counter is still installed.
  // Otherwise a coil pulse left running could reach into the next test.
  void TearDown() override {
    Free();
    for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
  }
  // Free takes the objects down in the reverse of this order. The records are given the display
  // window's bytes, which belong to the map and so outlive the relay objects.
  void Make() {
    CreateRelayRecords(map.display.bytes);
    CreateHoldRelays();
    CreatePulseRelays();
    CreateRelayTables();
  }
  void Free() {
    DeleteRelayTables();
    DeletePulseRelays();
    DeleteHoldRelays();
    DeleteRelayRecords();
  }
  // Lets the coil pulses end.
  void EndPulses() { fake_timer::Advance(counter, g_ScopeTimerTable, 0.02); }
  // Reduces a register to one field's bits, so a field counts as fully driven when the result
  // equals its mask.
  uint16_t Bits(const sFieldSpot& s) { return map.acq.U16(s.reg) & s.mask; }

  fake_timer::FakeCounter counter;
  kandor_test::Map map{GetParam()};
};

TEST_P(KandorRelays, SettingAChannelDrivesItsFieldsInTheBoardsLayout) {
  const sChannelFields& f = ChannelFieldLayout(GetParam(), 2);
  // Relay number 0 addresses the channel's three relays together, while 1 to 3 pick a single one.
  SetChannelRelay(2, 1, 0);
  // The coils of state 1 are pulsed, the hold relay's field follows the state.
  EXPECT_EQ(Bits(f.impSelCoil1), f.impSelCoil1.mask);
  EXPECT_EQ(Bits(f.impSelCoil0), 0);
  EXPECT_EQ(Bits(f.atten25Coil1), f.atten25Coil1.mask);
  EXPECT_EQ(Bits(f.atten10), f.atten10.mask);
  EndPulses();
  EXPECT_EQ(Bits(f.impSelCoil1), 0) << "coils released at pulse end";
  EXPECT_EQ(Bits(f.atten25Coil1), 0);
  EXPECT_EQ(Bits(f.atten10), f.atten10.mask);

  const char* names[kRelayStates] = {};
  int32_t states[kRelayStates] = {};
  EXPECT_EQ(GetRelayStates(names, states), 3);
  for (int32_t c = 0; c < kChannels; ++c)
    for (int32_t k = 0; k < kRelaysPerChannel; ++k) {
      // The lists run channel by channel, so channel 2 takes the entries from 2 x
      // kRelaysPerChannel on, and the untouched channels report kNotSet.
      const int32_t i = c * kRelaysPerChannel + k;
      EXPECT_STREQ(names[i], kRelayNames[k]);
      EXPECT_EQ(states[i], c == 2 ? 1 : cRelay::kNotSet) << i;
    }

  SetChannelRelay(2, 0, 3);
  // Relay numbers start at one but the table index at zero, so relay 3 is entry [2].
  EXPECT_EQ(gChannelRelays[2][2]->GetState(), 0);
  EXPECT_EQ(Bits(f.atten10), 0);
  EXPECT_EQ(gChannelRelays[2][0]->GetState(), 1) << "only relay 3";
}

TEST_P(KandorRelays, RelayNumbersAndChannelsOutsideTheTableAreIgnored) {
  struct Case {
    int32_t channel, which;
  };
  // The cases go past both ends of the channel range and of the relay numbers. Number 5 is the
  // first refused, since 4 is still accepted and moves the channel's relays.
  for (const Case& c : {Case{4, 1}, Case{-1, 0}, Case{0, 5}, Case{0, -1}, Case{1000, 2}}) {
    SetChannelRelay(c.channel, 1, c.which);
    EndPulses();
  }
  for (int32_t ch = 0; ch < kChannels; ++ch)
    for (cRelay* r : gChannelRelays[ch]) EXPECT_EQ(r->GetState(), cRelay::kNotSet);
  EXPECT_EQ(map.acq.U16(kRegRelaysE), 0);
  EXPECT_EQ(map.acq.U16(kRegCoilsG), 0);
}

TEST_P(KandorRelays, CountsAreListedByInputAndKeptInTheRecords) {
  // Number 4 moves all three relays once, and the later call moves "Imp Sel" alone, so its count
  // is 2 while the two attenuators stay at 1.
  SetChannelRelay(1, 1, 4);
  EndPulses();
  SetChannelRelay(1, 0, 1);
  EndPulses();
  gAcCouplingRelays[1]->Set(1);
  sRelayActuations a;
  ASSERT_TRUE(g_pInputRelays->Read(&a));
  EXPECT_EQ(a.perInput, 4);
  // The listing is grouped by input, so this is the start of channel 1's block. The stored records
  // are grouped by kind instead, which puts this same count in record 4 x 1 + 1 = 5.
  const int32_t slot = kRelayBlock * 1;
  EXPECT_STREQ(a.names[slot + 0], "Imp Sel");
  EXPECT_STREQ(a.names[slot + 1], "25x Atten");
  EXPECT_STREQ(a.names[slot + 2], "10x Atten");
  EXPECT_STREQ(a.names[slot + 3], kAcCouplingName);
  EXPECT_EQ(a.counts[slot + 0], 2u);
  EXPECT_EQ(a.counts[slot + 1], 1u);
  EXPECT_EQ(a.counts[slot + 2], 1u);
  EXPECT_EQ(a.counts[slot + 3], 1u);
  EXPECT_EQ(a.counts[0], 0u);
  // Record 4 x kind + channel: "Imp Sel" is kind 1.
  EXPECT_EQ(map.display.U32(kRelayRecordStart + kRelayRecordBytes * (4 * kImpSelKind + 1)), 2u);

  // Only the objects are replaced and the map's memory is left as it was, so the new set must pick
  // its counts up from there.
  Free();
  Make();
  ASSERT_TRUE(g_pInputRelays->Read(&a));
  EXPECT_EQ(a.counts[slot + 0], 2u) << "the counts live in the records";
  EXPECT_EQ(a.counts[slot + 3], 1u);
}

INSTANTIATE_TEST_SUITE_P(Revisions, KandorRelays, ::testing::Values(0, 1));

}  // namespace kandor_relays_test
