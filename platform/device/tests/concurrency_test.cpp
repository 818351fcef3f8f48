// The seam used from several threads at once, as the instrument does (GUI, timer, hardware-event
// and acquisition threads), with the sanitizers watching.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"
#include "platform/device/tests/fake_scope.h"
#include "platform/os/sync.h"

namespace {

namespace dev = plat::device;
namespace mmio = plat::mmio;

constexpr const char* kConcurrentScope = "\\\\.\\Scope0";

// Each test gets a fresh Scope, so its open and close counts start at 0. The fixture keeps its own
// reference to read them while the registry holds the device.
class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dev::Register(kConcurrentScope, scope)); }
  void TearDown() override { dev::Unregister(kConcurrentScope); }
  std::shared_ptr<fake::Scope> scope = std::make_shared<fake::Scope>();
};

// Holds one request inside the driver with kBlock and closes the handle under it. The handle must
// refuse new work at once, while the device's Close and the end of the mapping wait for the
// running request.
TEST_F(ConcurrencyTest, CloseDuringARunningRequestTakesEffectWhenItEnds) {
  dev::FileHandle f = dev::Open(kConcurrentScope);
  ASSERT_NE(f, nullptr);
  uint32_t page = 0;
  DWORD n = 0;
  ASSERT_TRUE(dev::Control(f, fake::kGetDisplayPage, nullptr, 0, &page, 4, &n));

  BOOL blockedResult = FALSE;
  std::thread caller([&] {
    DWORD got = 0;
    blockedResult = dev::Control(f, fake::kBlock, nullptr, 0, nullptr, 0, &got);
  });
  // Without this wait Close could run before the request has reached the driver, and the test
  // would check an ordinary close.
  ASSERT_EQ(plat::WaitFor(scope->entered, 30000), WAIT_OBJECT_0);

  EXPECT_TRUE(dev::Close(f));
  EXPECT_FALSE(f->IsOpen());
  EXPECT_EQ(scope->closes, 0);  // the running request still owns the handle
  // The mapping must outlive the Close call, since the running request may still be using it.
  EXPECT_NE(dev::Resolve(page, 4096), nullptr);
  uint32_t word = 0;
  EXPECT_FALSE(dev::Control(f, fake::kReadTicks, nullptr, 0, &word, 4, &n));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_HANDLE);

  // Lets the driver's wait end. The join then makes blockedResult readable here and guarantees
  // that the request, and with it the delayed close, is over.
  scope->release->Set();
  caller.join();
  EXPECT_TRUE(blockedResult);
  EXPECT_EQ(scope->closes, 1);
  EXPECT_EQ(dev::Resolve(page, 1), nullptr);
}

// Eight threads mix private and shared handles on one device. Threads only count failures, and the
// totals are checked after the join, when the numbers are exact.
TEST_F(ConcurrencyTest, ThreadsOpenRequestMapAndCloseTogether) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  dev::FileHandle shared = dev::Open(kConcurrentScope);
  ASSERT_NE(shared, nullptr);
  auto keyEvent = plat::Event::Create(false, false);
  auto timerEvent = plat::Event::Create(false, false);
  std::atomic<int> failures{0};
  std::vector<uint32_t> leftOver[kThreads];

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Own handle for a while, shared handle for the rest.
        dev::FileHandle own = dev::Open(kConcurrentScope);
        // Odd rounds use the thread's own handle and even rounds the shared one. The block index
        // below follows the same parity, so shared rounds map block 0 and own rounds block 1.
        const dev::FileHandle& f = (i % 2) ? own : shared;
        DWORD n = 0;
        uint32_t ticks = 0;
        if (!dev::Control(f, fake::kReadTicks, nullptr, 0, &ticks, 4, &n) ||
            ticks != fake::Scope::kTicks) {
          ++failures;
        }
        uint32_t index = static_cast<uint32_t>(i % 2);
        fake::sBufferInfo info{};
        if (!dev::Control(f, fake::kGetBlock, &index, 4, &info, sizeof info, &n) ||
            n != sizeof info) {
          ++failures;
          continue;
        }
        auto* words = dev::ResolveAs<uint32_t>(info.userAddress, info.size / 4);
        if (words == nullptr) {
          ++failures;
        } else {
          // Each thread writes its own word of the shared buffer.
          words[t] = static_cast<uint32_t>(i);
        }
        // A third of the mappings are removed by hand. Of the rest, those of the shared handle are
        // kept for the end: rounds with i % 6 equal to 2 or 4, which makes 50 of 150 per thread.
        // Those of an own handle go when it closes.
        if (i % 3 == 0) {
          if (!dev::Unmap(info.userAddress)) ++failures;
        } else if (f == shared) {
          leftOver[t].push_back(info.userAddress);
        }
        const uint32_t handles[2] = {dev::EventHandleValue(timerEvent),
                                     dev::EventHandleValue(keyEvent)};
        if (!dev::Control(f, fake::kSetEvents, handles, 8, nullptr, 0, &n)) ++failures;
        // Comes after kSetEvents, because the fake drops a word while it has no key event. The
        // loop below empties the queue for whichever thread gets there, so a thread may pop
        // another's word and the values are not checked.
        scope->RaiseKey(static_cast<uint32_t>(t));
        uint32_t word;
        while (dev::Control(f, fake::kPopKey, nullptr, 0, &word, 4, &n)) {
        }
        // Rounds 1, 5, 9 and so on close explicitly; in the others the handle closes when `own`
        // leaves scope. Both ways must reach the device exactly once.
        if (i % 4 == 1) dev::Close(own);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  // 8 * 150 own handles plus the shared one make 1201 opens. The shared handle is still open here,
  // so there are 1200 closes.
  EXPECT_EQ(scope->opens, kThreads * kRounds + 1);
  EXPECT_EQ(scope->closes, kThreads * kRounds);

  // Mappings made through the shared handle end with it.
  for (auto& list : leftOver) {
    for (uint32_t a : list) EXPECT_NE(dev::Resolve(a, 1), nullptr);
  }
  // The last reference to the shared handle, so this closes it and must remove the leftover
  // mappings.
  shared.reset();
  EXPECT_EQ(scope->closes, kThreads * kRounds + 1);
  for (auto& list : leftOver) {
    for (uint32_t a : list) EXPECT_EQ(dev::Resolve(a, 1), nullptr);
  }
}

