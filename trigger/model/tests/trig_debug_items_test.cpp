// The trigger register debug screen's items over recording trigger chips.
#include "trigger/model/trig_debug_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/control_kinds.h"
#include "trigger/drivers/tests/trigger_fakes.h"

namespace trig_debug_items_test {

using namespace trig_debug;
using trigger_test::KrnDriverRig;
using trigger_test::RegWrite;

// The walk over the null-ended list also builds the items on its first call, so a test needs no
// separate set-up step for them. An unknown id gives null.
sControl* Item(int32_t id) {
  for (sControl* const* c = TrigDebugControls(); *c; ++c)
    if ((*c)->id == id) return *c;
  return nullptr;
}

// The assertion returns from this helper alone, so with a missing id the failure is recorded and
// the calling test carries on.
void Put(int32_t id, uint32_t value) {
  sControl* c = Item(id);
  ASSERT_NE(c, nullptr) << id;
  SetControlValue(&value, c);
}

// Buttons are made without a value object, so there is nothing to pass and null stands in for the
// value.
void Press(int32_t id) { SetControlValue(nullptr, Item(id)); }

// The screen over a secondary-chip driver installed as the instrument's trigger driver.
class TrigDebugScreen : public ::testing::Test {
 protected:
  KrnDriverRig rig;
  // The items live in one static store shared by the whole program, so values left by an earlier
  // test must be reset before this one starts.
  void SetUp() override {
    ResetTrigDebugValues();
    g_pTrigDriver = rig.driver.get();
  }
  // The global driver pointer is cleared here because the rig that owns the driver is destroyed
  // once this has run.
  void TearDown() override {
    g_pTrigDriver = nullptr;
    ResetTrigDebugValues();
  }
  cKrnSecondaryTrigger& K() { return rig.driver->GetSecondaryChip(); }
  // Counts from the last clear of the recorded writes, so a test that wants the effect of one
  // change clears them first.
  int32_t CountWrites(int32_t reg) {
    return static_cast<int32_t>(std::count_if(rig.krn.writes.begin(), rig.krn.writes.end(),
                                              [reg](const RegWrite& w) { return w.reg == reg; }));
  }
};

TEST_F(TrigDebugScreen, EveryItemOfTheScreenExistsOnceAndSkipsGroupResets) {
  std::vector<int32_t> ids;
  for (sControl* const* c = TrigDebugControls(); *c; ++c) {
    ids.push_back((*c)->id);
    EXPECT_EQ((*c)->group, 40);
    EXPECT_TRUE((*c)->flags & kCtlSkip) << (*c)->id;
  }
  // Ids 31 to 69 without 36 make 38 items and 92 to 96 add five. The comparison covers order and
  // duplicates as well as presence.
  std::vector<int32_t> expected;
  for (int32_t id = 31; id <= 69; ++id)
    if (id != 36) expected.push_back(id);
  for (int32_t id = 92; id <= 96; ++id) expected.push_back(id);
  EXPECT_EQ(ids, expected);
}

TEST_F(TrigDebugScreen, RegisterNumbersWriteTheImageOrAreRefused) {
  struct Row {
    uint32_t reg;
    bool written;
  };
  // 90 is the last register that can be written and 91 the first refused. 128 can be entered and
  // read, but not written.
  const Row rows[] = {{90, true}, {5, true}, {91, false}, {128, false}};
  for (const Row& row : rows) {
    rig.krn.writes.clear();
    rig.notices.clear();
    const uint32_t before = K().GetShadowRegister(static_cast<int32_t>(row.reg));
    Put(kRegNum, row.reg);
    // Adding the number gives each row its own data, for example 0xA5A5005A for register 90, so a
    // value left by another row can't pass the check.
    Put(kRegData, 0xA5A50000u + row.reg);
    if (row.written) {
      EXPECT_EQ(K().GetShadowRegister(static_cast<int32_t>(row.reg)), 0xA5A50000u + row.reg);
      EXPECT_EQ(CountWrites(static_cast<int32_t>(row.reg)), 1) << row.reg;
      // The whole image: uPinit first.
      ASSERT_FALSE(rig.krn.writes.empty());
      EXPECT_EQ(rig.krn.writes.front(), (RegWrite{0, 1}));
      EXPECT_TRUE(rig.notices.empty());
    } else {
      EXPECT_EQ(K().GetShadowRegister(static_cast<int32_t>(row.reg)), before);
      EXPECT_TRUE(rig.krn.writes.empty()) << row.reg;
      ASSERT_EQ(rig.notices.size(), 1u) << row.reg;
      EXPECT_EQ(rig.notices[0], "Invalid register number!");
    }
    Put(kRegData, 0);  // the next row's data differs from the held value
  }
}

TEST_F(TrigDebugScreen, RegisterNumber128ReadsRegisterZero) {
  rig.krn.chip[0] = 0x5Au;
  rig.krn.chip[7] = 0x77u;
  // Choosing a number is enough to load the data item, because the callback of the register number
  // runs a full refresh.
  Put(kRegNum, 7);
  EXPECT_EQ(TrigDebugValue(kRegData), 0x77u);
  Put(kRegNum, 128);
  EXPECT_EQ(TrigDebugValue(kRegData), 0x5Au);
}

TEST_F(TrigDebugScreen, BitDataChangesOnlyTheNamedFieldOfTheWrittenRegister) {
  struct Row {
    uint32_t name;
    int32_t reg, shift, width;
    uint32_t expected;
  };
  // Entering 0x1F overfills each field, so the expected value is the field's width in ones: two
  // bits keep 3, four keep 0xF and one keeps 1.
  const Row rows[] = {{2, 1, 4, 2, 3}, {1, 1, 0, 4, 0xF}, {0, 0, 0, 1, 1}};
  for (const Row& row : rows) {
    const uint32_t image = K().GetShadowRegister(row.reg);
    // The background bits lie outside the three fields, so a write that disturbs its neighbours
    // shows up. For name 2 the register should end as 0x00600030.
    rig.port.Write(row.reg, 0x00600000u);
    Put(kBitName, row.name);
    Put(kBitData, 0x1F);
    const uint32_t written = rig.port.GetCached(row.reg);
    EXPECT_EQ(krn::Field(written, row.shift, row.width), row.expected) << row.name;
    EXPECT_EQ(krn::WithField(written, row.shift, row.width, 0), 0x00600000u) << row.name;
    EXPECT_EQ(K().GetShadowRegister(row.reg), image) << "the image stays";
    EXPECT_EQ(TrigDebugValue(kBitData), row.expected) << row.name;
    Put(kBitData, 0);
  }
}

TEST_F(TrigDebugScreen, CounterModesWriteTheirBitsAndReadBack) {
  struct Row {
    int32_t item, reg;
    uint32_t mode;
    uint32_t bits;  // 4, 5, 6, 15 as bits 0-3
  };
  // Bits 4 to 6 land in places 0 to 2 and bit 15 in place 3. Mode 0 on register 32 sets bits 5 and
  // 15, giving 0b1010; mode 1 on register 28 leaves bit 15 clear, giving 0b0101.
  const Row rows[] = {{kQual2Mode, 32, 0, 0b1010}, {kQual2Mode, 32, 1, 0b1101},
                      {kQual1Mode, 28, 2, 0b0011}, {kQual1Mode, 28, 3, 0b0111},
                      {kQual1Mode, 28, 1, 0b0101}};
  for (const Row& row : rows) {
    Put(row.item, row.mode == 1 ? 0 : 1);  // away from the row's value
    Put(row.item, row.mode);
    const uint32_t r = rig.port.GetCached(row.reg);
    EXPECT_EQ(krn::Field(r, 4, 3) | krn::Field(r, 15, 1) << 3, row.bits) << row.reg << row.mode;
    EXPECT_EQ(TrigDebugValue(row.item), row.mode);
  }
  // Bits 4-6 that match no mode read back as "<".
  K().SetShadowRegister(28, 0x19100u | (1u << 5) | (1u << 6));
  K().WriteAllRegisters();
  Press(kRefresh);
  EXPECT_EQ(TrigDebugValue(kQual1Mode), 1u);
}

TEST_F(TrigDebugScreen, TestInputItemsWriteTheirRegistersWhateverUnitIsShown) {
  // Unit 3 is shown while the test input is written, which proves that registers 86 and 85 don't
  // depend on the unit.
  Put(kPatSrc, 3);
  Put(56, 0x1234u);
  Put(63, 0x21u);
  EXPECT_EQ(rig.port.GetCached(86), 0x1234u);
  EXPECT_EQ(rig.port.GetCached(85), 0x21u);
  Put(51, 0x80u);  // polarity low word of unit 3
  EXPECT_EQ(K().GetPatternWord(3, 1, 0), 0x80u);
  // Going back to unit 0 reloads the items: polarity now comes from another unit, while the test
  // input keeps its value.
  Put(kPatSrc, 0);
  EXPECT_EQ(TrigDebugValue(51), K().GetPatternWord(0, 1, 0));
  EXPECT_EQ(TrigDebugValue(56), 0x1234u);
}

TEST_F(TrigDebugScreen, CounterItemsPulseTheLoadBitThenWriteTheImage) {
  rig.krn.writes.clear();
  Put(kQual1GtHigh, 9);
  EXPECT_EQ(K().GetShadowRegister(30), 9u);
  // Keeps the writes of register 28 in order, since the pulse is a matter of sequence: bit 3 must
  // be set in the first and clear in the second.
  std::vector<uint32_t> control;
  for (const RegWrite& w : rig.krn.writes)
    if (w.reg == 28) control.push_back(w.value);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_TRUE(control[0] & (1u << 3));
  EXPECT_FALSE(control[1] & (1u << 3));
  EXPECT_EQ(std::count(rig.krn.writes.begin(), rig.krn.writes.end(), RegWrite{0, 1}), 3);
  Put(kQual1LtLow, 7);
  // The low parts of both counters share register 31, with this one in bits 4 to 7.
  EXPECT_EQ(krn::Field(K().GetShadowRegister(31), 4, 4), 7u);
  Put(kQual2Delay, 40);
  EXPECT_EQ(krn::Field(rig.port.GetCached(32), 18, 6), 40u);
}

TEST_F(TrigDebugScreen, RefreshLoadsTheBanksAndTheSecondaryChip) {
  const uint32_t banks[4] = {0x11, 0x22, 0x33, 0x44};
  PrimaryTriggerChip().WriteBanks(banks);
  K().SetPatternWord(0, 0, 0, 0xF0u);
  K().SetClockSourceSelect(2);
  // The refresh takes the clock source from the port's cached registers, so the edited image has
  // to be written out before the button is pressed.
  K().WriteAllRegisters();
  Press(kRefresh);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TrigDebugValue(kBank0 + n), banks[n]);
  EXPECT_EQ(TrigDebugValue(kPatLowFirst), 0xF0u);
  EXPECT_EQ(TrigDebugValue(kClockSrc), 2u);
  EXPECT_EQ(TrigDebugValue(kQual1Output), 1u);
}

