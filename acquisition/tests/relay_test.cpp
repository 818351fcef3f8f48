/*
 * Checks how hold and pulse relays drive their coil latches, count their switches and keep their
 * settling timers going. The latches write to plain memory and log into one shared list, the
 * switch counters live in byte arrays, and a fake counter moves the global timer table forward, so
 * no board is needed. A typical test sets a relay, advances the time and compares the log, the
 * count and the timers. The fixture installs the counter and the hardware flag before a relay is
 * set, and stops the timers before it takes the counter away.
 */
#include "acquisition/relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/nvram.h"
#include "acquisition/relay_actuations.h"
#include "acquisition/scope_timer.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "core/options.h"
#include "platform/os/thread.h"

namespace relay_test {

struct Write {
  std::string latch;
  unsigned short value;
  bool operator==(const Write& o) const { return latch == o.latch && value == o.value; }
};
// The latches share this log, so a comparison covers the order of writes across two coils as well
// as their values. Tests clear it before the step they look at.
std::vector<Write> g_writes;

// A one-bit coil latch over a word of memory that logs what it is written with.
class LoggingLatch : public cLatchBits<unsigned short> {
 public:
  // Bases are built before members: at this point word_ and shadow_ have addresses but not yet
  // their zeros.
  explicit LoggingLatch(std::string name)
      : cLatchBits<unsigned short>(&word_, &shadow_, 1, 0), name_(std::move(name)) {}
  unsigned short Write(unsigned short value) override {
    const unsigned short v = cLatchBits<unsigned short>::Write(value);
    g_writes.push_back({name_, v});
    return v;
  }

 private:
  unsigned short word_ = 0;
  unsigned short shadow_ = 0;
  std::string name_;
};

class MemoryStream : public cNvRamCellStream {
 public:
  MemoryStream() : cNvRamCellStream(kCells) {}
  uint8_t ReadCell(size_t k) override { return cells[k]; }
  void WriteCell(size_t k, uint8_t value) override {
    cells[k] = value;
    ++writes;
  }
  static constexpr size_t kCells = 8;
  uint8_t cells[kCells] = {};
  int writes = 0;
};

// The fixture's timer set holds this id alone, so Settling() does not see the pulse timer.
constexpr int32_t kSettleTimer = 5;
constexpr int32_t kPulseTimer = 6;
constexpr double kSettle = 2e-3;
constexpr double kPulse = 1e-3;

class RelayTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_writes.clear();
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    // The pulse timer's callback is a plain function without arguments, so PulseEnd finds the
    // fixture through this pointer.
    self = this;
  }
  void TearDown() override {
    // The table is global and outlives the fixture, while the counter is a member of it. A test
    // may end in the middle of a pulse, so the timers are stopped while the counter is still
    // installed; Stop also clears a timer's busy word.
    for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
    self = nullptr;
  }
  static void PulseEnd() { self->pulse.EndPulse(); }

  void Advance(double seconds) { fake_timer::Advance(counter, g_ScopeTimerTable, seconds); }
  // AreAllExpired is 0 while a timer of the set runs or is held busy, so this is also true during
  // a pulse.
  bool Settling() { return g_ScopeTimerTable.AreAllExpired(timers) == 0; }

  static inline RelayTest* self = nullptr;
  fake_timer::FakeCounter counter;
  // Members are built in the order they are declared: the timer set, streams and latches have to
  // stay above the relays that are given them.
  sSignalSet timers = TimerSet().Add(kSettleTimer);
  MemoryStream holdCount, pulseCount;
  LoggingLatch coil{"coil"}, latchA{"A"}, latchB{"B"};
  cHoldRelay hold{timers, kSettle, &coil, 1, &holdCount};
  cPulseRelay pulse{timers, kSettle, kPulse, kPulseTimer, PulseEnd, &latchA, &latchB, 1,
                    &pulseCount};
};

TEST_F(RelayTest, HoldRelayDrivesItsCoilOncePerChange) {
  struct Step {
    int32_t state;
    std::vector<Write> writes;  // this step's latch writes
    uint32_t count;             // the counter after it
  };
  const Step steps[] = {
      {0, {{"coil", 0}}, 1},  // the first Set(0) drives the coil: the state starts unset
      {0, {}, 1},             // the stored state: nothing written, nothing counted
      {1, {{"coil", 1}}, 2},
      {1, {}, 2},
      {0, {{"coil", 0}}, 3},
  };
  for (const Step& s : steps) {
    g_writes.clear();
    EXPECT_EQ(hold.Set(s.state), s.state);
    EXPECT_EQ(g_writes, s.writes) << s.state;
    EXPECT_EQ(hold.GetSwitchCount(), s.count) << s.state;
  }
}

