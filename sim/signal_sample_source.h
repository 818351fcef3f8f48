// The simulated world at the Velmar board's inputs: the four signals (sim/signal_source.h, from
// signals.conf or sim-control) pass the analog front end the instrument programmed
// (sim/velmar_input_model.h) and become the ADC codes of the acquisition memory, with about
// 0.3 LSB of the front end's own noise; the trigger the primary trigger chip was set up for
// (sim/velmar_trigger_model.h) fires at the source signal's true crossing, and the inputs' trigger
// comparators answer the logic trigger's comparator test from the signals as they stand now.
//
// Each input carries its own front-end errors (sFrontEndError, as the profile seeds them), and an
// input on the Aux Out cable (sim/aux_out.h) sees the calibrator's output (its DC level, or its
// pulses) in place of its signal.
//
// With the board's converters set (SetConverters), input n's front end feeds Ostrel chip n once
// the chip holds its coefficients (one model per input; the profile's converterErrors seeds its
// slice errors, and without them its slices are ideal): the
// front end's analog code x (127.5 at 0 V) is x - 127.5 codes of 1/647.2 V at the converter, whose
// slice that takes the sample (sSampleAt::converterSample mod 80) turns it into a code through
// its own gain, offset, pipeline weights and sampling instant, with the DACs, coefficients and
// verniers the driver shifted into the chip's chains (sim/ostrel_chain_state.h; a chip whose
// coefficients were never loaded passes the front end's code straight through). With the
// default DACs and coefficients and no seeded errors the converter gives the front end's code,
// sample for sample.
// A calibrated converter maps 548.4 codes to the volt, and the front end's gain calibration,
// which comes after the converters', takes up the difference.
// In 12-bit mode a dump's even words carry the high 8 bits of each slice's raw pattern and the
// odd words the low 4 (in their top bits) of the sample 80 before. While the calibrator sends
// the timing signal (Aux Out mode 8) the inputs on the cable see it at their converters: on the
// Tolvi board its square wave (sim/tolvi_timing_signal.h), else the slice model's sine. The
// converter's analog input is what the measurement ADC reads on the chip's test lines.
//
// Memory-controller chip n samples input n. What a record holds is worked out from the front end
// and the signals as they stand when its first sample or its trigger is looked at; a change of
// the DAC codes or of a signal takes effect from then on, until the record completes: the
// completed record keeps the front end and the signals it was acquired with, so that reading it
// again after a change of scale, offset or signal gives the samples it stored (its converters
// are the chips as they stand).
//
// A trigger chip whose four banks are 0 has no source and never triggers; a mode it does not
// decode triggers on the first rising edge of its source (input 1 when that is unclear) at the
// signal's mid level, and the model log says so once per change of reason.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/aux_out.h"
#include "sim/ostrel_chain_state.h"
#include "sim/ostrel_slice_model.h"
#include "sim/sample_workers.h"
#include "sim/sample_source.h"
#include "sim/signals_conf.h"
#include "sim/tolvi_converter_pairs.h"
#include "sim/velmar_input_model.h"
#include "sim/velmar_trigger_latch.h"
#include "sim/velmar_trigger_model.h"
#include "sim/vex_timer_model.h"

namespace sim {

class cAd5532Ports;
class cPellowPorts;
class cOstrelBus;
class cHsSerialBus;
class cModelLog;

// What the calibration path carries besides Aux Out's own output.
enum class eCalPathRoute : uint8_t { kAuxOut, kLogicOscillator, kTriggerPulse };

class cSignalSampleSource final : public cSampleSource {
 public:
  static constexpr double kFrontEndNoiseCodes = 0.3;  // rms
  // The share of an input's bias that the Aux Out cable's low source resistance leaves.
  static constexpr double kCableBiasShare = 0.1;

  // `log` outlives the source.
  cSignalSampleSource(std::shared_ptr<cAd5532Ports> dacs, std::shared_ptr<cHsSerialBus> serial,
                      double modelBandwidthHz, cModelLog& log);

  uint8_t Code(int32_t channel, const sSampleAt& at) const override;
  void Codes(int32_t channel, const sSampleAt* at, size_t n, uint8_t* out) const override;
  // The signals' version (with the calibrator output's changes) and the front end's DAC command
  // count.
  uint64_t Stamp() const override;
  void RecordCompleted(uint64_t acquisition) override;
  std::optional<double> TriggerDelayNs(uint64_t acquisition, uint64_t filledNs) const override;

  // A signals file is a few lines: a bigger one is refused.
  static constexpr size_t kMaxConfBytes = 1 << 20;

