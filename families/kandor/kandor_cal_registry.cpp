/*
 * Registers every constant that follows the header and status block of the Kandor calibration
 * block under a printable name, with its address and a type tag. The manager calls the one public
 * function between describing the header and the status, and that function walks the block and
 * hands nested records to a helper for each record type. Callers build a name prefix, and helpers
 * append the field and its indexes. Records travel by reference, so the addresses passed on lie in
 * the block itself. The order of calls is the listing order, which in several places differs from
 * the order in memory.
 */
#include "families/kandor/kandor_cal_registry.h"

#include <cstdio>

#include "calibration/cal_layout.h"
#include "families/kandor/kandor_cal_block.h"

namespace Kandor {

namespace kandor_cal_registry {

// The registry's types: a raw DAC code, a front-end setting index, a plain integer.
constexpr int32_t kDac = kCalFieldInt32;
constexpr int32_t kEnum = kCalFieldInt32b;
constexpr int32_t kI32 = kCalFieldInt32c;
constexpr int32_t kF32 = kCalFieldFloat;
// Passed directly only for the two standalone kinds of double, sedResolution and nullThreshVolts;
// the other doubles are polynomial coefficients and go through the linear, quadratic and cubic
// calls.
constexpr int32_t kF64 = kCalFieldDouble;
// Only baseOffsetRange is 16 bits wide. A 32-bit tag there would span two neighbouring elements.
constexpr int32_t kU16 = kCalFieldUInt16;
// The longest prefix is a coarse gain one, "AcqCals Chan[3] - Gain SR[1] - GainLookup
// Imp[1]BWL[1]Atten[1]CourseSel[14] -": 77 characters and the terminator. snprintf cuts a longer
// one short instead of overrunning, which could drop the indexes that tell names apart, so recount
// when a prefix grows.
constexpr int32_t kPrefixChars = 96;

using Prefix = char[kPrefixChars];

// Serves both the coarse gain settings and the external preamp ranges. The prefix is used as
// given, so the caller decides whether it ends in a dash.
void DescribeFtEndSettings(cCalLayout& l, sKandorFtEndSettings& s, const char* prefix) {
  // The stored dumps list the gains before the mux setting.
  l.DescribeField(&s.acCoupling, kEnum, "%s AC Coupling", prefix);
  l.DescribeField(&s.impedance, kEnum, "%s Impedance", prefix);
  l.DescribeField(&s.atten, kEnum, "%s Atten", prefix);
  l.DescribeField(&s.gain1, kEnum, "%s Gain1", prefix);
  l.DescribeField(&s.gain2, kEnum, "%s Gain2", prefix);
  // muxSet sits at byte 12 of the record, ahead of gain1 at 16 and gain2 at 20. Each call passes
  // its own address, so the listing order can differ from the layout without touching the stored
  // bytes.
  l.DescribeField(&s.muxSet, kI32, "%s MuxSet", prefix);
  l.DescribeField(&s.vernSetting, kI32, "%s Vern Setting", prefix);
  l.DescribeField(&s.bwLimit, kI32, "%s BW Limit", prefix);
}

// Lists one record in memory order: 48 DAC points, one offset, 48 x/y pairs, 6 cubics and 24
// lines, or 192 + 4 + 384 + 192 + 384 = 1156 bytes, the size the block header asserts.
void DescribeTrigLvl(cCalLayout& l, sKandorTrigLvlCal& t, int32_t chan, int32_t chip) {
  Prefix p;
  std::snprintf(p, sizeof p, "EdgeTrig TLvlCal Chan[%d]Chip[%d] -", chan, chip);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 16; ++j)
      l.DescribeField(&t.trigDacCalPts[i][j], kF32, "%s TrigDacCalPts[%d][%d]", p, i, j);
  l.DescribeField(&t.altTrigOffset, kF32, "%s AltTrigOffset", p);
  // The vernier tables have three hysteresis entries, while the front-end references below have
  // only two, so the loop bounds are not interchangeable.
  for (int32_t h = 0; h < 3; ++h)
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t pt = 0; pt < 8; ++pt) {
        l.DescribeField(&t.vernOffset[h][s][pt].x, kF32, "%s VernOffset-X Hyst[%d]Slope[%d]Pt[%d]",
                        p, h, s, pt);
        l.DescribeField(&t.vernOffset[h][s][pt].y, kF32, "%s VernOffset-Y Hyst[%d]Slope[%d]Pt[%d]",
                        p, h, s, pt);
      }
  // One call covers all four coefficients of a cubic, lowest order first, so there is no loop over
  // the coefficients.
  for (int32_t h = 0; h < 3; ++h)
    for (int32_t s = 0; s < 2; ++s)
      l.DescribeCubicCoefs(t.vernCoefs[h][s], "%s VernCoefs Hyst[%d]Slope[%d]", p, h, s);
  for (int32_t h = 0; h < 2; ++h)
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t s = 0; s < 2; ++s)
        for (int32_t pt = 0; pt < 3; ++pt)
          l.DescribeLinearCoefs(t.ftEndRef[h][i][s][pt], "%s FtEndRef Hyst[%d]Imp[%d]Slope[%d]Pts[%d]",
                                p, h, i, s, pt);
}

