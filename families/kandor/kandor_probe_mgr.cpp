/*
 * Builds and owns the board's probe objects: the interface chip on the probe lines, its DAC
 * channels, the hardware interface and the manager. They are handed to one probe chain, which
 * calls back for the family's manager type and is the single owner kept here. The chip holds a
 * pointer to the control byte in the board-control block, so the register map must be created
 * before the chain and deleted after it.
 */
#include "families/kandor/kandor_probe_mgr.h"

#include <memory>

#include "acquisition/hw_reg.h"
#include "families/kandor/kandor_calibrator.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_regs.h"
#include "probes/probe_chain.h"

namespace Kandor {

namespace kandor_probe_mgr {

std::unique_ptr<cProbeChain> g_chain;

}  // namespace kandor_probe_mgr

cProbeKandorBreezelIF::cProbeKandorBreezelIF(cLatchBits<unsigned short>* data,
                                             cLatchBits<unsigned short>* strobe,
                                             cLatchBits<unsigned short>* clock,
                                             cHwReg<unsigned short>* read,
                                             cHwReg<unsigned char>* controlByte)
    : cProbeBreezelIF(data, strobe, clock, read, kReadMask), controlByte_(controlByte) {}

// The control byte's other bits (the overload event's among them) are left as they are.
void cProbeKandorBreezelIF::EnableBoardEvents(bool on) {
  if (!controlByte_) return;
  const uint8_t byte = controlByte_->Read();
  controlByte_->Write(static_cast<uint8_t>(on ? byte | kProbeEventEnable
                                              : byte & ~kProbeEventEnable));
}

void cProbeKandorLumetrumHwIF::CalibratorMode(int32_t mode) {
  if (g_pKandorCalibrator) g_pKandorCalibrator->SetMode(mode);
}

// Without a calibrator the base class gives the answer, so the caller still gets a level back.
double cProbeKandorLumetrumHwIF::SetCalibratorLevel(float volts) {
  return g_pKandorCalibrator ? g_pKandorCalibrator->SetLevel(volts)
                             : cProbeHwIF::SetCalibratorLevel(volts);
}

void CreateKandorProbeManager(bool onBoard) {
  // The old chain goes first, before the registers are tested: if they are missing, no chain is
  // left from an earlier call.
  DeleteKandorProbeManager();
  if (!g_pProbeClockFields || !g_pBoardControl) return;
  sProbeClockFields& lines = *g_pProbeClockFields;
  auto chip = std::make_unique<cProbeKandorBreezelIF>(&lines.probeLine1, &lines.probeLine2,
                                                      &lines.probeLine0,
                                                      &g_pBoardControl->readBack,
                                                      &g_pBoardControl->acqControl);
  // The DAC channels are made from the raw chip pointer, so this must come before the chip is
  // moved into the chain.
  sProbeDacChannels dacs = MakeKandorProbeDacs(chip.get());
  kandor_probe_mgr::g_chain = std::make_unique<cProbeChain>(
      std::move(chip), std::move(dacs), std::make_unique<cProbeKandorLumetrumHwIF>(),
      [](cProbeInterfaceIF* c, cProbeHwIF* hw, cProbeFileIF* files, cProbeI2CBus* bus) {
        return std::make_unique<cKandorProbeManager>(c, hw, files, bus);
      },
      onBoard);
}

void DeleteKandorProbeManager() { kandor_probe_mgr::g_chain.reset(); }

cProbeBreezelIF* KandorProbeChip() {
  // The pointer is borrowed from the chain and is dead once the chain is deleted or made again.
  return kandor_probe_mgr::g_chain ? kandor_probe_mgr::g_chain->Chip() : nullptr;
}

}  // namespace Kandor
