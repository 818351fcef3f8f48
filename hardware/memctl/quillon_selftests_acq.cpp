// The memory-controller tests that acquire, and Test All.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/acq_status.h"
#include "hardware/memctl/quillon_acquire_raw.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_selftest_support.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"

namespace {

constexpr char kAcqFunctionalRefusal[] = "Did not start test, must be functional Quillon.";
constexpr char kAcqAnalogRefusal[] = "Did not start test, must be Analog Quillon.";
constexpr int32_t kPorts = 2;
constexpr uint32_t kRawMaxCount = 1000;
constexpr double kAvgTolerance = 0.125;
constexpr int32_t kAvgPasses = 2;

// The input channels of a chip: two for a two-channel analog chip in port mode 0.
int32_t ChipInputs(const cQuillonChip& c, int32_t channels[2]) {
  // Both entries start as the chip's own slot, so a chip without vars still yields a channel to
  // test. The count returned, not the array, says how many channels to run: with one source, both
  // entries hold the same channel.
  int32_t sources[2] = {c.slot, c.slot};
  const int32_t n = c.vars ? c.vars->SourcesOfSlot(c.slot, sources) : 1;
  channels[0] = sources[0];
  channels[1] = n > 1 ? sources[1] : sources[0];
  return c.kind == kQuillonTwoChannel && c.portMode == 0 && n > 1 ? 2 : 1;
}

// Both ports read the constant byte v (or each its own).
void OverridePorts(cQuillonChip& c, uint8_t port0, uint8_t port1) {
  const uint8_t v[kPorts] = {port0, port1};
  for (int32_t p = 0; p < kPorts; ++p) {
    // With the port data zeroed, the XOR byte alone decides what is read: 0 ^ 0xA5 gives 0xA5. The
    // override stays in the chip until RestorePorts runs, so a caller has to pair the two.
    c.regCtl.SetZeroPortBits(p, 1);
    c.regCtl.xorByte[p]->Write(v[p]);
  }
}

// The ports as the family has them.
void RestorePorts(cQuillonChip& c) {
  for (int32_t p = 0; p < kPorts; ++p) {
    c.regCtl.SetZeroPortBits(p, 0);
    c.regCtl.xorByte[p]->Write(c.vars->XorByteDefault(p, c.kind));
  }
}

// Raw samples carry their code in the upper byte, so codes from 128 up arrive as negative numbers.
// Going through uint16_t keeps the sign out of the shift: -25600 is 0x9C00 and gives 0x9C = 156.
uint8_t HighByte(int16_t sample) {
  return static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
}

// The chip checks every acquiring test makes; 0 with the refusal's text, else the chip.
cQuillonChip* AnalogChipFor(int32_t slot, char* message) {
  // The null test has to precede IsDigital, which needs the chip. No port has been overridden at
  // this point, so a refusal leaves the caller nothing to restore.
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !IsQuillonFunctional(slot)) {
    QuillonTestMessage(message, kAcqFunctionalRefusal);
    return nullptr;
  }
  if (c->IsDigital()) {
    QuillonTestMessage(message, kAcqAnalogRefusal);
    return nullptr;
  }
  return c;
}

enum class eRawKind { kRaw, kAvg, kPeak };

