// The acquisition the simulated boards run together: the acquisition board's status machine and
// the four memory-controller chips share it. It keeps the run state (armed, running, triggered,
// complete, aborted), which chips run, the ready chain, and for each chip the write segment of
// the last completed record. Transitions happen on the platform clock (virtual in tests) and are
// worked out when someone looks: a status read or a chip access moves the machine to "now".
//
// A record: the arm pulse arms; the first chip that gets a run code (1 or 5) starts the run (a run
// code after the record completed and before the next arm is too late and starts nothing); the
// pre-trigger samples are in after kPreTriggerNs, or after the master chip's pre-trigger delay
// (its time-out register) when that is longer: no trigger is taken before. The trigger comes from
// the force bit or from the sample source's trigger delay (the crossing, to a fraction of a ns),
// whichever is first; without either a record never completes. Only in a raw run (control bit
// 20: calibration and raw memory-controller records, which have no trigger) does the end of the
// pre-trigger delay trigger the record (counted as forced; the status word has no bit of its own
// for it, and the instrument writes the word it reads back into the control word). The
// post-trigger count of the master chip later the record is complete and the
// chips stop. The abort bit or the last chip stopping ends a run that has not completed (status
// 0).
//
// When a record completes, each segment keeps its trigger sample (the trigger-address register)
// and how far before the crossing it lies; the interpolator counts and the chips' coarse
// registers are chosen so that the instrument's trigger-time formulas place the crossing at 0
// (sim/trigger_timing.h): exactly on the master chip and on chips of its compressor interval,
// to the nearest 0.5 ns on chips of another interval.
//
// A chip whose Ostrel converter acquires records of its own (sim/ostrel_converter.h) takes the
// converter's dump instead: its segment holds the dump's samples at the converter's interval,
// the last at an odd address whose half the trigger-address registers answer, and the converter
// stops its post-trigger count after its trigger, which comes kConverterPathOffsetNs plus C - F
// (8 to 8 + one sample ns, so that the stop falls on the master converter's sample clock) after
// the crossing. The memory controllers' post-trigger count still ends the record.
//
// Every operation expects Mutex() held: the board and the chips take it around each access.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/model_log.h"
#include "sim/ostrel_converter.h"
#include "sim/sample_source.h"
#include "sim/trigger_timing.h"

namespace sim {

class cSimAcquisition {
 public:
  static constexpr int32_t kChips = 4;
  static constexpr int32_t kMasterChip = 0;
  static constexpr uint64_t kPreTriggerNs = 1000;
  static constexpr uint64_t kBusyNs = 1000;            // 0x10 after the trigger
  static constexpr uint64_t kMinPostTriggerNs = 1000;  // the busy time fits in every record
  static constexpr uint64_t kMaxPostTriggerNs = 10'000'000'000;
  static constexpr uint64_t kTimeoutTickNs = 128;
  static constexpr uint32_t kTimeoutExtra = 5;  // a time-out register of 5 or less is off
  static constexpr double kSampleNs = 0.5;      // one stored sample at interval 1
  static constexpr uint64_t kPortZeroLead = 32;  // port 0 of a two-port chip, after port 1
  static constexpr double kConverterLeadNs = 8.0;  // least C - F on the converters' path
  static constexpr double kConverterSampleNs = 0.05;  // the converter's own sample period

  // Status bits.
  static constexpr uint32_t kBusy = 0x10;
  static constexpr uint32_t kPreTriggerIn = 0x20;
  static constexpr uint32_t kComplete = 0x80;
  static constexpr uint32_t kRunning = 0x200;
  static constexpr uint32_t kTriggered = 0x10000;
  // Control bits.
  static constexpr uint32_t kAbort = 0x4;
  static constexpr uint32_t kForce = 0x8;
  static constexpr uint32_t kArm = 0x100;
  static constexpr uint32_t kRawRun = 0x100000;
  // Control bits the status word reads back: the general bits, force, abort, the time-out flag,
  // bit 15 and bit 20. The instrument's register test writes 0x4000, 0x8000, 0x8, 0x4, 0x2 and 0x1
  // one after the other and expects each to read back, so the abort and pulse bits do too (the
  // abort bit stays set until the next arm clears it; the state bits read 0 meanwhile).
  static constexpr uint32_t kReadBack = 0x1 | 0x2 | kAbort | kForce | 0x4000 | 0x8000 | 0x100000;