// Answers each read with 0x5A and stores nothing, so a value that comes back as written did not
// pass through the model. The counters are atomic because several threads call the model at once.
class CountingModel : public mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t) override { return static_cast<uint8_t>(Read()); }
  uint16_t Read16(uint32_t) override { return static_cast<uint16_t>(Read()); }
  uint32_t Read32(uint32_t) override { return Read(); }
  void Write8(uint32_t, uint8_t) override { ++writes; }
  void Write16(uint32_t, uint16_t) override { ++writes; }
  void Write32(uint32_t, uint32_t) override { ++writes; }
  uint32_t Read() {
    ++reads;
    return 0x5A;
  }
  std::atomic<uint64_t> reads{0};
  std::atomic<uint64_t> writes{0};
};

// Checks that a change to the set of windows never sends a running access to the wrong place,
// neither from the stable window to memory nor from plain memory to a model.
TEST(MmioConcurrency, WindowsComingAndGoingNeverDivertAnotherWindowsAccesses) {
  // Pages: 0 and 4 churn (registered and removed over and over, widening and narrowing the span
  // of windows), 2 is a window that stays, 1 and 3 are plain memory inside that span.
  constexpr size_t kPage = 4096;
  auto memory = dev::Region::Create(5 * kPage);
  ASSERT_NE(memory, nullptr);
  std::byte* base = memory->data();
  auto stable = std::make_shared<CountingModel>();
  const uint32_t stableId = mmio::AddWindow(base + 2 * kPage, kPage, stable);
  ASSERT_NE(stableId, 0u);

  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::atomic<bool> stop{false};
  std::atomic<int> wrongReads{0};
  std::thread churn([&] {
    auto model = std::make_shared<CountingModel>();
    while (!stop.load()) {
      const uint32_t low = mmio::AddWindow(base, kPage, model);
      const uint32_t high = mmio::AddWindow(base + 4 * kPage, kPage, model);
      mmio::RemoveWindow(low);
      mmio::RemoveWindow(high);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads use separate words, at offsets 0 to 20 for the six of them, so the plain memory
      // checks see no other thread's writes.
      auto* reg = reinterpret_cast<volatile uint32_t*>(base + 2 * kPage + 4 * t);
      auto* plainInside = reinterpret_cast<volatile uint32_t*>(base + (t % 2 ? 3 : 1) * kPage +
                                                               4 * t);
      uint32_t plainOutside = 0;
      for (int i = 0; i < kRounds; ++i) {
        mmio::Store(reg, static_cast<uint32_t>(i));
        // If both accesses slipped through to memory, the load would return i instead. Only i =
        // 0x5A would look right, and the memory comparison at the end covers that.
        if (mmio::Load(reg) != 0x5A) ++wrongReads;
        mmio::Store(plainInside, static_cast<uint32_t>(i));
        if (mmio::Load(plainInside) != static_cast<uint32_t>(i)) ++wrongReads;
        mmio::Store(&plainOutside, static_cast<uint32_t>(i));
        if (mmio::Load(&plainOutside) != static_cast<uint32_t>(i)) ++wrongReads;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Set only after the readers have joined, so windows come and go during all their rounds.
  stop = true;
  churn.join();

  EXPECT_EQ(wrongReads, 0);
  // 6 * 20000 = 120000 reads and as many writes: none lost and none counted twice.
  EXPECT_EQ(stable->reads, uint64_t{kThreads} * kRounds);
  EXPECT_EQ(stable->writes, uint64_t{kThreads} * kRounds);
  std::vector<std::byte> zeros(kPage);
  // The region started zero-filled, so a zero page shows that no store reached the memory beneath
  // the window.
  EXPECT_EQ(std::memcmp(base + 2 * kPage, zeros.data(), kPage), 0);
  EXPECT_TRUE(mmio::RemoveWindow(stableId));
}

// Registers short-lived events from eight threads while one event stays alive throughout. A value
// must lead to its own event and must not be shared by two living ones.
TEST(EventHandleConcurrency, ValuesStayTrueWhileEventsComeAndGo) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  auto keep = plat::Event::Create(true, false);
  const uint32_t keepValue = dev::EventHandleValue(keep);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto ev = plat::Event::Create(false, false);
        const uint32_t v = dev::EventHandleValue(ev);
        // `ev` is still held here, so its value must resolve to it and differ from the value of
        // `keep`, which lives too.
        if (v == 0 || v == keepValue || dev::ReferenceEvent(v) != ev) ++failures;
        if (dev::ReferenceEvent(keepValue) != keep) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