// Puts random bytes on the ports, acquires once and compares the result with those bytes. It may
// return with the ports still overridden on success as well as on failure; RawTest restores them
// for all of its passes together.
bool RawPass(cQuillonChip& c, int32_t channel, eRawKind kind, char* message) {
  if (kind == eRawKind::kPeak) {
    uint8_t a = static_cast<uint8_t>(QuillonTestRandom());
    uint8_t b = static_cast<uint8_t>(QuillonTestRandom());
    // Port 0 gets the larger byte, so the expected maximum is a and the minimum is b: random bytes
    // 40 and 200 give a = 200, b = 40. Equal bytes need no special case, as both peaks then have
    // the same value.
    if (a < b) std::swap(a, b);
    OverridePorts(c, a, b);
    cQuillonAcquirePeak peak;
    int16_t high = 0, low = 0;
    if (!peak.Prepare(channel, static_cast<int32_t>(std::max(QuillonTestRandom(), 2u)), 1)) {
      QuillonTestMessage(message, "Failed - could not configure Quillon");
      return false;
    }
    if (!peak.MeasurePeak(&high, &low, 0)) {
      QuillonTestMessage(message, "Failed - could not acquire peak data");
      return false;
    }
    // Unlike raw samples, the peaks are compared by their low byte. The cast also removes a sign
    // extension, so -56 and 200 both match a port byte of 200.
    if (static_cast<uint8_t>(low) != b) {
      QuillonTestMessage(message, "Failed - Minimum value incorrect");
      return false;
    }
    if (static_cast<uint8_t>(high) != a) {
      QuillonTestMessage(message, "Failed - Maximum value incorrect");
      return false;
    }
    return true;
  }
  const uint8_t v = static_cast<uint8_t>(QuillonTestRandom());
  OverridePorts(c, v, v);
  if (kind == eRawKind::kAvg) {
    cQuillonAcquireAvg avg;
    double mean = 0;
    if (!avg.Prepare(channel, static_cast<int32_t>(std::max(QuillonTestRandom(), 2u)), 1)) {
      QuillonTestMessage(message, "Failed - could not configure Quillon");
      return false;
    }
    if (!avg.MeasureMean(&mean, 0)) {
      QuillonTestMessage(message, "Failed - could not acquire average");
      return false;
    }
    // The mean is in codes of the samples' high bytes.
    if (std::fabs(mean - v) > kAvgTolerance) {
      QuillonTestMessage(message, "Failed - Acquire Avg error too large");
      return false;
    }
    return true;
  }
  cQuillonAcquireRaw raw;
  // The sample count lies between 2 and 999: a random number of 1000 leaves remainder 0, which is
  // raised to 2. The last argument of Prepare lies between 1 and 1000, because 1 is added after
  // the remainder.
  const int32_t count = static_cast<int32_t>(std::max(QuillonTestRandom() % kRawMaxCount, 2u));
  if (!raw.Prepare(channel, count, QuillonTestRandom() % kRawMaxCount + 1)) {
    QuillonTestMessage(message, "Failed - could not configure Quillon");
    return false;
  }
  int16_t* samples = nullptr;
  // A success that hands back no buffer counts as a failure too, since the loop below reads
  // through the pointer.
  if (!raw.Acquire(&samples, 0) || !samples) {
    QuillonTestMessage(message, "Failed - could not acquire raw data");
    return false;
  }
  for (int32_t i = 0; i < count; ++i)
    if (HighByte(samples[i]) != v) {
      QuillonTestMessage(message, "Failed - raw data value incorrect");
      return false;
    }
  return true;
}

int32_t RawTest(int32_t test, int32_t slot, char* message, eRawKind kind) {
  // The test is recorded as failed before anything can go wrong, so the early returns need no
  // recording of their own. Only the last step turns the record into a pass.
  SetQuillonTestResult(test, 0, slot);
  cQuillonChip* c = AnalogChipFor(slot, message);
  if (!c) return 0;
  int32_t channels[2];
  const int32_t n = ChipInputs(*c, channels);
  // Mean and peak tests run twice over the channels, each time with new random port bytes; the raw
  // test checks its samples one by one and runs once.
  const int32_t passes = kind == eRawKind::kRaw ? 1 : kAvgPasses;
  bool ok = true;
  for (int32_t pass = 0; ok && pass < passes; ++pass)
    for (int32_t i = 0; ok && i < n; ++i) ok = RawPass(*c, channels[i], kind, message);
  // The loops end at the first failure but still arrive here, so the ports get their normal data
  // back whatever the outcome.
  RestorePorts(*c);
  if (!ok) return 0;
  SetQuillonTestResult(test, 1, slot);
  return 1;
}

// ---- Row Skip

struct sRowSkipTables {
  // The type lists run parallel to the lists of values: starts[i] belongs to compressorTypes[i]
  // and intervals[i] to reducerTypes[i]. The largest values are kept for the acquisition time-out.
  std::vector<int32_t> compressorTypes, reducerTypes;
  std::vector<std::vector<uint32_t>> starts;  // per compressor type
  std::vector<std::vector<uint32_t>> intervals;  // per reducer type
  uint32_t samples = 0, largestInterval = 0, largestStart = 0;
};

