/*
 * Checks how device memory reaches a client through 32-bit addresses: regions are created, mapped
 * through an open handle, resolved back to pointers and unmapped. The fixture registers a fake
 * device and opens it; tests then get mappings through the device's control requests or by mapping
 * a region directly. Because the fixture also holds the device object, a resolved pointer can be
 * compared with the buffer the device itself uses.
 */
#include "platform/device/region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/tests/fake_scope.h"

namespace {

namespace dev = plat::device;
using plat::GetLastError;

constexpr const char* kRegionScope = "\\\\.\\Scope0";

class RegionTest : public ::testing::Test {
 protected:
  // Registration comes first because Open finds the device by its name. A failed ASSERT here keeps
  // the test body from running with a null handle.
  void SetUp() override {
    ASSERT_TRUE(dev::Register(kRegionScope, scope));
    file = dev::Open(kRegionScope);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    file.reset();
    dev::Unregister(kRegionScope);
  }

  // Fatal gtest assertions need a function that returns void, so this helper only records a
  // failure and may then return 0.
  uint32_t DisplayPage() {
    uint32_t address = 0;
    DWORD n = 0;
    EXPECT_TRUE(dev::Control(file, fake::kGetDisplayPage, nullptr, 0, &address, 4, &n));
    EXPECT_EQ(n, 4u);
    return address;
  }

  fake::sBufferInfo Block(uint32_t index) {
    fake::sBufferInfo info{};
    DWORD n = 0;
    EXPECT_TRUE(dev::Control(file, fake::kGetBlock, &index, 4, &info, sizeof info, &n));
    EXPECT_EQ(n, sizeof info);
    return info;
  }

  std::shared_ptr<fake::Scope> scope = std::make_shared<fake::Scope>();
  dev::FileHandle file;
};

TEST_F(RegionTest, AMappedPageIsTheDevicesMemory) {
  const uint32_t page = DisplayPage();
  ASSERT_NE(page, 0u);
  auto* bytes = static_cast<uint8_t*>(dev::Resolve(page, 4096));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[4095], 99);   // written by the device before it handed the page out
  bytes[0x1C] = 1;              // the instrument's shutdown mark, seen by the device
  EXPECT_EQ(scope->page->data()[0x1C], std::byte{1});
  // An address inside the mapping reaches the same offset.
  EXPECT_EQ(dev::Resolve(page + 0x1C, 1), bytes + 0x1C);
}

TEST_F(RegionTest, ResolveRefusesRangesOutsideAMapping) {
  const uint32_t page = DisplayPage();
  ASSERT_NE(page, 0u);
  struct Case {
    uint64_t address;  // relative to the page when `relative`
    size_t size;
    bool relative;
    bool resolves;
  };
  // The page has 4096 bytes, so {4095, 1} is its last byte and {4095, 2} is one too many. An empty
  // range resolves at the base but not at 4096. For {4095, SIZE_MAX} the sum wraps to 4094, which
  // a plain "address + size" check would accept.
  const Case cases[] = {
      {0, 4096, true, true},        {0, 4097, true, false},   {4095, 1, true, true},
      {4095, 2, true, false},       {4096, 1, true, false},   {4096, 0, true, false},
      {0x10000, 1, true, false},    {0, 0, true, true},       {0, SIZE_MAX, true, false},
      {4095, SIZE_MAX, true, false}, {0, 1, false, false},    {0xFFFFFFFF, 1, false, false},
      {1, 1, false, false},
  };
  for (const Case& c : cases) {
    const uint32_t address = static_cast<uint32_t>(c.relative ? page + c.address : c.address);
    EXPECT_EQ(dev::Resolve(address, c.size) != nullptr, c.resolves)
        << std::hex << address << " size " << c.size;
  }
  EXPECT_EQ(dev::Resolve(page - 1, 1), nullptr);
}

TEST_F(RegionTest, RecordsCarryAddressesThatResolveToTheirBuffers) {
  const fake::sBufferInfo b0 = Block(0), b1 = Block(1);
  ASSERT_NE(b0.userAddress, 0u);
  ASSERT_NE(b1.userAddress, 0u);
  EXPECT_EQ(b0.size, 0x10000u);
  EXPECT_EQ(b1.size, 0x3000u);
  EXPECT_EQ(dev::Resolve(b0.userAddress, b0.size), scope->blocks[0]->data());
  EXPECT_EQ(dev::Resolve(b1.userAddress, b1.size), scope->blocks[1]->data());
  // Mappings never touch: running off the end of one buffer reaches no other.
  EXPECT_EQ(dev::Resolve(b0.userAddress + b0.size, 1), nullptr);
  EXPECT_EQ(dev::Resolve(b1.userAddress + b1.size, 1), nullptr);
  // Each request maps anew.
  EXPECT_NE(Block(0).userAddress, b0.userAddress);
}

TEST_F(RegionTest, TypedResolveChecksCountAndAlignment) {
  const fake::sBufferInfo b = Block(1);
  // The 0x3000-byte block holds 0xC00 elements of 4 bytes, so 0xC01 run past its end. Offset 4
  // keeps the alignment of uint32_t and offset 2 breaks it.
  EXPECT_NE(dev::ResolveAs<uint32_t>(b.userAddress, 0x3000 / 4), nullptr);
  EXPECT_EQ(dev::ResolveAs<uint32_t>(b.userAddress, 0x3000 / 4 + 1), nullptr);
  EXPECT_NE(dev::ResolveAs<uint32_t>(b.userAddress + 4), nullptr);
  EXPECT_EQ(dev::ResolveAs<uint32_t>(b.userAddress + 2), nullptr);
  // The byte length of this many 4-byte elements does not fit in size_t, so a plain multiplication
  // cannot check it.
  EXPECT_EQ(dev::ResolveAs<uint32_t>(b.userAddress, SIZE_MAX / 2), nullptr);
}

