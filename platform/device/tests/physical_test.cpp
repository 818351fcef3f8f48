/*
 * Checks that a region keeps one nonzero 32-bit physical address, and that looking an address up
 * gives a pointer only while the whole range lies inside a region that still exists.
 */
#include "platform/device/physical.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/device/region.h"

namespace {

namespace dev = plat::device;

TEST(PhysicalAddresses, AssignedOncePerRegionAndResolvedInsideIt) {
  auto a = dev::Region::Create(0x3000);
  auto b = dev::Region::Create(0x10000);
  const uint32_t pa = dev::AssignPhysical(a);
  const uint32_t pb = dev::AssignPhysical(b);
  ASSERT_NE(pa, 0u);
  ASSERT_NE(pb, 0u);
  EXPECT_EQ(dev::AssignPhysical(a), pa);
  // Addresses start on a 64 KiB boundary, so no other region can begin between pa + 0x3000 and pa
  // + 0x10000.
  EXPECT_EQ(pa % 0x10000, 0u);
  EXPECT_EQ(dev::AssignPhysical(nullptr), 0u);

  struct Case {
    uint32_t address;
    size_t size;
    void* expect;
  };
  const Case cases[] = {
      {pa, 0x3000, a->data()},
      {pa + 0x2FFF, 1, a->data() + 0x2FFF},
      {pa + 0x2FFF, 2, nullptr},     // runs off the end
      {pa + 0x3000, 1, nullptr},     // the gap after it
      {pb + 0xFFFF, 1, b->data() + 0xFFFF},
      {pa - 1, 1, nullptr},
      {0, 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dev::ResolvePhysical(c.address, c.size), c.expect) << std::hex << c.address;
  }
}

TEST(PhysicalAddresses, AGoneRegionNoLongerResolves) {
  auto a = dev::Region::Create(0x1000);
  const uint32_t pa = dev::AssignPhysical(a);
  ASSERT_NE(pa, 0u);
  // This drops the only reference in the test: assigning an address must not keep a region alive.
  a.reset();
  EXPECT_EQ(dev::ResolvePhysical(pa, 1), nullptr);
  auto b = dev::Region::Create(0x1000);
  EXPECT_NE(dev::AssignPhysical(b), 0u);
}

}  // namespace
