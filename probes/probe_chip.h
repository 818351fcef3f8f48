// The probe interface chip between the four input connectors and the acquisition board. For each
// input it measures the probe's identification line with a current source and a comparator,
// reports presence, drives the probe's clock and data lines and sets the probe offset through a
// 16-bit DAC channel. The board reaches it through three latch bits (serial data, strobe, clock)
// and one read register; every access is a short serial frame, least significant bit first.
//
// Registers (8-bit frames: four input bits, then the register number):
//   0 control: bit 0 event re-arm, bit 1 DAC transfer mode, bit 2 probe-event enable
//   1 DAC data (24-bit frame: zero fill, code, channel number, then 1)
//   2/3 clock-line drive enable / level, 4/5 data-line drive enable / level, 6, 7: one bit per input
//   reads (4-bit nibbles): 8 comparators (presence), 9 offset comparators, 10 clock lines,
//   11 data lines
//
// No lock: callers run one at a time (the probe manager disables probe events while it works).
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "probes/probe_blocks.h"

template <class T>
class cHwReg;
template <class T>
class cLatchBits;
class cProbeBreezelIF;

// The board's side of the chip: three latch bits (serial data, strobe, clock) and the read bit,
// in a register of whatever width the board gives them.
class cProbeChipLines {
 public:
  virtual ~cProbeChipLines() = default;
  virtual void Data(uint32_t bit) = 0;
  virtual void Strobe(uint32_t bit) = 0;
  virtual void Clock(uint32_t bit) = 0;
  // The chip's serial output.
  virtual bool ReadBit() = 0;
  // False when a latch bit is missing (nothing is sent) or the read register (nothing is read).
  virtual bool CanWrite() const = 0;
  virtual bool CanRead() const = 0;
};

// Presence readings that never settled carry this mark.
constexpr int32_t kPresenceUnstable = 0x100;
// The id measurement's range: a reading of 4096 is over range.
constexpr int32_t kIdOverRange = 4096;

// One DAC channel of the chip.
class cProbeBreezelDacChan {
 public:
  static constexpr int32_t kNeverWritten = 2147483647;
  cProbeBreezelDacChan(cProbeBreezelIF* chip, int32_t channel, int32_t bits, int32_t maxCode,
                       int32_t midCode, double settleSeconds, const sSignalSet& settleTimers);
  virtual ~cProbeBreezelDacChan() = default;
  // Writes the code when it differs from the last one written; answers it.
  virtual int32_t SetCode(int32_t code);
  // Writes the code whatever was written before.
  void WriteDac(int32_t code);
  // Waits (sleeping) until the channel's settle timers have run out (bounded).
  void WaitSettled() const;
  int32_t GetLastCode() const { return lastCode_; }
  int32_t GetMaxCode() const { return maxCode_; }
  int32_t GetMinCode() const { return minCode_; }
  int32_t GetMidCode() const { return midCode_; }
  int32_t GetChannel() const { return channel_; }
  int32_t GetBits() const { return bits_; }
  double GetSettleTime() const { return settle_; }

 private:
  sSignalSet timers_;
  double settle_;
  int32_t maxCode_, minCode_ = 0, midCode_;
  int32_t lastCode_ = kNeverWritten;
  int32_t channel_, bits_;
  cProbeBreezelIF* chip_;
};

