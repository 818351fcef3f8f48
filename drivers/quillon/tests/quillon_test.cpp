/*
 * Sends requests through the device seam and compares the replies with the simulated bus, the
 * kernel and physical address maps and the driver's block count. The QuillonTest cases use the
 * fixture's controller, which has a window; the last test builds its own bus to cover a controller
 * without one. A reply is judged by its success flag, its error and its returned byte count, since
 * a refused request must also report that it moved nothing.
 */
#include <gtest/gtest.h>

#include <random>

#include "drivers/framework/kernel_space.h"
#include "drivers/framework/nt_status.h"
#include "drivers/quillon/tests/quillon_fixture.h"
#include "drivers/scope_ioctl.h"

namespace quillon::test {
namespace {

// Refusals reach the caller as one of two errors: kInvalid for bad DMA requests and a short window
// mapping reply, kBadAddress for short window record and configuration requests.
constexpr DWORD kInvalid = ERROR_INVALID_PARAMETER;
const DWORD kBadAddress = kfw::kErrorInvalidAddress;

TEST_F(QuillonTest, TheWindowRecordNeedsItsWholeSize) {
  // One byte less than the 32-byte record: it is refused whole, not cut to fit.
  const sReply shortReply = Send(file_, IOCTL_LOWER_GET_RESOURCES, {}, 31);
  EXPECT_FALSE(shortReply.ok);
  EXPECT_EQ(shortReply.error, kBadAddress);
  EXPECT_EQ(shortReply.returned, 0u);

  const sReply r = Send(file_, IOCTL_LOWER_GET_RESOURCES, {}, 32);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.returned, 32u);
  sSlotResource record{};
  std::memcpy(&record, r.out.data(), sizeof record);
  // Compares the region objects themselves, so the kernel address must lead to the bus's own
  // window and not to a copy.
  EXPECT_EQ(kfw::KernelSpaceRegion(record.kernelAddress), window_);
  EXPECT_EQ(record.length, kWindowSize);
  EXPECT_EQ(record.physicalAddress, busAddress_);
}

TEST_F(QuillonTest, TheWindowIsMappedOnceUntilAHandleCloses) {
  dev::FileHandle other = dev::Open(seamName_);
  ASSERT_TRUE(other);
  const sReply first = Send(file_, IOCTL_LOWER_MAP_WINDOW, {}, 4);
  const sReply second = Send(other, IOCTL_LOWER_MAP_WINDOW, {}, 4);
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.returned, 4u);
  EXPECT_NE(first.Word(0), 0u);
  EXPECT_EQ(second.Word(0), first.Word(0));
  EXPECT_EQ(dev::Resolve(first.Word(0), kWindowSize), window_->data());

  // Even with the mapping already in place, a reply of 3 bytes can't hold the 4-byte address and
  // is refused.
  const sReply tooShort = Send(file_, IOCTL_LOWER_MAP_WINDOW, {}, 3);
  EXPECT_EQ(tooShort.error, kInvalid);
  EXPECT_EQ(tooShort.returned, 0u);

  // Closing the second handle ends the mapping that the first handle asked for, because the two
  // share it.
  dev::Close(other);
  EXPECT_EQ(dev::Resolve(first.Word(0), 4), nullptr);
  // Mapping again may give a different address, so the check below resolves the new one.
  const sReply again = Send(file_, IOCTL_LOWER_MAP_WINDOW, {}, 4);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(dev::Resolve(again.Word(0), kWindowSize), window_->data());
}

