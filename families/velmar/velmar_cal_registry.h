// Where every constant of the Velmar calibration block lies, for the field registry: the family's
// fields between the frame calibration header and the status block, in the order of the text
// dump framecal.txt. Lines and cubics register one line per coefficient, highest power first.
#pragma once
#include <cstddef>
#include <cstdint>

class cCalLayout;

namespace Velmar {

struct sVelmarCalBlock;
struct sVelmarVertChanCal;
struct sCalClockRecord;

// The family's fields of the block (the header and the status block are the framework's).
void DescribeVelmarFields(cCalLayout& layout, sVelmarCalBlock& block);
// The Ostrel chip data of channel `chan`'s vertical record (global and slice DACs, slice weights,
// timing verniers, peaking, thermal tail, termination and BIST bytes), in dump order.
void DescribeOstrelChipFields(cCalLayout& layout, sVelmarVertChanCal& vert, int32_t chan);

// An Ostrel chip's slice data in one sample mode, as both HS families store it: each slice's gain
// and offset DACs, the 12-bit flag, each slice's 12 bit weights and its offset, the main and the
// minor timing verniers, and where the mode has them the chip's peaking, termination and thermal
// tail words of its two inputs and its self-test bytes. `mode` begins every slice name ("Ostrel",
// "Ostrel40").
struct sOstrelSliceFields {
  const char* mode = "Ostrel";
  int32_t slices = 0;
  int32_t (*sliceDac)[2] = nullptr;  // [slice]: gain, offset
  int32_t* is12Bit = nullptr;
  float* weights = nullptr;  // [slice]: 12 weights, then the offset
  void* mainVern = nullptr;
  int32_t mainVerns = 0;
  void* minorVern = nullptr;
  int32_t minorVerns = 0;
  void* peakingDac = nullptr;  // 2 words each, or null
  void* termAdj = nullptr;
  void* thermalTail = nullptr;
  uint8_t* bist = nullptr;  // 36 bytes, or null
};
void DescribeOstrelSliceFields(cCalLayout& layout, const sOstrelSliceFields& f, int32_t chan);
// The slice data of a record's arrays (their lengths are the counts).
template <size_t Slices, class Weights, class Vern, size_t Main, size_t Minor>
sOstrelSliceFields OstrelSlices(const char* mode, int32_t (&sliceDac)[Slices][2], int32_t* is12Bit,
                                Weights (&weights)[Slices], Vern (&mainVern)[Main],
                                Vern (&minorVern)[Minor]) {
  sOstrelSliceFields f;
  f.mode = mode;
  f.slices = static_cast<int32_t>(Slices);
  f.sliceDac = sliceDac;
  f.is12Bit = is12Bit;
  f.weights = &weights[0].weight[0];
  f.mainVern = mainVern;
  f.mainVerns = static_cast<int32_t>(Main);
  f.minorVern = minorVern;
  f.minorVerns = static_cast<int32_t>(Minor);
  return f;
}

// The calibrator's constants (its DC level line, rise time, amplitude and duty cycle settings)
// and the aux trigger level lines of both slopes, as both HS families name them.
struct sCalibratorFields {
  void* dcLevel = nullptr;  // a line
  int32_t* riseTime = nullptr;
  int32_t* amplitude = nullptr;
  int32_t* dutyCycle = nullptr;
  void* auxTrigPos = nullptr;  // lines
  void* auxTrigNeg = nullptr;
};
void DescribeCalibratorFields(cCalLayout& layout, const sCalibratorFields& f);
// The primary trigger chip's delay tables (`count` floats each) and its two delays.
void DescribeVexitorFields(cCalLayout& layout, float* clockDelay, float* dataDelay, int32_t count,
                           float* propDelay, float* threshDelay);
// The time-scale calibration's clock record: temperature, date bytes, reference clock DAC.
void DescribeClockRecordFields(cCalLayout& layout, sCalClockRecord& clock);

}  // namespace Velmar
