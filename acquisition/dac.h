// DAC channels: the analog outputs of the acquisition boards' DACs (offsets, trigger levels,
// calibration sources). Every channel is written with an integer code through Write, skips a
// write of the code it already holds, and after each transfer starts its settling timers so that
// acquisitions wait until the output has settled (cScopeTimerTable::AreAllExpired).
//
//   cDac <- cDacChan <- cSerialDac <- cFennickDacChan <- cFennickIncrDacChan
//                                                      <- cFennickTestDac (acquisition/test_dac.h)
//   cDac <- cDacChan <- cParallelDac <- cAD7846Dac
//   cDac <- cAD5532DacChan (one channel of the 32-channel cAD5532Dac chip)
//   cStrobedDacReg: a DAC register loaded with a strobe bit
//
// The objects refer to registers and latches of the board's register map; they own none. They
// take no lock: writes are serialised by the acquisition pause.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

template <class T>
class cHwReg;
template <class T>
class cLatchBits;

class cDac {
 public:
  // The last code before any write.
  static constexpr int32_t kNoCode = 2147483647;

  // `timers` is the set of software timer ids that settle with this output.
  cDac(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
       int32_t defaultCode);
  virtual ~cDac();
  cDac(const cDac&) = delete;
  cDac& operator=(const cDac&) = delete;

  // Writes the code (unless it is the code written last) and starts the settling; answers it.
  virtual int32_t Write(int32_t code) = 0;

  int32_t GetLastCode() const { return lastCode_; }
  int32_t GetMinCode() const { return minCode_; }
  int32_t GetMaxCode() const { return maxCode_; }
  int32_t GetDefaultCode() const { return defaultCode_; }
  double GetSettleTime() const { return settleSeconds_; }
  void SetSettleTime(double seconds) { settleSeconds_ = seconds; }
  // Forgets the code written last, so that the next write reaches the chip whatever its code.
  void ForgetCode() { lastCode_ = kNoCode; }

 protected:
  // The common frame: false when `code` is the code written last; else it is remembered.
  bool TakeNewCode(int32_t code);
  // Starts the settling timers with the given time.
  void Settle(double seconds);

  sSignalSet timers_;
  double settleSeconds_;
  int32_t minCode_, maxCode_, defaultCode_;
  int32_t lastCode_ = kNoCode;
};

// A channel loaded through the board: a chip select, a data port (each write clocks bit 0 of the
// word in a serial channel, or carries the whole code in a parallel one) and a load strobe.
class cDacChan : public cDac {
 public:
  cDacChan(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
           int32_t defaultCode, cLatchBits<unsigned short>* chipSelect, cHwReg<unsigned int>* data,
           cHwReg<unsigned int>* loadStrobe);

 protected:
  void Select(bool on);
  cLatchBits<unsigned short>* chipSelect_;
  cHwReg<unsigned int>* data_;
  cHwReg<unsigned int>* loadStrobe_;
};

class cSerialDac : public cDacChan {
 public:
  using cDacChan::cDacChan;
};

// A channel of a Fennick serial DAC: 16 - n zero bits, the n code bits and the 4 address bits,
// each least significant first, then the load strobe.
class cFennickDacChan : public cSerialDac {
 public:
  cFennickDacChan(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
                  int32_t defaultCode, cLatchBits<unsigned short>* chipSelect,
                  cHwReg<unsigned int>* data, cHwReg<unsigned int>* loadStrobe,
                  uint32_t addressBits, int32_t dataBits);
  int32_t Write(int32_t code) override;
  uint32_t ChipSelect() const { return address_; }
  int32_t DataBits() const { return dataBits_; }

 protected:
  void Transfer(int32_t code);
  // The settling time of a step from `from` to `to`.
  virtual double SettleTimeFor(int32_t from, int32_t to);

 private:
  uint32_t address_;
  int32_t dataBits_;
};