  // What a chip tells the run (its register model keeps these up to date).
  struct sChipLink {
    bool present = false;
    uint8_t acqCtl = 4;
    bool running = false;     // got 1 or 5 since the last stop
    bool readyLatch = false;  // slice latch 3: the chip ends the ready chain
    uint32_t interval = 1;    // compressor interval (stored samples are 0.5 ns x interval apart)
    // Inputs the chip stores: a two-channel chip's words alternate between its two ports, so
    // each port's samples lie twice as far apart.
    uint32_t ports = 1;
    double SampleNs() const { return kSampleNs * std::max(interval, 1u) * ports; }
    // Where the run's first sample lies: a two-port chip writes port 0 kPortZeroLead addresses
    // after port 1's sample of the same time, so port 0's record never starts below that address.
    uint64_t FirstAddress() const { return ports > 1 ? kPortZeroLead : 0; }
    uint32_t timeout = 0;     // time-out register: the pre-trigger delay
    uint32_t postCount = 0;   // post-trigger counter (16 stored samples per count)
    int32_t writeLog2 = 20;   // write segment size
    bool roll = false;        // the roll option (sim/roll_ring.h)
  };
  // The write segment of a completed record.
  struct sSegment {
    bool valid = false;
    uint64_t acquisition = 0;
    int32_t log2 = 20;
    uint64_t triggerAddress = 0;
    uint64_t postSamples = 0;  // samples written after the trigger
    double sampleNs = kSampleNs;
    double triggerFractionNs = 0.0;  // the crossing lies this far after the trigger sample
    uint8_t coarse = 1;              // the chip's coarse register (sim/trigger_timing.h)
    uint64_t crossingNs = 0;         // the crossing on the platform clock: whole ns ...
    double crossingFractionNs = 0;   // ... and the rest
    bool converter = false;          // the converter's dump (trigger address: its last sample)
    int64_t firstIndex = INT64_MIN;  // the earliest index the record wrote
    bool rolling = false;            // a roll ring, written on (sim/roll_ring.h)
    uint64_t Size() const { return uint64_t{1} << log2; }
    // What the chip's trigger-address registers answer (a roll ring: the address written last).
    uint64_t AddressRegister() const {
      if (rolling) return (triggerAddress + postSamples) & (Size() - 1);
      return converter ? triggerAddress >> 1 : triggerAddress;
    }
    // Whether the record wrote the address.
    bool Holds(uint64_t address) const { return IndexOf(address) >= firstIndex; }
    // Sample index (0 at the trigger) of an address.
    int64_t IndexOf(uint64_t address) const;
    // Where the sample of an address lies.
    sSampleAt At(uint64_t address) const;
  };

  explicit cSimAcquisition(std::shared_ptr<cSampleSource> source = nullptr);

  std::mutex& Mutex() { return lock_; }
  cModelLog& Log() { return log_; }

  void SetSource(std::shared_ptr<cSampleSource> source);
  // What each chip's converter does with a record (none: every chip on the memory controllers'
  // path). Called with the lock held; the reader must not take it.
  using ConverterReader = std::function<sConverterSettings(int32_t chip)>;
  void SetConverters(ConverterReader reader) { converters_ = std::move(reader); }
  const cSampleSource& Source() const { return *source_; }
  // Counts the sources set so far (a new source may answer other codes for the same samples).
  uint64_t SourceSerial() const { return sourceSerial_; }

  // The acquisition board's control word written, and the status word read.
  void WriteControl(uint32_t value);
  // The raw-run line of a board that keeps it in a register field of its own (the Kandor board's
  // arm field): set, it acts as the control word's raw-run bit.
  void SetRawRunLine(bool on);
  uint32_t ReadStatus();
  // When the status word changes next by itself (the pre-trigger samples in, a trigger the force
  // bit or the source gives, the busy time, the record's end), on the platform clock; none when
  // only a write can change it.
  std::optional<uint64_t> NextStatusChangeNs();

