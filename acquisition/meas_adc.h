// The HS boards' measurement ADC: board voltages (front-end test points, references, the input
// kind of an input) behind a multiplexer. A select latch chooses the channel and its input, a
// convert latch starts a conversion, and the 17-bit result comes back through a serial output,
// highest bit first.
#pragma once
#include <cstdint>

class cHWSerialOut;
template <class T>
class cLatchBits;

class cHSMeasAdc {
 public:
  static constexpr int32_t kConversions = 5;
  static constexpr int32_t kResultBits = 17;

  // The output and the latches belong to the board's register map; the ADC does not own them.
  cHSMeasAdc(cHWSerialOut* output, cLatchBits<unsigned int>* select,
             cLatchBits<unsigned int>* convert)
      : output_(output), select_(select), convert_(convert) {}

  // The mean of five conversions of `input` (0 to 9) of the multiplexer of channel `base`, in
  // volts; inputs above 9 measure 0.
  double MeasureAvg(int32_t input, uint32_t base);
  // The select code of an input: base with its bits 0-1 copied into bits 3-4, then the input's
  // multiplexer code in bits 0-2 and bit 5 (other inputs keep the code).
  static uint32_t SelectCode(int32_t input, uint32_t base);
  // A conversion result (signed 17 bits) in volts at an input.
  static double ToVolts(int32_t input, int32_t result);

 private:
  int32_t Convert();
  cHWSerialOut* output_;
  cLatchBits<unsigned int>* select_;
  cLatchBits<unsigned int>* convert_;
};
