// The Velmar calibration block: the image of the frame calibration file on Velmar instruments,
// 37428 bytes, little-endian and packed: the frame calibration header, the family's constants,
// then the calibration status block. Every calibration step of the family keeps its constants
// here; the drivers read them. The layout is fixed by the stored files: every field's offset is
// checked below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calibration/frame_cal_header.h"
#include "core/time_stamp.h"
#include "families/velmar/cal_clock_record.h"

namespace Velmar {

constexpr int32_t kVelmarChannels = 4;
constexpr int32_t kVelmarScales = 7;           // 10 mV/div .. 1 V/div
constexpr int32_t kVelmarComparators = 2;      // the two trigger comparator paths of a channel
constexpr int32_t kVelmarTimerTableSize = 45;  // 0 .. 22 ns in 0.5 ns steps
constexpr int32_t kOstrelSlices = 80;

#pragma pack(push, 1)

// The seven words of a front-end gain setting.
struct sVelmarGainSetting {
  int32_t pad20;       // 20 dB input pad in
  int32_t atten15;     // attenuator setting 0-3 (0, 5, 10, 15 dB)
  int32_t stage1dB;    // 1 dB stage on
  int32_t stage4dB;    // 4 dB stage on
  int32_t vernier3dB;  // 3 dB vernier DAC code
  int32_t gain6dB;     // 6 dB continuous gain DAC code
  int32_t bandwidth;   // bandwidth DAC code
};

// Polynomials hold their coefficients lowest order first. Doubles are kept byte-wise (sPackedF64):
// the layout puts many of them off an 8-byte boundary.
struct sVelmarScaleCal {
  sPackedF64 offsetValue[4];  // centring offset code as a cubic of the gain6dB code
  sPackedF64 offsetScale;     // offset DAC codes per volt
  sVelmarGainSetting setting;
  sPackedF64 range[4];  // gain6dB code as a cubic of the full-scale range
  sPackedF64 maxRange;
  sPackedF64 minRange;
  sPackedF64 linearity[4];  // input volts as a cubic of (ADC code - 127.5)
};

struct sOstrelSliceWeights {
  float weight[12];
  float offset;
};

struct sVelmarVertChanCal {
  sVelmarScaleCal scale[kVelmarScales];
  sPackedF64 ostrelCalibrator[2];
  sPackedF64 ftEndDac[2];  // volts per code line of the channel's DAC chip
  int32_t fedacOffset;     // offset code of the channel's DAC chip
  int32_t globalGainDac[4];
  int32_t globalGainDacSingle;
  int32_t sliceDac[kOstrelSlices][2];  // gain, offset
  int32_t is12Bit;
  sOstrelSliceWeights sliceWeights[kOstrelSlices];
  uint32_t mainTimingVern[20];
  uint32_t minorTimingVern[80];
  uint32_t peakingDac[2];
  uint32_t thermalTail[2];
  uint32_t termAdj[2];
  uint8_t bist[36];
  int32_t offsetNull;  // input-bias null DAC code
  int32_t maxDac1dB, maxDac3dB, maxDac4dB, maxDac6dB;
};

struct sVelmarTrigLvlChanCal {
  // [comparator][scale][hysteresis mode][slope index], cubic in volts, lowest order first.
  sPackedF64 thresholdEq[kVelmarComparators][kVelmarScales][2][2][4];
  int32_t hyst[kVelmarComparators];      // scales 2-6
  int32_t hyst10mV[kVelmarComparators];  // scale 0
  int32_t hyst20mV[kVelmarComparators];  // scale 1
};

struct sVelmarCalBlock {
  sFrameCalHeader header;
  float clockDelayDac[kVelmarTimerTableSize];  // analog timer A table
  float dataDelayDac[kVelmarTimerTableSize];   // analog timer B table
  float trigPropDelay;                         // delay offset A, seconds
  float trigThreshDelay;                       // delay offset B, seconds
  int32_t ltOscTune;
  int32_t ltPatDurDlyLogical, ltPatDurClkSel, ltPatDurDlySel;
  int32_t ltTimDlyDlyLogical, ltTimDlyClkSel, ltTimDlyDlySel;
  int32_t ltTimeoutPatDurDlyLogical, ltTimeoutPatDurClkSel, ltTimeoutPatDurDlySel;
  sVelmarTrigLvlChanCal trigLvl[kVelmarChannels];
  sVelmarVertChanCal vert[kVelmarChannels];
  sPackedF64 interpGain;  // seconds per fine count
  int32_t hesitation;
  sPackedF64 trigPathSkew[kVelmarChannels][2];                // [channel][hysteresis]
  sPackedF64 analogPathSkew[kVelmarChannels][kVelmarScales];  // [channel][scale]
  sPackedF64 auxTrigSkew;
  sPackedF64 calibratorDcLevel[2];
  int32_t calibratorRiseTime, calibratorAmplitude, calibratorDutyCycle;
  sPackedF64 auxTrigLvlPos[2];  // offset, gain (codes per volt) for slope index 0
  sPackedF64 auxTrigLvlNeg[2];  // the same for slope index 1
  sCalClockRecord clock;
  sCalStatusBlock status;
};

#pragma pack(pop)

constexpr size_t kVelmarCalBlockBytes = 37428;

static_assert(sizeof(sVelmarGainSetting) == 28);
static_assert(sizeof(sVelmarScaleCal) == 148);
static_assert(offsetof(sVelmarScaleCal, offsetScale) == 32);
static_assert(offsetof(sVelmarScaleCal, setting) == 40);
static_assert(offsetof(sVelmarScaleCal, setting.stage1dB) == 48);
static_assert(offsetof(sVelmarScaleCal, setting.stage4dB) == 52);
static_assert(offsetof(sVelmarScaleCal, setting.vernier3dB) == 56);
static_assert(offsetof(sVelmarScaleCal, setting.gain6dB) == 60);
static_assert(offsetof(sVelmarScaleCal, setting.bandwidth) == 64);
static_assert(offsetof(sVelmarScaleCal, range) == 68);
static_assert(offsetof(sVelmarScaleCal, maxRange) == 100);
static_assert(offsetof(sVelmarScaleCal, minRange) == 108);
static_assert(offsetof(sVelmarScaleCal, linearity) == 116);
static_assert(sizeof(sOstrelSliceWeights) == 52);
static_assert(sizeof(sVelmarVertChanCal) == 6376);
static_assert(offsetof(sVelmarVertChanCal, ostrelCalibrator) == 1036);
static_assert(offsetof(sVelmarVertChanCal, ftEndDac) == 1052);
static_assert(offsetof(sVelmarVertChanCal, fedacOffset) == 1068);
static_assert(offsetof(sVelmarVertChanCal, globalGainDac) == 1072);
static_assert(offsetof(sVelmarVertChanCal, globalGainDacSingle) == 1088);
static_assert(offsetof(sVelmarVertChanCal, sliceDac) == 1092);
static_assert(offsetof(sVelmarVertChanCal, is12Bit) == 1732);
static_assert(offsetof(sVelmarVertChanCal, sliceWeights) == 1736);
static_assert(offsetof(sVelmarVertChanCal, mainTimingVern) == 5896);
static_assert(offsetof(sVelmarVertChanCal, minorTimingVern) == 5976);
static_assert(offsetof(sVelmarVertChanCal, peakingDac) == 6296);
static_assert(offsetof(sVelmarVertChanCal, thermalTail) == 6304);
static_assert(offsetof(sVelmarVertChanCal, termAdj) == 6312);
static_assert(offsetof(sVelmarVertChanCal, bist) == 6320);
static_assert(offsetof(sVelmarVertChanCal, offsetNull) == 6356);
static_assert(offsetof(sVelmarVertChanCal, maxDac1dB) == 6360);
static_assert(offsetof(sVelmarVertChanCal, maxDac6dB) == 6372);
static_assert(sizeof(sVelmarTrigLvlChanCal) == 1816);
static_assert(offsetof(sVelmarTrigLvlChanCal, hyst) == 1792);
static_assert(offsetof(sVelmarTrigLvlChanCal, hyst10mV) == 1800);
static_assert(offsetof(sVelmarTrigLvlChanCal, hyst20mV) == 1808);
static_assert(sizeof(sCalClockRecord) == 16);
static_assert(offsetof(sCalClockRecord, temperature) == 8);
static_assert(offsetof(sCalClockRecord, refClockDac) == 12);
static_assert(sizeof(sVelmarCalBlock) == kVelmarCalBlockBytes);
static_assert(offsetof(sVelmarCalBlock, clockDelayDac) == 208);
static_assert(offsetof(sVelmarCalBlock, dataDelayDac) == 388);
static_assert(offsetof(sVelmarCalBlock, trigPropDelay) == 568);
static_assert(offsetof(sVelmarCalBlock, trigThreshDelay) == 572);
static_assert(offsetof(sVelmarCalBlock, ltOscTune) == 576);
static_assert(offsetof(sVelmarCalBlock, ltPatDurDlyLogical) == 580);
static_assert(offsetof(sVelmarCalBlock, ltTimeoutPatDurDlySel) == 612);
static_assert(offsetof(sVelmarCalBlock, trigLvl) == 616);
static_assert(offsetof(sVelmarCalBlock, vert) == 7880);
static_assert(offsetof(sVelmarCalBlock, interpGain) == 33384);
static_assert(offsetof(sVelmarCalBlock, hesitation) == 33392);
static_assert(offsetof(sVelmarCalBlock, trigPathSkew) == 33396);
static_assert(offsetof(sVelmarCalBlock, analogPathSkew) == 33460);
static_assert(offsetof(sVelmarCalBlock, auxTrigSkew) == 33684);
static_assert(offsetof(sVelmarCalBlock, calibratorDcLevel) == 33692);
static_assert(offsetof(sVelmarCalBlock, calibratorRiseTime) == 33708);
static_assert(offsetof(sVelmarCalBlock, calibratorAmplitude) == 33712);
static_assert(offsetof(sVelmarCalBlock, calibratorDutyCycle) == 33716);
static_assert(offsetof(sVelmarCalBlock, auxTrigLvlPos) == 33720);
static_assert(offsetof(sVelmarCalBlock, auxTrigLvlNeg) == 33736);
static_assert(offsetof(sVelmarCalBlock, clock) == 33752);
static_assert(offsetof(sVelmarCalBlock, status) == 33768);

// The family's one calibration block (program lifetime; starts zeroed).
sVelmarCalBlock& VelmarCalBlock();
// The block in use: the calibration manager's while it lives, else VelmarCalBlock().
sVelmarCalBlock& ActiveVelmarCalBlock();

// Evaluates a cubic given lowest order first.
inline double Cubic(const sPackedF64 c[4], double x) {
  return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

}  // namespace Velmar
