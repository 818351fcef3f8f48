// The Velmar trigger driver and the hardware classes it reaches the chips through: the family's
// primary trigger chip model (with the source-select latch), the serial access to the chip's four
// banks and to the logic trigger's registers. The driver changes how levels reach the front
// ends, how the holdoff is split between the analog timer and the counter, how the two analog
// timer DACs are computed from the calibrated tables, how a comparator is read and how the main
// trigger mode reaches the trigger-level drivers.
#pragma once
#include <cstdint>
#include <memory>

#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/drivers/vex_primary.h"
#include "trigger/trigger_latch.h"

class cHWSerialOut;
template <class T>
class cHwReg;
template <class T>
class cLatchBits;

namespace Velmar {

struct sVelmarCalBlock;

class cVelmarVexIIPrimaryTrigger : public cVexIIPrimaryTrigger {
 public:
  cVelmarVexIIPrimaryTrigger(cVexIITrig* banks, cDac* timerA, cDac* timerB,
                             const sVexCalRecord& cal, const uint32_t* initTable,
                             cLatchBits<unsigned int>* sourceSelect);
  // 1 for source 37 (the line), 0 for every other source.
  void SourceHook(int32_t flag) override;
  // The present codes of the two timer DACs.
  int32_t TimerACode() const;
  int32_t TimerBCode() const;

 private:
  cLatchBits<unsigned int>* sourceSelect_;
};

// The four banks over the serial output: 16 value bits and 2 bank bits, least significant first.
class cVelmarVexIIIF : public cVexIIIF {
 public:
  // `status` is the acquisition status register (bit 18: triggered since the last reset).
  cVelmarVexIIIF(cHWSerialOut* serial, cLatchBits<unsigned int>* load,
                 cLatchBits<unsigned int>* reset, cHwReg<unsigned int>* status);
  // Sends a frame unless the bank (taken modulo 4) holds the value already.
  int32_t WriteBank(int32_t bank, uint32_t value);
  int32_t IsTriggerLatched() override;
  void ClearTriggerLatch() override;

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { WriteBank(reg, value); }

 private:
  uint16_t banks_[kBankCount] = {};
  cHWSerialOut* serial_;
  cLatchBits<unsigned int>* load_;
  cLatchBits<unsigned int>* reset_;
  cHwReg<unsigned int>* status_;
};

// The logic trigger's registers over the serial output: a write frame is the data byte, the six
// index bits, 0 and 1; a read sends the index with bit 6 set and reads a byte back.
class cVelmarLogicTrigIF : public cLogicTrigIF {
 public:
  // `testLine`: the line whose pulse counts once into the chip's test counter (may be null).
  cVelmarLogicTrigIF(cHWSerialOut* serial, cLatchBits<unsigned int>* chipSelect,
                     cLatchBits<unsigned int>* strobe, cLatchBits<unsigned int>* testLine = nullptr);
  int32_t WriteLogicReg(int32_t index, uint32_t value);
  // Any register 0-63 (the status registers 50-63 included).
  int32_t ReadLogicReg(int32_t index);
  // One count pulse into the test counter (register 63).
  void SetTestFlag();

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { WriteLogicReg(reg, value); }
  uint32_t ReadRegister(int32_t reg) override { return static_cast<uint32_t>(ReadLogicReg(reg)); }

 private:
  void Strobe();

  // The value last sent to each register; kNotSent until the first write, so that a register's
  // first value goes to the chip whatever it is (the chip's power-on contents are not known).
  static constexpr uint16_t kNotSent = 0xFFFF;
  uint16_t cache_[64];
  cHWSerialOut* serial_;
  cLatchBits<unsigned int>* chipSelect_;
  cLatchBits<unsigned int>* strobe_;
  cLatchBits<unsigned int>* testLine_;
};

// The logic trigger's debug write of the service "Execute Test": register 0 := 0, 2 := select,
// 3 := the pattern's two 3-bit halves swapped, 0 := 1, then the closing write 0 := 3.
void LogicTrigDebugWrite(cLogicTrigIF* chip, int32_t select, int32_t pattern);

class cVelmarTrigDriver : public cVexLTTrigger {
 public:
  // Holdoffs up to this one use the analog timer B when enabled.
  static constexpr double kLongestAnalogHoldoff = 2e-8;
  static constexpr int32_t kFlatTableCode = 8200;
  static constexpr int32_t kTimerMinCode = 0x2000, kTimerMaxCode = 0x3FFF;

  cVelmarTrigDriver(std::unique_ptr<cVelmarVexIIPrimaryTrigger> primary,
                    const int32_t* const calibrationWords[6], const int32_t* inputMap,
                    sVelmarCalBlock* block, cLatchBits<unsigned int>* comparatorReadEnable);

  // A DAC code for a time from a 45-entry table (entry i at i x 0.5 ns).
  static int32_t TimeToDacCode(const float* table, double seconds);

  void SetLevels(int32_t source, float level1, float level2, int32_t dual) override;
  // The holdoff: the analog timer B for enabled times up to 20 ns, else the counter.
  void SetQualifierTime(int32_t upper, int32_t single, double seconds) override;
  void SetClockDelay(double seconds, int32_t reference) override {
    SetAnalogTimerA(seconds, reference);
  }
  void SetDataDelay(double seconds, int32_t reference) override {
    SetAnalogTimerB(seconds, reference);
  }
  bool ProbeComparator(int32_t source, int32_t expected) override {
    return ReadComparator(source, expected) != 0;
  }
  void ComputeMainMode(int32_t mode, int32_t subMode) override;

  // The primary chip's setting word of a source.
  int32_t GetSourceSetting(int32_t source) const { return primary_->GetSourceValue(source); }
  void SetAnalogTimerA(double seconds, int32_t reference);
  void SetAnalogTimerB(double seconds, int32_t reference);
  int32_t ReadComparator(int32_t source, int32_t expected);

 private:
  cVelmarVexIIPrimaryTrigger& Chip() { return static_cast<cVelmarVexIIPrimaryTrigger&>(*primary_); }
  static int32_t LimitTimerCode(int32_t code);

  sVelmarCalBlock* block_;
  cLatchBits<unsigned int>* comparatorReadEnable_;
};

// The hardware the driver is made over (any pointer may be null).
struct sVelmarTrigHw {
  sVelmarCalBlock* block = nullptr;
  cDac* timerA = nullptr;                                    // channel 30 of the second AD5532
  cDac* timerB = nullptr;                                    // channel 30 of the first AD5532
  cLatchBits<unsigned int>* sourceSelect = nullptr;          // 0x1160 bit 4
  cLatchBits<unsigned int>* comparatorReadEnable = nullptr;  // 0x1160 bit 0
};

// The family's primary chip init table (112 words).
const uint32_t* VelmarTrigInitTable();
// Makes the driver over the process-wide chip access and sets it as the trigger driver; null
// when one exists already.
cVelmarTrigDriver* CreateVelmarTrigDriver(const sVelmarTrigHw& hw);

}  // namespace Velmar