constexpr uint32_t kQuickIntervals = 3, kFullIntervals = 16;
constexpr uint32_t kQuickStarts = 2, kFullStarts = 17;
constexpr uint32_t kQuickSamples = 100, kFullSamples = 500;
constexpr uint32_t kIntervalStep = 17, kLaterFirstInterval = 16;
constexpr int32_t kDigitalCompressor = 8, kDigitalReducer = 9;

// Quick mode takes 3 intervals and 2 starts with 100 samples, full mode 16 intervals and 17 starts
// with 500. A quick reducer type 1 gets intervals 1, 18, 35 and type 2 gets 16, 33, 50; in full
// mode the last ones are 256 and 271.
sRowSkipTables BuildRowSkipTables(bool digital, bool full) {
  sRowSkipTables t;
  const uint32_t intervals = full ? kFullIntervals : kQuickIntervals;
  const uint32_t starts = full ? kFullStarts : kQuickStarts;
  t.samples = full ? kFullSamples : kQuickSamples;
  if (digital) {
    t.compressorTypes = {kDigitalCompressor};
    t.reducerTypes = {kDigitalReducer};
  } else {
    t.compressorTypes = full ? std::vector<int32_t>{0, 6} : std::vector<int32_t>{0};
    t.reducerTypes = {1, 2};
  }
  for (const int32_t type : t.compressorTypes) {
    const sCompressorType* row = CompressorType(type);
    // Start addresses are multiples of the compressor type's divisor. With a divisor of 4, the
    // quick list is 0, 4 and the full one ends at 64. An unknown type falls back to steps of 1.
    const uint32_t step = row ? row->divisor : 1;
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < starts; ++i) list.push_back(i * step);
    t.largestStart = std::max(t.largestStart, list.back());
    t.starts.push_back(list);
  }
  for (const int32_t type : t.reducerTypes) {
    std::vector<uint32_t> list;
    // The digital reducer type 9 is excluded by name because it would otherwise pass the test for
    // type 2 and above; its intervals start at 1.
    const uint32_t first = type >= 2 && type != kDigitalReducer ? kLaterFirstInterval : 1;
    for (uint32_t i = 0; i < intervals; ++i) list.push_back(first + i * kIntervalStep);
    t.largestInterval = std::max(t.largestInterval, list.back());
    t.intervals.push_back(list);
  }
  return t;
}

// The reducer's read-out channel c, as the panel's Channel Select sets it.
void SelectReadoutChannel(cQuillonChip& c, int32_t channel) {
  c.reducer.channelSelect->Write(static_cast<u8>(channel));
  c.gos.first->Write(static_cast<u8>(channel));
  c.minMax.Strobe();
}

const char* RowSkipSettingName(bool digital, size_t compressor, size_t reducer) {
  // The indexes are positions in the tables of BuildRowSkipTables, not type numbers: compressor
  // type 6 is at position 1, so with reducer type 1 at position 0 the name is "SDE". Larger
  // positions are held at 1 to stay inside the array.
  static const char* const kAnalog[2][2] = {{"SD", "LFD"}, {"SDE", "LFDE"}};
  if (digital) return "TSD";
  return kAnalog[compressor < 2 ? compressor : 1][reducer < 2 ? reducer : 1];
}

bool ReadSamples(int32_t slot, uint32_t start, uint32_t count, std::vector<int16_t>* out,
                 char* message) {
  char text[kQuillonTextSize] = {};
  // The vector is refilled with zeros and has one element more than requested, so 100 samples
  // offer the read-out 202 bytes. Callers compare whole vectors, and the zero fill keeps leftovers
  // of an earlier read-out from influencing that comparison.
  out->assign(count + 1, 0);
  if (g_pQuillonUtil->ReadoutCopy(slot, start, count, out->data(),
                                  static_cast<uint32_t>(out->size() * sizeof(int16_t)), 0, text))
    return true;
  QuillonTestMessage(message, text);
  return false;
}