class cProbeInterfaceIF {
 public:
  virtual ~cProbeInterfaceIF() = default;
  virtual int32_t ReadProbeId(int32_t input) = 0;
  virtual int32_t WriteSerial(uint32_t value, int32_t bits, int32_t strobe) = 0;
  virtual int32_t ReadNibble(int32_t address) = 0;
  virtual void SetClockDrive(int32_t input) = 0;
  virtual void SetDataDrive(int32_t input) = 0;
  virtual void ClearClockDrive(int32_t input) = 0;
  virtual void ClearDataDrive(int32_t input) = 0;
  virtual void SetClockLevel(int32_t input, int32_t on) = 0;
  virtual void SetDataLevel(int32_t input, int32_t on) = 0;
  virtual int32_t ReadClockLine(int32_t input) = 0;
  virtual int32_t ReadDataLine(int32_t input) = 0;
  virtual void SetReg6Bit(int32_t input) = 0;
  virtual void SetReg7Bit(int32_t input) = 0;
  virtual void ClearReg6Bit(int32_t input) = 0;
  virtual void ClearReg7Bit(int32_t input) = 0;
  virtual void SetDacMode() = 0;
  virtual void ClearDacMode() = 0;
  virtual int32_t EnableProbeEvents() = 0;
  virtual int32_t DisableProbeEvents() = 0;
  virtual int32_t IsAboveCompare(int32_t input) = 0;
  virtual void InitDacs() = 0;
  virtual void RefreshDacs() = 0;
  virtual void SetProbeOffset(int32_t input, float offset) = 0;
  virtual cProbeBreezelDacChan* CompareDac() = 0;
  virtual cProbeBreezelDacChan* IdCurrentDac() = 0;
  virtual cProbeBreezelDacChan* OffsetDac(int32_t input) = 0;
  virtual cProbeBreezelDacChan* FifthDac() = 0;
  virtual int32_t ReadPresence() = 0;
  virtual int32_t CheckChipPresent() = 0;
  virtual void WriteOffsetDac(int32_t input, uint32_t code) = 0;

  bool IsChipPresent() const { return present_ != 0; }

 protected:
  int32_t present_ = 0;
};

// The chip over the board's latch bits and read register.
class cProbeBreezelIF : public cProbeInterfaceIF {
 public:
  // `readMask`: the bit of the read register that carries the chip's serial output. The latch
  // bits and the read register are 32 bits wide on some boards, 16 on others.
  cProbeBreezelIF(cLatchBits<unsigned int>* data, cLatchBits<unsigned int>* strobe,
                  cLatchBits<unsigned int>* clock, cHwReg<unsigned int>* read, uint32_t readMask);
  cProbeBreezelIF(cLatchBits<unsigned short>* data, cLatchBits<unsigned short>* strobe,
                  cLatchBits<unsigned short>* clock, cHwReg<unsigned short>* read,
                  uint32_t readMask);
  ~cProbeBreezelIF() override;

  int32_t ReadProbeId(int32_t input) override;
  int32_t WriteSerial(uint32_t value, int32_t bits, int32_t strobe) override;
  int32_t ReadNibble(int32_t address) override;
  void SetClockDrive(int32_t input) override { ChangeLine(kRegClockDrive, input, true); }
  void SetDataDrive(int32_t input) override { ChangeLine(kRegDataDrive, input, true); }
  void ClearClockDrive(int32_t input) override { ChangeLine(kRegClockDrive, input, false); }
  void ClearDataDrive(int32_t input) override { ChangeLine(kRegDataDrive, input, false); }
  void SetClockLevel(int32_t input, int32_t on) override {
    ChangeLine(kRegClockLevel, input, on != 0);
  }
  void SetDataLevel(int32_t input, int32_t on) override {
    ChangeLine(kRegDataLevel, input, on != 0);
  }
  int32_t ReadClockLine(int32_t input) override;
  int32_t ReadDataLine(int32_t input) override;
  void SetReg6Bit(int32_t input) override { ChangeLine(6, input, true); }
  void SetReg7Bit(int32_t input) override { ChangeLine(7, input, true); }
  void ClearReg6Bit(int32_t input) override { ChangeLine(6, input, false); }
  void ClearReg7Bit(int32_t input) override { ChangeLine(7, input, false); }
  void SetDacMode() override { ChangeControl(kControlDacMode, true); }
  void ClearDacMode() override { ChangeControl(kControlDacMode, false); }
  int32_t EnableProbeEvents() override;
  int32_t DisableProbeEvents() override;
  int32_t IsAboveCompare(int32_t input) override;
  void InitDacs() override {}
  void RefreshDacs() override;
  void SetProbeOffset(int32_t input, float offset) override;
  cProbeBreezelDacChan* CompareDac() override { return compare_; }
  cProbeBreezelDacChan* IdCurrentDac() override { return idCurrent_; }
  cProbeBreezelDacChan* OffsetDac(int32_t input) override;
  cProbeBreezelDacChan* FifthDac() override { return fifth_; }
  int32_t ReadPresence() override;
  int32_t CheckChipPresent() override;
  void WriteOffsetDac(int32_t input, uint32_t code) override;
  // 0-4095, or 4096 when the line is over range.
  virtual int32_t MeasureIdVoltage(int32_t input);