// Shared by the channel, bogus and auxiliary paths, which differ only in the prefix. Each array is
// finished for both indexes before the next begins, which keeps the listing in memory order.
void DescribeTrigPath(cCalLayout& l, sKandorTrigPathCal& t, const char* p) {
  for (int32_t h = 0; h < 2; ++h)
    l.DescribeField(&t.upLvlHystVal[h], kF32, "%s UpLvlHystVal Hyst[%d]", p, h);
  for (int32_t h = 0; h < 2; ++h)
    l.DescribeField(&t.upLvlHystDac[h], kI32, "%s UpLvlHystDac Hyst[%d]", p, h);
  for (int32_t h = 0; h < 2; ++h) l.DescribeLinearCoefs(t.posLev[h], "%s PosLev Hyst[%d]", p, h);
  for (int32_t h = 0; h < 2; ++h)
    l.DescribeLinearCoefs(t.posSupLev[h], "%s PosSupLev Hyst[%d]", p, h);
  for (int32_t h = 0; h < 2; ++h) l.DescribeLinearCoefs(t.negLev[h], "%s NegLev Hyst[%d]", p, h);
  for (int32_t h = 0; h < 2; ++h)
    l.DescribeLinearCoefs(t.negSupLev[h], "%s NegSupLev Hyst[%d]", p, h);
  for (int32_t i = 0; i < 2; ++i)
    l.DescribeLinearCoefs(t.adjTrigVolts[i], "%s AdjTrigVolts[%d]", p, i);
  l.DescribeField(&t.skew, kF32, "%s Skew", p);
  l.DescribeField(&t.fire, kF32, "%s Fire", p);
}

// Runs for each of the three inputs of the four channels. One input gives 1 + 64 + 416 + 8 + 32 =
// 521 four-byte fields, which accounts for all 2084 bytes of the record.
void DescribeSarrowInput(cCalLayout& l, sSarrowInputCal& s, const char* p) {
  l.DescribeField(&s.slice0Addr, kI32, "%s Slice0Addr", p);
  // The gain and offset codes of a slice alternate, as the pairs do in memory.
  for (int32_t i = 0; i < kSarrowSlices; ++i) {
    l.DescribeField(&s.sliceDacs[i].gainDac, kDac, "%s GainDac Slice[%d]", p, i);
    l.DescribeField(&s.sliceDacs[i].ofstDac, kDac, "%s OfstDac Slice[%d]", p, i);
  }
  for (int32_t i = 0; i < kSarrowSlices; ++i)
    for (int32_t w = 0; w < kSarrowWeights; ++w)
      l.DescribeField(&s.pipelineCoef[i][w], kF32, "%s Pipeline Coef Slice[%d]Weight[%d]", p, i, w);
  for (int32_t i = 0; i < kSarrowMainVerniers; ++i)
    l.DescribeField(&s.mainVern[i], kDac, "%s Sarrow Main Vern Num[%d]", p, i);
  for (int32_t i = 0; i < kSarrowSlices; ++i)
    l.DescribeField(&s.minorVern[i], kDac, "%s Sarrow Minor Vern Slice[%d]", p, i);
}