  // The signals file (empty: none); read at once.
  void SetConfPath(std::string path);
  // Reads the file when it changed (or was removed) since the last look. Only a regular file of
  // at most kMaxConfBytes is read; anything else (a folder, a FIFO, a device, a larger file) is
  // named in the model log and the inputs keep their sources. The device's clock calls it at each
  // poll; it never runs under the source's lock, nor under the acquisition's, so that what stands
  // at the path can never stall a record.
  void Refresh();
  // sim-control: one input's signal, until the file changes next.
  void SetSignal(int32_t input, const sSignal& signal);
  sSignal Signal(int32_t input) const;

  // The inputs' own errors (none until set).
  void SetErrors(const std::array<sFrontEndError, kSimInputs>& errors);
  std::array<sFrontEndError, kSimInputs> Errors() const;
  // The calibrator output whose cable may reach the inputs (null: none).
  void SetAuxOut(std::shared_ptr<const cAuxOut> auxOut);
  // The board's Ostrel bus whose chips convert the inputs (null: the front end's codes as they
  // are), and the seed of their slice errors (an input's converterErrors error seeds them).
  void SetConverters(std::shared_ptr<const cOstrelBus> bus, uint64_t seed);
  // Input n's converter input now, in volts (none without converters or for no such input): the
  // DC the measurement ADC reads on the chip's test lines.
  std::optional<double> ConverterInputVolts(int32_t input) const;
  // The front end's codes per volt at the converter: a converter without errors at its default
  // calibration gives the front end's codes back.
  static double ConverterCodesPerVolt() { return cOstrelSliceModel::DefaultCodesPerVolt(); }

  // The Tolvi board's Pellow chips, of one revision: the inputs then decode as Tolvi inputs
  // (sim/tolvi_input_model.h), and channel n of Code and Codes is converter n, which digitises
  // the input its pair's output enables give it (sim/tolvi_converter_pairs.h).
  void SetPellowChips(std::shared_ptr<const cPellowPorts> pellow,
                      int32_t revision = kTolviUprightOutputRevision);

  // The decode as it stands (tests, sim-control).
  sVelmarInput Input(int32_t input) const;
  sVelmarTrigger Trigger() const;
  // Input n's path-0 trigger comparator now, on the platform clock (sim/velmar_trigger_model.h).
  bool ComparatorHigh(int32_t input) const;
  // The primary trigger chip's trigger latch (sim/velmar_trigger_latch.h), on the platform clock
  // (signal_sample_source_latch.cpp): cleared, and looked at by a read of the status.
  void ClearTriggerLatch();
  bool TriggerLatched();
  // A look at the pattern the latch watches, if it watches one (at each command of the DACs).
  void LookAtTriggerPattern();
  // The aux trigger input's seeded offset, in volts.
  void SetAuxTrigOffset(double volts);
  // The board whose primary-chip select codes the trigger decodes by (sim/velmar_trigger_model.h).
  void SetTriggerFamily(eTriggerFamily family);
  // The primary trigger chip's timer curves and threshold skew (sim/vex_timer_model.h).
  void SetVexTimers(const sVexTimers& timers);
  sVexTimers VexTimers() const;
  // The sample clock's error, in ppm, while the 10 MHz reference DAC holds its nominal code.
  void SetRefClockError(double ppm);
  // The sample clock's error (a share) at a reference DAC code: the seeded error plus
  // kRefClockPpmPerCode for every code above the nominal one (never written counts as nominal).
  static double RefClockError(double seededPpm, int32_t code);
  static constexpr int32_t kRefClockChip = 1, kRefClockChannel = 31, kNominalRefClockCode = 9421;
  static constexpr double kRefClockPpmPerCode = 0.01;
  // The logic trigger's 100 MHz oscillator. While Aux Out is off and bit 6 of the logic
  // trigger's registers 47 and 48 is set, the calibration path carries it: a square wave that
  // rests at 0 V and falls to -kLogicOscVolts, keeping its own time, not the sample clock's. Its
  // frequency: 100 MHz times 1 + the seeded error (a share) + kLogicOscPerCode for every code of
  // its tune DAC above the nominal one (never written counts as nominal).
  void SetLogicOscError(double share);
  static double LogicOscHz(double seededError, int32_t code);
  static constexpr int32_t kLogicOscChip = 0, kLogicOscChannel = 31, kNominalLogicOscCode = 13000;
  static constexpr double kLogicOscHz = 1e8, kLogicOscPerCode = 2e-5, kLogicOscVolts = 0.5;
  static constexpr int32_t kLogicOscRouteRegs[2] = {47, 48};
  static constexpr uint32_t kLogicOscRouteBit = 0x40;
  // The calibrator's trigger-path pulse. While Aux Out is off and the routing line (bit 4 of the
  // logic trigger's lines, 0x1150) is set, the calibration path carries the calibrator's own 5 MHz
  // pulse, which rests at 0 V and falls to -kTriggerPulseVolts for half of each period whatever
  // Aux Out's pulse DACs hold, and the logic trigger's delay line qualifies the trigger on it
  // (sim/logic_trigger_delays.h) while the logic trigger runs a delay or a counted pattern.
  void SetLogicDelayError(double ns);
  static constexpr uint32_t kTriggerPulseRouteLine = 0x10;
  static constexpr double kTriggerPulseVolts = 0.5;
  // The lowest and highest volts of input n's signal at its overload detector, through the front
  // end as it stands (false for no such input). Worked out once per change of the signals or the
  // DAC codes. A change of the signals is announced to the DAC ports' overload detectors.
  bool DetectorExtremes(int32_t input, double* low, double* high) const;
  // The detectors' gain at a full-scale range (the Velmar detector's unless set).
  void SetDetectorGain(double (*gain)(double fullScale));