  // Stores the seven channels and puts the chip into its idle state.
  void SetDacChannels(cProbeBreezelDacChan* compare, cProbeBreezelDacChan* idCurrent,
                      cProbeBreezelDacChan* const offsets[kProbeInputs],
                      cProbeBreezelDacChan* fifth);
  // Compare DAC 4095, id current 3277: the state in which the presence register reports.
  void RestoreIdleDacs();

  // The id lookup of a difference D in table A-F (0-5).
  static int32_t LookUpId(int32_t table, int32_t difference);

  static constexpr int32_t kRegControl = 0, kRegDacData = 1, kRegClockDrive = 2,
                           kRegClockLevel = 3, kRegDataDrive = 4, kRegDataLevel = 5;
  static constexpr int32_t kReadPresence = 8, kReadOffsetCompare = 9, kReadClockLines = 10,
                           kReadDataLines = 11;
  static constexpr uint32_t kControlRearm = 0x1, kControlDacMode = 0x2, kControlEvents = 0x4;
  static constexpr int32_t kIdleCompareCode = 4095, kIdleIdCurrent = 3277;

 protected:
  // The board's probe-event interrupt (family classes).
  virtual void EnableBoardEvents(bool /*on*/) {}

 private:
  void ChangeLine(int32_t reg, int32_t input, bool on);
  void ChangeControl(uint32_t bits, bool on);
  void WriteRegister(uint32_t shadow) { WriteSerial(shadow, 8, 1); }
  void SetCompare(int32_t code);
  void SetIdCurrent(int32_t code);
  // Bit 0 of the offset comparators once it shows `expected`, or after the chip test's settle.
  int32_t SettledOffsetCompare(int32_t expected);
  // First reading at the present id current, then a second at `second`: the difference.
  int32_t SecondReading(int32_t input, int32_t r1, int32_t second);

  uint32_t control_ = 0;
  uint32_t lines_[6] = {0x20, 0x30, 0x40, 0x50, 0x60, 0x70};  // registers 2-7
  std::unique_ptr<cProbeChipLines> board_;
  cProbeBreezelDacChan* compare_ = nullptr;
  cProbeBreezelDacChan* idCurrent_ = nullptr;
  cProbeBreezelDacChan* offsets_[kProbeInputs] = {};
  cProbeBreezelDacChan* fifth_ = nullptr;
};

// The seven DAC channels as every family makes them, the offset channels settling in
// `offsetSettle` seconds on the timer sets of their inputs; the compare, id-current and fifth
// channels use input 0's set.
struct sProbeDacChannels {
  std::unique_ptr<cProbeBreezelDacChan> compare, idCurrent, fifth;
  std::unique_ptr<cProbeBreezelDacChan> offsets[kProbeInputs];
};
// The fifth channel is 12 bits wide; a family chooses its code range (by default 0xFFFF, mid
// 0x8000: only the low 12 bits reach the chip).
sProbeDacChannels MakeProbeDacChannels(cProbeBreezelIF* chip, double offsetSettle,
                                       const sSignalSet offsetTimers[kProbeInputs],
                                       int32_t fifthMax = 0xFFFF, int32_t fifthMid = 0x8000);
void InstallProbeDacChannels(cProbeBreezelIF& chip, const sProbeDacChannels& channels);
