#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "acquisition/board_timer.h"
#include "acquisition/scope_timer.h"
#include "core/options.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "sim/acquisition_board.h"
#include "sim/scope_device.h"

namespace acquisition_board_test {

namespace dev = plat::device;
namespace mmio = plat::mmio;
using Board = sim::cAcquisitionBoard;

class AcquisitionBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    ASSERT_TRUE(device);
    ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
    file = dev::Open(kScopeDeviceName);
    ASSERT_TRUE(file);
    uint32_t slots[7] = {};
    ASSERT_TRUE(dev::Control(file, IOCTL_SCOPE_GET_SLOT_ADDRESSES, nullptr, 0, slots, 28, nullptr));
    window = static_cast<uint8_t*>(dev::Resolve(slots[0], Board::kNvramCells));
    ASSERT_NE(window, nullptr);
    timerEvent = plat::Event::Create(false, false);
    keyEvent = plat::Event::Create(false, false);
    const uint32_t handles[2] = {dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)};
    ASSERT_TRUE(dev::Control(file, IOCTL_ACQ_SET_EVENTS, handles, 8, nullptr, 0, nullptr));
    ASSERT_TRUE(dev::Control(file, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, nullptr));
  }
  void TearDown() override {
    dev::Close(file);
    dev::Unregister(kScopeDeviceName);
  }

  volatile uint32_t* Reg(uint32_t offset) {
    return reinterpret_cast<volatile uint32_t*>(window + offset);
  }
  uint32_t Load(uint32_t offset) { return mmio::Load(Reg(offset)); }
  void Store(uint32_t offset, uint32_t value) { mmio::Store(Reg(offset), value); }
  uint32_t Raw(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, window + offset, 4);
    return v;
  }
  // Loads the counter the way the instrument does (a pulse on the load bit), then runs it.
  void LoadAndRun(uint32_t ticks) {
    Store(Board::kRegTimerCount, ticks);
    Store(Board::kRegTimerControl, 0);
    Store(Board::kRegTimerControl, 2);
    Store(Board::kRegTimerControl, 0);
    Store(Board::kRegTimerControl, 1);
  }
  void EnableTimerInterrupt() {
    Store(Board::kRegInterruptEnable, Load(Board::kRegInterruptEnable) | Board::kIrqTimer);
  }
  // The timer words the driver's interrupt routine queued (its deferred calls run first).
  int PopTimerWords() {
    device->FlushDeferred();
    int n = 0;
    uint32_t w;
    while (dev::Control(file, IOCTL_ACQ_POP_TIMER, nullptr, 0, &w, 4, nullptr)) ++n;
    return n;
  }

  plat::clock::VirtualClock clock;
  std::shared_ptr<sim::ScopeDevice> device;
  dev::FileHandle file;
  uint8_t* window = nullptr;
  std::shared_ptr<plat::Event> timerEvent;
  std::shared_ptr<plat::Event> keyEvent;
};

TEST_F(AcquisitionBoardTest, BringUpClearsStatusAndTurnsKeysOn) {
  EXPECT_EQ(Load(Board::kRegBoardStatus), 0u);
  EXPECT_EQ(Load(Board::kRegInterruptEnable) & Board::kIrqKey, Board::kIrqKey);
  EXPECT_EQ(Load(Board::kRegIdentity), 0x198u);
  Store(Board::kRegIdentity, 0);
  EXPECT_EQ(Load(Board::kRegIdentity), 0x198u);  // read only
}

