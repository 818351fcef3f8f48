// The probe interface chip over the simulated chip model: three latch bits of one register word
// that feed every write to the model, and a read register that answers the model's serial output
// on bit 0x2. With the probe bus, the disk files and a manager behind g_ProbeManager when asked.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/hw_reg.h"
#include "probes/probe.h"
#include "probes/probe_bus.h"
#include "probes/probe_chip.h"
#include "probes/probe_files.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_sets.h"
#include "sim/probe_interface_model.h"

namespace probe_test {

struct ChipBench {
  struct Latch : cLatchBits<unsigned int> {
    Latch(ChipBench* b, unsigned int mask) : cLatchBits(&b->word, &b->shadow, mask, 0), bench(b) {}
    unsigned int Write(unsigned int v) override {
      const unsigned int r = cLatchBits<unsigned int>::Write(v);
      bench->OnWord();
      return r;
    }
    ChipBench* bench;
  };
  struct ReadReg : cHwReg<unsigned int> {
    explicit ReadReg(ChipBench* b) : cHwReg(&b->readWord, 0), bench(b) {}
    unsigned int Read() override { return bench->model.ReadBit() ? 0x2u : 0u; }
    ChipBench* bench;
  };

  // The frame lengths (data bits between strobes) as the chip sent them.
  void OnWord() {
    const bool clock = (shadow & 4) != 0, strobe = (shadow & 2) != 0;
    if (clock && !lastClock) ++bitsSinceStrobe;
    if (strobe && !lastStrobe) {
      frames.push_back(bitsSinceStrobe);
      bitsSinceStrobe = 0;
    }
    lastClock = clock;
    lastStrobe = strobe;
    model.OnLatchWord(shadow);
  }

  ChipBench() {
    sSignalSet timers[kProbeInputs];
    for (auto& t : timers) t = sSignalSet(40);
    dacs = MakeProbeDacChannels(&chip, 0.2, timers);
    InstallProbeDacChannels(chip, dacs);
    chip.CheckChipPresent();
  }

  // Clock and strobe idle high.
  alignas(4) uint32_t word = 0x6;
  alignas(4) uint32_t readWord = 0;
  unsigned int shadow = 0x6;
  bool lastClock = true, lastStrobe = true;
  int32_t bitsSinceStrobe = 0;
  std::vector<int32_t> frames;
  sim::cProbeInterfaceModel model;
  Latch data{this, 0x1}, strobe{this, 0x2}, clock{this, 0x4};
  ReadReg read{this};
  cProbeBreezelIF chip{&data, &strobe, &clock, &read, 0x2};
  sProbeDacChannels dacs;
};

// The chip with the probe bus, the files and a manager behind g_ProbeManager; every record starts
// as zeros and every input of a four-channel set is present.
struct ManagerBench {
  ManagerBench() {
    ClearProbeRecords();
    savedInputs = g_ModelAnalogInputs;
    g_ModelAnalogInputs = sSignalSet(kProbeInputs, kProbeInputs);
    manager = std::make_unique<cProbeManager>(&bench.chip, &hw, &files, &bus);
    g_ProbeManager = manager.get();
  }
  ~ManagerBench() {
    manager.reset();
    g_ModelAnalogInputs = savedInputs;
    ClearProbeRecords();
  }
  void Plug(int32_t input, sim::eSimProbe kind, int32_t id = 0) {
    bench.model.Plug(input, sim::sSimProbeSpec{kind, id});
  }

  ChipBench bench;
  cProbeI2CBus bus{&bench.chip};
  cProbeLumetrumFileIF files;
  cProbeHwIF hw;
  sSignalSet savedInputs;
  std::unique_ptr<cProbeManager> manager;
};

}  // namespace probe_test
