/*
 * Measures a board voltage by latching a select code, waiting for the multiplexer to settle, then
 * averaging five conversions, each pulsed, shifted in serially and scaled for its input.
 * MeasureAvg drives the sequence through SelectCode, Convert and ToVolts. A null latch skips its
 * writes, but the settling wait and the serial reads still happen.
 */
#include "acquisition/meas_adc.h"

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "core/instrument_info.h"

namespace {
constexpr double kSelectSettleSeconds = 1e-3;
constexpr double kConvertStepSeconds = 50e-6;
constexpr int32_t kMsbFirst = 1;

// Bits 0-1 of the base go to bits 3-4; the input sets bits 0-2 and bit 5.
constexpr uint32_t kChannelBits = 0x18;
constexpr uint32_t kBaseChannel = 0x3;
constexpr int32_t kChannelShift = 3;
constexpr uint32_t kInputBits = 0x27;
constexpr int32_t kHighBankShift = 5;
struct sMuxInput {
  uint32_t code;
  uint32_t highBank;
};
constexpr sMuxInput kMux[] = {{5, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0},
                              {3, 1}, {4, 0}, {6, 0}, {7, 0}, {7, 1}};
constexpr int32_t kInputs = static_cast<int32_t>(sizeof kMux / sizeof kMux[0]);

// The ADC's 16 bits span 4 V.
constexpr double kFullScaleVolts = 4.0;
constexpr double kCodes = 65536.0;
// Must stay the reciprocal of kConversions, since MeasureAvg multiplies the sum by it.
constexpr double kMeanOfFive = 0.2;
}  // namespace

uint32_t cHSMeasAdc::SelectCode(int32_t input, uint32_t base) {
  // Base bits 0-1 are copied up before the input's code overwrites them: input 5 on base 2 gives
  // 0x12 here, then 0x33.
  uint32_t code = (base & ~kChannelBits) | ((base & kBaseChannel) << kChannelShift);
  if (input >= 0 && input < kInputs)
    code = (code & ~kInputBits) | kMux[input].code | (kMux[input].highBank << kHighBankShift);
  return code;
}

double cHSMeasAdc::ToVolts(int32_t input, int32_t result) {
  // Bit 0 is dropped and the mask removes the sign extension, so 0x10000, received as -65536,
  // becomes code 32768, or 2 V; input 0 then gives 2 * 6 - 10 = 2 V.
  const double v = static_cast<double>((result >> 1) & 0xFFFF) / kCodes * kFullScaleVolts;
  switch (input) {
    case 0:
      return v * 6.0 - 10.0;
    case 2:
      return 3.3 - 0.04 * v;
    case 3:
      return g_InstrumentInfo.IsTolviModel() ? v * 2.0 : 1.6 - 0.04 * v;
    case 6:
      return v;
    case 7:
      // On the Tolvi board the front-end chip's version pin, read as it stands.
      return g_InstrumentInfo.IsTolviModel() ? v : 0.04 * v;
    case 1:
    case 4:
    case 5:
    case 8:
    case 9:
      return v * 0.5;
    default:
      return 0.0;
  }
}

int32_t cHSMeasAdc::Convert() {
  if (convert_) {
    convert_->Write(1);
    g_ScopeTimerTable.Delay(kConvertStepSeconds);
    convert_->Write(0);
    g_ScopeTimerTable.Delay(kConvertStepSeconds);
    convert_->Write(1);
  }
  cShiftReg result(kResultBits, output_, kMsbFirst);
  result.Receive();
  return cShiftRegField(result, 0, kResultBits).GetSigned();
}

double cHSMeasAdc::MeasureAvg(int32_t input, uint32_t base) {
  if (select_) select_->Write(SelectCode(input, base));
  g_ScopeTimerTable.Delay(kSelectSettleSeconds);
  double sum = 0.0;
  for (int32_t i = 0; i < kConversions; ++i) sum += ToVolts(input, Convert());
  return sum * kMeanOfFive;
}
