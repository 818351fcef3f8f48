/*
 * Registers the fields of the calibration block and the calibrator record with a cCalLayout,
 * giving each an address, a kind and a printed name. The manager calls in a fixed order: the
 * record, its own header, the leading fields, the channels with the trailing fields, then the
 * status. That order follows the text dump and not memory, so neighbours in the block may be
 * registered far apart. A field added to the block must be registered here too, since the manager
 * checks at the end that the whole block is described.
 */
#include "families/tolvi/tolvi_cal_registry.h"

#include <cstdint>
#include <cstdio>

#include "calibration/cal_layout.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/velmar/velmar_cal_registry.h"

namespace Tolvi {

namespace tolvi_cal_registry {

// All three kinds describe int32_t members: kFlag serves only the record's two run fields, kWord
// only the scale list, and kI32 the others.
constexpr int32_t kI32 = kCalFieldInt32c;
constexpr int32_t kFlag = kCalFieldInt32b;
constexpr int32_t kWord = kCalFieldInt32;
constexpr int32_t kGainDacs20 = 4, kGainDacs40 = 8;
constexpr int32_t kOscillators = 2, kOscClocks = 2, kKrnPaths = 2, kKrnSettings = 3;
// Length of the two-element arrays walked below and of all four trigger-level dimensions. The
// loops do not read the array sizes, so a changed dimension in the block must be repeated here.
constexpr int32_t kPairs = 2;
// Names nest: the channel's prefix in the range record's, that in the gain entry's.
constexpr size_t kChannelPrefixBytes = 32, kRangePrefixBytes = 64, kGainPrefixBytes = 96;
// Indexed by the rate index of sTolviVertCal::range, so 20 GSa/s must stay first.
const char* const kRateNames[kTolviRates] = {"20Gsa", "40Gsa"};

// Accounts for the 64 bytes of sKrnCal: 8 of skew, 8 of tunes, 8 of delay resolution, 16 of
// duration factors and 24 of alignment factors.
void DescribeKrn(cCalLayout& l, sKrnCal& k) {
  constexpr const char* p = "KRN: ";
  for (int32_t i = 0; i < kPairs; ++i)
    l.DescribeField(&k.digitalSkew[i], kCalFieldFloat, "%s DigitalSkew Path[%d]", p, i);
  l.DescribeField(&k.osc1Tune, kI32, "%s Osc1 Tune", p);
  l.DescribeField(&k.osc2Tune, kI32, "%s Osc2 Tune", p);
  // The stored files spell the field so.
  l.DescribeField(&k.singleEdgeDelayRes, kCalFieldDouble, "%s Sigle Edge Delay Res", p);
  for (int32_t o = 0; o < kOscillators; ++o)
    for (int32_t c = 0; c < kOscClocks; ++c)
      l.DescribeField(&k.durationSubOscFactor[o][c], kI32,
                      "%s DurationSubOscFactor Osc[%d]Clks[%d]", p, o, c);
  for (int32_t path = 0; path < kKrnPaths; ++path)
    for (int32_t s = 0; s < kKrnSettings; ++s)
      l.DescribeField(&k.clockAlignmentDelayFactor[path][s], kI32,
                      "%s ClockAlignmentDelayFactor Path[%d]Setting[%d]", p, path, s);
}

// Three cubics of 32 bytes, two doubles and one int32_t make up the entry's 116 bytes. The prefix
// must be unique to the entry, as nothing else tells its names apart.
void DescribeGainEntry(cCalLayout& l, sTolviGainEntry& e, const char* prefix) {
  l.DescribeCubicCoefs(e.rangeEq, "%s Range Eq", prefix);
  l.DescribeCubicCoefs(e.invRangeEq, "%s Inv. Range Eq", prefix);
  l.DescribeCubicCoefs(e.offsetEq, "%s Offset Eq", prefix);
  l.DescribeField(&e.minRange, kCalFieldDouble, "%s Min Range", prefix);
  l.DescribeField(&e.maxRange, kCalFieldDouble, "%s Max Range", prefix);
  l.DescribeField(&e.sysPeaking, kI32, "%s Sys Peaking", prefix);
}

// The gain entries come first: 8 steps x 2 rates x 4 x 4 settings give 256 entries of 116 bytes,
// or 29696, which is the offset of scalesToUse.
void DescribeVertical(cCalLayout& l, sTolviVertCal& v, int32_t chan) {
  char vert[kChannelPrefixBytes], range[kRangePrefixBytes], gain[kGainPrefixBytes];
  std::snprintf(vert, sizeof vert, "Vert Chan[%d]: ", chan);
  for (int32_t a = 0; a < kTolviAttenSteps; ++a)
    for (int32_t r = 0; r < kTolviRates; ++r) {
      std::snprintf(range, sizeof range, "%s %s At[%d]: ", vert, kRateNames[r], a);
      for (int32_t g2 = 0; g2 < kTolviGainStages; ++g2)
        for (int32_t g3 = 0; g3 < kTolviGainStages; ++g3) {
          // With one-digit indexes this takes 41 characters, 28 from range and 13 added here, so
          // it fits. snprintf would cut a longer prefix silently, and entries could then share a
          // name.
          std::snprintf(gain, sizeof gain, "%s g2[%d] g3[%d] ", range, g2, g3);
          DescribeGainEntry(l, v.range[a][r].gain[g2][g3], gain);
        }
    }
  // Registers all 128 entries, even those after the -1 that ends the list, because their bytes
  // belong to the block as well.
  for (int32_t i = 0; i < kTolviScaleListSize; ++i)
    l.DescribeField(&v.scalesToUse[i], kWord, "%s Scales to Use[%d]", vert, i);
  l.DescribeField(&v.inputTermTrim, kI32, "%s InputTermTrim", vert);
  // The stored files spell the second peaking value so.
  l.DescribeField(&v.quibbitPeaking, kI32, "%s Quibbit Peking", vert);
  // Alternates two arrays that lie one after the other in memory, so that each step's termination
  // and offset line are listed together.
  for (int32_t a = 0; a < kTolviAttenSteps; ++a) {
    l.DescribeField(&v.attenTermAdj[a], kI32, "%s AttenTermAdj[%d]", vert, a);
    l.DescribeLinearCoefs(v.offset[a], "%s Offset[%d]", vert, a);
  }
  l.DescribeQuinticCoefs(v.linearity, "%s Linearity", vert);
  for (int32_t i = 0; i < kPairs; ++i)
    l.DescribeField(&v.outputPeaking[i], kI32, "%s Output Peaking [%d]", vert, i);
  l.DescribeLinearCoefs(v.offset10P, "%s Offset 10P", vert);
}

// The 16 cubics of 32 bytes fill the 512 bytes of sTolviTrigLvlCal, with the slope index changing
// fastest.
void DescribeTrigLevels(cCalLayout& l, sTolviTrigLvlCal& t, int32_t chan) {
  char trig[kChannelPrefixBytes];
  std::snprintf(trig, sizeof trig, "Trig Chan[%d]: ", chan);
  for (int32_t chip = 0; chip < kPairs; ++chip)
    for (int32_t mode = 0; mode < kPairs; ++mode)
      for (int32_t hyst = 0; hyst < kPairs; ++hyst)
        for (int32_t slope = 0; slope < kPairs; ++slope)
          l.DescribeCubicCoefs(t.level[chip][mode][hyst][slope],
                               "%s TrigLvl Chip[%d]Mode[%d]Hyst[%d]Slope[%d]", trig, chip, mode,
                               hyst, slope);
}

// The chan argument only goes into the names; it must be the zero-based index of c, or two
// channels would get the same names.
void DescribeChannel(cCalLayout& l, sTolviChannelCal& c, int32_t chan) {
  l.DescribeLinearCoefs(c.ostrelCalibrator, "Ostrel: Ostrel Calibrator [Chan %d]", chan);
  for (int32_t d = 0; d < kGainDacs20; ++d)
    l.DescribeField(&c.globalGainDac[d], kI32, "Ostrel: Global Gain Dac [Chan %d][Dac %d]", chan,
                    d);
  l.DescribeField(&c.globalGainDacSingle, kI32, "Ostrel: Global Gain Dac [Chan %d]", chan);
  Velmar::sOstrelSliceFields at20 = Velmar::OstrelSlices(
      "Ostrel", c.sliceDac, &c.is12Bit, c.sliceWeights, c.mainTimingVern, c.minorTimingVern);
  // These four arrays exist once per channel, so they are attached to the 20 GSa/s group alone and
  // not again to at40 below.
  at20.peakingDac = c.peakingDacs;
  at20.termAdj = c.termAdj;
  at20.thermalTail = c.thermalTail;
  at20.bist = c.bist;
  Velmar::DescribeOstrelSliceFields(l, at20, chan);
  for (int32_t d = 0; d < kGainDacs40; ++d)
    l.DescribeField(&c.globalGainDac40[d], kI32, "Ostrel40: Global Gain Dac [Chan %d][Dac %d]",
                    chan, d);
  // Dac 0 and Dac 1 here are separate fields from globalGainDac40[0] and [1], whose names carry
  // the index in brackets after the channel.
  l.DescribeField(&c.globalGainDac40A, kI32, "Ostrel40: Global Gain Dac 0 [Chan %d]", chan);
  l.DescribeField(&c.globalGainDac40B, kI32, "Ostrel40: Global Gain Dac 1 [Chan %d]", chan);
  const Velmar::sOstrelSliceFields at40 =
      Velmar::OstrelSlices("Ostrel40", c.sliceDac40, &c.is12Bit40, c.sliceWeights40,
                           c.mainTimingVern40, c.minorTimingVern40);
  Velmar::DescribeOstrelSliceFields(l, at40, chan);
  for (int32_t i = 0; i < kPairs; ++i)
    l.DescribeField(&c.absTimeDelay[i], kI32, "Ostrel40: Abs TimeDelay [Chan %d][%d]", chan, i);
  for (int32_t i = 0; i < kPairs; ++i)
    l.DescribeField(&c.absTimeDelay20[i], kI32, "Ostrel40: Abs TimeDelay 20GSa[Chan %d][%d]",
                    chan, i);
  DescribeVertical(l, c.vert, chan);
  DescribeTrigLevels(l, c.trig, chan);
}

}  // namespace tolvi_cal_registry

// Uses the second list throughout, which keeps the record apart from the main block's fields. The
// channels lead in memory but are registered last.
void DescribeTolviRecordFields(cCalLayout& l, sTolviCalibratorRecord& r) {
  using namespace tolvi_cal_registry;
  l.DescribeSecondField(&r.runRAdjCal, kFlag, "FtEnd: RunRAdjCal");
  l.DescribeSecondField(&r.runTimeScaleCal, kFlag, "Timebase: RunTimeScaleCal");
  l.DescribeSecondField(&r.calibratorOffsetDac, kI32, "CalibratorMain: Offset DAC");
  l.DescribeSecondField(&r.calibratorZeroAdcCode, kCalFieldDouble,
                        "CalibratorMain: Zero ADC Code");
  l.DescribeSecondField(&r.dutyCycleVal, kCalFieldDouble, "Calibrator: Duty Cycle Val");
  l.DescribeSecondField(&r.frequency, kCalFieldDouble, "Timebase: Frequency");
  for (int32_t c = 0; c < kTolviChannels; ++c) {
    sTolviCalibratorRecord::sChannel& ch = r.chan[c];
    // Record names count channels from 1, while the main block's count from 0: chan[0] is "Chan 1"
    // here and "[Chan 0]" there.
    const int32_t name = c + 1;
    l.DescribeSecondField(&ch.adj20, kI32, "Ostr: Adj20: Chan %d", name);
    l.DescribeSecondField(&ch.adj40, kI32, "Ostr: Adj40: Chan %d", name);
    l.DescribeSecondField(&ch.intError, kCalFieldDouble, "Ostr: Int.Error: Chan %d", name);
    for (int32_t a = 0; a < kTolviAttenSteps; ++a)
      l.DescribeSecondField(&ch.rinValue[a], kCalFieldDouble, "Atten %d: Rin Value: Chan %d", a,
                            name);
  }
}

void DescribeTolviLeadingFields(cCalLayout& l, sTolviCalBlock& b) {
  using namespace tolvi_cal_registry;
  Velmar::DescribeVexitorFields(l, b.clockDelayDac, b.dataDelayDac, kTolviDelayDacs,
                                &b.trigPropDelay, &b.trigThreshDelay);
  DescribeKrn(l, b.krn);
  // The front-end DAC fields lie behind the channel records in memory but are registered before
  // them; the trailing function therefore leaves them out.
  l.DescribeLinearCoefs(b.ftEndDac, "FEDAC: Ft End DAC");
  l.DescribeField(&b.fedacOffset, kI32, "FEDAC: Offset Value");
}

void DescribeTolviChannelAndTrailingFields(cCalLayout& l, sTolviCalBlock& b) {
  using namespace tolvi_cal_registry;
  for (int32_t c = 0; c < kTolviChannels; ++c) DescribeChannel(l, b.chan[c], c);
  l.DescribeField(&b.interpGain, kCalFieldDouble, "Timebase: Interp Gain");
  l.DescribeField(&b.hesitation, kI32, "Timebase: Hes Val");
  for (int32_t c = 0; c < kTolviChannels; ++c) {
    l.DescribeField(&b.skew[c].analogBase, kCalFieldDouble, "Skew Chan[%d]: Analog Base", c);
    for (int32_t i = 0; i < kPairs; ++i)
      l.DescribeField(&b.skew[c].trig[i], kCalFieldDouble, "Skew Chan[%d]: Trig[%d]", c, i);
  }
  // Gathers the calibrator fields and both aux trigger lines for one shared call, although the
  // front-end DAC fields lie between them in the block.
  Velmar::sCalibratorFields calibrator;
  calibrator.dcLevel = b.calibratorDcLevel;
  calibrator.riseTime = &b.calibratorRiseTime;
  calibrator.amplitude = &b.calibratorAmplitude;
  calibrator.dutyCycle = &b.calibratorDutyCycle;
  calibrator.auxTrigPos = b.auxTrigLvlPos;
  calibrator.auxTrigNeg = b.auxTrigLvlNeg;
  Velmar::DescribeCalibratorFields(l, calibrator);
  Velmar::DescribeClockRecordFields(l, b.clock);
}

}  // namespace Tolvi