// Runs once per sample-rate mode of a channel. The prefix already names the channel and the mode,
// so only the indexes inside the record are added here.
void DescribeGain(cCalLayout& l, sKandorGainCal& g, const char* p) {
  for (int32_t imp = 0; imp < 2; ++imp)
    for (int32_t bwl = 0; bwl < 2; ++bwl) {
      sKandorVernierGroup& v = g.vernier[imp][bwl];
      for (int32_t a = 0; a < 2; ++a)
        for (int32_t m = 0; m < 4; ++m)
          for (int32_t g1 = 0; g1 < 2; ++g1)
            for (int32_t g2 = 0; g2 < 2; ++g2)
              l.DescribeField(&v.range[a][m][g1][g2], kF32,
                              "%s VernierRange Imp[%d]BWL[%d]Atten[%d]Mux[%d]Gn1[%d]Gn2[%d]", p,
                              imp, bwl, a, m, g1, g2);
      // A second pass over the same indexes keeps all 32 ranges of a group ahead of its 32
      // quadratics. Merging the loops would interleave them and change the listing order.
      for (int32_t a = 0; a < 2; ++a)
        for (int32_t m = 0; m < 4; ++m)
          for (int32_t g1 = 0; g1 < 2; ++g1)
            for (int32_t g2 = 0; g2 < 2; ++g2)
              l.DescribeQuadraticCoefs(v.ofst[a][m][g1][g2],
                                       "%s VernierOfst Imp[%d]BWL[%d]Atten[%d]Mux[%d]Gn1[%d]Gn2[%d]",
                                       p, imp, bwl, a, m, g1, g2);
    }
  for (int32_t i = 0; i < kBaseVernierPoints; ++i) {
    l.DescribeField(&g.baseVernier[i].vernSetting, kF32, "%s BaseVernierRange Pts[%d] VernSetting",
                    p, i);
    l.DescribeField(&g.baseVernier[i].range, kF32, "%s BaseVernierRange Pts[%d] Range", p, i);
  }
  for (int32_t imp = 0; imp < 2; ++imp)
    for (int32_t bwl = 0; bwl < 2; ++bwl)
      for (int32_t a = 0; a < 2; ++a) {
        sKandorGainLookup& k = g.lookup[imp][bwl][a];
        // Each coarse setting adds nine entries, its base range and eight front-end settings, so a
        // lookup has 15 * 9 + 1 = 136 with the maximum that follows.
        for (int32_t c = 0; c < kCoarseGainSettings; ++c) {
          // A second buffer is needed because p, the caller's prefix, is an input to this format
          // and is used again for the later fields.
          Prefix q;
          std::snprintf(q, sizeof q, "%s GainLookup Imp[%d]BWL[%d]Atten[%d]CourseSel[%d] -", p,
                        imp, bwl, a, c);
          l.DescribeField(&k.coarse[c].baseRange, kF32, "%s BaseRange", q);
          DescribeFtEndSettings(l, k.coarse[c].settings, q);
        }
        l.DescribeField(&k.maxGainSetting, kI32, "%s GainLookup Imp[%d]BWL[%d]Atten[%d] - MaxGainSetting",
                        p, imp, bwl, a);
      }
  for (int32_t imp = 0; imp < 2; ++imp)
    for (int32_t a = 0; a < 2; ++a)
      l.DescribeField(&g.flatness[imp][a], kI32, "%s Flatness Imp[%d]Atten[%d]", p, imp, a);
  l.DescribeField(&g.peaking, kI32, "%s Peaking", p);
}

// The prefix made here runs through everything below it: channel 0 in mode 1 gives "AcqCals
// Chan[0] - Gain SR[1] -", to which the gain helper adds its own field names.
void DescribeChannel(cCalLayout& l, sKandorChanAcqCal& c, int32_t chan) {
  Prefix p;
  std::snprintf(p, sizeof p, "AcqCals Chan[%d] -", chan);
  for (int32_t imp = 0; imp < 2; ++imp)
    for (int32_t a = 0; a < 2; ++a)
      for (int32_t n = 0; n < 5; ++n) {
        l.DescribeField(&c.offset[imp][a][n].offset, kF32, "%s Offset-Offset Imp[%d]Atten[%d]Num[%d]",
                        p, imp, a, n);
        l.DescribeField(&c.offset[imp][a][n].scale, kF32, "%s Offset-Scale Imp[%d]Atten[%d]Num[%d]",
                        p, imp, a, n);
      }
  for (int32_t sr = 0; sr < 2; ++sr) {
    Prefix q;
    std::snprintf(q, sizeof q, "%s Gain SR[%d] -", p, sr);
    DescribeGain(l, c.gain[sr], q);
  }
  l.DescribeField(&c.sarrowCalibratorOffset, kF32, "%s Sarrow Calibrator Offset", p);
  l.DescribeField(&c.sarrowCalibratorScale, kF32, "%s Sarrow Calibrator Scale", p);
  for (int32_t i = 0; i < kSarrowInputs; ++i) {
    Prefix q;
    std::snprintf(q, sizeof q, "%s Sarrow Input[%d] -", p, i);
    DescribeSarrowInput(l, c.sarrow[i], q);
  }
}

