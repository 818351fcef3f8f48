// The Velmar board's probe objects: the probe interface chip on the board's latch register 0x30
// (0x1 data, 0x2 strobe, 0x4 clock) and read register 0x34 (bit 0x2), whose probe events the board
// raises while their interrupt enable (bit 3 of register 0) is set; its seven DAC channels; the
// probe bus; the probe files;
// the probe hardware interface with the skew calibration; and the family's probe manager, which
// the bring-up puts behind g_ProbeManager.
#pragma once
#include <cstdint>
#include <memory>

#include "probes/probe_chip.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"

namespace Velmar {

class cVelmarHwObj;

class cProbeVelmarBreezelIF final : public cProbeBreezelIF {
 public:
  cProbeVelmarBreezelIF(cLatchBits<unsigned int>* data, cLatchBits<unsigned int>* strobe,
                        cLatchBits<unsigned int>* clock, cHwReg<unsigned int>* read,
                        cVelmarHwObj* board);
  void InitDacs() override;
  void SetDacs(sProbeDacChannels channels) { dacs_ = std::move(channels); }

 protected:
  void EnableBoardEvents(bool on) override;

 private:
  cVelmarHwObj* board_;
  sProbeDacChannels dacs_;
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
void DeleteVelmarProbeManager();
// The probe interface chip made by CreateVelmarProbeManager (null before and after).
cProbeInterfaceIF* VelmarProbeChip();

}  // namespace Velmar