// Without the secondary-chip driver: only the banks, the logic trigger's registers and nothing
// else.
class TrigDebugWithoutSecondary : public ::testing::Test {
 protected:
  trigger_test::DriverRig rig;
  std::vector<std::string> notices;
  void SetUp() override {
    ResetTrigDebugValues();
    // The recorder collects notices through a pointer to the member above, so it must be taken out
    // again before that vector is destroyed.
    InstallTrigDriverNeighbours(std::make_unique<trigger_test::NoticeRecorder>(&notices));
    g_pTrigDriver = rig.driver.get();
  }
  void TearDown() override {
    g_pTrigDriver = nullptr;
    InstallTrigDriverNeighbours(nullptr);
    ResetTrigDebugValues();
  }
};

TEST_F(TrigDebugWithoutSecondary, RefreshLoadsOnlyTheBanks) {
  const uint32_t banks[4] = {1, 2, 3, 4};
  PrimaryTriggerChip().WriteBanks(banks);
  Put(kPatLowFirst, 0xABCu);  // no chip to write: the item keeps its value
  Press(kRefresh);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TrigDebugValue(kBank0 + n), banks[n]);
  EXPECT_EQ(TrigDebugValue(kPatLowFirst), 0xABCu);
  EXPECT_EQ(TrigDebugValue(kQual1Output), 1u);
}

