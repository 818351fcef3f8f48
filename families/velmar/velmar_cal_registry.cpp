/*
 * Registers the calibration block's constants with a cCalLayout, passing an address, a field kind
 * and a printed name for each. DescribeVelmarFields walks the whole family part and hands the
 * larger groups to helpers, some of which take bare pointers so that they do not depend on this
 * block's type. The order of the calls is the order of the entries, and the cal-factor file
 * matches its lines to the chip fields by that order, so moving a call changes the file format.
 * Entries refer to the block by address, so it must outlive the layout.
 */
#include "families/velmar/velmar_cal_registry.h"

#include <cstdint>

#include "calibration/cal_layout.h"
#include "families/velmar/velmar_cal_block.h"

namespace Velmar {

namespace velmar_cal_registry {

// Field kinds of the block: signed words, 32-bit flags, unsigned words.
constexpr int32_t kI32 = kCalFieldInt32c;
constexpr int32_t kFlag = kCalFieldInt32b;
// kCalFieldInt32 is the unsigned kind: the cal-factor file writes it with WriteUnsigned, while the
// two kinds above go through the signed path.
constexpr int32_t kU32 = kCalFieldInt32;
// These counts bound loops over arrays that arrive as bare pointers, so they must agree with the
// lengths in the records; the compiler cannot check them.
constexpr int32_t kRostelInputs = 2, kBistBytes = 36;
constexpr int32_t kSliceWeights = 12, kGlobalGainDacs = 4;

void DescribeTrigLevels(cCalLayout& l, sVelmarTrigLvlChanCal& t, int32_t chan) {
  for (int32_t chip = 0; chip < kVelmarComparators; ++chip) {
    // Slope changes fastest, then hysteresis, then scale. Each scale gives 2 * 2 cubics of four
    // coefficients, 16 entries, and the chip's hysteresis settings follow after its last scale.
    for (int32_t s = 0; s < kVelmarScales; ++s)
      for (int32_t hyst = 0; hyst < 2; ++hyst)
        for (int32_t slope = 0; slope < 2; ++slope)
          l.DescribeCubicCoefs(
              t.thresholdEq[chip][s][hyst][slope],
              "EdgeTrig: Threshold Eq [Chan %d][Chip %d][Scale %d][Hyst %d][Slope %d]", chan, chip,
              s, hyst, slope);
    l.DescribeField(&t.hyst[chip], kI32, "EdgeTrig: Hyst Setting [Chan %d][Chip %d]", chan, chip);
    // This entry and the next have the same name, so only their order tells them apart.
    l.DescribeField(&t.hyst10mV[chip], kI32, "EdgeTrig: Hyst Setting (10mV) [Chan %d][Chip %d]",
                    chan, chip);
    // The stored files name the second pair as the first.
    l.DescribeField(&t.hyst20mV[chip], kI32, "EdgeTrig: Hyst Setting (10mV) [Chan %d][Chip %d]",
                    chan, chip);
  }
}

void DescribeScale(cCalLayout& l, sVelmarScaleCal& s, int32_t chan, int32_t scale) {
  sVelmarGainSetting& g = s.setting;
  // The names go out as they are written here, with the padding spaces as part of them.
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
  // Everything about one scale is registered together before the next scale begins.
  for (int32_t s = 0; s < kVelmarScales; ++s) DescribeScale(l, v.scale[s], chan, s);
  l.DescribeLinearCoefs(v.ostrelCalibrator, "Ostrel: Ostrel Calibrator [Chan %d]", chan);
  l.DescribeLinearCoefs(v.ftEndDac, "FEDAC: Ft End DAC [Chan %d]", chan);
  l.DescribeField(&v.fedacOffset, kI32, "FEDAC: Offset Value [Chan %d]", chan);
  // The chip fields have their own function because the cal-factor file registers this part alone,
  // over a single channel record.
  DescribeOstrelChipFields(l, v, chan);
}

}  // namespace velmar_cal_registry

// Registers the groups one after the other: the DAC pairs of all slices, the 12-bit flag, the
// weights and offset of each slice, the verniers, then the optional input words and self-test
// bytes. A count of 0 leaves its group out.
void DescribeOstrelSliceFields(cCalLayout& l, const sOstrelSliceFields& f, int32_t chan) {
  using namespace velmar_cal_registry;
  for (int32_t s = 0; s < f.slices; ++s) {
    l.DescribeField(&f.sliceDac[s][0], kI32, "%s: Gain   Dac [Chan %d][Slice %d]", f.mode, chan, s);
    l.DescribeField(&f.sliceDac[s][1], kI32, "%s: Offset Dac [Chan %d][Slice %d]", f.mode, chan, s);
  }
  // Passed on without a null test, unlike the optional arrays further down, so each mode has to
  // supply the flag.
  l.DescribeField(f.is12Bit, kFlag, "%s: Is12Bit Data [Chan %d]", f.mode, chan);
  constexpr int32_t kSliceFloats = kSliceWeights + 1;
  for (int32_t s = 0; s < f.slices; ++s) {
    // Slices lie 13 floats apart, 12 weights and then the offset. Slice 2 starts at float 26, has
    // its weights in 26 to 37 and its offset in 38. This holds only while the record has nothing
    // else between or after them.
    float* slice = f.weights + s * kSliceFloats;
    for (int32_t b = 0; b < kSliceWeights; ++b)
      l.DescribeField(&slice[b], kCalFieldFloat, "%s: Slice Weight [Chan %d][Slice %d][Bit %d]",
                      f.mode, chan, s, b);
    l.DescribeField(&slice[kSliceWeights], kCalFieldFloat, "%s: Slice Offset [Chan %d][Slice %d]",
                    f.mode, chan, s);
  }
  // The vernier arrays come as void pointers because their element type varies with the record;
  // the cast requires elements of 4 bytes.
  auto* main = static_cast<int32_t*>(f.mainVern);
  for (int32_t i = 0; i < f.mainVerns; ++i)
    l.DescribeField(&main[i], kU32, "%s: Main  Timing Vern [Chan %d][Vern %d]", f.mode, chan, i);
  auto* minor = static_cast<int32_t*>(f.minorVern);
  for (int32_t i = 0; i < f.minorVerns; ++i)
    l.DescribeField(&minor[i], kU32, "%s: Minor Timing Vern [Chan %d][Vern %d]", f.mode, chan, i);
  // A null void pointer stays null through the cast, so the tests below still tell whether the
  // mode has these words.
  auto* peaking = static_cast<int32_t*>(f.peakingDac);
  auto* term = static_cast<int32_t*>(f.termAdj);
  auto* thermal = static_cast<int32_t*>(f.thermalTail);
  // These names begin with "Rostel" whatever the mode is, unlike the slice names, which begin with
  // f.mode.
  if (peaking)
    for (int32_t i = 0; i < kRostelInputs; ++i)
      l.DescribeField(&peaking[i], kU32, "Rostel: Peaking Dacs [Chan %d][Input %d]", chan, i);
  // Termination and thermal tail alternate input by input, so they are registered as a pair; if
  // either is null, both are left out.
  if (term && thermal)
    for (int32_t i = 0; i < kRostelInputs; ++i) {
      l.DescribeField(&term[i], kU32, "Rostel: Term. Adj [Chan %d][Input %d]", chan, i);
      l.DescribeField(&thermal[i], kU32, "Rostel: Thermal Tail [Chan %d][Input %d]", chan, i);
    }
  if (f.bist)
    for (int32_t i = 0; i < kBistBytes; ++i)
      l.DescribeField(&f.bist[i], kCalFieldUInt8, "%s: BIST [Chan %d][Byte %d]", f.mode, chan, i);
}

void DescribeOstrelChipFields(cCalLayout& l, sVelmarVertChanCal& v, int32_t chan) {
  using namespace velmar_cal_registry;
  for (int32_t d = 0; d < kGlobalGainDacs; ++d)
    l.DescribeField(&v.globalGainDac[d], kI32, "Ostrel: Global Gain Dac [Chan %d][Dac %d]", chan,
                    d);
  // A separate field from the four above, told apart in the dump by having no Dac index.
  l.DescribeField(&v.globalGainDacSingle, kI32, "Ostrel: Global Gain Dac [Chan %d]", chan);
  // The slice and vernier counts come from the array lengths, so resizing an array in the record
  // changes the number of entries without an edit here.
  sOstrelSliceFields slices = OstrelSlices("Ostrel", v.sliceDac, &v.is12Bit, v.sliceWeights,
                                            v.mainTimingVern, v.minorTimingVern);
  // OstrelSlices leaves the four optional pointers null. Without these assignments their groups
  // would drop out of the registry with no error, and the lines of the cal-factor file would
  // change.
  slices.peakingDac = v.peakingDac;
  slices.termAdj = v.termAdj;
  slices.thermalTail = v.thermalTail;
  slices.bist = v.bist;
  DescribeOstrelSliceFields(l, slices, chan);
}

// None of the pointers is tested for null, so the caller has to set all six members.
void DescribeCalibratorFields(cCalLayout& l, const sCalibratorFields& f) {
  using namespace velmar_cal_registry;
  l.DescribeLinearCoefs(f.dcLevel, "Calibrator: DC Level DAC");
  l.DescribeField(f.riseTime, kI32, "Calibrator: Rise Time Setting");
  l.DescribeField(f.amplitude, kI32, "Calibrator: Amplitude Setting");
  l.DescribeField(f.dutyCycle, kI32, "Calibrator: Duty Cycle Setting");
  l.DescribeLinearCoefs(f.auxTrigPos, "AuxTrig: Aux Trig Lvl DAC Pos");
  l.DescribeLinearCoefs(f.auxTrigNeg, "AuxTrig: Aux Trig Lvl DAC Neg");
}

void DescribeVexitorFields(cCalLayout& l, float* clockDelay, float* dataDelay, int32_t count,
                           float* propDelay, float* threshDelay) {
  // The whole clock table comes before the whole data table. Both use the same count, so each
  // array must hold at least `count` floats.
  for (int32_t i = 0; i < count; ++i)
    l.DescribeField(&clockDelay[i], kCalFieldFloat, "Vexitor: Clock Delay Dac [%d]", i);
  for (int32_t i = 0; i < count; ++i)
    l.DescribeField(&dataDelay[i], kCalFieldFloat, "Vexitor: Data Delay Dac [%d]", i);
  l.DescribeField(propDelay, kCalFieldFloat, "Vexitor: Trig Prop Delay");
  l.DescribeField(threshDelay, kCalFieldFloat, "Vexitor: Trig Thresh Delay");
}

void DescribeClockRecordFields(cCalLayout& l, sCalClockRecord& k) {
  using namespace velmar_cal_registry;
  l.DescribeField(&k.temperature, kCalFieldFloat, "Clock: Temperature");
  l.DescribeDate(k.date, "Clock:DATE: ");
  l.DescribeField(&k.refClockDac, kI32, "Clock: 10MHz Ref Clock DAC");
}

void DescribeVelmarFields(cCalLayout& l, sVelmarCalBlock& b) {
  using namespace velmar_cal_registry;
  DescribeVexitorFields(l, b.clockDelayDac, b.dataDelayDac, kVelmarTimerTableSize,
                        &b.trigPropDelay, &b.trigThreshDelay);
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
  // Two separate loops: the trigger levels of all channels come before the first vertical record.
  // Joining them would interleave the channels and change the order of the entries.
  for (int32_t c = 0; c < kVelmarChannels; ++c) DescribeTrigLevels(l, b.trigLvl[c], c);
  for (int32_t c = 0; c < kVelmarChannels; ++c) DescribeVertical(l, b.vert[c], c);
  l.DescribeField(&b.interpGain, kCalFieldDouble, "Interp: Gain");
  l.DescribeField(&b.hesitation, kI32, "Interp: Hesitation Value");
  // Here each channel is finished before the next: two trigger path skews, one for each hysteresis
  // index, then one analog path skew for each scale.
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    for (int32_t h = 0; h < 2; ++h)
      l.DescribeField(&b.trigPathSkew[c][h], kCalFieldDouble,
                      "Skew: Trig Path Skew [Chan %d][Hyst %d]", c, h);
    for (int32_t s = 0; s < kVelmarScales; ++s)
      l.DescribeField(&b.analogPathSkew[c][s], kCalFieldDouble,
                      "Skew: Analog Path Skew [Chan %d][Scale %d]", c, s);
  }
  l.DescribeField(&b.auxTrigSkew, kCalFieldDouble, "Skew: Aux Trig Skew");
  // Filled member by member because the three settings share one pointer type, and a swap between
  // them would compile unnoticed.
  sCalibratorFields calibrator;
  calibrator.dcLevel = b.calibratorDcLevel;
  calibrator.riseTime = &b.calibratorRiseTime;
  calibrator.amplitude = &b.calibratorAmplitude;
  calibrator.dutyCycle = &b.calibratorDutyCycle;
  calibrator.auxTrigPos = b.auxTrigLvlPos;
  calibrator.auxTrigNeg = b.auxTrigLvlNeg;
  DescribeCalibratorFields(l, calibrator);
  // The clock record closes the family's part; DescribeCalBlock adds the status block after it.
  DescribeClockRecordFields(l, b.clock);
}

}  // namespace Velmar