// A Fennick channel whose settling grows with the step: k * ln(|new - old|) + c seconds.
class cFennickIncrDacChan : public cFennickDacChan {
 public:
  cFennickIncrDacChan(const sSignalSet& timers, int32_t minCode, int32_t maxCode,
                      int32_t defaultCode, cLatchBits<unsigned short>* chipSelect,
                      cHwReg<unsigned int>* data, cHwReg<unsigned int>* loadStrobe,
                      uint32_t addressBits, int32_t dataBits, double slope, double base);

 protected:
  double SettleTimeFor(int32_t from, int32_t to) override;

 private:
  double slope_, base_;
};

class cParallelDac : public cDacChan {
 public:
  using cDacChan::cDacChan;
};

// The AD7846: chip select, the whole code to the data port, chip select off.
class cAD7846Dac : public cParallelDac {
 public:
  using cParallelDac::cParallelDac;
  int32_t Write(int32_t code) override;
};

// The AD5532: 32 channels of 14 bits behind one data register, with a busy bit in a status
// register. Only with the scope hardware present does it write anything.
class cAD5532Dac {
 public:
  static constexpr int32_t kChannels = 32;
  static constexpr int32_t kMaxCode = 0x3FFF;
  // A cached code that is not known.
  static constexpr int32_t kUnknownCode = 0x4000;
  // A busy bit still set after this many reads is a stuck chip: reported and counted
  // (eHwTimeout::kDacBusy), and the command is closed.
  static constexpr int32_t kBusyPolls = 0xFFFF;

  cAD5532Dac(const sSignalSet& timers, double settleSeconds, cHwReg<unsigned int>* data,
             uint32_t chipAddress, int32_t defaultCode, cHwReg<unsigned int>* status,
             uint32_t busyMask, double offset, double slope);

  // Writes the code (at most 0x3FFF) to the channel; answers it, or 0 without hardware.
  int32_t WriteChannel(int32_t channel, int32_t code);
  int32_t WriteOffset(int32_t code);
  int32_t GetChannelCode(int32_t channel) const;
  int32_t GetOffsetCode() const { return offsetCode_; }
  void SetSettleTime(int32_t channel, double seconds);
  double GetChannelSettleTime(int32_t channel) const;
  void SetDefaultCode(int32_t channel, int32_t code);
  int32_t GetDefaultCode(int32_t channel) const;
  void SaveCodes();
  void RestoreCodes();
  // Marks every cached code unknown, so that the next writes reach the chip.
  void ResetCodeCache();
  int32_t VoltsToCode(double volts) const;
  double CodeToVolts(int32_t code) const;
  const sSignalSet& Timers() const { return timers_; }

 private:
  int32_t Command(uint32_t word, int32_t code);
  static bool IsChannel(int32_t channel) { return channel >= 0 && channel < kChannels; }

  double settle_[kChannels];
  sSignalSet timers_;
  cHwReg<unsigned int>* data_;
  cHwReg<unsigned int>* status_;
  double offset_, slope_;
  uint32_t busyMask_;
  uint32_t chip_;
  int32_t defaultCode_;
  int32_t codes_[kChannels];
  int32_t saved_[kChannels];
  int32_t defaults_[kChannels];
  int32_t offsetCode_ = 0;
};

// One channel of an AD5532: every write reaches the chip.
class cAD5532DacChan : public cDac {
 public:
  static constexpr int32_t kDefaultCode = 8192;
  cAD5532DacChan(cAD5532Dac* chip, int32_t channel, double settleSeconds);
  int32_t Write(int32_t code) override;

 private:
  cAD5532Dac* chip_;
  int32_t channel_;
};

// A 16-bit DAC register loaded by writing the value with bit 16 set, then without it.
class cStrobedDacReg {
 public:
  explicit cStrobedDacReg(cHwReg<unsigned int>* reg) : reg_(reg) {}
  uint32_t Write(uint32_t value);
  uint32_t Read() const { return last_; }

 private:
  cHwReg<unsigned int>* reg_;
  uint16_t last_ = 0;
};
