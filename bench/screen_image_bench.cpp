// A screen image save: composing a 640 x 480 capture with 30 setup lines and exporting it as BMP,
// beside writing the same number of bytes to a file, measured in the same run. The ratio says how
// many plain writes one save costs (the aim: within 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 640, kHeight = 480, kSetupLines = 30;
constexpr int kSaves = 5;
constexpr int kRounds = 10;
constexpr const char* kImageFile = "C:\\scope\\data\\bench.bmp";
constexpr const char* kPlainFile = "C:\\scope\\data\\plain.bin";

class cBenchImageNeighbours final : public cScreenImageNeighbours {
 public:
  bool CaptureScreen(sCaptureContext& context, bool) override {
    context.Resize(kWidth, kHeight);
    for (size_t i = 0; i < context.pixels.size(); ++i) context.pixels[i] = static_cast<uint8_t>((i / 3) % 7 * 30);
    return true;
  }
  std::string SetupInformation() override {
    std::string text;
    for (int i = 0; i < kSetupLines; ++i) text += "Channel " + std::to_string(i) + "&1.00 V/div  0.0 V offset\n";
    return text;
  }
};

template <typename F>
double BestSeconds(F&& work) {
  double best = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < kSaves; ++i) work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / kSaves);
  }
  return best;
}

void BM_ScreenImageSave(benchmark::State& state) {
  cBenchRoot root(cBenchRoot::kBecomeRoot);
  plat::vfs::CreateDirectories("C:\\scope\\data");
  InstallScreenImageNeighbours(std::make_unique<cBenchImageNeighbours>());
  RegisterImageConverter();
  if (!CaptureScreenImage(ScreenCaptureBitmap(), false, false)) return state.SkipWithError("no capture");
  if (WriteScreenImage(kImageFile, kFormatBmp, 0, false, true, false) != 0) return state.SkipWithError("no save");
  plat::vfs::FileInfo info{};
  plat::vfs::GetFileInfo(kImageFile, info);
  const std::vector<uint8_t> bytes(static_cast<size_t>(info.size), 0x5A);
  double save = 0, plain = 0;
  for (auto _ : state) {
    save = BestSeconds([] { WriteScreenImage(kImageFile, kFormatBmp, 0, false, true, false); });
    plain = BestSeconds([&bytes] {
      plat::crt::File f;
      if (f.Create(kPlainFile, GENERIC_WRITE, CREATE_ALWAYS)) {
        f.Write(bytes.data(), 1, bytes.size());
        f.Close();
      }
    });
  }
  state.counters["saves_per_s"] = 1.0 / save;
  state.counters["baseline_writes_per_s"] = 1.0 / plain;
  state.counters["ratio_to_write"] = save / plain;
  InstallScreenImageNeighbours(nullptr);
}
BENCHMARK(BM_ScreenImageSave)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