TEST_F(RegionTest, PartsOfARegionMapOnlyWithinIt) {
  auto region = dev::Region::Create(0x5000);
  ASSERT_NE(region, nullptr);
  // Maps bytes 0x1000 to 0x2FFF of the region. Asking for 0x2001 bytes is refused even though the
  // region itself goes on to 0x5000.
  const uint32_t part = dev::Map(*file, region, 0x1000, 0x2000);
  ASSERT_NE(part, 0u);
  EXPECT_EQ(dev::Resolve(part, 0x2000), region->data() + 0x1000);
  EXPECT_EQ(dev::Resolve(part, 0x2001), nullptr);

  struct Bad {
    size_t offset, length;
  };
  // Refused are an empty part, a start at or past 0x5000, and 0x4000 + 0x1001 = 0x5001, one byte
  // too far. In the last two rows offset + length wraps to 0 and to 1, so comparing the bare sum
  // would let them through.
  for (Bad b : {Bad{0, 0}, Bad{0x5000, 1}, Bad{0x4000, 0x1001}, Bad{0x6000, 1},
                Bad{1, SIZE_MAX}, Bad{SIZE_MAX, 2}}) {
    EXPECT_EQ(dev::Map(*file, region, b.offset, b.length), 0u) << b.offset << "+" << b.length;
  }
  EXPECT_EQ(dev::Map(*file, nullptr), 0u);
}

TEST_F(RegionTest, UnmapAndCloseEndMappingsButNotTheMemory) {
  const uint32_t page = DisplayPage();
  const fake::sBufferInfo b = Block(0);
  EXPECT_FALSE(dev::Unmap(b.userAddress + 4));  // only the base address names a mapping
  EXPECT_TRUE(dev::Unmap(b.userAddress));
  EXPECT_EQ(dev::Resolve(b.userAddress, 1), nullptr);
  EXPECT_FALSE(dev::Unmap(b.userAddress));
  EXPECT_NE(dev::Resolve(page, 1), nullptr);

  // Another handle's mappings outlive this one's close.
  dev::FileHandle other = dev::Open(kRegionScope);
  const uint32_t otherPage = dev::Map(*other, scope->page);
  ASSERT_NE(otherPage, 0u);

  ASSERT_TRUE(dev::Close(file));
  EXPECT_EQ(dev::Resolve(page, 1), nullptr);
  EXPECT_NE(dev::Resolve(otherPage, 4096), nullptr);
  EXPECT_EQ(dev::Map(*file, scope->page), 0u);  // a closed handle takes no new mappings
  scope->page->data()[7] = std::byte{7};        // the device's memory is still its own
  // Dropping the last reference to a handle ends its mappings as well, without a call to Close.
  other.reset();
  EXPECT_EQ(dev::Resolve(otherPage, 1), nullptr);
}

TEST_F(RegionTest, RegionsAreZeroedAndSizedAsAsked) {
  EXPECT_EQ(dev::Region::Create(0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(dev::Region::Create(SIZE_MAX), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // One byte over a page: the size is kept as asked and not rounded up, so the mapping below
  // refuses 4098 bytes.
  auto odd = dev::Region::Create(4097);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->size(), 4097u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(odd->data()) % 4096, 0u);
  std::vector<std::byte> zeros(4097);
  EXPECT_EQ(std::memcmp(odd->data(), zeros.data(), zeros.size()), 0);
  const uint32_t a = dev::Map(*file, odd);
  EXPECT_NE(dev::Resolve(a, 4097), nullptr);
  EXPECT_EQ(dev::Resolve(a, 4098), nullptr);
}

TEST_F(RegionTest, AFullAddressSpaceRefusesMoreMappingsAndRecovers) {
  // A common sample buffer of the big boards, mapped until the 32-bit space is full. Pages are
  // never touched, so this costs address space only.
  auto big = dev::Region::Create(0x40000000);
  ASSERT_NE(big, nullptr);
  std::vector<uint32_t> addresses;
  for (int i = 0; i < 8; ++i) {
    const uint32_t a = dev::Map(*file, big);
    if (a == 0) break;
    addresses.push_back(a);
  }
  // Four blocks of 1 GiB would need the whole 4 GiB, including address 0, which Map returns for
  // failure. At most three can therefore fit.
  ASSERT_GE(addresses.size(), 2u);
  EXPECT_LT(addresses.size(), 4u);
  for (uint32_t a : addresses) {
    EXPECT_NE(dev::Resolve(a + 0x3FFFFFFF, 1), nullptr);
    EXPECT_LE(uint64_t{a} + 0x40000000, uint64_t{1} << 32);  // no mapping wraps the space
  }
  EXPECT_EQ(dev::Map(*file, big), 0u);
  // The freed 1 GiB range must be usable again, so a full space is not a lasting failure.
  ASSERT_TRUE(dev::Unmap(addresses[0]));
  EXPECT_NE(dev::Map(*file, big), 0u);
}

}  // namespace
