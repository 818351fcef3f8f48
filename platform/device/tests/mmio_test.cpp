#include "platform/device/mmio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/device/region.h"

namespace {

namespace mmio = plat::mmio;

struct Access {
  char op;  // 'r' or 'w'
  unsigned width;
  uint32_t offset;
  uint32_t value;
  bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
  return os << a.op << a.width * 8 << "@0x" << std::hex << a.offset << "=0x" << a.value;
}

// A register window that answers every read with a pattern of its offset and records every
// access, so a test sees exactly which accesses reached it.
class RecordingModel : public mmio::RegisterModel {
 public:
  static uint32_t Pattern(uint32_t offset) { return 0xA5000000u | offset; }

  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Log('r', 1, o, Pattern(o))); }
  uint16_t Read16(uint32_t o) override {
    return static_cast<uint16_t>(Log('r', 2, o, Pattern(o)));
  }
  uint32_t Read32(uint32_t o) override { return Log('r', 4, o, Pattern(o)); }
  void Write8(uint32_t o, uint8_t v) override { Log('w', 1, o, v); }
  void Write16(uint32_t o, uint16_t v) override { Log('w', 2, o, v); }
  void Write32(uint32_t o, uint32_t v) override { Log('w', 4, o, v); }

  std::vector<Access> Take() {
    std::lock_guard g(lock_);
    return std::exchange(log_, {});
  }

 private:
  uint32_t Log(char op, unsigned width, uint32_t offset, uint32_t value) {
    std::lock_guard g(lock_);
    const uint32_t mask = 0xFFFFFFFFu >> (32 - 8 * width);
    log_.push_back({op, width, offset, value & mask});
    return value;
  }
  std::mutex lock_;
  std::vector<Access> log_;
};

class MmioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three pages: a window on the first and the last, plain memory between them.
    memory = plat::device::Region::Create(3 * kPage);
    ASSERT_NE(memory, nullptr);
    first = AddAt(0);
    last = AddAt(2 * kPage);
    ASSERT_NE(first.id, 0u);
    ASSERT_NE(last.id, 0u);
  }
  void TearDown() override {
    mmio::RemoveWindow(first.id);
    mmio::RemoveWindow(last.id);
  }

  struct Win {
    uint32_t id = 0;
    std::shared_ptr<RecordingModel> model;
  };
  Win AddAt(size_t offset) {
    Win w;
    w.model = std::make_shared<RecordingModel>();
    w.id = mmio::AddWindow(base(offset), kPage, w.model);
    return w;
  }
  std::byte* base(size_t offset = 0) { return memory->data() + offset; }
  template <class T>
  volatile T* at(size_t offset) {
    return reinterpret_cast<volatile T*>(base(offset));
  }
  bool BackingIsZero() {
    std::vector<std::byte> zeros(kPage);
    return std::memcmp(base(0), zeros.data(), kPage) == 0 &&
           std::memcmp(base(2 * kPage), zeros.data(), kPage) == 0;
  }

  static constexpr size_t kPage = 4096;
  std::shared_ptr<plat::device::Region> memory;
  Win first, last;
};

TEST_F(MmioTest, AccessesInsideAWindowReachItsModel) {
  EXPECT_EQ(mmio::Load(at<uint8_t>(3)), 0x03);
  EXPECT_EQ(mmio::Load(at<uint16_t>(0x12)), 0x0012);
  EXPECT_EQ(mmio::Load(at<uint32_t>(0x44)), 0xA5000044u);
  mmio::Store(at<uint8_t>(0x14), 0x9C);
  mmio::Store(at<uint16_t>(0x100), 0xBEEF);
  mmio::Store(at<uint32_t>(0xFFC), 0x20001);
  EXPECT_EQ(first.model->Take(), (std::vector<Access>{
                                     {'r', 1, 0x3, 0x03},
                                     {'r', 2, 0x12, 0x0012},
                                     {'r', 4, 0x44, 0xA5000044},
                                     {'w', 1, 0x14, 0x9C},
                                     {'w', 2, 0x100, 0xBEEF},
                                     {'w', 4, 0xFFC, 0x20001},
                                 }));
  // The second window gets offsets from its own base.
  mmio::Store(at<uint32_t>(2 * kPage + 8), 5);
  EXPECT_EQ(last.model->Take(), (std::vector<Access>{{'w', 4, 8, 5}}));
  EXPECT_TRUE(first.model->Take().empty());
  // Stores went to the models, not to the memory under the windows.
  EXPECT_TRUE(BackingIsZero());
}

TEST_F(MmioTest, SignedRegisterTypesKeepTheirBits) {
  EXPECT_EQ(mmio::Load(at<int8_t>(0xFF)), -1);  // the model answers 0xFF
  mmio::Store(at<int16_t>(0x20), -2);
  mmio::Store(at<int32_t>(0x24), -1);
  EXPECT_EQ(first.model->Take(), (std::vector<Access>{
                                     {'r', 1, 0xFF, 0xFF},
                                     {'w', 2, 0x20, 0xFFFE},
                                     {'w', 4, 0x24, 0xFFFFFFFF},
                                 }));
}