TEST_F(RelayTest, HoldRelayWithOtherPolarityWritesTheComplement) {
  // With polarity 0, state 1 writes 0 and state 0 writes 1. The new relay starts unset, so its
  // first Set drives the coil whatever the state.
  cHoldRelay inverted{timers, kSettle, &coil, 0, &holdCount};
  for (int32_t state : {1, 0}) {
    g_writes.clear();
    inverted.Set(state);
    EXPECT_EQ(g_writes, (std::vector<Write>{{"coil", static_cast<unsigned short>(!state)}}));
  }
}

TEST_F(RelayTest, HoldRelayStartsItsSettlingTimers) {
  hold.Set(1);
  EXPECT_TRUE(Settling());
  // 1.8 ms of the 2 ms have passed here; the next step brings it to 2.2 ms.
  Advance(kSettle * 0.9);
  EXPECT_TRUE(Settling());
  Advance(kSettle * 0.2);
  EXPECT_FALSE(Settling());
}

TEST_F(RelayTest, WithoutHardwarePulseRelayIgnoresSetAndHoldRelayStillSwitches) {
  g_HwPresent = 0;
  EXPECT_EQ(pulse.Set(1), 1);
  // Set hands back the requested state even when it is ignored, so only GetState tells that
  // nothing was switched.
  EXPECT_EQ(pulse.GetState(), cRelay::kNotSet);
  EXPECT_EQ(pulse.GetSwitchCount(), 0u);
  EXPECT_TRUE(g_writes.empty());

  EXPECT_EQ(hold.Set(1), 1);
  EXPECT_EQ(g_writes, (std::vector<Write>{{"coil", 1}}));
  EXPECT_EQ(hold.GetSwitchCount(), 1u);
  // IsEnabled looks at the table itself. Settling() would be of no use here, as timers count as
  // expired without hardware.
  EXPECT_TRUE(g_ScopeTimerTable.IsEnabled(kSettleTimer));
}

TEST_F(RelayTest, PulseDrivesBThenAAndTheEndRestsBothCoils) {
  struct Case {
    int32_t polarity;
    int32_t state;
    std::vector<Write> pulse;
    std::vector<Write> rest;
  };
  // With polarity 1, B gets the state and A its complement; polarity 0 swaps the two. At rest both
  // coils hold the complement of the polarity.
  const Case cases[] = {
      {1, 1, {{"B", 1}, {"A", 0}}, {{"B", 0}, {"A", 0}}},
      {1, 0, {{"B", 0}, {"A", 1}}, {{"B", 0}, {"A", 0}}},
      {0, 1, {{"B", 0}, {"A", 1}}, {{"B", 1}, {"A", 1}}},
      {0, 0, {{"B", 1}, {"A", 0}}, {{"B", 1}, {"A", 1}}},
  };
  for (const Case& c : cases) {
    MemoryStream count;
    // A new relay and counter for each case: the state starts unset, so Set always pulses and the
    // count ends at 1. No callback is given, because the test ends the pulse itself.
    cPulseRelay relay{timers, kSettle, kPulse, kPulseTimer, nullptr, &latchA, &latchB,
                      c.polarity, &count};
    g_writes.clear();
    relay.Set(c.state);
    EXPECT_EQ(g_writes, c.pulse) << c.polarity << " " << c.state;
    EXPECT_TRUE(relay.IsPulsing());
    g_writes.clear();
    relay.EndPulse();
    EXPECT_EQ(g_writes, c.rest) << c.polarity << " " << c.state;
    EXPECT_FALSE(relay.IsPulsing());
    EXPECT_EQ(relay.GetSwitchCount(), 1u);
  }
}

TEST_F(RelayTest, SettlingRunsFromThePulseStartUntilTheSettleTimeAfterItsEnd) {
  pulse.Set(1);
  EXPECT_TRUE(Settling());  // held while the coil is pulsed
  Advance(kPulse * 0.5);
  EXPECT_TRUE(Settling());
  EXPECT_TRUE(pulse.IsPulsing());
  // Now at 1.1 ms, past the pulse's end at 1 ms. The settling runs on to about 3 ms: still on at
  // 2.9 ms, which a settling counted from the pulse's start would not be, and over at 3.3 ms.
  Advance(kPulse * 0.6);  // the pulse timer falls due: EndPulse
  EXPECT_FALSE(pulse.IsPulsing());
  EXPECT_TRUE(Settling());
  Advance(kSettle * 0.9);
  EXPECT_TRUE(Settling());
  Advance(kSettle * 0.2);
  EXPECT_FALSE(Settling());
}

