// The Tolvi calibration block: the image of the frame calibration file on Tolvi instruments,
// 191,384 bytes, little-endian and packed: the frame calibration header, the trigger chips'
// delays, the four channel records (converter, vertical and trigger-level calibration), the
// timebase, calibrator, front-end DAC, aux trigger and clock fields, then the calibration status
// block. The layout is fixed by the stored files: every field's offset is checked below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calibration/frame_cal_header.h"
#include "core/time_stamp.h"
#include "families/velmar/cal_clock_record.h"

namespace Tolvi {

constexpr int32_t kTolviChannels = 4;
constexpr int32_t kTolviAttenSteps = 8;  // 0 .. 35 dB in 5 dB steps
constexpr int32_t kTolviRates = 2;       // 0: 20 GSa/s, 1: 40 GSa/s
constexpr int32_t kTolviGainStages = 4;  // Gain2 and Gain3 settings
constexpr int32_t kTolviScaleListSize = 128;
constexpr int32_t kTolviDelayDacs = 45;
constexpr int32_t kTolviSlices20 = 80, kTolviSlices40 = 160;
constexpr size_t kTolviCalBlockBytes = 191384;
// The calibrator record block: filled by a run's steps, stored only in the run archive.
constexpr size_t kTolviCalRecordBytes = 356;

#pragma pack(push, 1)

// Polynomials hold their coefficients lowest order first.
using sLine = sPackedF64[2];
using sCubic = sPackedF64[4];

// One gain setting's calibration: range -> vernier, vernier -> range, vernier -> offset shift.
struct sTolviGainEntry {
  sCubic rangeEq;
  sCubic invRangeEq;
  sCubic offsetEq;
  sPackedF64 minRange;
  sPackedF64 maxRange;
  int32_t sysPeaking;
};

struct sTolviRangeRecord {
  sTolviGainEntry gain[kTolviGainStages][kTolviGainStages];  // [Gain2][Gain3]
};

struct sTolviVertCal {
  sTolviRangeRecord range[kTolviAttenSteps][kTolviRates];
  int32_t scalesToUse[kTolviScaleListSize];  // gain codes, ended by -1
  int32_t inputTermTrim;
  int32_t quibbitPeaking;
  int32_t attenTermAdj[kTolviAttenSteps];
  sLine offset[kTolviAttenSteps];  // main offset DAC code = c0 + c1 x volts
  sPackedF64 linearity[6];         // sample value of an ADC code
  int32_t outputPeaking[2];
  sLine offset10P;  // compensating DAC volts of the main DAC's volts
};

struct sTolviTrigLvlCal {
  sCubic level[2][2][2][2];  // [chip][mode][hysteresis][slope]
};

struct sTolviSliceWeights {
  float weight[12];
  float offset;
};

struct sTolviChannelCal {
  sLine ostrelCalibrator;
  int32_t globalGainDac[4];
  int32_t globalGainDacSingle;
  int32_t sliceDac[kTolviSlices20][2];
  int32_t is12Bit;
  sTolviSliceWeights sliceWeights[kTolviSlices20];
  int32_t mainTimingVern[20];
  int32_t minorTimingVern[80];
  int32_t peakingDacs[2];
  int32_t thermalTail[2];
  int32_t termAdj[2];
  uint8_t bist[36];
  int32_t globalGainDac40[8];
  int32_t globalGainDac40A;
  int32_t globalGainDac40B;
  int32_t sliceDac40[kTolviSlices40][2];
  int32_t is12Bit40;
  sTolviSliceWeights sliceWeights40[kTolviSlices40];
  int32_t mainTimingVern40[40];
  int32_t minorTimingVern40[160];
  int32_t absTimeDelay[2];
  int32_t absTimeDelay20[2];
  sTolviVertCal vert;
  sTolviTrigLvlCal trig;
};

// The secondary trigger chip's record.
struct sKrnCal {
  float digitalSkew[2];
  int32_t osc1Tune;
  int32_t osc2Tune;
  sPackedF64 singleEdgeDelayRes;
  int32_t durationSubOscFactor[2][2];       // [oscillator][clocks]
  int32_t clockAlignmentDelayFactor[2][3];  // [path][setting]
};

struct sTolviSkewCal {
  sPackedF64 analogBase;
  sPackedF64 trig[2];
};

struct sTolviCalBlock {
  sFrameCalHeader header;
  float clockDelayDac[kTolviDelayDacs];
  float dataDelayDac[kTolviDelayDacs];
  float trigPropDelay;
  float trigThreshDelay;
  sKrnCal krn;
  sTolviChannelCal chan[kTolviChannels];
  sPackedF64 interpGain;
  int32_t hesitation;
  sTolviSkewCal skew[kTolviChannels];
  sLine calibratorDcLevel;
  int32_t calibratorRiseTime;
  int32_t calibratorAmplitude;
  int32_t calibratorDutyCycle;
  sLine ftEndDac;
  int32_t fedacOffset;
  sLine auxTrigLvlPos;
  sLine auxTrigLvlNeg;
  Velmar::sCalClockRecord clock;
  sCalStatusBlock status;
};

struct sTolviCalibratorRecord {
  struct sChannel {
    int32_t adj20;
    int32_t adj40;
    sPackedF64 intError;
    sPackedF64 rinValue[kTolviAttenSteps];
  } chan[kTolviChannels];
  int32_t runRAdjCal;
  int32_t runTimeScaleCal;
  int32_t calibratorOffsetDac;
  sPackedF64 calibratorZeroAdcCode;
  sPackedF64 dutyCycleVal;
  sPackedF64 frequency;
};

#pragma pack(pop)

static_assert(sizeof(sTolviGainEntry) == 116);
static_assert(sizeof(sTolviRangeRecord) == 1856);
static_assert(offsetof(sTolviVertCal, scalesToUse) == 29696);
static_assert(offsetof(sTolviVertCal, inputTermTrim) == 30208);
static_assert(offsetof(sTolviVertCal, quibbitPeaking) == 30212);
static_assert(offsetof(sTolviVertCal, attenTermAdj) == 30216);
static_assert(offsetof(sTolviVertCal, offset) == 30248);
static_assert(offsetof(sTolviVertCal, linearity) == 30376);
static_assert(offsetof(sTolviVertCal, outputPeaking) == 30424);
static_assert(offsetof(sTolviVertCal, offset10P) == 30432);
static_assert(sizeof(sTolviVertCal) == 30448);
static_assert(sizeof(sTolviTrigLvlCal) == 512);
static_assert(offsetof(sTolviChannelCal, globalGainDac) == 16);
static_assert(offsetof(sTolviChannelCal, globalGainDacSingle) == 32);
static_assert(offsetof(sTolviChannelCal, sliceDac) == 36);
static_assert(offsetof(sTolviChannelCal, is12Bit) == 676);
static_assert(offsetof(sTolviChannelCal, sliceWeights) == 680);
static_assert(offsetof(sTolviChannelCal, mainTimingVern) == 4840);
static_assert(offsetof(sTolviChannelCal, minorTimingVern) == 4920);
static_assert(offsetof(sTolviChannelCal, peakingDacs) == 5240);
static_assert(offsetof(sTolviChannelCal, thermalTail) == 5248);
static_assert(offsetof(sTolviChannelCal, termAdj) == 5256);
static_assert(offsetof(sTolviChannelCal, bist) == 5264);
static_assert(offsetof(sTolviChannelCal, globalGainDac40) == 5300);
static_assert(offsetof(sTolviChannelCal, globalGainDac40A) == 5332);
static_assert(offsetof(sTolviChannelCal, globalGainDac40B) == 5336);
static_assert(offsetof(sTolviChannelCal, sliceDac40) == 5340);
static_assert(offsetof(sTolviChannelCal, is12Bit40) == 6620);
static_assert(offsetof(sTolviChannelCal, sliceWeights40) == 6624);
static_assert(offsetof(sTolviChannelCal, mainTimingVern40) == 14944);
static_assert(offsetof(sTolviChannelCal, minorTimingVern40) == 15104);
static_assert(offsetof(sTolviChannelCal, absTimeDelay) == 15744);
static_assert(offsetof(sTolviChannelCal, absTimeDelay20) == 15752);
static_assert(offsetof(sTolviChannelCal, vert) == 15760);
static_assert(offsetof(sTolviChannelCal, trig) == 46208);
static_assert(sizeof(sTolviChannelCal) == 46720);
static_assert(sizeof(sKrnCal) == 64);
static_assert(offsetof(sTolviCalBlock, clockDelayDac) == 208);
static_assert(offsetof(sTolviCalBlock, dataDelayDac) == 388);
static_assert(offsetof(sTolviCalBlock, trigPropDelay) == 568);
static_assert(offsetof(sTolviCalBlock, trigThreshDelay) == 572);
static_assert(offsetof(sTolviCalBlock, krn) == 576);
static_assert(offsetof(sTolviCalBlock, chan) == 640);
static_assert(offsetof(sTolviCalBlock, interpGain) == 187520);
static_assert(offsetof(sTolviCalBlock, hesitation) == 187528);
static_assert(offsetof(sTolviCalBlock, skew) == 187532);
static_assert(offsetof(sTolviCalBlock, calibratorDcLevel) == 187628);
static_assert(offsetof(sTolviCalBlock, calibratorRiseTime) == 187644);
static_assert(offsetof(sTolviCalBlock, calibratorAmplitude) == 187648);
static_assert(offsetof(sTolviCalBlock, calibratorDutyCycle) == 187652);
static_assert(offsetof(sTolviCalBlock, ftEndDac) == 187656);
static_assert(offsetof(sTolviCalBlock, fedacOffset) == 187672);
static_assert(offsetof(sTolviCalBlock, auxTrigLvlPos) == 187676);
static_assert(offsetof(sTolviCalBlock, auxTrigLvlNeg) == 187692);
static_assert(offsetof(sTolviCalBlock, clock) == 187708);
static_assert(offsetof(sTolviCalBlock, status) == 187724);
static_assert(sizeof(sTolviCalBlock) == kTolviCalBlockBytes);
static_assert(offsetof(sTolviCalibratorRecord, runRAdjCal) == 320);
static_assert(offsetof(sTolviCalibratorRecord, calibratorZeroAdcCode) == 332);
static_assert(offsetof(sTolviCalibratorRecord, frequency) == 348);
static_assert(sizeof(sTolviCalibratorRecord) == kTolviCalRecordBytes);

// A cubic, a six-term polynomial or a line at x.
double EvalPoly(const sPackedF64* c, int32_t terms, double x);
inline double EvalCubic(const sCubic& c, double x) { return EvalPoly(c, 4, x); }
inline double EvalLine(const sLine& c, double x) { return EvalPoly(c, 2, x); }

// The block's global instance (the manager and the drivers work on it), and the calibrator
// record block.
extern sTolviCalBlock g_TolviCalBlock;
extern sTolviCalibratorRecord g_TolviCalibratorRecord;

}  // namespace Tolvi
