/*
 * Builds the probe objects in dependency order over a chip the caller made, publishes the manager
 * as g_ProbeManager and takes everything down again in reverse.
 */
#include "probes/probe_chain.h"

#include "probes/probe_bus.h"
#include "probes/probe_files.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"

cProbeChain::cProbeChain(std::unique_ptr<cProbeBreezelIF> chip, sProbeDacChannels dacs,
                         std::unique_ptr<cProbeHwIF> hw, const ProbeManagerMaker& make,
                         bool onBoard)
    : chip_(std::move(chip)), dacs_(std::move(dacs)), hw_(std::move(hw)) {
  if (onBoard) {
    InstallProbeDacChannels(*chip_, dacs_);
    chip_->InitDacs();
  }
  bus_ = std::make_unique<cProbeI2CBus>(chip_.get());
  files_ = std::make_unique<cProbeLumetrumFileIF>();
  manager_ = make(chip_.get(), hw_.get(), files_.get(), bus_.get());
  g_ProbeManager = manager_.get();
}

cProbeChain::~cProbeChain() {
  // Another chain may have published its own manager since, so only this chain's pointer is
  // cleared.
  if (g_ProbeManager == manager_.get()) g_ProbeManager = nullptr;
  manager_.reset();
  hw_.reset();
  files_.reset();
  bus_.reset();
  chip_.reset();
}
