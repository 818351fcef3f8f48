/*
 * Builds the objects through which the board's registers are reached: one block of plain registers
 * and nine blocks of bit fields. A field is made from an address, a shadow and a mask, and fields
 * on the same register within a block share one shadow. The blocks are owned by global pointers;
 * the register map creates the plain registers first and deletes them last. Code that keeps a
 * pointer into a block, as the probe chip does, must be gone before that block is deleted or made
 * again.
 */
#include "families/kandor/kandor_regs.h"

namespace Kandor {

namespace kandor_regs {

uint8_t* At(uint8_t* base, uint32_t offset) { return base + offset; }

// Serves both creation and deletion, since a null block just empties the global, and deleting a
// null global does nothing. The new block is an argument, so it is fully built before the old one
// is deleted; it brings its own shadow and does not take over the old one's contents.
template <class B>
void Replace(B*& global, B* block) {
  delete global;
  global = block;
}

}  // namespace kandor_regs

using kandor_regs::At;

// The timer registers lie in the display window when monolTimer is set, otherwise in the window
// Base() gives, and the two timer byte pointers follow the same choice. Those pointers aim at
// members of this same object, so a member-wise copy would still point into the original. Some
// members share an address: timerCountLow with timerCount, and panelOut with panelIn.
sBoardControl::sBoardControl(const sKandorWindows& w)
    : acqStatus(At(w.Base(), kRegAcqStatus), 0),
      displayAcqStatus(At(w.display, kRegAcqStatus), 0),
      readBack(At(w.Base(), kRegReadBack), 0),
      displayControl(At(w.display, kRegControlByte), 0),
      acqControl(At(w.Base(), kRegControlByte), 0),
      displayEvent(At(w.display, kRegEventByte), 0),
      acqEvent(At(w.Base(), kRegEventByte), 0),
      timerCountLow(At(w.monolTimer ? w.display : w.Base(), kRegTimerCount), 0),
      timerCount(At(w.monolTimer ? w.display : w.Base(), kRegTimerCount), 0),
      timerCountHigh(At(w.monolTimer ? w.display : w.Base(), kRegTimerCountHigh), 0),
      timerControl(At(w.monolTimer ? w.display : w.Base(), kRegTimerControl), 0),
      panelOut(At(w.display, kRegPanelData), 0),
      panelIn(At(w.display, kRegPanelData), 0),
      displayByte(At(w.display, kRegDisplayByte), 0),
      displayWord(At(w.display, kRegDisplayWord), 0),
      timerControlByte(w.monolTimer ? &displayControl : &acqControl),
      timerEventByte(w.monolTimer ? &displayEvent : &acqEvent) {}

// The nine fields differ by mask alone and share this block's shadow. The memory-controller
// control latch is made over the same register and shadow, so a separate shadow for it would let
// the two hold different ideas of the register's bits.
sControlFields::sControlFields(uint8_t* base)
    : arm(At(base, kRegControlFields), &shadow, kFieldArm, 0),
      trigPath(At(base, kRegControlFields), &shadow, kFieldTrigPath, 0),
      memCtl(At(base, kRegControlFields), &shadow, kFieldMemCtl, 0),
      preAcqClear(At(base, kRegControlFields), &shadow, kFieldPreAcqClear, 0),
      primaryTrigOption(At(base, kRegControlFields), &shadow, kFieldPrimaryTrigOption, 0),
      measureNode(At(base, kRegControlFields), &shadow, kFieldMeasureNode, 0),
      testDacRange(At(base, kRegControlFields), &shadow, kFieldTestDacRange, 0),
      calMode(At(base, kRegControlFields), &shadow, kFieldCalMode, 0),
      calRoute(At(base, kRegControlFields), &shadow, kFieldCalRoute, 0) {}

sSelectFields::sSelectFields(uint8_t* base)
    : sarrowClock1(At(base, kRegSelect), &shadow, kFieldSarrowClock1, 0),
      sarrowClock0(At(base, kRegSelect), &shadow, kFieldSarrowClock0, 0),
      primaryStrobeA(At(base, kRegSelect), &shadow, kFieldPrimaryStrobeA, 0),
      krnSelect(At(base, kRegSelect), &shadow, kFieldKrnSelect, 0),
      dacStrobe(At(base, kRegSelect), &shadow, kFieldDacStrobe, 0),
      pllStrobe(At(base, kRegSelect), &shadow, kFieldPllStrobe, 0) {}

sSarrowDataField::sSarrowDataField(uint8_t* base)
    : data(At(base, kRegSarrowData), &shadow, kFieldSarrowData, 0) {}

sStrobeFields::sStrobeFields(uint8_t* base)
    : calTrigRoute(At(base, kRegStrobes), &shadow, kFieldCalTrigRoute, 0),
      trigStrobe2(At(base, kRegStrobes), &shadow, kFieldTrigStrobe2, 0),
      trigStrobe1(At(base, kRegStrobes), &shadow, kFieldTrigStrobe1, 0),
      primaryStrobeB(At(base, kRegStrobes), &shadow, kFieldPrimaryStrobeB, 0),
      sarrowLine1(At(base, kRegStrobes), &shadow, kFieldSarrowLine1, 0),
      sarrowLine0(At(base, kRegStrobes), &shadow, kFieldSarrowLine0, 0) {}

sRelayFields::sRelayFields(uint8_t* base, int32_t revision) {
  // The shadow is chosen by the spot's register: kRegRelaysE takes shadowE and anything else
  // shadowF. The layout must therefore keep relay fields to two registers, or a third would share
  // a shadow with the second.
  auto make = [&](const sFieldSpot& s) {
    unsigned short* shadow = s.reg == kRegRelaysE ? &shadowE : &shadowF;
    return new Field<unsigned short>(At(base, s.reg), shadow, s.mask, 0);
  };
  for (int32_t c = 0; c < kChannels; ++c) {
    const sChannelFields& f = ChannelFieldLayout(revision, c);
    atten25Coil0[c] = make(f.atten25Coil0);
    atten25Coil1[c] = make(f.atten25Coil1);
    acCoupling[c] = make(f.acCoupling);
    atten10[c] = make(f.atten10);
    offsetRange[c] = make(f.offsetRange);
  }
}

// The fields were made with new in the constructor, five for each channel, and the block is their
// owner; a field kind added there needs its delete here.
sRelayFields::~sRelayFields() {
  for (int32_t c = 0; c < kChannels; ++c) {
    delete atten25Coil0[c];
    delete atten25Coil1[c];
    delete acCoupling[c];
    delete atten10[c];
    delete offsetRange[c];
  }
}

// The ADC clock fields share a register and shadow with the probe lines, so the block is needed by
// more than the probe chip, which is given the addresses of the three line fields.
sProbeClockFields::sProbeClockFields(uint8_t* base)
    : probeLine0(At(base, kRegProbeClock), &shadow, kFieldProbeLines[0], 0),
      probeLine1(At(base, kRegProbeClock), &shadow, kFieldProbeLines[1], 0),
      probeLine2(At(base, kRegProbeClock), &shadow, kFieldProbeLines[2], 0),
      adcClockA(At(base, kRegProbeClock), &shadow, kFieldAdcClockA, 0),
      adcClockB(At(base, kRegProbeClock), &shadow, kFieldAdcClockB, 0) {}

// Each channel has a register of its own here, hence four shadows and the same mask 0x1
// throughout.
sOverloadClears::sOverloadClears(uint8_t* base)
    : ch0(At(base, kRegOverloadClear[0]), &shadow[0], 0x1, 0),
      ch1(At(base, kRegOverloadClear[1]), &shadow[1], 0x1, 0),
      ch2(At(base, kRegOverloadClear[2]), &shadow[2], 0x1, 0),
      ch3(At(base, kRegOverloadClear[3]), &shadow[3], 0x1, 0) {}

Field<unsigned char>* sOverloadClears::Channel(int32_t c) {
  Field<unsigned char>* all[kChannels] = {&ch0, &ch1, &ch2, &ch3};
  // An out-of-range channel gives null, so callers with an unchecked channel number must test the
  // result.
  return c >= 0 && c < kChannels ? all[c] : nullptr;
}

// Unlike the relay fields, only the mask is taken from the layout: the register is fixed to
// kRegCoilsG, and the coil fields of all channels share shadowG.
sCoilFields::sCoilFields(uint8_t* base, int32_t revision) {
  for (int32_t c = 0; c < kChannels; ++c) {
    const sChannelFields& f = ChannelFieldLayout(revision, c);
    impSelCoil0[c] = new Field<unsigned short>(At(base, kRegCoilsG), &shadowG, f.impSelCoil0.mask, 0);
    impSelCoil1[c] = new Field<unsigned short>(At(base, kRegCoilsG), &shadowG, f.impSelCoil1.mask, 0);
  }
}

sCoilFields::~sCoilFields() {
  for (int32_t c = 0; c < kChannels; ++c) {
    delete impSelCoil0[c];
    delete impSelCoil1[c];
  }
}

sAcqControlFields::sAcqControlFields(uint8_t* base)
    : trigOutEnable(At(base, kRegAcqControlFields), &shadow, kFieldTrigOutEnable, 0),
      calSignalRoute(At(base, kRegAcqControlFields), &shadow, kFieldCalSignalRoute, 0),
      calRouteA(At(base, kRegAcqControlFields), &shadow, kFieldCalRouteA, 0),
      calRouteB(At(base, kRegAcqControlFields), &shadow, kFieldCalRouteB, 0),
      calRouteC(At(base, kRegAcqControlFields), &shadow, kFieldCalRouteC, 0),
      lowControl(At(base, kRegAcqControlFields), &shadow, kFieldLowControl, 0),
      reservedA(At(base, kRegAcqControlFields), &shadow, kFieldReservedA, 0),
      reservedB(At(base, kRegAcqControlFields), &shadow, kFieldReservedB, 0) {}

using kandor_regs::Replace;

void CreateBoardControl(const sKandorWindows& w) { Replace(g_pBoardControl, new sBoardControl(w)); }
// The type is spelled out because a bare nullptr does not let the compiler deduce the block
// pointer's type.
void DeleteBoardControl() { Replace<sBoardControl>(g_pBoardControl, nullptr); }
void CreateControlFields(uint8_t* base) { Replace(g_pControlFields, new sControlFields(base)); }
void DeleteControlFields() { Replace<sControlFields>(g_pControlFields, nullptr); }
void CreateSelectFields(uint8_t* base) { Replace(g_pSelectFields, new sSelectFields(base)); }
void DeleteSelectFields() { Replace<sSelectFields>(g_pSelectFields, nullptr); }
void CreateSarrowDataField(uint8_t* base) { Replace(g_pSarrowData, new sSarrowDataField(base)); }
void DeleteSarrowDataField() { Replace<sSarrowDataField>(g_pSarrowData, nullptr); }
void CreateStrobeFields(uint8_t* base) { Replace(g_pStrobeFields, new sStrobeFields(base)); }
void DeleteStrobeFields() { Replace<sStrobeFields>(g_pStrobeFields, nullptr); }
void CreateRelayFields(uint8_t* base, int32_t revision) {
  Replace(g_pRelayFields, new sRelayFields(base, revision));
}
void DeleteRelayFields() { Replace<sRelayFields>(g_pRelayFields, nullptr); }
void CreateProbeClockFields(uint8_t* base) {
  Replace(g_pProbeClockFields, new sProbeClockFields(base));
}
void DeleteProbeClockFields() { Replace<sProbeClockFields>(g_pProbeClockFields, nullptr); }
void CreateOverloadClears(uint8_t* base) { Replace(g_pOverloadClears, new sOverloadClears(base)); }
void DeleteOverloadClears() { Replace<sOverloadClears>(g_pOverloadClears, nullptr); }
void CreateCoilFields(uint8_t* base, int32_t revision) {
  Replace(g_pCoilFields, new sCoilFields(base, revision));
}
void DeleteCoilFields() { Replace<sCoilFields>(g_pCoilFields, nullptr); }
void CreateAcqControlFields(uint8_t* base) {
  Replace(g_pAcqControlFields, new sAcqControlFields(base));
}
void DeleteAcqControlFields() { Replace<sAcqControlFields>(g_pAcqControlFields, nullptr); }

// The revision goes to the relay and coil blocks, whose masks come from ChannelFieldLayout; both
// must get the same one to describe the same board. A second call replaces the blocks and leaves
// earlier field pointers dangling.
void CreateLatchFields(uint8_t* base, int32_t revision) {
  CreateControlFields(base);
  CreateSelectFields(base);
  CreateSarrowDataField(base);
  CreateStrobeFields(base);
  CreateRelayFields(base, revision);
  CreateProbeClockFields(base);
  CreateOverloadClears(base);
  CreateCoilFields(base, revision);
  CreateAcqControlFields(base);
}

// Runs in the reverse of the creation order; a second call finds null globals and does nothing.
void DeleteLatchFields() {
  DeleteAcqControlFields();
  DeleteCoilFields();
  DeleteOverloadClears();
  DeleteProbeClockFields();
  DeleteRelayFields();
  DeleteStrobeFields();
  DeleteSarrowDataField();
  DeleteSelectFields();
  DeleteControlFields();
}

// Takes the whole window structure because the plain registers are spread over two windows, while
// the latch fields lie in the one Base() gives.
void CreateRegisterMap(const sKandorWindows& windows, int32_t revision) {
  CreateBoardControl(windows);
  CreateLatchFields(windows.Base(), revision);
}

void DeleteRegisterMap() {
  DeleteLatchFields();
  DeleteBoardControl();
}

}  // namespace Kandor