TEST_F(TrigDebugWithoutSecondary, BankItemsWriteThePrimaryChip) {
  rig.vex.writes.clear();
  // The register is the item's distance from the first bank, here 2.
  Put(kBank0 + 2, 0x1357u);
  ASSERT_EQ(rig.vex.writes.size(), 1u);
  EXPECT_EQ(rig.vex.writes[0], (trigger_test::RegWrite{2, 0x1357u}));
}

TEST_F(TrigDebugWithoutSecondary, LogicTriggerRegistersEndAtFortyNine) {
  struct Row {
    int32_t item;
    uint32_t reg;
    bool reaches;
  };
  // The rows sit on both sides of the limit: 49 is accepted and 50 refused. 60 and 63 can still be
  // entered as addresses, so the callback has to turn them down.
  const Row rows[] = {{kRegData, 7, true}, {kRegData, 50, false}, {kRegData, 128, false},
                      {kLtWriteData, 5, true}, {kLtWriteData, 60, false},
                      {kLtReadData, 49, true}, {kLtReadData, 63, false}};
  for (const Row& row : rows) {
    rig.logic.writes.clear();
    notices.clear();
    rig.logic.readValue = 0x42;
    // The zero tells the outcomes apart: an accepted address replaces it with the chip's 0x42,
    // while a refused one leaves it alone.
    Put(kLtReadBack, 0);
    if (row.item == kRegData) {
      Put(kRegNum, row.reg);
      Put(kRegData, 0x99u + row.reg);
    } else {
      Put(kLtAddr, row.reg);
      Put(kLtData, 0x33u + row.reg);
      Press(row.item);
    }
    // The read button reaches the chip too but must record no write, so an accepted row expects
    // one write only for the other two items.
    const bool writes = row.item != kLtReadData;
    EXPECT_EQ(rig.logic.writes.size(), row.reaches && writes ? 1u : 0u) << row.reg;
    if (row.item != kRegData) {
      EXPECT_EQ(TrigDebugValue(kLtReadBack), row.reaches ? 0x42u : 0u);
    }
    EXPECT_EQ(notices.size(), row.reaches ? 0u : 1u) << row.reg;
    Put(kRegData, 0);
  }
}

}  // namespace trig_debug_items_test
