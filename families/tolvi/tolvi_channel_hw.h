// What the drivers of one Tolvi input reach: the input's Pellow chip and AD5532 DAC chip, the
// calibration block, the Ostrel manager whose ADC mode sets the input's path, and the outputs
// other subsystems keep (the memory controller's code-correction table, the channel signal's
// volts per code and its value of code 0, the probe's own offset). The hardware object fills one
// per input at bring-up; every pointer may be null (nothing is written), every output empty.
#pragma once
#include <cstdint>
#include <functional>

class cAD5532Dac;
class cAD5532DacChan;
class cOstrelMgr;
class cPellowChip;

namespace Tolvi {

struct sTolviCalBlock;

struct sTolviChannelHw {
  cPellowChip* pellow = nullptr;
  cAD5532Dac* dac = nullptr;
  cAD5532DacChan* rangeDac = nullptr;  // from board revision 2 on
  sTolviCalBlock* block = nullptr;
  cOstrelMgr* ostrel = nullptr;
  int32_t boardRevision = 0;
  std::function<void(int32_t channel, const int16_t* table, int32_t n)> setCorrectionTable;
  std::function<void(int32_t channel, double voltsPerCode)> setVerticalIncrement;
  std::function<void(int32_t channel)> setVerticalOffset;
  std::function<void(int32_t channel, float offset)> setProbeOffset;
  // A raw record of the input's converter: its mean 8-bit code, or its lowest and highest codes;
  // false when the acquisition failed.
  std::function<bool(int32_t channel, int32_t points, double* mean)> acquireMean;
  std::function<bool(int32_t channel, int32_t points, int32_t* low, int32_t* high)> acquireMinMax;
  // The converter input's offset in volts, from the Ostrel chip's two analog test selections
  // (the converters' interface fills it); false without it.
  std::function<bool(int32_t channel, double* volts)> adcInputOffset;
  // The external multimeter's DC volts at the input's BNC (fine range); false when it does not
  // answer.
  std::function<bool(double* volts)> readDmm;
};

}  // namespace Tolvi
