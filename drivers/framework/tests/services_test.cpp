/*
 * Checks the framework's smaller services one by one: unit names, the fifo, registry values,
 * interrupts, deferred calls, waiting calls to a lower device, mapped memory and the request
 * buffer. The tests build their own objects and do not depend on each other's order. Where a
 * service needs a partner, a small device supplies it: Answering replies with a fixed status from
 * below, and MappingDevice maps memory for a caller that comes through the device seam.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/framework/fifo.h"
#include "drivers/framework/kinterrupt.h"
#include "drivers/framework/klower_device.h"
#include "drivers/framework/kmemory.h"
#include "drivers/framework/kustring.h"
#include "drivers/framework/registry_key.h"
#include "drivers/framework/seam_port.h"
#include "platform/device/device.h"
#include "testing/temp_root.h"

namespace kfw {
namespace services_test {

TEST(KUnitizedNameTest, RadixGivesNameOrNone) {
  struct Case {
    uint32_t unit;
    uint32_t radix;
    std::u16string want;
    bool valid;
  };
  // Unit 31 in radix 16 gives 1F, in upper case. Radix 8 is not accepted and leaves an empty name,
  // not a partial one.
  const Case cases[] = {
      {2, 10, u"\\Device\\Quillon2", true},
      {31, 16, u"\\Device\\Quillon1F", true},
      {2, 8, u"", false},
  };
  for (const Case& c : cases) {
    KUnitizedName name(u"\\Device\\Quillon", c.unit, c.radix);
    EXPECT_EQ(name.IsValid(), c.valid) << c.radix;
    EXPECT_EQ(std::u16string(name.View()), c.want) << c.radix;
  }
  KUnitizedName name(u"\\Device\\Quillon", 9, 10);
  // Going from 9 to 10 makes the name one character longer, so replacing the last digit would not
  // do.
  name.NextUnit();
  EXPECT_EQ(std::u16string(name.View()), u"\\Device\\Quillon10");
  // ustrsiz counts bytes and ustrlen characters, at two bytes per character.
  EXPECT_EQ(name.ustrsiz(), name.ustrlen() * 2);
}

TEST(FifoTest, CapacityIsExactAndOrderKept) {
  // Room for 200 elements of four bytes. _write and _read count elements, not bytes.
  _fifocore fifo(sizeof(uint32_t), 200);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(fifo._write(&i, 1), 1u) << i;
  uint32_t extra = 200;
  // A full fifo takes nothing and overwrites nothing: the read below still returns 0 to 199 in
  // order.
  EXPECT_EQ(fifo._write(&extra, 1), 0u);
  uint32_t out[300] = {};
  EXPECT_EQ(fifo._read(out, 300), 200u);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(out[i], i);
  EXPECT_TRUE(fifo._isEmpty());
  EXPECT_EQ(fifo._read(out, 1), 0u);
  // Partial writes take what fits.
  uint32_t many[250] = {};
  // The fifo was emptied by the read above, so 200 of the 250 elements fit and the rest are left
  // out.
  EXPECT_EQ(fifo._write(many, 250), 200u);
  fifo.Invalidate();
  EXPECT_EQ(fifo._write(many, 1), 0u);
}

class RegistryKeyTest : public vantor::testing::TempRootTest {};

TEST_F(RegistryKeyTest, DwordQueryChecksSizeAndLeavesOutputOnFailure) {
  plat::reg::Key k;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine,
                                   "System\\CurrentControlSet\\Services\\Quillon\\Parameters",
                                   KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  k.SetDword("Good", 0x12345678);
  uint16_t two = 7;
  // Two bytes of REG_BINARY, which differ from a DWORD in both type and size.
  k.SetValue("Short", REG_BINARY, &two, sizeof two);

  KRegistryKey key(RegistryRoot::Services, "Quillon", "Parameters", false);
  ASSERT_EQ(key.Status(), STATUS_SUCCESS);
  struct Case {
    const char* name;
    NTSTATUS status;
    uint32_t value;
  };
  const Case cases[] = {
      {"Good", STATUS_SUCCESS, 0x12345678},
      {"Short", STATUS_OBJECT_TYPE_MISMATCH, 0xAAAAAAAA},
      {"Missing", STATUS_OBJECT_NAME_NOT_FOUND, 0xAAAAAAAA},
  };
  for (const Case& c : cases) {
    // A marker set afresh for each row: if it is still there after a failed query, the output was
    // not touched.
    uint32_t v = 0xAAAAAAAA;
    EXPECT_EQ(key.QueryValue(c.name, v), c.status) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  // Opening a key that does not exist is reported through Status(), which callers have to check
  // after construction.
  KRegistryKey absent(RegistryRoot::Services, "Nobody", "Parameters", false);
  EXPECT_FALSE(NT_SUCCESS(absent.Status()));
  // Absolute takes the full registry path as its second argument and reaches the same key that
  // Services finds from the bare name.
  KRegistryKey absolute(RegistryRoot::Absolute,
                        "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Quillon",
                        "Parameters", false);
  EXPECT_EQ(absolute.Status(), STATUS_SUCCESS);
}

TEST(KInterruptTest, InitializeNeedsADescriptor) {
  KInterrupt none;
  // Its single entry is never made an interrupt, so Initialize finds no descriptor to use.
  ResourceList memoryOnly(1);
  EXPECT_EQ(none.Initialize(memoryOnly), STATUS_RESOURCE_TYPE_NOT_FOUND);

  ResourceList list(2);
  // The interrupt sits in the second entry, so Initialize has to search the list and not just take
  // the first one.
  list[1].type = ResourceType::Interrupt;
  list[1].level = 9;
  list[1].vector = 0x39;
  list[1].flags = CM_RESOURCE_INTERRUPT_LATCHED;
  list[1].shareDisposition = CmResourceShareShared;
  list[1].line = std::make_shared<InterruptLine>();
  KInterrupt irq;
  ASSERT_EQ(irq.Initialize(list), STATUS_SUCCESS);
  EXPECT_EQ(irq.Level(), 9u);
  EXPECT_TRUE(irq.Latched());
  EXPECT_TRUE(irq.Shared());
  int hits = 0;
  // The routine's result says whether it claimed the interrupt, and Raise passes it on: `hits`
  // goes from 0 to 1, and 1 > 0 is true.
  ASSERT_EQ(irq.Connect([](KInterrupt*, void* c) { return ++*static_cast<int*>(c) > 0; }, &hits),
            STATUS_SUCCESS);
  EXPECT_TRUE(list[1].line->Raise());
  EXPECT_EQ(hits, 1);
  // Runs the routine and returns its result, here whether `hits` is still 1.
  EXPECT_TRUE(irq.Synchronize([](void* c) { return *static_cast<int*>(c) == 1; }, &hits));
  irq.Disconnect();
  // The line no longer has a routine to claim the interrupt, so Raise gives false.
  EXPECT_FALSE(list[1].line->Raise());
}

TEST(KDpcTest, AQueuedCallIsNotQueuedTwice) {
  struct Ctx {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int runs = 0;
  } ctx;
  KDpc blocker(
      [](KDpc*, void* c) {
        auto* x = static_cast<Ctx*>(c);
        std::unique_lock<std::mutex> g(x->m);
        // The wait gives up the mutex while blocked, which lets the test take it and set
        // `release`.
        x->cv.wait(g, [x] { return x->release; });
      },
      &ctx);
  KDpc counted([](KDpc*, void* c) { ++static_cast<Ctx*>(c)->runs; }, &ctx);
  ASSERT_TRUE(blocker.Queue());  // keeps the worker busy while the next two are queued
  EXPECT_TRUE(counted.Queue());
  // The first Queue has not run yet, so the second is refused and leaves a single pending call.
  EXPECT_FALSE(counted.Queue());
  {
    // `release` changes under the mutex, so the blocker cannot miss it between testing the flag
    // and going to sleep.
    std::lock_guard<std::mutex> g(ctx.m);
    ctx.release = true;
  }
  ctx.cv.notify_all();
  // Waits until the queued call has run; before that, `runs` could still be 0.
  counted.Flush();
  EXPECT_EQ(ctx.runs, 1);
}

// A device below that completes every request with a fixed status and information.
class Answering : public DeviceObject {
 public:
  NTSTATUS status = STATUS_SUCCESS;
  size_t information = 0;
  NTSTATUS Dispatch(IRP* irp) override { return CompleteIrp(irp, status, information); }
};

TEST(CallWaitCompleteTest, ReturnsLowerStatusOrTheRoutineAlreadySet) {
  Answering below;
  below.status = STATUS_INVALID_PARAMETER;
  below.information = 17;
  IRP irp;
  size_t info = 0;
  EXPECT_EQ(CallWaitComplete(&below, &irp, &info), STATUS_INVALID_PARAMETER);
  // The information comes back even though the lower device failed the request.
  EXPECT_EQ(info, 17u);
  EXPECT_FALSE(irp.done);  // still the sender's

  IRP withRoutine;
  int called = 0;
  // This request brings its own completion routine, which CallWaitComplete leaves in place: it
  // runs once, and its STATUS_SUCCESS lets the request complete fully.
  KIrp(&withRoutine).SetCompletionRoutine(
      [](DeviceObject*, IRP*, void* c) {
        ++*static_cast<int*>(c);
        return STATUS_SUCCESS;
      },
      &called);
  EXPECT_EQ(CallWaitComplete(&below, &withRoutine, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(withRoutine.done);  // the routine let completion go on
}

// A seam device that maps a region into the caller on request 1.
class MappingDevice : public plat::device::Device {
 public:
  std::shared_ptr<plat::device::Region> region = plat::device::Region::Create(4096);
  DWORD Control(plat::device::File& file, DWORD, std::span<const std::byte>,
                std::span<std::byte> out, DWORD& returned) override {
    IRP irp;
    // Ties the mapping to the caller's open file, which is why closing that file ends it.
    irp.CallerFile = &file;
    // Maps 64 bytes from offset 16 of the region. The KMemory object is gone after this statement,
    // yet the address stays valid for the caller.
    uint32_t address = KMemory(region, 16, 64).MapToUserSpace(irp);
    std::memcpy(out.data(), &address, sizeof address);
    returned = sizeof address;
    return ERROR_SUCCESS;
  }
};

TEST(KMemoryTest, MappingResolvesInCallerUntilClose) {
  auto dev = std::make_shared<MappingDevice>();
  ASSERT_TRUE(plat::device::Register("\\\\.\\KMemoryTest0", dev));
  auto file = plat::device::Open("\\\\.\\KMemoryTest0");
  ASSERT_NE(file, nullptr);
  uint32_t address = 0;
  DWORD got = 0;
  ASSERT_TRUE(plat::device::Control(file, 1, nullptr, 0, &address, sizeof address, &got));
  ASSERT_NE(address, 0u);
  EXPECT_EQ(plat::device::Resolve(address, 64), dev->region->data() + 16);
  // One byte more than the 64 mapped, so the whole range is refused even though the region itself
  // goes on.
  EXPECT_EQ(plat::device::Resolve(address, 65), nullptr);
  plat::device::Close(file);
  EXPECT_EQ(plat::device::Resolve(address, 1), nullptr);
  // Takes the name back, so it does not stay registered after the test.
  plat::device::Unregister("\\\\.\\KMemoryTest0");
}

// The system buffer keeps its bytes and zero-fills new ones across the inline and the allocated
// storage, whichever way a resize crosses the boundary.
TEST(IoBufferTest, ResizesKeepBytesAndZeroFillAcrossTheInlineLimit) {
  constexpr size_t kIn = IoBuffer::kInline;
  // Pairs of old and new size on either side of kInline. They grow and shrink within one kind of
  // storage and across the boundary, and include an empty start and an unchanged size.
  const std::vector<std::pair<size_t, size_t>> resizes = {
      {4, 8}, {8, 4}, {4, kIn + 40}, {kIn + 40, 6}, {kIn + 40, kIn * 3}, {kIn * 3, kIn + 1},
      {kIn, kIn}, {0, kIn + 1}};
  for (auto [from, to] : resizes) {
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    IoBuffer b;
    // A non-zero fill, so kept bytes can be told from zero-filled ones: {4, 8} must give four 0xAB
    // bytes and then four zeros.
    b.assign(from, std::byte{0xAB});
    b.resize(to);
    ASSERT_EQ(b.size(), to);
    for (size_t i = 0; i < to; ++i) {
      ASSERT_EQ(b[i], i < from ? std::byte{0xAB} : std::byte{0}) << i;
    }
  }
}

}  // namespace
}  // namespace kfw
