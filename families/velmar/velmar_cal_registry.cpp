#include "families/velmar/velmar_cal_registry.h"

#include <cstdint>

#include "calibration/cal_layout.h"
#include "families/velmar/velmar_cal_block.h"

namespace Velmar {

namespace velmar_cal_registry {

// Field kinds of the block: signed words, 32-bit flags, unsigned words.
constexpr int32_t kI32 = kCalFieldInt32c;
constexpr int32_t kFlag = kCalFieldInt32b;
constexpr int32_t kU32 = kCalFieldInt32;
constexpr int32_t kVerniersMain = 20, kVerniersMinor = 80, kRostelInputs = 2, kBistBytes = 36;
constexpr int32_t kSliceWeights = 12, kGlobalGainDacs = 4;

void DescribeTrigLevels(cCalLayout& l, sVelmarTrigLvlChanCal& t, int32_t chan) {
  for (int32_t chip = 0; chip < kVelmarComparators; ++chip) {
    for (int32_t s = 0; s < kVelmarScales; ++s)
      for (int32_t hyst = 0; hyst < 2; ++hyst)
        for (int32_t slope = 0; slope < 2; ++slope)
          l.DescribeCubicCoefs(
              t.thresholdEq[chip][s][hyst][slope],
              "EdgeTrig: Threshold Eq [Chan %d][Chip %d][Scale %d][Hyst %d][Slope %d]", chan, chip,
              s, hyst, slope);
    l.DescribeField(&t.hyst[chip], kI32, "EdgeTrig: Hyst Setting [Chan %d][Chip %d]", chan, chip);
    l.DescribeField(&t.hyst10mV[chip], kI32, "EdgeTrig: Hyst Setting (10mV) [Chan %d][Chip %d]",
                    chan, chip);
    // The stored files name the second pair as the first.
    l.DescribeField(&t.hyst20mV[chip], kI32, "EdgeTrig: Hyst Setting (10mV) [Chan %d][Chip %d]",
                    chan, chip);
  }
}

void DescribeScale(cCalLayout& l, sVelmarScaleCal& s, int32_t chan, int32_t scale) {
  sVelmarGainSetting& g = s.setting;
  l.DescribeField(&g.pad20, kFlag, "Vert: 20dB Setting    [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.atten15, kI32, "Vert: 15dB Attenuator [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.gain6dB, kI32, "Vert: 6dB Setting     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.stage1dB, kFlag, "Vert: 1dB Setting     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.stage4dB, kFlag, "Vert: 4dB Setting     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.vernier3dB, kI32, "Vert: 3dB Setting     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&g.bandwidth, kI32, "Vert: BW  Setting     [Chan %d][Scale %d]", chan, scale);
  l.DescribeCubicCoefs(s.offsetValue, "Vert: Offset Value     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&s.offsetScale, kCalFieldDouble, "Vert: Offset Scale  [Chan %d][Scale %d]",
                  chan, scale);
  l.DescribeCubicCoefs(s.range, "Vert: Range     [Chan %d][Scale %d]", chan, scale);
  l.DescribeField(&s.maxRange, kCalFieldDouble, "Vert: Max Range  [Chan %d][Scale %d]", chan,
                  scale);
  l.DescribeField(&s.minRange, kCalFieldDouble, "Vert: Min Range  [Chan %d][Scale %d]", chan,
                  scale);
  l.DescribeCubicCoefs(s.linearity, "Vert: Linearity   [Chan %d][Scale %d]", chan, scale);
}

void DescribeVertical(cCalLayout& l, sVelmarVertChanCal& v, int32_t chan) {
  l.DescribeField(&v.maxDac1dB, kI32, "Vert: MaxDAC Code 1dB [Chan %d]", chan);
  l.DescribeField(&v.maxDac3dB, kI32, "Vert: MaxDAC Code 3dB [Chan %d]", chan);
  l.DescribeField(&v.maxDac4dB, kI32, "Vert: MaxDAC Code 4dB [Chan %d]", chan);
  l.DescribeField(&v.maxDac6dB, kI32, "Vert: MaxDAC Code 6dB [Chan %d]", chan);
  l.DescribeField(&v.offsetNull, kI32, "Vert: Offset Null     [Chan %d]", chan);
  for (int32_t s = 0; s < kVelmarScales; ++s) DescribeScale(l, v.scale[s], chan, s);
  l.DescribeLinearCoefs(v.ostrelCalibrator, "Ostrel: Ostrel Calibrator [Chan %d]", chan);
  l.DescribeLinearCoefs(v.ftEndDac, "FEDAC: Ft End DAC [Chan %d]", chan);
  l.DescribeField(&v.fedacOffset, kI32, "FEDAC: Offset Value [Chan %d]", chan);
  DescribeOstrelChipFields(l, v, chan);
}

}  // namespace velmar_cal_registry

void DescribeOstrelChipFields(cCalLayout& l, sVelmarVertChanCal& v, int32_t chan) {
  using namespace velmar_cal_registry;
  for (int32_t d = 0; d < kGlobalGainDacs; ++d)
    l.DescribeField(&v.globalGainDac[d], kI32, "Ostrel: Global Gain Dac [Chan %d][Dac %d]", chan,
                    d);
  l.DescribeField(&v.globalGainDacSingle, kI32, "Ostrel: Global Gain Dac [Chan %d]", chan);
  for (int32_t s = 0; s < kOstrelSlices; ++s) {
    l.DescribeField(&v.sliceDac[s][0], kI32, "Ostrel: Gain   Dac [Chan %d][Slice %d]", chan, s);
    l.DescribeField(&v.sliceDac[s][1], kI32, "Ostrel: Offset Dac [Chan %d][Slice %d]", chan, s);
  }
  l.DescribeField(&v.is12Bit, kFlag, "Ostrel: Is12Bit Data [Chan %d]", chan);
  for (int32_t s = 0; s < kOstrelSlices; ++s) {
    for (int32_t b = 0; b < kSliceWeights; ++b)
      l.DescribeField(&v.sliceWeights[s].weight[b], kCalFieldFloat,
                      "Ostrel: Slice Weight [Chan %d][Slice %d][Bit %d]", chan, s, b);
    l.DescribeField(&v.sliceWeights[s].offset, kCalFieldFloat,
                    "Ostrel: Slice Offset [Chan %d][Slice %d]", chan, s);
  }
  for (int32_t i = 0; i < kVerniersMain; ++i)
    l.DescribeField(&v.mainTimingVern[i], kU32, "Ostrel: Main  Timing Vern [Chan %d][Vern %d]",
                    chan, i);
  for (int32_t i = 0; i < kVerniersMinor; ++i)
    l.DescribeField(&v.minorTimingVern[i], kU32, "Ostrel: Minor Timing Vern [Chan %d][Vern %d]",
                    chan, i);
  for (int32_t i = 0; i < kRostelInputs; ++i)
    l.DescribeField(&v.peakingDac[i], kU32, "Rostel: Peaking Dacs [Chan %d][Input %d]", chan, i);
  for (int32_t i = 0; i < kRostelInputs; ++i) {
    l.DescribeField(&v.termAdj[i], kU32, "Rostel: Term. Adj [Chan %d][Input %d]", chan, i);
    l.DescribeField(&v.thermalTail[i], kU32, "Rostel: Thermal Tail [Chan %d][Input %d]", chan, i);
  }
  for (int32_t i = 0; i < kBistBytes; ++i)
    l.DescribeField(&v.bist[i], kCalFieldUInt8, "Ostrel: BIST [Chan %d][Byte %d]", chan, i);
}

void DescribeVelmarFields(cCalLayout& l, sVelmarCalBlock& b) {
  using namespace velmar_cal_registry;
  for (int32_t i = 0; i < kVelmarTimerTableSize; ++i)
    l.DescribeField(&b.clockDelayDac[i], kCalFieldFloat, "Vexitor: Clock Delay Dac [%d]", i);
  for (int32_t i = 0; i < kVelmarTimerTableSize; ++i)
    l.DescribeField(&b.dataDelayDac[i], kCalFieldFloat, "Vexitor: Data Delay Dac [%d]", i);
  l.DescribeField(&b.trigPropDelay, kCalFieldFloat, "Vexitor: Trig Prop Delay");
  l.DescribeField(&b.trigThreshDelay, kCalFieldFloat, "Vexitor: Trig Thresh Delay");
  l.DescribeField(&b.ltOscTune, kI32, "LTrig: Osc Tune");
  l.DescribeField(&b.ltPatDurDlyLogical, kI32, "LTrig: PatDurDlyLogical");
  l.DescribeField(&b.ltPatDurClkSel, kI32, "LTrig: PatDurClkSel");
  l.DescribeField(&b.ltPatDurDlySel, kI32, "LTrig: PatDurDlySel");
  l.DescribeField(&b.ltTimDlyDlyLogical, kI32, "LTrig: TimDlyDlyLogical");
  l.DescribeField(&b.ltTimDlyClkSel, kI32, "LTrig: TimDlyClkSel");
  l.DescribeField(&b.ltTimDlyDlySel, kI32, "LTrig: TimDlyDlySel");
  l.DescribeField(&b.ltTimeoutPatDurDlyLogical, kI32, "LTrig: TimeoutPatDurDlyLogical");
  l.DescribeField(&b.ltTimeoutPatDurClkSel, kI32, "LTrig: TimeoutPatDurClkSel");
  l.DescribeField(&b.ltTimeoutPatDurDlySel, kI32, "LTrig: TimeoutPatDurDlySel");
  for (int32_t c = 0; c < kVelmarChannels; ++c) DescribeTrigLevels(l, b.trigLvl[c], c);
  for (int32_t c = 0; c < kVelmarChannels; ++c) DescribeVertical(l, b.vert[c], c);
  l.DescribeField(&b.interpGain, kCalFieldDouble, "Interp: Gain");
  l.DescribeField(&b.hesitation, kI32, "Interp: Hesitation Value");
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    for (int32_t h = 0; h < 2; ++h)
      l.DescribeField(&b.trigPathSkew[c][h], kCalFieldDouble,
                      "Skew: Trig Path Skew [Chan %d][Hyst %d]", c, h);
    for (int32_t s = 0; s < kVelmarScales; ++s)
      l.DescribeField(&b.analogPathSkew[c][s], kCalFieldDouble,
                      "Skew: Analog Path Skew [Chan %d][Scale %d]", c, s);
  }
  l.DescribeField(&b.auxTrigSkew, kCalFieldDouble, "Skew: Aux Trig Skew");
  l.DescribeLinearCoefs(b.calibratorDcLevel, "Calibrator: DC Level DAC");
  l.DescribeField(&b.calibratorRiseTime, kI32, "Calibrator: Rise Time Setting");
  l.DescribeField(&b.calibratorAmplitude, kI32, "Calibrator: Amplitude Setting");
  l.DescribeField(&b.calibratorDutyCycle, kI32, "Calibrator: Duty Cycle Setting");
  l.DescribeLinearCoefs(b.auxTrigLvlPos, "AuxTrig: Aux Trig Lvl DAC Pos");
  l.DescribeLinearCoefs(b.auxTrigLvlNeg, "AuxTrig: Aux Trig Lvl DAC Neg");
  sCalClockRecord& k = b.clock;
  l.DescribeField(&k.temperature, kCalFieldFloat, "Clock: Temperature");
  l.DescribeField(&k.date.hundredths, kCalFieldUInt8, "Clock:DATE: TenMilli");
  l.DescribeField(&k.date.seconds, kCalFieldUInt8, "Clock:DATE: Sec");
  l.DescribeField(&k.date.minutes, kCalFieldUInt8, "Clock:DATE: Min");
  l.DescribeField(&k.date.hours, kCalFieldUInt8, "Clock:DATE: Hour");
  l.DescribeField(&k.date.day, kCalFieldUInt8, "Clock:DATE: DayOfMo");
  l.DescribeField(&k.date.month, kCalFieldUInt8, "Clock:DATE: Mo");
  l.DescribeField(&k.date.years, kCalFieldUInt8, "Clock:DATE: YearsSince60");
  l.DescribeField(&k.date.dayOfWeek, kCalFieldUInt8, "Clock:DATE: DayOfWk");
  l.DescribeField(&k.refClockDac, kI32, "Clock: 10MHz Ref Clock DAC");
}

}  // namespace Velmar
