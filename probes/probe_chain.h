// The probe objects a board family's bring-up makes over its probe interface chip: the chip with
// its seven DAC channels, the probe bus on the chip, the probe files, the family's hardware
// interface and the family's manager, which takes the others over and is published as
// g_ProbeManager while the chain lives. The family makes the chip over its own registers (their
// widths differ from board to board); everything after the chip is the same on every board.
#pragma once
#include <functional>
#include <memory>

#include "probes/probe_chip.h"

class cProbeFileIF;
class cProbeHwIF;
class cProbeI2CBus;
class cProbeLumetrumFileIF;
class cProbeManager;

using ProbeManagerMaker = std::function<std::unique_ptr<cProbeManager>(
    cProbeInterfaceIF*, cProbeHwIF*, cProbeFileIF*, cProbeI2CBus*)>;

class cProbeChain {
 public:
  // Puts the chip's DAC channels into the chip and lets its InitDacs test it, then makes the bus,
  // the files and the manager. Without the board (`onBoard` false) the lines are plain memory
  // where no chip answers: the chip keeps no channels and stays absent, and no settle time is
  // waited out for nothing.
  cProbeChain(std::unique_ptr<cProbeBreezelIF> chip, sProbeDacChannels dacs,
              std::unique_ptr<cProbeHwIF> hw, const ProbeManagerMaker& make, bool onBoard = true);
  // The manager first (it stops the chip's events), then the rest in reverse.
  ~cProbeChain();
  cProbeChain(const cProbeChain&) = delete;
  cProbeChain& operator=(const cProbeChain&) = delete;

  cProbeBreezelIF* Chip() const { return chip_.get(); }
  cProbeManager* Manager() const { return manager_.get(); }
  cProbeHwIF* HwIF() const { return hw_.get(); }
  const sProbeDacChannels& Dacs() const { return dacs_; }

 private:
  std::unique_ptr<cProbeBreezelIF> chip_;
  sProbeDacChannels dacs_;
  std::unique_ptr<cProbeI2CBus> bus_;
  std::unique_ptr<cProbeLumetrumFileIF> files_;
  std::unique_ptr<cProbeHwIF> hw_;
  std::unique_ptr<cProbeManager> manager_;
};