// The two tables index impedance differently: the DAC table has four entries, the offset lines and
// what is listed with them have kExtImpedances, which is two.
void DescribeExternalOffsets(cCalLayout& l, sKandorCalBlock& b) {
  for (int32_t h = 0; h < 2; ++h)
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t i = 0; i < 4; ++i)
        for (int32_t pt = 0; pt < 3; ++pt) {
          sKandorExtOffsetDac& d = b.extOffsetDac[h][s][i][pt];
          l.DescribeField(&d.range, kI32,
                          "ExtOffset - OffsetDacType Range Hyst[%d]Slope[%d]Imp[%d]Pts[%d]", h, s,
                          i, pt);
          l.DescribeField(&d.dac, kI32,
                          "ExtOffset - OffsetDacType Dac Hyst[%d]Slope[%d]Imp[%d]Pts[%d]", h, s, i,
                          pt);
        }
  // Four separate arrays are listed together by impedance and point: five offset lines, the base
  // range, the preamp sensitivity, then the eight front-end settings.
  for (int32_t i = 0; i < kExtImpedances; ++i)
    for (int32_t pt = 0; pt < kExtPoints; ++pt) {
      for (int32_t o = 0; o < kExtOffsets; ++o)
        l.DescribeLinearCoefs(b.extOffset[i][pt][o], "ExtOffset - ExtOffset Imp[%d]Pts[%d]Ofst[%d]",
                              i, pt, o);
      l.DescribeField(&b.baseOffsetRange[i][pt], kU16, "ExtOffset - BaseOffsetRange Imp[%d]Pts[%d]",
                      i, pt);
      l.DescribeField(&b.extPreampSens[i][pt], kF32, "ExtOffset - ExtPreampSens Imp[%d]Pts[%d]", i,
                      pt);
      Prefix q;
      std::snprintf(q, sizeof q, "ExtOffset - PreampRangeSettings Imp[%d]Pts[%d]", i, pt);
      DescribeFtEndSettings(l, b.preampRange[i][pt], q);
    }
}

void DescribeKrn(cCalLayout& l, sKandorKrnCal& k) {
  for (int32_t p = 0; p < 2; ++p)
    l.DescribeField(&k.digitalSkew[p], kF32, "KRN - DigitalSkew Path[%d]", p);
  l.DescribeField(&k.osc1Tune, kI32, "KRN - Osc1 Tune");
  l.DescribeField(&k.osc2Tune, kI32, "KRN - Osc2 Tune");
  // The stored files spell the field so.
  l.DescribeField(&k.sedResolution, kF64, "KRN - Sigle Edge Delay Res");
  for (int32_t o = 0; o < 2; ++o)
    for (int32_t c = 0; c < 2; ++c)
      l.DescribeField(&k.durationSubOscFactor[o][c], kI32,
                      "KRN - DurationSubOscFactor Osc[%d]Clks[%d]", o, c);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t s = 0; s < 3; ++s)
      l.DescribeField(&k.clockAlignmentDelay[p][s], kI32,
                      "KRN - ClockAlignmentDelayFactor Path[%d]Setting[%d]", p, s);
}

}  // namespace kandor_cal_registry

