// The Kandor acquisition board's register map as the family programs it and the simulated board
// decodes it: byte offsets from the register base, the bit fields of the latch registers, and the
// front-end relay and offset-range fields of a channel in the two board layouts (revision 0, and
// every later revision).
#pragma once
#include <cstdint>

namespace kandor::board {

constexpr int32_t kChannels = 4;

// Board-control registers (byte offsets from the base).
constexpr uint32_t kRegAcqStatus = 0xA11040;   // acquisition status (read) and control (write)
constexpr uint32_t kRegReadBack = 0xA11080;
constexpr uint32_t kRegControlByte = 0xA50000;
constexpr uint32_t kRegEventByte = 0xA50004;
constexpr uint32_t kRegTimerCount = 0xA58000;  // low half when written 16 bits wide
constexpr uint32_t kRegTimerCountHigh = 0xA58004;
constexpr uint32_t kRegTimerControl = 0xA58008;
constexpr uint32_t kRegPanelData = 0xA58010;
constexpr uint32_t kRegDisplayByte = 0xA58210;
constexpr uint32_t kRegDisplayWord = 0xA15C80;
// Registers the chip drivers and DAC channels are handed.
constexpr uint32_t kRegSerialData = 0xA15880;
constexpr uint32_t kRegDacLoad = 0xA14BC0;
constexpr uint32_t kRegAD7846Data = 0xA11980;
constexpr uint32_t kRegSarrowData = 0xA12880;
constexpr uint32_t kRegSelect = 0xA15800;
constexpr uint32_t kRegSarrowPll = 0xA15A80;
constexpr uint32_t kRegDrummel[kChannels] = {0xA15B80, 0xA15B40, 0xA15B00, 0xA15AC0};
constexpr uint32_t kRegPrimaryTrigReset = 0xA15C00;
constexpr uint32_t kRegKrnTrigReset = 0xA15C40;
// Latch registers.
constexpr uint32_t kRegControlFields = 0xA15900;
constexpr uint32_t kRegStrobes = 0xA15840;
constexpr uint32_t kRegRelaysE = 0xA159C0;
constexpr uint32_t kRegRelaysF = 0xA15A00;
constexpr uint32_t kRegCoilsG = 0xA15A40;
constexpr uint32_t kRegProbeClock = 0xA15940;
constexpr uint32_t kRegOverloadClear[kChannels] = {0xA15CC0, 0xA15D00, 0xA15D40, 0xA15D80};
constexpr uint32_t kRegAcqControlFields = 0xA110C0;
// The window the offsets above need.
constexpr uint32_t kWindowBytes = 0xA60000;

// Fields of 0xA15900.
constexpr unsigned int kFieldArm = 0x1, kFieldTrigPath = 0x2, kFieldMemCtl = 0x4,
                       kFieldPreAcqClear = 0x8, kFieldPrimaryTrigOption = 0x10,
                       kFieldMeasureNode = 0xFC0, kFieldTestDacRange = 0x2000,
                       kFieldCalMode = 0xF000, kFieldCalRoute = 0x800000;
// Fields of 0xA15800.
constexpr unsigned short kFieldSarrowClock1 = 0x40, kFieldSarrowClock0 = 0x80,
                         kFieldPrimaryStrobeA = 0x100, kFieldKrnSelect = 0x200,
                         kFieldDacStrobe = 0x400, kFieldPllStrobe = 0x8000;
// Field of 0xA12880.
constexpr unsigned short kFieldSarrowData = 0x1;
// Fields of 0xA15840.
constexpr unsigned short kFieldCalTrigRoute = 0x20, kFieldTrigStrobe2 = 0x40,
                         kFieldTrigStrobe1 = 0x80, kFieldPrimaryStrobeB = 0x100,
                         kFieldSarrowLine1 = 0xE00, kFieldSarrowLine0 = 0x7000;
// Fields of 0xA15940.
constexpr unsigned short kFieldProbeLines[3] = {0x10, 0x20, 0x40};
constexpr unsigned short kFieldAdcClockA = 0x6, kFieldAdcClockB = 0x9;
// Fields of 0xA110C0.
constexpr unsigned int kFieldTrigOutEnable = 0x2, kFieldCalSignalRoute = 0xF00,
                       kFieldCalRouteA = 0x2000, kFieldCalRouteB = 0x4000,
                       kFieldCalRouteC = 0x10000, kFieldLowControl = 0x7FFFFF,
                       kFieldReservedA = 0x200000, kFieldReservedB = 0xF00000;

// One front-end relay or offset-range field of a channel: its register and mask.
struct sFieldSpot {
  uint32_t reg;
  unsigned short mask;
};
// The front end's fields of one channel in one board layout.
struct sChannelFields {
  sFieldSpot atten25Coil0, atten25Coil1, acCoupling, atten10, offsetRange, impSelCoil0,
      impSelCoil1;
};

// Revision 0 spreads the channels over both relay registers; later revisions keep the relays in
// 0xA159C0 and the offset ranges in 0xA15A00, and swap the "Imp Sel" coils.
inline constexpr sChannelFields kRevision0[kChannels] = {
    {{kRegRelaysE, 0x20}, {kRegRelaysE, 0x10}, {kRegRelaysE, 0x80}, {kRegRelaysE, 0x40},
     {kRegRelaysE, 0xF}, {kRegCoilsG, 0x2}, {kRegCoilsG, 0x1}},
    {{kRegRelaysE, 0x200}, {kRegRelaysE, 0x100}, {kRegRelaysE, 0x800}, {kRegRelaysE, 0x400},
     {kRegRelaysE, 0xF000}, {kRegCoilsG, 0x8}, {kRegCoilsG, 0x4}},
    {{kRegRelaysF, 0x20}, {kRegRelaysF, 0x10}, {kRegRelaysF, 0x80}, {kRegRelaysF, 0x40},
     {kRegRelaysF, 0xF}, {kRegCoilsG, 0x20}, {kRegCoilsG, 0x10}},
    {{kRegRelaysF, 0x200}, {kRegRelaysF, 0x100}, {kRegRelaysF, 0x800}, {kRegRelaysF, 0x400},
     {kRegRelaysF, 0xF000}, {kRegCoilsG, 0x80}, {kRegCoilsG, 0x40}},
};
inline constexpr sChannelFields kLaterRevisions[kChannels] = {
    {{kRegRelaysE, 0x2}, {kRegRelaysE, 0x1}, {kRegRelaysE, 0x100}, {kRegRelaysE, 0x200},
     {kRegRelaysF, 0xF000}, {kRegCoilsG, 0x1}, {kRegCoilsG, 0x2}},
    {{kRegRelaysE, 0x8}, {kRegRelaysE, 0x4}, {kRegRelaysE, 0x400}, {kRegRelaysE, 0x800},
     {kRegRelaysF, 0xF0}, {kRegCoilsG, 0x4}, {kRegCoilsG, 0x8}},
    {{kRegRelaysE, 0x20}, {kRegRelaysE, 0x10}, {kRegRelaysE, 0x1000}, {kRegRelaysE, 0x2000},
     {kRegRelaysF, 0xF00}, {kRegCoilsG, 0x10}, {kRegCoilsG, 0x20}},
    {{kRegRelaysE, 0x80}, {kRegRelaysE, 0x40}, {kRegRelaysE, 0x4000}, {kRegRelaysE, 0x8000},
     {kRegRelaysF, 0xF}, {kRegCoilsG, 0x40}, {kRegCoilsG, 0x80}},
};

// The layout of revision 0 boards, or of every later revision; channel 0-3 (others are cut).
constexpr const sChannelFields& ChannelFieldLayout(int32_t revision, int32_t channel) {
  const int32_t c = channel < 0 ? 0 : channel >= kChannels ? kChannels - 1 : channel;
  return revision == 0 ? kRevision0[c] : kLaterRevisions[c];
}

// One row of the Fennick channel table.
struct sFennickRow {
  const char* name;
  uint32_t chipSelect;
  int32_t bits, maxCode, defaultCode;
  double settleSeconds;
  int32_t lastTimer;  // the channel settles timers 0 .. lastTimer
};
constexpr int32_t kFennickSelects = 16;
// The Fennick channels by chip select (the offsets in revision 0's order).
inline constexpr sFennickRow kFennickRows[kFennickSelects] = {
    {"Ch1VertOffset", 0, 16, 0xFFFF, 0x8000, 0.0, 0},
    {"Ch2VertOffset", 1, 16, 0xFFFF, 0x8000, 0.0, 1},
    {"Ch3VertOffset", 2, 16, 0xFFFF, 0x8000, 0.0, 2},
    {"Ch4VertOffset", 3, 16, 0xFFFF, 0x8000, 0.0, 3},
    // 8-bit references: the reset before acquisition writes 64 to both.
    {"SarrowVrefVI", 4, 8, 0xFF, 64, 0.007, 3},
    {"SarrowVrefVIB", 5, 8, 0xFF, 64, 0.007, 3},
    {"TrgDataDly", 6, 12, 0xFFF, 0x800, 0.01, 3},
    {"RefDac", 7, 16, 0xFFFF, 0x8000, 0.1, 3},
    {"TrgClkDly", 8, 12, 0xFFF, 0x800, 0.01, 3},
    {"DigPodRef1", 9, 16, 0xFFFF, 0x8000, 0.06, 3},
    {"DigPodRef2", 10, 16, 0xFFFF, 0x8000, 0.06, 3},
    {"AuxTrigLvl", 11, 12, 0xFFF, 0x800, 0.01, 4},
    {"MeasNodeDac", 12, 12, 0xFFF, 0x800, 0.005, 3},
    {"CalDuty", 13, 12, 0xFFF, 0x800, 0.01, 3},
    {"StOscTune1", 14, 12, 0xFFF, 0x800, 0.01, 3},
    {"StOscTune2", 15, 12, 0xFFF, 0x800, 0.01, 3},
};
// The offset rows by chip select on boards after revision 0 (channel 4 has select 0).
inline constexpr sFennickRow kLaterOffsetRows[kChannels] = {
    {"Ch4VertOffset", 0, 16, 0xFFFF, 0x8000, 0.0, 3},
    {"Ch3VertOffset", 1, 16, 0xFFFF, 0x8000, 0.0, 2},
    {"Ch2VertOffset", 2, 16, 0xFFFF, 0x8000, 0.0, 1},
    {"Ch1VertOffset", 3, 16, 0xFFFF, 0x8000, 0.0, 0},
};

// The channel of a chip select (0-15; others are cut to 4 bits) on a board of the revision.
constexpr const sFennickRow& FennickRow(uint32_t chipSelect, int32_t revision) {
  const uint32_t s = chipSelect & (kFennickSelects - 1);
  if (s < kChannels && revision != 0) return kLaterOffsetRows[s];
  return kFennickRows[s];
}

}  // namespace kandor::board
