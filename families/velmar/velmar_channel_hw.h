// What the drivers of one Velmar input reach: the input's DAC block, the calibration block, the
// board's register bits and latches, and the outputs that other subsystems keep (the memory
// controller's code-correction table, the channel signal's volts per code, the Ostrel chip's
// calibration). The hardware object fills one per input at bring-up; every pointer may be null
// (nothing is written), every output may be empty.
#pragma once
#include <cstdint>
#include <functional>

class cAD5532Dac;
template <class T>
class cHwReg;
template <class T>
class cLatchBits;

namespace Velmar {

class cVelmarChanDacs;
class cVelmarInterp;
struct sVelmarCalBlock;

struct sVelmarChannelHw {
  cVelmarChanDacs* dacs = nullptr;
  sVelmarCalBlock* block = nullptr;
  cHwReg<unsigned int>* boardReg0 = nullptr;          // overload enable: bit (channel + 4)
  cLatchBits<unsigned int>* pathLatch = nullptr;      // the input's comparator path latch
  cLatchBits<unsigned int>* mainTrigLatch = nullptr;  // shared by the four inputs
  cAD5532Dac* auxTrigDac = nullptr;                   // the third chip: aux trigger level
  cLatchBits<unsigned int>* auxTrigLatch = nullptr;   // 0x1160 bit 2
  cVelmarInterp* interp = nullptr;
  // The code-correction table of the input (n entries, one per ADC code).
  std::function<void(int32_t channel, const int16_t* table, int32_t n)> setCorrectionTable;
  // The input signal's volts per sample code.
  std::function<void(int32_t channel, double voltsPerCode)> setVerticalIncrement;
  // The input signal's value of sample code 0, from its increment and screen centre.
  std::function<void(int32_t channel)> setVerticalOffset;
  // Tells the Ostrel chip serving the input to apply its calibration data.
  std::function<void(int32_t channel)> applyOstrelCal;
  // A raw record of `points` samples of the input's converter: its mean 8-bit code; false when
  // the acquisition failed.
  std::function<bool(int32_t channel, int32_t points, double* mean)> acquireMean;
  // The same record's lowest and highest 8-bit codes.
  std::function<bool(int32_t channel, int32_t points, int32_t* low, int32_t* high)> acquireMinMax;
  // The probe interface chip's offset of the input (the probe's own offset control).
  std::function<void(int32_t channel, float offset)> setProbeOffset;
};

}  // namespace Velmar
