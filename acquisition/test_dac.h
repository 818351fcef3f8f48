// Test DACs: DAC channels that are also set in volts. A test DAC converts volts to codes with an
// (offset, slope) pair per output range; which range the board's test DACs use is one switch for
// all of them, set by SelectTestDacRange.
//
//   cTestDac         the volts view, a second base of a test DAC channel
//   cFennickTestDac  a Fennick serial DAC channel with that view
#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/dac.h"

// One output range: code = volts x slope + offset.
struct sTestDacRange {
  double offset;
  double slope;
};

class cTestDac {
 public:
  explicit cTestDac(std::vector<sTestDacRange> ranges) : ranges_(std::move(ranges)) {}
  virtual ~cTestDac() = default;

  // The DAC channel this view converts for.
  virtual cDac& GetDac() = 0;
  // code = trunc(volts x slope + offset + 0.5) in the selected range, clamped to the channel's
  // codes, then written. Volts that give no number, or a range the table does not have, write
  // nothing. Answers the code written (or the last code).
  virtual int32_t WriteVolts(double volts);
  // Sends the last code written to the chip again (after the board lost it); nothing before the
  // first write.
  virtual void Rewrite();
  // The last code in volts of the selected range (the code taken as unsigned); 0 for a range the
  // table does not have.
  virtual double ReadVolts();
  virtual int32_t GetCode();

  // The two conversions on an explicit range (0 for a range the table does not have). VoltsToCode
  // neither clamps nor writes.
  int32_t VoltsToCode(double volts, int32_t range) const;
  double CodeToVolts(int32_t code, int32_t range) const;

 private:
  const sTestDacRange* Range(int32_t range) const;
  std::vector<sTestDacRange> ranges_;
};

class cFennickTestDac : public cFennickDacChan, public cTestDac {
 public:
  cFennickTestDac(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
                  int32_t defaultCode, cLatchBits<unsigned short>* chipSelect,
                  cHwReg<unsigned int>* data, cHwReg<unsigned int>* loadStrobe,
                  uint32_t addressBits, int32_t dataBits, std::vector<sTestDacRange> ranges);
  cDac& GetDac() override { return *this; }
};

// The range switch of the test DACs. The board family hands over the latch of the range field at
// bring-up (null takes it away). Selecting a range other than the selected one writes the field
// with the range negated (1 for range 0, 0 for any other) and selects it; before the first
// selection no range is selected, so the first one always reaches the field.
void SetTestDacRangeLatch(cLatchBits<unsigned int>* latch);
void SelectTestDacRange(int32_t range);
// The selected range; kNoTestDacRange before the first selection.
constexpr int32_t kNoTestDacRange = -1;
int32_t GetTestDacRange();