bool TwoChannelAnalog(const cQuillonChip& c) {
  return c.kind == kQuillonTwoChannel && c.portMode == 0;
}

// Chips reset with their reducers from the configuration, no delays, largest segments, read-out
// channel 0.
void PrepareForReadoutTests(cQuillonChip& c) {
  // The reset comes first because the steps after it set up the blocks again; in another order it
  // could undo them. Both read-out tests rely on this state before they call AcquireForType.
  g_pQuillonUtil->ResetChipBlocks();
  c.reducer.LoadFromConfig();
  c.ClearAcqControls(1);
  g_pQuillonUtil->SetPostTriggerDelays(0);
  g_pQuillonUtil->SetAllMaxSegmentSizes();
  SelectReadoutChannel(c, 0);
}

// The compressor of type t with its default interval, its PRBS seeds loaded; one acquisition.
bool AcquireForType(cQuillonChip& c, int32_t type, uint32_t rdcrInterval, uint32_t start,
                    uint32_t samples, char* message) {
  const sCompressorType* row = CompressorType(type);
  c.compressor.SetType(type);
  c.compressor.SetInterval(row ? row->minimum : 1);
  // The time-out is computed from the compressor's default interval and from the caller's largest
  // reducer interval and start, so that one acquisition can serve a whole series of read-outs.
  g_pQuillonUtil->SetAcqTimeout(&c, row ? row->minimum : 1, rdcrInterval, start, samples, 1);
  const bool twoChannel = IsTwoChannelSetup(c.kind, c.portMode);
  for (int32_t ch = 0; ch < 2; ++ch) {
    uint32_t seed = 0;
    // Only a type that uses PRBS data gets a random seed, and its second channel only in a
    // two-channel setup. The seed is at least 1, since a linear-feedback generator started at zero
    // would stay at zero; the other cases load 0.
    if (row && row->prbs && (ch == 0 || twoChannel)) seed = std::max(QuillonTestRandom(), 1u);
    c.compressor.LoadPrbsSeed(ch, seed, 0);
  }
  char text[kQuillonTextSize] = {};
  if (!g_pQuillonUtil->RunAcquisition(0, 0, text, 0)) {
    QuillonTestMessage(message, text);
    return false;
  }
  // The value is discarded; the register is read only for the access itself, as TestGainOffSat
  // does again after selecting a channel.
  c.timerBlock.endAddress[0]->Read();
  c.reducer.LoadFromConfig();
  return true;
}

}  // namespace

int32_t TestAcquireRaw(int32_t slot, char* message) {
  return RawTest(kQuillonTestAcquireRaw, slot, message, eRawKind::kRaw);
}
int32_t TestAcquireAvg(int32_t slot, char* message) {
  return RawTest(kQuillonTestAcquireAvg, slot, message, eRawKind::kAvg);
}
int32_t TestAcquirePeak(int32_t slot, char* message) {
  return RawTest(kQuillonTestAcquirePeak, slot, message, eRawKind::kPeak);
}

