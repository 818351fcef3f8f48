// The memory-controller chips as the HS acquisition layer uses them: one object per chip slot
// with the registers and blocks the window template, the inner loops and the muxing
// configuration program and read (the memory controller's own chip objects stand behind it on a
// board; the tests use a double that holds a known record).
//
// The board's chip set is a contract: the application installs the one over the memory
// controller's manager (HSChipSet / InstallHSChipSet); the default has no chips.
#pragma once
#include <cstdint>
#include <memory>

class cHSChip {
 public:
  virtual ~cHSChip() = default;
  virtual int32_t Slot() const = 0;
  // Chip kind (0-3, 3 digital) and port mode.
  virtual int32_t Kind() const { return 0; }
  virtual int32_t PortMode() const { return 0; }
  virtual void SetPortMode(int32_t /*mode*/) {}
  virtual void SetInputSelect(int32_t /*partner*/) {}
  // The chip can be read (simulated, or present and usable).
  virtual bool IsReadable() const { return true; }
  virtual uint64_t MemorySize() const { return 1u << 24; }
  virtual int32_t MemoryAddressBits() const { return 24; }
  virtual double ClockFrequency() const { return 125e6; }
  // 16, 16, 16 or 8 by the configuration kind.
  virtual int32_t CounterUnit() const { return 16; }
  // The configuration mode word (memory-controller mode 0-11).
  virtual int32_t GetMode() const { return mode_; }
  virtual void SetMode(int32_t mode) { mode_ = mode; }
  virtual void SetDecimationInterval(int32_t /*n*/) {}
  virtual void SetReducer(int32_t /*mode*/, int32_t /*interval*/) {}
  virtual void EnableBlocks() {}
  // The channel block's enable bit on its own (EnableBlocks sets it with the read-out block's).
  virtual int32_t ChannelEnable() const { return 1; }
  virtual void SetChannelEnable(int32_t /*on*/) {}
  virtual void ReloadPattern() {}
  virtual void LoadDitherSeed(uint32_t /*seed*/) {}
  virtual void LoadPrbs(int32_t /*set*/, uint32_t /*seed*/, int32_t /*count*/) {}
  virtual void SetFineDelay(int32_t /*set*/, int32_t /*count*/) {}
  // The 40-bit trigger delay counter and the programmed trigger time it gives.
  virtual void WriteTriggerDelayCounter(uint64_t v) { counter_ = v; }
  uint64_t TriggerDelayCounter() const { return counter_; }
  virtual double GetProgrammedTime(int32_t /*which*/) const {
    return static_cast<double>(counter_) * CounterUnit() / ClockFrequency();
  }
  virtual void SetRollEnable(int32_t /*on*/) {}
  // The rate word the chip's configuration gives its sources' record words.
  virtual int32_t RateWord() const { return 0; }
  // The fractional-delay filter: bypassed, or the 8 tap registers written.
  virtual void SetFilterBypass(bool /*on*/) {}
  virtual void WriteFilterTap(int32_t /*reg*/, int16_t /*value*/) {}
  virtual void SetTimeout(double /*seconds*/) {}