 private:
  struct sSnapshot {
    bool valid = false;
    uint64_t acquisition = 0;
    int32_t dacCommands = -1;
    uint64_t version = 0;
    uint64_t auxGeneration = 0;
    uint64_t builds = 0;  // how many times the source's own snapshot was built, this one included
    std::array<sVelmarInput, kSimInputs> inputs;
    std::vector<cInputSignal> signals;
    uint32_t onCable = 0;
    sSignal calibrator;  // what Aux Out gives
    bool timingSignal = false;
    bool tolviTiming = false;  // the timing signal is the Tolvi board's (sim/tolvi_timing_signal.h)
    eCalPathRoute route = eCalPathRoute::kAuxOut;  // what the calibration path carries
    // Input n's converter (null: the front end's code as it is). Shared with the source: a kept
    // record's snapshot holds its converters alive when new errors make new ones.
    std::array<std::shared_ptr<const cOstrelSliceModel>, kSimInputs> converters{};
    // What input n's converter's test settings do to its dumps.
    std::array<sOstrelTestOutput, kSimInputs> testOutputs{};
    // The input each converter digitises (converter n takes input n but on the Tolvi board).
    std::array<sConverterFeed, kSimInputs> feeds{};
  };
  struct sFileStamp {
    bool exists = false;
    int64_t seconds = 0, nanoseconds = 0, size = 0;
    uint64_t inode = 0;
    bool operator==(const sFileStamp&) const = default;
  };
  // The front end and the signals as they stand now, for an acquisition (lock held).
  const sSnapshot& SnapshotFor(uint64_t acquisition) const;
  // What an acquisition's samples come from: the completed record's own snapshot, or the one of
  // now (lock held).
  const sSnapshot& RecordSnapshot(uint64_t acquisition) const;
  // The code of a sample from the snapshot of its acquisition (lock held).
  static uint8_t CodeOf(const sSnapshot& snap, int32_t channel, const sSampleAt& at);
  // The same before the converter's test settings act on it.
  static uint8_t InputCodeOf(const sSnapshot& snap, int32_t channel, const sSampleAt& at);
  // The same through the input's converter.
  static uint8_t ConverterCodeOf(const sSnapshot& snap, const cOstrelSliceModel& converter,
                                 int32_t channel, const sSampleAt& at);
  // How late the input's samples show its signal (its seeded analog-path skew).
  static long double AnalogSkewSeconds(const sSnapshot& snap, size_t input);
  // When converter n takes its sample at `clockSeconds`, on the clock of its input's signal.
  static long double FeedSeconds(const sSnapshot& snap, int32_t converter,
                                 long double clockSeconds);
  // The front end's code (unclamped) of converter n's input at `volts`, as its output gives it.
  static double FeedCode(const sSnapshot& snap, int32_t converter, double volts);
  // Codes of `n` samples of the snapshot's acquisition through the input's converter (lock
  // held).
  void ConverterCodes(const sSnapshot& snap, int32_t channel, const sSampleAt* at, size_t n,
                      uint8_t* out) const;
  // The workers that share out a long batch of converter samples besides the caller: up to
  // kMostSampleHelpers, one core left to the rest of the instrument.
  static constexpr size_t kMostSampleHelpers = 3;
  static size_t SampleHelpers();
  // Brings the converters' settings up to the chains (lock held).
  void ReadConverters() const;
  void MakeConverters();
  // When the aux trigger input sees the calibrator's next edge after `from` (none while Aux Out
  // does not pulse).
  static std::optional<long double> AuxTriggerCrossing(const sSnapshot& snap, long double from,
                                                       bool rising);
  // The codes of Aux Out's pulse DACs.
  cAuxOut::sPulseDacs PulseDacs() const;
  // The primary trigger chip's four banks.
  std::array<uint32_t, 4> Banks() const;
  // Reads what the calibration path carries (before the source is held: see Trigger) into
  // route_, which the snapshots follow; answers the logic trigger's registers it read.
  std::array<uint8_t, 64> LookAtCalPath() const;
  // The comparator the banks route to the trigger latch as it stands at `now` (lock held).
  sLatchComparator LatchComparator(const sSnapshot& snap, const sLatchRoute& route,
                                   long double now) const;
  // The first crossing of `level` after `from` by input n's signal in `snap` (lock held). A poll of
  // the latch between two crossings asks again and again from a later `from` and would find the same
  // crossing: the last one found for each input is kept while it lies ahead.
  std::optional<long double> CrossingAfter(const sSnapshot& snap, size_t n, long double from,
                                           double level, bool rising) const;
  // Notes a state of the model (the log's Note) when it differs from the last one noted.
  void Note(std::string& last, const std::string& why) const;
  // The pattern the latch watches (qualifier kNone: none), read before the source is held.
  sLatchPattern LatchPattern() const;
  // Whether the pattern holds at `now` (lock held).
  bool PatternHolds(const sSnapshot& snap, const sLatchPattern& pattern, long double now);
  // An input's comparator as a pattern or state trigger sees it: against its level as it is.
  bool PlainComparator(const sSnapshot& snap, int32_t input, int32_t path, long double now);
  // A state trigger's clock after its select.
  bool StateClock(const sSnapshot& snap, const sLatchPattern& pattern, long double now);