// For one acquisition per compressor type, goes through the reducer types, intervals and starts,
// and reads the same stretch with the Row Skip bit off and on. The acquired data does not change
// between the two, so a differing sample means that the bit altered the result.
int32_t TestRowSkip(int32_t slot, char* message, bool full) {
  const int32_t test = full ? kQuillonTestRowSkipAll : kQuillonTestRowSkip;
  SetQuillonTestResult(test, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !IsQuillonFunctional(slot) || !g_pQuillonUtil) {
    QuillonTestMessage(message, kAcqFunctionalRefusal);
    return 0;
  }
  const bool digital = c->IsDigital();
  const sRowSkipTables t = BuildRowSkipTables(digital, full);
  PrepareForReadoutTests(*c);
  // On a two-channel analog chip the read-outs of channel 0 begin 32 further on, so the table
  // starts 0 and 4 become 32 and 36. TestGainOffSat uses the same shift for channel 0.
  const uint32_t offset = TwoChannelAnalog(*c) ? 32 : 0;
  std::vector<int16_t> a, b;
  for (size_t ci = 0; ci < t.compressorTypes.size(); ++ci) {
    if (!AcquireForType(*c, t.compressorTypes[ci], t.largestInterval, t.largestStart, t.samples,
                        message))
      return 0;
    for (size_t ri = 0; ri < t.reducerTypes.size(); ++ri) {
      c->reducer.SetDecimationMode(t.reducerTypes[ri]);
      for (const uint32_t interval : t.intervals[ri]) {
        c->reducer.SetInterval(interval);
        for (const uint32_t s : t.starts[ci]) {
          const uint32_t start = s + offset;
          // The pattern is reloaded once per start address, ahead of both read-outs, and the bit
          // is written explicitly before each of them, so the comparison does not depend on what
          // the previous round left.
          c->reducer.LoadPattern(c->reducer.GetPatternSeed(), 0, 0);
          c->reducer.rowSkip->Write(0);
          if (!ReadSamples(slot, start, t.samples, &a, message)) return 0;
          c->reducer.rowSkip->Write(1);
          if (!ReadSamples(slot, start, t.samples, &b, message)) return 0;
          bool same = a == b;
          // The full test reads a third time with the bit still on. This catches read-outs that
          // match once but do not repeat; a is reused, since its first contents have already been
          // compared.
          if (same && full) {
            if (!ReadSamples(slot, start, t.samples, &a, message)) return 0;
            same = a == b;
          }
          if (!same) {
            char text[kQuillonTestTextBytes];
            std::snprintf(text, sizeof text, "Failed: %s, Rdcr Intvl = %u, St Addr = %u",
                          RowSkipSettingName(digital, ci, ri), interval, start);
            QuillonTestMessage(message, text);
            return 0;
          }
        }
      }
    }
  }
  SetQuillonTestResult(test, 1, slot);
  return 1;
}

int32_t TestGainOffSat(int32_t slot, char* message) {
  constexpr int32_t kOffset = 100, kGain = 0;
  constexpr uint32_t kSamples = 100;
  SetQuillonTestResult(kQuillonTestGainOffSat, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !IsQuillonFunctional(slot) || !g_pQuillonUtil) {
    QuillonTestMessage(message, kAcqFunctionalRefusal);
    return 0;
  }
  PrepareForReadoutTests(*c);
  const int32_t type = c->IsDigital() ? kDigitalCompressor : 0;
  if (!AcquireForType(*c, type, 1, 0, kSamples, message)) return 0;
  const int32_t channels = c->IsDigital() || TwoChannelAnalog(*c) ? 2 : 1;
  std::vector<int16_t> a, b;
  for (int32_t ch = 0; ch < channels; ++ch) {
    // A digital chip may have a channel switched off in its reducer; such a channel is passed over
    // and does not count as a failure.
    if (!c->reducer.IsChannelEnabled(ch)) continue;
    SelectReadoutChannel(*c, ch);
    c->timerBlock.endAddress[ch]->Read();
    // An offset of 100 is set on purpose before pass-thru is switched on. If pass-thru let it
    // through, b would be shifted against a, which is read afterwards with pass-thru off and the
    // channel reset to its neutral settings.
    c->gos.SetOffset(ch, kOffset);
    c->gos.SetGain(ch, kGain);
    c->gos.passThru->Write(1);
    const uint32_t start = ch == 0 && TwoChannelAnalog(*c) ? 32 : 0;
    if (!ReadSamples(slot, start, kSamples, &b, message)) return 0;
    c->gos.passThru->Write(0);
    c->gos.ResetChannel(ch);
    if (!ReadSamples(slot, start, kSamples, &a, message)) return 0;
    if (a != b) {
      QuillonTestMessage(message, "Failed GainOffSat Test");
      return 0;
    }
  }
  SetQuillonTestResult(kQuillonTestGainOffSat, 1, slot);
  return 1;
}

int32_t RunIntrpCalStep(char* message) {
  char text[cQuillonBoardNeighbours::kInterpolatorTextBytes] = {};
  // The text of the calibration goes to the caller on success too. The record is written only once
  // the outcome is known, so until then it still shows the previous test.
  const int32_t ok = QuillonBoardNeighbours().RunInterpolatorCal(text) ? 1 : 0;
  QuillonTestMessage(message, text);
  SetQuillonTestResult(kQuillonTestIntrpCal, ok, kQuillonNoChip);
  return ok;
}