TEST_F(RelayTest, SecondSetDuringAPulseWaitsForItsEnd) {
  pulse.Set(1);
  ASSERT_TRUE(pulse.IsPulsing());
  std::atomic<bool> started{false}, done{false};
  std::thread second([&] {
    started = true;
    pulse.Set(0);
    done = true;
  });
  while (!started) std::this_thread::yield();
  // Gives the second thread time to reach its wait inside Set. If it is slower than that, done is
  // still false and the check below holds all the same.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  // The second thread writes no latch until the pulse ends, so the log can be cleared from here.
  g_writes.clear();
  pulse.EndPulse();
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < watchdog) std::this_thread::yield();
  ASSERT_TRUE(done.load());
  second.join();
  // The pulse's rest writes come before the second switch's.
  EXPECT_EQ(g_writes, (std::vector<Write>{{"B", 0}, {"A", 0}, {"B", 0}, {"A", 1}}));
  EXPECT_EQ(pulse.GetSwitchCount(), 2u);
}

TEST_F(RelayTest, CounterIsLittleEndianInCellsZeroToThreeAndWraps) {
  struct Case {
    uint32_t preset;
    uint8_t after[4];
  };
  const Case cases[] = {
      {0x12345678u, {0x79, 0x56, 0x34, 0x12}},
      {0x000000FFu, {0x00, 0x01, 0x00, 0x00}},
      {0xFFFFFFFFu, {0x00, 0x00, 0x00, 0x00}},
  };
  // Only a change of state is counted, so the state alternates from case to case; the first Set(0)
  // counts because the relay starts unset.
  int32_t state = 0;
  for (const Case& c : cases) {
    hold.SetSwitchCount(c.preset);
    EXPECT_EQ(hold.GetSwitchCount(), c.preset);
    hold.Set(state);
    state = !state;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(holdCount.cells[i], c.after[i]) << c.preset << " " << i;
    EXPECT_EQ(holdCount.cells[4], 0);  // nothing past the count
  }
}

// The input relays' counts as the acquisition interface hands them on: each input's relays in
// its block of five with their names, read from the relays' own counters; a preset reaches the
// counters of its input only; a sixth relay of an input is not listed.
TEST_F(RelayTest, TheInputRelaysHandOnTheirCountsByInput) {
  sRelayActuations none;
  EXPECT_FALSE(cInputRelays().Read(&none));
  EXPECT_EQ(none.perInput, 0);

  MemoryStream streams[3];
  LoggingLatch coilA{"a"}, coilB{"b"}, coilC{"c"};
  cHoldRelay impedance0{timers, kSettle, &coilA, 1, &streams[0]};
  cHoldRelay atten0{timers, kSettle, &coilB, 1, &streams[1]};
  cHoldRelay impedance3{timers, kSettle, &coilC, 1, &streams[2]};
  cInputRelays relays;
  relays.Add(0, "Imp Sel", &impedance0);
  relays.Add(0, "10x Atten", &atten0);
  relays.Add(3, "Imp Sel", &impedance3);
  // A relay's slot is its input times five plus its place in the order of adding. Input 3 owns
  // slots 15 to 19: "Imp Sel" takes 15 and four of these five take 16 to 19.
  for (int i = 0; i < kRelayBlock; ++i) relays.Add(3, "extra", &hold);  // the fifth fits, not more
  relays.Add(kRelayInputs, "nowhere", &hold);
  // Three changes, counting the first from the unset state.
  for (int32_t state : {1, 0, 1}) impedance0.Set(state);
  atten0.Set(1);
  // More than 16 bits can hold, so a count cut short on the way would show.
  impedance3.SetSwitchCount(70000);

  sRelayActuations r;
  ASSERT_TRUE(relays.Read(&r));
  EXPECT_EQ(r.perInput, kRelayBlock);
  const struct {
    int32_t slot;
    const char* name;
    uint32_t count;
  } listed[] = {{0, "Imp Sel", 3}, {1, "10x Atten", 1}, {2, "", 0}, {15, "Imp Sel", 70000},
                {19, "extra", 0}, {5, "", 0}};
  for (const auto& l : listed) {
    EXPECT_STREQ(r.names[l.slot], l.name) << l.slot;
    EXPECT_EQ(r.counts[l.slot], l.count) << l.slot;
  }

  relays.Preset(0, 12345);
  EXPECT_EQ(impedance0.GetSwitchCount(), 12345u);
  EXPECT_EQ(atten0.GetSwitchCount(), 12345u);
  EXPECT_EQ(impedance3.GetSwitchCount(), 70000u);
}

}  // namespace relay_test
