/*
 * Checks how a load moves a table of named 32-bit options between the registry and one
 * process-wide options struct. Each test starts from reset options, some put values in the key
 * first, then the load's outcome is read back from the struct, the registry or both. A table index
 * ties the two sides together: it selects a name, a default and the struct slot holding that
 * value.
 */
#include "measure/serial_analysis_options.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/admin_rights.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

namespace {

using plat::reg::Hive;
using plat::reg::Key;

class SerialAnalysisOptionsTest : public vantor::testing::TempRootTest {
 protected:
  // Reset on both sides of a test because the struct outlives it: values loaded here would
  // otherwise reach later tests.
  void SetUp() override { ResetSerialAnalysisOptions(); }
  void TearDown() override { ResetSerialAnalysisOptions(); }

  // Creates the key when it is absent, so a test that must prove the key's absence cannot use this
  // helper.
  static Key OptionsKey() {
    Key k;
    EXPECT_EQ(Key::Create(Hive::LocalMachine, kSerialAnalysisOptionsKey, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    return k;
  }
  // Reads the slot as raw bits, so integer and float options compare alike. This relies on
  // four-byte fields laid out in table order: slot 28 starts at byte 112.
  static uint32_t Slot(int32_t slot) {
    uint32_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&SerialAnalysisOptions()) + slot * 4,
                4);
    return bits;
  }
};

TEST_F(SerialAnalysisOptionsTest, AFreshRegistryGetsEveryValueAtItsDefault) {
  LoadSerialAnalysisOptions();
  const Key k = OptionsKey();
  for (int32_t i = 0; i < kSerialAnalysisOptionCount; ++i) {
    DWORD stored = 0xDEAD;
    ASSERT_EQ(k.GetDword(SerialAnalysisOptionName(i), &stored), ERROR_SUCCESS)
        << SerialAnalysisOptionName(i);
    EXPECT_EQ(stored, SerialAnalysisOptionDefault(i)) << SerialAnalysisOptionName(i);
    EXPECT_EQ(Slot(i), SerialAnalysisOptionDefault(i)) << SerialAnalysisOptionName(i);
  }
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
}

TEST_F(SerialAnalysisOptionsTest, TheDefaultsAreTheFactoryValues) {
  struct sCase {
    const char* name;
    int32_t slot;
    // Float options are listed by their bit pattern: 0x40A00000 is 1.25 x 2^2 = 5.0f.
    uint32_t bits;
  } cases[] = {
      {"ClockRecoveryUI", 1, 3500},        {"ComplianceUI", 4, 3750},
      {"BottomPgon", 6, 2},                {"EyePlots", 22, 31},
      {"MaxWrapLimit", 26, 0x3F000000},    {"TrackFreqToMemory", 28, 0x40A00000},
      {"MinVoltage", 29, 0x3DCCCCCD},      {"MaxWidth", 35, 0x41000000},
      {"MinWidth", 36, 0x3E800000},        {"InterpMode", 39, 6},
      {"ClockRecoveryMethod", 41, 2},      {"EyeFailCriteria", 45, 0},
  };
  for (const sCase& c : cases) {
    EXPECT_STREQ(SerialAnalysisOptionName(c.slot), c.name);
    EXPECT_EQ(SerialAnalysisOptionDefault(c.slot), c.bits) << c.name;
  }
  // Nothing has been loaded here, so these values come from the reset in SetUp.
  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  EXPECT_EQ(o.clockRecoveryUi, 3500);
  EXPECT_FLOAT_EQ(o.trackFreqToMemory, 5.0f);
  EXPECT_FLOAT_EQ(o.minVoltage, 0.1f);
  EXPECT_EQ(o.eyeFailCriteria, 0);
  EXPECT_EQ(SerialAnalysisOptionName(kSerialAnalysisOptionCount), nullptr);
}

TEST_F(SerialAnalysisOptionsTest, StoredValuesFillTheirSlotsAndBadOnesGetTheirDefaults) {
  const Key k = OptionsKey();
  k.SetDword("ClockRecoveryUI", 7000);
  k.SetDword("TrackFreqToMemory", 0x3F800000);  // 1.0f
  k.SetString("MinVoltage", "0.3");             // another type
  // The type matches but the length does not, so the default 250 is expected rather than 5.
  const uint8_t two[2] = {5, 0};
  k.SetValue("JitterAnalysisUI", REG_DWORD, two, sizeof two);  // a DWORD of 2 bytes
  const uint8_t eight[8] = {9, 0, 0, 0, 0, 0, 0, 0};
  k.SetValue("ComplianceUI", REG_BINARY, eight, sizeof eight);
  LoadSerialAnalysisOptions();

  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  EXPECT_EQ(o.clockRecoveryUi, 7000);
  EXPECT_FLOAT_EQ(o.trackFreqToMemory, 1.0f);
  EXPECT_FLOAT_EQ(o.minVoltage, 0.1f);
  EXPECT_EQ(o.jitterAnalysisUi, 250);
  EXPECT_EQ(o.complianceUi, 3750);
  // Rejected values are also replaced in the registry, while the valid 7000 stays as stored.
  struct sRewritten {
    const char* name;
    DWORD bits;
  } rewritten[] = {{"MinVoltage", 0x3DCCCCCD}, {"JitterAnalysisUI", 250}, {"ComplianceUI", 3750},
                   {"ClockRecoveryUI", 7000}};
  for (const sRewritten& r : rewritten) {
    DWORD stored = 0;
    EXPECT_EQ(k.GetDword(r.name, &stored), ERROR_SUCCESS) << r.name;
    EXPECT_EQ(stored, r.bits) << r.name;
  }
}

TEST_F(SerialAnalysisOptionsTest, AKeyThatCannotBeMadeLeavesTheDefaultsAndWritesNothing) {
  // The 12 must give way to 3500, showing that a failed load does not keep earlier values.
  SerialAnalysisOptions().clockRecoveryUi = 12;  // what an earlier load left
  LoadSerialAnalysisOptions("\\not a key");
  EXPECT_EQ(SerialAnalysisOptions().clockRecoveryUi, 3500);
  Key k;
  // Open does not create the key, so its failure shows that the load did not fall back to the
  // usual path.
  EXPECT_NE(Key::Open(Hive::LocalMachine, kSerialAnalysisOptionsKey, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
}

}  // namespace
