// The register fields and board-bus outputs the Velmar and Tolvi acquisition boards share: the
// latch masks of the serial-bus select (0x1200), the Ostrel control lines (0x1100) and serial bus
// (0x1110), the measurement ADC (0x130) and the trigger-level paths (0x150), in the order the
// boards make them, and what each board-bus output selects and reads back.
#pragma once
#include <cstdint>

namespace Velmar {

// Temperature sensors 0-4, then the measurement ADC, the logic (Krn) trigger, the primary trigger
// and the clock synthesizer (the 21-bit shift register).
constexpr unsigned int kSerialSelectMasks[] = {0x10,  0x20,  0x40,  0x80,  0x100,
                                               0x200, 0x400, 0x800, 0x1000};
// The Ostrel chips' control lines (chip n: 0x100 << n, 0x10 << n, 0x1 << n).
constexpr unsigned int kOstrelLineMasks[] = {0x100, 0x200, 0x400, 0x800, 0x10, 0x20,
                                             0x40,  0x80,  0x1,   0x2,   0x4,  0x8};
// The Ostrel serial bus: the bit count field, the address and start lines, the chip selects
// 0x40 << n and four lines the family does not drive (0x1000: trigger source 4's path latch).
constexpr unsigned int kOstrelBusMasks[] = {0x1F,  0x400,   0x800,   0x40,    0x80,  0x100,
                                            0x200, 0x10000, 0x20000, 0x40000, 0x1000};
constexpr unsigned int kOstrelBitCount = 0x1F, kOstrelAddressLine = 0x400, kOstrelStart = 0x800,
                       kOstrelFirstSelect = 0x40;
constexpr unsigned int kOstrelToggleLine = 0x100, kOstrelBistLine = 0x10, kOstrelPtestLine = 0x1;
// The measurement ADC's input select and convert latches (0x130).
constexpr unsigned int kMeasAdcMasks[] = {0x3F, 0x40};
constexpr unsigned int kMeasAdcSelect = 0x3F, kMeasAdcConvert = 0x40;
// The trigger-level path latches (0x150): trigger sources 0-3's paths and the latch the four
// inputs share.
constexpr unsigned int kTrigPathMasks[] = {0x1, 0x2, 0x4, 0x8, 0x100};

// The board-bus outputs (data out 0x1208, data in 0x1204), each with its select latch of 0x1200.
enum eBoardSerialOut : int32_t {
  kSerialMeasAdc,
  kSerialSynthesizer,
  kSerialLogicTrigger,
  kSerialPrimaryTrigger,
  kSerialFirstTempSensor,
  kBoardTempSensors = 5,
  kSerialOutCount = kSerialFirstTempSensor + kBoardTempSensors
};
// An output's select latch, the bit of the data-in register it reads (0: none) and whether it
// samples that bit late (after the clock falls).
struct sSerialOutDef {
  unsigned int select;
  uint32_t readMask;
  int32_t lateSample;
};
constexpr unsigned int kSelectMeasAdc = 0x200, kSelectLogicTrigger = 0x400,
                       kSelectPrimaryTrigger = 0x800, kSelectSynthesizer = 0x1000,
                       kSelectFirstTempSensor = 0x10;
constexpr sSerialOutDef SerialOutDef(int32_t which) {
  switch (which) {
    case kSerialMeasAdc: return {kSelectMeasAdc, kSelectMeasAdc, 0};
    case kSerialSynthesizer: return {kSelectSynthesizer, 0, 0};
    case kSerialLogicTrigger: return {kSelectLogicTrigger, kSelectLogicTrigger, 1};
    case kSerialPrimaryTrigger: return {kSelectPrimaryTrigger, 0, 0};
    default: {
      const unsigned int select = kSelectFirstTempSensor << (which - kSerialFirstTempSensor);
      return {select, select, 1};
    }
  }
}

}  // namespace Velmar
