// The Kandor register map: fields sharing their register's shadow, the two relay layouts and
// offset-range fields by revision, the display-board window without the acquisition board, and
// values cut to their field.
#include "families/kandor/kandor_regs.h"

#include <gtest/gtest.h>

#include "families/kandor/tests/kandor_test_window.h"

namespace kandor_regs_test {

using namespace Kandor;
using kandor_test::Map;

// Setting one field must not disturb another in the same register. In the control register
// primaryTrigOption is bit 0x10 and preAcqClear bit 0x8, so both give 0x18 and clearing the second
// leaves 0x10.
TEST(KandorRegisterMap, FieldsOfOneRegisterKeepEachOthersBits) {
  Map m(1);
  g_pControlFields->primaryTrigOption.Write(1);
  g_pControlFields->preAcqClear.Write(1);
  EXPECT_EQ(m.acq.U32(kRegControlFields), 0x18u);
  g_pControlFields->preAcqClear.Write(0);
  EXPECT_EQ(m.acq.U32(kRegControlFields), 0x10u);
  // The value 5 lands in the field starting at bit 12, giving 0x5000, and calTrigRoute adds 0x20,
  // so the strobe register reads 0x5020.
  g_pStrobeFields->sarrowLine0.Write(5);
  g_pStrobeFields->calTrigRoute.Write(1);
  EXPECT_EQ(m.acq.U16(kRegStrobes), 0x5020u);
}

// Each case writes all ones to a single field, so the register then shows that field's mask and
// position directly.
TEST(KandorRegisterMap, RelayAndRangeFieldsFollowTheRevision) {
  struct Case {
    int32_t revision;
    int32_t channel;
    const char* field;
    uint32_t reg;
    uint16_t mask;
  };
  // Channel 2's 10x field sits in register F on revision 0 but in register E on revision 1, and
  // revision 5 shares revision 1's place. The range nibbles of revision 1 are all in F and run
  // backwards, from channel 0 at 0xF000 down to channel 3 at 0xF.
  const Case cases[] = {
      {0, 2, "10x", kRegRelaysF, 0x40},      {1, 2, "10x", kRegRelaysE, 0x2000},
      {5, 2, "10x", kRegRelaysE, 0x2000},    {0, 0, "10x", kRegRelaysE, 0x40},
      {0, 3, "ac", kRegRelaysF, 0x800},      {1, 3, "ac", kRegRelaysE, 0x4000},
      {0, 1, "25x-1", kRegRelaysE, 0x100},   {1, 1, "25x-1", kRegRelaysE, 0x4},
      {0, 0, "imp-0", kRegCoilsG, 0x2},      {1, 0, "imp-0", kRegCoilsG, 0x1},
      {0, 0, "range", kRegRelaysE, 0xF},     {0, 1, "range", kRegRelaysE, 0xF000},
      {0, 2, "range", kRegRelaysF, 0xF},     {0, 3, "range", kRegRelaysF, 0xF000},
      {1, 0, "range", kRegRelaysF, 0xF000},  {1, 1, "range", kRegRelaysF, 0xF0},
      {1, 2, "range", kRegRelaysF, 0xF00},   {1, 3, "range", kRegRelaysF, 0xF},
  };
  for (const Case& c : cases) {
    // A new map per case starts with the registers at zero, so bits from an earlier case cannot
    // hide a wrong position.
    Map m(c.revision);
    const std::string field = c.field;
    cLatchBits<unsigned short>* f =
        field == "10x"     ? g_pRelayFields->atten10[c.channel]
        : field == "ac"    ? g_pRelayFields->acCoupling[c.channel]
        : field == "25x-1" ? g_pRelayFields->atten25Coil1[c.channel]
        : field == "imp-0" ? g_pCoilFields->impSelCoil0[c.channel]
                           : g_pRelayFields->offsetRange[c.channel];
    f->Write(0xFFFF);
    const std::string what = field + " rev " + std::to_string(c.revision) + " ch " +
                             std::to_string(c.channel);
    EXPECT_EQ(m.acq.U16(c.reg), c.mask) << what;
    // The other relay and coil registers must stay zero, which catches a field placed in the wrong
    // layout.
    for (uint32_t other : {kRegRelaysE, kRegRelaysF, kRegCoilsG})
      if (other != c.reg) EXPECT_EQ(m.acq.U16(other), 0) << what;
  }
}

// With no acquisition board, the acquisition and display entries resolve to the same addresses, so
// a value written through one is read back through the other.
TEST(KandorRegisterMap, WithoutTheAcquisitionBoardEverythingIsInTheDisplayWindow) {
  Map m(1, /*withAcquisition=*/false);
  EXPECT_EQ(g_pBoardControl->acqControl.Address(), g_pBoardControl->displayControl.Address());
  EXPECT_EQ(g_pBoardControl->acqEvent.Address(), g_pBoardControl->displayEvent.Address());
  g_pBoardControl->acqControl.Write(0x10);
  EXPECT_EQ(g_pBoardControl->displayControl.Read(), 0x10);
  g_pControlFields->calMode.Write(3);
  EXPECT_EQ(m.display.U32(kRegControlFields), 0x3000u);
  EXPECT_EQ(m.acq.U32(kRegControlFields), 0u);
}

// The option moves the timer control register from the acquisition window to the display window.
// The opposite window must stay zero, and timerControlByte has to switch together with it.
TEST(KandorRegisterMap, TheTimerBoardFollowsTheOption) {
  for (bool monol : {false, true}) {
    Map m(1, true, monol);
    g_pBoardControl->timerControl.Write(0x10000);
    EXPECT_EQ(m.acq.U32(kRegTimerControl), monol ? 0u : 0x10000u);
    EXPECT_EQ(m.display.U32(kRegTimerControl), monol ? 0x10000u : 0u);
    EXPECT_EQ(g_pBoardControl->timerControlByte,
              monol ? &g_pBoardControl->displayControl : &g_pBoardControl->acqControl);
    // The display board's own registers stay in its window.
    g_pBoardControl->panelOut.Write(0x5A);
    EXPECT_EQ(m.display.At<uint8_t>(kRegPanelData), 0x5A);
  }
}

// Excess high bits are dropped so that they cannot spill into a neighbour. For calMode, 0x1F
// shifted by 12 would be 0x1F000, and the cut leaves 0xF000. For channel 3's range, the extra bit
// 0x10 would belong to channel 1.
TEST(KandorRegisterMap, AValueWiderThanItsFieldIsCut) {
  Map m(1);
  g_pControlFields->calMode.Write(0x1F);
  EXPECT_EQ(m.acq.U32(kRegControlFields), 0xF000u);
  g_pRelayFields->offsetRange[3]->Write(0x1F);
  EXPECT_EQ(m.acq.U16(kRegRelaysF), 0xF);
  g_pOverloadClears->Channel(2)->Write(0xFF);
  EXPECT_EQ(m.acq.At<uint8_t>(kRegOverloadClear[2]), 1);
  // A channel number of 4 or -1 gives a null pointer, so a caller has to check the result before
  // writing through it.
  EXPECT_EQ(g_pOverloadClears->Channel(4), nullptr);
  EXPECT_EQ(g_pOverloadClears->Channel(-1), nullptr);
}

}  // namespace kandor_regs_test
