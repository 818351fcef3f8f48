// What an Ostrel converter of the simulated Velmar board does with a record, read from the chains
// its driver shifted in over the board's Ostrel bus (sim/ostrel_bus.h):
//
//   ACQ_CTL (7)  post-trigger count bits 0-31 and 32-39 (each byte counter-coded), readoutStart
//                40-53, readoutNum 54-67, streamOnly 68, NoAcq 72
//   MEM_CTL (6)  Ndec bits 14-20 (the decimation factor)
//   DEC_CTL (5)  TwoChannels bits 8-9, shiftUp bits 10-89 (a clear bit keeps its slice)
//
// A converter in stream mode hands every sample straight to its memory controller: the memory
// controllers' path. Otherwise, with a read-out of one word or more, it acquires into its own
// memory at its sample period x Ndec; the post-trigger count (4 ns units) after the trigger it
// stops and dumps `readoutNum` words of 80 samples to its memory controller, from the word
// `readoutStart` words back from where it stopped on: the converters' path. The last sample of
// the dump lies 80 x (readoutStart - readoutNum + 1) samples before the stop.
#pragma once
#include <cstdint>

namespace sim {

class cOstrelBus;

struct sConverterSettings {
  static constexpr double kCounterNs = 4.0;
  static constexpr int32_t kWordSamples = 80;

  bool streamOnly = true;
  bool noAcq = false;
  uint64_t postCount = 0;
  uint32_t readoutStart = 0;
  uint32_t readoutNum = 0;
  int32_t ndec = 1;
  int32_t subMode = 0;
  bool twoChannel = false;

  // The chip dumps records of its own to the memory controller.
  bool Acquires() const { return !streamOnly && !noAcq && readoutNum > 0; }
  double PeriodNs() const { return twoChannel ? 0.1 : 0.05; }
  double SampleNs() const { return PeriodNs() * ndec; }
  // How long after the trigger the chip stops, as its driver computes it.
  double StopNs() const;
  uint64_t DumpSamples() const { return uint64_t{readoutNum} * kWordSamples; }
  // How many samples the last sample of the dump lies before the stop.
  int64_t DumpEndBeforeStop() const;
};

// The converter `chip` (0-3) as its chains hold it now.
sConverterSettings ReadConverter(const cOstrelBus& bus, int32_t chip);

}  // namespace sim
