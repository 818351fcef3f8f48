// What the memory-controller code needs of the acquisition board and the instrument around it:
// the acquisition status (read, done test, start, abort, switch to the simulated status
// registers), the converters' window of a raw record, the cancel box, the critical-error box,
// the time-stamp stopwatch of the DMA waits and the shared flags word. The board family installs its implementation; until then the
// defaults answer: an acquisition never completes, nothing is cancelled, the stopwatch runs on
// the host's steady clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class cQuillonChip;

class cQuillonBoardNeighbours {
 public:
  // The room of the interpolator calibration's text.
  static constexpr size_t kInterpolatorTextBytes = 800;
  static constexpr uint32_t kInterpolatorBusy = 0x10;
  virtual ~cQuillonBoardNeighbours() = default;

  // Acquisition status.
  virtual uint32_t ReadStatus() { return 0; }
  virtual bool IsDone(uint32_t /*status*/) { return false; }
  // Starts one acquisition: triggered, or (autoTrigger non-zero) with the automatic trigger.
  virtual void StartAcquisition(int32_t /*autoTrigger*/, int32_t /*triggered*/) {}
  // The status's run-mode control bit (0x100000): set for a record without the automatic
  // trigger, which the master chip's time-out ends; cleared when it is over.
  virtual void SetRawRun(bool /*on*/) {}
  virtual void AbortAcquisition() {}
  // Whether the board's interpolator is still busy with a calibration pulse, on a fresh status
  // read: status bit 0x10 set.
  virtual bool InterpolatorBusy() { return (ReadStatus() & kInterpolatorBusy) != 0; }
  // The status object's alternate-completion flag (a read-out may run while busy).
  virtual bool AlternateCompletion() { return false; }
  // The status registers and the switchable latch follow the chips into simulation and back.
  virtual void SelectSimulatedStatus(bool /*simulated*/) {}
  // Whether that switch makes the status follow the simulated chips: a board whose status stays
  // on its own chips never sees a simulated record complete.
  virtual bool HasSimulatedStatus() { return false; }
  // The converter in front of a source's chip, where the board has one, takes a raw record of
  // `samples` samples from the trigger on into the chip (its read-out window); false when its
  // window cannot hold them. A board without converters has nothing to set.
  virtual bool PrepareConverterRecord(int32_t /*source*/, uint32_t /*samples*/) { return true; }
  // Where such a record of `points` stored points begins in the chip's memory (read through the
  // partner port `port`): the converter's dump lands where the chip's stop puts it. A board
  // without converters answers `start`, where the chip itself stored the record.
  virtual uint32_t ConverterRecordStart(int32_t /*source*/, const cQuillonChip& /*chip*/,
                                        int32_t /*port*/, uint32_t /*points*/, uint32_t start) {
    return start;
  }
  // Acquisition status operations of the bring-up and the checks: arm (wait for the board to
  // run or not), the reset pulse, the forced trigger, the abort control bit, and the three
  // consecutive on/off control operations of the acquisition interface (0-2).
  virtual void Arm(int32_t /*wait*/) {}
  virtual void PulseReset() {}
  virtual void SetForceTrigger() {}
  virtual void SetAbortControl() {}
  virtual void SetControl(int32_t /*which*/, int32_t /*on*/) {}
  // Board latches: the interpolator-calibration latch, and latches 4 and 5 where the board has
  // them; the calibration-signal routing of raw read-outs; the `dijog` command-line option.
  virtual void SetIcalLatch(int32_t /*value*/) {}
  virtual bool HasBoardLatch(int32_t /*n*/) { return false; }
  virtual void WriteBoardLatch(int32_t /*n*/, uint32_t /*value*/) {}
  virtual void SetCalRouting(int32_t /*mode*/) {}
  virtual bool DiJogOption() { return false; }
  // Cancel box of cancelable operations.
  virtual void ShowCancelBox(bool /*show*/) {}
  virtual bool CancelRequested() { return false; }
  // An operator's message with an OK button, waited for.
  virtual void ShowMessage(const char* /*text*/) {}
  // The acquisition stress loop's trigger: an edge on an input channel with the rising slope at
  // a level in volts, and later that channel's trigger level (each set as a user would).
  virtual void SetEdgeTrigger(int32_t /*channel*/, double /*volts*/) {}
  virtual void SetTriggerLevel(int32_t /*channel*/, double /*volts*/) {}
  // One pass of the time-interpolator calibration with its report text (such as "Passed: Gain =
  // ..."); 1 passed. Without a calibration the pass fails with "Software Error".
  virtual int32_t RunInterpolatorCal(char* text);
  // A power-on finding shown as a critical error.
  virtual void ShowCriticalError(const char* /*text*/) {}
  // Seconds since the stopwatch was started (the DMA waits).
  virtual void StartStopwatch();
  virtual double StopwatchSeconds();
  // The shared flags word: bit 0 initialisation pending, bit 1 ADC-clock pause pending.
  virtual uint32_t SharedFlags() { return sharedFlags_; }
  virtual void SetSharedFlags(uint32_t v) { sharedFlags_ = v; }

 private:
  uint32_t sharedFlags_ = 0;
  int64_t stopwatchStart_ = 0;
};

cQuillonBoardNeighbours& QuillonBoardNeighbours();  // never null
void InstallQuillonBoardNeighbours(std::unique_ptr<cQuillonBoardNeighbours> impl);
