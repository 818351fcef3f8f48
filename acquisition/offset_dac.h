// The channels' offset DACs: volts to 16-bit codes over the calibrated offset of the channel
// (cAcqIF::GetChannelCalOffset), written to the channel's offset DAC when it has one.
#pragma once
#include <cstdint>
#include <memory>

class cDac;

// What the offset DACs need of the board family: the table of per-channel offset DACs that the
// family's bring-up fills (null where a channel has none; the default has none; the application
// hands it the Kandor board's table, app/offset_dac_wiring.h).
class cOffsetDacNeighbours {
 public:
  virtual ~cOffsetDacNeighbours() = default;
  virtual cDac* OffsetDac(int32_t /*channel*/) { return nullptr; }
};
cOffsetDacNeighbours& OffsetDacNeighbours();                                  // never null
void InstallOffsetDacNeighbours(std::unique_ptr<cOffsetDacNeighbours> impl);  // null: defaults

struct sOffsetDacScale {
  double offset;
  double gain;  // codes per volt (negative: the output falls as the code rises)
};
sOffsetDacScale GetOffsetDacScale(int32_t channel);

// code = volts x gain + offset + 0.5, clamped to 0..0xFFFF; volts that are not a number write
// nothing.
void SetOffsetDacVolts(int32_t channel, double volts);