  sChipLink& Chip(int32_t chip) { return chips_[static_cast<size_t>(chip)]; }
  // A chip's acquisition-control code; a bank-2 write lands here too.
  void ChipControl(int32_t chip, uint8_t code);
  // The ready-chain latch of a chip.
  void SetReadyLatch(int32_t chip, bool on);
  // The chip's own status bit 0x40: its acquisition clock runs.
  bool ChipClockRunning(int32_t chip);
  // The segment of the chip's last completed record (invalid before the first).
  const sSegment& Segment(int32_t chip);
  // The trigger of the last record, in ns on the platform clock (0: none yet).
  uint64_t TriggerNs() const { return lastTriggerNs_; }
  // The interpolator and coarse values of the last record (sim/trigger_timing.h).
  const sTriggerTiming& Timing() const { return timing_; }
  // The interpolator's own ns per fine count (a seeded gain error); later records take it.
  void SetFineGainNs(double ns) { fineGainNs_ = ns; }
  // The Kandor board: the chips' interpolator registers report the trigger's start and stop
  // counts outside their calibration runs and pulses (sTriggerTiming's sKandorInterp).
  void SetKandorInterpolator(bool on) { kandorInterp_ = on; }
  bool KandorInterpolator() const { return kandorInterp_; }
  // The chip's last acquisition control code (2: an interpolator calibration run).
  uint8_t ChipCode(int32_t chip) const {
    return chip >= 0 && chip < kChips ? chips_[static_cast<size_t>(chip)].acqCtl : 0;
  }
  // Records completed so far.
  uint64_t Completed() const { return completed_; }
  // How long before the run's start the sample clock last ticked, for the last record (ns): a
  // drawn fraction of a sample at the converters' full rate and on the Kandor board's
  // controllers, else 0.
  double ClockLeadNs() const { return clockLeadNs_; }
  // Of them, the records whose trigger was not the signal's: the force bit or the time-out.
  uint64_t Forced() const { return forced_; }

 private:
  enum class ePhase { kIdle, kArmed, kRunning, kComplete };
  void Advance();
  // When the running record's trigger comes (UINT64_MAX: not known yet), with the fraction of a
  // ns and whether it is forced.
  uint64_t PendingTriggerNs(double* fraction, bool* forced) const;
  void StartRun(uint64_t now);
  void StopChips();
  bool AnyChipRunning() const;
  uint64_t PostTriggerNs() const;
  uint64_t PreTriggerDelayNs() const;  // the master chip's time-out register (0: off)
  uint64_t TriggerEnabledNs() const;   // from when the run takes a trigger
  void Complete(uint64_t now);
  void PlaceTrigger();
  void PlaceDump(sSegment& s, const sConverterSettings& c) const;
  // A roll run: the master controller has its roll option set (sim/roll_ring.h).
  bool RollRun() const;
  // The rings of the rolling chips as they stand at `now`.
  void UpdateRolling(uint64_t now);

  std::mutex lock_;
  cModelLog log_;
  std::shared_ptr<cSampleSource> source_;
  uint64_t sourceSerial_ = 0;
  ConverterReader converters_;
  double converterIntervalNs_ = 0;  // C - F of the last record on the converters' path
  double clockLeadNs_ = 0;
  std::array<sChipLink, kChips> chips_{};
  std::array<sSegment, kChips> segments_{};
  ePhase phase_ = ePhase::kIdle;
  uint32_t control_ = 0;
  bool rawRunLine_ = false;
  uint64_t runStartNs_ = 0;
  uint64_t forceNs_ = 0;    // when the force bit was seen in this run (0: not)
  uint64_t triggerNs_ = 0;  // 0: not triggered
  double triggerFractionNs_ = 0;  // the trigger lies this far after triggerNs_
  uint64_t lastTriggerNs_ = 0;
  uint64_t busyUntilNs_ = 0;  // interpolator calibration busy
  uint64_t acquisition_ = 0;
  uint64_t completed_ = 0;
  uint64_t forced_ = 0;
  bool triggerForced_ = false;  // the run's trigger came from the force bit or the time-out
  sTriggerTiming timing_;
  bool kandorInterp_ = false;
  bool rollArmed_ = false;  // an arm came while the rings roll, and no run code since
  double fineGainNs_ = sTriggerTiming::kFineGainNs;
};

}  // namespace sim
