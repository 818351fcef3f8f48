// The Velmar board's manager of its four Ostrel ADCs: it makes each chip with the family's chip
// interface and calibration manager, maps chips 1-3 to channels 1-3 (anything else to channel 0),
// resets and reprograms the chips before a run, puts each chip's calibration data of the family
// block into the chip and restarts the memory controllers' ADC clocks after a chip was
// reprogrammed.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Velmar {

struct sVelmarVertChanCal;

class cVelmarOstrelMgr : public cOstrelMgr {
 public:
  // The default bit weights of every slice (12 weights, then the offset).
  static constexpr float kDefaultWeights[13] = {
      2.7777f,   6.181f,     11.033f,  17.8356f, 28.6621f, 45.856f,    73.381f,
      117.2608f, 187.49336f, 300.023f, 480.013f, 767.987f, 1027.86206f};
  static constexpr int32_t kDefaultGroupDac = 24, kDefaultSliceGainDac = 24,
                           kDefaultSliceOffsetDac = 8;
  static constexpr int32_t kDefaultTiming[3] = {0, -100, 96};

  int32_t MapChannel(int32_t chip) override { return ChannelOfChip(chip); }
  cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                          cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                          cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                          sOstrelCalTable* tableA, sOstrelCalTable* tableB) override;
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override;
  void DeleteChips() override;
  // Every chip: its lines to 0, powered, then its complete programming.
  void ResetChips();
  // Chip n's calibration data into the chip image and out to the chip: the timing of both halves
  // (read back and compared), the gain DACs and timing verniers, and the radix coefficients built
  // from the slices' bit weights; with a non-zero slice mode the ADC clocks restart after. The two
  // long chains go out only when they differ from what this manager last sent the chip (the chip
  // keeps them). False when chip n is not made or the timing read back differs from what was
  // written.
  bool ApplyCal(int32_t n, const sVelmarVertChanCal& cal);
  // The chip's calibration data of the block to the defaults; with `timing` the timing of both
  // halves too.
  static void SetCalDefaults(sVelmarVertChanCal& cal, bool timing);
  // The radix coefficient of a slice's bit weights w (12 weights and the offset) for group g
  // (0-3) and bit combination j (0-7).
  static uint32_t RadixCoefficient(const float (&w)[12], float offset, int32_t g, int32_t j);

 private:
  // Sends the chain at `address` unless its image equals `sent`; `sent` then holds the image.
  static void SendChanged(cOstrelChip& chip, int32_t address, std::vector<uint8_t>& sent);

  // The gain-DAC and radix chains of each chip as last sent (empty: not sent since it was made).
  std::array<std::vector<uint8_t>, kChips> sentGainDacs_, sentRadix_;
};

}  // namespace Velmar
