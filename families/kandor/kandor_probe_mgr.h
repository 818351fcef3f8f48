// The Kandor board's probe objects: the probe interface chip on the 16-bit probe lines of
// 0xA15940 (0x20 data, 0x40 strobe, 0x10 clock) and bit 0x8 of the read-back register 0xA11080,
// whose probe events the board raises (0x10 of the event byte 0xA50004) while bit 0x10 of the
// acquisition board's control byte 0xA50000 is set; its seven DAC channels; the probe hardware
// interface, which has no skew calibration on this board; and the family's probe manager, made
// through the shared probe chain and published as g_ProbeManager.
#pragma once
#include <cstdint>

#include "probes/probe_chip.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"

template <class T>
class cHwReg;

namespace Kandor {

class cProbeKandorBreezelIF final : public cProbeBreezelIF {
 public:
  static constexpr uint32_t kReadMask = 0x8;
  // The control byte's bit that lets the board raise probe events.
  static constexpr uint8_t kProbeEventEnable = 0x10;
  cProbeKandorBreezelIF(cLatchBits<unsigned short>* data, cLatchBits<unsigned short>* strobe,
                        cLatchBits<unsigned short>* clock, cHwReg<unsigned short>* read,
                        cHwReg<unsigned char>* controlByte);
  // The channels are in place (the probe chain put them there): the chip's presence test.
  void InitDacs() override { CheckChipPresent(); }

 protected:
  void EnableBoardEvents(bool on) override;

 private:
  cHwReg<unsigned char>* controlByte_;
};

// The calibrator at the probe calibration's service: its mode and its DC level. No skew
// calibration on this board (the base's answer).
class cProbeKandorLumetrumHwIF final : public cProbeHwIF {
 public:
  void CalibratorMode(int32_t mode) override;
  double SetCalibratorLevel(float volts) override;
};

class cKandorProbeManager final : public cProbeManager {
 public:
  using cProbeManager::cProbeManager;
};

// Makes the probe objects over the register map (the probe lines and the board-control
// registers must exist), on the acquisition board or not, and publishes the manager; they live
// until DeleteKandorProbeManager.
void CreateKandorProbeManager(bool onBoard);
void DeleteKandorProbeManager();
// The probe interface chip (null before and after).
cProbeBreezelIF* KandorProbeChip();

}  // namespace Kandor
