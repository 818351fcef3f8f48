// The Kandor board's DAC channels: the calibrator level (an AD7846), sixteen Fennick channels on
// the board's serial bus (the four channel offsets, the converters' references, the trigger
// delays and levels, the digital pods' thresholds, the oscillators' tuning, the test DACs) and
// the trigger DACs inside each channel's Drummel front-end chip. Every Fennick channel shifts its
// word bit by bit into the serial data register under the DAC strobe and latches it with the load
// register; the offset DACs settle longer the larger their step.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "acquisition/test_dac.h"
#include "probes/probe_chip.h"
#include "families/kandor/kandor_regs.h"

namespace Kandor {

// The DAC strobe, serial data, load and AD7846 data registers the channels are handed.
struct sDacPorts {
  explicit sDacPorts(uint8_t* base);
  cHwReg<unsigned int> serialData, load, ad7846Data;
};
// The ports a channel table writes through.
struct sDacPortRefs {
  cHwReg<unsigned int>* serialData;
  cHwReg<unsigned int>* load;
  cHwReg<unsigned int>* ad7846Data;
};

constexpr int32_t kOffsetChipSelectRev0[kChannels] = {0, 1, 2, 3};
constexpr int32_t kOffsetChipSelectLater[kChannels] = {3, 2, 1, 0};
// The offset channels' settling: kOffsetSettleSlope x ln(step) + kOffsetSettleBase seconds.
constexpr double kOffsetSettleSlope = 0.0049, kOffsetSettleBase = 0.0059;
constexpr int32_t kCalLevelTimer = 5;
constexpr double kCalLevelSettle = 0.015;

// The trigger DACs of a channel's Drummel chip, as the chip model offers them.
class cDrummelTrigDacs {
 public:
  virtual ~cDrummelTrigDacs() = default;
  virtual void SetHighTrigDac(int32_t code) = 0;
  virtual void SetLowTrigDac(int32_t code) = 0;
  virtual void SetHysteresis(int32_t code) = 0;
};

// A trigger DAC of a Drummel chip: kind 0 the high level, 1 the low level, 2 the hysteresis.
class cDrummelDac : public cDac {
 public:
  enum eKind : int32_t { kHighLevel = 0, kLowLevel = 1, kHysteresis = 2, kKinds = 3 };
  cDrummelDac(cDrummelTrigDacs* chip, int32_t kind, int32_t channel);
  // Clamps the code to the kind's range; writes it (unless unchanged) and settles.
  int32_t Write(int32_t code) override;
  int32_t Kind() const { return kind_; }

 private:
  cDrummelTrigDacs* chip_;
  int32_t kind_;
};

struct sKandorDacs {
  sKandorDacs(const sDacPortRefs& ports, int32_t revision, cLatchBits<unsigned short>* dacStrobe);
  std::unique_ptr<cAD7846Dac> calLevel;
  std::unique_ptr<cFennickIncrDacChan> offset[kChannels];
  std::unique_ptr<cFennickDacChan> sarrowVrefVI, sarrowVrefVIB;
  std::unique_ptr<cFennickTestDac> trgDataDly;
  std::unique_ptr<cFennickDacChan> reference;
  std::unique_ptr<cFennickTestDac> trgClkDly;
  std::unique_ptr<cFennickDacChan> digPodRef1, digPodRef2, auxTrigLvl;
  std::unique_ptr<cFennickTestDac> measureNode, calDuty;
  std::unique_ptr<cFennickDacChan> stOscTune1, stOscTune2;
  // The trigger DACs the trigger drivers restore: "TrgDataDly", "TrgClkDly", "AuxTrigLvl",
  // "CalDuty".
  static constexpr int32_t kTrigDacs = 4;
  cDac* trigDacs[kTrigDacs] = {};
  // The channel by Fennick chip select (0-15), null for none.
  cFennickDacChan* BySelect(uint32_t chipSelect) const;
};

struct sDrummelDacs {
  explicit sDrummelDacs(cDrummelTrigDacs* const chips[kChannels]);
  std::unique_ptr<cDrummelDac> dac[cDrummelDac::kKinds][kChannels];
};


// The probe interface's DAC channels: the inputs' offsets (16 bits, settling 0.2 s on their own
// timers), the compare, id-current and fifth channels; the fifth, 12 bits wide, with codes up
// to 0xFFF around 0x800. The chip may be null until the probe interface is made.
constexpr double kProbeOffsetSettle = 0.2;
constexpr int32_t kProbeFifthMax = 0xFFF, kProbeFifthMid = 0x800;
sProbeDacChannels MakeKandorProbeDacs(cProbeBreezelIF* chip);

inline sDacPorts* g_pDacPorts = nullptr;
inline sKandorDacs* g_pDacs = nullptr;
inline sDrummelDacs* g_pDrummelDacs = nullptr;

// Makes the channels over the register base (the DAC strobe of the select fields must exist),
// hands the test DACs' range switch its field and selects range 1.
void CreateDacs(uint8_t* base, int32_t revision);
void DeleteDacs();
// The twelve Drummel trigger DACs over the four chips (a null chip takes no write).
void CreateDrummelDacs(cDrummelTrigDacs* const chips[kChannels]);
void DeleteDrummelDacs();

}  // namespace Kandor