// A field added to the block needs a call here to be listed, at the place where the listing should
// show it. The asserts on the block's layout do not notice a field left out.
void DescribeKandorFields(cCalLayout& l, sKandorCalBlock& b) {
  using namespace kandor_cal_registry;
  l.DescribeLinearCoefs(b.calibratorDacCoefs, "Calibrator DAC Coefs");
  l.DescribeField(&b.calibratorOffsetBwOff, kF32, "Calibrator Offset BW OFF");
  l.DescribeField(&b.calibratorOffsetBwOn, kF32, "Calibrator Offset BW ON");
  l.DescribeField(&b.ltOscTune, kI32, "LTrig - Osc Tune");
  l.DescribeField(&b.ltPatDurDlyLogical, kI32, "LTrig - PatDurDlyLogical");
  l.DescribeField(&b.ltPatDurClkSel, kI32, "LTrig - PatDurClkSel");
  l.DescribeField(&b.ltPatDurDlySel, kI32, "LTrig - PatDurDlySel");
  l.DescribeField(&b.ltTimDlyDlyLogical, kI32, "LTrig - TimDlyDlyLogical");
  l.DescribeField(&b.ltTimDlyClkSel, kI32, "LTrig - TimDlyClkSel");
  l.DescribeField(&b.ltTimDlyDlySel, kI32, "LTrig - TimDlyDlySel");
  l.DescribeField(&b.ltTimeoutPatDurDlyLogical, kI32, "LTrig - TimeoutPatDurDlyLogical");
  l.DescribeField(&b.ltTimeoutPatDurClkSel, kI32, "LTrig - TimeoutPatDurClkSel");
  // The stored files spell the last one so.
  l.DescribeField(&b.ltTimeoutPatDurDlySel, kI32, "LTrig - TiemoutPatDurDlySel");
  l.DescribeField(&b.vexTrigPropDelay, kF32, "Vex - Trig Prop Delay");
  l.DescribeField(&b.vexTrigThreshDelay, kF32, "Vex - Trig Thresh Delay");
  // Listed ahead of the slot skews, although it follows them in memory (3956 against 3940).
  l.DescribeField(&b.auxTrigSkew, kF32, "Skew - Aux Trig");
  for (int32_t s = 0; s < kCalChannels; ++s)
    l.DescribeField(&b.slotSkew[s], kF32, "Skew - Slot Skew [%d]", s);
  l.DescribeField(&b.edgeTrigSkewTempCo, kF32, "EdgeTrig - Skew Temp Co");
  for (int32_t c = 0; c < kCalChannels; ++c)
    for (int32_t v = 0; v < 3; ++v)
      l.DescribeField(&b.edgeTrigHyst[c][v], kI32, "EdgeTrig - Hyst Chan[%d] Val[%d]", c, v);
  for (int32_t c = 0; c < kCalChannels; ++c)
    for (int32_t chip = 0; chip < kTrigChipsPerChannel; ++chip)
      DescribeTrigLvl(l, b.trigLvl[c][chip], c, chip);
  for (int32_t c = 0; c < kCalChannels; ++c)
    for (int32_t k = 0; k < kCouplings; ++k) {
      Prefix p;
      std::snprintf(p, sizeof p, "EdgeTrig PathCal Chan[%d]Coup[%d] -", c, k);
      DescribeTrigPath(l, b.trigPath[c][k], p);
    }
  // The bogus and auxiliary paths alternate by coupling, though each is a whole array in memory.
  // They share one buffer, so the bogus path must be described before the prefix is rewritten.
  for (int32_t k = 0; k < kCouplings; ++k) {
    Prefix p;
    std::snprintf(p, sizeof p, "EdgeTrig BogusPathCal Coup[%d] -", k);
    DescribeTrigPath(l, b.bogusPath[k], p);
    std::snprintf(p, sizeof p, "EdgeTrig AuxPathCal Coup[%d] -", k);
    DescribeTrigPath(l, b.auxPath[k], p);
  }
  for (int32_t c = 0; c < kCalChannels; ++c) DescribeChannel(l, b.chan[c], c);
  DescribeExternalOffsets(l, b);
  l.DescribeField(&b.lowImpedanceCableGain, kF32, "Low Impedance Cable Gain");
  DescribeKrn(l, b.krn);
  // Clock and data lines alternate by range; in memory all four clock records come first, at
  // 112260, and the data records start at 112340.
  for (int32_t r = 0; r < kDelayRanges; ++r) {
    l.DescribeLinearCoefs(b.clkDelay[r].eq, "VexDelay - ClkDelay Eq Rng[%d]", r);
    l.DescribeField(&b.clkDelay[r].offset, kF32, "VexDelay - ClkDelay Offset Rng[%d]", r);
    l.DescribeLinearCoefs(b.dataDelay[r].eq, "VexDelay - DataDelay Eq Rng[%d]", r);
    l.DescribeField(&b.dataDelay[r].offset, kF32, "VexDelay - DataDelay Offset Rng[%d]", r);
  }
  for (int32_t p = 0; p < kLogicPods; ++p)
    l.DescribeField(&b.nullThreshVolts[p], kF64, "LogicCals - NullThreshVolts [%d]", p);
}

}  // namespace Kandor
