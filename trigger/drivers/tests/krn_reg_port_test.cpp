// The secondary trigger chip's register port over a recording chip interface.
#include "trigger/drivers/krn_reg_port.h"

#include <gtest/gtest.h>

#include "trigger_fakes.h"

#include <utility>
#include <vector>

namespace krn_reg_port_test {

using cRecordingKrnIF = trigger_test::RecordingKrn;

TEST(KrnRegPort, AfterInvalidateCacheWriteAllOfTheSameImageWritesEveryRegisterFromTheTop) {
  cRecordingKrnIF chip;
  cKrnRegPort port(&chip);
  // The image has one entry per writable register, 0 to 90, while reads cover 0 to 127.
  uint32_t image[kKrnWriteRegisterCount];
  // Each register gets its own value, 0x100 plus its number, so a value sent to the wrong register
  // fails the value check below.
  for (int32_t r = 0; r < kKrnWriteRegisterCount; ++r) image[r] = 0x100u + static_cast<uint32_t>(r);
  port.WriteAll(image);
  ASSERT_EQ(chip.writes.size(), 91u);
  chip.writes.clear();
  // The same image again: the cache keeps every write from the chip.
  port.WriteAll(image);
  EXPECT_TRUE(chip.writes.empty());
  port.InvalidateCache();
  port.WriteAll(image);
  ASSERT_EQ(chip.writes.size(), 91u);
  for (size_t k = 0; k < chip.writes.size(); ++k) {
    // The k-th write must go to register 90 - k: write 0 to register 90, write 90 to register 0.
    // The order matters because register 0 has to be the last one the chip sees.
    EXPECT_EQ(chip.writes[k].reg, 90 - static_cast<int32_t>(k));
    EXPECT_EQ(chip.writes[k].value, image[90 - k]);
  }
}

TEST(KrnRegPort, AWriteEqualToTheCachedValueDoesNotReachTheChip) {
  cRecordingKrnIF chip;
  cKrnRegPort port(&chip);
  port.Write(5, 7);
  port.Write(5, 7);
  port.Write(5, 8);
  // Of the three calls, the second repeats the cached 7 and is dropped, so the chip sees 7 and
  // then 8.
  ASSERT_EQ(chip.writes.size(), 2u);
  EXPECT_EQ(port.GetCached(5), 8u);
  // The mark of a value not valid never equals a real write.
  port.InvalidateCache();
  EXPECT_EQ(port.GetCached(5), kKrnCacheInvalid);
  // 8 was the cached value before the invalidation, so this call would be dropped if the old value
  // were still in use.
  port.Write(5, 8);
  EXPECT_EQ(chip.writes.size(), 3u);
}

TEST(KrnRegPort, ReadsStrobeAndRegistersOutsideTheChip) {
  cRecordingKrnIF chip;
  cKrnRegPort port(&chip);
  chip.chip[127] = 0xABCD;
  uint32_t all[kKrnRegisterCount];
  // The array is filled by register number and not by read order: register 127 is read first and
  // still lands in all[127].
  port.ReadAll(all);
  ASSERT_EQ(chip.reads.size(), 128u);
  EXPECT_EQ(chip.reads.front(), 127);
  EXPECT_EQ(chip.reads.back(), 0);
  EXPECT_EQ(all[127], 0xABCDu);
  port.Strobe();
  EXPECT_EQ(chip.strobes, 1);
  // Outside 0-127 nothing is written and reads give 0.
  for (int32_t reg : {-1, 128, 1000}) {
    // The recording chip indexes its array without a range check, so the port itself has to stop
    // these numbers.
    port.Write(reg, 1);
    EXPECT_EQ(port.Read(reg), 0u) << reg;
  }
  EXPECT_TRUE(chip.writes.empty());
  // A port without a chip does nothing.
  cKrnRegPort none(nullptr);
  none.Write(1, 2);
  EXPECT_EQ(none.Read(1), 0u);
}

TEST(KrnCalConstants, Defaults) {
  const sKrnCalConstants& d = KrnCalDefaults();
  EXPECT_EQ(d.krnDataSkew, 0.0f);
  EXPECT_EQ(d.vexDataSkew, 0.0f);
  EXPECT_EQ(d.osc1Tune, 1280u);
  EXPECT_EQ(d.osc2Tune, 1280u);
  EXPECT_DOUBLE_EQ(d.sedResolution, 2.3e-10);
  const uint32_t words[] = {d.durIntOscVexClk, d.durIntOscKrnClk, d.durExtOscVexClk, d.durExtOscKrnClk,
                            d.clockCoarse,     d.clockFine,       d.clockUltrafine,  d.dataCoarse,
                            d.dataFine,        d.dataUltrafine};
  const uint32_t expected[] = {20, 5, 30, 15, 6, 0, 0, 6, 0, 0};
  for (size_t k = 0; k < std::size(words); ++k) EXPECT_EQ(words[k], expected[k]) << k;
}

}  // namespace krn_reg_port_test
