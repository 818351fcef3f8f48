// The secondary trigger chip's register port and its calibration constants. The board family
// that carries the chip makes the port at bring-up over its chip interface (cKrnIF) and publishes
// it through g_pKrnRegPort, null on instruments without the chip; the chip model, its driver, its
// calibration steps and the register debug screen all reach the chip through it.
#pragma once
#include <array>
#include <cstdint>

// The chip has registers 0-127: 0-90 are written, 124-127 only read.
constexpr int32_t kKrnRegisterCount = 128;
constexpr int32_t kKrnWriteRegisterCount = 91;
// The interface's mark of a cached value that is not valid.
constexpr uint32_t kKrnCacheInvalid = 0x7FFFFFFF;

// The family's interface to the chip: register writes through a cache of the last value written
// to each register (a write equal to the cached value does not reach the chip), reads and the
// strobe line. A family derives and supplies the chip access.
class cKrnIF {
 public:
  cKrnIF();
  virtual ~cKrnIF() = default;
  // Registers outside 0-127 are refused (nothing written, reads give 0).
  void WriteRegister(int32_t reg, uint32_t value);
  uint32_t ReadRegister(int32_t reg);
  // Sets the strobe control line to 1.
  virtual void Strobe() {}
  uint32_t Cached(int32_t reg) const;
  void SetCached(int32_t reg, uint32_t value);

 protected:
  // The chip access itself.
  virtual void WriteChip(int32_t /*reg*/, uint32_t /*value*/) {}
  virtual uint32_t ReadChip(int32_t /*reg*/) { return 0; }

 private:
  std::array<uint32_t, kKrnRegisterCount> cache_;
};

class cKrnRegPort {
 public:
  explicit cKrnRegPort(cKrnIF* chip) : chip_(chip) {}

  void Write(int32_t reg, uint32_t value);
  // Registers 90 down to 0.
  void WriteAll(const uint32_t (&values)[kKrnWriteRegisterCount]);
  uint32_t Read(int32_t reg);
  // Registers 127 down to 0.
  void ReadAll(uint32_t (&out)[kKrnRegisterCount]);
  void Strobe();
  // The cached values of registers 0-90 become invalid: the next writes reach the chip.
  void InvalidateCache();
  uint32_t GetCached(int32_t reg) const;
  void GetCachedAll(uint32_t (&out)[kKrnWriteRegisterCount]) const;
  cKrnIF* Chip() const { return chip_; }

 private:
  cKrnIF* chip_;
};

// The port of the instrument's secondary chip; null without the chip.
extern cKrnRegPort* g_pKrnRegPort;

// The calibration constants of the secondary chip: skews, oscillator tuning, the single edge
// delay resolution, the duration counts and the clock and data path deskews.
struct sKrnCalConstants {
  float krnDataSkew = 0.0f;       // seconds
  float vexDataSkew = 0.0f;       // seconds
  uint32_t osc1Tune = 1280;       // oscillator tuning DAC codes
  uint32_t osc2Tune = 1280;
  double sedResolution = 2.3e-10; // seconds per single edge delay step
  uint32_t durIntOscVexClk = 20;  // delay counts: < 20 ns, internal oscillator, primary clock
  uint32_t durIntOscKrnClk = 5;   // < 5 ns, internal oscillator, secondary clock
  uint32_t durExtOscVexClk = 30;  // < 40 ns, external oscillator, primary clock
  uint32_t durExtOscKrnClk = 15;  // < 10 ns, external oscillator, secondary clock
  uint32_t clockCoarse = 6, clockFine = 0, clockUltrafine = 0;  // clock path deskew
  uint32_t dataCoarse = 6, dataFine = 0, dataUltrafine = 0;     // data path deskew
};

// The defaults, one table of the block's layout.
const sKrnCalConstants& KrnCalDefaults();