  std::shared_ptr<cAd5532Ports> dacs_;
  std::shared_ptr<const cPellowPorts> pellow_;
  int32_t pellowRevision_ = kTolviUprightOutputRevision;
  // The front end's commands so far (the DACs' and the Pellow chips').
  int32_t FrontEndCommands() const;
  std::shared_ptr<cHsSerialBus> serial_;
  std::shared_ptr<const cAuxOut> auxOut_;
  std::shared_ptr<const cOstrelBus> ostrel_;
  uint64_t converterSeed_ = 0;
  mutable std::array<std::shared_ptr<cOstrelSliceModel>, kSimInputs> converterModels_;
  mutable std::array<bool, kSimInputs> converterLoaded_{};
  mutable std::array<sOstrelTestOutput, kSimInputs> testOutputs_{};
  mutable std::array<uint64_t, kSimInputs> converterShifts_{};
  double bandwidthHz_;
  cModelLog& log_;
  cVelmarTriggerLatch latch_;  // lock_ guards it
  struct sCrossingMemo {
    uint64_t builds = 0;  // of the snapshot it was found in (0: none kept)
    double level = 0;
    bool rising = false;
    long double from = 0, crossing = 0;
  };
  mutable std::array<sCrossingMemo, kSimInputs> crossingMemos_{};  // lock_ guards them
  // Each pattern member's comparator output at the last look (input x 2 + path; lock_ guards it).
  std::array<bool, 2 * kSimInputs> memberOutputs_{};
  double auxTrigOffset_ = 0;
  eTriggerFamily triggerFamily_ = eTriggerFamily::kVelmar;
  double refClockErrorPpm_ = 0;
  double logicOscError_ = 0;
  double logicDelayErrorNs_ = 0;
  mutable std::atomic<eCalPathRoute> route_{eCalPathRoute::kAuxOut};
  sVexTimers vexTimers_;

  // The file's path and the stamp of its last look; held by whoever looks (never with lock_).
  std::mutex fileLock_;
  std::string confPath_;
  sFileStamp stamp_;

  mutable std::mutex lock_;
  double (*detectorGain_)(double) = nullptr;
  mutable SignalSet signals_;
  std::array<sFrontEndError, kSimInputs> errors_{};
  mutable uint64_t version_ = 1;
  mutable sSnapshot snap_;
  // ConverterCodes' places slice by slice, and their codes in that order (lock held).
  mutable std::vector<uint32_t> sliceOrder_;
  mutable std::vector<uint8_t> inOrder_;
  mutable std::unique_ptr<cSampleWorkers> workers_;  // made at the first long batch
  sSnapshot completed_;  // the last completed record's (invalid before the first)
  mutable std::optional<uint64_t> triggerFor_;
  mutable std::optional<double> triggerDelay_;
  mutable std::array<std::string, kSimInputs> inputWhy_;
  mutable std::string triggerWhy_;
};

}  // namespace sim
