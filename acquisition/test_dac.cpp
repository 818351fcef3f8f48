/*
 * Converts between volts and DAC codes with a linear table per output range, and holds the range
 * selection that all test DACs share. WriteVolts and ReadVolts look up that selection at each
 * call, so a range must be selected before volts can be written. Changing the range does not
 * rewrite the code; ReadVolts then interprets it on the new range's scale.
 */
#include "acquisition/test_dac.h"

#include <atomic>
#include <cmath>

#include "acquisition/hw_reg.h"

namespace {
std::atomic<cLatchBits<unsigned int>*> g_rangeLatch{nullptr};
std::atomic<int32_t> g_range{kNoTestDacRange};
}  // namespace

const sTestDacRange* cTestDac::Range(int32_t range) const {
  if (range < 0 || static_cast<size_t>(range) >= ranges_.size()) return nullptr;
  return &ranges_[static_cast<size_t>(range)];
}

int32_t cTestDac::VoltsToCode(double volts, int32_t range) const {
  const sTestDacRange* r = Range(range);
  if (!r) return 0;
  // Adding 0.5 before truncation rounds positive codes to the nearest: 2.6 becomes 3.1, then 3.
  const double code = std::trunc(volts * r->slope + r->offset + 0.5);
  if (!std::isfinite(code)) return 0;
  // The bounds keep the cast within int32_t, where an out-of-range double would be undefined
  // behaviour.
  return static_cast<int32_t>(std::fmin(std::fmax(code, -2147483648.0), 2147483647.0));
}

double cTestDac::CodeToVolts(int32_t code, int32_t range) const {
  const sTestDacRange* r = Range(range);
  if (!r || r->slope == 0.0) return 0.0;
  return (static_cast<double>(static_cast<uint32_t>(code)) - r->offset) / r->slope;
}

int32_t cTestDac::WriteVolts(double volts) {
  cDac& dac = GetDac();
  const sTestDacRange* r = Range(GetTestDacRange());
  const double code = r ? std::trunc(volts * r->slope + r->offset + 0.5) : NAN;
  // NaN stands for a missing range as well as for unusable volts. An infinite code passes this
  // test and is clamped to the channel's lowest or highest code.
  if (std::isnan(code)) return dac.GetLastCode();
  const double clamped = std::fmin(std::fmax(code, dac.GetMinCode()), dac.GetMaxCode());
  return dac.Write(static_cast<int32_t>(clamped));
}

void cTestDac::Rewrite() {
  cDac& dac = GetDac();
  const int32_t code = dac.GetLastCode();
  if (code == cDac::kNoCode) return;
  dac.ForgetCode();
  dac.Write(code);
}

double cTestDac::ReadVolts() { return CodeToVolts(GetDac().GetLastCode(), GetTestDacRange()); }

int32_t cTestDac::GetCode() { return GetDac().GetLastCode(); }

cFennickTestDac::cFennickTestDac(const sSignalSet& timers, double settleSeconds, int32_t minCode,
                                 int32_t maxCode, int32_t defaultCode,
                                 cLatchBits<unsigned short>* chipSelect, cHwReg<unsigned int>* data,
                                 cHwReg<unsigned int>* loadStrobe, uint32_t addressBits,
                                 int32_t dataBits, std::vector<sTestDacRange> ranges)
    : cFennickDacChan(timers, settleSeconds, minCode, maxCode, defaultCode, chipSelect, data,
                      loadStrobe, addressBits, dataBits),
      cTestDac(std::move(ranges)) {}

void SetTestDacRangeLatch(cLatchBits<unsigned int>* latch) {
  g_rangeLatch = latch;
  // Forgetting the range makes the next selection write the new latch even when its number is
  // unchanged; until then WriteVolts writes nothing and ReadVolts gives 0.
  g_range = kNoTestDacRange;
}

void SelectTestDacRange(int32_t range) {
  if (range == g_range.load()) return;
  // Without a latch the range is still selected, so the conversions follow it.
  if (cLatchBits<unsigned int>* latch = g_rangeLatch.load()) latch->Write(range == 0 ? 1u : 0u);
  g_range = range;
}

int32_t GetTestDacRange() { return g_range.load(); }