  // Applying a window: the converter block recomputes and applies its setting, or takes its
  // latch field's value + 10 (+ 1 in mode 2); its divider; the timer block's refresh; the three
  // clock latches (first, middle, third; middle -1 leaves it as it is); the clock state (3: the
  // middle latch is not driven) and the input's state; the dither amount; the reducer blocks.
  // The converter's latch-field form, the divider and the input's state are blocks the board
  // family keeps, not memory-controller registers: they stay empty until a family fills them.
  virtual void ApplyConverter(bool /*recompute*/) {}
  virtual void WriteDivider(int32_t /*value*/) {}
  virtual void RefreshTimer() {}
  virtual void SetClockLatches(int32_t /*first*/, int32_t /*middle*/, int32_t /*third*/) {}
  virtual int32_t ClockState() const { return 0; }
  virtual int32_t InputState() const { return 0; }
  virtual void SetDitherAmount(uint8_t /*amount*/) {}
  virtual void RefreshReducers() {}
  // The seeds a record was read in with: the reducer's pattern seed and the compressor's seed
  // of a channel set (0 or 1); the data strategy re-programs them at read-out.
  virtual uint32_t PatternSeed() const { return 0; }
  virtual uint32_t SecondSeed(int32_t /*set*/) const { return 0; }
  // The trigger registers of the last acquisition.
  virtual int32_t ReadCoarse() const { return 0; }
  virtual int32_t ReadTriggerAddress(bool /*partner*/) const { return 0; }
  virtual uint32_t ReadWriteAddress(bool /*partner*/) const { return 0; }
  virtual int32_t TimerResolution() const { return 0; }
  // Segments: the current (being written), read and write segment registers and their count.
  virtual int32_t CurrentSegment() const { return 0; }
  virtual int32_t ReadSegment() const { return 0; }
  virtual void SetReadSegment(int32_t /*s*/) {}
  virtual void SetWriteSegment(int32_t /*s*/) {}
  virtual int32_t SegmentCount() const { return 1; }
  virtual void SetSegmentSize(int32_t /*sizeCode*/) {}
  // Samples of the read segment: acquisition memory is read as a ring of this many samples, so a
  // record's addresses wrap within it (0: not known).
  virtual int64_t ReadSegmentWords() const { return 0; }
  // Before a loop reads stored samples: the read-out takes the chip's own input (or its
  // partner's) as stored, without the scaling a display read-out may have left behind.
  virtual void SelectStoredReadout(bool partner) { SetInputSelect(partner ? 1 : 0); }
  // count samples from start into dst; false when the chip cannot be read.
  virtual bool ReadSamples(uint32_t /*start*/, uint32_t /*count*/, int16_t* /*dst*/) {
    return false;
  }
  // The interleave latch: the chip and its partner each hold every other sample of a paired
  // source (else each holds the whole record, and the two are added).
  virtual bool Interleaved() const { return false; }

 private:
  int32_t mode_ = 1;
  uint64_t counter_ = 0;
};

// The chips of the board by slot (0-3 analog, 4-5 digital) and the source each serves.
class cHSChipSet {
 public:
  virtual ~cHSChipSet() = default;
  static constexpr int32_t kSlots = 6;
  // Null for an inactive slot.
  virtual cHSChip* Chip(int32_t /*slot*/) { return nullptr; }
  virtual cHSChip* ChipForSource(int32_t /*source*/) { return nullptr; }
  virtual int32_t Master() const { return 0; }
  // The source's data lie on the partner chip's input.
  virtual bool DataOnPartner(int32_t /*source*/) const { return false; }
  // The memory controller's clock period (seconds).
  virtual double ClockPeriod() const { return 8e-9; }
  // The memory controller's muxing mode (1: paired channels share chips).
  virtual int32_t MuxingMode() const { return 1; }
  // The muxing mode the channel muxing's pair test reads: 1 when a muxed channel pair runs on
  // both converters of its pair (the memory-controller variables answer it).
  virtual int32_t PairMuxingMode() const { return 1; }
  // The merge order of a paired read-out on a slot (0: the partner's sample comes first, and the
  // merged record starts one sample later).
  virtual int32_t MergeOrder(int32_t /*slot*/) const { return 1; }
  // Saves or restores every active chip's state (selector as the memory controller takes it).
  virtual void SaveChipStates(int32_t /*selector*/) {}
  virtual void RestoreChipStates(int32_t /*selector*/) {}
  // The memory controller's global word a window leaves in each source's record words. This
  // default is right: no memory-controller variable gives the word a value and nothing reads it
  // back from the record words, so every window leaves 0 there.
  virtual int32_t GlobalWord() const { return 0; }
};

cHSChipSet& HSChipSet();  // never null
// Installs the board's chip set (null: none) and hands it to the inner loops.
void InstallHSChipSet(std::unique_ptr<cHSChipSet> impl);
