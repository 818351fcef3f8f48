/*
 * Checks the two ways of clearing a signal description, which leave different formats behind, and
 * the 32-bit auxiliary word that shares its value with two 16-bit halves.
 */
#include "signals/data_desc.h"

#include <gtest/gtest.h>

namespace data_desc_test {

TEST(SignalDataDesc, InitialAndEmptyForms) {
  sSignalDataDesc d;
  d.count = 7;
  d.xIncrement = 1.0;
  d.derivation[12] = 3;
  d.data = &d;
  d.SetAuxWord(-1);
  d.SetFromHardware(1);
  d.Init();
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.format, kFmtRawSamples);
  EXPECT_EQ(d.derivation[12], 0);
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(d.AuxWord(), 0);
  EXPECT_EQ(d.fromHardware, 0);
  // A signal without data answers with every field 0, the format too.
  d.count = 3;
  d.Zero();
  EXPECT_EQ(d.format, 0);
  EXPECT_EQ(d.count, 0);
}

TEST(SignalDataDesc, AuxWordIsBothHalves) {
  sSignalDataDesc d;
  // Both halves have their top bit set, so sign extension of the low half (0xFFFE, or -2) while
  // joining would spoil the high one.
  d.SetAuxWord(static_cast<int32_t>(0x8001FFFEu));
  EXPECT_EQ(d.auxA, static_cast<int16_t>(0xFFFE));
  EXPECT_EQ(d.auxB, static_cast<int16_t>(0x8001));
  EXPECT_EQ(d.AuxWord(), static_cast<int32_t>(0x8001FFFEu));
  d.SetAuxA(5);
  EXPECT_EQ(d.AuxWord(), static_cast<int32_t>(0x80010005u));
  sSignalDataDesc copy;
  copy.Copy(d);
  EXPECT_EQ(copy.AuxWord(), d.AuxWord());
}

}  // namespace data_desc_test
