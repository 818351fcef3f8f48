// The Kandor calibration block: the image of the frame calibration file on Kandor instruments,
// 112436 bytes, little-endian and packed: the frame calibration header, the calibration status
// block, then the family's constants (calibrator, logic and primary trigger timing, skews, edge
// trigger levels and paths, the channels' acquisition constants with their Sarrow converter
// inputs, the external trigger's offsets, the secondary trigger chip, the delay lines and the
// logic pods' thresholds). Every Kandor calibration step keeps its constants here; the drivers
// read them. The layout is fixed by the stored files: every record's size and every field's
// offset is checked below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calibration/frame_cal_header.h"

namespace Kandor {

constexpr int32_t kCalChannels = 4;
constexpr int32_t kTrigChipsPerChannel = 2;
constexpr int32_t kCouplings = 4;
constexpr int32_t kSarrowSlices = 32;
constexpr int32_t kSarrowWeights = 13;
constexpr int32_t kSarrowInputs = 3;
constexpr int32_t kSarrowMainVerniers = 8;
constexpr int32_t kCoarseGainSettings = 15;
constexpr int32_t kBaseVernierPoints = 64;
constexpr int32_t kDelayRanges = 4;
constexpr int32_t kLogicPods = 2;
constexpr int32_t kExtImpedances = 2, kExtPoints = 3, kExtOffsets = 5;

#pragma pack(push, 1)

// A front-end setting; the front-end driver applies the same record.
struct sKandorFtEndSettings {
  int32_t acCoupling;
  int32_t impedance;
  int32_t atten;
  int32_t muxSet;
  int32_t gain1;
  int32_t gain2;
  int32_t vernSetting;
  int32_t bwLimit;
};

struct sKandorXY {
  float x, y;
};

// The edge trigger level of one channel through one trigger chip. Polynomials hold their
// coefficients lowest order first; doubles are kept byte-wise (the layout puts them anywhere).
struct sKandorTrigLvlCal {
  float trigDacCalPts[3][16];
  float altTrigOffset;
  sKandorXY vernOffset[3][2][8];           // [hyst][slope][point]
  sPackedF64 vernCoefs[3][2][4];           // cubic, [hyst][slope]
  sPackedF64 ftEndRef[2][2][2][3][2];      // line, [hyst][impedance][slope][point]
};

// One trigger path through one coupling.
struct sKandorTrigPathCal {
  float upLvlHystVal[2];
  int32_t upLvlHystDac[2];
  sPackedF64 posLev[2][2];  // line, [hyst]
  sPackedF64 posSupLev[2][2];
  sPackedF64 negLev[2][2];
  sPackedF64 negSupLev[2][2];
  sPackedF64 adjTrigVolts[2][2];
  float skew;
  float fire;
};

// The calibration data of one Sarrow converter input, as the converter's context loads it.
struct sSarrowSliceDacs {
  int32_t gainDac, ofstDac;
};
struct sSarrowInputCal {
  int32_t slice0Addr;
  sSarrowSliceDacs sliceDacs[kSarrowSlices];
  float pipelineCoef[kSarrowSlices][kSarrowWeights];
  int32_t mainVern[kSarrowMainVerniers];
  int32_t minorVern[kSarrowSlices];
};

// The vernier of one [impedance][bandwidth limit] pair: [atten][mux][gain1][gain2].
struct sKandorVernierGroup {
  float range[2][4][2][2];
  sPackedF64 ofst[2][4][2][2][3];  // quadratic
};
struct sKandorBaseVernier {
  float vernSetting, range;
};
struct sKandorCoarseGain {
  float baseRange;
  sKandorFtEndSettings settings;
};
// The gain lookup of one [impedance][bandwidth limit][atten].
struct sKandorGainLookup {
  sKandorCoarseGain coarse[kCoarseGainSettings];
  int32_t maxGainSetting;
};

// The gain constants of one channel in one sample-rate mode.
struct sKandorGainCal {
  sKandorVernierGroup vernier[2][2];  // [impedance][bandwidth limit]
  sKandorBaseVernier baseVernier[kBaseVernierPoints];
  sKandorGainLookup lookup[2][2][2];  // [impedance][bandwidth limit][atten]
  int32_t flatness[2][2];             // [impedance][atten]
  int32_t peaking;
};

struct sKandorOffsetPoint {
  float offset, scale;
};

struct sKandorChanAcqCal {
  sKandorOffsetPoint offset[2][2][5];  // [impedance][atten][point]
  sKandorGainCal gain[2];              // [sample-rate mode]
  float sarrowCalibratorOffset;
  float sarrowCalibratorScale;
  sSarrowInputCal sarrow[kSarrowInputs];
};

// The secondary trigger chip's constants.
struct sKandorKrnCal {
  float digitalSkew[2];
  int32_t osc1Tune;
  int32_t osc2Tune;
  sPackedF64 sedResolution;
  int32_t durationSubOscFactor[2][2];     // [oscillator][clock]
  int32_t clockAlignmentDelay[2][3];      // [path][setting]
};

struct sKandorExtOffsetDac {
  int32_t range, dac;
};

struct sKandorDelayLine {
  sPackedF64 eq[2];  // line
  float offset;
};

struct sKandorCalBlock {
  sFrameCalHeader header;
  sCalStatusBlock status;
  sPackedF64 calibratorDacCoefs[2];
  float calibratorOffsetBwOff;
  float calibratorOffsetBwOn;
  int32_t ltOscTune;
  int32_t ltPatDurDlyLogical, ltPatDurClkSel, ltPatDurDlySel;
  int32_t ltTimDlyDlyLogical, ltTimDlyClkSel, ltTimDlyDlySel;
  int32_t ltTimeoutPatDurDlyLogical, ltTimeoutPatDurClkSel, ltTimeoutPatDurDlySel;
  float vexTrigPropDelay;
  float vexTrigThreshDelay;
  float slotSkew[kCalChannels];
  float auxTrigSkew;
  float edgeTrigSkewTempCo;
  int32_t edgeTrigHyst[kCalChannels][3];
  sKandorTrigLvlCal trigLvl[kCalChannels][kTrigChipsPerChannel];
  sKandorTrigPathCal trigPath[kCalChannels][kCouplings];
  sKandorTrigPathCal bogusPath[kCouplings];
  sKandorTrigPathCal auxPath[kCouplings];
  sKandorChanAcqCal chan[kCalChannels];
  sKandorExtOffsetDac extOffsetDac[2][2][4][3];  // [hyst][slope][impedance][point]
  sPackedF64 extOffset[kExtImpedances][kExtPoints][kExtOffsets][2];  // line
  uint16_t baseOffsetRange[kExtImpedances][kExtPoints];
  float extPreampSens[kExtImpedances][kExtPoints];
  sKandorFtEndSettings preampRange[kExtImpedances][kExtPoints];
  float lowImpedanceCableGain;
  sKandorKrnCal krn;
  sKandorDelayLine clkDelay[kDelayRanges];
  sKandorDelayLine dataDelay[kDelayRanges];
  sPackedF64 nullThreshVolts[kLogicPods];
};

#pragma pack(pop)

constexpr size_t kKandorCalBlockBytes = 112436;

static_assert(sizeof(sKandorFtEndSettings) == 32);
static_assert(sizeof(sKandorTrigLvlCal) == 1156);
static_assert(offsetof(sKandorTrigLvlCal, altTrigOffset) == 192);
static_assert(offsetof(sKandorTrigLvlCal, vernOffset) == 196);
static_assert(offsetof(sKandorTrigLvlCal, vernCoefs) == 580);
static_assert(offsetof(sKandorTrigLvlCal, ftEndRef) == 772);
static_assert(sizeof(sKandorTrigPathCal) == 184);
static_assert(offsetof(sKandorTrigPathCal, upLvlHystDac) == 8);
static_assert(offsetof(sKandorTrigPathCal, posLev) == 16);
static_assert(offsetof(sKandorTrigPathCal, posSupLev) == 48);
static_assert(offsetof(sKandorTrigPathCal, negLev) == 80);
static_assert(offsetof(sKandorTrigPathCal, negSupLev) == 112);
static_assert(offsetof(sKandorTrigPathCal, adjTrigVolts) == 144);
static_assert(offsetof(sKandorTrigPathCal, skew) == 176);
static_assert(offsetof(sKandorTrigPathCal, fire) == 180);
static_assert(sizeof(sSarrowInputCal) == 2084);
static_assert(offsetof(sSarrowInputCal, sliceDacs) == 4);
static_assert(offsetof(sSarrowInputCal, pipelineCoef) == 260);
static_assert(offsetof(sSarrowInputCal, mainVern) == 1924);
static_assert(offsetof(sSarrowInputCal, minorVern) == 1956);
static_assert(sizeof(sKandorVernierGroup) == 896);
static_assert(sizeof(sKandorGainLookup) == 544);
static_assert(sizeof(sKandorGainCal) == 8468);
static_assert(offsetof(sKandorGainCal, baseVernier) == 3584);
static_assert(offsetof(sKandorGainCal, lookup) == 4096);
static_assert(offsetof(sKandorGainCal, flatness) == 8448);
static_assert(offsetof(sKandorGainCal, peaking) == 8464);
static_assert(sizeof(sKandorChanAcqCal) == 23356);
static_assert(offsetof(sKandorChanAcqCal, gain) == 160);
static_assert(offsetof(sKandorChanAcqCal, sarrowCalibratorOffset) == 17096);
static_assert(offsetof(sKandorChanAcqCal, sarrowCalibratorScale) == 17100);
static_assert(offsetof(sKandorChanAcqCal, sarrow) == 17104);
static_assert(sizeof(sKandorKrnCal) == 64);
static_assert(offsetof(sKandorKrnCal, osc1Tune) == 8);
static_assert(offsetof(sKandorKrnCal, osc2Tune) == 12);
static_assert(offsetof(sKandorKrnCal, sedResolution) == 16);
static_assert(offsetof(sKandorKrnCal, durationSubOscFactor) == 24);
static_assert(offsetof(sKandorKrnCal, clockAlignmentDelay) == 40);
static_assert(sizeof(sKandorDelayLine) == 20);
static_assert(sizeof(sKandorCalBlock) == kKandorCalBlockBytes);
static_assert(offsetof(sKandorCalBlock, status) == 208);
static_assert(offsetof(sKandorCalBlock, calibratorDacCoefs) == 3868);
static_assert(offsetof(sKandorCalBlock, calibratorOffsetBwOff) == 3884);
static_assert(offsetof(sKandorCalBlock, calibratorOffsetBwOn) == 3888);
static_assert(offsetof(sKandorCalBlock, ltOscTune) == 3892);
static_assert(offsetof(sKandorCalBlock, ltPatDurDlyLogical) == 3896);
static_assert(offsetof(sKandorCalBlock, ltTimeoutPatDurDlySel) == 3928);
static_assert(offsetof(sKandorCalBlock, vexTrigPropDelay) == 3932);
static_assert(offsetof(sKandorCalBlock, vexTrigThreshDelay) == 3936);
static_assert(offsetof(sKandorCalBlock, slotSkew) == 3940);
static_assert(offsetof(sKandorCalBlock, auxTrigSkew) == 3956);
static_assert(offsetof(sKandorCalBlock, edgeTrigSkewTempCo) == 3960);
static_assert(offsetof(sKandorCalBlock, edgeTrigHyst) == 3964);
static_assert(offsetof(sKandorCalBlock, trigLvl) == 4012);
static_assert(offsetof(sKandorCalBlock, trigPath) == 13260);
static_assert(offsetof(sKandorCalBlock, bogusPath) == 16204);
static_assert(offsetof(sKandorCalBlock, auxPath) == 16940);
static_assert(offsetof(sKandorCalBlock, chan) == 17676);
static_assert(offsetof(sKandorCalBlock, extOffsetDac) == 111100);
static_assert(offsetof(sKandorCalBlock, extOffset) == 111484);
static_assert(offsetof(sKandorCalBlock, baseOffsetRange) == 111964);
static_assert(offsetof(sKandorCalBlock, extPreampSens) == 111976);
static_assert(offsetof(sKandorCalBlock, preampRange) == 112000);
static_assert(offsetof(sKandorCalBlock, lowImpedanceCableGain) == 112192);
static_assert(offsetof(sKandorCalBlock, krn) == 112196);
static_assert(offsetof(sKandorCalBlock, clkDelay) == 112260);
static_assert(offsetof(sKandorCalBlock, dataDelay) == 112340);
static_assert(offsetof(sKandorCalBlock, nullThreshVolts) == 112420);

// The family's one calibration block (program lifetime; starts zeroed).
sKandorCalBlock& KandorCalBlock();

}  // namespace Kandor
