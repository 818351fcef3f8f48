// The measurement slots and the FFT peak controls in the setup (section 14): a save and recall
// brings them back, a damaged slot table refuses the whole setup, and the group's switches 55,
// 67 and 68. The quick-execute arguments go to the registry as an ordinary value.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/admin_rights.h"
#include "core/registry_values.h"
#include "platform/os/sysinfo.h"
#include "measure/measurement_slots.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "settings/measure_setup.h"
#include "settings/measure_slots_section.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/setup_slots_fixture.h"

namespace measure_slots_section_test {

using namespace settings_test;

// Two measurement type numbers inside the accepted range, which ends at 193; they differ so that a
// swapped slot order shows up in the checks.
constexpr int32_t kVpp = 34, kRise = 28;

// Reports whatever signal it is asked about as displayed, so the tests can place measurements on
// sources 1 to 3 without first switching a trace on.
struct AllShown : cMeasureSetupNeighbours {
  bool IsSignalDisplayed(int32_t) override { return true; }
};

class SlotsInSetups : public SetupSlotsTest {
 protected:
  // The neighbours go in before the database starts, so the controls come up against AllShown. The
  // slots are program-wide state, hence the clearing at the end: the tests count slots from zero.
  void SetUp() override {
    PrepareSetupSlots();
    InstallMeasureSetupNeighbours(std::make_unique<AllShown>());
    StartDatabase();
    InitFftControls();
    UpdateControls(0, 44);
    ClearAllMeasurements(1);
  }
  void TearDown() override {
    ClearAllMeasurements(1);
    InstallMeasureSetupNeighbours(nullptr);
    SetupSlotsTest::TearDown();
  }
  // Fills the current measurement words and then adds a slot from them, with both sources alike.
  // The newest slot takes index 0 and pushes the older ones up.
  static void Place(int32_t kind, int32_t source) {
    sMeasurementWords& w = g_MeasurementSettings.current;
    w.kind = kind;
    w.source1 = w.source2 = source;
    AddMeasurementSlot(-1);
  }
  static sControl* C(int32_t id) { return FindControl(kGroupMeasureSetup, id); }
  // Setting the controls alone is not enough: the UpdateControls call carries the new values on to
  // the code that reads them.
  static void SetPeaks(int32_t a, int32_t b, float level) {
    SetI(C(kFftCtlPeak1), a);
    SetI(C(kFftCtlPeak2), b);
    SetF(C(kFftCtlPeakLevel), level);
    UpdateControls(0, 44);
  }
};

TEST_F(SlotsInSetups, PlacedSlotsAndFftPeaksComeBackFromASetupFile) {
  Place(kRise, 2);
  Place(kVpp, 1);
  SetPeaks(3, 7, -25.0f);
  SetI(C(68), 1);
  UpdateControls(0, 44);
  ASSERT_EQ(SaveSetupToFile("C:\\scope\\setups\\slots.set", 0), 0);

  // Every value saved above is changed before the load, so a match afterwards can only come from
  // the file and not from state left over.
  ClearAllMeasurements(1);
  SetPeaks(1, 2, -40.0f);
  SetI(C(68), 0);
  UpdateControls(0, 44);
  ASSERT_EQ(MeasurementSlotCount(), 0);

  ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\slots.set", 0, 1), 0);
  ASSERT_EQ(MeasurementSlotCount(), 2);
  // The peak-to-peak slot was placed last and so stands at index 0, with the earlier kRise slot at
  // 1; the recall has to keep this order.
  EXPECT_EQ(GetMeasurementSlot(0)->w.kind, kVpp);
  EXPECT_EQ(GetMeasurementSlot(0)->w.source1, 1);
  EXPECT_EQ(GetMeasurementSlot(1)->w.kind, kRise);
  EXPECT_EQ(GetMeasurementSlot(1)->w.source1, 2);
  EXPECT_EQ(I(C(kFftCtlPeak1)), 3);
  EXPECT_EQ(I(C(kFftCtlPeak2)), 7);
  EXPECT_FLOAT_EQ(F(C(kFftCtlPeakLevel)), -25.0f);
  EXPECT_EQ(V(C(68)), 1);
}

TEST_F(SlotsInSetups, TheSectionHoldsTheSlotTableAndThePeakCells) {
  const sSettingsBlock b = GetMeasureSetupSlotsBlock();
  ASSERT_EQ(b.size, kMeasureSlotsSectionSize);
  // This points into the live section rather than at a copy, so later changes are read through it
  // without fetching the block again.
  const auto* live = reinterpret_cast<const sMeasureSlotsSection*>(b.current);
  SetPeaks(5, 9, -30.0f);
  EXPECT_EQ(live->fftPeaks.peak1, 5);
  EXPECT_EQ(live->fftPeaks.peak2, 9);
  EXPECT_FLOAT_EQ(live->fftPeaks.level, -30.0f);
  Place(kVpp, 3);
  // The slot table is read after this store call, whereas the peak cells above already held the
  // new values after UpdateControls.
  StoreMeasureSlotsSection();
  EXPECT_EQ(live->count, 1);
  EXPECT_EQ(live->slots[0].w.kind, kVpp);
  EXPECT_EQ(live->slots[0].w.source1, 3);
  // The factory template has no slots and the factory peaks.
  const auto* factory = reinterpret_cast<const sMeasureSlotsSection*>(b.defaults);
  EXPECT_EQ(factory->count, 0);
  EXPECT_EQ(factory->fftPeaks.peak1, 1);
  EXPECT_EQ(factory->fftPeaks.peak2, 2);
}

TEST_F(SlotsInSetups, ADamagedSlotTableRefusesTheWholeSetup) {
  Place(kVpp, 1);
  std::vector<uint8_t> image(kSetupBufferSize);
  BuildSetupImage(image.data(), image.size(), 0, false);
  const sSetupSection& slots = GetSetupSections()[kMeasureSlotsSection];
  // Each case overwrites one 32-bit word, at an offset counted from the start of the slots
  // section. The limits are tested one step outside: selection 5 where 0 to 4 are valid, type 194
  // after 193, source 55 after 54.
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"a count above five", offsetof(sMeasureSlotsSection, count), 6},
      {"a negative count", offsetof(sMeasureSlotsSection, count), -1},
      {"a selection outside the slots", offsetof(sMeasureSlotsSection, selectedSlot), 5},
      {"a type above 193", offsetof(sMeasureSlotsSection, slots) + offsetof(sMeasurementSlot, w),
       194},
      {"a source outside 0-54",
       offsetof(sMeasureSlotsSection, slots) + offsetof(sMeasurementSlot, w) + 4, 55},
      {"a switch outside its choices", offsetof(sMeasureSlotsSection, value68), 2},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps a single defect in the image, so a refusal can be put down
    // to that word.
    std::vector<uint8_t> bad = image;
    std::memcpy(bad.data() + slots.offset + c.offset, &c.value, sizeof c.value);
    // Another section's shadow shows whether anything was installed.
    const sSetupSection& other = GetSetupSections()[13];
    std::vector<uint8_t> before(other.shadow, other.shadow + other.size);
    // The image was built from the present state, so installing it would leave this shadow looking
    // the same. Flipping bits in its first byte makes an install visible; the second flip below
    // restores the byte, as 0x00 goes to 0x5A and back.
    other.shadow[0] ^= 0x5A;
    before[0] ^= 0x5A;
    EXPECT_EQ(InstallSetupImage(bad.data(), kSetupImageSize, nullptr), kMsgNotSetupFile) << c.what;
    EXPECT_EQ(std::memcmp(before.data(), other.shadow, other.size), 0) << c.what;
    other.shadow[0] ^= 0x5A;
  }
  // The undamaged image installs.
  EXPECT_EQ(InstallSetupImage(image.data(), kSetupImageSize, nullptr), 0);
}

