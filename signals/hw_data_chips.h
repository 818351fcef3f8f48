// What the hardware data strategy needs of the memory-controller chips: the chip that holds a
// source's record, its reducer, read-out port, scaler and the read-out itself. The memory
// controller implements it and the application installs it; the default has no chips, so a
// hardware fetch describes no data.
#pragma once
#include <cstdint>
#include <memory>

class cHwDataChip {
 public:
  virtual ~cHwDataChip() = default;
  // Kind 3: a digital chip.
  virtual int32_t Kind() const { return 0; }
  // Simulated with the simulator up, or present and usable: its memory can be read.
  virtual bool IsReadable() const { return false; }
  virtual int32_t PipelineDelay() const { return 0; }
  virtual int32_t PortFactor() const { return 1; }
  // The read-out port's flag (the port reads whole words).
  virtual int32_t PortFlag() const { return 0; }
  virtual void SetReducer(int32_t /*mode*/, int32_t /*decimation*/) {}
  virtual void SelectInputs(int32_t /*selector*/) {}
  // Scaler: bypass, the range factor 4^r read back, gain and offset words, clips, output limits.
  virtual void SetScalerBypass(bool /*on*/) {}
  virtual int32_t SetScalerRange(int32_t r) { return 1 << (2 * r); }
  virtual void WriteScaler(int32_t /*gain*/, int32_t /*offset*/, int16_t /*clipLow*/,
                           int16_t /*clipHigh*/, int16_t /*outLow*/, int16_t /*outHigh*/) {}
  virtual void ProgramReadout(int32_t /*type*/, int32_t /*mode*/, int32_t /*start*/,
                              uint32_t /*seed*/, int32_t /*advance*/) {}
  // Periods of the read-out port's PRBS register and of the second seed register (the
  // compressor's); 0: no period, advances are used as they are.
  virtual uint32_t PrbsPeriod() const { return 0; }
  virtual uint32_t SecondSeedPeriod() const { return 0; }
  virtual void LoadSecondSeed(uint32_t /*seed*/, uint32_t /*advance*/) {}
  virtual void SetHiResShift(int32_t /*shift*/) {}
  // The reducer's pattern bits: `count` bits of the generator seeded with `seed` and moved
  // `advance` steps on, one step per bit (0 or 1 each).
  virtual void PatternBits(uint32_t /*seed*/, uint32_t /*advance*/, int32_t count, uint8_t* bits) {
    for (int32_t i = 0; i < count; ++i) bits[i] = 0;
  }
  // Words of the read segment: acquisition memory is read as a ring of this many words, so a
  // record's addresses wrap within it. 0: no segment known, addresses are used as they are.
  virtual int64_t ReadSegmentWords() const { return 0; }
  // Resizes the read segment (a power of two of words) for the read-outs of a record taken in a
  // segment of that size.
  virtual void SetReadSegmentWords(int64_t /*words*/) {}
  // n 16-bit words from `address` into dst; false when nothing was read.
  virtual bool Readout(int32_t /*address*/, int32_t /*n*/, int16_t* /*dst*/) { return false; }
};

// The reconstruction of a signal's record: whether it is filtered (its reconstruction flag), the
// current filter entry's taps and delay, the output points per sample and the signal's index
// offset (used when the record is not filtered).
struct sHwReconstruction {
  bool filtered = false;
  int32_t taps = 0;
  // Raw samples the correction filter's output is shorter than its input.
  int32_t delay = 0;
  int32_t interpolation = 1;
  int32_t indexOffset = 0;
  // Raw samples the correction filter's first output lies after its first input (half its
  // length: a symmetric filter drops `delay` samples, half of them at each end).
  int32_t halfLength = 0;
};

class cHwDataNeighbours {
 public:
  virtual ~cHwDataNeighbours() = default;
  // The live chip of a source index (after the muxing remap); null: none.
  virtual cHwDataChip* ChipForSource(int32_t /*sourceIndex*/) { return nullptr; }
  // The source's data lie on the chip's second input.
  virtual int32_t InputSelector(int32_t /*sourceIndex*/) { return 0; }
  virtual bool IsRollMode() { return false; }
  // The family marks the chip as the odd one of a pair (it holds the odd samples, and the one
  // that samples half an interval later).
  virtual bool IsOddChip(const cHwDataChip* /*chip*/) { return false; }
  virtual sHwReconstruction Reconstruction(int32_t /*signalId*/) { return {}; }
  // Filters n words from `in` by the reconstruction filter with the interpolation factor into
  // the signal's filter buffer; the filtered words, or null when there is no filter.
  virtual const int16_t* Reconstruct(int32_t /*signalId*/, const int16_t* /*in*/, int32_t /*n*/,
                                     int32_t /*interpolation*/) {
    return nullptr;
  }
  // The signal display's code gain and offset, and the area's y limits.
  virtual bool DisplayScale(int32_t /*signalId*/, double* gain, double* offset, double* yA,
                            double* yB) {
    *gain = 1.0;
    *offset = 0.0;
    *yA = -32768;
    *yB = 32767;
    return false;
  }
};
cHwDataNeighbours& HwDataNeighbours();                                  // never null
void InstallHwDataNeighbours(std::unique_ptr<cHwDataNeighbours> impl);  // null: defaults
