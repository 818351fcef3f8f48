// The Velmar board's probe objects: the probe interface chip on the board's latch register 0x30
// (0x1 data, 0x2 strobe, 0x4 clock) and read register 0x34 (bit 0x2), whose probe events the board
// raises while their interrupt enable (bit 3 of register 0) is set; its seven DAC channels; the
// probe bus; the probe files;
// the probe hardware interface with the skew calibration; and the family's probe manager, which
// the bring-up puts behind g_ProbeManager.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "probes/probe_chain.h"
#include "probes/probe_chip.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"

namespace Velmar {

class cVelmarHwObj;

// The probe interface chip of the Velmar and Tolvi boards; `enableEvents` switches the board's
// probe-event interrupt (bit 3 of its control register).
class cProbeVelmarBreezelIF final : public cProbeBreezelIF {
 public:
  static constexpr uint32_t kProbeEventEnable = 1u << 3;
  cProbeVelmarBreezelIF(cLatchBits<unsigned int>* data, cLatchBits<unsigned int>* strobe,
                        cLatchBits<unsigned int>* clock, cHwReg<unsigned int>* read,
                        std::function<void(bool)> enableEvents);
  // The channels are in place (the probe chain put them there): the chip's presence test.
  void InitDacs() override { CheckChipPresent(); }

 protected:
  void EnableBoardEvents(bool on) override;

 private:
  std::function<void(bool)> enableEvents_;
};

// The skew calibration on the Velmar board: the reference delay of the input's current scale from
// the calibration block.
class cProbeVelmarLumetrumHwIF final : public cProbeSkewHwIF {
 public:
  explicit cProbeVelmarLumetrumHwIF(cVelmarHwObj* board) : board_(board) {}

  // The board's calibrator at Aux Out: its mode (0 DC, 1 the first pulse mode) and its DC level,
  // answering the level it produces.
  void CalibratorMode(int32_t mode) override;
  double SetCalibratorLevel(float volts) override;

 protected:
  double ReferenceDelay(int32_t input) override;
  void WriteSkewHeader(cProbeCalLog* log) override;

 private:
  cVelmarHwObj* board_;
};

class cVelmarProbeManager final : public cProbeManager {
 public:
  using cProbeManager::cProbeManager;
};

// Makes the probe objects over the board's registers and publishes the manager; the objects live
// until DeleteVelmarProbeManager.
void CreateVelmarProbeManager(cVelmarHwObj& board);
// The same chain over any board with the probe registers at 0x30 and 0x34 of its window: the
// board's event switch, its hardware interface (owned from then on) and the family's manager.
void CreateBoardProbeChain(volatile uint8_t* window, std::function<void(bool)> enableEvents,
                           std::unique_ptr<cProbeSkewHwIF> hw, const ProbeManagerMaker& make);
void DeleteVelmarProbeManager();
// The probe interface chip made by CreateVelmarProbeManager (null before and after).
cProbeInterfaceIF* VelmarProbeChip();

}  // namespace Velmar