TEST_F(MmioTest, AccessesOutsideWindowsArePlainMemory) {
  // Between the two windows, and in memory that has nothing to do with any window.
  const size_t between[] = {kPage, kPage + 1, kPage + 0x44, 2 * kPage - 4};
  for (size_t off : between) {
    mmio::Store(at<uint32_t>(off & ~size_t{3}), 0x11223344u);
    EXPECT_EQ(mmio::Load(at<uint32_t>(off & ~size_t{3})), 0x11223344u) << off;
    mmio::Store(at<uint8_t>(off), 0x77);
    EXPECT_EQ(mmio::Load(at<uint8_t>(off)), 0x77) << off;
  }
  uint32_t heap[4] = {};
  mmio::Store(&heap[1], 42u);
  uint16_t half = 0;
  mmio::Store(&half, 7);
  EXPECT_EQ(heap[1], 42u);
  EXPECT_EQ(mmio::Load(&heap[1]), 42u);
  EXPECT_EQ(mmio::Load(&half), 7);
  EXPECT_TRUE(first.model->Take().empty());
  EXPECT_TRUE(last.model->Take().empty());
}

TEST_F(MmioTest, AnAccessRunningPastAWindowsEndReachesNothing) {
  EXPECT_EQ(mmio::Load(at<uint32_t>(kPage - 2)), 0xFFFFFFFFu);
  EXPECT_EQ(mmio::Load(at<uint16_t>(kPage - 1)), 0xFFFF);
  mmio::Store(at<uint32_t>(kPage - 1), 0x12345678u);
  EXPECT_TRUE(first.model->Take().empty());
  EXPECT_TRUE(BackingIsZero());
  EXPECT_EQ(mmio::Load(at<uint8_t>(kPage)), 0);  // the memory right after the window is plain
}

TEST_F(MmioTest, ARemovedWindowIsPlainMemoryAgain) {
  ASSERT_TRUE(mmio::RemoveWindow(first.id));
  EXPECT_FALSE(mmio::RemoveWindow(first.id));
  mmio::Store(at<uint32_t>(0x10), 0xCAFEu);
  EXPECT_EQ(mmio::Load(at<uint32_t>(0x10)), 0xCAFEu);
  uint32_t plain;
  std::memcpy(&plain, base(0x10), 4);
  EXPECT_EQ(plain, 0xCAFEu);
  EXPECT_TRUE(first.model->Take().empty());
  // The other window is unaffected.
  EXPECT_EQ(mmio::Load(at<uint8_t>(2 * kPage)), 0x00);
  EXPECT_EQ(last.model->Take().size(), 1u);

  // The freed range can be registered again.
  first = AddAt(0);
  ASSERT_NE(first.id, 0u);
  mmio::Load(at<uint8_t>(1));
  EXPECT_EQ(first.model->Take().size(), 1u);
}

// A model that removes its own window in the middle of an access and then reaches another window
// (the thread then looks windows up afresh) is still alive until its access returns; once the
// thread has looked windows up again outside every access, nothing holds it any more.
TEST_F(MmioTest, AModelRemovedDuringItsOwnAccessLivesUntilTheAccessReturns) {
  class cSelfRemoving final : public RecordingModel {
   public:
    cSelfRemoving(volatile uint32_t* other) : other_(other) {}
    uint32_t id = 0;
    int32_t afterRemoval = 0;
    void Write32(uint32_t o, uint32_t v) override {
      mmio::RemoveWindow(id);
      mmio::Load(other_);
      afterRemoval = static_cast<int32_t>(v);  // this model's own memory, after its removal
      RecordingModel::Write32(o, v);
    }

   private:
    volatile uint32_t* other_;
  };
  ASSERT_TRUE(mmio::RemoveWindow(first.id));
  auto model = std::make_shared<cSelfRemoving>(at<uint32_t>(2 * kPage));
  std::weak_ptr<cSelfRemoving> watch = model;
  model->id = mmio::AddWindow(base(0), kPage, model);
  ASSERT_NE(model->id, 0u);
  cSelfRemoving* raw = model.get();
  model.reset();  // the window table alone holds it now
  mmio::Store(at<uint32_t>(0x20), 77u);
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(raw->afterRemoval, 77);
  // Another change of the windows, seen outside every access, lets it go.
  first = AddAt(0);
  mmio::Load(at<uint8_t>(1));
  EXPECT_TRUE(watch.expired());
}

TEST_F(MmioTest, OverlappingOrEmptyWindowsAreRefused) {
  auto model = std::make_shared<RecordingModel>();
  struct Case {
    const char* what;
    volatile void* base;
    size_t size;
    bool withModel;
  };
  const Case cases[] = {
      {"null base", nullptr, 16, true},
      {"no model", base(kPage), 16, false},
      {"empty", base(kPage), 0, true},
      {"inside a window", base(0x10), 4, true},
      {"over a window's end", base(kPage - 4), 8, true},
      {"over a window's start", base(kPage + 16), kPage, true},
      {"around every window", base(0), 3 * kPage, true},
      {"beyond 4 GiB", base(kPage), (size_t{1} << 32) + 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mmio::AddWindow(c.base, c.size, c.withModel ? model : nullptr), 0u) << c.what;
  }
  // Touching a window is not overlapping it.
  const uint32_t touching = mmio::AddWindow(base(kPage), kPage, model);
  EXPECT_NE(touching, 0u);
  EXPECT_TRUE(mmio::RemoveWindow(touching));
}

}  // namespace