TEST_F(QuillonTest, ConfigurationAccessGoesToTheBus) {
  struct sCase {
    const char* name;
    DWORD write, read;
    uint32_t offset, value, expected;
  };
  // The values are wider than the byte and word accesses, to show that the low part is what gets
  // written: 0x12345678 becomes 0x78 and 0x9ABCDEF0 becomes 0xDEF0. The double word at 0xFC covers
  // 0xFC to 0xFF.
  const sCase cases[] = {
      {"byte", IOCTL_LOWER_WRITE_REG8, IOCTL_LOWER_READ_REG8, 0x40, 0x12345678, 0x78},
      {"word", IOCTL_LOWER_WRITE_REG16, IOCTL_LOWER_READ_REG16, 0x42, 0x9ABCDEF0, 0xDEF0},
      {"double word", IOCTL_LOWER_WRITE_REG32, IOCTL_LOWER_READ_REG32, 0xFC, 0xCAFEF00D,
       0xCAFEF00D},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t width = c.read - IOCTL_LOWER_READ_REG8 == 0 ? 1 : c.read == IOCTL_LOWER_READ_REG16 ? 2 : 4;
    // A write takes the value first and the offset second; a read takes the offset alone.
    ASSERT_TRUE(Send(file_, c.write, Words({c.value, c.offset}), 0).ok);
    uint32_t onBus = 0;
    // Reading the bus directly keeps a write and a read that are wrong in the same way from hiding
    // each other. onBus starts at 0, so the bytes above a narrow access compare as 0.
    ASSERT_TRUE(config_->Read(c.offset, &onBus, width));
    EXPECT_EQ(onBus, c.expected);
    const sReply r = Send(file_, c.read, Words({c.offset}), width);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.returned, width);
    uint32_t read = 0;
    std::memcpy(&read, r.out.data(), width);
    EXPECT_EQ(read, c.expected);
  }
}