TEST_F(AcquisitionBoardTest, CounterCountsDownAt2MHzOnThePlatformClock) {
  LoadAndRun(10'000);
  EXPECT_EQ(Load(Board::kRegTimerCounter), 10'000u);
  clock.Advance(2);
  EXPECT_EQ(Load(Board::kRegTimerCounter), 6'000u);
  Store(Board::kRegTimerControl, 0);  // stopped: it holds
  clock.Advance(1);
  EXPECT_EQ(Load(Board::kRegTimerCounter), 6'000u);
  EXPECT_EQ(Load(Board::kRegTimerExpired), 0u);
}

// The clock that polls the board waits for a running timer's expiry rather than a whole poll
// period: the board says when the counter runs out, and nothing while no expiry is to come.
TEST_F(AcquisitionBoardTest, TheRunningTimerSaysWhenItRunsOut) {
  Board& board = device->AcquisitionBoard();
  EXPECT_FALSE(board.TimerDueNs().has_value());
  const uint64_t start = plat::clock::NowNs();
  LoadAndRun(10'000);  // 5 ms at 2 MHz
  ASSERT_TRUE(board.TimerDueNs().has_value());
  EXPECT_EQ(*board.TimerDueNs(), start + 5'000'000u);
  clock.Advance(2);
  EXPECT_EQ(*board.TimerDueNs(), start + 5'000'000u);  // counting on changes nothing
  Store(Board::kRegTimerControl, 0);                   // stopped
  EXPECT_FALSE(board.TimerDueNs().has_value());
  Store(Board::kRegTimerControl, 1);  // runs on with what was left
  ASSERT_TRUE(board.TimerDueNs().has_value());
  EXPECT_EQ(*board.TimerDueNs(), start + 2'000'000u + 3'000'000u);
  clock.Advance(3);
  Load(Board::kRegTimerCounter);  // expired
  EXPECT_FALSE(board.TimerDueNs().has_value());
}

TEST_F(AcquisitionBoardTest, OneTimerWordPerExpiry) {
  EnableTimerInterrupt();
  LoadAndRun(2'000);  // 1 ms
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 0);
  clock.Advance(1);
  device->Poll();
  device->FlushDeferred();
  EXPECT_TRUE(timerEvent->IsSet());
  EXPECT_EQ(Load(Board::kRegTimerExpired), 1u);
  EXPECT_EQ(Load(Board::kRegInterruptEnable) & Board::kIrqTimer, 0u);  // off until enabled again
  clock.Advance(5);
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 1);

  // The next tick, as the timer service starts it.
  Store(Board::kRegTimerExpired, 0);
  EnableTimerInterrupt();
  LoadAndRun(4'000);
  clock.Advance(1);
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 0);
  clock.Advance(1);
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 1);
}

// A settle wait may end the count at once: the timer expires with its one timer word, without
// the platform clock moving; a stopped counter, or one that already ran out, gives nothing.
TEST_F(AcquisitionBoardTest, RunningTheTimerOutExpiresItAtOnce) {
  struct sCase {
    const char* name;
    bool run;         // the counter was started
    bool ranOutFirst;  // ... and already ran out (its word taken)
    int words;        // the timer words the run-out adds
  };
  const sCase cases[] = {
      {"a running count", true, false, 1},
      {"a stopped count", false, false, 0},
      {"a count that ran out before", true, true, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Store(Board::kRegTimerExpired, 0);
    EnableTimerInterrupt();
    LoadAndRun(1'720'000);  // 0.86 s
    if (!c.run) Store(Board::kRegTimerControl, 0);
    if (c.ranOutFirst) {
      clock.Advance(860);
      device->Poll();
      EXPECT_EQ(PopTimerWords(), 1);
    }
    device->RunBoardTimerOut();
    EXPECT_EQ(PopTimerWords(), c.words);
    EXPECT_EQ(Load(Board::kRegTimerExpired), c.run ? 1u : 0u);
    EXPECT_FALSE(device->AcquisitionBoard().TimerDueNs().has_value());
    if (!c.run) EXPECT_EQ(Load(Board::kRegTimerCounter), 1'720'000u);  // it holds its count
  }
}

TEST_F(AcquisitionBoardTest, NoTimerWordWhileItsInterruptIsOff) {
  LoadAndRun(2'000);
  clock.Advance(3);
  device->Poll();
  EXPECT_EQ(Load(Board::kRegTimerExpired), 1u);
  EXPECT_EQ(Load(Board::kRegInterruptStatus) & Board::kIrqTimer, Board::kIrqTimer);
  EXPECT_EQ(PopTimerWords(), 0);
  EXPECT_FALSE(timerEvent->IsSet());
  // Writing ones clears pending bits: nothing is left to interrupt.
  Store(Board::kRegInterruptStatus, Board::kIrqTimer);
  EnableTimerInterrupt();
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 0);
}

// The instrument's board timer, as its timer service drives it, gets one word per tick.
TEST_F(AcquisitionBoardTest, TheBoardTimerOfTheInstrumentTicks) {
  auto timer = cHSTimerIF::OverWindow(window);
  for (int tick = 0; tick < 3; ++tick) {
    // A new count, then the interrupt on again (the count ends the last expiry).
    timer->Load(20'000);  // 10 ms
    timer->Start();
    timer->Reenable();
    clock.Advance(9);
    device->Poll();
    EXPECT_EQ(PopTimerWords(), 0) << tick;
    EXPECT_EQ(timer->IsExpired(), 0);
    clock.Advance(1);
    device->Poll();
    EXPECT_EQ(timer->IsExpired(), 1);
    EXPECT_EQ(timer->IsReady(), 0);  // the interrupt is off until it is enabled again
    EXPECT_EQ(PopTimerWords(), 1) << tick;
  }
}

// The first access after the counter ran out may be the instrument's, before the interrupt
// routine took the expiry (the routine runs once the board raised its line): stopping or running
// the counter must not end the expiry, or its tick is lost and the software timers due at it
// never expire.
TEST_F(AcquisitionBoardTest, AnExpiryOutlivesTheInstrumentsFirstAccessAfterIt) {
  auto timer = cHSTimerIF::OverWindow(window);
  const struct {
    const char* access;
    void (*first)(cHSTimerIF&);
  } cases[] = {
      {"stop", [](cHSTimerIF& t) { t.Stop(); }},
      {"run", [](cHSTimerIF& t) { t.Start(); }},
      {"clear the run bit", [](cHSTimerIF& t) { t.ClearRun(); }},
      {"read the counter", [](cHSTimerIF& t) { t.ReadCounter(); }},
  };
  for (const auto& c : cases) {
    timer->Reenable();
    timer->Load(2'000);  // 1 ms
    timer->Start();
    clock.Advance(1);  // run out; nobody has looked at the board yet
    c.first(*timer);
    EXPECT_EQ(PopTimerWords(), 1) << c.access;
    EXPECT_EQ(timer->IsExpired(), 1) << c.access;
    EXPECT_EQ(timer->IsReady(), 0) << c.access << ": the routine switched the interrupt off";
  }
  // A new count ends the expiry: turning the interrupt on again raises nothing more.
  timer->Load(2'000);
  timer->Reenable();
  device->Poll();
  EXPECT_EQ(PopTimerWords(), 0);
}

// A software timer the instrument starts expires through the board's counter: the board's word
// reaches the timer table as the hardware-event thread hands it over, and the timer's callback
// runs; the timer after it is armed from what is left.
TEST_F(AcquisitionBoardTest, ASoftwareTimerExpiresThroughTheBoardTimer) {
  static int fired;
  fired = 0;
  const int32_t hwPresent = g_HwPresent.exchange(1);
  InstallBoardTimer(window);
  ASSERT_NE(g_pTimerIF, nullptr);
  EXPECT_EQ(Load(Board::kRegInterruptEnable) & Board::kIrqTimer, Board::kIrqTimer);
  auto handOver = [&] {
    device->FlushDeferred();
    int words = 0;
    uint32_t w;
    while (dev::Control(file, IOCTL_ACQ_POP_TIMER, nullptr, 0, &w, 4, nullptr)) {
      g_ScopeTimerTable.OnHardwareTick(w);
      ++words;
    }
    return words;
  };
  g_ScopeTimerTable.Start(6, 0.010, [] { ++fired; });
  g_ScopeTimerTable.Start(7, 0.030, [] { fired += 10; });
  clock.Advance(9);
  device->Poll();
  EXPECT_EQ(handOver(), 0);
  EXPECT_EQ(g_ScopeTimerTable.IsExpired(6), 0);
  clock.Advance(2);  // the counter runs a few microseconds longer: timers due together fire once
  device->Poll();
  EXPECT_EQ(handOver(), 1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(g_ScopeTimerTable.IsExpired(6), 1);
  EXPECT_EQ(g_ScopeTimerTable.IsExpired(7), 0);
  clock.Advance(19);
  device->Poll();
  EXPECT_EQ(handOver(), 0);
  clock.Advance(2);
  device->Poll();
  EXPECT_EQ(handOver(), 1);
  EXPECT_EQ(fired, 11);
  EXPECT_EQ(g_ScopeTimerTable.IsExpired(7), 1);
  RemoveBoardTimer();
  g_HwPresent = hwPresent;
}

TEST_F(AcquisitionBoardTest, InjectedKeySitsInTheKeyRegister) {
  EXPECT_TRUE(device->InjectKey(527));
  EXPECT_EQ(Load(Board::kRegKeyWord), 527u);
  EXPECT_TRUE(keyEvent->IsSet());
  uint32_t w = 0;
  ASSERT_TRUE(dev::Control(file, IOCTL_ACQ_POP_KEY, nullptr, 0, &w, 4, nullptr));
  EXPECT_EQ(w, 527u);
}

TEST_F(AcquisitionBoardTest, NvramPortWritesAndReadsCells) {
  Store(Board::kRegNvramAccess, 0xA5020123);
  Store(Board::kRegNvramAccess, 0xA5000123);
  EXPECT_EQ(device->AcquisitionBoard().NvramCells()[0x123], 0xA5);
  EXPECT_EQ(Load(Board::kRegNvramData), 0u);  // a write cycle leaves the data register
  Store(Board::kRegNvramAccess, 0x00030123);
  Store(Board::kRegNvramAccess, 0x00010123);
  EXPECT_EQ(Load(Board::kRegNvramData), 0xA5u);
  EXPECT_EQ(Raw(Board::kRegNvramData), 0xA5u);  // plain reads agree with hooked ones
  // Without a falling strobe no cycle happens; the top address bit is not part of the cell.
  Store(Board::kRegNvramAccess, 0x5A000200);
  EXPECT_EQ(device->AcquisitionBoard().NvramCells()[0x200], 0);
  Store(Board::kRegNvramAccess, 0x5A02FFFF);
  Store(Board::kRegNvramAccess, 0x5A00FFFF);
  EXPECT_EQ(device->AcquisitionBoard().NvramCells()[0x7FFF], 0x5A);
}

TEST_F(AcquisitionBoardTest, NarrowAccessesSeeTheirBytes) {
  mmio::Store(reinterpret_cast<volatile uint8_t*>(window + Board::kRegIdentity + 1), uint8_t{0});
  EXPECT_EQ(mmio::Load(reinterpret_cast<volatile uint16_t*>(window + Board::kRegIdentity)), 0x198);
  EXPECT_EQ(mmio::Load(reinterpret_cast<volatile uint8_t*>(window + Board::kRegIdentity + 1)), 1);
  Store(0x60, 0x11223344);
  mmio::Store(reinterpret_cast<volatile uint16_t*>(window + 0x62), uint16_t{0xAABB});
  EXPECT_EQ(Load(0x60), 0xAABB3344u);
}

}  // namespace acquisition_board_test