class FleetexeArgs : public vantor::testing::TempRootTest {};

TEST_F(FleetexeArgs, TheTextIsAnOrdinaryValueBoundedByTheControl) {
  plat::sysinfo::SetCurrentUserAdmin(true);
  InstallMeasureSetupNeighbours(nullptr);
  StartDatabase();
  sControl* args = FindControl(kGroupMeasureSetup, 100);
  SetT(args, "C:\\scope\\util\\run.gpb N=%d");
  UpdateControls(0, 44);
  std::string stored;
  ASSERT_TRUE(ReadOrCreateRegistryString(stored, kFileDlgKey, kFleetexeArgsValue));
  EXPECT_EQ(stored, "C:\\scope\\util\\run.gpb N=%d");
  // A text that fills the whole field without its end is stored cut to the field, and the
  // store opens no elevated-rights scope.
  char* buffer = GetTextBuffer(args);
  // All 260 bytes become text with no terminator, so the store has to stop at the field's size by
  // itself.
  std::memset(buffer, 'a', 260);
  const int elevations = cAdminRightsScope::Elevations();
  ASSERT_TRUE(StoreFleetexeArgs());
  EXPECT_EQ(cAdminRightsScope::Elevations(), elevations);
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
  // Puts the terminator back so that later readers of the field stop inside it; the stored text
  // has 259 characters, one less than the field.
  buffer[259] = '\0';
  ASSERT_TRUE(ReadOrCreateRegistryString(stored, kFileDlgKey, kFleetexeArgsValue));
  EXPECT_EQ(stored, std::string(259, 'a'));
  EXPECT_EQ(cAdminRightsScope::Elevations(), elevations + 1);  // the elevated read counts
}

}  // namespace measure_slots_section_test