TEST_F(QuillonTest, ShortConfigurationRequestsAreBadAddresses) {
  struct sCase {
    const char* name;
    DWORD code;
    size_t in, out;
  };
  // Each case falls short in one length: a read needs 4 bytes of input and room for its width, a
  // write needs 8 bytes of input. The third read is one byte short of an offset.
  const sCase cases[] = {
      {"read without room for the value", IOCTL_LOWER_READ_REG8, 4, 0},
      {"read of a word into one byte", IOCTL_LOWER_READ_REG16, 4, 1},
      {"read without an offset", IOCTL_LOWER_READ_REG32, 3, 4},
      {"write without its offset", IOCTL_LOWER_WRITE_REG32, 4, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const sReply r = Send(file_, c.code, std::vector<uint8_t>(c.in, 0), c.out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kBadAddress);
    EXPECT_EQ(r.returned, 0u);
  }
  // Past the end of the space the bus moves nothing: the write still succeeds, the read gives 0.
  EXPECT_TRUE(Send(file_, IOCTL_LOWER_WRITE_REG32, Words({0xFFFFFFFF, 0xFE}), 0).ok);
  // Four bytes from 0xFE would end at 0x102, while the double word at 0xFC, which works, ends at
  // 0x100.
  const sReply past = Send(file_, IOCTL_LOWER_READ_REG32, Words({0xFE}), 4);
  ASSERT_TRUE(past.ok);
  EXPECT_EQ(past.Word(0), 0u);
}

TEST_F(QuillonTest, BlocksAreFoundOnlyByTheAddressTheyWereGivenBy) {
  const sReply kernel = Send(file_, IOCTL_LOWER_ALLOC_DMA, Words({0x3000}), 16);
  ASSERT_TRUE(kernel.ok);
  ASSERT_EQ(kernel.returned, 16u);
  const uint32_t kernelAddress = kernel.Word(0);
  const auto memory = kfw::KernelSpaceRegion(kernelAddress);
  ASSERT_TRUE(memory);
  // The third word of the reply is the low half of the physical address; it must lead to the same
  // bytes as the kernel address.
  EXPECT_EQ(dev::ResolvePhysical(kernel.Word(2), 0x3000), memory->data());

  const sReply user = Send(file_, IOCTL_LOWER_ALLOC_USER_DMA, Words({0x2000}), 16);
  ASSERT_TRUE(user.ok);
  const uint32_t userAddress = user.Word(0);
  ASSERT_NE(dev::Resolve(userAddress, 0x2000), nullptr);
  EXPECT_EQ(device_->BlockCount(), 2u);

  // The two addresses are deliberately swapped between the free requests. Both must be refused and
  // leave the blocks in place, as the frees that follow rely on them.
  EXPECT_EQ(Send(file_, IOCTL_LOWER_FREE_USER_DMA, Words({kernelAddress}), 0).error, kInvalid);
  EXPECT_EQ(Send(file_, IOCTL_LOWER_FREE_DMA, Words({userAddress}), 0).error, kInvalid);
  EXPECT_TRUE(Send(file_, IOCTL_LOWER_FREE_DMA, Words({kernelAddress}), 0).ok);
  EXPECT_EQ(kfw::KernelSpaceRegion(kernelAddress), nullptr);
  EXPECT_TRUE(Send(file_, IOCTL_LOWER_FREE_USER_DMA, Words({userAddress}), 0).ok);
  EXPECT_EQ(dev::Resolve(userAddress, 1), nullptr);
  // A second free of the same address finds no block and is refused.
  EXPECT_EQ(Send(file_, IOCTL_LOWER_FREE_USER_DMA, Words({userAddress}), 0).error, kInvalid);
  EXPECT_EQ(Send(file_, IOCTL_LOWER_FREE_USER_DMA, Words({0}), 0).error, kInvalid);
  EXPECT_EQ(device_->BlockCount(), 0u);
}

TEST_F(QuillonTest, RefusedAllocationsLeaveNoBlock) {
  struct sCase {
    const char* name;
    DWORD code;
    std::vector<uint8_t> in;
    size_t out;
    bool traced;
    DWORD returned;
  };
  // The traced column tells the two refusals apart: a wrong buffer length is traced by BadSize,
  // while size 0 has valid lengths and is turned down silently in Allocate. The returned count is
  // 0 even for the kernel block of size 0, which the driver completes with the reply's size, so a
  // failed request's count doesn't reach the caller.
  const sCase cases[] = {
      {"size 0", IOCTL_LOWER_ALLOC_DMA, Words({0}), 16, false, 0},
      {"user block of size 0", IOCTL_LOWER_ALLOC_USER_DMA, Words({0}), 16, false, 0},
      {"reply too short", IOCTL_LOWER_ALLOC_DMA, Words({0x1000}), 15, true, 0},
      {"no size", IOCTL_LOWER_ALLOC_USER_DMA, {1, 2, 3}, 16, true, 0},
      {"free without an address", IOCTL_LOWER_FREE_DMA, {1, 2, 3}, 0, true, 0},
      {"user free without an address", IOCTL_LOWER_FREE_USER_DMA, {}, 0, true, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the message from one case would still be found in the next.
    ClearTrace();
    const sReply r = Send(file_, c.code, c.in, c.out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kInvalid);
    EXPECT_EQ(r.returned, c.returned);
    EXPECT_EQ(TraceText().find("Invalid input or output buffer size") != std::string::npos,
              c.traced);
  }
  EXPECT_EQ(device_->BlockCount(), 0u);
}

TEST_F(QuillonTest, StoppingTheDeviceFreesEveryBlock) {
  std::vector<uint32_t> kernels;
  // The size of 5 shows that a block needn't be a round number of bytes.
  for (uint32_t size : {0x1000u, 0x20000u, 0x5u}) {
    const sReply r = Send(file_, IOCTL_LOWER_ALLOC_DMA, Words({size}), 16);
    ASSERT_TRUE(r.ok);
    kernels.push_back(r.Word(0));
  }
  ASSERT_TRUE(Send(file_, IOCTL_LOWER_ALLOC_USER_DMA, Words({0x1000}), 16).ok);
  dev::Close(file_);
  // Emptied so that TearDown doesn't close the handle a second time. Closing frees no blocks, so
  // the three kernel blocks and the user block are still listed when the stop begins.
  file_.reset();
  ASSERT_EQ(manager_.QueryStop(0), kfw::STATUS_SUCCESS);
  ASSERT_EQ(manager_.Stop(0), kfw::STATUS_SUCCESS);
  EXPECT_EQ(device_->BlockCount(), 0u);
  for (uint32_t k : kernels) EXPECT_EQ(kfw::KernelSpaceRegion(k), nullptr);
  EXPECT_FALSE(device_->Window().Present());
}

TEST_F(QuillonTest, RandomRequestsGetDefinedAnswers) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(117);
  const DWORD codes[] = {IOCTL_LOWER_GET_RESOURCES, IOCTL_LOWER_START, IOCTL_LOWER_ALLOC_DMA,
                         IOCTL_LOWER_FREE_DMA, 0x223010, 0x223020, IOCTL_LOWER_MAP_WINDOW,
                         IOCTL_LOWER_ALLOC_USER_DMA, IOCTL_LOWER_FREE_USER_DMA,
                         IOCTL_LOWER_WRITE_REG8, IOCTL_LOWER_WRITE_REG32, IOCTL_LOWER_READ_REG8,
                         IOCTL_LOWER_READ_REG16, IOCTL_LOWER_READ_REG32, 0x223424, 0x222800};
  for (DWORD code : codes) {
    // The steps of 5 and 7 mix lengths that are multiples of 4 with ones that aren't. They give 26
    // input and 19 output lengths, so 494 requests for each code.
    for (size_t in = 0; in <= 128; in += 5) {
      for (size_t out = 0; out <= 128; out += 7) {
        std::vector<uint8_t> bytes(in);
        // Sizes stay small so that random allocations cost nothing much.
        for (auto& b : bytes) b = static_cast<uint8_t>(random() & 0x1F);
        const sReply r = Send(file_, code, bytes, out);
        // Whatever the outcome, a reply must not claim more bytes than the caller made room for.
        EXPECT_LE(r.returned, out);
        if (!r.ok) {
          EXPECT_TRUE(r.error == kInvalid || r.error == kBadAddress) << std::hex << code;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon::test

namespace quillon::test {
namespace {

// A controller whose bus gave it no window still starts, describes an empty window and maps
// nothing, while its blocks keep coming.
TEST(QuillonWithoutWindow, AnEmptyRecordAndNoMapping) {
  std::string trace;
  const kfw::DebugPrintSink previous =
      kfw::SetDebugPrintSink([&trace](std::string_view text) { trace += text; });
  auto bus = std::make_shared<sim::cBoardBus>();
  // The empty list means that the bus offers the controller no resources.
  bus->Add(kQuillonHardwareId, {});
  kfw::PnpManager manager;
  manager.AddBus(bus);
  manager.AddDriver(QuillonDriverEntry());
  ASSERT_EQ(manager.StartDevices(), 1u);
  EXPECT_NE(trace.find("Resource Look Up Failed"), std::string::npos);
  auto* device = dynamic_cast<cQuillonDevice*>(manager.TopDevice(0));
  ASSERT_NE(device, nullptr);
  const std::u16string_view link = device->LinkName().View();
  const std::string name(link.begin(), link.end());
  dev::FileHandle file = dev::Open(kfw::SeamNameForLink(name.substr(name.rfind('\\') + 1)));
  ASSERT_TRUE(file);
  const sReply record = Send(file, IOCTL_LOWER_GET_RESOURCES, {}, 32);
  ASSERT_TRUE(record.ok);
  EXPECT_EQ(record.out, std::vector<uint8_t>(32, 0));
  // The request succeeds with address 0, so a caller has to test the address and not just the
  // status.
  const sReply mapped = Send(file, IOCTL_LOWER_MAP_WINDOW, {}, 4);
  ASSERT_TRUE(mapped.ok);
  EXPECT_EQ(mapped.Word(0), 0u);
  EXPECT_TRUE(Send(file, IOCTL_LOWER_ALLOC_DMA, Words({0x1000}), 16).ok);
  dev::Close(file);
  manager.RemoveAll();
  // The sink writes to the local trace, so it is replaced before that string goes, but after
  // removal, which still traces.
  kfw::SetDebugPrintSink(previous);
}

}  // namespace
}  // namespace quillon::test
