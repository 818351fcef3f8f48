// Identifying the smart probe on the simulated Velmar board through the board's registers: the
// id measurement of the probe interface chip and the read of the descriptor memory over the
// probe bus, on the real clock. Reported beside the waits the chip and the bus prescribe for it
// (the DAC settle times of the id measurement and the bus's bit timing); the board timer does
// not tick here, so the settle waits are added to the time measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "acquisition/hw_reg.h"
#include "probes/probe.h"
#include "probes/probe_bus.h"
#include "probes/probe_chip.h"
#include "probes/probe_globals.h"
#include "sim/scope_device.h"
#include "sim/velmar_board_regs.h"

namespace {

using Clock = std::chrono::steady_clock;
using Regs = sim::cVelmarBoardRegs;

// The settle waits of one id measurement of a table-B probe: twelve compare steps of 4 ms in each
// of the three readings (the first compare code unchanged at the idle reading), the id current
// set three times (60 ms) and the compare DAC put back (4 ms).
constexpr double kIdSettleSeconds = 3 * 12 * 0.004 + 2 * 0.004 + 3 * 0.06 + 0.004;
// The bus's bit timing (microseconds): start and stop 10 each, a byte written 35, a byte read 95;
// an addressed memory read of n bytes is 135 + 95 n.
constexpr double ReadMicros(int32_t n) { return 135.0 + 95.0 * n; }

struct Board {
  Board() {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    uint8_t* window = reinterpret_cast<uint8_t*>(device->AcquisitionWindow().data());
    data = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                      0x1, 0);
    strobe = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                        0x2, 0);
    clock = std::make_unique<cLatchBits<unsigned int>>(window + Regs::kRegProbeLatches, &shadow,
                                                       0x4, 0);
    read = std::make_unique<cHwReg<unsigned int>>(window + Regs::kRegProbeRead, 0);
    chip = std::make_unique<cProbeBreezelIF>(data.get(), strobe.get(), clock.get(), read.get(),
                                             Regs::kProbeReadBit);
    sSignalSet timers[kProbeInputs];
    dacs = MakeProbeDacChannels(chip.get(), 0.2, timers);
    InstallProbeDacChannels(*chip, dacs);
    chip->CheckChipPresent();
    bus = std::make_unique<cProbeI2CBus>(chip.get());
    g_pProbeInterface = chip.get();
    g_pProbeI2CBus = bus.get();
    device->VelmarRegisters().board->Probes().Plug(0, {sim::eSimProbe::kSmart, 0});
  }
  ~Board() {
    g_pProbeInterface = nullptr;
    g_pProbeI2CBus = nullptr;
  }
  std::shared_ptr<sim::ScopeDevice> device;
  unsigned int shadow = 0x6;
  std::unique_ptr<cLatchBits<unsigned int>> data, strobe, clock;
  std::unique_ptr<cHwReg<unsigned int>> read;
  std::unique_ptr<cProbeBreezelIF> chip;
  sProbeDacChannels dacs;
  std::unique_ptr<cProbeI2CBus> bus;
};

void BM_IdentifySmartProbe(benchmark::State& state) {
  Board b;
  const int32_t length = 0xE0;  // the simulated probe's image
  const double busSeconds =
      (ReadMicros(12) + ReadMicros(2) + length * ReadMicros(1)) * 1e-6;
  const double prescribed = kIdSettleSeconds + busSeconds;
  double measured = 0;
  int64_t identified = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int32_t id = b.chip->ReadProbeId(0);
    auto probe = CreateProbeObject(0, id, nullptr);
    if (probe && probe->Identify()) ++identified;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    measured += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  const double perRun = measured / n + kIdSettleSeconds;
  state.counters["identify_ms"] = perRun * 1e3;
  state.counters["prescribed_wait_ms"] = prescribed * 1e3;
  state.counters["ratio"] = perRun / prescribed;
  state.counters["identified"] = static_cast<double>(identified) / n;
}
BENCHMARK(BM_IdentifySmartProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
