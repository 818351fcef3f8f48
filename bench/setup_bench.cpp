// Setup save, recall and load over the real control database of the instrument without hardware,
// each beside a plain copy of the same bytes measured in the same run: the save beside writing
// the image to a file, the load beside reading it back, the recall beside copying the image in
// memory and reading the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "platform/os/root.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"

namespace {

constexpr int32_t kSlot = 3;
constexpr const char* kSlotFile = "drives/c/scope/setups/setup3.set";
constexpr const char* kPlainFile = "drives/c/scope/setups/plain.bin";

using Clock = std::chrono::steady_clock;

// A scratch instrument root with the control database built, made once for the whole run.
class Instrument {
 public:
  Instrument() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl;
    ::setenv("VANTOR_ROOT", root_.c_str(), 1);
    plat::ResetRoot();
    std::filesystem::create_directories(root_ + "/drives/c/scope/setups");
    InitUserMessages();
    InitSettingsBracket();
    InstallRunControlNeighbours(nullptr);
    InstallSetupSlotNeighbours(nullptr);
    ResetSetupSlots();
    ResetMaskTest();
    SetRunState(0);
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    g_InstrumentInfo.SelectModel();
    SetRunActionsGroupDescriptor(g_RunActionsDescriptor);
    InitControlDescriptors();
    BuildAllControlGroups();
    UpdateControls(0, 44);
    if (SaveSetup(kSlot, 0) != 1) std::abort();
  }
  ~Instrument() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Host(const char* relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

Instrument& TheInstrument() {
  static Instrument instrument;
  return instrument;
}

// The baselines: the same bytes written to and read from a file with the C library, and copied
// in memory.
std::vector<uint8_t>& ImageBytes() {
  static std::vector<uint8_t> bytes(kSetupImageSize + 1, 0x5a);
  return bytes;
}
void PlainWrite(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(ImageBytes().data(), 1, ImageBytes().size(), f);
  std::fclose(f);
}
void PlainRead(const std::string& path, std::vector<uint8_t>& into) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  const size_t got = std::fread(into.data(), 1, into.size(), f);
  std::fclose(f);
  benchmark::DoNotOptimize(got);
}

// Runs `op` and `baseline` in turn every iteration; reports both and their ratio.
template <class Op, class Baseline>
void Compare(benchmark::State& state, Op op, Baseline baseline) {
  double opSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    const auto t1 = Clock::now();
    baseline();
    const auto t2 = Clock::now();
    opSeconds += std::chrono::duration<double>(t1 - t0).count();
    baseSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["op_us"] = opSeconds / n * 1e6;
  state.counters["baseline_us"] = baseSeconds / n * 1e6;
  state.counters["ratio"] = baseSeconds > 0 ? opSeconds / baseSeconds : 0;
}

void BM_SetupSave(benchmark::State& state) {
  Instrument& in = TheInstrument();
  const std::string plain = in.Host(kPlainFile);
  Compare(
      state, [] { benchmark::DoNotOptimize(SaveSetup(kSlot, 0)); }, [&] { PlainWrite(plain); });
}
BENCHMARK(BM_SetupSave)->Unit(benchmark::kMicrosecond);

void BM_SetupRecall(benchmark::State& state) {
  Instrument& in = TheInstrument();
  const std::string file = in.Host(kSlotFile);
  std::vector<uint8_t> into(kSetupBufferSize), image(kSetupBufferSize);
  Compare(
      state, [] { benchmark::DoNotOptimize(RecallSetup(kSlot, 0, 0)); },
      [&] {
        PlainRead(file, into);
        std::memcpy(image.data(), into.data(), into.size());
        benchmark::DoNotOptimize(image.data());
      });
}
BENCHMARK(BM_SetupRecall)->Unit(benchmark::kMicrosecond);

void BM_SetupLoad(benchmark::State& state) {
  Instrument& in = TheInstrument();
  const std::string file = in.Host(kSlotFile);
  std::vector<uint8_t> into(kSetupBufferSize);
  Compare(
      state, [] { benchmark::DoNotOptimize(LoadSetupFile(StoredSetupPath(kSlot), 0, 1)); },
      [&] { PlainRead(file, into); });
}
BENCHMARK(BM_SetupLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