int32_t TestAcqStatus(char* message) {
  // A null pointer or a status object of another class makes the cast yield null. The test then
  // fails, with both data values reported as 0.
  cHSAcqStatus* s = dynamic_cast<cHSAcqStatus*>(g_pAcqStatus);
  uint32_t written = 0, read = 0;
  // The status is read before the register test, which writes to the registers, so the text
  // reports what was there beforehand.
  const uint32_t status = s ? s->ReadStatus() : 0;
  const bool ok = s && s->TestRegisters(&written, &read);
  char text[kQuillonTestTextBytes];
  if (ok)
    std::snprintf(text, sizeof text, "Passed Acq Status Test, Current Acq Status = 0x%x", status);
  else
    std::snprintf(text, sizeof text, "Failed Acq Status Test, Write Data = %u, Read Data = %u",
                  written, read);
  QuillonTestMessage(message, text);
  SetQuillonTestResult(kQuillonTestAcqStatus, ok ? 1 : 0, kQuillonNoChip);
  return ok ? 1 : 0;
}

int32_t RunAllQuillonTests(int32_t slot, char* message) {
  SetQuillonTestResult(kQuillonTestAll, 0, slot);
  // There is just one record, so this entry replaces the one for Test All at once. After a failure
  // the record therefore names the test that stopped the run, and Test All appears again only when
  // the whole run has passed.
  SetQuillonTestResult(kQuillonTestRegs, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !c->regs || !c->regs->TestRegisters()) {
    QuillonTestMessage(message, "Failed Quillon Registers Test");
    return 0;
  }
  SetQuillonTestResult(kQuillonTestRegs, 1, slot);
  // The steps share one signature so that the table can hold them; the lambdas drop the arguments
  // that a test does not take.
  struct sStep {
    int32_t (*run)(int32_t slot, char* message);
    const char* failure;  // null: the test's own text stays
    bool analogOnly;
  };
  static const sStep kSteps[] = {
      {[](int32_t, char*) { return TestPrbsGen(); }, "Failed PRBS Generator Test", false},
      {[](int32_t, char*) { return TestCmprPrbs(); }, "Failed Compressor Software PRBS Test",
       false},
      {[](int32_t, char*) { return TestRdcrPrbs(); }, "Failed Reducer Software PRBS Test", false},
      {[](int32_t, char*) { return TestRpScale(); }, "Failed Readout Pipe Scaler Test", false},
      {[](int32_t, char*) { return TestTrigCntr(); }, "Failed Trigger Delay Counter Test", false},
      {TestCheckConfig, nullptr, false},
      {TestAcqRam, "Failed Quillon Acq RAM Test", false},
      {[](int32_t, char* m) { return RunIntrpCalStep(m); }, "Failed Time Interpolator Cal Test",
       false},
      {TestAcquireRaw, "Failed Quillon Acquire Raw Test", true},
      {TestAcquireAvg, "Failed Quillon Acquire Average Test", true},
      {TestAcquirePeak, "Failed Quillon Acquire Peak Test", true},
      {[](int32_t s, char* m) { return TestRowSkip(s, m, false); }, "Failed Quillon Row Skip Test",
       false},
      {TestGainOffSat, "Failed Quillon GainOffSat Block Test", false},
      {[](int32_t, char* m) { return TestAcqStatus(m); }, "Failed Acq Status Test", false},
  };
  for (const sStep& step : kSteps) {
    // The raw, average and peak tests refuse a digital chip and return 0, which would end the run
    // as a failure, so they are left out here.
    if (step.analogOnly && c->IsDigital()) continue;
    if (step.run(slot, message)) continue;
    // A step's own text, such as "Failed - Maximum value incorrect", is replaced by the general
    // one from the table. A null entry keeps the detail the test has written.
    if (step.failure) QuillonTestMessage(message, step.failure);
    return 0;
  }
  QuillonTestMessage(message, "All Tests Passed");
  SetQuillonTestResult(kQuillonTestAll, 1, slot);
  return 1;
}
