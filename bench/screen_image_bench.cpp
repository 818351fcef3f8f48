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
// The trace is a square wave with a period of 80 columns, swinging 60 rows either side of the
// middle row.
constexpr int32_t kGridStep = 48, kTracePeriod = 80, kTraceSwing = 60;
constexpr int kSaves = 5;
constexpr int kRounds = 10;
constexpr const char* kImageFile = "C:\\scope\\data\\bench.bmp";
constexpr const char* kPlainFile = "C:\\scope\\data\\plain.bin";

class cBenchImageNeighbours final : public cScreenImageNeighbours {
 public:
  bool CaptureScreen(sCaptureContext& context, bool) override {
    // A screen of the instrument: black grid area, grey grid lines, a yellow trace.
    context.Resize(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // Three bytes a pixel, blue first: the yellow trace leaves p[0] at 0 and fills the other
        // two.
        uint8_t* p = context.Pixel(x, y);
        const bool grid = x % kGridStep == 0 || y % kGridStep == 0;
        // With a height of 480, columns 0 to 39 of each period put the trace on row 180 and
        // columns 40 to 79 on row 300. The trace is tested before the grid below, so it stays
        // yellow where they cross.
        const bool trace = y == kHeight / 2 + (x % kTracePeriod < kTracePeriod / 2 ? -kTraceSwing : kTraceSwing);
        p[0] = trace ? 0 : grid ? 128 : 0;
        p[1] = trace ? 255 : grid ? 128 : 0;
        p[2] = trace ? 255 : grid ? 128 : 0;
      }
    return true;
  }
  std::string SetupInformation() override {
    std::string text;
    for (int i = 0; i < kSetupLines; ++i) text += "Channel " + std::to_string(i) + "&1.00 V/div  0.0 V offset\n";
    return text;
  }
};

// Seconds per call of `work`: each round averages kSaves calls and the fastest of kRounds rounds
// wins, which leaves out rounds slowed by other load. One call of this function runs `work` 50
// times.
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
  // The capture is taken once, outside the timed loop, which repeats only WriteScreenImage.
  if (!CaptureScreenImage(ScreenCaptureBitmap(), false, false)) return state.SkipWithError("no capture");
  // This untimed save leaves the file whose size sets the length of the plain write.
  if (WriteScreenImage(kImageFile, kFormatBmp, 0, false, true, false) != 0) return state.SkipWithError("no save");
  plat::vfs::FileInfo info{};
  plat::vfs::GetFileInfo(kImageFile, info);
  const std::vector<uint8_t> bytes(static_cast<size_t>(info.size), 0x5A);
  double save = 0, plain = 0;
  for (auto _ : state) {
    // Assigned, not summed, so the counters report the last iteration.
    save = BestSeconds([] { WriteScreenImage(kImageFile, kFormatBmp, 0, false, true, false); });
    // The baseline also creates and closes its file on each call, so both sides pay for more than
    // the bytes.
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
  // Seconds over seconds: a 6 ms save beside a 2 ms write gives 3.
  state.counters["ratio_to_write"] = save / plain;
  InstallScreenImageNeighbours(nullptr);
}
BENCHMARK(BM_ScreenImageSave)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
